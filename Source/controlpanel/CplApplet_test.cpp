/*
 * Drives the built applet library from outside, through its message entry point and its exports,
 * and checks the answers, the property sheet on screen and the effect of registry settings. The
 * fixture clears the applet's registry key around each test, and its helpers write the values that
 * describe extra tabs. Most sheet tests open the sheet through SheetRun and compare tab titles,
 * while the last test lets the system's control.exe open it in another process. The tests use the
 * real HKEY_LOCAL_MACHINE and a machine-wide key, so they need write access there and must not run
 * side by side.
 */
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
    // A failed assertion here keeps the test body from running, so the tests can use Applet() and
    // Entry() without checking them. The key is cleared here as well as in TearDown, in case an
    // earlier run was cut short and left values behind.
    void SetUp() override
    {
        ASSERT_NE(Applet(), nullptr) << "OlvarenCpl.cpl did not load";
        ASSERT_NE(Entry(), nullptr);
        ClearRegistryKey(HKEY_LOCAL_MACHINE, kAppletKey);
    }
    void TearDown() override { ClearRegistryKey(HKEY_LOCAL_MACHINE, kAppletKey); }

    // A failed assertion in these helpers leaves only the helper; the calling test is marked as
    // failed but carries on.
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
        // The size is in bytes and includes the terminator: a path of 23 characters is stored as
        // 48 bytes.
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
            // Leaving the value out makes the applet read its own fallback, the same 0xFFFFFFFF,
            // and so skip the tab.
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
    // The two double-click cases name applets 1 and 3, which don't exist, so they return -1 before
    // a sheet opens; a valid index would block here in a modal sheet. CPL_INQUIRE and CPL_SELECT
    // have no case of their own and get the default -1.
    for (const Case& c : {Case{CPL_INIT, 0, 1}, Case{CPL_GETCOUNT, 0, 1}, Case{CPL_INQUIRE, 0, -1},
                          Case{CPL_SELECT, 0, -1}, Case{CPL_STOP, 0, 0}, Case{CPL_EXIT, 0, 0},
                          Case{CPL_STARTWPARMSW, 0, 0}, Case{CPL_STARTWPARMSA, 0, 0},
                          Case{CPL_DBLCLK, 1, -1}, Case{CPL_DBLCLK, MAKELPARAM(3, 0), -1}, Case{9999, 0, -1}}) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Entry()(nullptr, c.message, c.p1, 0), c.expected);
    }
}

TEST_F(AppletTest, NewInquiryFillsTheRecordOrHidesTheApplet)
{
    NEWCPLINFOW info;
    // The junk fill shows that the applet clears the record itself: without that, the flags, help
    // context and help file checked below would still hold 0xCC bytes.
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

    // The registry value counts only when the security service gives no answer, so this part
    // depends on a machine where none comes.
    SetDword(kAppletKey, L"Hide", 1);
    EXPECT_EQ(Entry()(nullptr, CPL_NEWINQUIRE, 0, reinterpret_cast<LPARAM>(&info)), -1);
    SetDword(kAppletKey, L"Hide", 0);
    EXPECT_EQ(Entry()(nullptr, CPL_NEWINQUIRE, 0, reinterpret_cast<LPARAM>(&info)), 0);
}

TEST_F(AppletTest, NameMessageCopiesTheNameOrLeavesTheBufferEmpty)
{
    // 32 characters is the most that message 100 can write, terminator included.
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
    // The last two cases are refused in different ways: tab 3 of applet 0 leaves the tab record
    // untouched but still reports the control classes, while applet 1 leaves both as they were.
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
    // Without a place for the tab the provider returns 0, even for a valid index.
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
    // With three pages, start page 7 is not below the last index, 2, so the applet falls back to
    // 2.
    SheetRun run(7);
    ASSERT_NE(run.Sheet(), nullptr);
    EXPECT_EQ(SendMessageW(run.Tabs(), TCM_GETCURSEL, 0, 0), 2);
}

TEST_F(AppletTest, RegistryTabsAreAddedInNumberOrderAndSkippedWhenUnusable)
{
    // Two of these seven survive: 2 gives System and 10 gives Sessions, added after the three
    // built-in tabs in numeric order, although 10 is written first. Subkey 7 fails because the
    // provider stops at tab 2, and subkey 8 because its library cannot be loaded.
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
    // Twelve registry tabs compete for the seven places that the three built-in tabs leave of ten.
    // TabIndex runs 0, 1, 2 and repeats, so subkey 1 gives Sessions.
    static const wchar_t* names[] = {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"11", L"12", L"13"};
    for (int i = 0; i < 12; ++i) tabs.push_back({names[i], DWORD(i % 3), 0, nullptr});
    AddTabs(tabs);
    {
        // The inner scope destroys this run before the next one begins. A sheet still open would
        // hold the mutex, and the second run would get no sheet of its own.
        SheetRun run;
        ASSERT_NE(run.Sheet(), nullptr);
        EXPECT_EQ(run.TabCount(), 10);
        EXPECT_EQ(run.TabTitle(3), L"Sessions"); // the first registry tab follows the three built-in ones
    }
    ClearRegistryKey(HKEY_LOCAL_MACHINE, kAppletKey);
    SetDword(kAppletKey, L"UseRegTabs", 1);
    // Written as 3, then 1, but shown by number: subkey 1 gives Ports and subkey 3 gives System.
    // No built-in tabs come before them, as UseRegTabs is set.
    AddTabs({{L"3", 2, 0, nullptr}, {L"1", 1, 0, nullptr}});
    SheetRun run;
    ASSERT_NE(run.Sheet(), nullptr);
    EXPECT_EQ(run.Titles(), L"Ports,System");
}

// The platform's own control panel (Wine's control.exe) opens the applet in a process of its own. Everything
// the test does to that process is bounded: the control panel and whatever it starts run in a job that is
// killed when the test lets go of it, and the sheet is asked only with time-limited messages, so a control
// panel that stalls (a slow machine, a sheet still being made) fails the test instead of holding it.
class ControlPanelRun {
public:
    ControlPanelRun()
    {
        m_job = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        // With this limit, closing the last handle to the job ends every process still in it,
        // including anything control.exe started and left running.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (m_job) SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        wchar_t system[MAX_PATH] = {};
        GetSystemDirectoryW(system, MAX_PATH);
        // Wine's control panel takes the rest of its command line as the applet's file name, quotes and all: the
        // name goes in bare, in its short form so that it holds no space.
        std::wstring applet = AppletPath();
        wchar_t shortName[MAX_PATH] = {};
        if (applet.find(L' ') != std::wstring::npos && GetShortPathNameW(applet.c_str(), shortName, MAX_PATH))
            applet = shortName;
        // The program's path is quoted, while the applet's path stays bare for the reason given
        // above.
        std::wstring command = L"\"" + std::wstring(system) + L"\\control.exe\" " + applet;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        // Starting suspended leaves time to put the process in the job before it runs; a child
        // started earlier would escape the job. CreateProcessW may write to its command line,
        // hence the modifiable buffer from data().
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                            &startup, &m_process))
            return;
        if (m_job) AssignProcessToJobObject(m_job, m_process.hProcess);
        ResumeThread(m_process.hThread);
    }
    ~ControlPanelRun()
    {
        if (m_process.hProcess) {
            // A process that is still running is ended through the job and then directly, which
            // covers the case where no job could be made. The wait is bounded, and the job handle
            // is closed last, so that whatever remains in the job ends with it.
            if (WaitForSingleObject(m_process.hProcess, 0) != WAIT_OBJECT_0) {
                if (m_job) TerminateJobObject(m_job, 1);
                TerminateProcess(m_process.hProcess, 1);
                WaitForSingleObject(m_process.hProcess, 30000);
            }
            CloseHandle(m_process.hThread);
            CloseHandle(m_process.hProcess);
        }
        if (m_job) CloseHandle(m_job);
    }
    bool Started() const { return m_process.hProcess != nullptr; }
    // The applet's sheet, shown by a process other than this one; null when none came within the bound.
    HWND WaitForSheet()
    {
        HWND sheet = nullptr;
        // Also stops when control.exe has ended, so an early exit is reported at once rather than
        // after the full wait. Call this only after Started() has returned true, since it waits on
        // the process handle.
        WaitFor([&] {
            sheet = FindOtherSheet();
            return sheet != nullptr || WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0;
        });
        return sheet;
    }
    // A message to the sheet of the other process, answered within ten seconds or not at all.
    static bool Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* answer)
    {
        return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, answer) != 0;
    }
    bool WaitForExit(DWORD ms) { return WaitForSingleObject(m_process.hProcess, ms) == WAIT_OBJECT_0; }
    DWORD ExitCode() const
    {
        // While the process is still running, this gives STILL_ACTIVE (259), so read it together
        // with WaitForExit.
        DWORD code = 0;
        GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }

private:
    static BOOL CALLBACK Match(HWND w, LPARAM p)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        wchar_t text[64] = {}, cls[32] = {};
        GetClassNameW(w, cls, 32);
        GetWindowTextW(w, text, 64);
        // The process check keeps out sheets opened by this test program, which have the same
        // class and caption. Requiring a visible window passes over a sheet that is still being
        // built.
        if (pid != GetCurrentProcessId() && wcscmp(cls, L"#32770") == 0 && wcscmp(text, L"Olvaren Settings") == 0 &&
            IsWindowVisible(w)) {
            *reinterpret_cast<HWND*>(p) = w;
            // FALSE ends the enumeration at the first match.
            return FALSE;
        }
        return TRUE;
    }
    static HWND FindOtherSheet()
    {
        HWND found = nullptr;
        // EnumWindows also returns FALSE when the callback stops it, so success is judged by the
        // handle found and not by its return value.
        EnumWindows(Match, reinterpret_cast<LPARAM>(&found));
        return found;
    }

    HANDLE m_job = nullptr;
    // Zeroed so that a failed start leaves hProcess null, which Started() and the destructor test
    // for.
    PROCESS_INFORMATION m_process = {};
};

TEST_F(AppletTest, WinesControlPanelOpensTheAppletsSheet)
{
    ControlPanelRun control;
    ASSERT_TRUE(control.Started());
    HWND sheet = control.WaitForSheet();
    ASSERT_NE(sheet, nullptr) << "no sheet from control.exe (it ended: " << control.WaitForExit(0) << ", code " << control.ExitCode() << ")";
    DWORD_PTR tabs = 0, count = 0;
    // Both messages carry plain numbers and a window handle, which stay valid between processes;
    // one that passed a pointer to a structure would not work this way.
    ASSERT_TRUE(ControlPanelRun::Ask(sheet, PSM_GETTABCONTROL, 0, 0, &tabs));
    ASSERT_TRUE(ControlPanelRun::Ask(reinterpret_cast<HWND>(tabs), TCM_GETITEMCOUNT, 0, 0, &count));
    EXPECT_EQ(count, 3u);
    // Its single-instance rule covers this process too: a run here shows nothing while that sheet is open.
    EXPECT_EQ(Entry()(nullptr, CPL_DBLCLK, 0, 0), 0);
    // Posted rather than sent, so the test doesn't wait inside the other process while its sheet
    // closes; the bounded wait below does the checking.
    PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    EXPECT_TRUE(control.WaitForExit(60000)) << "the control panel did not end after Cancel";
}

} // namespace
