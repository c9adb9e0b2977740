/*
 * Runs the indicator bar along the bottom of the main window, a child dialog with lamps, a text
 * line and up to two rows of soft keys, on a thread of its own. The static operations reach the
 * implementation through WithBar; it stores the new value and posts a message, and the dialog's
 * handler applies it on the bar thread. Presses travel the other way, as keys sent with
 * UiService_SendKey. Without a dialog, posts are dropped, but the security level and key-map lamp
 * are kept and applied once it exists. MainWindowClosing has to run before the main window is
 * destroyed.
 */
#include "frontend/Indicators.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "foundation/osl/oslSingleService.h"
#include "frontend/MainWindow.h"
#include "frontend/SettingsRead.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "frontend/resources/resource.h"
#include "sessionwindow/KeyCodes.h"

namespace {

// The bar dialog's own messages, posted by the operations that run on other threads.
enum : UINT {
    WM_BAR_LAMP = WM_APP + 60,   // wParam: lamp control, lParam: its timer
    // Carries no value: the handler reads m_level when it runs, so several quick changes settle on
    // the latest one.
    WM_BAR_LEVEL,
    WM_BAR_KEYMAP,
    WM_BAR_TEXT,
    WM_BAR_LABEL,                // wParam: soft key n
    WM_BAR_PLACE,                // wParam: y, lParam: width
};

// One timer for each activity lamp, so that receiving does not prolong the transmit lamp or the
// reverse.
enum : UINT_PTR { kReceiveTimer = 10, kTransmitTimer = 11 };
constexpr UINT kLampMs = 300;
// Longer texts are cut to this length; the buffers have one more element for the terminator.
constexpr uint32_t kTextChars = 127;
// Once this has passed, Run stops waiting for the main window to become visible and goes on if the
// window at least exists.
constexpr uint32_t kMainWindowWaitMs = 30000;

// Run, the message handler, the layout and the drawing belong to the bar thread. The public
// operations may come from other threads, so they touch atomics, the locked texts and the message
// queue, and leave the controls alone.
class WindowsIndicators : public Indicators::IndicatorsImplementation {
public:
    uint32_t Run() override;
    void Stop() override;
    // Both flags must be cleared before another run: a leftover m_stop would end Run while it
    // waits for the main window, and a leftover m_mainClosing would keep it from creating the
    // dialog.
    void Rearm() override
    {
        m_stop.store(false);
        m_mainClosing.store(false);
    }
    void MainWindowClosing();
    void ToggleKeyPad() override { ::ToggleKeyPad(); }
    void SetSecurityLevel(uint32_t level) override
    {
        // Stored before the post: if there is no dialog yet the message is lost, but Run applies
        // the stored level after creating one.
        m_level.store(level);
        Post(WM_BAR_LEVEL, 0, 0);
    }
    void ShowReceiveActivity() override { Post(WM_BAR_LAMP, IDC_BAR_RECEIVE, kReceiveTimer); }
    void ShowTransmitActivity() override { Post(WM_BAR_LAMP, IDC_BAR_TRANSMIT, kTransmitTimer); }
    void SetKeyMapLamp(bool on) override
    {
        m_keyMapLamp.store(on);
        Post(WM_BAR_KEYMAP, 0, 0);
    }
    void SetText(const uint16_t* text) override;
    // The dialog is checked first because WM_DESTROY clears its handle before Run resets m_height;
    // in between, the old height must not be reported.
    uint32_t GetHeight() override { return m_dialog.load() ? m_height.load() : 0; }
    // A negative y survives the trip through WPARAM, because the handler casts it back to int32_t.
    void Place(int32_t y, int32_t width) override { Post(WM_BAR_PLACE, static_cast<WPARAM>(y), width); }
    oslStatus SetSoftKeyLabel(uint32_t n, const uint16_t* text) override;

    HWND Dialog() const { return m_dialog.load(); }

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void Post(UINT message, WPARAM wParam, LPARAM lParam)
    {
        // The handle is loaded once, so that the window tested is the window posted to, even if
        // the bar thread clears m_dialog in between.
        if (HWND dialog = m_dialog.load())
            PostMessageW(dialog, message, wParam, lParam);
    }
    void Layout(HWND dialog, int32_t width, int32_t height);
    void ApplyLevel(HWND dialog);
    void ApplyKeyMapLamp(HWND dialog);
    void OnCommand(HWND dialog, uint32_t id, uint32_t code);
    void DrawIcon(const DRAWITEMSTRUCT* item);
    // Copies text into `out` (kTextChars + 1); null or empty becomes one blank.
    static void CopyLabel(const uint16_t* text, wchar_t* out, uint32_t max);

    // Set in WM_INITDIALOG and cleared in WM_DESTROY; null means that operations have nowhere to
    // post.
    std::atomic<HWND> m_dialog{nullptr};
    std::atomic<bool> m_stop{false};
    // The bar is a child of the main window made on this thread. Its creation and the main window's destruction
    // must not overlap (each would wait for the other's thread inside the platform): the creation runs under
    // m_createLock and only while the main window is not closing; the main thread, before it destroys its
    // window, sets the flag and waits for a creation in progress, serving the messages sent to it meanwhile.
    std::mutex m_createLock;
    std::atomic<bool> m_mainClosing{false};
    std::atomic<uint32_t> m_level{0};
    std::atomic<bool> m_keyMapLamp{false};
    std::atomic<uint32_t> m_height{0};
    // Bar thread only, fixed while the dialog exists.
    HFONT m_font = nullptr;
    uint32_t m_softKeySize = 0;
    uint32_t m_firstRow = 0, m_secondRow = 0;
    bool m_full = false;
    // Guards the texts handed to the bar thread: the text line and the soft-key labels.
    std::mutex m_textLock;
    wchar_t m_text[kTextChars + 1] = {};
    // Label n, counted from 1 across both rows, is kept at index n - 1.
    wchar_t m_labels[Indicators::kMaxSoftKeys][kTextChars + 1] = {};
};

oslSingleService<Indicators> s_single;
// Held by every operation that reaches the implementation, and by the destructor while it forgets the instance:
// no call is left using an implementation that is being deleted. The operations only store and post under it.
std::mutex s_useLock;

template <class Call>
void WithBar(Call call)
{
    std::lock_guard<std::mutex> hold(s_useLock);
    if (Indicators* bar = s_single.Existing())
        call(bar);
}

// ---- the bar's thread ----

uint32_t WindowsIndicators::Run()
{
    // The layout settings are read once per run, so a change to them shows when the service runs
    // again.
    m_full = Indicators::IsBarEnabled();
    m_firstRow = Indicators::GetFirstSoftKeyRowCount();
    m_secondRow = Indicators::GetSecondSoftKeyRowCount();
    // The full bar is used whether or not soft keys are set; without it, soft keys alone get the
    // smaller dialog. With neither, the thread ends here and no bar exists.
    const int dialogId = m_full ? IDD_BAR_FULL : (m_firstRow ? IDD_BAR_SOFTKEYS : 0);
    if (dialogId == 0)
        return 0;
    // The service starts while the main window is still being created; the bar, a child of that window made on
    // this thread, waits until the window is up and shown, so that no window call of either thread meets the
    // other in the middle of a creation.
    HWND main = nullptr;
    // Polls in steps of 20 ms, so a stop is noticed within about one step instead of after the
    // whole wait.
    for (uint32_t waited = 0; !m_stop.load(); waited += 20) {
        main = GetMainWindow();
        if ((main && IsWindowVisible(main)) || waited >= kMainWindowWaitMs)
            break;
        Sleep(20);
    }
    if (main == nullptr || m_stop.load())
        return 0;
    m_softKeySize = Indicators::GetSoftKeySize();
    if (m_softKeySize != 0)
        m_font = CreateFontW(Indicators::FontHeightForSize(m_softKeySize), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DRAFT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
    HWND dialog = nullptr;
    {
        std::lock_guard<std::mutex> creating(m_createLock);
        // The closing flag is tested under the lock. Tested before it, the main thread could set
        // the flag and pass its wait between the test and the creation.
        if (!m_mainClosing.load() && IsWindow(main))
            dialog = CreateDialogParamW(GetProgramInstance(), MAKEINTRESOURCEW(dialogId), main, DialogProc,
                                        reinterpret_cast<LPARAM>(this));
    }
    if (dialog == nullptr) {
        if (m_font)
            DeleteObject(m_font);
        m_font = nullptr;
        return 0;
    }
    m_dialog.store(dialog);
    ApplyLevel(dialog);
    ApplyKeyMapLamp(dialog);

    uint32_t height = 0;
    if (m_full) {
        RECT icon = {0, 0, 0, 0};
        // The keypad icon's control gives the height of the icon row. With a 32-pixel icon, soft
        // keys of size 20 and two rows, the bar is 32 + 20 + 20 = 72 pixels high.
        GetWindowRect(GetDlgItem(dialog, IDC_BAR_KEYPAD), &icon);
        height += static_cast<uint32_t>(icon.bottom - icon.top);
    }
    height += (m_firstRow ? m_softKeySize : 0) + (m_secondRow ? m_softKeySize : 0);
    m_height.store(height);
    RECT client = {0, 0, 0, 0};
    GetClientRect(main, &client);
    // This first sizing also sends the WM_SIZE that lays out the soft keys, so m_font and the row
    // counts have to be set by now.
    SetWindowPos(dialog, HWND_TOP, 0, client.bottom - static_cast<int>(height), client.right,
                 static_cast<int>(height), SWP_NOACTIVATE);
    ShowWindow(dialog, SW_SHOWNA);
    // A stop that looked for the dialog before it was stored posted nothing.
    if (m_stop.load())
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    // Called after m_height is stored, so that GetHeight already gives the bar's real height to
    // whoever asks during the call.
    OnIndicatorBarResize();

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Loaded again for each message because WM_DESTROY clears it; whatever is still queued
        // then skips the dialog handling.
        HWND current = m_dialog.load();
        if (current && IsDialogMessageW(current, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    m_dialog.store(nullptr);
    m_height.store(0);
    // The font can go now that the dialog is destroyed; the buttons were using it until then.
    if (m_font)
        DeleteObject(m_font);
    m_font = nullptr;
    // The session area reaches the bottom again.
    if (!m_stop.load())
        OnIndicatorBarResize();
    return 0;
}

// Sets the flag first and then takes the lock once. A creation already under way holds the lock
// and is waited for; one that starts later sees the flag and makes nothing. So the lock can be
// released at once.
void WindowsIndicators::MainWindowClosing()
{
    m_mainClosing.store(true);
    // A blocking lock here could deadlock: creating the child can send messages to this thread's
    // window, and the creation would wait for an answer while holding the lock.
    while (!m_createLock.try_lock()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);   // serves sent messages only
    }
    m_createLock.unlock();
}

void WindowsIndicators::Stop()
{
    // The flag goes first. If no dialog exists yet the post is dropped, and Run finds the flag in
    // its wait or after showing the bar.
    m_stop.store(true);
    Post(WM_CLOSE, 0, 0);
}

INT_PTR CALLBACK WindowsIndicators::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        // The dialog's handle before anything is posted to it.
        reinterpret_cast<WindowsIndicators*>(lParam)->m_dialog.store(dialog);
        return FALSE;   // no control takes the focus: a focused soft key would send its key
    }
    // Null for the messages that arrive before WM_INITDIALOG and after WM_DESTROY, which get the
    // default handling.
    auto* self = reinterpret_cast<WindowsIndicators*>(GetWindowLongPtrW(dialog, DWLP_USER));
    return self ? self->Handle(dialog, message, wParam, lParam) : FALSE;
}

INT_PTR WindowsIndicators::Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // A minimised size is skipped, and without a first row there are no soft keys to place.
        if ((wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) && m_firstRow)
            Layout(dialog, LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_COMMAND:
        OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_TIMER:
        if (wParam == kReceiveTimer)
            ShowWindow(GetDlgItem(dialog, IDC_BAR_RECEIVE), SW_HIDE);
        else if (wParam == kTransmitTimer)
            ShowWindow(GetDlgItem(dialog, IDC_BAR_TRANSMIT), SW_HIDE);
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            if (PresentationMgr* manager = PresentationMgr::Peek())
                manager->ShowActiveSession();
        return FALSE;
    case WM_DRAWITEM:
        DrawIcon(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_BAR_LAMP:
        ShowWindow(GetDlgItem(dialog, static_cast<int>(wParam)), SW_SHOWNA);
        // Each new activity restarts the 300 ms, so steady traffic keeps the lamp lit instead of
        // making it flicker.
        SetTimer(dialog, static_cast<UINT_PTR>(lParam), kLampMs, nullptr);   // restarts a running one
        return TRUE;
    case WM_BAR_LEVEL:
        ApplyLevel(dialog);
        return TRUE;
    case WM_BAR_KEYMAP:
        ApplyKeyMapLamp(dialog);
        return TRUE;
    case WM_BAR_TEXT: {
        wchar_t text[kTextChars + 1];
        {
            // Copied under the lock and shown after it is released, so that a thread calling
            // SetText does not wait while the control repaints.
            std::lock_guard<std::mutex> hold(m_textLock);
            std::memcpy(text, m_text, sizeof text);
        }
        SetDlgItemTextW(dialog, IDC_BAR_TEXT, text);
        return TRUE;
    }
    case WM_BAR_LABEL: {
        const uint32_t n = static_cast<uint32_t>(wParam);
        // A zero id covers every n outside 1 to the key count, which keeps the index n - 1 below
        // within m_labels.
        const uint32_t id = Indicators::SoftKeyButtonOf(n, m_firstRow, m_firstRow + m_secondRow);
        if (id == 0)
            return TRUE;
        wchar_t text[kTextChars + 1];
        {
            std::lock_guard<std::mutex> hold(m_textLock);
            std::memcpy(text, m_labels[n - 1], sizeof text);
        }
        SetDlgItemTextW(dialog, static_cast<int>(id), text);
        return TRUE;
    }
    case WM_BAR_PLACE:
        // The bar stays at the left edge and keeps the height worked out by Run; only its top and
        // width follow the main window.
        SetWindowPos(dialog, nullptr, 0, static_cast<int>(static_cast<int32_t>(wParam)), static_cast<int>(lParam),
                     static_cast<int>(m_height.load()), SWP_NOZORDER | SWP_NOACTIVATE);
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(dialog);
        return TRUE;
    case WM_DESTROY:
        // Detaches the object first, so messages that still follow during destruction no longer
        // reach it. The quit message then ends the loop in Run.
        SetWindowLongPtrW(dialog, DWLP_USER, 0);
        m_dialog.store(nullptr);
        PostQuitMessage(0);
        return TRUE;
    default:
        return FALSE;
    }
}

// Rows are stacked up from the bottom edge. With height 72 and key size 20, two rows put the
// second at 52 and the first at 32, below the icons; a single row sits at 52.
void WindowsIndicators::Layout(HWND dialog, int32_t width, int32_t height)
{
    const int s = static_cast<int>(m_softKeySize);
    int row2Top = height;
    auto placeRow = [&](uint32_t firstId, uint32_t count, int y) {
        for (uint32_t i = 0; i < Indicators::kMaxRowKeys; ++i) {
            HWND button = GetDlgItem(dialog, static_cast<int>(firstId + i));
            if (!button)
                continue;
            // Buttons beyond the configured count are hidden, so a count of 0 hides the whole row
            // and never reaches the division below.
            if (i >= count) {
                ShowWindow(button, SW_HIDE);
                continue;
            }
            // Whole pixels only: 1000 pixels over 12 keys gives 83 each, and the last 4 pixels on
            // the right stay empty.
            const int w = width / static_cast<int>(count);
            SetWindowPos(button, nullptr, static_cast<int>(i) * w, y, w, s, SWP_NOZORDER | SWP_NOACTIVATE);
            SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
            ShowWindow(button, SW_SHOWNA);
        }
    };
    if (m_secondRow) {
        row2Top = height - s;
        placeRow(IDC_BAR_SOFTKEY13, m_secondRow, row2Top);
    } else {
        placeRow(IDC_BAR_SOFTKEY13, 0, 0);
    }
    placeRow(IDC_BAR_SOFTKEY1, m_firstRow, row2Top - s);
}

void WindowsIndicators::ApplyLevel(HWND dialog)
{
    if (!m_full)
        return;
    // Levels from 35 up show the supervisor icon and lower ones the user icon, so exactly one of
    // the two is visible.
    const bool supervisor = m_level.load() >= 35;
    ShowWindow(GetDlgItem(dialog, IDC_BAR_USER), supervisor ? SW_HIDE : SW_SHOWNA);
    ShowWindow(GetDlgItem(dialog, IDC_BAR_SUPERVISOR), supervisor ? SW_SHOWNA : SW_HIDE);
}

void WindowsIndicators::ApplyKeyMapLamp(HWND dialog)
{
    if (m_full)
        ShowWindow(GetDlgItem(dialog, IDC_BAR_KEYMAP), m_keyMapLamp.load() ? SW_SHOWNA : SW_HIDE);
}

void WindowsIndicators::OnCommand(HWND dialog, uint32_t id, uint32_t code)
{
    // A press counts when the button gains the focus, and a quick second press arrives as a double
    // click. BN_CLICKED is ignored, since it would send the key of the same press again.
    if (code != BN_DBLCLK && code != BN_SETFOCUS)
        return;
    if (code == BN_SETFOCUS)
        if (PresentationMgr* manager = PresentationMgr::Peek())
            manager->ShowActiveSession();
    if (id == IDC_BAR_KEYPAD) {
        ToggleKeyPad();
    } else if (id == IDC_BAR_USER || id == IDC_BAR_SUPERVISOR) {
        UiService_SendKey(IKEY_SECURITY);
    } else if (const uint16_t key = Indicators::SoftKeyCodeOf(id, m_firstRow)) {
        UiService_SendKey(key);
        // Gaining the focus gives a push button the default-button look; this restores the plain
        // style and redraws it.
        SendMessageW(GetDlgItem(dialog, static_cast<int>(id)), BM_SETSTYLE, BS_PUSHBUTTON | BS_NOTIFY, TRUE);
    }
}

void WindowsIndicators::DrawIcon(const DRAWITEMSTRUCT* item)
{
    if (item->CtlID < IDC_BAR_KEYPAD || item->CtlID > IDC_BAR_KEYMAP)
        return;
    const int w = item->rcItem.right - item->rcItem.left, h = item->rcItem.bottom - item->rcItem.top;
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
    // The icon resources must be numbered in the same order as the controls from IDC_BAR_KEYPAD to
    // IDC_BAR_KEYMAP. The icon is loaded unshared at the size of the control, so it is destroyed
    // after drawing.
    HICON icon = static_cast<HICON>(LoadImageW(GetProgramInstance(),
                                               MAKEINTRESOURCEW(IDI_BAR_FIRST + (item->CtlID - IDC_BAR_KEYPAD)),
                                               IMAGE_ICON, w, h, 0));
    if (!icon)
        return;
    DrawIconEx(item->hDC, item->rcItem.left, item->rcItem.top, icon, w, h, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
}

// Needs room for max + 1 characters and a max of at least 1, because the blank for an empty text
// takes one element before the terminator.
void WindowsIndicators::CopyLabel(const uint16_t* text, wchar_t* out, uint32_t max)
{
    uint32_t i = 0;
    for (; text && i < max && text[i]; ++i)
        out[i] = static_cast<wchar_t>(text[i]);
    if (i == 0)
        out[i++] = L' ';
    out[i] = 0;
}

void WindowsIndicators::SetText(const uint16_t* text)
{
    // Unlike the level and the lamp, a text given while there is no dialog is discarded and does
    // not appear later.
    if (!m_dialog.load())
        return;
    {
        std::lock_guard<std::mutex> hold(m_textLock);
        CopyLabel(text, m_text, kTextChars);
    }
    Post(WM_BAR_TEXT, 0, 0);
}

oslStatus WindowsIndicators::SetSoftKeyLabel(uint32_t n, const uint16_t* text)
{
    if (!m_dialog.load())
        return OSL_SERVICE_UNAVAILABLE;
    // Checked before the label is stored: a number without a button is refused, and n - 1 stays
    // inside the array.
    if (Indicators::SoftKeyButtonOf(n, m_firstRow, m_firstRow + m_secondRow) == 0)
        return OSL_REACHED_LIMIT;
    {
        std::lock_guard<std::mutex> hold(m_textLock);
        CopyLabel(text, m_labels[n - 1], kTextChars);
    }
    Post(WM_BAR_LABEL, n, 0);
    return OSL_OK;
}

}  // namespace

// ---- the service ----

Indicators::Indicators(IndicatorsImplementation* implementation) : UiService("Indicators", implementation) {}

Indicators::~Indicators()
{
    // Waits for an operation in progress to finish; later ones find no instance and do nothing.
    std::lock_guard<std::mutex> hold(s_useLock);
    s_single.Forget(this);
}

Indicators* Indicators::GetInstance(oslStatus* status)
{
    return UiService_GetInstance<Indicators, WindowsIndicators>(s_single, status);
}

Indicators* Indicators::Create(IndicatorsImplementation* implementation)
{
    return new (std::nothrow) Indicators(implementation);
}

Indicators* Indicators::Peek()
{
    return s_single.Existing();
}

void Indicators::SetSecurityLevel(uint32_t level)
{
    WithBar([&](Indicators* bar) { bar->Bar()->SetSecurityLevel(level); });
}

void Indicators::ShowReceiveActivity()
{
    WithBar([](Indicators* bar) { bar->Bar()->ShowReceiveActivity(); });
}

void Indicators::ShowTransmitActivity()
{
    WithBar([](Indicators* bar) { bar->Bar()->ShowTransmitActivity(); });
}

void Indicators::SetKeyMapLamp(bool on)
{
    WithBar([&](Indicators* bar) { bar->Bar()->SetKeyMapLamp(on); });
}

void Indicators::SetText(const uint16_t* text)
{
    WithBar([&](Indicators* bar) { bar->Bar()->SetText(text); });
}

int32_t Indicators::GetHeight()
{
    // Stays 0 when the service does not exist, the same answer as for a service without a dialog.
    int32_t height = 0;
    WithBar([&](Indicators* bar) { height = static_cast<int32_t>(bar->Bar()->GetHeight()); });
    return height;
}

void Indicators::Place(int32_t y, int32_t width)
{
    WithBar([&](Indicators* bar) { bar->Bar()->Place(y, width); });
}

oslStatus Indicators::SetSoftKeyLabel(uint32_t n, const uint16_t* text)
{
    // The answer when there is no service, since WithBar then skips the call.
    oslStatus status = OSL_SERVICE_UNAVAILABLE;
    WithBar([&](Indicators* bar) { status = bar->Bar()->SetSoftKeyLabel(n, text); });
    return status;
}

void Indicators::ToggleKeyPad()
{
    WithBar([](Indicators* bar) { bar->Bar()->ToggleKeyPad(); });
}

void Indicators::MainWindowClosing()
{
    WindowsIndicators* bar = nullptr;
    WithBar([&](Indicators* service) { bar = static_cast<WindowsIndicators*>(service->Bar()); });
    // Not under the use lock: the messages served while waiting may call the bar's operations. The
    // implementation lives until the program exits.
    if (bar)
        bar->MainWindowClosing();
}

void* Indicators::GetDialogWindow()
{
    void* window = nullptr;
    WithBar([&](Indicators* bar) { window = static_cast<WindowsIndicators*>(bar->Bar())->Dialog(); });
    return window;
}

// ---- settings ----

bool Indicators::IsBarEnabled()
{
    return Settings_ReadBool("system.windowproperties.indicators", true);
}

uint32_t Indicators::GetFirstSoftKeyRowCount()
{
    // If row 1 is empty, the keys of row 2 become the first row: settings of 0 and 8 give a first
    // row of 8 and, in GetSecondSoftKeyRowCount, a second row of 0. A second row therefore implies
    // a first.
    const uint32_t first = Settings_ReadUint("system.windowproperties.softkeys.rownum.1", 0);
    return first ? first : Settings_ReadUint("system.windowproperties.softkeys.rownum.2", 0);
}

uint32_t Indicators::GetSecondSoftKeyRowCount()
{
    if (Settings_ReadUint("system.windowproperties.softkeys.rownum.1", 0) == 0)
        return 0;
    return Settings_ReadUint("system.windowproperties.softkeys.rownum.2", 0);
}

uint32_t Indicators::GetSoftKeyCount()
{
    return GetFirstSoftKeyRowCount() + GetSecondSoftKeyRowCount();
}

uint32_t Indicators::GetSoftKeySize()
{
    // Zero without soft keys, which also tells Run to create no font.
    return GetFirstSoftKeyRowCount() ? Settings_ReadUint("system.windowproperties.softkeys.size", 20) : 0;
}

bool Indicators::HasSoftKeys()
{
    return GetSoftKeyCount() != 0;
}

int32_t Indicators::FontHeightForSize(uint32_t size)
{
    static const int32_t kHeights[] = {14, 16, 18, 19, 20, 21, 22, 23};   // 20-24, 25-29, ... 55-59
    if (size < 20)
        return 11;
    if (size >= 60)
        return 25;
    // Each step covers five sizes: 37 gives (37 - 20) / 5 = 3, a height of 19. The two tests above
    // keep the index between 0 and 7.
    return kHeights[(size - 20) / 5];
}

uint16_t Indicators::SoftKeyCodeOf(uint32_t id, uint32_t firstRow)
{
    if (id >= IDC_BAR_SOFTKEY1 && id < IDC_BAR_SOFTKEY13)
        return static_cast<uint16_t>(kFirstSoftKeyCode + (id - IDC_BAR_SOFTKEY1));
    // The second row continues the numbering where the configured first row ends, not at 13. With
    // 8 keys in the first row, the first button of the second row sends kFirstSoftKeyCode + 8, the
    // ninth key.
    if (id >= IDC_BAR_SOFTKEY13 && id < IDC_BAR_SOFTKEY13 + kMaxRowKeys)
        return static_cast<uint16_t>(kFirstSoftKeyCode + firstRow + (id - IDC_BAR_SOFTKEY13));
    return 0;
}

uint32_t Indicators::SoftKeyButtonOf(uint32_t n, uint32_t firstRow, uint32_t count)
{
    // A total above kMaxSoftKeys gives 0 for every n, so callers can use n - 1 as an index into
    // the label array.
    if (n < 1 || n > count || count > kMaxSoftKeys)
        return 0;
    // Runs opposite to SoftKeyCodeOf: with a first row of 8, n = 8 is the eighth button of the
    // first row and n = 9 is IDC_BAR_SOFTKEY13.
    return n <= firstRow ? IDC_BAR_SOFTKEY1 - 1 + n : IDC_BAR_SOFTKEY13 - 1 + (n - firstRow);
}
