/*
 * Runs a cascade of modeless dialogs that share one dialog procedure and one table of open
 * windows. OpenKeyPad creates the root pad; a click in a pad then either toggles a further pad,
 * owned by the pad that was clicked, or becomes a WM_COMMAND for the main window. A pad enters the
 * table in WM_INITDIALOG and leaves it in WM_DESTROY, so a filled slot means an existing window.
 * Opening a pad closes the pads it excludes, and closing the root closes the rest. The table has
 * no lock.
 */
#include "frontend/KeyPad.h"

#include "frontend/keyboard/KeyboardHandler.h"
#include "frontend/resources/resource.h"

namespace {

// The open pads, indexed by their place in kPads; main thread only.
struct PadInfo {
    int32_t id;
    HWND window;
};
// A dialog id without a row here has no slot, and TogglePad then refuses to create it. A new pad
// therefore needs a row, a target in KeyPadButtonTarget and a place in the root's closing order.
PadInfo g_pads[] = {
    {IDD_PAD_ROOT, nullptr},     {IDD_PAD_MODE, nullptr},  {IDD_PAD_FONTTWEAK, nullptr},
    {IDD_PAD_KEYBOARD, nullptr}, {IDD_PAD_KEYBOARD_NOCHORD, nullptr},
    {IDD_PAD_FUNCTION, nullptr}, {IDD_PAD_F1, nullptr},    {IDD_PAD_F11, nullptr},
    {IDD_PAD_F21, nullptr},      {IDD_PAD_ARROW, nullptr}, {IDD_PAD_MACRO, nullptr},
    {IDD_PAD_SESSIONS, nullptr}, {IDD_PAD_ANSI, nullptr},  {IDD_PAD_VORN, nullptr},
    {IDD_PAD_HELP, nullptr},
};
HWND g_target = nullptr;     // the main window, stored when the root pad opens
HINSTANCE g_instance = nullptr;

// Stands for whichever Keyboard pad (with or without the Macro button) is in use.
constexpr int32_t kKeyboardPad = -1;

// Answers the slot's address, so that callers can both test and set it; null for an id outside the
// table, kKeyboardPad included.
HWND* Slot(int32_t id)
{
    for (auto& pad : g_pads)
        if (pad.id == id)
            return &pad.window;
    return nullptr;
}

// Sends rather than posts, so the pad is destroyed and its slot null again on return. Pads that
// are not open are skipped, which lets callers list pads without checking them first.
void ClosePad(int32_t id)
{
    if (id == kKeyboardPad) {
        ClosePad(IDD_PAD_KEYBOARD);
        ClosePad(IDD_PAD_KEYBOARD_NOCHORD);
        return;
    }
    if (HWND* slot = Slot(id); slot && *slot)
        SendMessageW(*slot, WM_CLOSE, 0, 0);
}

// Which pads a pad closes when it opens; terminated by 0.
const int32_t* Exclusions(int32_t id)
{
    // No list may name the pad whose button opens this one: that pad is the owner, and destroying
    // it would destroy the new pad too.
    static const int32_t mode[] = {IDD_PAD_FONTTWEAK, kKeyboardPad, IDD_PAD_SESSIONS, IDD_PAD_HELP, 0};
    static const int32_t keyboard[] = {IDD_PAD_MODE, IDD_PAD_FUNCTION, IDD_PAD_ARROW, IDD_PAD_MACRO,
                                       IDD_PAD_SESSIONS, IDD_PAD_HELP, 0};
    static const int32_t sessions[] = {IDD_PAD_MODE, kKeyboardPad, IDD_PAD_ANSI, IDD_PAD_VORN, IDD_PAD_HELP, 0};
    static const int32_t help[] = {IDD_PAD_MODE, kKeyboardPad, IDD_PAD_SESSIONS, 0};
    static const int32_t function[] = {IDD_PAD_F1, IDD_PAD_F11, IDD_PAD_F21, IDD_PAD_ARROW, IDD_PAD_MACRO, 0};
    static const int32_t arrow[] = {IDD_PAD_FUNCTION, IDD_PAD_MACRO, 0};
    static const int32_t macro[] = {IDD_PAD_FUNCTION, IDD_PAD_ARROW, 0};
    static const int32_t f1[] = {IDD_PAD_F11, IDD_PAD_F21, 0};
    static const int32_t f11[] = {IDD_PAD_F1, IDD_PAD_F21, 0};
    static const int32_t f21[] = {IDD_PAD_F1, IDD_PAD_F11, 0};
    static const int32_t ansi[] = {IDD_PAD_VORN, 0};
    static const int32_t vorn[] = {IDD_PAD_ANSI, 0};
    static const int32_t none[] = {0};
    switch (id) {
    case IDD_PAD_MODE: return mode;
    case IDD_PAD_KEYBOARD:
    case IDD_PAD_KEYBOARD_NOCHORD: return keyboard;
    case IDD_PAD_SESSIONS: return sessions;
    case IDD_PAD_HELP: return help;
    case IDD_PAD_FUNCTION: return function;
    case IDD_PAD_ARROW: return arrow;
    case IDD_PAD_MACRO: return macro;
    case IDD_PAD_F1: return f1;
    case IDD_PAD_F11: return f11;
    case IDD_PAD_F21: return f21;
    case IDD_PAD_ANSI: return ansi;
    case IDD_PAD_VORN: return vorn;
    // The root and IDD_PAD_FONTTWEAK end up here. Their list still holds the terminator, so the
    // loop in WM_INITDIALOG needs no null test.
    default: return none;
    }
}

// Declared ahead because TogglePad and this procedure call each other.
INT_PTR CALLBACK KeyPadDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

void TogglePad(int32_t id, HWND parent)
{
    HWND* slot = Slot(id);
    if (!slot)
        return;
    if (*slot) {
        SendMessageW(*slot, WM_CLOSE, 0, 0);
        return;
    }
    // The id serves twice: as the template to load and as the lParam of WM_INITDIALOG, by which
    // the shared procedure learns which pad it is. The slot is already filled when this call
    // returns.
    HWND pad = CreateDialogParamW(g_instance, MAKEINTRESOURCEW(id), parent, KeyPadDlgProc, id);
    if (pad)
        ShowWindow(pad, SW_SHOW);
}

INT_PTR CALLBACK KeyPadDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const int32_t id = static_cast<int32_t>(lParam);
        // Kept in the dialog because later messages do not carry the pad's id.
        SetWindowLongPtrW(dialog, DWLP_USER, id);
        if (HWND* slot = Slot(id))
            *slot = dialog;
        for (const int32_t* other = Exclusions(id); *other; ++other)
            ClosePad(*other);
        return TRUE;
    }
    case WM_CLOSE: {
        const int32_t id = static_cast<int32_t>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (id == IDD_PAD_ROOT) {
            // F21, F11 and F1 go before Function, and Function before the keyboard pads, so a pad
            // owned by a later one gets its own WM_CLOSE rather than going down with it.
            static const int32_t order[] = {IDD_PAD_FONTTWEAK, IDD_PAD_MODE, IDD_PAD_F21, IDD_PAD_F11,
                                            IDD_PAD_F1, IDD_PAD_FUNCTION, IDD_PAD_ARROW, IDD_PAD_MACRO,
                                            kKeyboardPad, IDD_PAD_ANSI, IDD_PAD_VORN, IDD_PAD_SESSIONS,
                                            IDD_PAD_HELP};
            for (int32_t other : order)
                ClosePad(other);
        }
        // A modeless dialog is ended with DestroyWindow, not EndDialog. WM_DESTROY arrives within
        // this call and clears the slot.
        DestroyWindow(dialog);
        return TRUE;
    }
    case WM_DESTROY: {
        // Also when the owner's destruction takes this pad along.
        const int32_t id = static_cast<int32_t>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (HWND* slot = Slot(id); slot && *slot == dialog)
            *slot = nullptr;
        return FALSE;
    }
    case WM_COMMAND: {
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        const int32_t button = LOWORD(wParam);
        const int32_t padId = static_cast<int32_t>(GetWindowLongPtrW(dialog, DWLP_USER));
        // Buttons that open pads are tried first; only a 0 from here lets the click be looked up
        // as a command.
        if (const int32_t target = KeyPadButtonTarget(button)) {
            TogglePad(target, dialog);
            return TRUE;
        }
        const uint32_t command = KeyPadButtonCommand(button);
        if (!command || !g_target)
            return FALSE;
        if (padId == IDD_PAD_HELP) {
            // The About box is modal: posting keeps this pad's procedure out of its message loop.
            PostMessageW(g_target, WM_COMMAND, command, 0);
            // Posted second, so it is retrieved after the command, possibly by the About box's own
            // message loop. Closing the root also closes this pad.
            if (HWND root = GetKeyPad(IDD_PAD_ROOT))
                PostMessageW(root, WM_CLOSE, 0, 0);
        } else {
            // With a zero high word and a zero lParam the message looks like a menu choice. The
            // click waits here until the main window has handled it.
            SendMessageW(g_target, WM_COMMAND, command, 0);
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

}  // namespace

HWND GetKeyPad(int32_t padId)
{
    HWND* slot = Slot(padId);
    return slot ? *slot : nullptr;
}

int32_t KeyPadButtonTarget(int32_t button)
{
    switch (button) {
    case IDB_PAD_MODE: return IDD_PAD_MODE;
    case IDB_PAD_FONTTWEAK: return IDD_PAD_FONTTWEAK;
    // The variant is chosen at the moment of the click; the other buttons have fixed pads.
    case IDB_PAD_KEYBOARD: return ChordingAllowed() ? IDD_PAD_KEYBOARD : IDD_PAD_KEYBOARD_NOCHORD;
    case IDB_PAD_FUNCTION: return IDD_PAD_FUNCTION;
    case IDB_PAD_F1_10: return IDD_PAD_F1;
    case IDB_PAD_F11_20: return IDD_PAD_F11;
    case IDB_PAD_F21_30: return IDD_PAD_F21;
    case IDB_PAD_ARROW: return IDD_PAD_ARROW;
    case IDB_PAD_MACRO: return IDD_PAD_MACRO;
    case IDB_PAD_SESSIONS: return IDD_PAD_SESSIONS;
    case IDB_PAD_ANSI: return IDD_PAD_ANSI;
    case IDB_PAD_VORN: return IDD_PAD_VORN;
    case IDB_PAD_HELP: return IDD_PAD_HELP;
    default: return 0;
    }
}

uint32_t KeyPadButtonCommand(int32_t button)
{
    switch (button) {
    case IDB_PAD_LAUNCH: return CMD_LAUNCH_MENU;
    case IDB_PAD_CYCLEFONT: return CMD_CYCLE_FONT;
    case IDB_PAD_CUSTOMCHARS: return CMD_CUSTOM_CHARS;
    case IDB_PAD_CALCULATOR: return CMD_CALCULATOR;
    case IDB_PAD_SECURITY: return CMD_SECURITY;
    case IDB_PAD_EXIT: return CMD_EXIT;
    case IDB_PAD_FONTTOGGLE: return CMD_FONT_TOGGLE;
    case IDB_PAD_FONTCOMMIT: return CMD_FONT_COMMIT;
    case IDB_PAD_PASSWORD: return CMD_ANSI_PASSWORD;
    case IDB_PAD_FIELD_MINUS: return CMD_VORN_FIELD_MINUS;
    case IDB_PAD_NEWLINE: return CMD_VORN_NEWLINE;
    case IDB_PAD_ERASE_INPUT: return CMD_VORN_ERASE_INPUT;
    case IDB_PAD_ABOUT: return CMD_ABOUT;
    default: break;
    }
    // F1 to F30 are buttons 174 to 203 in a row; the commands step by two.
    if (button >= IDB_PAD_F1 && button < IDB_PAD_F1 + 30)
        return CMD_F1 + 2 * static_cast<uint32_t>(button - IDB_PAD_F1);
    // The remaining runs follow the same step: the third button from IDB_PAD_M1 gives CMD_M1 + 4
    // and the tenth, the last in range, CMD_M1 + 18. Button ids must stay consecutive and commands
    // two apart, or a click sends another button's command.
    if (button >= IDB_PAD_M1 && button < IDB_PAD_M1 + 10)
        return CMD_M1 + 2 * static_cast<uint32_t>(button - IDB_PAD_M1);
    if (button >= IDB_PAD_PAN_UP && button < IDB_PAD_PAN_UP + 12)
        return CMD_PAN_UP + 2 * static_cast<uint32_t>(button - IDB_PAD_PAN_UP);
    if (button >= IDB_PAD_VORN_RESET && button < IDB_PAD_VORN_RESET + 15)
        return CMD_VORN_RESET + 2 * static_cast<uint32_t>(button - IDB_PAD_VORN_RESET);
    return 0;
}

HWND OpenKeyPad(HINSTANCE instance, HWND mainWindow, int32_t indicatorBarHeight)
{
    // Stored on a closing call too; later clicks in the pads rely on both values.
    g_target = mainWindow;
    g_instance = instance;
    if (HWND root = GetKeyPad(IDD_PAD_ROOT)) {
        SendMessageW(root, WM_CLOSE, 0, 0);
        return nullptr;
    }
    HWND root = CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_PAD_ROOT), mainWindow, KeyPadDlgProc,
                                   IDD_PAD_ROOT);
    if (!root)
        return nullptr;
    RECT client, pad;
    GetClientRect(mainWindow, &client);
    GetWindowRect(root, &pad);
    // The pad's top left corner in client coordinates: with a client area 600 high, a pad 200 high
    // and a bar of 40, the top is 360 and the bottom 560, where the bar begins.
    POINT at = {client.left, client.bottom - (pad.bottom - pad.top) - indicatorBarHeight};
    ClientToScreen(mainWindow, &at);
    // SetWindowPos takes screen coordinates for a window that is not a child, hence the conversion
    // before it. SWP_NOSIZE makes it ignore the two zeros.
    SetWindowPos(root, HWND_TOPMOST, at.x, at.y, 0, 0, SWP_NOSIZE);
    ShowWindow(root, SW_SHOW);
    return root;
}
