/*
 * Gives each UI service a thread that runs its implementation, and gives the pop-up tools a loop
 * that other threads can wake. A service forwards start, stop and run to its implementation. In
 * the runner, the stop and show flags say why the loop was woken and the named event does the
 * waking, so a flag is always written before the event is set. The event handle is shared under a
 * mutex.
 */
#include "frontend/UiService.h"

#include "foundation/audio/WinAudioTask.h"
#include "frontend/keyboard/KeyboardMgr.h"

UiService::UiService(const char* name, Implementation* implementation)
    : oslThread(oslThread::PriorityNormal, 0, name), m_implementation(implementation)
{
}

UiService::~UiService()
{
    delete m_implementation;
}

oslStatus UiService::Start()
{
    if (GetControl() == nullptr)
        return OSL_OUT_OF_MEMORY;
    if (GetControl()->IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    // Must precede the thread's start: a runner whose stop flag is still set from an earlier End
    // would leave its loop before the first wait.
    if (m_implementation)
        m_implementation->Rearm();
    return GetControl()->Start(this);
}

oslStatus UiService::End()
{
    if (!IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    // Joining first would wait for a thread that nothing has yet asked to leave.
    if (m_implementation)
        m_implementation->Stop();
    return GetControl()->Join();
}

uint32_t UiService::Main()
{
    return m_implementation ? m_implementation->Run() : 0;
}

uint32_t PopupDialogRunner::Run(const wchar_t* eventName, void (*runDialog)(void* context), void* context)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, eventName);
    if (event == nullptr)
        return 1;
    // A show requested before the event existed found nothing to set: it is served now.
    {
        std::lock_guard<std::mutex> hold(m_eventLock);
        m_event = event;
    }
    if (m_showRequested.load())
        SetEvent(event);
    while (!m_stop.load(std::memory_order_acquire)) {
        WaitForSingleObject(event, INFINITE);
        // Reset before the flags are read: a request arriving later sets the event again and costs
        // at most one empty pass. A reset after the reads could wipe out a wake whose flag was not
        // yet seen.
        ResetEvent(event);
        if (m_stop.load(std::memory_order_acquire))
            break;
        // Several requests made before this point collapse into one dialog run.
        if (m_showRequested.exchange(false))
            runDialog(context);
    }
    {
        // Closing under the lock means Wake signals either a live handle or none.
        std::lock_guard<std::mutex> hold(m_eventLock);
        m_event = nullptr;
        CloseHandle(event);
    }
    return 0;
}

void PopupDialogRunner::Stop()
{
    m_stop.store(true);
    m_showRequested.store(false);
    if (HWND dialog = m_dialog.load(std::memory_order_acquire))
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    Wake();
}

void PopupDialogRunner::Show()
{
    // No request is recorded for an open dialog, so it does not run a second time once closed.
    if (HWND dialog = m_dialog.load(std::memory_order_acquire)) {
        PostMessageW(dialog, WM_OLV_POPUP_FRONT, 0, 0);
        return;
    }
    m_showRequested.store(true);
    Wake();
}

void PopupDialogRunner::Wake()
{
    std::lock_guard<std::mutex> hold(m_eventLock);
    if (m_event)
        SetEvent(m_event);
}

void PopupDialogRunner::DialogOpened(HWND dialog)
{
    m_dialog.store(dialog, std::memory_order_release);
    // Stop may have looked for the dialog just before it was stored.
    if (m_stop.load(std::memory_order_acquire))
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

void PopupDialogRunner::DialogClosed()
{
    m_dialog.store(nullptr, std::memory_order_release);
}

bool PopupDialogRunner::HandleMessage(HWND dialog, UINT message)
{
    if (message != WM_OLV_POPUP_FRONT)
        return false;
    SetForegroundWindow(dialog);
    SetActiveWindow(dialog);
    SetFocus(dialog);
    return true;
}

oslStatus UiService_SendKey(uint16_t code)
{
    KeyboardMgr* keyboard = KeyboardMgr::Peek();
    return keyboard ? keyboard->SendKey(code, false) : OSL_SERVICE_UNAVAILABLE;
}

void UiService_PlaySound(int32_t sound)
{
    oslStatus status = OSL_OK;
    if (WinAudioTask* audio = WinAudioTask::GetInstance(&status); audio && status == OSL_OK)
        audio->Play(sound);
}
