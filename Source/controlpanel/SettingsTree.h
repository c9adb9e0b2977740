// The settings-tree engine: static trees of SettingNode records shown in a tree-view control, each item's text
// the setting's label followed by its value from the configuration store, the value editor opened when an item
// is activated, colour values drawn as swatches, and groups of settings reset to their defaults.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>

struct SettingNode;
typedef BOOL (*SettingPredicate)(SettingNode node);

// One setting or group (29 32-bit words). Nodes are static and shared: the builder writes instance, owner
// window, host type and key into them every time a tree is built, so one tree at a time per node array.
struct SettingNode {
    HINSTANCE instance;       // strings and dialog templates; written by the builder
    uint32_t dialogId;        // editor template (4352 to 4360); 0 for yes/no settings and groups
    HWND owner;               // the dialog that owns the tree; written by the builder
    DLGPROC editor;           // null for a group; YesNoEditor for a yes/no setting
    uint32_t labelId;         // string resource of the label
    const char* keyFormat;    // "app.%u.%s.screen.pagenum"; null for a group
    char key[64];             // the formatted key; written by the builder
    uint32_t hostType;        // connection type of the session or port; written by the builder
    SettingPredicate predicate; // null: always shown
    uint32_t childCount;
    SettingNode* children;
    uint32_t limit;           // text: length (0 = 260); number: unit string id; byte row: bytes; choice: count
    const uint32_t* choiceLabels; // string ids
    const uint32_t* choiceValues;
};
static_assert(sizeof(SettingNode) == 29 * 4, "a setting node is 29 words");

// The marker of a yes/no setting in the editor field; it opens no dialog.
INT_PTR CALLBACK YesNoEditor(HWND, UINT, WPARAM, LPARAM);

// Label ids the engine looks for: a 5250 session's virtual device name is one shorter with a session letter.
constexpr uint32_t kLabelVirtualDevSessionLetter = 16695;
constexpr uint32_t kLabelVirtualDevName = 16698;

void BuildSettingsTree(HINSTANCE instance, HWND owner, HWND tree, HTREEITEM parent, SettingNode* nodes, int count,
                       uint32_t hostType, uint32_t number, const char* name);
void UpdateSettingItem(HWND tree, HTREEITEM item, bool edit);
void RefreshSettingsTree(HWND tree);
// For every notification of the owner dialog; true when handled, with the dialog's message result in *result.
bool OnSettingsTreeNotify(HWND tree, NMHDR* notification, LRESULT* result);
// A settings dialog's WM_NOTIFY: handled by the tree (the result set as the dialog's message result), TRUE.
INT_PTR ForwardSettingsTreeNotify(HWND dialog, HWND tree, LPARAM lParam);
void DefaultSettingNodes(SettingNode* nodes, int count, uint32_t number, const char* name);

// The node of a tree item (the item's parameter); null without one.
SettingNode* SettingNodeOfItem(HWND tree, HTREEITEM item);
// The value text of a node as its item shows it after the label (": Yes", ": 500 ms", ...); false when the
// setting cannot be read.
bool SettingValueText(const SettingNode& node, std::wstring* text);
// A password setting shows one '*' per character and is edited in a masked field.
bool IsPasswordSetting(const SettingNode& node);
// The label of a node, loaded from its instance.
std::wstring SettingLabel(const SettingNode& node);
// The key of a node formatted with the number and name ("app.%u.host.addr" ignores the name).
void FormatSettingKey(const char* format, uint32_t number, const char* name, char (&key)[64]);

// Visibility predicates
BOOL IsIpHostType(SettingNode node);
BOOL IsRadioHostType(SettingNode node);
BOOL IsTelnetOrSshHostType(SettingNode node);
BOOL IsTelnetHostType(SettingNode node);
BOOL IsTcpDirectHostType(SettingNode node);
BOOL IsSshHostType(SettingNode node);
BOOL Is3270HostType(SettingNode node);
BOOL Is5250HostType(SettingNode node);
BOOL Is2392HostType(SettingNode node);
BOOL IsAnsiParameterSet(SettingNode node);
BOOL IsVornParameterSet(SettingNode node);
BOOL IsRfModemPort(SettingNode node);
BOOL IsPrintServerPort(SettingNode node);
BOOL IsSerialOrPrinterPort(SettingNode node);
BOOL SupportsNarrowband(SettingNode node);

// A device probe without arguments used as a predicate.
template <bool (*Probe)()>
BOOL TreeProbe(SettingNode)
{
    return Probe() ? TRUE : FALSE;
}

// The port mode chosen in the open port dialog (read by the port predicates).
void SetPortDialogMode(uint32_t mode);
uint32_t PortDialogMode();
