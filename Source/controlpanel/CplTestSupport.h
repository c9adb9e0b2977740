// The tests' hold on the real applet: OlvarenCpl.cpl loaded from the build tree, its sheet run on a thread of
// its own as the control-panel host would, and the sheet's windows found and driven by control id.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <cpl.h>
#include <prsht.h>

#include <gtest/gtest.h>

#include "controlpanel/CplApplet.h"
#include "controlpanel/SettingsTree.h"
#include "foundation/config/cfgFlash.h"
#include "foundation/config/cfgStore.h"

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

// A tree-view control's items, read by message (from any thread of the process).
inline HTREEITEM TreeChild(HWND tree, HTREEITEM parent)
{
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(parent)));
}
inline HTREEITEM TreeNext(HWND tree, HTREEITEM item)
{
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
}
inline std::wstring TreeText(HWND tree, HTREEITEM item)
{
    wchar_t text[600] = {};
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = 600;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return text;
}
// The items below parent (the root when null), with their texts.
inline std::vector<std::wstring> TreeTexts(HWND tree, HTREEITEM parent = nullptr)
{
    std::vector<std::wstring> texts;
    for (HTREEITEM i = TreeChild(tree, parent); i; i = TreeNext(tree, i)) texts.push_back(TreeText(tree, i));
    return texts;
}
// The item whose text is the label or begins with "label:"; a path "Group/Setting" walks down. Null if none.
inline HTREEITEM TreeFind(HWND tree, const std::wstring& path, HTREEITEM parent = nullptr)
{
    const size_t slash = path.find(L'/');
    const std::wstring first = path.substr(0, slash);
    for (HTREEITEM i = TreeChild(tree, parent); i; i = TreeNext(tree, i)) {
        const std::wstring text = TreeText(tree, i);
        if (text == first || text.rfind(first + L":", 0) == 0)
            return slash == std::wstring::npos ? i : TreeFind(tree, path.substr(slash + 1), i);
    }
    return nullptr;
}
// Selects the item and presses Space on the tree, as the user edits a setting.
inline void TreeEdit(HWND tree, HTREEITEM item)
{
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    PostMessageW(tree, WM_KEYDOWN, VK_SPACE, 0);
}

// A window with a tree-view control on a thread of its own, as a page or settings dialog holds one: the tests
// build settings trees into it and run the engine's calls on its thread (the editors are modal there).
class TreeHost {
public:
    TreeHost()
    {
        m_thread = std::thread([this] { Main(); });
        WaitFor([this] { return m_tree != nullptr; });
    }
    ~TreeHost()
    {
        PostMessageW(m_window, WM_CLOSE, 0, 0);
        m_thread.join();
    }
    HWND Window() const { return m_window; }
    HWND Tree() const { return m_tree; }
    // Runs fn on the window's thread and waits for it.
    void Run(const std::function<void()>& fn) { SendMessageW(m_window, WM_APP, 0, reinterpret_cast<LPARAM>(&fn)); }
    // Starts fn on the window's thread without waiting (for a call that opens a modal editor).
    void Start(std::function<void()> fn)
    {
        m_pending = std::move(fn);
        m_done = false;
        PostMessageW(m_window, WM_APP + 1, 0, 0);
    }
    bool WaitDone() { return WaitFor([this] { return m_done.load(); }); }
    // Where the window's notifications go (set before the tree is built).
    void OnNotify(std::function<bool(NMHDR*, LRESULT*)> fn) { m_notify = std::move(fn); }

    std::vector<std::wstring> Texts(HTREEITEM parent = nullptr) const { return TreeTexts(m_tree, parent); }
    std::wstring Text(HTREEITEM item) const { return TreeText(m_tree, item); }
    HTREEITEM Find(const std::wstring& path) const { return TreeFind(m_tree, path); }
    void Clear() const { SendMessageW(m_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)); }

private:
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
    {
        auto* self = reinterpret_cast<TreeHost*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (m == WM_APP) {
            (*reinterpret_cast<const std::function<void()>*>(lp))();
            return 0;
        }
        if (m == WM_APP + 1 && self) {
            self->m_pending();
            self->m_done = true;
            return 0;
        }
        if (m == WM_NOTIFY && self && self->m_notify) {
            LRESULT result = 0;
            if (self->m_notify(reinterpret_cast<NMHDR*>(lp), &result)) return result;
        }
        if (m == WM_CLOSE) {
            DestroyWindow(w);
            return 0;
        }
        if (m == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(w, m, wp, lp);
    }
    void Main()
    {
        INITCOMMONCONTROLSEX init = {sizeof init, ICC_TREEVIEW_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&init);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OlvTreeHost";
        RegisterClassW(&wc);
        HWND window = CreateWindowExW(0, L"OlvTreeHost", L"tree host", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                                      600, nullptr, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_window = window;
        m_tree = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES, 0, 0,
                                 380, 560, window, nullptr, wc.hInstance, nullptr);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    std::thread m_thread;
    std::atomic<HWND> m_window{nullptr};
    std::atomic<HWND> m_tree{nullptr};
    std::function<void()> m_pending;
    std::function<bool(NMHDR*, LRESULT*)> m_notify;
    std::atomic<bool> m_done{false};
};

// A value typed into an editor: the editor dialog (found by its caption), then OK; whether it closed.
inline bool CloseEditor(HWND editor, int button = IDOK)
{
    PostMessageW(editor, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return WaitFor([&] { return !IsWindow(editor) || !IsWindowVisible(editor); }, 20000);
}

// The tests' own store (the program's store code linked into the test): writes committed to the registry that
// the applet and the program read, and the committed values read back past every cache.
inline void StorePut(const char* text, uint32_t value)
{
    cfgKey k;
    cfg_parseKey(&k, text);
    ASSERT_EQ(cfg_putUint(&k, value), OSL_OK) << text;
}
inline void StorePut(const char* text, const char* value)
{
    cfgKey k;
    cfg_parseKey(&k, text);
    ASSERT_EQ(cfg_putString(&k, value), OSL_OK) << text;
}
inline void StorePutBool(const char* text, bool value)
{
    cfgKey k;
    cfg_parseKey(&k, text);
    ASSERT_EQ(cfg_putBool(&k, value ? 1 : 0), OSL_OK) << text;
}
inline void StoreCommit()
{
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    cfg_flushCache();
}
// The committed bytes of a key; false when nothing is stored.
inline bool StoredBytes(const char* text, std::string* bytes)
{
    cfg_flushCache();
    cfgKey k;
    cfg_parseKey(&k, text);
    void* data = nullptr;
    uint32_t size = 0;
    if (cfgF_Get(&k, &data, &size) != OSL_OK) return false;
    bytes->assign(static_cast<char*>(data), size);
    std::free(data);
    return true;
}
// The committed value, read past the tests' cache; -1 when nothing is stored.
inline long long StoredUint(const char* text)
{
    std::string bytes;
    if (!StoredBytes(text, &bytes) || bytes.size() != 4) return -1;
    uint32_t v = 0;
    memcpy(&v, bytes.data(), 4);
    return v;
}
inline std::string StoredText(const char* text)
{
    std::string bytes;
    if (!StoredBytes(text, &bytes)) return "<none>";
    return bytes.substr(0, strnlen(bytes.c_str(), bytes.size()));
}
// Writes a stored value as the registry holds it, past the store's checks (as a hand edit or an older version
// could leave it); path below the store's root.
inline void StoreRaw(const std::wstring& path, const void* data, DWORD size, DWORD type)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Vandelor\\OpenOlvaren\\Params\\" + path).c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"DataSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), sizeof size);
    RegSetValueExW(key, L"Data", 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}
// The "Data" bytes of a stored key exactly as the registry holds them (path below the store's root).
inline std::string RegistryData(const std::wstring& path)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Vandelor\\OpenOlvaren\\Params\\" + path).c_str(), 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return "<none>";
    char data[1024];
    DWORD size = sizeof data, type = 0;
    const LONG rc = RegQueryValueExW(key, L"Data", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(data, size) : "<none>";
}
// What the store (and so the program) reads for a key, cache first.
inline long long ReadUint(const char* text)
{
    cfgKey k;
    cfg_parseKey(&k, text);
    uint32_t v = 0;
    return cfg_getUint(&k, &v) == OSL_OK ? (long long)v : -1;
}
inline int ReadBool(const char* text)
{
    cfgKey k;
    cfg_parseKey(&k, text);
    int32_t v = 0;
    return cfg_getBool(&k, &v) == OSL_OK ? (v != 0) : -1;
}
inline std::string ReadText(const char* text)
{
    cfgKey k;
    cfg_parseKey(&k, text);
    char* value = nullptr;
    if (cfg_getString(&k, &value, 0) != OSL_OK) return "<none>";
    std::string s(value);
    std::free(value);
    return s;
}
// A fresh store: no registry tree, an empty cache.
inline void FreshStore()
{
    cfg_init();
    cfgF_DeleteRegistryTree(HKEY_LOCAL_MACHINE, CFG_REGISTRY_ROOT);
    cfg_flushCache();
}

// The engine as the applet runs it, on a tree of the tests' own, with the applet's strings and templates.
class TreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Applet(), nullptr);
        CplSetInstance(Applet());
        FreshStore();
        m_host.OnNotify([this](NMHDR* n, LRESULT* r) { return OnSettingsTreeNotify(m_host.Tree(), n, r); });
    }
    void TearDown() override
    {
        m_host.Run([this] { m_host.Clear(); });
        cfgF_DeleteRegistryTree(HKEY_LOCAL_MACHINE, CFG_REGISTRY_ROOT);
        cfg_flushCache();
    }
    void Build(SettingNode* nodes, int count, uint32_t hostType, uint32_t number, const char* name)
    {
        m_host.Run([&] {
            m_host.Clear();
            BuildSettingsTree(Applet(), m_host.Window(), m_host.Tree(), nullptr, nodes, count, hostType, number, name);
        });
    }
    // The labels of the items below a path ("" for the top level): each item's text up to its value.
    std::vector<std::wstring> Labels(const std::wstring& path)
    {
        HTREEITEM parent = nullptr;
        if (!path.empty()) {
            parent = m_host.Find(path);
            if (!parent) return {L"<no " + path + L">"};
        }
        std::vector<std::wstring> labels;
        for (std::wstring text : m_host.Texts(parent)) labels.push_back(text.substr(0, text.find(L": ")));
        return labels;
    }
    std::wstring TextOf(const std::wstring& path)
    {
        HTREEITEM item = m_host.Find(path);
        return item ? m_host.Text(item) : L"<no " + path + L">";
    }
    void Edit(const std::wstring& path)
    {
        HTREEITEM item = m_host.Find(path);
        ASSERT_NE(item, nullptr) << std::string(path.begin(), path.end());
        m_host.Run([&] { UpdateSettingItem(m_host.Tree(), item, true); });
    }

    TreeHost m_host;
};

} // namespace cpltest
