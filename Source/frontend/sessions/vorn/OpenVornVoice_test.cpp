// The voice add-on serving a Vorn session, whose window the program's services make: the stand-ins of the add-on's
// libraries lie beside the test program; this runs in a run of its own, since the windows read the served
// session once per program.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/charmap/WStr.h"
#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "foundation/util/ByteBuffer.h"
#include "frontend/GuiTestSupport.h"
#include "frontend/pmgr/ShellWindowServices.h"
#include "frontend/voice/VoiceTestSupport.h"
#include "vorn/OpenVorn.h"
#include "vorn/VornSessionTestKit.h"

using namespace vorntest;

namespace {

typedef int(WINAPI* MatchScreenFn)(const wchar_t* text, int column, int row);
typedef int(WINAPI* SendEventFn)(int code, const wchar_t* first, const wchar_t* second);
typedef void(WINAPI* SetFieldFn)(int field, int column, int row, int length);

// The session in slot 3 is the one the voice add-on serves; the stand-ins of its libraries lie beside the test
// program. Nothing but the session's own notices brings the add-on in.
class VornVoice : public VornSessionTest {
protected:
    VornVoice() { services = &ShellWindowServices::Get(); }
    static void SetUpTestSuite()
    {
        guitest::PutUint("system.voice.session", 3);
        cfgKey key;
        ASSERT_TRUE(cfg_parseKey(&key, "system.voice.path"));
        ByteBuffer* path = WStr_FromAscii(nullptr, "C:\\voice\\en");
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(cfg_putUniString(&key, path), OSL_OK);
        ByteBuffer_Free(path);
        VornSessionTest::SetUpTestSuite();
    }

    // Where the window shows the text (0-based row and column), or false.
    bool Find(const std::string& text, uint32_t* row, uint32_t* column)
    {
        for (uint32_t r = 0; r < 24; ++r) {
            const size_t at = ScreenText(*session, r, 0, 80).find(text);
            if (at != std::string::npos) {
                *row = r;
                *column = static_cast<uint32_t>(at);
                return true;
            }
        }
        return false;
    }
    // The add-on looked for a new screen and then for the field at the window's cursor, in a call from `from` on.
    bool LookedAtTheScreen(size_t from)
    {
        const std::string field = "VVTEFindField(" + std::to_string(session->GetCursorColumnIndex()) + "," +
                                  std::to_string(session->GetCursorRowIndex()) + ")";
        const std::vector<std::string> calls = log.Calls();
        for (size_t i = from; i + 1 < calls.size(); ++i)
            if (calls[i] == "VVTEFindScreen" && calls[i + 1] == field)
                return true;
        return false;
    }

    voicetest::CallLog log;
};

}  // namespace

TEST_F(VornVoice, TheAddOnIsAttachedByEachHostScreenAndReadsIt)
{
    Open();
    // A notice that comes before the window exists finds no window: the host's screens come once it does.
    ASSERT_TRUE(window_test::WaitForFonts(*session));

    struct Case {
        const char* what;
        std::string stream;
        std::string text;     // what the screen shows, and what the add-on reads back
        std::string gone;     // the text of the screen before, which is no longer there
    };
    const Case cases[] = {
        {"a screen with an entry field", "lEs0" + Fixed(0, 2, 3, "Hello") + Item(1, 8, 14, 0x33, 0x00, 20) + "d0@/o/",
         "Hello", "Waiting for Host"},
        {"the next screen, its cursor on another row", "lEs0" + Fixed(0, 5, 10, "Second screen") +
         Item(1, 12, 4, 0x33, 0x00, 10) + "d0@/o/", "Second screen", "Hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t from = log.Calls().size();
        HostSends(c.stream);
        uint32_t row = 0, column = 0;
        ASSERT_TRUE(WaitFor([&] { return Find(c.text, &row, &column); }));
        ASSERT_TRUE(WaitFor([&] { return LookedAtTheScreen(from); }))
            << "the add-on did not look at the screen; calls: " << ::testing::PrintToString(log.Calls());
        EXPECT_TRUE(log.Has("VVTEInit(C:\\voice\\en)"));
        EXPECT_TRUE(log.Has("VVTERegisterSemanticCallbackW"));
        auto match = voicetest::Control<MatchScreenFn>("FakeVoice_MatchScreen");
        auto send = voicetest::Control<SendEventFn>("FakeVoice_SendEvent");
        auto setField = voicetest::Control<SetFieldFn>("FakeVoice_SetField");
        ASSERT_TRUE(match && send && setField);
        EXPECT_EQ(match(std::wstring(c.text.begin(), c.text.end()).c_str(), static_cast<int>(column),
                        static_cast<int>(row)), 1);
        EXPECT_EQ(match(std::wstring(c.text.begin(), c.text.end()).c_str(), static_cast<int>(column) + 1,
                        static_cast<int>(row)), 0);
        uint32_t goneRow = 0, goneColumn = 0;
        EXPECT_FALSE(Find(c.gone, &goneRow, &goneColumn));
        // Spoken from the session's own screen.
        setField(1, static_cast<int>(column), static_cast<int>(row), static_cast<int>(c.text.size()));
        EXPECT_EQ(send(8, L"1", nullptr), 1);
        EXPECT_TRUE(log.Has("VVSayStringW(" + c.text + ")")) << ::testing::PrintToString(log.Calls());
    }
}
