/*
 * Implements the modal dialogs that edit a stored setting: text, numbers, choices, fonts, byte
 * rows, colours, row and column counts and Unicode characters. WM_INITDIALOG brings a SettingNode
 * in lParam; Open keeps it and its key in file-wide variables, and later messages take the key
 * from there. The current value is read through CplStore and shown in the fields. Default only
 * refills the fields, so the store changes when OK is pressed, after the editor's own checks. The
 * range and format helpers near the top serve several editors, so a change to one reaches more
 * than one dialog.
 */
#include "controlpanel/ValueEditors.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "controlpanel/CplStore.h"
#include "controlpanel/SettingsTree.h"
#include "controlpanel/resources/CplResources.h"

namespace {

// Counts characters without the terminating zero, so the buffers sized from it add at least one.
constexpr int kTextMax = 260;
constexpr int kByteBoxes = 8;
const int kByteBoxIds[kByteBoxes] = {IDC_BYTE_1, IDC_BYTE_2, IDC_BYTE_3, IDC_BYTE_4,
                                     IDC_BYTE_5, IDC_BYTE_6, IDC_BYTE_7, IDC_BYTE_8};

// The open editor's node and its key (editors are modal, one at a time).
SettingNode* g_node = nullptr;
// Stays filled after a dialog has closed, so until Open runs it still names the setting edited
// before.
char g_key[64] = {};

// Called from WM_INITDIALOG, the one message that carries the node. For a null node it returns
// null, with the key empty and the title left as it was. An empty caption stands for the setting's
// own label.
SettingNode* Open(HWND dialog, LPARAM lParam, const std::wstring& caption = L"")
{
    g_node = reinterpret_cast<SettingNode*>(lParam);
    g_key[0] = 0;
    if (!g_node) return nullptr;
    memcpy(g_key, g_node->key, sizeof g_key);
    g_key[sizeof g_key - 1] = 0;
    SetWindowTextW(dialog, caption.empty() ? SettingLabel(*g_node).c_str() : caption.c_str());
    return g_node;
}

std::wstring Text(HWND dialog, int id)
{
    wchar_t text[kTextMax + 2] = {};
    // The limit includes the terminator, so 261 lets 260 characters through. The zeroed buffer
    // reads as an empty text when the call gets nothing.
    GetDlgItemTextW(dialog, id, text, kTextMax + 1);
    return text;
}

void SetText(HWND dialog, int id, const std::wstring& text)
{
    SetDlgItemTextW(dialog, id, text.c_str());
}

// The limit counts characters and holds for typing and pasting, not for text put in by SetText.
void Limit(HWND dialog, int id, size_t length)
{
    SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, length, 0);
}

// The offending field gets the focus with its text selected; the dialog stays open.
INT_PTR Refuse(HWND dialog, int id)
{
    HWND field = GetDlgItem(dialog, id);
    SetFocus(field);
    // Start 0 and end -1 select the whole text, so the next key typed replaces it.
    SendMessageW(field, EM_SETSEL, 0, -1);
    return TRUE;
}

// Shows the bound that was crossed before refusing, so that pressing OK again is enough to accept
// it. With a range of 1 to 20, typing 35 leaves a selected 20 in the field.
INT_PTR RefuseWith(HWND dialog, int id, const std::wstring& bound)
{
    SetText(dialog, id, bound);
    return Refuse(dialog, id);
}

std::wstring Printf(const wchar_t* format, uint32_t value)
{
    // Holds the longest results used here, such as 0xffffffff or -2147483648, with their
    // terminator.
    wchar_t text[32];
    swprintf(text, 32, format, value);
    return text;
}

// Scans into an unsigned word for signed formats too. With %d a typed -5 is kept as 4294967291,
// and Above and Below turn it back into a signed number before they compare. The caller's value is
// left alone when no number could be read.
bool ReadUnsigned(const std::wstring& text, const wchar_t* format, uint32_t* value)
{
    unsigned v = 0;
    if (swscanf(text.c_str(), format, &v) != 1) return false;
    *value = v;
    return true;
}

// Stricter than ReadUnsigned: every character must be a hexadecimal digit, so a 0x prefix, a sign
// or a blank is refused, and so is an empty text. With maxDigits 2, 7f gives 127 and 07f is
// refused.
bool ReadHex(const std::wstring& text, size_t maxDigits, uint32_t* value)
{
    if (text.empty() || text.size() > maxDigits) return false;
    for (wchar_t c : text)
        if (!iswxdigit(c)) return false;
    *value = uint32_t(wcstoul(text.c_str(), nullptr, 16));
    return true;
}

// Text to the store's one byte per character (characters above 255 cannot be stored and become '?').
std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text) narrow += c < 256 ? char(c) : '?';
    if (narrow.size() > kTextMax) narrow.resize(kTextMax);
    return narrow;
}

std::wstring Widen(const std::string& text)
{
    std::wstring wide;
    // Going through unsigned char keeps the value of bytes from 128 up: E9 becomes U+00E9, where a
    // signed char would be extended to U+FFE9. This undoes Narrow for characters up to 255.
    for (unsigned char c : text) wide += wchar_t(c);
    return wide;
}

// Bounds of an inline-typed key (jx_uint or int); false when the key has neither.
struct Range {
    bool isUnsigned;
    // Kept as raw words. For a signed key they hold the two's complement pattern, so they have to
    // be compared through Above and Below.
    uint32_t min, max;
};
bool RangeOf(const char* key, Range* range)
{
    const cfgProperty* p = CplStore::PropertyOf("%s", key);
    if (!p || (p->type != CFG_TYPE_JX_UINT && p->type != CFG_TYPE_INT)) return false;
    *range = {p->type == CFG_TYPE_JX_UINT, p->minValue.value, p->maxValue.value};
    return true;
}

// Prints a word the way its key is typed: 4294967295 appears as such for an unsigned key and as -1
// for a signed one.
std::wstring FormatIn(const Range& r, uint32_t value)
{
    return Printf(r.isUnsigned ? L"%u" : L"%d", value);
}

// Either bound can be the wider one: -100 to 50 needs four characters for its minimum, 0 to 255
// three for its maximum. The result becomes the length limit of an edit field.
size_t LongerBound(const Range& r)
{
    return std::max(FormatIn(r, r.min).size(), FormatIn(r, r.max).size());
}

// Signed bounds need the signed comparison. With a range of -10 to 10, the value -1 is the word
// 4294967295, which taken as unsigned would lie far above 10.
bool Above(const Range& r, uint32_t v)
{
    return r.isUnsigned ? v > r.max : int32_t(v) > int32_t(r.max);
}

// The mirror of Above. For the same range, 3 taken as unsigned would fall below 4294967286, the
// word that stands for -10.
bool Below(const Range& r, uint32_t v)
{
    return r.isUnsigned ? v < r.min : int32_t(v) < int32_t(r.min);
}

// The default value of the open key as an inline word; false when the key has none.
bool DefaultWord(const char* key, uint32_t* value)
{
    const cfgProperty* p = CplStore::PropertyOf("%s", key);
    // The type is checked first because for other types the default is reached through the data
    // pointer, as DefaultText does, and is no word to show.
    if (!p || !cfg_isInlineType(p->type)) return false;
    *value = p->defaultValue.value;
    return true;
}

// Gives an empty string for an unknown key, an inline type or a missing default. The length comes
// from strnlen, so a default that fills defaultSize without a terminator ends at that size.
std::string DefaultText(const char* key)
{
    const cfgProperty* p = CplStore::PropertyOf("%s", key);
    if (!p || cfg_isInlineType(p->type) || !p->defaultValue.data) return "";
    const char* bytes = static_cast<const char*>(p->defaultValue.data);
    return std::string(bytes, strnlen(bytes, p->defaultSize));
}

std::wstring DefaultUniText(const char* key)
{
    const cfgProperty* p = CplStore::PropertyOf("%s", key);
    if (!p || p->type != CFG_TYPE_UNISTRING || !p->defaultValue.data) return L"";
    // The size counts bytes and a Windows wchar_t takes two, so 12 bytes give six characters. The
    // text is then cut at its first zero, which drops a terminator or padding included in the
    // size.
    std::wstring text(static_cast<const wchar_t*>(p->defaultValue.data), p->defaultSize / 2);
    if (const size_t end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
    return text;
}

// Cancel closes every editor and writes nothing.
bool Cancelled(HWND dialog, UINT message, WPARAM wParam)
{
    // Escape and the title bar's close button arrive as IDCANCEL too, so they take this path as
    // well.
    if (message != WM_COMMAND || LOWORD(wParam) != IDCANCEL) return false;
    EndDialog(dialog, IDCANCEL);
    return true;
}

// Text and Unicode text ------------------------------------------------------------------------------------

// The small dialog of Insert: a character code of up to digits hexadecimal digits; 0 for none.
size_t g_insertDigits = 2;
INT_PTR CALLBACK InsertProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        Limit(dialog, IDC_VALUE_EDIT, g_insertDigits);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    if (LOWORD(wParam) != IDOK) return FALSE;
    const std::wstring text = Text(dialog, IDC_VALUE_EDIT);
    uint32_t code = 0;
    // An empty field is let through and closes with 0, the same result as Cancel. A text that is
    // not hexadecimal keeps the dialog open.
    if (!text.empty() && !ReadHex(text, g_insertDigits, &code)) return Refuse(dialog, IDC_VALUE_EDIT);
    EndDialog(dialog, INT_PTR(code));
    return TRUE;
}

// Serves both text editors; the unicode flag picks the store calls, the default and the number of
// digits for Insert. One-byte text passes through Widen on its way to the field and through Narrow
// on its way back.
INT_PTR TextEditor(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool unicode)
{
    if (Cancelled(dialog, message, wParam)) return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        SettingNode* node = Open(dialog, lParam);
        if (!node) return TRUE;
        // Here the node's limit is the longest text allowed, and 0 stands for the general maximum
        // of 260. Other editors read the same field as a string id or as a count.
        const size_t limit = node->limit ? node->limit : kTextMax;
        Limit(dialog, IDC_TEXT_EDIT, limit);
        if (IsPasswordSetting(*node)) SendDlgItemMessageW(dialog, IDC_TEXT_EDIT, EM_SETPASSWORDCHAR, L'*', 0);
        std::wstring value;
        std::string narrow;
        if (unicode ? CplStore::GetUni(&value, "%s", g_key) != OSL_OK
                    : CplStore::GetText(&narrow, kTextMax, "%s", g_key) != OSL_OK)
            return TRUE; // unreadable: the field stays empty
        if (!unicode) value = Widen(narrow);
        // Cut by hand, since the field's limit does not shorten text set by code. With a limit of
        // 4, a stored abcdef is shown as abcd.
        if (value.size() > limit) value.resize(limit);
        SetText(dialog, IDC_TEXT_EDIT, value);
        SetFocus(GetDlgItem(dialog, IDC_TEXT_EDIT));
        SendDlgItemMessageW(dialog, IDC_TEXT_EDIT, EM_SETSEL, 0, -1);
        // FALSE tells the dialog manager that the focus has been set here; TRUE would let it move
        // the focus to its own choice of control.
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_INSERT: {
            // InsertProc gets no parameter, so the digit count travels through this variable and
            // must be set before the dialog opens. Two digits reach 00FF, four reach FFFF.
            g_insertDigits = unicode ? 4 : 2;
            const INT_PTR code = DialogBoxParamW(CplInstanceOf(g_node), MAKEINTRESOURCEW(IDD_INSERT_CHARACTER),
                                                 dialog, InsertProc, 0);
            // 0 comes from Cancel, an empty field or a code of zero, and -1 from a dialog that
            // could not be created. In these cases nothing is inserted.
            if (code > 0) {
                const wchar_t one[2] = {wchar_t(code), 0};
                // Replaces the selected text, or inserts at the caret when nothing is selected.
                // TRUE lets the user undo it.
                SendDlgItemMessageW(dialog, IDC_TEXT_EDIT, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(one));
            }
            return TRUE;
        }
        case IDC_DEFAULT:
            // A secret's default is never put into a field; the password's Default empties it.
            if (g_node && IsPasswordSetting(*g_node))
                SetText(dialog, IDC_TEXT_EDIT, L"");
            else
                SetText(dialog, IDC_TEXT_EDIT, unicode ? DefaultUniText(g_key) : Widen(DefaultText(g_key)));
            return TRUE;
        case IDOK: {
            const std::wstring text = Text(dialog, IDC_TEXT_EDIT);
            const oslStatus st = unicode ? CplStore::PutUni(text, "%s", g_key)
                                         : CplStore::PutText(Narrow(text), "%s", g_key);
            // A failed write leaves the dialog open with the typed text still in it.
            if (st == OSL_OK) EndDialog(dialog, IDOK);
            return TRUE;
        }
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// Numbers -----------------------------------------------------------------------------------------------------

INT_PTR NumberEditor(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool hex)
{
    if (Cancelled(dialog, message, wParam)) return TRUE;
    // Looked up again by each message that needs it, since nothing but g_node and g_key is kept
    // from one message to the next.
    Range range{};
    switch (message) {
    case WM_INITDIALOG: {
        auto* node = reinterpret_cast<SettingNode*>(lParam);
        std::wstring caption;
        // In the decimal editor limit is the string id of a unit, or 0 for none. The label Delay
        // with the unit ms gives the caption Delay (ms).
        if (node && node->limit && !hex) {
            wchar_t unit[64] = {};
            LoadStringW(node->instance, node->limit, unit, 64);
            caption = SettingLabel(*node) + L" (" + unit + L")";
        }
        if (!Open(dialog, lParam, caption) || !RangeOf(g_key, &range)) return TRUE;
        if (hex && !range.isUnsigned) return TRUE;
        uint32_t value = 0;
        // Both getters fill the same 32-bit word, so a signed value is carried as its bit pattern
        // until FormatIn prints it with its sign.
        const oslStatus st =
            range.isUnsigned ? CplStore::GetUint(&value, "%s", g_key)
                             : CplStore::GetInt(reinterpret_cast<int32_t*>(&value), "%s", g_key);
        // Formatted before the status is looked at, because its length also sets the limit. The
        // width follows from the range: with a maximum of 255 the texts run from 0x00 to 0xff, so
        // the field takes four characters, prefix included.
        const std::wstring shown = hex ? Printf(HexFormatFor(range.max, false), value) : FormatIn(range, value);
        Limit(dialog, IDC_VALUE_EDIT, hex ? shown.size() : LongerBound(range));
        if (st != OSL_OK) return TRUE;
        SetText(dialog, IDC_VALUE_EDIT, shown);
        SetFocus(GetDlgItem(dialog, IDC_VALUE_EDIT));
        SendDlgItemMessageW(dialog, IDC_VALUE_EDIT, EM_SETSEL, 0, -1);
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DEFAULT: {
            uint32_t value = 0;
            if (RangeOf(g_key, &range) && DefaultWord(g_key, &value))
                SetText(dialog, IDC_VALUE_EDIT, hex ? Printf(HexFormatFor(range.max, false), value)
                                                    : FormatIn(range, value));
            return TRUE;
        }
        case IDOK: {
            // A key without numeric bounds gives OK nothing to check against, so the dialog closes
            // as if cancelled.
            if (!RangeOf(g_key, &range)) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            const std::wstring text = Text(dialog, IDC_VALUE_EDIT);
            uint32_t value = 0;
            // The %x format also accepts the 0x prefix that the field shows, so the text put there
            // by the editor can be read back.
            if (!ReadUnsigned(text, hex ? L"%x" : range.isUnsigned ? L"%u" : L"%d", &value))
                return Refuse(dialog, IDC_VALUE_EDIT);
            const auto shown = [&](uint32_t v) {
                return hex ? Printf(HexFormatFor(range.max, false), v) : FormatIn(range, v);
            };
            // With a range of 5 to 60, entering 90 shows 60 and entering 2 shows 5. Nothing is
            // written in either case until OK is pressed again.
            if (Above(range, value)) return RefuseWith(dialog, IDC_VALUE_EDIT, shown(range.max));
            if (Below(range, value)) return RefuseWith(dialog, IDC_VALUE_EDIT, shown(range.min));
            const oslStatus st = range.isUnsigned ? CplStore::PutUint(value, "%s", g_key)
                                                  : CplStore::PutInt(int32_t(value), "%s", g_key);
            if (st == OSL_OK) EndDialog(dialog, IDOK);
            return TRUE;
        }
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// Choices ----------------------------------------------------------------------------------------------------

void SelectChoiceOf(HWND dialog, uint32_t value)
{
    HWND list = GetDlgItem(dialog, IDC_CHOICE_LIST);
    // The search goes by item data, not by position, as choice values need not run 0, 1, 2. A
    // value that no entry carries leaves the selection as it was.
    const int count = int(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (uint32_t(SendMessageW(list, CB_GETITEMDATA, i, 0)) == value) {
            SendMessageW(list, CB_SETCURSEL, i, 0);
            return;
        }
}

// Colour -----------------------------------------------------------------------------------------------------

const int kColourIds[3] = {IDC_RED, IDC_GREEN, IDC_BLUE};
// In the same order as kColourIds, so one index serves both.
const int kSpinIds[3] = {IDC_RED_SPIN, IDC_GREEN_SPIN, IDC_BLUE_SPIN};
// Outlives the dialog, so custom colours mixed in the colour chooser are offered again the next
// time it opens in this process.
COLORREF g_customColours[16] = {};
// True while LoadColour fills the three edits. Those writes raise EN_CHANGE, and the handler then
// leaves out its range check.
bool g_colourLoading = false;

// A text without a number counts as 0, so a field left empty for a moment during typing still
// gives the swatch a colour.
uint32_t ComponentOf(HWND dialog, int id)
{
    uint32_t v = 0;
    ReadUnsigned(Text(dialog, id), L"%u", &v);
    return v;
}

// The remainder keeps each component within one byte: 256 in a field would paint as 0.
COLORREF ColourOfEdits(HWND dialog)
{
    return RGB(ComponentOf(dialog, IDC_RED) % 256, ComponentOf(dialog, IDC_GREEN) % 256,
               ComponentOf(dialog, IDC_BLUE) % 256);
}

void LoadColour(HWND dialog, uint32_t colour)
{
    g_colourLoading = true;
    // Red is the lowest byte of the colour, then green, then blue. 0x00804020 fills the edits with
    // 32, 64 and 128.
    for (int i = 0; i < 3; ++i) SetText(dialog, kColourIds[i], Printf(L"%u", (colour >> (8 * i)) & 0xFF));
    g_colourLoading = false;
    InvalidateRect(GetDlgItem(dialog, IDC_SWATCH), nullptr, TRUE);
}

// Unicode character ---------------------------------------------------------------------------------------------

// The list's named characters, then one entry for a value that is none of them.
int g_extraEntry = -1;

// Brings the edit and the list into line with one value. Selecting an entry by message raises no
// CBN_SELCHANGE, so the list's handler is not entered from here.
void ShowCharacter(HWND dialog, uint32_t value)
{
    HWND list = GetDlgItem(dialog, IDC_CHOICE_LIST);
    // The old extra entry goes first, or each unnamed code shown would leave one more at the end
    // of the list.
    if (g_extraEntry >= 0) {
        SendMessageW(list, CB_DELETESTRING, g_extraEntry, 0);
        g_extraEntry = -1;
    }
    SetText(dialog, IDC_VALUE_EDIT, Printf(L"%04x", value));
    // Here limit counts the named characters. A node without choice values goes straight to the
    // extra entry.
    for (uint32_t i = 0; g_node && g_node->choiceValues && i < g_node->limit; ++i)
        if (g_node->choiceValues[i] == value) {
            SendMessageW(list, CB_SETCURSEL, i, 0);
            return;
        }
    wchar_t label[32];
    swprintf(label, 32, L"%lc (U+%04x)", wchar_t(value), value);
    // Index -1 appends, and the position returned is kept for the deletion above. For the value
    // 0x20ac the label ends in (U+20ac).
    g_extraEntry = int(SendMessageW(list, CB_INSERTSTRING, -1, reinterpret_cast<LPARAM>(label)));
    SendMessageW(list, CB_SETITEMDATA, g_extraEntry, value);
    SendMessageW(list, CB_SETCURSEL, g_extraEntry, 0);
}

// Reads the code in the edit; out of range it shows the bound crossed. false when the text is no code.
bool ReadCharacter(HWND dialog, uint32_t* value, bool* inRange)
{
    if (!ReadHex(Text(dialog, IDC_VALUE_EDIT), 4, value)) return false;
    // The whole 16-bit span stays in force when the key has no numeric bounds of its own.
    Range range{true, 0, 0xFFFF};
    RangeOf(g_key, &range);
    *inRange = !(*value > range.max || *value < range.min);
    // The range test comes before the value is pulled to the bound, so the caller learns of the
    // crossing and also gets the number to show. With bounds 0x21 and 0x7e, an entered 80 comes
    // back as 0x7e with inRange false.
    if (*value > range.max) *value = range.max;
    if (*value < range.min) *value = range.min;
    return true;
}

// Fonts --------------------------------------------------------------------------------------------------------

int CALLBACK AddFontFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM parameter)
{
    auto* names = reinterpret_cast<std::vector<std::wstring>*>(parameter);
    // Returning 0 ends the enumeration. The 300 include the entry that FontList puts in first.
    if (names->size() >= 300) return 0;
    if (type & TRUETYPE_FONTTYPE) {
        std::wstring name(font->lfFaceName);
        // A LOGFONTW face name holds at most 31 characters besides its terminator.
        if (name.size() > 31) name.resize(31);
        names->push_back(name);
    }
    return names->size() < 300;
}

std::wstring ProgramFontDirectory()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vandelor\\OpenOlvaren", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return L"";
    wchar_t path[kTextMax + 1] = {};
    // The size is in bytes and leaves out the last wchar_t of the zeroed buffer, so the path ends
    // in a zero even if the stored string has none.
    DWORD size = sizeof path - sizeof(wchar_t), type = 0;
    const LONG rc = RegQueryValueExW(key, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return L"";
    std::wstring dir(path);
    const size_t slash = dir.rfind(L'\\');
    dir = slash == std::wstring::npos ? L"" : dir.substr(0, slash + 1);
    return dir + L"Fonts\\";
}

} // namespace

// Without a node or an instance in it, resources are looked up in the module the process was
// started from.
HINSTANCE CplInstanceOf(const SettingNode* node)
{
    return node && node->instance ? node->instance : GetModuleHandleW(nullptr);
}

// Tries the getters in turn, unsigned, signed, boolean, and takes the first that succeeds. A
// stored -1 comes back as 4294967295 and true as 1.
bool ReadChoiceValue(const char* key, uint32_t* value)
{
    if (CplStore::GetUint(value, "%s", key) == OSL_OK) return true;
    int32_t i = 0;
    if (CplStore::GetInt(&i, "%s", key) == OSL_OK) {
        *value = uint32_t(i);
        return true;
    }
    bool b = false;
    if (CplStore::GetBool(&b, "%s", key) == OSL_OK) {
        *value = b ? 1 : 0;
        return true;
    }
    return false;
}

// The digits follow the largest value allowed, not the current one, so the values of one key line
// up at the same width. A maximum of 255 gives two digits, 256 four and 65536 eight.
const wchar_t* HexFormatFor(uint32_t maximum, bool withColon)
{
    if (maximum < 256) return withColon ? L": 0x%02x" : L"0x%02x";
    if (maximum < 65536) return withColon ? L": 0x%04x" : L"0x%04x";
    return withColon ? L": 0x%08x" : L"0x%08x";
}

// Builds the list on the first call and returns the same vector afterwards, so the instance of a
// later call has no effect. FontEditorProc depends on this, as its combo box positions are indexes
// into the vector. Entry 0 is the label for the default, not a font.
const std::vector<std::wstring>& FontList(HINSTANCE instance)
{
    static std::vector<std::wstring> names;
    static bool built = false;
    if (built) return names;
    built = true;
    wchar_t first[32] = {};
    LoadStringW(instance, IDS_DEFAULT_TITLE, first, 32);
    names.push_back(first);
    std::vector<std::wstring> added;
    const std::wstring dir = ProgramFontDirectory();
    if (!dir.empty()) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((dir + L"*.ttf").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring file = dir + found.cFileName;
                // Files that did not load are left out, so the removal below matches the additions
                // one for one.
                if (AddFontResourceW(file.c_str()) > 0) added.push_back(file);
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        // Posted, not sent: a window that does not answer must not hold the applet up.
        if (!added.empty()) PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    }
    HDC screen = GetDC(nullptr);
    // Has to run between loading and removing the program's own fonts, or their names would be
    // missing from the list. With a null family name GDI reports one font of each family.
    EnumFontFamiliesW(screen, nullptr, AddFontFamily, reinterpret_cast<LPARAM>(&names));
    ReleaseDC(nullptr, screen);
    for (const std::wstring& file : added) RemoveFontResourceW(file.c_str());
    if (!added.empty()) PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    return names;
}

INT_PTR CALLBACK TextEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return TextEditor(dialog, message, wParam, lParam, false);
}

INT_PTR CALLBACK UniTextEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return TextEditor(dialog, message, wParam, lParam, true);
}

INT_PTR CALLBACK NumberEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return NumberEditor(dialog, message, wParam, lParam, false);
}

INT_PTR CALLBACK HexNumberEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return NumberEditor(dialog, message, wParam, lParam, true);
}

INT_PTR CALLBACK ChoiceEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (Cancelled(dialog, message, wParam)) return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        SettingNode* node = Open(dialog, lParam);
        if (!node) return TRUE;
        HWND list = GetDlgItem(dialog, IDC_CHOICE_LIST);
        // Here limit is the number of choices. Labels and values run in parallel: entry i shows
        // label i and carries value i as item data, which OK later stores.
        for (uint32_t i = 0; node->choiceLabels && i < node->limit; ++i) {
            wchar_t label[kTextMax + 1] = {};
            LoadStringW(node->instance, node->choiceLabels[i], label, kTextMax + 1);
            // Added in order (the list is not sorted), so the entry index is the choice index.
            SendMessageW(list, CB_INSERTSTRING, -1, reinterpret_cast<LPARAM>(label));
            SendMessageW(list, CB_SETITEMDATA, i, node->choiceValues[i]);
        }
        // The first entry stays selected when the value cannot be read or matches no entry.
        SendMessageW(list, CB_SETCURSEL, 0, 0);
        uint32_t value = 0;
        if (ReadChoiceValue(g_key, &value)) SelectChoiceOf(dialog, value);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DEFAULT: {
            uint32_t value = 0;
            if (DefaultWord(g_key, &value)) SelectChoiceOf(dialog, value);
            return TRUE;
        }
        case IDOK: {
            const int at = int(SendDlgItemMessageW(dialog, IDC_CHOICE_LIST, CB_GETCURSEL, 0, 0));
            // The position is -1 when nothing is selected, as in an empty list, and then nothing
            // is written.
            if (at >= 0) {
                const uint32_t value = uint32_t(SendDlgItemMessageW(dialog, IDC_CHOICE_LIST, CB_GETITEMDATA, at, 0));
                // Follows the same order as ReadChoiceValue, with the next type tried after the
                // one before has failed. As a boolean, any value but 0 is written as true.
                if (CplStore::PutUint(value, "%s", g_key) != OSL_OK &&
                    CplStore::PutInt(int32_t(value), "%s", g_key) != OSL_OK)
                    CplStore::PutBool(value != 0, "%s", g_key);
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        }
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK FontEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (Cancelled(dialog, message, wParam)) return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        SettingNode* node = Open(dialog, lParam);
        if (!node) return TRUE;
        HWND list = GetDlgItem(dialog, IDC_CHOICE_LIST);
        const auto& fonts = FontList(node->instance);
        for (const std::wstring& name : fonts)
            SendMessageW(list, CB_INSERTSTRING, -1, reinterpret_cast<LPARAM>(name.c_str()));
        std::wstring value;
        // 0 is the default font and remains when the stored name is empty, unreadable or not in
        // the list. The search starts at 1, so a font that happens to be called like the label of
        // entry 0 is not confused with it.
        int selected = 0;
        if (CplStore::GetUni(&value, "%s", g_key) == OSL_OK && !value.empty())
            for (size_t i = 1; i < fonts.size(); ++i)
                if (fonts[i] == value) {
                    selected = int(i);
                    break;
                }
        SendMessageW(list, CB_SETCURSEL, selected, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DEFAULT:
            SendDlgItemMessageW(dialog, IDC_CHOICE_LIST, CB_SETCURSEL, 0, 0);
            return TRUE;
        case IDOK: {
            const int at = int(SendDlgItemMessageW(dialog, IDC_CHOICE_LIST, CB_GETCURSEL, 0, 0));
            const auto& fonts = FontList(CplInstanceOf(g_node));
            // The default is stored as an empty name, so position 0 must not write its label. No
            // selection, which is -1, ends the same way.
            const std::wstring name = at > 0 && size_t(at) < fonts.size() ? fonts[at] : L"";
            if (CplStore::PutUni(name, "%s", g_key) == OSL_OK) EndDialog(dialog, IDOK);
            return TRUE;
        }
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// How many of the byte boxes the setting uses.
static int ByteBoxCount(const SettingNode* node) { return node ? int(std::min<uint32_t>(node->limit, kByteBoxes)) : 0; }

// The first `boxes` bytes of the value in the boxes, in hex; boxes past the value's end show 00.
static void ShowBytes(HWND dialog, int boxes, const std::string& value)
{
    for (int i = 0; i < boxes; ++i)
        SetText(dialog, kByteBoxIds[i], Printf(L"%02x", i < int(value.size()) ? uint8_t(value[i]) : 0));
}

INT_PTR CALLBACK ByteRowEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (Cancelled(dialog, message, wParam)) return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        SettingNode* node = Open(dialog, lParam);
        // Here limit is the number of bytes, capped at the eight boxes: 6 shows six and hides two,
        // 16 shows all eight.
        const int boxes = ByteBoxCount(node);
        for (int i = 0; i < kByteBoxes; ++i) {
            HWND box = GetDlgItem(dialog, kByteBoxIds[i]);
            Limit(dialog, kByteBoxIds[i], 2);
            ShowWindow(box, i < boxes ? SW_SHOW : SW_HIDE);
            EnableWindow(box, i < boxes);
        }
        std::string value;
        if (!node || CplStore::GetText(&value, kTextMax, "%s", g_key) != OSL_OK) return TRUE;
        ShowBytes(dialog, boxes, value);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DEFAULT: {
            ShowBytes(dialog, ByteBoxCount(g_node), DefaultText(g_key));
            return TRUE;
        }
        case IDOK: {
            const int boxes = ByteBoxCount(g_node);
            std::string bytes;
            for (int i = 0; i < boxes; ++i) {
                uint32_t byte = 0;
                // A box that is empty or not hexadecimal counts as 00 and is not refused. Because
                // the bytes end at the first zero, 41 42 00 44 is stored as 41 42, and boxes that
                // are all 00 store an empty text.
                if (!ReadHex(Text(dialog, kByteBoxIds[i]), 2, &byte)) byte = 0;
                bytes += char(byte);
            }
            // Stored as a text, which ends at the first zero byte.
            bytes.resize(strnlen(bytes.c_str(), bytes.size()));
            if (CplStore::PutText(bytes, "%s", g_key) == OSL_OK) EndDialog(dialog, IDOK);
            return TRUE;
        }
        }
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK ColourEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (Cancelled(dialog, message, wParam)) return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        SettingNode* node = Open(dialog, lParam);
        for (int i = 0; i < 3; ++i) {
            // Three digits still allow 256 to 999, which is why both the change handler and OK
            // test the number.
            Limit(dialog, kColourIds[i], 3);
            SendDlgItemMessageW(dialog, kSpinIds[i], UDM_SETRANGE32, 0, 255);
        }
        uint32_t colour = 0;
        if (node && CplStore::GetUint(&colour, "%s", g_key) == OSL_OK) LoadColour(dialog, colour);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (draw->CtlID != IDC_SWATCH) return FALSE;
        // Painted from the edits and not from the store, so the swatch follows the typing. The
        // brush is made for this one fill and must be deleted, while the stock brush of the frame
        // must not be.
        HBRUSH brush = CreateSolidBrush(ColourOfEdits(dialog));
        FillRect(draw->hDC, &draw->rcItem, brush);
        DeleteObject(brush);
        FrameRect(draw->hDC, &draw->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) == EN_CHANGE && (id == IDC_RED || id == IDC_GREEN || id == IDC_BLUE)) {
            // Putting in 255 raises EN_CHANGE again from inside this call; 255 passes the test, so
            // the nesting ends there. Typing 300 thus leaves a selected 255.
            if (!g_colourLoading && ComponentOf(dialog, id) >= 256) RefuseWith(dialog, id, L"255");
            InvalidateRect(GetDlgItem(dialog, IDC_SWATCH), nullptr, TRUE);
            return TRUE;
        }
        switch (id) {
        case IDC_SWATCH: {
            CHOOSECOLORW choose = {};
            choose.lStructSize = sizeof choose;
            choose.hwndOwner = dialog;
            choose.rgbResult = ColourOfEdits(dialog);
            choose.lpCustColors = g_customColours;
            choose.Flags = CC_RGBINIT | CC_FULLOPEN;
            if (ChooseColorW(&choose)) LoadColour(dialog, choose.rgbResult);
            return TRUE;
        }
        case IDC_DEFAULT: {
            uint32_t value = 0;
            if (DefaultWord(g_key, &value)) LoadColour(dialog, value);
            return TRUE;
        }
        case IDOK: {
            uint32_t c[3];
            for (int i = 0; i < 3; ++i) {
                c[i] = ComponentOf(dialog, kColourIds[i]);
                if (c[i] >= 256) return RefuseWith(dialog, kColourIds[i], L"255");
            }
            // The same byte order as in LoadColour: 32, 64 and 128 give 32 + 16384 + 8388608 =
            // 8405024, which is 0x804020.
            const uint32_t colour = (c[0] % 256) + (c[1] % 256) * 256 + (c[2] % 256) * 65536;
            if (CplStore::PutUint(colour, "%s", g_key) == OSL_OK) EndDialog(dialog, IDOK);
            return TRUE;
        }
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK RowsColumnsEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (Cancelled(dialog, message, wParam)) return TRUE;
    struct Part {
        const char* child;
        int id;
    };
    static const Part kParts[2] = {{"rownum", IDC_ROWS}, {"colnum", IDC_COLUMNS}};
    char keys[2][80];
    // The dialog edits two child keys of the node's key, made anew for every message: a.grid gives
    // a.grid.rownum and a.grid.colnum.
    for (int i = 0; i < 2; ++i) snprintf(keys[i], sizeof keys[i], "%s.%s", g_key, kParts[i].child);
    switch (message) {
    case WM_INITDIALOG: {
        if (!Open(dialog, lParam)) return TRUE;
        for (int i = 0; i < 2; ++i) {
            // Made again because Open has only now set g_key; the pair built above still came from
            // the key held before.
            snprintf(keys[i], sizeof keys[i], "%s.%s", g_key, kParts[i].child);
            Range range{};
            if (!RangeOf(keys[i], &range)) continue;
            Limit(dialog, kParts[i].id, LongerBound(range));
            uint32_t value = 0;
            if (CplStore::GetUint(&value, "%s", keys[i]) == OSL_OK) SetText(dialog, kParts[i].id, FormatIn(range, value));
        }
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DEFAULT:
            for (int i = 0; i < 2; ++i) {
                Range range{};
                uint32_t value = 0;
                if (RangeOf(keys[i], &range) && DefaultWord(keys[i], &value))
                    SetText(dialog, kParts[i].id, FormatIn(range, value));
            }
            return TRUE;
        case IDOK: {
            uint32_t values[2] = {};
            // Both fields must hold numbers, and both must pass their ranges in the next loop,
            // before either is written. A bad column count therefore leaves the stored row count
            // as it was.
            for (int i = 0; i < 2; ++i)
                if (!ReadUnsigned(Text(dialog, kParts[i].id), L"%u", &values[i])) return Refuse(dialog, kParts[i].id);
            for (int i = 0; i < 2; ++i) {
                Range range{};
                if (!RangeOf(keys[i], &range)) continue;
                if (Above(range, values[i])) return RefuseWith(dialog, kParts[i].id, FormatIn(range, range.max));
                if (Below(range, values[i])) return RefuseWith(dialog, kParts[i].id, FormatIn(range, range.min));
            }
            bool written = true;
            // The write stands before the && so that the second value is still written when the
            // first one fails. The dialog closes when both have succeeded.
            for (int i = 0; i < 2; ++i) written = CplStore::PutUint(values[i], "%s", keys[i]) == OSL_OK && written;
            if (written) EndDialog(dialog, IDOK);
            return TRUE;
        }
        }
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK UniCharEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (Cancelled(dialog, message, wParam)) return TRUE;
    switch (message) {
    case WM_INITDIALOG: {
        // The list of a new dialog has no extra entry yet. An index left from the last dialog
        // would make ShowCharacter delete a named character.
        g_extraEntry = -1;
        SettingNode* node = Open(dialog, lParam);
        if (!node) return TRUE;
        HWND list = GetDlgItem(dialog, IDC_CHOICE_LIST);
        for (uint32_t i = 0; node->choiceLabels && i < node->limit; ++i) {
            wchar_t label[kTextMax + 1] = {};
            LoadStringW(node->instance, node->choiceLabels[i], label, kTextMax + 1);
            SendMessageW(list, CB_INSERTSTRING, -1, reinterpret_cast<LPARAM>(label));
            SendMessageW(list, CB_SETITEMDATA, i, node->choiceValues[i]);
        }
        // With no named characters to pick from, the list is disabled and the code is entered in
        // the edit.
        EnableWindow(list, node->choiceLabels && node->limit > 0);
        Limit(dialog, IDC_VALUE_EDIT, 4);
        uint32_t value = 0;
        if (CplStore::GetUint(&value, "%s", g_key) == OSL_OK) ShowCharacter(dialog, value);
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDC_CHOICE_LIST && HIWORD(wParam) == CBN_SELCHANGE) {
            // Picking an entry changes the edit alone, and OK reads the edit, so what stands there
            // decides what is stored.
            const int at = int(SendDlgItemMessageW(dialog, IDC_CHOICE_LIST, CB_GETCURSEL, 0, 0));
            if (at >= 0)
                SetText(dialog, IDC_VALUE_EDIT,
                        Printf(L"%04x", uint32_t(SendDlgItemMessageW(dialog, IDC_CHOICE_LIST, CB_GETITEMDATA, at, 0))));
            return TRUE;
        }
        // Leaving the edit settles its text: a code out of range becomes the nearest bound, and
        // the list follows. A text that is no code is selected but does not take the focus back.
        if (id == IDC_VALUE_EDIT && HIWORD(wParam) == EN_KILLFOCUS) {
            uint32_t value = 0;
            bool inRange = true;
            if (!ReadCharacter(dialog, &value, &inRange)) {
                SendDlgItemMessageW(dialog, IDC_VALUE_EDIT, EM_SETSEL, 0, -1);
                return TRUE;
            }
            ShowCharacter(dialog, value);
            return TRUE;
        }
        switch (id) {
        case IDC_DEFAULT: {
            uint32_t value = 0;
            if (DefaultWord(g_key, &value)) ShowCharacter(dialog, value);
            return TRUE;
        }
        case IDOK: {
            uint32_t value = 0;
            bool inRange = true;
            // OK can arrive while the edit still has the focus, as with the Enter key, so the code
            // is read and checked again here. Out of range it is refused with the bound shown.
            if (!ReadCharacter(dialog, &value, &inRange)) return Refuse(dialog, IDC_VALUE_EDIT);
            if (!inRange) return RefuseWith(dialog, IDC_VALUE_EDIT, Printf(L"%04x", value));
            if (CplStore::PutUint(value, "%s", g_key) == OSL_OK) EndDialog(dialog, IDOK);
            return TRUE;
        }
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}
