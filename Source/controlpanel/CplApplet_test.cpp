#include "controlpanel/CplApplet.h"

#include <cpl.h>

#include <string>
#include <vector>

#include "controlpanel/CplTestSupport.h"

using namespace cpltest;

namespace {

const wchar_t kAppletKey[] = L"ControlPanel\\Olvaren";

class AppletTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Applet(), nullptr) << "OlvarenCpl.cpl did not load";
        ASSERT_NE(Entry(), nullptr);
        ClearRegistryKey(HKEY_LOCAL_MACHINE, kAppletKey);
    }
    void TearDown() override { ClearRegistryKey(HKEY_LOCAL_MACHINE, kAppletKey); }

    static void SetDword(const std::wstring& path, const wchar_t* name, DWORD value)
    {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
    static void SetText(const std::wstring& path, const wchar_t* name, const wchar_t* text)
    {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       DWORD((wcslen(text) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    // A registry tab: subkey name, TabIndex (or none), and its optional Hide and Dll values.
    struct RegTab {
        const wchar_t* name;
        DWORD tabIndex; // 0xFFFFFFFF: no TabIndex value
        DWORD hide;
        const wchar_t* dll;
    };
    static void AddTabs(const std::vector<RegTab>& tabs)
    {
        for (const RegTab& t : tabs) {
            const std::wstring path = std::wstring(kAppletKey) + L"\\" + t.name;
            SetDword(path, L"Hide", t.hide);
            if (t.tabIndex != 0xFFFFFFFFu) SetDword(path, L"TabIndex", t.tabIndex);
            if (t.dll) SetText(path, L"Dll", t.dll);
        }
    }
};

TEST_F(AppletTest, AnswersTheHostsMessages)
{
    struct Case {
        UINT message;
        LPARAM p1;
        LONG expected;
    };
    for (const Case& c : {Case{CPL_INIT, 0, 1}, Case{CPL_GETCOUNT, 0, 1}, Case{CPL_INQUIRE, 0, -1},
                          Case{CPL_SELECT, 0, -1}, Case{CPL_STOP, 0, 0}, Case{CPL_EXIT, 0, 0},
                          Case{CPL_DBLCLK, 1, -1}, Case{CPL_DBLCLK, MAKELPARAM(3, 0), -1}, Case{9999, 0, -1}}) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Entry()(nullptr, c.message, c.p1, 0), c.expected);
    }
}

TEST_F(AppletTest, NewInquiryFillsTheRecordOrHidesTheApplet)
{
    NEWCPLINFOW info;
    memset(&info, 0xCC, sizeof info);
    ASSERT_EQ(Entry()(nullptr, CPL_NEWINQUIRE, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.dwSize, 468u);
    EXPECT_EQ(info.dwFlags, 0u);
    EXPECT_EQ(info.dwHelpContext, 0u);
    EXPECT_EQ(info.lData, 8192);
    EXPECT_NE(info.hIcon, nullptr);
    EXPECT_STREQ(info.szName, L"Olvaren Settings");
    EXPECT_STREQ(info.szInfo, L"Olvaren Settings");
    EXPECT_STREQ(info.szHelpFile, L"");

    EXPECT_EQ(Entry()(nullptr, CPL_NEWINQUIRE, 1, reinterpret_cast<LPARAM>(&info)), -1);
    EXPECT_EQ(Entry()(nullptr, CPL_NEWINQUIRE, 0, 0), -1);

    SetDword(kAppletKey, L"Hide", 1);
    EXPECT_EQ(Entry()(nullptr, CPL_NEWINQUIRE, 0, reinterpret_cast<LPARAM>(&info)), -1);
    SetDword(kAppletKey, L"Hide", 0);
    EXPECT_EQ(Entry()(nullptr, CPL_NEWINQUIRE, 0, reinterpret_cast<LPARAM>(&info)), 0);
}

TEST_F(AppletTest, NameMessageCopiesTheNameOrLeavesTheBufferEmpty)
{
    wchar_t buffer[32];
    wcscpy(buffer, L"junk");
    EXPECT_EQ(Entry()(nullptr, 100, 0, reinterpret_cast<LPARAM>(buffer)), 0);
    EXPECT_STREQ(buffer, L"Olvaren");
    wcscpy(buffer, L"junk");
    EXPECT_EQ(Entry()(nullptr, 100, 1, reinterpret_cast<LPARAM>(buffer)), 0);
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(Entry()(nullptr, 100, 0, 0), 0);
}

TEST_F(AppletTest, TabProviderGivesTheBuiltInTabs)
{
    typedef uint32_t(WINAPI * GetTabFn)(uint32_t, uint32_t, CplTab*, DWORD*);
    auto getTab = reinterpret_cast<GetTabFn>(reinterpret_cast<void*>(GetProcAddress(Applet(), "CplTab_GetTab")));
    ASSERT_NE(getTab, nullptr);
    struct Case {
        uint32_t applet, tab;
        uint32_t answer, title, portrait, landscape;
        const wchar_t* proc;
    };
    for (const Case& c : {Case{0, 0, 1, 16640, 4096, 4097, L"DialogProcAppsPage"},
                          Case{0, 1, 1, 17152, 4098, 4099, L"DialogProcPortsPage"},
                          Case{0, 2, 1, 17280, 4100, 4101, L"DialogProcSystemPage"}, Case{0, 3, 0, 0, 0, 0, nullptr},
                          Case{1, 0, 0, 0, 0, 0, nullptr}}) {
        SCOPED_TRACE(testing::Message() << c.applet << "/" << c.tab);
        CplTab tab = {};
        DWORD classes = 0;
        EXPECT_EQ(getTab(c.applet, c.tab, &tab, &classes), c.answer);
        EXPECT_EQ(tab.titleId, c.title);
        EXPECT_EQ(tab.portraitDialogId, c.portrait);
        EXPECT_EQ(tab.landscapeDialogId, c.landscape);
        if (c.proc) {
            EXPECT_STREQ(tab.dialogProcName, c.proc);
            EXPECT_EQ(tab.boldControlIds, nullptr);
        }
        EXPECT_EQ(classes, c.applet == 0 ? 3u : 0u);
    }
    EXPECT_EQ(getTab(0, 0, nullptr, nullptr), 0u);
    for (const char* name : {"DialogProcTranslationsPage", "DllRegisterServer"})
        EXPECT_NE(GetProcAddress(Applet(), name), nullptr) << name;
}

TEST_F(AppletTest, SheetShowsTheThreeTabsAndOneRunAtATime)
{
    SheetRun run;
    ASSERT_NE(run.Sheet(), nullptr);
    EXPECT_EQ(run.Titles(), L"Sessions,Ports,System");
    // A second run while the sheet is open shows nothing new and answers 0.
    EXPECT_EQ(Entry()(nullptr, CPL_DBLCLK, 0, 0), 0);
    EXPECT_EQ(run.TabCount(), 3);
    run.Press(PSBTN_CANCEL);
    EXPECT_EQ(FindDialog(L"Olvaren Settings"), nullptr);
}

TEST_F(AppletTest, StartPageBeyondTheLastOpensTheLast)
{
    SheetRun run(7);
    ASSERT_NE(run.Sheet(), nullptr);
    EXPECT_EQ(SendMessageW(run.Tabs(), TCM_GETCURSEL, 0, 0), 2);
}

TEST_F(AppletTest, RegistryTabsAreAddedInNumberOrderAndSkippedWhenUnusable)
{
    AddTabs({{L"10", 0, 0, nullptr},         // Sessions, after 2
             {L"2", 2, 0, nullptr},          // System
             {L"x", 1, 0, nullptr},          // not a number
             {L"5", 1, 1, nullptr},          // hidden
             {L"6", 0xFFFFFFFFu, 0, nullptr}, // no TabIndex
             {L"7", 9, 0, nullptr},          // the provider has no such tab
             {L"8", 1, 0, L"Z:\\nonexistent\\none.dll"}});
    SheetRun run;
    ASSERT_NE(run.Sheet(), nullptr);
    EXPECT_EQ(run.Titles(), L"Sessions,Ports,System,System,Sessions");
}

TEST_F(AppletTest, AtMostTenPagesAndUseRegTabsLeavesOutTheBuiltIns)
{
    std::vector<RegTab> tabs;
    static const wchar_t* names[] = {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"11", L"12", L"13"};
    for (int i = 0; i < 12; ++i) tabs.push_back({names[i], DWORD(i % 3), 0, nullptr});
    AddTabs(tabs);
    {
        SheetRun run;
        ASSERT_NE(run.Sheet(), nullptr);
        EXPECT_EQ(run.TabCount(), 10);
        EXPECT_EQ(run.TabTitle(3), L"Sessions"); // the first registry tab follows the three built-in ones
    }
    ClearRegistryKey(HKEY_LOCAL_MACHINE, kAppletKey);
    SetDword(kAppletKey, L"UseRegTabs", 1);
    AddTabs({{L"3", 2, 0, nullptr}, {L"1", 1, 0, nullptr}});
    SheetRun run;
    ASSERT_NE(run.Sheet(), nullptr);
    EXPECT_EQ(run.Titles(), L"Ports,System");
}

} // namespace
