/*
 * Fills a tree-view control from static node arrays and keeps its item texts in step with the
 * configuration store. The builder formats a node's key, asks its predicate whether to show it,
 * and inserts it with the node's address as item parameter, which is how later calls get from an
 * item back to its setting. Building, refreshing, key presses and double clicks all meet in
 * UpdateSettingItem, which edits the value if asked, then reads the store again and rewrites the
 * text. The port predicates read one shared mode, so that mode must be set before a port tree is
 * built.
 */
#include "controlpanel/SettingsTree.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "controlpanel/CplStore.h"
#include "controlpanel/DeviceProbes.h"
#include "controlpanel/ValueEditors.h"
#include "controlpanel/resources/CplResources.h"
#include "foundation/config/cfgKey.h"

namespace {

constexpr int kLabelMax = 260;
constexpr int kItemTextMax = 523;

// Shared by the port predicates, which run while a tree is being built; changing it leaves an
// existing tree as it is until the next build.
uint32_t g_portDialogMode = 0;

// A choice that has child settings still has an editor, so it does not count as a group even
// though it has children.
bool IsGroup(const SettingNode& node)
{
    return node.editor == nullptr;
}

std::wstring LoadText(HINSTANCE instance, uint32_t id)
{
    // The zeroed buffer makes a missing string come back as empty text; a longer one is cut to 260
    // characters.
    wchar_t text[kLabelMax + 1] = {};
    LoadStringW(instance, id, text, kLabelMax + 1);
    return text;
}

std::wstring Widen(const std::string& text)
{
    std::wstring wide;
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
    // U+00E9, not U+FFE9.
    for (unsigned char c : text) wide += wchar_t(c);
    return wide;
}

std::wstring Format(const wchar_t* format, ...)
{
    wchar_t text[kItemTextMax + 1];
    va_list args;
    va_start(args, format);
    vswprintf(text, kItemTextMax + 1, format, args);
    va_end(args);
    return text;
}

// The label of the choice whose value equals the setting's; the first label when none does.
std::wstring ChoiceLabel(const SettingNode& node, uint32_t value)
{
    // The limit is the number of entries in both choice arrays, so zero means there is no first
    // label to fall back on.
    if (!node.choiceLabels || node.limit == 0) return L"";
    for (uint32_t i = 0; i < node.limit; ++i)
        if (node.choiceValues[i] == value) return LoadText(node.instance, node.choiceLabels[i]);
    return LoadText(node.instance, node.choiceLabels[0]);
}

size_t TextLimit(const SettingNode& node)
{
    return node.limit ? node.limit : 260;
}

std::wstring Masked(const SettingNode& node, const std::wstring& text)
{
    // The mask keeps the length of the text, so "secret" is shown as six stars.
    return IsPasswordSetting(node) ? std::wstring(text.size(), L'*') : text;
}

HTREEITEM InsertItem(HWND tree, HTREEITEM parent, SettingNode* node, const std::wstring& text, bool hasChildren)
{
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent ? parent : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
    // The tree view copies the text during the send, so the caller's string need not outlive this
    // call; the const_cast is there because the structure has no const field.
    insert.item.pszText = const_cast<wchar_t*>(text.c_str());
    // The tree holds a bare pointer to the node, so the node array must outlive the items.
    insert.item.lParam = reinterpret_cast<LPARAM>(node);
    insert.item.cChildren = hasChildren ? 1 : 0;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

void SetItemText(HWND tree, HTREEITEM item, const std::wstring& text)
{
    TVITEMW tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
}

HTREEITEM NextItem(HWND tree, HTREEITEM item, UINT relation)
{
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

void EditSelected(HWND tree)
{
    if (HTREEITEM selected = NextItem(tree, nullptr, TVGN_CARET)) UpdateSettingItem(tree, selected, true);
}

// Custom draw comes in stages, and the answer to one decides whether the next arrives: the control
// is asked for item notifications first, then for a post-paint notification on colour items, where
// the swatch goes over the finished text.
LRESULT DrawSwatches(HWND tree, NMTVCUSTOMDRAW* draw)
{
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
        const auto* node = reinterpret_cast<const SettingNode*>(draw->nmcd.lItemlParam);
        return node && node->editor == ColourEditorProc ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT;
    }
    case CDDS_ITEMPOSTPAINT: {
        const auto* node = reinterpret_cast<const SettingNode*>(draw->nmcd.lItemlParam);
        uint32_t colour = 0;
        // The colour is read from the store at each post-paint, so a repaint is enough to show a
        // new value.
        if (!node || CplStore::GetUint(&colour, "%s", node->key) != OSL_OK) return CDRF_DODEFAULT;
        // TVM_GETITEMRECT takes the item handle in the first bytes of the same RECT it fills, so
        // the handle has to be written before the send. It returns zero for an item that is not
        // visible.
        RECT text = {};
        *reinterpret_cast<HTREEITEM*>(&text) = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
        if (!SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text))) return CDRF_DODEFAULT;
        SIZE spaces = {};
        GetTextExtentPoint32W(draw->nmcd.hdc, L"    ", 4, &spaces);
        // The value text of a colour is a colon and five spaces; the swatch covers the width of
        // the last four, less a pixel at the top, right and bottom.
        const RECT swatch = {text.right - spaces.cx, text.top + 1, text.right - 1, text.bottom - 1};
        // A COLORREF uses its high byte to select palette modes, so masking it off forces a plain
        // RGB colour.
        HBRUSH brush = CreateSolidBrush(COLORREF(colour & 0x00FFFFFF));
        FillRect(draw->nmcd.hdc, &swatch, brush);
        // Without this, each repaint would leave a GDI brush behind.
        DeleteObject(brush);
        return CDRF_DODEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

// With a child, the two parts are joined by a dot, so a branch key and "rownum" reset the value
// "rownum" below that branch.
void DefaultKey(const char* key, const char* child = nullptr)
{
    if (child) {
        CplStore::Reset("%s.%s", key, child);
    } else {
        CplStore::Reset("%s", key);
    }
}

} // namespace

// Its address is what counts: other functions compare a node's editor with it, and
// UpdateSettingItem flips the value in place where it would open a dialog for another editor.
INT_PTR CALLBACK YesNoEditor(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

void FormatSettingKey(const char* format, uint32_t number, const char* name, char (&key)[64])
{
    // A null format leaves an empty key, which SettingValueText, IsPasswordSetting and the
    // parameter-set predicates take to mean that the node has no setting.
    key[0] = 0;
    if (!format) return;
    // A format that uses only the number (or neither) ignores the rest of the arguments.
    snprintf(key, sizeof key, format, unsigned(number), name ? name : "");
}

std::wstring SettingLabel(const SettingNode& node)
{
    return LoadText(node.instance, node.labelId);
}

bool IsPasswordSetting(const SettingNode& node)
{
    // The # matches the number in a formatted key, so app.97.host.login.password fits the last
    // pattern.
    static const char* const kPatterns[] = {"hidden.security.supervisor.password", "app.#.host.autologinpword",
                                            "app.#.host.login.password"};
    // The key is empty until the builder or DefaultSettingNodes has formatted it, so the answer is
    // meaningful only after that.
    if (!node.key[0] || node.editor != TextEditorProc) return false;
    cfgKey key;
    cfg_initKey(&key);
    cfg_parseKey(&key, node.key);
    if (cfg_errorReason(&key)) return false;
    for (const char* text : kPatterns) {
        cfgKey pattern;
        cfg_initKey(&pattern);
        cfg_parseKey(&pattern, text);
        if (cfg_matchKey(&key, &pattern) >= 0) return true;
    }
    return false;
}

// The editor procedure serves as the type tag of the setting and selects how the value is read and
// written out. On false, *text is left untouched.
bool SettingValueText(const SettingNode& node, std::wstring* text)
{
    const char* key = node.key;
    if (!key[0]) return false;
    if (node.editor == YesNoEditor) {
        bool value = false;
        if (CplStore::GetBool(&value, "%s", key) != OSL_OK) return false;
        *text = L": " + LoadText(node.instance, value ? IDS_YES : IDS_NO);
        return true;
    }
    if (node.editor == TextEditorProc || node.editor == ByteRowEditorProc) {
        std::string value;
        if (CplStore::GetText(&value, 260, "%s", key) != OSL_OK) return false;
        if (node.editor == TextEditorProc) {
            // Cutting comes before masking, so the number of stars cannot exceed the limit either.
            if (value.size() > TextLimit(node)) value.resize(TextLimit(node));
            *text = L": " + Masked(node, Widen(value));
            return true;
        }
        *text = L": ";
        // At most eight bytes are shown. After the first zero byte, or past the end of the value,
        // the rest print as 00: the bytes 1b 4f 50 with a limit of 7 give "1b 4f 50 00 00 00 00 ".
        const uint32_t count = node.limit < 8 ? node.limit : 8;
        bool ended = false;
        for (uint32_t i = 0; i < count; ++i) {
            const unsigned byte = !ended && i < value.size() ? static_cast<unsigned char>(value[i]) : 0;
            if (byte == 0) ended = true;
            *text += Format(L"%02x ", byte);
        }
        return true;
    }
    if (node.editor == UniTextEditorProc || node.editor == FontEditorProc) {
        std::wstring value;
        if (CplStore::GetUni(&value, "%s", key) != OSL_OK) return false;
        if (node.editor == FontEditorProc) {
            *text = L": " + (value.empty() ? LoadText(node.instance, IDS_DEFAULT_TITLE) : value);
            return true;
        }
        if (value.size() > TextLimit(node)) value.resize(TextLimit(node));
        *text = L": " + value;
        return true;
    }
    if (node.editor == NumberEditorProc) {
        // The declared type of the property decides between the unsigned and the signed read, so a
        // negative value keeps its sign.
        const cfgProperty* p = CplStore::PropertyOf("%s", key);
        if (!p) return false;
        // For a number, the limit is the string id of the unit, not a length; zero means no unit,
        // and the text then ends in a space.
        const std::wstring unit = node.limit ? LoadText(node.instance, node.limit) : L"";
        if (p->type == CFG_TYPE_JX_UINT) {
            uint32_t value = 0;
            if (CplStore::GetUint(&value, "%s", key) != OSL_OK) return false;
            *text = Format(L": %u %ls", value, unit.c_str());
        } else {
            int32_t value = 0;
            if (CplStore::GetInt(&value, "%s", key) != OSL_OK) return false;
            *text = Format(L": %d %ls", int(value), unit.c_str());
        }
        return true;
    }
    if (node.editor == ChoiceEditorProc) {
        uint32_t value = 0;
        if (!ReadChoiceValue(key, &value)) return false;
        *text = L": " + ChoiceLabel(node, value);
        return true;
    }
    if (node.editor == ColourEditorProc) {
        uint32_t value = 0;
        if (CplStore::GetUint(&value, "%s", key) != OSL_OK) return false;
        *text = L":     ";
        return true;
    }
    if (node.editor == HexNumberEditorProc) {
        // The largest value the property allows selects the hexadecimal format, so a missing
        // property counts as unreadable.
        const cfgProperty* p = CplStore::PropertyOf("%s", key);
        uint32_t value = 0;
        if (!p || CplStore::GetUint(&value, "%s", key) != OSL_OK) return false;
        *text = Format(HexFormatFor(p->maxValue.value, true), value);
        return true;
    }
    // The key names a branch with two values below it, and both must be readable: 30 and 100 give
    // ": 30x100".
    if (node.editor == RowsColumnsEditorProc) {
        uint32_t rows = 0, columns = 0;
        if (CplStore::GetUint(&rows, "%s.rownum", key) != OSL_OK ||
            CplStore::GetUint(&columns, "%s.colnum", key) != OSL_OK)
            return false;
        *text = Format(L": %ux%u", rows, columns);
        return true;
    }
    if (node.editor == UniCharEditorProc) {
        uint32_t value = 0;
        if (CplStore::GetUint(&value, "%s", key) != OSL_OK) return false;
        // A value listed among the choices is shown by its label; another one is shown as the
        // character and its code, so 0x41 gives ": A (U+0041)".
        for (uint32_t i = 0; node.choiceLabels && i < node.limit; ++i)
            if (node.choiceValues[i] == value) {
                *text = L": " + LoadText(node.instance, node.choiceLabels[i]);
                return true;
            }
        *text = value ? Format(L": %lc (U+%04x)", wchar_t(value), value) : Format(L": (U+%04x)", 0u);
        return true;
    }
    return false;
}

SettingNode* SettingNodeOfItem(HWND tree, HTREEITEM item)
{
    // Accepting a null item lets callers pass on the result of NextItem unchecked.
    if (!item) return nullptr;
    TVITEMW tv = {};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return nullptr;
    return reinterpret_cast<SettingNode*>(tv.lParam);
}

void BuildSettingsTree(HINSTANCE instance, HWND owner, HWND tree, HTREEITEM parent, SettingNode* nodes, int count,
                       uint32_t hostType, uint32_t number, const char* name)
{
    for (int i = 0; i < count; ++i) {
        SettingNode& node = nodes[i];
        // These fields and the key are filled in before the predicate runs, because it receives a
        // copy of the node and may look at the host type or the key.
        node.instance = instance;
        node.owner = owner;
        node.hostType = hostType;
        FormatSettingKey(node.keyFormat, number, name, node.key);
        // Skipping a node skips its whole subtree, so the run-time fields of those children keep
        // what an earlier build wrote.
        if (node.predicate && !node.predicate(node)) continue;
        if (node.childCount > 0 && node.children) {
            HTREEITEM item = InsertItem(tree, parent, &node, SettingLabel(node), true);
            // A parent with a key is a setting as well and shows its own value. It has no child
            // items yet, so this call touches nothing but the parent.
            if (node.keyFormat) UpdateSettingItem(tree, item, false);
            BuildSettingsTree(instance, owner, tree, item, node.children, int(node.childCount), hostType, number,
                              name);
        } else {
            // The item starts blank, and UpdateSettingItem writes label and value together.
            HTREEITEM item = InsertItem(tree, parent, &node, L"", false);
            UpdateSettingItem(tree, item, false);
        }
    }
}

// With edit set, the setting is changed first and the text is then taken from the store, so the
// item shows what was stored, not what was asked for. Without it, the call rewrites the item and
// its descendants.
void UpdateSettingItem(HWND tree, HTREEITEM item, bool edit)
{
    SettingNode* node = SettingNodeOfItem(tree, item);
    if (!node) return;
    std::wstring text = SettingLabel(*node);
    if (text.size() > kLabelMax) text.resize(kLabelMax);

    if (node->editor == YesNoEditor) {
        bool value = false;
        // The value is flipped only when the current one could be read.
        if (edit && CplStore::GetBool(&value, "%s", node->key) == OSL_OK)
            CplStore::PutBool(!value, "%s", node->key);
        if (node->labelId == kLabelVirtualDevSessionLetter) {
            // This relies on the device name being the very next sibling. The value is read again
            // after the toggle, and the result goes into the shared node as its text limit: 9 with
            // the letter, 10 without.
            HTREEITEM next = NextItem(tree, item, TVGN_NEXT);
            SettingNode* name = SettingNodeOfItem(tree, next);
            if (name && name->labelId == kLabelVirtualDevName && CplStore::GetBool(&value, "%s", node->key) == OSL_OK) {
                // The session letter takes one character of the device name.
                name->limit = value ? 9 : 10;
                UpdateSettingItem(tree, next, false);
            }
        }
    } else if (!IsGroup(*node) && edit) {
        // The dialog is modal, so the code below runs after it has closed. Its result is not
        // looked at: after a cancel, the text is simply rebuilt from the unchanged store.
        DialogBoxParamW(node->instance, MAKEINTRESOURCEW(node->dialogId), node->owner, node->editor,
                        reinterpret_cast<LPARAM>(node));
    }

    // A group ends here. A choice with children that is being refreshed updates them and then goes
    // on to rewrite its own text.
    if (IsGroup(*node) || (!edit && node->childCount > 0)) {
        // A group's text is its label; its children are rewritten. The children of a choice follow it too, so
        // that defaults and refreshes show what they now hold.
        if (!edit)
            for (HTREEITEM child = NextItem(tree, item, TVGN_CHILD); child; child = NextItem(tree, child, TVGN_NEXT))
                UpdateSettingItem(tree, child, false);
        if (IsGroup(*node)) return;
    }

    // The edited value can change which children the predicates let through, so the child items
    // are removed and built anew; a refresh only rewrites the items that exist.
    if (edit && node->keyFormat && node->childCount > 0) {
        HTREEITEM child;
        // The first child is fetched again on each turn because the handle just deleted can no
        // longer lead to its sibling.
        while ((child = NextItem(tree, item, TVGN_CHILD)) != nullptr)
            SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
        // The children are formatted with number 0 and an empty name, which suits fixed keys such
        // as system.sound.wavefile.normal.
        BuildSettingsTree(node->instance, node->owner, tree, item, node->children, int(node->childCount),
                          node->hostType, 0, "");
    }

    std::wstring value;
    if (!SettingValueText(*node, &value)) return; // the item keeps the text it had
    text += value;
    if (text.size() > kItemTextMax) text.resize(kItemTextMax);
    SetItemText(tree, item, text);
}

void RefreshSettingsTree(HWND tree)
{
    // Walking the top level is enough, since UpdateSettingItem goes down into the children.
    // Predicates are not asked again, so no item appears or disappears.
    for (HTREEITEM item = NextItem(tree, nullptr, TVGN_ROOT); item; item = NextItem(tree, item, TVGN_NEXT))
        UpdateSettingItem(tree, item, false);
}

bool OnSettingsTreeNotify(HWND tree, NMHDR* notification, LRESULT* result)
{
    // The owner dialog passes on notifications from its other controls too; false leaves those to
    // the dialog.
    if (!notification || notification->hwndFrom != tree) return false;
    switch (notification->code) {
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW:
        *result = 0;
        return true;
    case TVN_KEYDOWN: {
        const auto* key = reinterpret_cast<NMTVKEYDOWN*>(notification);
        // GetKeyState is negative while the key is down, so Ctrl with Right or Space stays with
        // the control's own handling.
        if (GetKeyState(VK_CONTROL) < 0 || (key->wVKey != VK_RIGHT && key->wVKey != VK_SPACE)) return false;
        EditSelected(tree);
        *result = 1;
        return true;
    }
    case NM_DBLCLK:
        // Without a selected item there is nothing to edit, and the notification is reported as
        // not handled.
        if (!NextItem(tree, nullptr, TVGN_CARET)) return false;
        EditSelected(tree);
        *result = 1;
        return true;
    case NM_CUSTOMDRAW:
        *result = DrawSwatches(tree, reinterpret_cast<NMTVCUSTOMDRAW*>(notification));
        return true;
    default:
        return false;
    }
}

INT_PTR ForwardSettingsTreeNotify(HWND dialog, HWND tree, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnSettingsTreeNotify(tree, reinterpret_cast<NMHDR*>(lParam), &result)) return FALSE;
    // A dialog procedure returns only whether it handled the message. The tree reads its answer,
    // such as the custom-draw flags, from DWLP_MSGRESULT, so it must be set before TRUE is
    // returned.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
    return TRUE;
}

// Works without a tree: it formats the keys itself and does not ask the predicates, so settings
// hidden in the current tree are reset as well. Items on screen keep their old text until they are
// refreshed.
void DefaultSettingNodes(SettingNode* nodes, int count, uint32_t number, const char* name)
{
    for (int i = 0; i < count; ++i) {
        SettingNode& node = nodes[i];
        // A parent hands the reset on to its children and is itself passed over, even when it has
        // a key, so a choice such as the audio method keeps its value.
        if (node.childCount > 0 && node.children) {
            DefaultSettingNodes(node.children, int(node.childCount), number, name);
            continue;
        }
        if (!node.keyFormat) continue;
        FormatSettingKey(node.keyFormat, number, name, node.key);
        if (node.editor == RowsColumnsEditorProc) {
            // The setting is the branch's two values.
            DefaultKey(node.key, "rownum");
            DefaultKey(node.key, "colnum");
        } else {
            DefaultKey(node.key);
        }
    }
}

// The host-type predicates get the node by value and depend on the type the builder has just
// written into it. This one accepts 0, 1 and 100 to 103, a set that does not overlap the radio
// types 2, 10 and 11.
BOOL IsIpHostType(SettingNode node)
{
    return node.hostType == 0 || node.hostType == 1 || (node.hostType >= 100 && node.hostType <= 103);
}

BOOL IsRadioHostType(SettingNode node)
{
    return node.hostType == 2 || node.hostType == 10 || node.hostType == 11;
}

BOOL IsTelnetOrSshHostType(SettingNode node)
{
    return node.hostType == 0 || node.hostType == 103;
}

BOOL IsTelnetHostType(SettingNode node)
{
    return node.hostType == 0;
}

BOOL IsTcpDirectHostType(SettingNode node)
{
    return node.hostType == 1;
}

BOOL IsSshHostType(SettingNode node)
{
    return node.hostType == 103;
}

BOOL Is3270HostType(SettingNode node)
{
    return node.hostType == 100;
}

BOOL Is5250HostType(SettingNode node)
{
    return node.hostType == 101;
}

BOOL Is2392HostType(SettingNode node)
{
    return node.hostType == 102;
}

namespace {

// The word after the number in the node's key, read back with the key's own format.
bool ParameterSetWordBegins(const SettingNode& node, const char* prefix)
{
    if (!node.keyFormat || !node.key[0]) return false;
    unsigned number = 0;
    // As large as the key itself, so the word read from it fits.
    char word[sizeof node.key] = {};
    // %s reads on to the end of the key: app.116.vorn.screen.pagenum with the format
    // app.%u.%s.screen.pagenum gives 116 and "vorn.screen.pagenum". That is why only the beginning
    // is compared. A format without the name converts one field, and the answer is false.
    if (sscanf(node.key, node.keyFormat, &number, word) != 2) return false;
    return strncmp(word, prefix, strlen(prefix)) == 0;
}

} // namespace

BOOL IsAnsiParameterSet(SettingNode node)
{
    return ParameterSetWordBegins(node, "ansi");
}

BOOL IsVornParameterSet(SettingNode node)
{
    return ParameterSetWordBegins(node, "vorn");
}

// The port predicates ignore the node and go by the mode from SetPortDialogMode, so the same node
// array gives different trees for different modes.
BOOL IsRfModemPort(SettingNode)
{
    return g_portDialogMode == 4;
}

BOOL IsPrintServerPort(SettingNode)
{
    return g_portDialogMode == 5;
}

BOOL IsSerialOrPrinterPort(SettingNode)
{
    return g_portDialogMode == 1 || g_portDialogMode == 3;
}

// Depends on the device model alone, so the answer is the same for any node.
BOOL SupportsNarrowband(SettingNode)
{
    const uint8_t model = GetDeviceModel();
    return model == 130 || model == 88 || model == 91;
}

void SetPortDialogMode(uint32_t mode)
{
    g_portDialogMode = mode;
}

uint32_t PortDialogMode()
{
    return g_portDialogMode;
}
