/*
 * Runs a terminal session on its own thread and ties it to a window, a radio connection, timers,
 * the console, a serial port and a second thread for host messages. Main creates the objects,
 * starts the session and the host thread, then handles messages until shutdown or a restart, which
 * rebuilds the objects on the same thread. The host thread works with the session mutex held and
 * gives it up while it waits for a message; timers, keys, scans, touches, serial data and console
 * commands take the mutex in turn. They are accepted while m_runStateShared is 1; 3 asks for a
 * restart.
 */
#include "vorn/OpenVorn.h"
#include "foundation/osl/oslLockOrder.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/audio/WinAudioTask.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/serial/oslSerialTask.h"
#include "vorn/VornSerialTaskLink.h"

namespace {

// One hook serves all sessions in the process; being atomic, it can be swapped while another
// thread is logging.
std::atomic<OpenVorn::LogHook> s_logHook{nullptr};

}  // namespace

// Null turns the hook off. A thread that has already loaded the old pointer may still call it
// after this returns, so the old function must stay callable.
void OpenVorn::SetLogHook(LogHook hook)
{
    s_logHook.store(hook);
}

// ---- construction ---------------------------------------------------------------------------------------

OpenVorn::OpenVorn(oslStatus* status, const SessionParams& params)
    : oslThread(oslThread::PriorityNormal, 0, "OpenVorn"),
      OlvarenWindow(status, static_cast<uint32_t>(params.slot), params.name),
      m_slot(params.slot),
      m_random(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()))
{
    // A pid of 0 is the default session 't'.
    m_pid = params.pid ? params.pid : 't';
    std::snprintf(VornTerminal::m_name, sizeof VornTerminal::m_name, "%.19s", params.name);
    // Sessions with different pids get different console names; the default session keeps the name
    // as it was initialised.
    if (m_pid != 't')
        m_consoleName[3] = static_cast<char>(m_pid);
    // The window base class reports through the same status, so a failure there ends construction
    // before the semaphore and host thread are made.
    if (*status != OSL_OK)
        return;
    oslStatus s = OSL_OK;
    m_threadStarted = oslBinarySemaphore::Create(&s);
    m_hostThread = new (std::nothrow) HostThread(this);
    if (m_threadStarted == nullptr || m_hostThread == nullptr || GetControl() == nullptr)
        *status = OSL_OUT_OF_MEMORY;
}

// The order matters. End stops the threads while their objects exist, and the window closes while
// this class can still take its callbacks. The host thread object goes before ReleaseObjects,
// because its destructor may still use the receiver.
OpenVorn::~OpenVorn()
{
    End();
    CloseWindowBeforeDestruction();
    delete m_hostThread;
    delete m_threadStarted;
    ReleaseObjects();
}

// Creates the window, enables messages, then starts the session thread and waits until Main
// signals. OSL_OK therefore means that the thread runs, not that its objects or configuration are
// good: Main checks those after the signal and may still leave.
oslStatus OpenVorn::Start()
{
    oslStatus status = OlvarenWindow::Create(kStartRows, kStartColumns);
    if (status != OSL_OK)
        return status;
    status = EnableMessages();
    if (status != OSL_OK)
        return status;
    if (GetControl() == nullptr || m_threadStarted == nullptr)
        return OSL_OUT_OF_MEMORY;
    status = GetControl()->Start(this);
    if (status != OSL_OK)
        return status;
    return m_threadStarted->Wait();
}

// Called from a thread other than the session's, because it ends by joining that one. If the
// window won't close it returns OSL_TIMED_OUT with the session thread still running. m_ending is
// set first so that Main leaves its loop even when a restart was requested at the same moment.
oslStatus OpenVorn::End()
{
    if (!oslThread::IsRunning())
        return OSL_ACCESS_DENIED;
    m_ending = true;
    // The window thread first: it hands the session input, and the voice add-on reaches the session through it.
    if (CloseWindow() != OSL_OK)
        return OSL_TIMED_OUT;
    EndHostThread();
    RequestShutdown();
    return GetControl()->Join();
}

bool OpenVorn::HasLiveThreads() const
{
    return oslThread::IsRunning() || IsWindowThreadRunning() || (m_hostThread != nullptr && m_hostThread->IsRunning());
}

// ---- the session thread -----------------------------------------------------------------------------------

uint32_t OpenVorn::Main()
{
    m_runState = 0;
    m_runStateShared = 0;
    // Signalled before the objects exist, so Start doesn't wait for them. Input that arrives in
    // the meantime is turned away because the shared state is still 0.
    if (m_threadStarted->Signal() != OSL_OK)
        Report("OpenVorn::Main", "Failed to signal threadStartedSemaphore");
    if (!CreateObjects()) {
        Report("Main", "Could not initialize objects");
        ReleaseObjects();
        return 0;
    }
    tpman_init();
    if (!CheckConfiguration()) {
        ReleaseObjects();
        return 0;
    }
    if (m_console->RegisterApplication(m_consoleName, true, this) == OSL_OK)
        m_consoleRegistered = true;
    else
        Report("Main", "Could not register with console");

    for (;;) {
        // State 0 is the first pass and 3 a restart; both need a new session. The state becomes 1
        // after the host thread has started, and from then on the receivers let input through.
        if (m_runStateShared.load() == 0 || m_runStateShared.load() == 3) {
            StartSession();
            if (StartHostThread() != OSL_OK) {
                Report("Main", "Could not start host thread");
                break;
            }
            m_runState = 1;
            m_runStateShared = 1;
            m_startCount.fetch_add(1);
        }
        RunMessageLoop();
        // The loop returns for a restart as well as for an end. State 3 without m_ending means
        // restart; anything else falls through to the final cleanup.
        if (m_runStateShared.load() != 3 || m_ending)
            break;
        // Restart: fresh objects, the configuration as it is now, the host thread again.
        if (EnableMessages() != OSL_OK) {
            Report("Main", "Could not restart OSL Msg Handler.");
            break;
        }
        m_runStateShared = 3;
        // Joins the host thread before ReleaseObjects deletes the mutex and the receiver which
        // that thread uses.
        EndHostThread();
        ReleaseObjects();
        Reinitialise();
        if (!CreateObjects()) {
            Report("Main", "Could not initialize objects");
            break;
        }
        tpman_init();
        if (!CheckConfiguration())
            break;
    }
    // Every break out of the loop comes here, including those where the host thread never started
    // or has already been joined; ending it again then does nothing.
    EndHostThread();
    if (m_consoleRegistered && m_console)
        m_console->UnregisterApplication(this);
    m_consoleRegistered = false;
    Reinitialise();
    ReleaseObjects();
    m_runStateShared = 0;
    return 0;
}

// Stops at the first failure and leaves what it has made so far; Main then calls ReleaseObjects to
// free it.
bool OpenVorn::CreateObjects()
{
    oslStatus s = OSL_OK;
    m_mutex = oslMutex::Create(&s, OSL_LOCK_SESSION, "Vorn session");
    if (m_mutex == nullptr)
        return false;
    // Both tables are indexed by timer id, so their order must follow VornTimerId. The entry at
    // index 3, the autoreply timer, is the one that repeats.
    static const int32_t modes[VORN_TIMER_COUNT] = {oslTimer::OneShot, oslTimer::OneShot, oslTimer::OneShot,
                                                    oslTimer::Periodic, oslTimer::OneShot, oslTimer::OneShot};
    static const uint32_t periods[VORN_TIMER_COUNT] = {VORN_NEXT_MS, VORN_RESET_MS, VORN_DATE_MS,
                                                       VORN_AUTOREPLY_MS, VORN_STATUS_MS, VORN_RESPONSE_MS};
    for (int i = 0; i < VORN_TIMER_COUNT; ++i) {
        s = OSL_OK;
        m_timers[i] = new (std::nothrow) oslTimer(&s, this, modes[i], periods[i]);
        if (m_timers[i] == nullptr || s != OSL_OK)
            return false;
    }
    m_radio = new (std::nothrow) RmanSession;
    if (m_radio == nullptr)
        return false;
    m_radio->Init();
    s = OSL_OK;
    m_receiver = new (std::nothrow) TermRmanReceiver(&s, m_pid, &OpenVorn::ReceiverLog, this);
    if (m_receiver == nullptr || s != OSL_OK)
        return false;
    s = OSL_OK;
    // The audio status is not checked, since PlaySound copes with a null task; the console is the
    // one shared task whose absence fails the call. These instances are not owned here, so
    // ReleaseObjects leaves them alone.
    m_audio = WinAudioTask::GetInstance(&s);
    s = OSL_OK;
    m_serial = oslSerialTask::GetInstance(&s);
    m_serialLink = new (std::nothrow) VornSerialTaskLink(m_serial, this);
    if (m_serialLink == nullptr)
        return false;
    m_portLink = m_serialLink;
    s = OSL_OK;
    m_console = oslConsoleTask::GetInstance(&s);
    return m_console != nullptr;
}

// Can be called repeatedly, as Main and the destructor both do, because each pointer is cleared
// after its delete. The host thread must have ended first. Serial and printing shut down while
// m_portLink still points to the link.
void OpenVorn::ReleaseObjects()
{
    StopWatches();
    SerialDeInit();
    PrintDeInit();
    m_portLink = nullptr;
    delete m_serialLink;
    m_serialLink = nullptr;
    if (m_radio) {
        if (m_radioOpen)
            m_radio->Close();
        m_radioOpen = false;
        delete m_radio;
        m_radio = nullptr;
    }
    for (oslTimer*& t : m_timers) {
        delete t;
        t = nullptr;
    }
    // The connection is closed: nobody calls the receiver any more.
    delete m_receiver;
    m_receiver = nullptr;
    delete m_mutex;
    m_mutex = nullptr;
}

// Runs on the session thread without the mutex: the host thread hasn't started yet, and the
// receivers refuse input until the state is 1. It reads the configuration again before applying
// it.
void OpenVorn::StartSession()
{
    CheckConfiguration();
    ApplyCharset(static_cast<uint16_t>(m_cfg.charset));
    StartSessionCore();
    SetDefaultColours(m_cfg.colourForeground, m_cfg.colourBackground);
    SetScreenSize(VornTerminal::m_rows, m_columns);
    if (m_cfg.fontName[0])
        SetFontName(m_cfg.fontName);
    SetNormalFontWeight(m_cfg.fontWeightNormal);
    SetBoldFontWeight(m_cfg.fontWeightBold);
    SetVisibleRowCol(m_cfg.fontRows, m_cfg.fontCols);
    SetBidiMode(false, false, m_cfg.bidiEnabled, m_cfg.bidiRtl);
    CreateStatusArea(1);
    HideStatusArea();
    SetTeletypeControls(OLV_TTY_TAB | OLV_TTY_BELL);
    SetWrapFlags(0);
    SetTeletypeCharset(VORN_CHARSET_UTF16);
    // The configuration counts soft keys from 0 and the window from 1, so softKeyLabels[0] goes to
    // key 1.
    for (uint32_t n = 0; n < VORN_SOFTKEYS_CONFIGURED; ++n)
        if (m_cfg.softKeyLabelSet[n])
            SetSoftKeyLabel(n + 1, m_cfg.softKeyLabels[n]);
    if (m_cfg.anchorEnabled)
        SetViewAnchor(m_cfg.anchorX, m_cfg.anchorY);
    if (m_cfg.printer != 0)
        PrintInit(m_cfg.printer);
    // Bit 0 stands for input and bit 1 for output: both give 3, output alone gives 2, and 0 leaves
    // the serial port unopened.
    const uint32_t kind = (m_cfg.serialIn ? 1u : 0u) | (m_cfg.serialOut ? 2u : 0u);
    if (kind)
        SerialInit(kind, m_cfg.serialPort);
    // Starting from unlocked keeps a lock left by the session before a restart from influencing
    // SetLock.
    m_lock = VORN_UNLOCKED;
    SetLock(VORN_LOCK_B);
}

// ---- the host thread ----------------------------------------------------------------------------------------

OpenVorn::HostThread::HostThread(OpenVorn* session)
    : oslThread(oslThread::PriorityNormal, 0, "OpenVorn::HostThread"), m_session(session)
{
    oslStatus s = OSL_OK;
    m_started = oslBinarySemaphore::Create(&s);
}

OpenVorn::HostThread::~HostThread()
{
    End();
    delete m_started;
}

oslStatus OpenVorn::HostThread::Start()
{
    if (GetControl() == nullptr || m_started == nullptr)
        return OSL_OUT_OF_MEMORY;
    // Cleared before the thread starts, so that a stop from the previous run doesn't end the new
    // one at its first wait. A failed start sets it again.
    m_stopped = false;
    oslStatus s = GetControl()->Start(this);
    if (s != OSL_OK) {
        m_stopped = true;
        return s;
    }
    return m_started->Wait();
}

// The flag is set before the wake, so the thread finds it when it comes out of GetNextMsg; the
// exchange lets just the first caller inject the wake. The caller must not hold the session mutex:
// the woken thread has to take it once more before it can finish, and the join would wait forever.
oslStatus OpenVorn::HostThread::End()
{
    if (!m_stopped.exchange(true) && m_session->m_receiver)
        m_session->m_receiver->InjectWake();
    if (IsRunning())
        return GetControl()->Join();
    return OSL_OK;
}

uint32_t OpenVorn::HostThread::Main()
{
    if (m_started->Signal() != OSL_OK)
        m_session->Report("HostThread::Main", "Failed to signal threadStartedSemaphore");
    m_session->HostMain();
    return 0;
}

oslStatus OpenVorn::StartHostThread()
{
    std::lock_guard<std::mutex> hold(m_hostControl);
    return m_hostThread->Start();
}

// End on the owner's thread and Main on the session thread may get here together; m_hostControl
// lets one finish its join before the other looks.
void OpenVorn::EndHostThread()
{
    std::lock_guard<std::mutex> hold(m_hostControl);
    if (m_hostThread)
        m_hostThread->End();
}

void OpenVorn::HostMain()
{
    if (m_mutex->Lock() != OSL_OK) {
        Report("vorn", "Failed to enter mutex when starting host thread");
        RequestRestart();
        return;
    }
    m_hostHoldsMutex = true;
    m_stopHost = false;
    SuspendCursorTracking();
    HostThreadBody();
    // WaitHostMessage returns false with the mutex already released, so the flag decides whether
    // there is still something to unlock.
    if (m_hostHoldsMutex) {
        m_hostHoldsMutex = false;
        m_mutex->Unlock();
    }
}

// Called by the host thread with the session mutex held. On true the mutex is held again and the
// buffer in out belongs to the caller, who must free it with delete[]. On false the mutex is not
// held and nothing is handed over.
bool OpenVorn::WaitHostMessage(VornHostMessage* out)
{
    ResumeCursorTracking();
    m_hostHoldsMutex = false;
    m_mutex->Unlock();
    // The wait happens with the mutex free; this is the gap in which keys, timers and commands get
    // their turn.
    TermRmanReceiver::Msg* msg = m_receiver->GetNextMsg();
    if (m_mutex->Lock() != OSL_OK) {
        Report("vornrcv", "Failed to enter mutex in after getting host message");
        Report("vornrcv", "Programming error!  Not called by host thread!");
        if (msg) {
            delete[] msg->buffer;
            delete msg;
        }
        RequestRestart();
        return false;
    }
    m_hostHoldsMutex = true;
    SuspendCursorTracking();
    // Checked again after the wait, because a stop may have come with or just before a message;
    // that message is then dropped along with its buffer.
    if (m_hostThread->IsStopped() || msg == nullptr) {
        m_hostHoldsMutex = false;
        m_mutex->Unlock();
        if (msg) {
            delete[] msg->buffer;
            delete msg;
        }
        return false;
    }
    out->type = msg->type;
    out->buffer = msg->buffer;
    out->length = msg->length;
    // Frees the message object alone, as its buffer has just passed to the caller.
    delete msg;
    return true;
}

void OpenVorn::WakeHostThread()
{
    if (m_receiver)
        m_receiver->InjectWake();
}

// The state is set before the shutdown request. The other way round, Main could leave its message
// loop, still read 1 and end the session instead of restarting it.
void OpenVorn::RequestRestart()
{
    m_runState = 3;
    m_runStateShared = 3;
    RequestShutdown();
}

// ---- the connection ------------------------------------------------------------------------------------------

oslStatus OpenVorn::RadioSend(const uint8_t* bytes, uint32_t count)
{
    if (m_radio == nullptr || !m_radioOpen)
        return OSL_NOT_READY;
    return m_radio->Send(RMAN_MSG_SESSION, reinterpret_cast<const char*>(bytes), static_cast<int>(count));
}

uint32_t OpenVorn::RadioConfirmations()
{
    return m_receiver ? m_receiver->Confirmations() : 0;
}

oslStatus OpenVorn::RadioReopen()
{
    if (m_radio == nullptr || m_receiver == nullptr)
        return OSL_NOT_READY;
    if (m_radioOpen)
        m_radio->Close();
    m_radioOpen = false;
    // The pid doubles as the connection index: the default session 't' opens index 116.
    const int index = m_pid;
    oslStatus s = m_radio->Open(index, RMAN_APP_VORN, 3, m_receiver);
    m_radioOpen = s == OSL_OK;
    return s;
}

// A static function, so the receiver can hold it as a plain pointer; owner is the this pointer
// passed in CreateObjects.
void OpenVorn::ReceiverLog(void* owner, const char* function, const char* text)
{
    static_cast<OpenVorn*>(owner)->LogLine(text);
}

// ---- timers, sounds, clock, log ------------------------------------------------------------------------

void OpenVorn::StartTimer(VornTimerId timer, uint32_t ms)
{
    oslTimer* t = timer >= 0 && timer < VORN_TIMER_COUNT ? m_timers[timer] : nullptr;
    if (t == nullptr)
        return;
    // Stopping first makes a running timer begin again with the new period. A period of 0 is
    // raised to 1 ms, and a failed start is fatal just for the NEXT timer.
    t->Stop();
    t->SetPeriod(ms ? ms : 1);
    if (t->Start() != OSL_OK && timer == VORN_TIMER_NEXT)
        Fatal("start next timer failed");
}

void OpenVorn::StopTimer(VornTimerId timer)
{
    oslTimer* t = timer >= 0 && timer < VORN_TIMER_COUNT ? m_timers[timer] : nullptr;
    if (t)
        t->Stop();
}

void OpenVorn::PlaySound(int32_t sound)
{
    if (m_audio)
        m_audio->Play(sound);
}

// The steady clock doesn't jump when the system time is changed; its values are good for
// differences, not as a time of day.
uint64_t OpenVorn::NowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The console gets a line break added, the hook gets the text without one. Loading the hook once
// into a local keeps it from turning null between the test and the call.
void OpenVorn::LogLine(const char* text)
{
    if (m_console)
        m_console->Print("%s\n", text);
    if (LogHook hook = s_logHook.load())
        hook(text);
}

// Printing through "%s" keeps percent signs in the text from being read as format directives.
void OpenVorn::ConsoleText(const char* text)
{
    if (m_console)
        m_console->Print("%s", text);
    if (LogHook hook = s_logHook.load())
        hook(text);
}

void OpenVorn::NotifyCursor()
{
    NotifyVoice(0, m_cursorColumn, VornTerminal::m_cursorRow);
}

void OpenVorn::NotifyScreen()
{
    NotifyVoice(1, m_cursorColumn, VornTerminal::m_cursorRow);
}

// ---- drawing -------------------------------------------------------------------------------------------------

void OpenVorn::SetCursor(uint32_t row, uint32_t column)
{
    // The window takes the column first, so the arguments change places here.
    SetCursorIndex(column, row);
}

void OpenVorn::DefaultColours()
{
    SetForegroundColour(GetDefaultForegroundColour());
    SetBackgroundColour(GetDefaultBackgroundColour());
}

// The window's own width wins when it isn't 0. Otherwise the Unicode table decides, with anything
// below 2 counted as one cell, so a table width of 0 still gives 1. A filler keeps its 0.
uint32_t OpenVorn::CharCellWidth(uint16_t ch)
{
    const uint32_t cells = GetCharCellWidth(ch);
    if (cells != 0 || ch == OLV_FILLER)
        return cells;
    const int own = UnicodeProperties_CharWidth(ch);
    return own > 1 ? static_cast<uint32_t>(own) : 1;
}

// Chooses where later WriteChars and WriteRepeatedChar calls go. With 24 rows, rows 0 to 23 are on
// the screen, while row 24 or beyond selects the status line and places its cursor in row 0.
void OpenVorn::SetWritePosition(uint32_t column, uint32_t row)
{
    m_writeStatus = row >= VornTerminal::m_rows;
    if (m_writeStatus)
        SetStatusCursor(IsStatusCursorActive(), 0, column);
    else
        SetCursorIndex(column, row);
}

void OpenVorn::WriteRepeatedChar(uint16_t ch, uint32_t count)
{
    if (m_writeStatus) {
        uint16_t run[64];
        for (uint16_t& c : run)
            c = ch;
        // Writes the run in pieces of at most 64: a count of 150 goes out as 64, 64 and 22.
        while (count > 0) {
            const uint32_t n = count > 64 ? 64 : count;
            WriteStatusText(run, n);
            count -= n;
        }
        return;
    }
    RepeatChar(0, ch, count);
}

void OpenVorn::WriteChars(const uint16_t* text, uint32_t count)
{
    if (text == nullptr || count == 0)
        return;
    if (m_writeStatus) {
        WriteStatusText(text, count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        WriteChar(0, text[i]);
}

// ---- messages (session thread) ----------------------------------------------------------------------------

bool OpenVorn::LockSession(const char* function)
{
    // On true the caller must call UnlockSession; on false it must not, and a restart has already
    // been requested.
    if (m_mutex && m_mutex->Lock() == OSL_OK)
        return true;
    Report(function, "Failed to enter mutex");
    RequestRestart();
    return false;
}

// Takes ownership of the message and deletes it on each path.
oslStatus OpenVorn::Handle(oslTimer::TimeoutMsg* msg)
{
    if (m_runStateShared.load() != 1) {
        Report("Handle(TimeoutMsg)", "Did not handle msg");
        delete msg;
        return OSL_ACCESS_DENIED;
    }
    if (!LockSession("Handle(TimeoutMsg)")) {
        delete msg;
        return OSL_ACCESS_DENIED;
    }
    // The message is matched to its timer by the timer object; one that matches none of the
    // current timers is dropped without effect.
    for (int i = 0; i < VORN_TIMER_COUNT; ++i) {
        if (msg->IsFrom(m_timers[i])) {
            OnTimer(static_cast<VornTimerId>(i));
            break;
        }
    }
    UnlockSession();
    delete msg;
    return OSL_OK;
}

oslStatus OpenVorn::Handle(ConsoleCommandMsg* msg)
{
    if (m_runStateShared.load() != 1) {
        ConsoleText("Could not process command: Vorn is shutting down\n");
        Report("Handle(ConsoleCommandMsg)", "Did not handle msg");
        delete msg;
        return OSL_ACCESS_DENIED;
    }
    // Takes the mutex directly instead of through LockSession, so a failure here answers on the
    // console and doesn't ask for a restart.
    if (m_mutex == nullptr || m_mutex->Lock() != OSL_OK) {
        ConsoleText("Could not process command: Vorn is reseting\n");
        delete msg;
        return OSL_CORRUPT_DATA;
    }
    char* text = nullptr;
    msg->GetCommand(&text, false);
    OnConsoleCommand(text);
    UnlockSession();
    delete msg;
    return OSL_OK;
}

void OpenVorn::KeyReceiver(uint16_t key)
{
    // The state is tested before the mutex is touched, since the mutex is deleted and made anew
    // during a restart. The scan, touch and ExtApp entry points below keep the same order.
    if (m_runStateShared.load() != 1 || !LockSession("KeyReceiver"))
        return;
    KeyHandler(key);
    UnlockSession();
}

void OpenVorn::ScanReceiver(const uint16_t* text, uint32_t count)
{
    if (m_runStateShared.load() != 1 || !LockSession("ScanReceiver"))
        return;
    ScanHandler(text, count);
    UnlockSession();
}

void OpenVorn::SerialReceiver(uint32_t handle, const uint8_t* data, uint32_t length)
{
    // Serial data is also turned away when serial input is off in the configuration, even if the
    // port is open for output.
    if (m_runStateShared.load() != 1 || !m_cfg.serialIn) {
        Report("SerialReceiver", "Did not handle msg");
        return;
    }
    if (!LockSession("SerialReceiver"))
        return;
    SerialHandler(data, length);
    UnlockSession();
}

void OpenVorn::TouchReceiver(uint32_t row, uint32_t col)
{
    if (m_runStateShared.load() != 1 || !LockSession("TouchReceiver"))
        return;
    TouchHandler(row, col);
    UnlockSession();
}

void OpenVorn::ExtAppClearFieldAtRowCol(uint32_t row, uint32_t col)
{
    if (m_runStateShared.load() != 1 || !LockSession("ExtAppClearFieldAtRowCol"))
        return;
    ExtClearFieldAt(row, col);
    UnlockSession();
}

void OpenVorn::ExtAppSetCursor(uint32_t row, uint32_t col)
{
    if (m_runStateShared.load() != 1 || !LockSession("ExtAppSetCursor"))
        return;
    ExtSetCursor(row, col);
    UnlockSession();
}

// Each ExtApp call takes the mutex for itself, so host messages or keys may be handled between an
// ExtAppSetCursor and the ExtAppSetText that follows it.
void OpenVorn::ExtAppSetText(const uint16_t* text, uint32_t count)
{
    if (m_runStateShared.load() != 1 || !LockSession("ExtAppSetText"))
        return;
    ExtSetText(text, count);
    UnlockSession();
}
