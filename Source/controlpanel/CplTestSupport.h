// The tests' hold on the real applet: OlvarenCpl.cpl loaded from the build tree, its sheet run on a thread of
// its own as the control-panel host would, and the sheet's windows found and driven by control id.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <cpl.h>
#include <prsht.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace cpltest {

typedef LONG(WINAPI* CPlAppletFn)(HWND, UINT, LPARAM, LPARAM);

inline std::wstring AppletPath()
{
    const char* build = std::getenv("OLVAREN_BUILD_DIR");
    std::string path = std::string("Z:") + (build ? build : ".") + "/bin/OlvarenCpl.cpl";
    for (char& c : path)
        if (c == '/') c = '\\';
    return std::wstring(path.begin(), path.end());
}

// The loaded applet; one per test program, as the control-panel host keeps it for a session.
inline HMODULE Applet()
{
    static HMODULE module = LoadLibraryW(AppletPath().c_str());
    return module;
}

inline CPlAppletFn Entry()
{
    return reinterpret_cast<CPlAppletFn>(reinterpret_cast<void*>(GetProcAddress(Applet(), "CPlApplet")));
}

// Waits for a condition with a generous bound; true when it came.
inline bool WaitFor(const std::function<bool()>& condition, DWORD boundMs = 60000)
{
    const ULONGLONG end = GetTickCount64() + boundMs;
    while (!condition()) {
        if (GetTickCount64() > end) return false;
        Sleep(10);
    }
    return true;
}

struct DialogSearch {
    const wchar_t* title;
    HWND found;
};

inline BOOL CALLBACK MatchDialog(HWND w, LPARAM p)
{
    auto* s = reinterpret_cast<DialogSearch*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t text[128] = {}, cls[32] = {};
    GetWindowTextW(w, text, 128);
    GetClassNameW(w, cls, 32);
    if (pid == GetCurrentProcessId() && wcscmp(cls, L"#32770") == 0 && wcscmp(text, s->title) == 0 &&
        IsWindowVisible(w)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// A shown top-level dialog of this process with the given title.
inline HWND FindDialog(const wchar_t* title)
{
    DialogSearch search{title, nullptr};
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline HWND WaitForDialog(const wchar_t* title)
{
    HWND found = nullptr;
    WaitFor([&] { return (found = FindDialog(title)) != nullptr; });
    return found;
}

// One run of the applet (CPL_DBLCLK) on a thread of its own, ended by pressing a sheet button.
class SheetRun {
public:
    explicit SheetRun(int startPage = 0)
    {
        m_thread = std::thread([this, startPage] { m_result = Entry()(nullptr, CPL_DBLCLK, MAKELPARAM(0, startPage), 0); });
        m_sheet = WaitForDialog(L"Olvaren Settings");
    }
    ~SheetRun()
    {
        if (m_thread.joinable()) Press(PSBTN_CANCEL);
    }
    HWND Sheet() const { return m_sheet; }
    HWND Tabs() const { return reinterpret_cast<HWND>(SendMessageW(m_sheet, PSM_GETTABCONTROL, 0, 0)); }
    int TabCount() const { return int(SendMessageW(Tabs(), TCM_GETITEMCOUNT, 0, 0)); }
    std::wstring TabTitle(int i) const
    {
        wchar_t text[64] = {};
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(Tabs(), TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    std::wstring Titles() const
    {
        std::wstring all;
        for (int i = 0; i < TabCount(); ++i) all += (i ? L"," : L"") + TabTitle(i);
        return all;
    }
    HWND Page() const { return reinterpret_cast<HWND>(SendMessageW(m_sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
    void Select(int index) const { SendMessageW(m_sheet, PSM_SETCURSEL, index, 0); }
    // Presses OK or Cancel and waits for the run to end; the run's answer.
    LONG Press(int button)
    {
        if (!m_sheet) m_sheet = WaitForDialog(L"Olvaren Settings");
        PostMessageW(m_sheet, PSM_PRESSBUTTON, button, 0);
        m_thread.join();
        return m_result;
    }

private:
    std::thread m_thread;
    HWND m_sheet = nullptr;
    LONG m_result = 0;
};

// Presses a button of a dialog without waiting for what it opens.
inline void Click(HWND dialog, int id)
{
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

inline void ClearRegistryKey(HKEY root, const wchar_t* path)
{
    RegDeleteTreeW(root, path);
}

} // namespace cpltest
