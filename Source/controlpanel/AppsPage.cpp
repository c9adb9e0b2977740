/*
 * Shows the stored sessions as icons in a list and lets the user add, edit and delete them. A
 * session n keeps its type, name and parameter-set number under app.<n>, while its connection type
 * and settings lie under app.<pid>, so most steps first look up pid. OnInitDialog fills the list
 * from the store; after that, store, list and m_used are changed together. The Add and Edit
 * dialogs are modal, and their static procedures reach the page through g_openDialogPage, which
 * must be set before the dialog starts.
 */
#include "controlpanel/AppsPage.h"

#include <cwchar>
#include <iterator>
#include <string>

#include "controlpanel/CplApplet.h"
#include "controlpanel/CplStore.h"
#include "controlpanel/SettingsTree.h"
#include "controlpanel/SettingsTrees.h"
#include "controlpanel/resources/CplResources.h"

bool g_cleanAllFlag = false;

namespace {

struct AppType {
    uint32_t type;
    UINT iconId;
    UINT labelId;
};
// The list's icons in this order; the Add dialog offers the first four.
const AppType kAppTypes[] = {
    {1, IDI_TYPE_ANSI, IDS_TYPE_ANSI},           {2, IDI_TYPE_VORN, IDS_TYPE_VORN},
    {7, IDI_TYPE_CONSOLE, IDS_TYPE_CONSOLE},     {8, IDI_TYPE_RADIOSTATS, IDS_TYPE_RADIOSTATS},
    {4, IDI_TYPE_MAPTEST, IDS_TYPE_MAPTEST},     {3, IDI_TYPE_MORVASH, IDS_TYPE_MORVASH},
};
constexpr int kAddTypes = 4;

// Narrowband must stay last in both tables, because FillConnections leaves it out by shortening
// the count by one. The value column is what is stored as host.type.
const ConnectionChoice kAnsiConnections[] = {
    {0, L"802.ZV", 2}, {0, L"Q400t", 1}, {0, L"Telnet", 0}, {0, L"SSH", 103}, {0, L"Narrowband", 11}};
const ConnectionChoice kVornConnections[] = {{0, L"802.ZV", 2},        {0, L"Q400t", 1},
                                             {0, L"2392/Telnet", 102}, {0, L"3274/Telnet", 100},
                                             {0, L"5250/Telnet", 101}, {0, L"Narrowband", 11}};

constexpr uint32_t kAnsiFirst = 97, kVornFirst = 116, kSetsPerKind = 20;

// Also a lock: Add and Edit return at once while it is set.
AppsPage* g_openDialogPage = nullptr; // the page of the one open Add or Edit dialog

// Reads at most max characters, and never more than the 63 that fit in text; with max 15 the call
// gets a size of 16, terminator included.
std::string TextOf(HWND control, int max)
{
    char text[64] = {};
    GetWindowTextA(control, text, max + 1 < 64 ? max + 1 : 64);
    return text;
}

int SelectedItem(HWND list)
{
    return ListView_GetNextItem(list, -1, LVNI_SELECTED);
}

// The item's position is not its session number, as numbers may have gaps. InsertItem stores the
// number less one in lParam, so lParam 4 is session 5; 0 means that the item could not be read.
int SessionOfItem(HWND list, int item)
{
    LVITEMA lv = {};
    lv.mask = LVIF_PARAM;
    lv.iItem = item;
    if (!ListView_GetItem(list, &lv)) return 0;
    return static_cast<int>(lv.lParam) + 1;
}

void FillConnections(HWND combo, uint32_t type, uint32_t current)
{
    const ConnectionChoice* choices = type == 1 ? kAnsiConnections : kVornConnections;
    // The last choice, Narrowband, only where the device has it.
    const int count = (type == 1 ? int(std::size(kAnsiConnections)) : int(std::size(kVornConnections))) -
                      (SupportsNarrowband(SettingNode{}) ? 0 : 1);
    // When current matches no choice, such as the 0xFFFFFFFF that callers start with, the first
    // entry stays selected.
    int selected = 0;
    for (int i = 0; i < count; ++i) {
        const int at = int(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choices[i].label)));
        // The value is tied to the entry itself, so that readers of the combo need not know which
        // table filled it.
        SendMessageW(combo, CB_SETITEMDATA, at, choices[i].value);
        if (choices[i].value == current) selected = at;
    }
    SendMessageW(combo, CB_SETCURSEL, selected, 0);
}

bool IsSoftkeyGroup(const SettingNode& node)
{
    // The group is recognised by its child table and not by its label, so a soft-key group must
    // point at SoftkeySettings itself to be spared.
    return node.children == SoftkeySettings;
}

// Every top-level group of both session trees except the soft keys, for parameter set p.
void DefaultSessionTrees(uint32_t pid)
{
    struct Tree {
        SettingNode* nodes;
        int count;
        const char* name;
    };
    // Nodes are handed over one at a time, since a single call for the whole array could not skip
    // the soft keys in it.
    for (const Tree& t : {Tree{AnsiSessionTree, AnsiSessionTreeCount, "ansi"},
                          Tree{VornSessionTree, VornSessionTreeCount, "vorn"}})
        for (int i = 0; i < t.count; ++i)
            if (!IsSoftkeyGroup(t.nodes[i])) DefaultSettingNodes(&t.nodes[i], 1, pid, t.name);
}

// The session settings dialog: the tree of the session's kind for the connection type chosen.
struct SessionTreeRun {
    uint32_t type, hostType, pid;
};
// Carries the choice from EditProc to SessionTreeProc, as the dialog is started with a parameter
// of 0; it must be filled before that.
SessionTreeRun g_treeRun = {};

INT_PTR CALLBACK SessionTreeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND tree = GetDlgItem(dialog, IDC_SESSION_TREE);
    switch (message) {
    case WM_INITDIALOG: {
        const bool ansi = g_treeRun.type == 1;
        // The longest caption is 31 + 1 + 63 = 95 characters, which fits in 100 with its
        // terminator.
        wchar_t kind[32] = {}, settings[64] = {}, caption[100];
        LoadStringW(CplInstance(), ansi ? IDS_TYPE_ANSI : IDS_TYPE_VORN, kind, 32);
        LoadStringW(CplInstance(), IDS_SETTINGS, settings, 64);
        swprintf(caption, 100, L"%ls %ls", kind, settings);
        SetWindowTextW(dialog, caption);
        BuildSettingsTree(CplInstance(), dialog, tree, nullptr, ansi ? AnsiSessionTree : VornSessionTree,
                          ansi ? AnsiSessionTreeCount : VornSessionTreeCount, g_treeRun.hostType, g_treeRun.pid,
                          ansi ? "ansi" : "vorn");
        return TRUE;
    }
    case WM_NOTIFY:
        return ForwardSettingsTreeNotify(dialog, tree, lParam);
    case WM_COMMAND:
        // OK and Cancel both just close the dialog; nothing is saved or taken back here.
        if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) return FALSE;
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

// A row's position in kAppTypes is also its image index, because OnInitDialog adds the icons in
// table order.
int AppsPage::IconIndexOf(uint32_t type)
{
    for (int i = 0; i < int(std::size(kAppTypes)); ++i)
        if (kAppTypes[i].type == type) return i;
    return -1;
}

// Marks the sets that stored sessions of the same type hold, then takes the lowest free one: with
// ANSI sessions on 97 and 99 the next gets 98. A result of 0 means that the type has no range or
// that its range is full, and AddProc then uses the session number.
uint32_t AppsPage::AllocateParameterSet(uint32_t type)
{
    bool ansiTaken[kSetsPerKind] = {}, vornTaken[kSetsPerKind] = {};
    for (uint32_t n = 1; n <= 20; ++n) {
        uint32_t t, p;
        // A session lacking either its type or its pid reserves nothing.
        if (CplStore::GetUint(&t, "app.%u.type", n) != OSL_OK || CplStore::GetUint(&p, "app.%u.pid", n) != OSL_OK)
            continue;
        if (t == 1 && p >= kAnsiFirst && p < kAnsiFirst + kSetsPerKind) ansiTaken[p - kAnsiFirst] = true;
        if (t == 2 && p >= kVornFirst && p < kVornFirst + kSetsPerKind) vornTaken[p - kVornFirst] = true;
    }
    const bool* taken = type == 1 ? ansiTaken : type == 2 ? vornTaken : nullptr;
    if (!taken) return 0;
    for (uint32_t i = 0; i < kSetsPerKind; ++i)
        if (!taken[i]) return (type == 1 ? kAnsiFirst : kVornFirst) + i;
    return 0;
}

int AppsPage::InsertItem(int session, const char* name, uint32_t type)
{
    LVITEMA lv = {};
    lv.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    // The list view appends when the index lies past its end: session 5 asks for position 4 but
    // lands at 2 in a list of two. Callers must use the returned index.
    lv.iItem = session - 1;
    lv.pszText = const_cast<char*>(name);
    lv.iImage = IconIndexOf(type);
    lv.lParam = session - 1;
    return static_cast<int>(SendMessageA(m_list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&lv)));
}

void AppsPage::UpdateButtons()
{
    const int count = ListView_GetItemCount(m_list);
    EnableWindow(GetDlgItem(m_window, IDC_EDIT), count > 0);
    EnableWindow(GetDlgItem(m_window, IDC_DELETE), count > 0);
    // Add depends on the number of items shown, and Edit and Delete on there being at least one.
    EnableWindow(GetDlgItem(m_window, IDC_ADD), count < kMaxSessions);
}

BOOL AppsPage::OnInitDialog()
{
    CplInitTreeControls();
    m_list = GetDlgItem(m_window, IDC_SESSION_LIST);
    // Frees the image list of an earlier run of this method before a new one replaces it.
    if (m_images) ImageList_Destroy(m_images);
    m_images = ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, int(std::size(kAppTypes)), 0);
    for (const AppType& t : kAppTypes)
        ImageList_AddIcon(m_images, LoadIconW(CplInstance(), MAKEINTRESOURCEW(t.iconId)));
    ListView_SetImageList(m_list, m_images, LVSIL_NORMAL);
    for (int n = 1; n <= kMaxSessions; ++n) {
        m_used[n - 1] = false;
        uint32_t type = 0;
        if (CplStore::GetUint(&type, "app.%u.type", unsigned(n)) != OSL_OK || type == 0) continue;
        // Marked before the name is read, so a session whose name cannot be read still keeps its
        // number from being given out again.
        m_used[n - 1] = true;
        std::string name;
        if (CplStore::GetText(&name, 15, "app.%u.name", unsigned(n)) != OSL_OK) continue;
        InsertItem(n, name.c_str(), type);
    }
    ListView_SetItemState(m_list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    UpdateButtons();
    return TRUE;
}

INT_PTR AppsPage::OnCommand(int id, int, HWND)
{
    switch (id) {
    case IDC_ADD: Add(); return 1;
    case IDC_EDIT: Edit(); return 1;
    case IDC_DELETE: Delete(); return 1;
    default: return 0;
    }
}

INT_PTR AppsPage::OnNotify(NMHDR* header)
{
    // The erase was asked for on another page, so the list is emptied on the next activation. The
    // flag is cleared first, which makes this happen once per request.
    if (header->code == PSN_SETACTIVE && g_cleanAllFlag) {
        g_cleanAllFlag = false;
        DeleteAll();
        return 0;
    }
    if (header->idFrom == IDC_SESSION_LIST) {
        if (header->code == LVN_ITEMACTIVATE) {
            Edit();
            return 1;
        }
        if (header->code == LVN_KEYDOWN && reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_DELETE) {
            Delete();
            return 1;
        }
    }
    return 0;
}

void AppsPage::Add()
{
    if (g_openDialogPage) return;
    if (ListView_GetItemCount(m_list) >= kMaxSessions) return;
    g_openDialogPage = this;
    // Returns only after the dialog has closed, so the pointer to this page is valid throughout
    // AddProc and is cleared right after.
    DialogBoxParamW(CplInstance(), MAKEINTRESOURCEW(IDD_ADD_SESSION), m_window, AddProc,
                    reinterpret_cast<LPARAM>(this));
    g_openDialogPage = nullptr;
    UpdateButtons();
}

INT_PTR CALLBACK AppsPage::AddProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    AppsPage* page = g_openDialogPage;
    if (message == WM_INITDIALOG) {
        SendDlgItemMessageW(dialog, IDC_SESSION_NAME, EM_LIMITTEXT, 15, 0);
        HWND types = GetDlgItem(dialog, IDC_SESSION_TYPE);
        for (int i = 0; i < kAddTypes; ++i) {
            wchar_t label[64] = {};
            LoadStringW(CplInstance(), kAppTypes[i].labelId, label, 64);
            // Labels go in by table order because the selected index is later used directly as a
            // row of kAppTypes.
            SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
        }
        SendMessageW(types, CB_SETCURSEL, 0, 0);
        return TRUE;
    }
    if (message != WM_COMMAND || !page) return FALSE;
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    if (LOWORD(wParam) != IDOK) return FALSE;
    (void)lParam;
    const std::string name = TextOf(GetDlgItem(dialog, IDC_SESSION_NAME), 15);
    // An empty name or a missing type keeps the dialog open and puts the focus on the field to be
    // filled in.
    if (name.empty()) {
        SetFocus(GetDlgItem(dialog, IDC_SESSION_NAME));
        return TRUE;
    }
    const int choice = int(SendDlgItemMessageW(dialog, IDC_SESSION_TYPE, CB_GETCURSEL, 0, 0));
    if (choice < 0 || choice >= kAddTypes) {
        SetFocus(GetDlgItem(dialog, IDC_SESSION_TYPE));
        return TRUE;
    }
    int n = 0;
    // Takes the lowest unused number: with 1, 3 and 4 in use, n becomes 2.
    for (int i = 0; i < kMaxSessions && !n; ++i)
        if (!page->m_used[i]) n = i + 1;
    if (!n) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    const uint32_t type = kAppTypes[choice].type;
    const uint32_t pid = AllocateParameterSet(type);
    // Type and number first: without them the session does not exist, and the caller is told.
    if (CplStore::PutUint(type, "app.%u.type", unsigned(n)) != OSL_OK ||
        CplStore::PutUint(pid ? pid : uint32_t(n), "app.%u.pid", unsigned(n)) != OSL_OK) {
        EndDialog(dialog, IDABORT);
        return TRUE;
    }
    CplStore::PutText(name, "app.%u.name", unsigned(n));
    page->m_used[n - 1] = true;
    const int item = page->InsertItem(n, name.c_str(), type);
    // Index -1 addresses all items; clearing them first leaves the new session as the sole
    // selection, which SelectedItem depends on.
    ListView_SetItemState(page->m_list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(page->m_list, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (type == 1 || type == 2) {
        // Delete leaves the values under app.<pid> in place, so a parameter set that is used again
        // could still hold an earlier session's connection type and settings. Resetting them gives
        // the new session the defaults.
        CplStore::Reset("app.%u.host.type", pid ? pid : unsigned(n));
        DefaultSessionTrees(pid ? pid : uint32_t(n));
    }
    EndDialog(dialog, IDOK);
    return TRUE;
}

void AppsPage::Edit()
{
    if (g_openDialogPage) return;
    const int item = SelectedItem(m_list);
    if (item < 0) return;
    // EditProc takes the session from here at each message, so it must be set before the dialog
    // opens.
    m_editSession = SessionOfItem(m_list, item);
    g_openDialogPage = this;
    DialogBoxParamW(CplInstance(), MAKEINTRESOURCEW(IDD_EDIT_SESSION), m_window, EditProc,
                    reinterpret_cast<LPARAM>(this));
    g_openDialogPage = nullptr;
}

INT_PTR CALLBACK AppsPage::EditProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    AppsPage* page = g_openDialogPage;
    if (!page) return FALSE;
    const unsigned n = unsigned(page->m_editSession);
    uint32_t type = 0, pid = 0;
    if (message == WM_INITDIALOG) {
        if (CplStore::GetUint(&type, "app.%u.type", n) != OSL_OK) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        // A session without a stored pid uses its own number as parameter set; the later branches
        // repeat this lookup because pid is a local of each message.
        if (CplStore::GetUint(&pid, "app.%u.pid", n) != OSL_OK) pid = n;
        char text[64] = {};
        const int item = SelectedItem(page->m_list);
        LVITEMA lv = {};
        lv.pszText = text;
        // 15 characters and the terminator, the same limit as the edit field.
        lv.cchTextMax = 16;
        SendMessageA(page->m_list, LVM_GETITEMTEXTA, item, reinterpret_cast<LPARAM>(&lv));
        SetWindowTextA(dialog, text);
        SendDlgItemMessageW(dialog, IDC_SESSION_NAME, EM_LIMITTEXT, 15, 0);
        SetDlgItemTextA(dialog, IDC_SESSION_NAME, text);
        if (type == 1 || type == 2) {
            uint32_t current = 0xFFFFFFFFu;
            CplStore::GetUint(&current, "app.%u.host.type", unsigned(pid));
            FillConnections(GetDlgItem(dialog, IDC_CONNECTION_TYPE), type, current);
        } else {
            // Types other than 1 and 2 have no connection choice or settings tree here, so just
            // the name can be changed. IDOK later sees the disabled combo and skips host.type.
            for (int id : {IDC_CONNECTION_LABEL, IDC_CONNECTION_TYPE})
                EnableWindow(GetDlgItem(dialog, id), FALSE);
        }
        if (type != 1 && type != 2)
            for (int id : {IDC_SETTINGS, IDC_DEFAULT})
                EnableWindow(GetDlgItem(dialog, id), FALSE);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    if (LOWORD(wParam) == IDC_SETTINGS || LOWORD(wParam) == IDC_DEFAULT) {
        if (CplStore::GetUint(&type, "app.%u.type", n) != OSL_OK || (type != 1 && type != 2)) return TRUE;
        if (CplStore::GetUint(&pid, "app.%u.pid", n) != OSL_OK) pid = n;
        HWND list = GetDlgItem(dialog, IDC_CONNECTION_TYPE);
        if (LOWORD(wParam) == IDC_SETTINGS) {
            const int choice = int(SendMessageW(list, CB_GETCURSEL, 0, 0));
            if (choice < 0) return TRUE;
            // The tree follows the choice now in the combo, even if it has not been saved with OK
            // yet.
            g_treeRun = {type, uint32_t(SendMessageW(list, CB_GETITEMDATA, choice, 0)), pid};
            // A screen 480 wide and 640 high counts as portrait; a square one gets the landscape
            // layout.
            const bool portrait = GetSystemMetrics(SM_CYSCREEN) > GetSystemMetrics(SM_CXSCREEN);
            DialogBoxParamW(CplInstance(),
                            MAKEINTRESOURCEW(portrait ? IDD_SESSION_SETTINGS_PORTRAIT : IDD_SESSION_SETTINGS_LANDSCAPE),
                            dialog, SessionTreeProc, 0);
            return TRUE;
        }
        if (!CplConfirm(dialog, IDS_DEFAULT_CONFIRM, IDS_DEFAULT_TITLE)) return TRUE;
        // Default writes to the store at once, so a later Cancel of the Edit dialog does not bring
        // the old settings back.
        CplStore::Reset("app.%u.host.type", unsigned(pid));
        DefaultSessionTrees(pid);
        uint32_t current = 0xFFFFFFFFu;
        CplStore::GetUint(&current, "app.%u.host.type", unsigned(pid));
        // FillConnections only appends, so the old entries must go first or each choice would
        // appear twice.
        SendMessageW(list, CB_RESETCONTENT, 0, 0);
        FillConnections(list, type, current);
        return TRUE;
    }
    if (LOWORD(wParam) != IDOK) return FALSE;
    const std::string name = TextOf(GetDlgItem(dialog, IDC_SESSION_NAME), 15);
    if (name.empty()) {
        SetFocus(GetDlgItem(dialog, IDC_SESSION_NAME));
        return TRUE;
    }
    HWND connection = GetDlgItem(dialog, IDC_CONNECTION_TYPE);
    if (IsWindowEnabled(connection)) {
        const int choice = int(SendMessageW(connection, CB_GETCURSEL, 0, 0));
        // Checked before the first write, so a missing choice leaves the stored session as it was.
        if (choice < 0) {
            SetFocus(connection);
            return TRUE;
        }
        if (CplStore::GetUint(&pid, "app.%u.pid", n) != OSL_OK) pid = n;
        CplStore::PutUint(uint32_t(SendMessageW(connection, CB_GETITEMDATA, choice, 0)), "app.%u.host.type",
                          unsigned(pid));
    }
    CplStore::PutText(name, "app.%u.name", n);
    const int item = SelectedItem(page->m_list);
    LVITEMA lv = {};
    lv.pszText = const_cast<char*>(name.c_str());
    // The list keeps its own copy of the name and has to be updated along with the store.
    SendMessageA(page->m_list, LVM_SETITEMTEXTA, item, reinterpret_cast<LPARAM>(&lv));
    EndDialog(dialog, IDOK);
    return TRUE;
}

void AppsPage::Delete()
{
    const int item = SelectedItem(m_list);
    if (item < 0) return;
    // The number must be read while the item still exists, since it is kept in the item's lParam.
    const unsigned n = unsigned(SessionOfItem(m_list, item));
    CplStore::Reset("app.%u.name", n);
    CplStore::Reset("app.%u.pid", n);
    CplStore::Reset("app.%u.type", n);
    ListView_DeleteItem(m_list, item);
    // Frees the number for the next Add; the check keeps a 0 from SessionOfItem out of the array.
    if (n >= 1 && n <= kMaxSessions) m_used[n - 1] = false;
    const int count = ListView_GetItemCount(m_list);
    if (count > 0) {
        // Selects the item that moved into the gap, or the new last one: after deleting item 1 of
        // three, item 1 is selected; after deleting item 2, also item 1.
        const int next = item < count ? item : count - 1;
        ListView_SetItemState(m_list, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    UpdateButtons();
}

void AppsPage::DeleteAll()
{
    while (ListView_GetItemCount(m_list) > 0) {
        // Delete works on the selection, so item 0 is selected before each round; each round
        // removes one item, which ends the loop.
        ListView_SetItemState(m_list, 0, LVIS_SELECTED, LVIS_SELECTED);
        Delete();
    }
    // Needed when the list was empty from the start, as Delete and its UpdateButtons then never
    // run.
    EnableWindow(GetDlgItem(m_window, IDC_EDIT), FALSE);
    EnableWindow(GetDlgItem(m_window, IDC_DELETE), FALSE);
    EnableWindow(GetDlgItem(m_window, IDC_ADD), TRUE);
}
