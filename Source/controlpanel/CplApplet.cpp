/*
 * Answers a control-panel host's messages for one applet and shows that applet's settings as a
 * modal property sheet. A double-click message passes a named-mutex check, then CplShowSheet has
 * CplCollectPages fill an AppletSheet with built-in tabs and tabs described under the applet's
 * registry key. The page windows share PageProc, which finds its SheetPage through a window
 * property and forwards to the dialog procedure that was looked up by export name. The AppletSheet
 * on CplShowSheet's stack owns the loaded tab libraries and the bold font, so it has to outlive
 * the sheet. CplSetInstance must run first, because strings, icons, templates and exports are
 * looked up in that module.
 */
#include "controlpanel/CplApplet.h"

#include <commctrl.h>
#include <cpl.h>
#include <prsht.h>

#include <algorithm>
#include <cwchar>

#include "controlpanel/CplPlatform.h"
#include "controlpanel/DialogLayout.h"
#include "controlpanel/resources/CplResources.h"

namespace {

// While this is null, ExportOf finds nothing in this module, so no built-in dialog procedure can
// be resolved.
HINSTANCE g_instance = nullptr;

const CplTab kSessionsTab = {IDS_TAB_SESSIONS, IDD_SESSIONS_PORTRAIT, IDD_SESSIONS_LANDSCAPE, L"DialogProcAppsPage",
                             nullptr, 0, {0, 0}};
const CplTab kPortsTab = {IDS_TAB_PORTS, IDD_PORTS_PORTRAIT, IDD_PORTS_LANDSCAPE, L"DialogProcPortsPage", nullptr, 0,
                          {0, 0}};
const CplTab kSystemTab = {IDS_TAB_SYSTEM, IDD_SYSTEM_PORTRAIT, IDD_SYSTEM_LANDSCAPE, L"DialogProcSystemPage", nullptr,
                           0, {0, 0}};
// The closing null ends the loop in CplCollectPages, while CplGetTab indexes the array directly
// with 0 to 2. A new tab needs both the entry here, before the null, and a higher limit there.
const CplTab* const kTabs[] = {&kSessionsTab, &kPortsTab, &kSystemTab, nullptr};

const AppletEntry kApplet = {L"Olvaren", nullptr, 0, IDI_APPLET, IDS_APPLET_NAME, IDS_APPLET_NAME, IDS_APPLET_NAME,
                             3, kTabs};

constexpr UINT kPrivateSheetMessage1 = 1129;
constexpr UINT kPrivateSheetMessage2 = 1130;
constexpr DWORD kLayoutOptions = 0;
// Ties a page window to its SheetPage: PageProc sets the property at WM_INITDIALOG and removes it
// at WM_NCDESTROY.
const wchar_t kPageProperty[] = L"OlvarenCplSheetPage";

// GetProcAddress takes narrow names, so the wide name from the tab table is converted first. A
// name that needs more than 128 bytes with its terminator fails the conversion and counts as not
// exported, as does a null library or name.
FARPROC ExportOf(HMODULE library, const wchar_t* name)
{
    if (!library || !name) return nullptr;
    char narrow[128];
    if (WideCharToMultiByte(CP_ACP, 0, name, -1, narrow, sizeof narrow, nullptr, nullptr) <= 0) return nullptr;
    return GetProcAddress(library, narrow);
}

bool ExportsGetTab(HMODULE library)
{
    return ExportOf(library, L"CplTab_GetTab") != nullptr;
}

// Gives the fallback unless the value exists, is a REG_DWORD and is exactly four bytes long, so a
// number stored as text counts as absent.
DWORD ReadDword(HKEY key, const wchar_t* name, DWORD fallback)
{
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return fallback;
    return value;
}

DWORD ReadDwordAt(const wchar_t* path, const wchar_t* name, DWORD fallback)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
    const DWORD value = ReadDword(key, name, fallback);
    RegCloseKey(key);
    return value;
}

// A required export that is missing rules the applet out at once. Next, an answer from the
// security service is final; the registry's Hide value is read only when the service gives none,
// and the applet is offered if nothing there hides it.
bool AppletOffered(const AppletEntry* applet)
{
    if (applet->requiredExport && !ExportOf(g_instance, applet->requiredExport)) return false;
    bool allowed = true;
    if (CplPlatform::AskSecurityService(applet->name, &allowed)) return allowed;
    if (applet->name && applet->name[0]) {
        wchar_t path[300];
        swprintf(path, 300, L"ControlPanel\\%ls", applet->name);
        if (ReadDwordAt(path, L"Hide", 0) != 0) return false;
    }
    return true;
}

// The limit counts the terminator: a name of up to 31 characters passes and fits a 32-character
// buffer, which the copy for message 100 relies on.
bool ValidName(const AppletEntry* applet)
{
    return applet->name && applet->name[0] && wcslen(applet->name) < kAppletNameMax;
}

// The caller must have checked pageCount against kMaxSheetPages. The page takes over the library
// handle, which the AppletSheet destructor frees, and keeps a pointer back to the sheet, so the
// sheet must not be copied or moved afterwards.
void AddPage(AppletSheet* sheet, const CplTab& tab, HMODULE library, DLGPROC proc)
{
    SheetPage& page = sheet->pages[sheet->pageCount++];
    page.tab = tab;
    page.library = library;
    page.dialogProc = proc;
    page.window = nullptr;
    page.sheet = sheet;
}

// Works in two passes: it collects the numbers of the numbered subkeys and sorts them, then opens
// each in turn and adds a page if the subkey is usable. An unusable subkey is skipped without
// ending the loop, and the page limit covers the built-in tabs already present.
void AddRegistryTabs(AppletSheet* sheet, int appletIndex)
{
    if (!sheet->keyPath[0] || sheet->pageCount >= kMaxSheetPages) return;
    HKEY root;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, sheet->keyPath, 0, KEY_READ, &root) != ERROR_SUCCESS) return;
    unsigned numbers[kMaxSheetPages];
    int count = 0;
    for (DWORD i = 0; count < kMaxSheetPages; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        const LONG rc = RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        // A subkey name too long for the buffer is passed over; other errors, including the normal
        // end of the list, stop the enumeration.
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) break;
        // A name that doesn't start with a number converts to 0 and is left out, so "x" never
        // becomes a tab.
        const unsigned number = static_cast<unsigned>(wcstoul(name, nullptr, 10));
        if (number != 0) numbers[count++] = number;
    }
    RegCloseKey(root);
    // Sorting numbers rather than names puts subkey 2 before subkey 10; as text, "10" would come
    // first.
    std::sort(numbers, numbers + count);

    for (int i = 0; i < count && sheet->pageCount < kMaxSheetPages; ++i) {
        wchar_t path[300];
        swprintf(path, 300, L"%ls\\%u", sheet->keyPath, numbers[i]);
        HKEY key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        const DWORD hide = ReadDword(key, L"Hide", 0);
        const DWORD tabIndex = ReadDword(key, L"TabIndex", 0xFFFFFFFFu);
        wchar_t dll[261] = {};
        // Offering one character less than the zeroed buffer holds (520 of 522 bytes) keeps the
        // text terminated even if the registry value was stored without its terminator.
        DWORD size = sizeof dll - sizeof(wchar_t), type = 0;
        if (RegQueryValueExW(key, L"Dll", nullptr, &type, reinterpret_cast<BYTE*>(dll), &size) != ERROR_SUCCESS ||
            type != REG_SZ)
            dll[0] = 0;
        RegCloseKey(key);
        if (hide != 0 || tabIndex == 0xFFFFFFFFu) continue;

        HMODULE library = nullptr;
        // A tab without a Dll is served by this module and passes on the applet index; a tab from
        // another library always asks that library for its applet 0.
        uint32_t firstArgument = static_cast<uint32_t>(appletIndex);
        if (dll[0]) {
            library = LoadLibraryW(dll);
            if (!library) continue;
            firstArgument = 0;
        }
        HMODULE serving = library ? library : g_instance;
        typedef uint32_t(WINAPI * GetTabFn)(uint32_t, uint32_t, CplTab*, DWORD*);
        auto getTab = reinterpret_cast<GetTabFn>(reinterpret_cast<void*>(ExportOf(serving, L"CplTab_GetTab")));
        CplTab tab{};
        DWORD classes = 0;
        DLGPROC proc = nullptr;
        if (getTab && getTab(firstArgument, tabIndex, &tab, &classes) != 0)
            proc = reinterpret_cast<DLGPROC>(reinterpret_cast<void*>(ExportOf(serving, tab.dialogProcName)));
        // No page has taken the library over yet, so it must be released here; after AddPage the
        // sheet's destructor does it.
        if (!proc) {
            if (library) FreeLibrary(library);
            continue;
        }
        AddPage(sheet, tab, library, proc);
        sheet->controlClasses |= classes;
    }
}

SheetPage* PageOf(HWND window)
{
    return static_cast<SheetPage*>(GetPropW(window, kPageProperty));
}

// Creates the font on first use and keeps it in the sheet, so that bold controls on different
// pages share one handle. The stock font only supplies the measurements, with the weight raised to
// 600.
HFONT BoldFont(AppletSheet* sheet)
{
    if (!sheet->boldFont) {
        LOGFONTW font;
        if (GetObjectW(GetStockObject(SYSTEM_FONT), sizeof font, &font) == 0) return nullptr;
        font.lfWeight = 600;
        sheet->boldFont = CreateFontIndirectW(&font);
    }
    return sheet->boldFont;
}

INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // At WM_INITDIALOG, lParam is the page's PROPSHEETPAGEW, whose own lParam CplShowSheet set
        // to the SheetPage. The property must be set before the lookup below; messages that arrive
        // earlier find no page and get 0.
        auto* description = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
        if (!description || !description->lParam) return 1;
        SetPropW(window, kPageProperty, reinterpret_cast<HANDLE>(description->lParam));
    }
    SheetPage* page = PageOf(window);
    if (!page) return 0;
    AppletSheet* sheet = page->sheet;

    // Activation and setting changes can reach several page windows, so only the first one created
    // passes them on, and the sheet (the parent) is laid out once.
    if ((message == WM_ACTIVATE || message == WM_SETTINGCHANGE) && window == sheet->firstPageWindow)
        DialogLayout::LayoutDialogOnMessage(GetParent(window), message, wParam, lParam);

    switch (message) {
    case WM_INITDIALOG:
        page->window = window;
        // The sheet creates its pages on demand, so the first window is that of the start page,
        // which need not be page 0. The initial layout of the whole sheet hangs on it and runs
        // once.
        if (!sheet->firstPageWindow) {
            sheet->firstPageWindow = window;
            DialogLayout::LayoutDialogInitial(GetParent(window));
        }
        for (uint32_t i = 0; i < page->tab.boldControlCount && page->tab.boldControlIds; ++i) {
            HWND control = GetDlgItem(window, static_cast<int>(page->tab.boldControlIds[i]));
            if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(BoldFont(sheet)), TRUE);
        }
        if (sheet->initArgument != 0) lParam = sheet->initArgument;
        return page->dialogProc(window, message, wParam, lParam);
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The page's own procedure knows nothing of property sheets: Apply reaches it as an OK
        // command and Reset as Cancel. A result of 0 from OK refuses the apply and keeps the sheet
        // open on this page. The sheet reads the verdict from DWLP_MSGRESULT, which counts only
        // when 1 is returned.
        if (header->code == PSN_APPLY) {
            const INT_PTR ok = page->dialogProc(window, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
            SetWindowLongPtrW(window, DWLP_MSGRESULT, ok ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
            return 1;
        }
        if (header->code == PSN_RESET) {
            page->dialogProc(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
            return 1;
        }
        return page->dialogProc(window, message, wParam, lParam);
    }
    // Answered here, so the page's dialog procedure never sees these two messages.
    case kPrivateSheetMessage1:
    case kPrivateSheetMessage2:
        return 0;
    case WM_NCDESTROY: {
        // The page's procedure gets this last message before the property goes; afterwards PageOf
        // finds nothing.
        const INT_PTR result = page->dialogProc(window, message, wParam, lParam);
        RemovePropW(window, kPageProperty);
        return result;
    }
    default:
        return page->dialogProc(window, message, wParam, lParam);
    }
}

int CALLBACK SheetCallback(HWND window, UINT event, LPARAM parameter)
{
    // Before creation, the parameter points to the sheet's dialog template in memory, so clearing
    // WS_POPUP here takes effect when the window is made.
    if (event == PSCB_PRECREATE && parameter) {
        // A plain template holds its style first; an extended one (version 1, signature 0xFFFF) at byte 12.
        auto* bytes = reinterpret_cast<BYTE*>(parameter);
        const auto* words = reinterpret_cast<const WORD*>(parameter);
        DWORD* style = reinterpret_cast<DWORD*>(words[0] == 1 && words[1] == 0xFFFF ? bytes + 12 : bytes);
        *style &= ~static_cast<DWORD>(WS_POPUP);
    }
    if (event == PSCB_INITIALIZED && !DialogLayout::IsLandscape()) {
        const DWORD noDrag = CplPlatform::NoDragExStyle();
        if (noDrag) SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) | noDrag);
    }
    return 0;
}

} // namespace

// Runs when CplShowSheet returns, after the modal sheet has closed. Freeing a library earlier
// would unload the dialog procedure of a page still in use.
AppletSheet::~AppletSheet()
{
    if (boldFont) DeleteObject(boldFont);
    for (int i = 0; i < pageCount; ++i)
        if (pages[i].library) FreeLibrary(pages[i].library);
}

void CplSetInstance(HINSTANCE instance)
{
    g_instance = instance;
}

HINSTANCE CplInstance()
{
    return g_instance;
}

const AppletEntry* CplGetApplet(int index)
{
    return index == 0 ? &kApplet : nullptr;
}

uint32_t CplGetTab(uint32_t appletIndex, uint32_t tabIndex, CplTab* outTab, DWORD* outControlClasses)
{
    if (appletIndex != 0 || !outTab) return 0;
    // The control classes are written before the tab index is checked, so tab 3 returns 0 but
    // still reports them; a wrong applet index leaves both outputs untouched.
    if (outControlClasses) *outControlClasses = 3;
    if (tabIndex > 2) return 0;
    *outTab = *kTabs[tabIndex];
    return 1;
}

int CplCollectPages(AppletSheet* sheet, const AppletEntry* applet, int appletIndex)
{
    if (!applet) return -1;
    if (ValidName(applet)) swprintf(sheet->keyPath, 261, L"ControlPanel\\%ls", applet->name);
    const DWORD useRegTabs = sheet->keyPath[0] ? ReadDwordAt(sheet->keyPath, L"UseRegTabs", 0) : 0;
    // The built-in tabs are left out only when UseRegTabs is nonzero and this module exports
    // CplTab_GetTab. Without that export, registry tabs served by this module could not be
    // resolved.
    if (!(ExportsGetTab(g_instance) && useRegTabs != 0)) {
        for (int i = 0; applet->tabs[i] && sheet->pageCount < kMaxSheetPages; ++i) {
            auto proc = reinterpret_cast<DLGPROC>(
                reinterpret_cast<void*>(ExportOf(g_instance, applet->tabs[i]->dialogProcName)));
            AddPage(sheet, *applet->tabs[i], nullptr, proc);
        }
    }
    AddRegistryTabs(sheet, appletIndex);
    // Must follow AddRegistryTabs, which merges the classes the registry tabs ask for, and precede
    // the sheet, whose pages may contain those controls.
    if (sheet->controlClasses) {
        INITCOMMONCONTROLSEX init = {sizeof init, sheet->controlClasses};
        InitCommonControlsEx(&init);
    }
    return sheet->pageCount;
}

INT_PTR CplShowSheet(HWND host, int appletIndex, const AppletEntry* applet, int startPage)
{
    if (!applet) return -1;
    AppletSheet sheet;
    CplCollectPages(&sheet, applet, appletIndex);

    const bool landscape = DialogLayout::IsLandscape();
    // The page descriptions point into titles and sheet.pages, so all three arrays must stay in
    // place until PropertySheetW returns.
    PROPSHEETPAGEW pages[kMaxSheetPages] = {};
    wchar_t titles[kMaxSheetPages][261];
    for (int i = 0; i < sheet.pageCount; ++i) {
        const SheetPage& page = sheet.pages[i];
        // Title and template come from the library that supplied the tab, since resource ids mean
        // something only within their own module.
        HINSTANCE instance = page.library ? page.library : g_instance;
        titles[i][0] = 0;
        LoadStringW(instance, page.tab.titleId, titles[i], 261);
        PROPSHEETPAGEW& description = pages[i];
        description.dwSize = sizeof description;
        description.dwFlags = PSP_USETITLE;
        description.hInstance = instance;
        const uint32_t id = landscape ? page.tab.landscapeDialogId : page.tab.portraitDialogId;
        description.pszTemplate = MAKEINTRESOURCEW(static_cast<WORD>(id));
        description.pszTitle = titles[i];
        description.pfnDlgProc = PageProc;
        description.lParam = reinterpret_cast<LPARAM>(&sheet.pages[i]);
    }
    wchar_t caption[261] = {};
    LoadStringW(g_instance, applet->captionStringId, caption, 261);

    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof header;
    // The handheld's sheet also takes a maximise flag in portrait; the desktop's sheet has none.
    header.dwFlags = PSH_USEICONID | PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    header.hwndParent = host;
    header.hInstance = g_instance;
    header.pszIcon = MAKEINTRESOURCEW(applet->iconId);
    header.pszCaption = caption;
    header.nPages = static_cast<UINT>(sheet.pageCount);
    // Limits the start page to the last one: with three pages, 1 stays 1 and 7 becomes 2. With no
    // pages the result is 0 rather than -1.
    header.nStartPage = startPage < sheet.pageCount - 1 ? static_cast<UINT>(startPage)
                                                        : static_cast<UINT>(std::max(sheet.pageCount - 1, 0));
    header.ppsp = pages;
    header.pfnCallback = SheetCallback;
    return PropertySheetW(&header);
}

LONG CplAppletMessage(HWND host, UINT message, LPARAM parameter1, LPARAM parameter2)
{
    switch (message) {
    case CPL_INIT:
    case CPL_GETCOUNT:
        return 1;
    case CPL_DBLCLK: {
        // The low word holds the applet index and the high word the start page, so 0x00010000
        // means applet 0, opened at its second tab.
        const int index = LOWORD(parameter1);
        const int startPage = HIWORD(parameter1);
        const AppletEntry* applet = CplGetApplet(index);
        if (!applet || index != 0) return -1;
        wchar_t caption[261] = {};
        LoadStringW(g_instance, applet->captionStringId, caption, 261);
        HANDLE mutex = CreateMutexW(nullptr, TRUE, L"CPL_Olvaren");
        // GetLastError must be read straight after CreateMutexW. If the mutex already existed,
        // this call doesn't own it, so the handle is closed without a release; the open sheet is
        // then found by its caption and brought forward. If no mutex could be made at all, the
        // sheet opens without this check.
        if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(mutex);
            HWND open = FindWindowW(CplPlatform::DialogClassName(), caption);
            if (open) SetForegroundWindow(open);
            return 0;
        }
        const INT_PTR result = CplShowSheet(host, index, applet, startPage);
        if (mutex) {
            ReleaseMutex(mutex);
            CloseHandle(mutex);
        }
        return static_cast<LONG>(result);
    }
    case CPL_STOP:
    case CPL_EXIT:
        return 0;
    case CPL_STARTWPARMSA:
    case CPL_STARTWPARMSW:
        // The desktop's control panel asks this before the double-click; an answer other than 0 would tell it
        // that the applet started itself, and it would then never open the sheet.
        return 0;
    case CPL_NEWINQUIRE: {
        const AppletEntry* applet = CplGetApplet(static_cast<int>(parameter1));
        auto* info = reinterpret_cast<NEWCPLINFOW*>(parameter2);
        if (!applet || !info || !AppletOffered(applet)) return -1;
        // Clearing the whole record leaves the flags, help context and help file empty, as they
        // are not filled below.
        ZeroMemory(info, sizeof *info);
        info->dwSize = sizeof *info;
        info->lData = applet->iconId;
        info->hIcon = LoadIconW(g_instance, MAKEINTRESOURCEW(applet->iconId));
        LoadStringW(g_instance, applet->nameStringId, info->szName, 32);
        LoadStringW(g_instance, applet->descriptionStringId, info->szInfo, 64);
        return 0;
    }
    case 100: {
        auto* buffer = reinterpret_cast<wchar_t*>(parameter2);
        if (!buffer) return 0;
        // Emptied first, so an unknown applet index leaves an empty string rather than the
        // caller's old text. The caller must provide room for 32 characters.
        buffer[0] = 0;
        const AppletEntry* applet = CplGetApplet(static_cast<int>(parameter1));
        if (applet && ValidName(applet)) wcscpy(buffer, applet->name);
        return 0;
    }
    default:
        return -1;
    }
}

// Five four-byte fields (20 bytes) and 32 + 64 + 128 two-byte characters (448) make 468, which
// holds only where pointers take four bytes.
static_assert(sizeof(NEWCPLINFOW) == 468, "the applet-information record is 468 bytes");
