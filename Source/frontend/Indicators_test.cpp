// The indicator and soft-key bar for real: the main window opened with the whole start sequence behind it, the
// bar's dialog on its own thread, soft keys clicked through the X display, the lamps lit from another thread.
#include "frontend/Indicators.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"
#include "foundation/util/AppRegistry.h"
#include "frontend/GuiTestSupport.h"
#include "frontend/MainWindow.h"
#include "frontend/keyboard/KeyboardMgr.h"
#include "frontend/resources/resource.h"

namespace {

using guitest::PumpUntil;
using guitest::PutBool;
using guitest::PutUint;

std::string ShippedDataFile()
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/") + 1) + "..\\KovData.bin";
}

TEST(IndicatorsRules, FontHeightsBySoftKeySize)
{
    const struct { uint32_t size; int32_t height; } cases[] = {
        {15, 11}, {19, 11}, {20, 14}, {24, 14}, {25, 16}, {30, 18}, {35, 19}, {40, 20}, {45, 21}, {50, 22},
        {55, 23}, {59, 23}, {60, 25}, {200, 25},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Indicators::FontHeightForSize(c.size), c.height) << c.size;
}

// Rows, keys and codes: which button a soft key is and which key code a button sends.
TEST(IndicatorsRules, SoftKeyButtonsAndTheirCodes)
{
    const struct { uint32_t row1, row2, n, button; uint16_t code; } cases[] = {
        {4, 6, 1, 730, 0xE0B2},
        {4, 6, 4, 733, 0xE0B5},
        {4, 6, 5, 742, 0xE0B6},    // the first key of row 2
        {4, 6, 10, 747, 0xE0BB},
        {4, 6, 11, 0, 0},          // beyond the bar's keys
        {6, 0, 6, 735, 0xE0B7},
        {12, 12, 24, 753, 0xE0C9},
        {12, 12, 25, 0, 0},        // a Vorn page's label 25: the bar has no button for it
        {4, 6, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const uint32_t button = Indicators::SoftKeyButtonOf(c.n, c.row1, c.row1 + c.row2);
        EXPECT_EQ(button, c.button) << c.row1 << "/" << c.row2 << " key " << c.n;
        if (button) {
            EXPECT_EQ(Indicators::SoftKeyCodeOf(button, c.row1), c.code) << c.n;
        }
    }
    EXPECT_EQ(Indicators::SoftKeyCodeOf(729, 4), 0);
    EXPECT_EQ(Indicators::SoftKeyCodeOf(754, 4), 0);
}

// The derived values, read from the store on every use.
TEST(IndicatorsRules, RowCountsAndSizeFollowTheSettings)
{
    const struct { uint32_t row1, row2, size, first, second, keys, keySize; } cases[] = {
        {0, 0, 20, 0, 0, 0, 0},
        {0, 6, 30, 6, 0, 6, 30},     // row 2 alone becomes the first row
        {4, 6, 20, 4, 6, 10, 20},
        {4, 0, 60, 4, 0, 4, 60},
    };
    for (const auto& c : cases) {
        PutUint("system.windowproperties.softkeys.rownum.1", c.row1);
        PutUint("system.windowproperties.softkeys.rownum.2", c.row2);
        PutUint("system.windowproperties.softkeys.size", c.size);
        EXPECT_EQ(Indicators::GetFirstSoftKeyRowCount(), c.first) << c.row1 << "/" << c.row2;
        EXPECT_EQ(Indicators::GetSecondSoftKeyRowCount(), c.second) << c.row1 << "/" << c.row2;
        EXPECT_EQ(Indicators::GetSoftKeyCount(), c.keys) << c.row1 << "/" << c.row2;
        EXPECT_EQ(Indicators::GetSoftKeySize(), c.keySize) << c.row1 << "/" << c.row2;
        EXPECT_EQ(Indicators::HasSoftKeys(), c.keys != 0);
    }
}

class IndicatorBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataFile_SetPath(ShippedDataFile().c_str());
        Reg_SetAppSubKey(L"WinOlvaren");
    }
    void TearDown() override
    {
        if (GetMainWindow())
            guitest::CloseMainWindow();
        fin_chs();
        UnicodeProperties_Release();
        DataFile_SetPath(nullptr);
    }

    // The settings first, then the main window and the whole start sequence; the bar's dialog once it exists.
    HWND OpenWithBar(bool strip, uint32_t row1, uint32_t row2, uint32_t size)
    {
        PutBool("system.windowproperties.indicators", strip);
        PutUint("system.windowproperties.softkeys.rownum.1", row1);
        PutUint("system.windowproperties.softkeys.rownum.2", row2);
        PutUint("system.windowproperties.softkeys.size", size);
        m_main = guitest::OpenMainWindow();
        if (!m_main)
            return nullptr;
        PumpUntil([] {
            HWND bar = static_cast<HWND>(Indicators::GetDialogWindow());
            return bar != nullptr && Indicators::GetHeight() > 0 && IsWindowVisible(bar);
        });
        return static_cast<HWND>(Indicators::GetDialogWindow());
    }

    static bool Visible(HWND bar, int id) { return IsWindowVisible(GetDlgItem(bar, id)) != FALSE; }

    static std::wstring TextOf(HWND bar, int id)
    {
        wchar_t text[64] = {};
        GetDlgItemTextW(bar, id, text, 64);
        return text;
    }

    HWND m_main = nullptr;
};

TEST_F(IndicatorBarTest, TwoRowsSitAtTheBottomAndSoftKeyFiveSendsItsCode)
{
    HWND bar = OpenWithBar(true, 4, 6, 20);
    ASSERT_NE(bar, nullptr);
    RECT icon;
    GetWindowRect(GetDlgItem(bar, IDC_BAR_KEYPAD), &icon);
    const int32_t height = (icon.bottom - icon.top) + 2 * 20;
    EXPECT_EQ(Indicators::GetHeight(), height);

    // The bar along the bottom of the client area, the sessions above it.
    RECT client;
    GetClientRect(m_main, &client);
    ASSERT_TRUE(PumpUntil([&] {
        RECT r;
        GetWindowRect(bar, &r);
        POINT origin = {r.left, r.top};
        ScreenToClient(m_main, &origin);
        return origin.x == 0 && origin.y == client.bottom - height && r.right - r.left == client.right;
    }, 5000));
    int32_t x, y, w, h;
    GetSessionArea(&x, &y, &w, &h);
    EXPECT_EQ(h, client.bottom - height);

    // Row 1 holds keys 1 to 4, row 2 keys 5 to 10; the keys past the rows are hidden.
    for (int id = 730; id <= 753; ++id) {
        const bool shown = (id < 734) || (id >= 742 && id < 748);
        EXPECT_EQ(Visible(bar, id), shown) << id;
    }
    RECT key1, key5;
    GetWindowRect(GetDlgItem(bar, 730), &key1);
    GetWindowRect(GetDlgItem(bar, 742), &key5);
    EXPECT_EQ(key5.top - key1.top, 20);
    EXPECT_EQ(key1.bottom - key1.top, 20);
    EXPECT_EQ(key1.right - key1.left, client.right / 4);
    EXPECT_EQ(key5.right - key5.left, client.right / 6);

    // Labels: key 5 is button 742; a key the bar has no button for is refused and changes nothing.
    const std::u16string five = u"Five";
    EXPECT_EQ(Indicators::SetSoftKeyLabel(5, reinterpret_cast<const uint16_t*>(five.c_str())), OSL_OK);
    EXPECT_TRUE(PumpUntil([&] { return TextOf(bar, 742) == L"Five"; }, 5000));
    EXPECT_EQ(Indicators::SetSoftKeyLabel(11, reinterpret_cast<const uint16_t*>(five.c_str())), OSL_REACHED_LIMIT);
    EXPECT_EQ(Indicators::SetSoftKeyLabel(13, reinterpret_cast<const uint16_t*>(five.c_str())), OSL_REACHED_LIMIT);
    EXPECT_EQ(Indicators::SetSoftKeyLabel(5, nullptr), OSL_OK);   // empty shows one blank
    EXPECT_TRUE(PumpUntil([&] { return TextOf(bar, 742) == L" "; }, 5000));

    guitest::KeyRecorder recorder;
    KeyboardMgr* keyboard = KeyboardMgr::Peek();
    ASSERT_NE(keyboard, nullptr);
    ASSERT_EQ(keyboard->RegisterReceiver(&recorder, nullptr), OSL_OK);
    guitest::ClickControl(m_main, bar, 742);
    EXPECT_TRUE(PumpUntil([&] { return !recorder.Codes().empty(); }, 10000));
    EXPECT_EQ(recorder.Codes(), std::vector<uint16_t>{0xE0B6});
    keyboard->DeregisterReceiver(&recorder);
}

TEST_F(IndicatorBarTest, WithoutTheStripOneRowOfSixKeysSendsE0B2ToE0B7)
{
    HWND bar = OpenWithBar(false, 0, 6, 30);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Indicators::GetHeight(), 30);
    EXPECT_EQ(GetDlgItem(bar, IDC_BAR_KEYPAD), nullptr);   // the soft keys only
    for (int id = 730; id <= 741; ++id)
        EXPECT_EQ(Visible(bar, id), id <= 735) << id;

    guitest::KeyRecorder recorder;
    KeyboardMgr* keyboard = KeyboardMgr::Peek();
    ASSERT_NE(keyboard, nullptr);
    ASSERT_EQ(keyboard->RegisterReceiver(&recorder, nullptr), OSL_OK);
    guitest::ClickControl(m_main, bar, 735);
    EXPECT_TRUE(PumpUntil([&] { return !recorder.Codes().empty(); }, 10000));
    EXPECT_EQ(recorder.Codes(), std::vector<uint16_t>{0xE0B7});
    keyboard->DeregisterReceiver(&recorder);
}

TEST_F(IndicatorBarTest, LevelIconsAndTheKeyMapLampFollowTheirCalls)
{
    HWND bar = OpenWithBar(true, 0, 0, 20);
    ASSERT_NE(bar, nullptr);
    const struct { uint32_t level; bool user, supervisor; } levels[] = {
        {34, true, false}, {35, false, true}, {0, true, false}, {99, false, true},
    };
    for (const auto& c : levels) {
        Indicators::SetSecurityLevel(c.level);
        EXPECT_TRUE(PumpUntil([&] {
            return Visible(bar, IDC_BAR_USER) == c.user && Visible(bar, IDC_BAR_SUPERVISOR) == c.supervisor;
        }, 5000)) << c.level;
    }
    for (bool on : {true, false, true}) {
        Indicators::SetKeyMapLamp(on);
        EXPECT_TRUE(PumpUntil([&] { return Visible(bar, IDC_BAR_KEYMAP) == on; }, 5000)) << on;
    }
    const std::u16string text = u"80x25 Courier 500/700";
    Indicators::SetText(reinterpret_cast<const uint16_t*>(text.c_str()));
    EXPECT_TRUE(PumpUntil([&] { return TextOf(bar, IDC_BAR_TEXT) == L"80x25 Courier 500/700"; }, 5000));
    Indicators::SetText(nullptr);
    EXPECT_TRUE(PumpUntil([&] { return TextOf(bar, IDC_BAR_TEXT) == L" "; }, 5000));
}

// Activity from another thread every 100 ms keeps the lamp lit; it goes out 300 ms after the last call.
TEST_F(IndicatorBarTest, AnActivityLampGoesOut300MsAfterTheLastActivity)
{
    HWND bar = OpenWithBar(true, 0, 0, 20);
    ASSERT_NE(bar, nullptr);
    for (auto [lamp, light] : {std::pair<int, void (*)()>{IDC_BAR_RECEIVE, Indicators::ShowReceiveActivity},
                               std::pair<int, void (*)()>{IDC_BAR_TRANSMIT, Indicators::ShowTransmitActivity}}) {
        EXPECT_FALSE(Visible(bar, lamp));
        std::atomic<DWORD> last{0};
        std::atomic<int> calls{0};
        std::thread radio([&] {
            for (int i = 0; i < 6; ++i) {
                light();
                last = GetTickCount();
                ++calls;
                Sleep(100);
            }
        });
        EXPECT_TRUE(PumpUntil([&] { return calls.load() > 0 && Visible(bar, lamp); }, 5000)) << lamp;
        EXPECT_TRUE(PumpUntil([&] { return calls.load() == 6 && !Visible(bar, lamp); }, 10000)) << lamp;
        const DWORD out = GetTickCount();
        radio.join();
        // Never before its 300 ms have passed (the tick count may be a tick coarse).
        EXPECT_GE(out - last.load(), 300u - 20u) << lamp;
    }
}

}  // namespace
