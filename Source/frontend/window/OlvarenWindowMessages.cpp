// The session's message queue and its handlers: show, hide and move the window, end the loop, and hand keys,
// touches, scans and serial input to the session, after the window has taken the view and font-tuning keys.
#include "frontend/window/OlvarenWindowInternal.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// KEY_LEFT and KEY_SHIFT_DOWN serve only as the two ends of a range in IsWindowKey, so the codes
// between them count as well.
enum : uint16_t {
    KEY_FONT_TUNING = 0xE042,
    KEY_PAN_LEFT = 0xE04B,
    KEY_PAN_RIGHT = 0xE04C,
    KEY_PAN_UP = 0xE04D,
    KEY_PAN_DOWN = 0xE04E,
    KEY_LEFT = 0xE073,
    KEY_SHIFT_DOWN = 0xE07A,
    KEY_COMMIT_TUNING = 0xE09F,
    KEY_CYCLE_FONT = 0xE0A9,
};

}  // namespace

oslStatus OlvarenWindow::QueueMsg(oslMessage* msg)
{
    // The lock covers both the test and the queueing. The shutdown handler clears the flag under
    // the same lock, so no message can slip into the queue after that.
    std::lock_guard<std::mutex> hold(m_acceptLock);
    if (!m_accepting.load())
        return OSL_MESSAGE_UNDELIVERABLE;
    return oslReceiver::QueueMsg(msg);
}

oslStatus OlvarenWindow::EnableMessages()
{
    std::lock_guard<std::mutex> hold(m_acceptLock);
    // A shutdown requested first wins: m_closing stays set until RunMessageLoop returns, and until
    // then the queue cannot be opened again.
    if (m_closing.load())
        return OSL_ERROR;
    m_accepting.store(true);
    return OSL_OK;
}

void OlvarenWindow::RunMessageLoop()
{
    // The flag is tested only between messages, so the handler that clears it finishes first and
    // this loop takes nothing queued behind it. If messages were not enabled beforehand, the loop
    // returns at once.
    while (m_accepting.load())
        ProcessNextMsg();
    m_closing.store(false);
}

oslStatus OlvarenWindow::RequestShutdown()
{
    // Set before the message is sent, so that EnableMessages cannot reopen the queue while the
    // shutdown is under way.
    m_closing.store(true);
    ShutdownMsg* msg = new (std::nothrow) ShutdownMsg;
    if (!msg)
        return OSL_OUT_OF_MEMORY;
    const oslStatus status = msg->Send(static_cast<ShutdownMsg::Receiver*>(this));
    // A message that was not sent still belongs to this method; one that was sent is deleted by
    // its handler. With no handler to run, the flag is cleared here instead.
    if (status != OSL_OK) {
        delete msg;
        std::lock_guard<std::mutex> hold(m_acceptLock);
        m_accepting.store(false);
    }
    return status;
}

oslStatus OlvarenWindow::Handle(ShutdownMsg* msg)
{
    if (!msg)
        return OSL_ERROR;
    delete msg;
    std::lock_guard<std::mutex> hold(m_acceptLock);
    m_accepting.store(false);
    return OSL_OK;
}

oslStatus OlvarenWindow::Handle(WindowingMsg* msg)
{
    if (!msg)
        return OSL_ERROR;
    // The fields are copied out first because the message is deleted before the wait, which leaves
    // every later return free of clean-up.
    const int32_t command = msg->GetCommand();
    const int32_t x = msg->GetX(), y = msg->GetY(), w = msg->GetWidth(), h = msg->GetHeight();
    delete msg;
    HWND window = nullptr;
    // At most 20 waits of 100 ms, about 2 seconds, and none once m_endWindow is set. A signalled
    // event with no window means creation failed and ends the wait early. The request is then
    // dropped with OSL_OK.
    for (int attempt = 0; attempt < 20 && !m_endWindow.load(); ++attempt) {
        window = static_cast<HWND>(m_window.load());
        if (window)
            break;
        // The window thread may still be creating the window; it sets the event once it exists or gave up.
        if (m_windowReady && WaitForSingleObject(static_cast<HANDLE>(m_windowReady), 100) == WAIT_OBJECT_0 &&
            !m_window.load())
            break;
    }
    if (!window)
        return OSL_OK;
    // These calls wait for the window thread; the session thread holds no lock of the window here.
    switch (command) {
    case WindowingMsg::Show:
        ShowWindow(window, SW_SHOW);
        PostMessageW(window, OLV_WM_TAKE_FOCUS, 0, 0);
        break;
    case WindowingMsg::Hide:
        ShowWindow(window, SW_HIDE);
        break;
    case WindowingMsg::MoveResize:
        // The stacking order and the active window stay as they are, but SWP_SHOWWINDOW makes a
        // hidden window visible, so a move also shows it.
        SetWindowPos(window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        InvalidateRect(window, nullptr, FALSE);
        break;
    default:
        break;
    }
    return OSL_OK;
}

bool OlvarenWindow::IsWindowKey(uint16_t key) const
{
    switch (key) {
    case KEY_FONT_TUNING:
    case KEY_PAN_LEFT:
    case KEY_PAN_RIGHT:
    case KEY_PAN_UP:
    case KEY_PAN_DOWN:
    case KEY_CYCLE_FONT:
        return true;
    default:
        // Only during font tuning does the range 0xE073 to 0xE07A belong to the window: 0xE075
        // goes to the session with tuning off and to the window with it on. KEY_COMMIT_TUNING is
        // absent because the key handler tests it before calling this.
        return m_fontTuning.load() && key >= KEY_LEFT && key <= KEY_SHIFT_DOWN;
    }
}

oslStatus OlvarenWindow::Handle(KeyMsg* msg)
{
    if (!msg)
        return OSL_ERROR;
    const uint16_t key = msg->GetKey();
    delete msg;
    // Echoed before the key is sorted, so keys the window keeps for itself are reported too.
    WindowServices::EchoKey(static_cast<int32_t>(m_slot), m_name ? m_name : "", key, IsSecretInput());
    if (key == KEY_COMMIT_TUNING) {
        // The key is used up even when tuning is off; the session does not see it in either case.
        if (m_fontTuning.load())
            CommitFontTuning();
        return OSL_OK;
    }
    if (IsWindowKey(key)) {
        // The tuning flag belongs to this thread, so that the keys right behind the switch already see it; the
        // rest (view, fonts, bar text) is the window thread's.
        if (key == KEY_FONT_TUNING)
            m_fontTuning.store(!m_fontTuning.load());
        PostToWindow(OLV_WM_WINDOW_KEY, key, 0);
        return OSL_OK;
    }
    if (m_frozen.load())
        InvalidateAll(false);
    KeyReceiver(key);
    return OSL_OK;
}

void OlvarenWindow::CommitFontTuning()
{
    // The fitted values must include every refit asked for before this key.
    SyncWithWindowThread();
    uint16_t face[kFaceChars + 1];
    const uint32_t length = GetFontName(face, kFaceChars + 1);
    // All four values are saved before the single commit at the end, which therefore covers them
    // together.
    SaveVisibleRowCol(m_visibleRows.load(), m_visibleCols.load());
    SaveFontName(face, length);
    SaveNormalFontWeight(m_normalWeight.load());
    SaveBoldFontWeight(m_boldWeight.load());
    WindowServices::CommitConfiguration();
}

oslStatus OlvarenWindow::Handle(TouchMsg* msg)
{
    if (!msg)
        return OSL_ERROR;
    const int32_t x = msg->GetX(), y = msg->GetY();
    delete msg;
    WindowServices::EchoTouch(static_cast<int32_t>(m_slot), m_name ? m_name : "", x, y);
    // The receiver takes the row first, while the message holds x (column) first. PostTouch(5, 12)
    // builds TouchMsg(12, 5), which arrives here as TouchReceiver(5, 12).
    TouchReceiver(static_cast<uint32_t>(y), static_cast<uint32_t>(x));
    return OSL_OK;
}

oslStatus OlvarenWindow::Handle(ScannerMsg* msg)
{
    if (!msg)
        return OSL_ERROR;
    if (WindowServices::ScannerEcho()) {
        const int32_t length = msg->GetLength();
        // One extra byte for the terminating NUL. Failing to get this copy costs only the debug
        // line; the scan itself is still delivered below.
        char* text = new (std::nothrow) char[length + 1];
        if (text) {
            for (int32_t i = 0; i < length; ++i)
                text[i] = static_cast<char>(msg->GetData()[i] & 0xFF);
            text[length] = 0;
            WindowServices::Print("Scanner Input to %d.%s: %s", static_cast<int>(m_slot), m_name ? m_name : "", text);
            delete[] text;
        } else {
            WindowServices::Print("Error: Could not display scan debug.");
        }
    }
    ScanReceiver(reinterpret_cast<const uint16_t*>(msg->GetData()), static_cast<uint32_t>(msg->GetLength()));
    // Deleted only now, because ScanReceiver was given a pointer obtained from the message.
    delete msg;
    return OSL_OK;
}

oslStatus OlvarenWindow::Handle(SerialInputMsg* msg)
{
    if (!msg)
        return OSL_ERROR;
    uint8_t* data = nullptr;
    // A failed read skips the receiver, and its status is returned once the message is deleted.
    const oslStatus status = msg->GetData(&data, false);
    if (status == OSL_OK)
        SerialReceiver(msg->GetHandle(), data, msg->GetLength());
    delete msg;
    return status;
}

void OlvarenWindow::PostTouch(uint32_t row, uint32_t col)
{
    TouchMsg* msg = new (std::nothrow) TouchMsg(static_cast<int32_t>(col), static_cast<int32_t>(row));
    if (msg && msg->Send(static_cast<TouchMsg::Receiver*>(this)) != OSL_OK)
        delete msg;
}

// Without a scanner task the call has no effect; m_scannerWanted keeps the wish for the next call.
void OlvarenWindow::ApplyScannerState() { WindowServices::EnableAllScanners(m_scannerWanted.load()); }

oslStatus OlvarenWindow::NotifyVoice(uint32_t kind, uint32_t a, uint32_t b)
{
    // Both values share one parameter, a in the upper 16 bits and b in the lower: a = 3 and b = 5
    // give 0x00030005. Bits above the low 16 of either are lost.
    PostToWindow(OLV_WM_VOICE, kind, static_cast<intptr_t>(((a & 0xFFFF) << 16) | (b & 0xFFFF)));
    return OSL_OK;
}
