/*
 * Lists the serial ports and edits one at a time through two nested modal dialogs: the port dialog
 * sets mode, name and connection type, and the advanced one shows the settings tree and runs the
 * port test. The static dialog procedures find their page through two globals, set just before a
 * dialog opens and cleared when it returns. The list position kept when the port dialog opens
 * gives the number in the port's store keys, so the advanced dialog depends on it too. Edits wait
 * in the store until the page's OK commits them.
 */
#include "controlpanel/PortsPage.h"

#include <cstdio>
#include <cwchar>
#include <iterator>

#include "controlpanel/CplApplet.h"
#include "controlpanel/CplStore.h"
#include "controlpanel/DeviceProbes.h"
#include "controlpanel/SettingsTree.h"
#include "controlpanel/SettingsTrees.h"
#include "controlpanel/resources/CplResources.h"
#include "foundation/serial/oslSerialDevice.h"

namespace {

struct Choice {
    const wchar_t* label;
    uint32_t value;
};
const Choice kPortModes[] = {{L"Disabled", 0}, {L"Serial", 1},  {L"Console", 2},
                             {L"Printer", 3},  {L"RF Modem", 4}, {L"Print Server", 5}};
// Narrowband stands last so that a count of 2 leaves it out.
const Choice kRfConnections[] = {{L"802.ZV", 10}, {L"Q400t", 1}, {L"Narrowband", 11}};
constexpr uint32_t kModeDisabled = 0, kModeRfModem = 4;
// Matches no value in kRfConnections: when the key cannot be read the box shows no selection, and
// OK writes no connection type unless the user picks one.
constexpr uint32_t kAssumedRfConnection = 2;

wchar_t g_customNames[2][261] = {};
PortsPage* g_portDialogPage = nullptr;
PortsPage* g_advancedPage = nullptr;

void FillChoices(HWND combo, const Choice* choices, int count, uint32_t current)
{
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < count; ++i) {
        // Position -1 appends without sorting, so entry i of the box stays entry i of the table
        // and the item data below lands on its own label.
        SendMessageW(combo, CB_INSERTSTRING, -1, reinterpret_cast<LPARAM>(choices[i].label));
        SendMessageW(combo, CB_SETITEMDATA, i, choices[i].value);
        if (choices[i].value == current) SendMessageW(combo, CB_SETCURSEL, i, 0);
    }
}

bool Selected(HWND dialog, int id, uint32_t* value)
{
    const int at = int(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
    // CB_ERR is -1: with nothing selected, *value stays as the caller set it.
    if (at < 0) return false;
    *value = uint32_t(SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, at, 0));
    return true;
}

int RfConnectionCount()
{
    return SupportsNarrowband(SettingNode{}) ? 3 : 2;
}

void FollowMode(HWND dialog)
{
    uint32_t mode = kModeDisabled;
    const bool rf = Selected(dialog, IDC_PORT_MODE, &mode) && mode == kModeRfModem;
    EnableWindow(GetDlgItem(dialog, IDC_CONNECTION_TYPE), rf);
    EnableWindow(GetDlgItem(dialog, IDC_CONNECTION_LABEL), rf);
}

// Cuts the line break that ends a system message, so that the error number can follow on the same
// line.
std::wstring SystemText(DWORD error)
{
    wchar_t text[256] = {};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 256, nullptr);
    std::wstring s(text);
    while (!s.empty() && (s.back() == L'\n' || s.back() == L'\r')) s.pop_back();
    return s;
}

std::wstring Load(UINT id)
{
    wchar_t text[261] = {};
    LoadStringW(CplInstance(), id, text, 261);
    return text;
}

std::wstring Printf(const wchar_t* format, ...)
{
    wchar_t text[512];
    va_list args;
    va_start(args, format);
    vswprintf(text, 512, format, args);
    va_end(args);
    return text;
}

} // namespace

// Written to the port as data, not used as a format, so both percent signs are sent: the 95
// printable ASCII characters and the second '%' make 96, and the closing zero, which is not sent,
// takes the last element.
const char PortsPage::kTestText[97] =
    " !\"#$%%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
static_assert(sizeof(" !\"#$%%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~") == 97,
              "the test text is 96 characters");

// The name buffer must have room for 261 characters. Index 1 gives id 302 and reads
// serial.custom.2.name.
uint32_t GetCustomPortName(uint32_t* id, wchar_t* name, uint32_t index)
{
    if (index > 1 || !id || !name) return 1;
    std::string text;
    if (CplStore::GetText(&text, 260, "serial.custom.%u.name", unsigned(index + 1)) != OSL_OK) text.clear();
    size_t i = 0;
    // The cast through unsigned char keeps bytes above 127 positive: 0xE9 becomes 0x00E9, not
    // 0xFFE9, where char is signed.
    for (; i < text.size() && i < 260; ++i) g_customNames[index][i] = wchar_t(static_cast<unsigned char>(text[i]));
    g_customNames[index][i] = 0;
    wcscpy(name, g_customNames[index]);
    *id = index + 301;
    return 0;
}

// Goes through three stages, each of which can end the test with its own message: read the eight
// settings, open and configure the port, write the text. The settings come from the store, but the
// name is the caller's and need not be saved yet.
std::wstring PortsPage::PortTest(uint32_t n, const std::wstring& deviceName, uint32_t* written)
{
    if (written) *written = 0;
    if (deviceName.empty()) return L"";
    struct Code {
        const char* name;
        uint32_t value;
    };
    Code codes[] = {{"baud", 0},    {"databits", 0},  {"parity", 0},    {"stopbits", 0},
                    {"flowctrl", 0}, {"inputtmo", 0}, {"outputtmo", 0}, {"retries", 0}};
    for (Code& c : codes) {
        // Without its settings the port is not opened at all: nothing is written with settings it does not have.
        const oslStatus st = CplStore::GetUint(&c.value, "serial.%u.%s", unsigned(n), c.name);
        if (st != OSL_OK) return Printf(L"Initialize failed: %d", int(st));
    }
    // Opened for writing; a device's line settings are read and set only through a handle that may also read
    // (Wine among the platforms), so that right is asked too. Nothing is ever read from the port.
    HANDLE port = CreateFileW(deviceName.c_str(), GENERIC_WRITE | GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // 55 is the handheld's answer for a device that is missing or held; the desktop says 2 or 3 for a
        // missing device and 5 for a port another program holds.
        if (error == 55 || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_ACCESS_DENIED)
            return Load(IDS_PORT_IN_USE);
        return Printf(L"Open failed: %ls(%d)", SystemText(error).c_str(), int(error));
    }
    const oslStatus setup = SerialPort_ConfigureFromCodes(codes[0].value, codes[1].value, codes[3].value,
                                                          codes[2].value, codes[4].value, codes[5].value,
                                                          codes[6].value, port);
    if (setup != OSL_OK) {
        CloseHandle(port);
        return Printf(L"Initialize failed: %d", int(setup));
    }
    const DWORD total = sizeof kTestText - 1;
    DWORD done = 0;
    std::wstring message;
    // The retries setting counts all write attempts, the first included. A serial write that times
    // out succeeds with fewer bytes, and the next attempt goes on from there: with 3 retries and
    // 40 bytes taken at first, the second attempt offers the other 56. With 0 retries nothing is
    // written and the timeout text is returned.
    for (uint32_t attempt = 0; attempt < codes[7].value && done < total; ++attempt) {
        DWORD now = 0;
        if (!WriteFile(port, kTestText + done, total - done, &now, nullptr)) {
            const DWORD error = GetLastError();
            message = Printf(L"Write failed: %ls(%d)", SystemText(error).c_str(), int(error));
            break;
        }
        done += now;
    }
    CloseHandle(port);
    if (written) *written = done;
    if (message.empty() && done < total) message = Load(IDS_PORT_TIMED_OUT);
    return message;
}

BOOL PortsPage::OnInitDialog()
{
    CplInitTreeControls();
    m_list = GetDlgItem(m_window, IDC_PORT_LIST);
    if (m_images) ImageList_Destroy(m_images);
    m_images = ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 1, 0);
    ImageList_AddIcon(m_images, LoadIconW(CplInstance(), MAKEINTRESOURCEW(IDI_PORT)));
    ListView_SetImageList(m_list, m_images, LVSIL_NORMAL);
    m_portCount = GetPortCount();
    m_portIds = GetPortIds();
    for (int i = 0; i < m_portCount; ++i) {
        std::wstring name;
        GetPortFriendlyName(m_portIds[i], &name);
        // PortProc reads this text back as its caption into 33 characters, 32 and the end.
        if (name.size() > 32) name.resize(32);
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
        item.iItem = i;
        item.pszText = const_cast<wchar_t*>(name.c_str());
        // The port's index in m_portIds, which PortProc reads back and checks against m_portCount.
        item.lParam = i;
        item.iImage = 0;
        SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    ListView_SetItemState(m_list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    return TRUE;
}

INT_PTR PortsPage::OnCommand(int id, int, HWND)
{
    if (id != IDC_EDIT) return 0;
    EditPort();
    return 1;
}

INT_PTR PortsPage::OnNotify(NMHDR* header)
{
    if (header->idFrom == IDC_PORT_LIST && header->code == LVN_ITEMACTIVATE) {
        EditPort();
        return 1;
    }
    return 0;
}

// PortProc ignores its lParam and takes the page from g_portDialogPage, which must be set first
// because messages arrive while the dialog is being created. The call returns only when the dialog
// has ended.
void PortsPage::EditPort()
{
    if (g_portDialogPage) return;
    g_portDialogPage = this;
    DialogBoxParamW(CplInstance(), MAKEINTRESOURCEW(IDD_PORT), m_window, PortProc, reinterpret_cast<LPARAM>(this));
    g_portDialogPage = nullptr;
}

// Runs when the port dialog opens and again after the defaults are restored. FollowMode comes last
// because it reads the mode just selected.
void PortsPage::ShowStoredModes(HWND dialog)
{
    const unsigned n = unsigned(m_editPosition + 1);
    uint32_t mode = 0, connection = kAssumedRfConnection;
    if (CplStore::GetUint(&mode, "serial.%u.mode", n) != OSL_OK) mode = 0;
    if (CplStore::GetUint(&connection, "serial.%u.rfmodem.host.type", n) != OSL_OK) connection = kAssumedRfConnection;
    FillChoices(GetDlgItem(dialog, IDC_PORT_MODE), kPortModes, int(std::size(kPortModes)), mode);
    FillChoices(GetDlgItem(dialog, IDC_CONNECTION_TYPE), kRfConnections, RfConnectionCount(), connection);
    FollowMode(dialog);
}

INT_PTR CALLBACK PortsPage::PortProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    PortsPage* page = g_portDialogPage;
    if (!page) return FALSE;
    if (message == WM_INITDIALOG) {
        const int item = ListView_GetNextItem(page->m_list, -1, LVNI_SELECTED);
        LVITEMW lv = {};
        lv.mask = LVIF_PARAM;
        lv.iItem = item;
        // With no ports or nothing selected the dialog closes at once, before m_editPosition
        // changes.
        if (item < 0 || !SendMessageW(page->m_list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&lv)) ||
            lv.lParam < 0 || lv.lParam >= page->m_portCount) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        page->m_editPosition = int(lv.lParam);
        wchar_t caption[33] = {};
        ListView_GetItemText(page->m_list, item, 0, caption, 33);
        SetWindowTextW(dialog, caption);
        const uint32_t id = page->m_portIds[page->m_editPosition];
        // Ids above 300 are the custom ports: id 301 gives index 0 here and the key
        // serial.custom.1.name on OK.
        const bool custom = id > kCustomPortIdBase;
        std::wstring name;
        if (custom) {
            uint32_t ignored = 0;
            wchar_t text[261] = {};
            GetCustomPortName(&ignored, text, id - kCustomPortIdBase - 1);
            name = text;
        } else {
            GetPortDeviceName(id, &name);
        }
        SendDlgItemMessageW(dialog, IDC_PORT_NAME, EM_LIMITTEXT, 259, 0);
        SetDlgItemTextW(dialog, IDC_PORT_NAME, name.c_str());
        // Only a custom port's name can be edited. OK looks at this enabled state again to decide
        // whether to store the name.
        EnableWindow(GetDlgItem(dialog, IDC_PORT_NAME), custom);
        EnableWindow(GetDlgItem(dialog, IDC_PORT_NAME_LABEL), custom);
        page->ShowStoredModes(dialog);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const unsigned n = unsigned(page->m_editPosition + 1);
    const uint32_t id = page->m_portIds[page->m_editPosition];
    switch (LOWORD(wParam)) {
    case IDC_PORT_MODE:
        if (HIWORD(wParam) == CBN_SELCHANGE) FollowMode(dialog);
        return TRUE;
    case IDOK: {
        uint32_t mode = 0, connection = 0;
        if (Selected(dialog, IDC_PORT_MODE, &mode)) {
            CplStore::PutUint(mode, "serial.%u.mode", n);
            if (IsWindowEnabled(GetDlgItem(dialog, IDC_PORT_NAME))) {
                wchar_t name[261] = {};
                // The count includes the closing zero, so at most 259 characters are read, as many
                // as the field lets the user type.
                GetDlgItemTextW(dialog, IDC_PORT_NAME, name, 260);
                // A custom port may lack a name only while its mode is Disabled; otherwise the
                // dialog stays open with the focus on the name.
                if (!name[0] && mode != kModeDisabled) {
                    SetFocus(GetDlgItem(dialog, IDC_PORT_NAME));
                    return TRUE;
                }
                std::string narrow;
                // One byte is stored per character, the reverse of GetCustomPortName; a character
                // above 255 becomes a question mark.
                for (const wchar_t* c = name; *c; ++c) narrow += *c < 256 ? char(*c) : '?';
                CplStore::PutText(narrow, "serial.custom.%u.name", unsigned(id - kCustomPortIdBase));
            }
        }
        if (Selected(dialog, IDC_CONNECTION_TYPE, &connection))
            CplStore::PutUint(connection, "serial.%u.rfmodem.host.type", n);
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    case IDC_SETTINGS:
        page->OpenAdvanced(dialog);
        return TRUE;
    case IDC_DEFAULT:
        if (!CplConfirm(dialog, IDS_DEFAULT_CONFIRM, IDS_DEFAULT_TITLE)) return TRUE;
        CplStore::Reset("serial.%u.mode", n);
        DefaultSettingNodes(PortTree, PortTreeCount, n, "");
        page->ShowStoredModes(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

// Needs a name and a mode other than Disabled; if one is missing, the focus moves to its control
// and nothing opens. The host type and test name set here last only while the modal dialog runs.
void PortsPage::OpenAdvanced(HWND dialog)
{
    wchar_t name[261] = {};
    GetDlgItemTextW(dialog, IDC_PORT_NAME, name, 260);
    uint32_t mode = kModeDisabled;
    if (!name[0]) {
        SetFocus(GetDlgItem(dialog, IDC_PORT_NAME));
        return;
    }
    if (!Selected(dialog, IDC_PORT_MODE, &mode) || mode == kModeDisabled) {
        SetFocus(GetDlgItem(dialog, IDC_PORT_MODE));
        return;
    }
    if (g_advancedPage) return;
    SetPortDialogMode(mode);
    uint32_t connection = kNoTreeHostType;
    // The connection type is read for RF Modem only; other modes, or no selection, pass 999 to the
    // tree.
    if (mode != kModeRfModem || !Selected(dialog, IDC_CONNECTION_TYPE, &connection)) connection = kNoTreeHostType;
    m_treeHostType = connection;
    // The name as typed, so that a port can be tested before it is saved.
    m_testName = name;
    g_advancedPage = this;
    const bool portrait = GetSystemMetrics(SM_CYSCREEN) > GetSystemMetrics(SM_CXSCREEN);
    DialogBoxParamW(CplInstance(), MAKEINTRESOURCEW(portrait ? IDD_PORT_ADVANCED_PORTRAIT : IDD_PORT_ADVANCED_LANDSCAPE),
                    dialog, AdvancedProc, 0);
    g_advancedPage = nullptr;
    m_treeHostType = kNoTreeHostType;
    m_testName.clear();
}

INT_PTR CALLBACK PortsPage::AdvancedProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    PortsPage* page = g_advancedPage;
    if (!page) return FALSE;
    HWND tree = GetDlgItem(dialog, IDC_PORT_TREE);
    const unsigned n = unsigned(page->m_editPosition + 1);
    switch (message) {
    case WM_INITDIALOG:
        BuildSettingsTree(CplInstance(), dialog, tree, nullptr, PortTree, PortTreeCount, page->m_treeHostType, n, "");
        return TRUE;
    case WM_NOTIFY:
        return ForwardSettingsTreeNotify(dialog, tree, lParam);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        // PortTest returns an empty message after a complete write, so success shows no box.
        case IDC_TEST: {
            const std::wstring shown = PortTest(n, page->m_testName);
            if (!shown.empty()) MessageBoxW(dialog, shown.c_str(), L"", MB_OK | MB_ICONERROR);
            return TRUE;
        }
        }
        return FALSE;
    default:
        return FALSE;
    }
}
