// The ANSI session's life cycle: resources, the session thread and its message handlers, the host thread, the
// radio-manager session and its receiver, and the trace output.
#include "ansi/ANSITerm.h"
#include "ansi/ANSIKeyCodes.h"
#include "foundation/osl/oslLockOrder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/config/oslBranch.h"
#include "foundation/config/cfgKeywords.h"
#include "foundation/config/cfgProperties.h"
#include "foundation/config/oslKey.h"
#include "foundation/config/oslRepository.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/osl/oslBackLight.h"
#include "foundation/osl/oslBinarySemaphore.h"
#include "foundation/osl/oslMutex.h"
#include "foundation/osl/oslPlatform.h"
#include "foundation/audio/WinAudioTask.h"
#include "foundation/serial/oslSerialTask.h"
#include "foundation/util/ByteBuffer.h"
#include "foundation/util/SecureWipe.h"
#include "sessionwindow/SessionParams.h"

namespace {
// Ends the variable-length id lists given to SetRoot. Passed as a sub-path it ends the list one
// place earlier, which means no sub-path.
constexpr int32_t kEnd = CFG_NO_COMPONENT;
}

// ---- receiver ----------------------------------------------------------------------------------------------

ANSITerm::ANSIRmanReceiver::ANSIRmanReceiver(oslStatus* status, ANSITerm* session) : m_session(session)
{
    // A constructor returns no result, so failure is reported through status, which
    // CreateResources checks. The back light is optional: it is not part of the status, and
    // ToSession tests it for null.
    oslStatus st = OSL_OK;
    m_mutex = oslMutex::Create(&st, OSL_LOCK_RECEIVER_QUEUE, "ANSI session receiver");
    if (m_mutex == nullptr || st != OSL_OK) {
        *status = m_mutex == nullptr ? OSL_OUT_OF_MEMORY : st;
        return;
    }
    m_semaphore = oslBinarySemaphore::Create(&st);
    if (m_semaphore == nullptr || st != OSL_OK) {
        *status = m_semaphore == nullptr ? OSL_OUT_OF_MEMORY : st;
        return;
    }
    m_backLight = oslBackLight::Create();
    *status = OSL_OK;
}

ANSITerm::ANSIRmanReceiver::~ANSIRmanReceiver()
{
    // The list deletes its items with itself.
    delete m_backLight;
    delete m_semaphore;
    delete m_mutex;
}

// Takes over the item, also on failure to lock, when it is deleted here. If only the signal fails,
// the item stays queued although an error is returned.
oslStatus ANSITerm::ANSIRmanReceiver::Append(BufferItem* item, bool head)
{
    oslMutexLock lock(m_mutex);
    if (!lock.Locked()) {
        m_session->Log("ToSession", "Failed to enter mutex");
        delete item;
        return OSL_ERROR;
    }
    if (head)
        m_list.Prepend(item);
    else
        m_list.Append(item);
    // Counts unread values over the whole list, injected ones included; the readers lower it as
    // they take them. Refuses and HostDataRoom depend on this sum being exact.
    m_queued += item->length - item->index;
    // Only a host thread that found the queue empty and waits needs the signal; one that is busy with what it
    // took finds the item itself (a delivery then costs no platform call).
    if (m_hostWaits) {
        // The flag is set and cleared under the same mutex, so no wake-up is lost: if the host
        // thread has released the mutex but not yet reached Wait, the signal is kept by the
        // semaphore.
        m_hostWaits = false;
        oslStatus st = m_semaphore->Signal();
        if (st != OSL_OK) {
            m_session->Log("ToSession", "Failed to signal semaphore");
            return st;
        }
    }
    return OSL_OK;
}

void* ANSITerm::ANSIRmanReceiver::ToSession(int type, void* buffer, uint32_t length)
{
    switch (type) {
    case RMAN_MSG_HOST: {
        // Host data arrives in two calls. The first, with no buffer, asks for one of the given
        // length and may be refused with null; the second hands the filled buffer back, and from
        // then on this side owns it and frees it with delete[].
        if (buffer == nullptr) {
            if (Refuses(length))
                return nullptr;
            uint8_t* fresh = new (std::nothrow) uint8_t[length > 0 ? length : 1];
            if (fresh == nullptr)
                m_session->Log("ToSession", "Could not allocate memory for buffer");
            return fresh;
        }
        uint8_t* bytes = static_cast<uint8_t*>(buffer);
        if ((m_session->DebugFlags() & ANSI_DEBUG_RECEIVE) != 0)
            m_session->doDebugReceive(bytes, length);
        // Asked again because the queue may have grown since the buffer was given out.
        if (Refuses(length)) {
            delete[] bytes;
            return nullptr;
        }
        if (length == 0) {
            delete[] bytes;
            return nullptr;
        }
        BufferItem* item = new (std::nothrow) BufferItem;
        if (item == nullptr) {
            m_session->Log("ToSession", "Could not allocate memory for item");
            delete[] bytes;
            return nullptr;
        }
        // The buffer is queued as it is: the host thread reads the bytes where the connection put them.
        item->bytes = bytes;
        item->length = length;
        Append(item, false);
        m_session->HostDataArrived();
        if (m_backLight != nullptr)
            m_backLight->TurnOn();
        return nullptr;
    }
    // Reset and init are only turned into messages, so the work is done on the session thread and
    // not on the caller's. A message that was sent belongs to its handler; one that could not be
    // sent is deleted here.
    case RMAN_MSG_RESET: {
        ANSIResetMsg* msg = new (std::nothrow) ANSIResetMsg;
        if (msg != nullptr && msg->Send(m_session) != OSL_OK)
            delete msg;
        return nullptr;
    }
    case RMAN_MSG_INIT: {
        ANSIInitMsg* msg = new (std::nothrow) ANSIInitMsg;
        if (msg != nullptr && msg->Send(m_session) != OSL_OK)
            delete msg;
        return nullptr;
    }
    default:
        delete[] static_cast<uint8_t*>(buffer);
        return nullptr;
    }
}

// Whole blocks are refused, never a part of one, and the refused length is added to m_dropped. A
// queue that comes to exactly kRefusedBeyond is still accepted, and so is a block when the mutex
// cannot be had.
bool ANSITerm::ANSIRmanReceiver::Refuses(uint32_t length)
{
    oslMutexLock lock(m_mutex);
    if (!lock.Locked() || m_queued + length <= kRefusedBeyond)
        return false;
    m_dropped.fetch_add(length);
    return true;
}

uint32_t ANSITerm::ANSIRmanReceiver::HostDataRoom()
{
    oslMutexLock lock(m_mutex);
    if (!lock.Locked())
        return 0;
    // The comparison comes first because the queue may hold more than kMaxQueued, and the unsigned
    // subtraction would then wrap to a huge room.
    return m_queued >= kMaxQueued ? 0 : kMaxQueued - m_queued;
}

// Returns one value from the front of the queue and blocks while it is empty. The exit request is
// tested at the top of each round, so after End injects its wake-up value the loop returns
// ANSI_HOST_STOPPED before it looks at that value.
int ANSITerm::ANSIRmanReceiver::GetNextChar()
{
    HostThread* host = m_session->GetHostThread();
    for (;;) {
        if (host != nullptr && host->ExitRequested())
            return ANSI_HOST_STOPPED;
        {
            oslMutexLock lock(m_mutex);
            if (!lock.Locked()) {
                m_session->Log("GetNextChar", "Failed to enter mutex (1)");
                m_session->KillAllThreads();
                return ANSI_HOST_STOPPED;
            }
            BufferItem* item = static_cast<BufferItem*>(m_list.First());
            if (item != nullptr) {
                int value = 0;
                if (item->index < item->length) {
                    // The read position lives in the item, so a block stays at the head of the
                    // list until its last byte is taken and only then is freed.
                    value = item->At(item->index++);
                    --m_queued;
                }
                if (item->index >= item->length) {
                    m_list.Remove(item);
                    delete item;
                }
                return value;
            }
            m_hostWaits = true;
        }
        // The wait happens after the mutex has been released; otherwise Append could not queue the
        // data that ends the wait.
        if (m_semaphore->Wait() != OSL_OK) {
            m_session->Log("GetNextChar", "Failed to wait on semaphore");
            m_session->KillAllThreads();
            return ANSI_HOST_STOPPED;
        }
    }
}

// Takes what is queued, up to max, without ever waiting for data. From a block of 5 bytes with max
// 3 it copies 3 and stops with index at 3; the next call copies the other 2 and frees the block. A
// result of 0 can mean an empty queue, an exit request, a failed lock or a timer marker at the
// head.
uint32_t ANSITerm::ANSIRmanReceiver::TakeBytes(uint8_t* out, uint32_t max)
{
    HostThread* host = m_session->GetHostThread();
    if (host != nullptr && host->ExitRequested())
        return 0;
    oslMutexLock lock(m_mutex);
    if (!lock.Locked())
        return 0;
    uint32_t n = 0;
    while (n < max) {
        BufferItem* item = static_cast<BufferItem*>(m_list.First());
        if (item == nullptr)
            break;
        const uint32_t k = std::min<uint32_t>(item->length - item->index, max - n);
        if (item->bytes != nullptr) {
            std::memcpy(out + n, item->bytes + item->index, k);
            n += k;
            item->index += k;
            m_queued -= k;
        } else if (item->value != ANSI_RECV_TIMER_MARKER && k > 0) {
            out[n++] = static_cast<uint8_t>(item->value);
            ++item->index;
            --m_queued;
        }
        if (item->index < item->length)
            break;  // a marker, or the batch is full
        m_list.Remove(item);
        delete item;
    }
    return n;
}

// Puts the value in front of all queued data, so a timer marker or the wake-up of End is seen next
// and does not wait behind a long block.
oslStatus ANSITerm::ANSIRmanReceiver::InjectChar(int value)
{
    BufferItem* item = new (std::nothrow) BufferItem;
    if (item == nullptr) {
        m_session->Log("InjectChar", "Could not allocate memory for item");
        return OSL_OUT_OF_MEMORY;
    }
    item->value = value;
    item->length = 1;
    return Append(item, true);
}

bool ANSITerm::ANSIRmanReceiver::HasQueued()
{
    oslMutexLock lock(m_mutex);
    return lock.Locked() && !m_list.IsEmpty();
}

bool ANSITerm::ANSIRmanReceiver::HasHostData()
{
    oslMutexLock lock(m_mutex);
    if (!lock.Locked())
        return false;
    // First and Next share a position kept in the list itself, so the walk must stay under the
    // mutex. Markers and used-up items do not count as host data here, while HasQueued counts any
    // item.
    for (oslListItem* i = m_list.First(); i != nullptr; i = m_list.Next()) {
        const BufferItem* item = static_cast<const BufferItem*>(i);
        if (item->index < item->length && (item->bytes != nullptr || item->value != ANSI_RECV_TIMER_MARKER))
            return true;
    }
    return false;
}

// ---- host thread --------------------------------------------------------------------------------------------

ANSITerm::HostThread::HostThread(ANSITerm* session)
    : oslThread(oslThread::PriorityNormal, 0, "ANSITerm::HostThread"), m_session(session)
{
}

oslStatus ANSITerm::HostThread::Start()
{
    if (GetControl() == nullptr)
        return OSL_OUT_OF_MEMORY;
    if (IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    // Both flags are cleared before the thread starts; a request left from an earlier run would
    // otherwise stop the new one at its first fetch.
    m_exit.store(false);
    m_ending.store(false);
    return GetControl()->Start(this);
}

// Several paths can end the host thread, so m_endLock lets them through one at a time. The exit
// flag must be set before the value is injected, or the thread could wake, find no request and
// take the value as data. The caller must not hold the session mutex, since the host thread may
// need it before it can finish and Join would then wait for good.
oslStatus ANSITerm::HostThread::End()
{
    std::lock_guard<std::mutex> hold(m_endLock);
    if (GetControl() == nullptr || !IsRunning())
        return OSL_OK;
    m_exit.store(true);
    if (ANSIRmanReceiver* receiver = m_session->Receiver()) {
        if (receiver->InjectChar(0) != OSL_OK)
            m_session->Log("HostThread::End", "Failed to inject character.");
    }
    m_session->HostDataArrived();  // a host thread waiting on a form wakes up too
    bool self = false;
    // A thread that joined itself would never return, so a call on the host thread only leaves the
    // request behind.
    if (GetControl()->IsCurrentThread(&self) == OSL_OK && self)
        return OSL_OK;  // the host thread unwinds by itself
    return GetControl()->Join();
}

uint32_t ANSITerm::HostThread::Main()
{
    m_session->Log("HostThread::Main", "Host Thread starting");
    m_session->RunHostThread();
    m_session->Log("HostThread::Exit", "Host Thread ending");
    return 0;
}

// The host thread takes the session mutex once and keeps it for the whole run of the parser. Other
// threads reach the session state when GiveTurn lets the mutex go. The source and the screen state
// are reset first, so nothing carries over from an earlier run.
void ANSITerm::RunHostThread()
{
    if (m_mutex->Lock() != OSL_OK) {
        Log("process", "Failed to enter mutex");
        KillAllThreads();
        return;
    }
    m_source.Reset();
    m_controls.ScreenReset();
    m_parser.process();  // returns once the character source reports the end of the host thread
    m_mutex->Unlock();
}

// ---- construction and life cycle -----------------------------------------------------------------------------

ANSITerm::ANSITerm(uint32_t* error, const SessionParams* params)
    : oslThread(oslThread::PriorityNormal, 0, "ANSITerm"),
      OlvarenWindow(reinterpret_cast<oslStatus*>(error), static_cast<uint32_t>(params->slot), params->name,
                    params->services),
      m_letter(static_cast<char>(params->pid)),
      m_target(*this),
      m_controls(m_target, *this, m_pages),
      m_source(*this),
      m_parser(m_source, *this)
{
    if (*error == OSL_OK)
        *error = 0;
}

// End returns early when the session thread is not running, for instance after a failed start, so
// the window and the host thread are closed here once more before the members go.
ANSITerm::~ANSITerm()
{
    End();
    CloseWindowBeforeDestruction();
    if (m_hostThread != nullptr)
        m_hostThread->End();
    ReleaseResources();
}

bool ANSITerm::HasLiveThreads() const
{
    return oslThread::IsRunning() || IsWindowThreadRunning() || (m_hostThread != nullptr && m_hostThread->IsRunning());
}

// Failures are collected instead of returning at the first one. Start then calls ReleaseResources,
// which copes with whatever was and was not created.
oslStatus ANSITerm::CreateResources()
{
    oslStatus status = OSL_OK;
    bool failed = false;
    m_console = oslConsoleTask::GetInstance(&status);
    if (status != OSL_OK)
        m_console = nullptr;  // traces then go nowhere; the session works without them
    // Cleared so that a missing console is not taken for a failure of what follows.
    status = OSL_OK;
    m_serial = oslSerialTask::GetInstance(&status);
    m_mutex = oslMutex::Create(&status, OSL_LOCK_SESSION, "ANSI session");
    failed |= m_mutex == nullptr || status != OSL_OK;
    m_formSemaphore = oslBinarySemaphore::Create(&status);
    failed |= m_formSemaphore == nullptr || status != OSL_OK;
    m_hostThread = new (std::nothrow) HostThread(this);
    failed |= m_hostThread == nullptr || m_hostThread->GetControl() == nullptr;
    status = OSL_OK;
    // The timers are one-shot, so each has to be started anew for another expiry.
    // Handle(oslTimer::TimeoutMsg) tells them apart by these pointers.
    m_xmitTimer = new (std::nothrow) oslTimer(&status, this, oslTimer::OneShot, 1000);
    failed |= m_xmitTimer == nullptr || status != OSL_OK;
    m_scrollTimer = new (std::nothrow) oslTimer(&status, this, oslTimer::OneShot, 1000);
    failed |= m_scrollTimer == nullptr || status != OSL_OK;
    m_recvTimer = new (std::nothrow) oslTimer(&status, this, oslTimer::OneShot, 100);
    failed |= m_recvTimer == nullptr || status != OSL_OK;
    m_rman = new (std::nothrow) RmanSession;
    failed |= m_rman == nullptr;
    m_receiver = new (std::nothrow) ANSIRmanReceiver(&status, this);
    failed |= m_receiver == nullptr || status != OSL_OK;
    if (failed)
        return OSL_OUT_OF_MEMORY;
    if (m_rman != nullptr)
        m_rman->Init();

    memset(m_xmit, 0, sizeof m_xmit);
    m_xmitCount = 0;
    m_trackingSuspended = false;
    return OSL_OK;
}

// End and the destructor can both come here, so pointers are set to null as they are freed. The
// order matters: the host thread has to be gone before anything it uses, and the session mutex is
// deleted only near the end.
void ANSITerm::ReleaseResources()
{
    if (m_hostThread != nullptr) {
        m_hostThread->End();
        if (!m_hostThread->IsRunning()) {
            delete m_hostThread;
            m_hostThread = nullptr;
        }
    }
    if (m_hostThread != nullptr)
        return;  // a host thread that did not end may still use everything below
    DropTypeAhead(-1);
    CloseForm();
    m_forms.Clear();
    m_controls.FreePages();
    for (oslTimer** timer : {&m_xmitTimer, &m_scrollTimer, &m_recvTimer}) {
        if (*timer != nullptr) {
            (*timer)->Stop();
            delete *timer;
            *timer = nullptr;
        }
    }
    if (m_rman != nullptr) {
        m_rman->Close();
        delete m_rman;
        m_rman = nullptr;
    }
    // The receiver goes after m_rman is closed, because Open gave m_rman this pointer to deliver
    // data to.
    delete m_receiver;
    m_receiver = nullptr;
    if (m_monitoring) {
        oslStatus status = OSL_OK;
        if (oslRepository* repository = oslRepository::GetInstance(&status))
            repository->StopMonitoring(this);
        m_monitoring = false;
    }
    ReleasePrintPorts();
    if (m_consoleRegistered && m_console != nullptr)
        m_console->UnregisterApplication(this);
    m_consoleRegistered = false;
    delete m_formSemaphore;
    m_formSemaphore = nullptr;
    delete m_mutex;
    m_mutex = nullptr;
    // Bytes still waiting for the host are wiped, so they do not stay in the memory of the object.
    SecureWipe(m_xmit, sizeof m_xmit);
    m_xmitCount = 0;
}

// Each step runs only if the one before it succeeded, with the session thread last, so that it
// finds the resources, the window and the message queue ready. Any failure undoes the running flag
// and releases what was made.
oslStatus ANSITerm::Start()
{
    if (GetControl() == nullptr)
        return OSL_OUT_OF_MEMORY;
    if (oslThread::IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    m_running.store(true);
    oslStatus status = CreateResources();
    if (status == OSL_OK)
        status = OlvarenWindow::Create(kWindowRows, kWindowColumns);
    if (status == OSL_OK)
        status = EnableMessages();
    if (status == OSL_OK)
        status = GetControl()->Start(this);
    if (status != OSL_OK) {
        m_running.store(false);
        ReleaseResources();
    }
    return status;
}

// Stops the window thread, the host thread and then the session thread, and frees the resources
// only when none of the three still runs. After OSL_TIMED_OUT everything is kept, so the object
// must not be treated as closed.
oslStatus ANSITerm::End()
{
    if (!oslThread::IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    m_running.store(false);
    // The window thread first: it hands the session input and reads the screen, which the host thread writes.
    if (CloseWindow() != OSL_OK)
        return OSL_TIMED_OUT;
    oslStatus status = OSL_OK;
    if (m_hostThread != nullptr)
        status = m_hostThread->End();
    RequestShutdown();  // refused when the loop already ended (the fatal-error path); the join follows anyway
    status = GetControl()->Join();
    if (HasLiveThreads())
        return OSL_TIMED_OUT;  // a thread that did not end keeps everything it may use
    ReleaseResources();
    return status;
}

// Set-up happens before the loop, so messages it sends, such as the start of the host thread or a
// shutdown after an error, are handled once RunMessageLoop begins.
uint32_t ANSITerm::Main()
{
    Log("Main", "Main Thread starting");
    MainInitialize();
    char name[8];
    // The console name comes from the session letter: 'a' gives "ansi", 'b' gives "ansb".
    snprintf(name, sizeof name, "ans%c", m_letter == 'a' ? 'i' : m_letter);
    if (m_console != nullptr) {
        if (m_console->RegisterApplication(name, true, this) == OSL_OK)
            m_consoleRegistered = true;
        else
            Log("Main", "Could not register '%s' with the consoleTask", name);
    }
    RunMessageLoop();
    Log("Main", "Main Thread ending");
    return 0;
}

// The order is fixed by what each step reads: pman_init comes before the terminal number test, the
// pages before the allowance and screen set-up, and the print ports before print_open. The
// connection is opened late, when the screen is ready for data. Each early return after the lock
// releases the mutex, and KillAllThreads only queues the stop.
void ANSITerm::MainInitialize()
{
    m_debugFlags.store(0);
    m_controls.SetDebugFlags(0);
    pman_init(m_letter);
    if (m_pages.tmpl.termNo == 0) {
        Log("MainInitialize", "Terminal number is 0.  Main Thread ending.");
        KillAllThreads();
        return;
    }
    if (m_mutex->Lock() != OSL_OK) {
        Log("MainInitialize", "Failed to enter mutex");
        KillAllThreads();
        return;
    }
    if (!ReplacePages()) {
        m_mutex->Unlock();
        KillAllThreads();
        return;
    }
    if (m_pages.current->config.editMode == 1)
        m_pages.current->config.echoMode = 2;
    ComputeTypeAheadAllowance();
    AssignPrintPorts();
    m_controls.MarkScreenForSetup();
    m_controls.SetupScreen(m_pages.current->config.visibleRows, m_pages.current->config.visibleColumns);
    if (AsyncInputOn())
        print_open(0, ANSI_PRINT_INPUT);
    rinit();
    xmit_mkt();
    SetTeletypeCharset(10);
    m_mutex->Unlock();
}

bool ANSITerm::ReplacePages()
{
    if (m_controls.MakeFirstPage() != OSL_OK) {
        Log("ReplacePages", "Could not make a page");
        return false;
    }
    return true;
}

// The window's part of the screen set-up; the control functions resized the model (resized) and set the
// character sets.
void ANSITerm::WindowSetup(const ANSITemplate& page, uint32_t visibleRows, uint32_t visibleColumns, bool resized)
{
    // An empty name or a weight of 0 in the template means not configured, and the window then
    // keeps its own setting.
    const ANSITemplate& t = m_pages.tmpl;
    if (t.fontName[0] != 0)
        SetFontName(t.fontName);
    if (t.normalWeight != 0)
        SetNormalFontWeight(t.normalWeight);
    if (t.boldWeight != 0)
        SetBoldFontWeight(t.boldWeight);
    SetVisibleRowCol(visibleRows, visibleColumns);
    // The colours, direction, anchor and labels are given also when the model already had the page's size,
    // so a 24 x 80 page in the 25 x 80 window made at start gets them like any other.
    if (!resized)
        SetDefaultColours(page.defaultForeground, page.defaultBackground);
    SetBidiMode(page.bidiOn != 0, page.bidiRtl != 0, false, false);
    if (page.anchorOn)
        SetViewAnchor(page.anchorColumn, page.anchorRow);
    // The labels are stored from 0 but the window numbers soft keys from 1, so entry 0 goes to key
    // 1.
    for (uint32_t i = 0; i < 24; ++i) {
        if (t.softKeyLabels[i][0] != 0)
            SetSoftKeyLabel(i + 1, t.softKeyLabels[i]);
    }
    SetTeletypeControls(OLV_TTY_LF | OLV_TTY_CR);
}

void ANSITerm::Fatal(const char* operation, const char* text)
{
    // The text is passed as an argument and not as the format, so a percent sign in it is printed
    // as it is.
    Log(operation, "%s", text);
    KillAllThreads();
}

void ANSITerm::Bell()
{
    oslStatus status = OSL_OK;
    if (WinAudioTask* audio = WinAudioTask::GetInstance(&status))
        audio->PlayAlways(0);
}

void ANSITerm::ForgetRepeat()
{
    m_source.ForgetRepeat();
}

void ANSITerm::SendReply(const uint8_t* bytes, size_t count)
{
    SendBytes(bytes, static_cast<uint32_t>(count));
}

// The host thread is asked for only after the connection is open. A failed open is fatal for the
// session.
void ANSITerm::rinit()
{
    oslStatus status = m_rman->Open(static_cast<uint8_t>(m_letter), RMAN_APP_ANSI, 0, m_receiver);
    if (status == OSL_OK) {
        StartHostThread();
    } else {
        Log("rinit", "Failed to connect to Rman terminal %d", m_pages.tmpl.termNo);
        KillAllThreads();
    }
}

// Only queues a message; the thread is started later by Handle(ANSIStartupMsg) on the session
// thread, which acts on the value 0 used here.
void ANSITerm::StartHostThread()
{
    ANSIStartupMsg* msg = new (std::nothrow) ANSIStartupMsg(0);
    if (msg == nullptr) {
        Log("StartHostThread", "Failed to create message");
        return;
    }
    if (msg->Send(this) != OSL_OK)
        delete msg;
}

bool ANSITerm::OnSessionThread()
{
    bool self = false;
    return GetControl() != nullptr && GetControl()->IsCurrentThread(&self) == OSL_OK && self;
}

bool ANSITerm::OnHostThread()
{
    bool self = false;
    return m_hostThread != nullptr && m_hostThread->GetControl() != nullptr &&
           m_hostThread->GetControl()->IsCurrentThread(&self) == OSL_OK && self;
}

// The fatal-error path. Nothing waits here: the host thread is asked to end (it unwinds at its next character
// fetch) and the session thread handles the stop message in its loop, without the session mutex, so neither
// thread ever waits for the other while one of them holds the mutex.
void ANSITerm::KillAllThreads()
{
    // Set before the message is sent, because the handler ends the session thread only for reason
    // 2 together with this flag.
    m_killed.store(true);
    ANSIShutdownMsg* msg = new (std::nothrow) ANSIShutdownMsg(2);
    if (msg == nullptr) {
        Log("KillAllThreads", "Failed to create message");
        return;
    }
    if (OnSessionThread())
        Log("KillAllThreads", "Called from Main Thread");
    else if (OnHostThread())
        Log("KillAllThreads", "Called from Host Thread");
    // Called on the host thread, this makes it stop at its next fetch. From other threads the
    // handler of the shutdown message calls End, which sets the request and wakes the thread.
    if (OnHostThread() && m_hostThread != nullptr)
        m_hostThread->RequestExit();
    if (msg->Send(this) != OSL_OK)
        delete msg;
}

// ---- session thread handlers --------------------------------------------------------------------------------

oslStatus ANSITerm::Handle(ANSIStartupMsg* msg)
{
    const int32_t value = msg->GetValue();
    delete msg;
    if (value == 0 && m_hostThread != nullptr && m_hostThread->Start() != OSL_OK) {
        Log("Handle(ANSIStartupMsg)", "Could not start hostThread");
        KillAllThreads();
    }
    return OSL_OK;
}

oslStatus ANSITerm::Handle(ANSIShutdownMsg* msg)
{
    // The reason is read before the message is deleted. Reasons 0 and 2 end the host thread, and
    // End waits for it, so this handler takes no session lock; only reason 2 goes on to end the
    // session thread.
    const int32_t reason = msg->GetReason();
    delete msg;
    if ((reason == 0 || reason == 2) && m_hostThread != nullptr)
        m_hostThread->End();
    if (reason == 2 && m_killed.load())
        RequestShutdown();  // the session thread ends; the window stays until the session is closed
    return OSL_OK;
}

// Announces the wish for the mutex before blocking on it, so that GiveTurn knows someone waits.
// For example, a key arrives while the host thread parses: the count becomes 1, GiveTurn unlocks
// and waits, the key handler gets the mutex, lowers the count to 0 and notifies, and the host
// thread then blocks in Lock until the handler is done.
ANSITerm::SessionLock::SessionLock(ANSITerm& session) : m_session(session)
{
    m_session.m_turnsWanted.fetch_add(1);
    m_status = m_session.m_mutex != nullptr ? m_session.m_mutex->Lock() : OSL_BAD_PARAMETER;
    {
        // The count is lowered under m_turnLock so that the change cannot fall between the
        // waiter's test and its sleep, which would lose the notification. It is lowered after a
        // failed lock too, or later turns would wait for nobody.
        std::lock_guard<std::mutex> hold(m_session.m_turnLock);
        m_session.m_turnsWanted.fetch_sub(1);
    }
    m_session.m_turnTaken.notify_all();
}

ANSITerm::SessionLock::~SessionLock()
{
    if (m_status == OSL_OK)
        m_session.m_mutex->Unlock();
}

// Must be called with the session mutex held. Unlocking alone would not be enough, as this thread
// could take the mutex back before a waiting one gets to run. The caller has to check the result
// and expect session state to have changed meanwhile.
oslStatus ANSITerm::GiveTurn()
{
    m_mutex->Unlock();
    if (m_turnsWanted.load() != 0) {
        // Bounded, as a handler that cannot get the mutex (held further up on this thread) must not stop the host.
        std::unique_lock<std::mutex> hold(m_turnLock);
        m_turnTaken.wait_for(hold, std::chrono::milliseconds(kTurnWaitMs),
                             [this] { return m_turnsWanted.load() == 0; });
    }
    return m_mutex->Lock();
}

oslStatus ANSITerm::Handle(ANSIInitMsg* msg)
{
    delete msg;
    SessionLock lock(*this);
    if (!lock.Locked()) {
        ReportLockFailure("Handle(ANSIInitMsg)");
        return OSL_ERROR;
    }
    // The port counts are read again here; a record whose assignment comes out the same keeps its
    // open handle.
    AssignPrintPorts();
    return OSL_OK;
}

oslStatus ANSITerm::Handle(ANSIResetMsg* msg)
{
    delete msg;
    SessionLock lock(*this);
    if (!lock.Locked()) {
        ReportLockFailure("Handle(ANSIResetMsg)");
        return OSL_ERROR;
    }
    if (m_rman == nullptr) {
        Log("Handle(ANSIResetMsg)", "Bad pointer to Rman!!!");
        return OSL_ERROR;
    }
    // The connection is closed before the pages are replaced and opened again only when the new
    // ones exist. The host thread is not restarted, and the session lock is held throughout.
    m_rman->Close();
    CloseForm();  // the form belonged to the pages that go now
    if (!ReplacePages()) {
        KillAllThreads();
        return OSL_ERROR;
    }
    if (m_rman->Open(static_cast<uint8_t>(m_letter), RMAN_APP_ANSI, 0, m_receiver) != OSL_OK) {
        Log("Handle(ANSIResetMsg)", "Failed to connect to Rman terminal %d", m_pages.tmpl.termNo);
        KillAllThreads();
    }
    return OSL_OK;
}

oslStatus ANSITerm::Handle(oslTimer::TimeoutMsg* msg)
{
    // The sender is compared before the message is deleted, and the three answers are kept for the
    // rest of the handler.
    const bool recv = msg->IsFrom(m_recvTimer);
    const bool scroll = msg->IsFrom(m_scrollTimer);
    const bool xmit = msg->IsFrom(m_xmitTimer);
    delete msg;
    if (!recv && !scroll && !xmit)
        return OSL_OK;  // an expiry of a run that was stopped
    if (recv) {
        // The receiver has its own lock: the marker goes in without the session mutex, which the host
        // thread may hold while it waits for this very marker.
        if (m_receiver != nullptr)
            m_receiver->InjectChar(ANSI_RECV_TIMER_MARKER);
        return OSL_OK;
    }
    SessionLock lock(*this);
    if (!lock.Locked()) {
        ReportLockFailure("Handle(oslTimer::TimeoutMsg)");
        return OSL_ERROR;
    }
    if (scroll) {
        if (m_pages.tmpl.scrollOrigin)
            ResetView();
        if (m_trackingSuspended) {
            m_trackingSuspended = false;
            ResumeCursorTracking();
        }
    } else if (m_pages.current != nullptr) {
        if (m_pages.current->config.xmitWait != 0 && m_pages.current->config.editMode != 1)
            HostFlush();
        // The count is read after HostFlush, so the choice between another xmit_mkt and resting
        // goes by what is left then.
        if (m_xmitCount > 0) {
            xmit_mkt();
        } else {
            // Nothing waits to be sent: the timer rests until a byte is added (ResumeXmitTimer).
            m_xmitIdle = true;
            m_xmitIdleSince = osl_ClockToMs(osl_Clock());
        }
    }
    return OSL_OK;
}

oslStatus ANSITerm::Handle(ConsoleCommandMsg* msg)
{
    char* command = nullptr;
    if (msg->GetCommand(&command, false) != OSL_OK) {
        Log("Handle(ConsoleCommandMsg)", "Could not get command from message");
        delete msg;
        return OSL_ERROR;
    }
    // "d12" sets flags 4 and 8, and a plain "d" sets 0, which turns the traces off. The bound in
    // the loop stops at six digits, so the number cannot overflow. Any other command prints the
    // help.
    if (command != nullptr && (command[0] == 'd' || command[0] == 'D')) {
        unsigned flags = 0;
        for (const char* p = command + 1; *p >= '0' && *p <= '9' && flags < 100000; ++p)
            flags = flags * 10 + static_cast<unsigned>(*p - '0');
        m_debugFlags.store(flags);
        SessionLock lock(*this);
        m_controls.SetDebugFlags(flags);
    } else if (m_console != nullptr) {
        m_console->Print("ANSI commands:\n");
        m_console->Print("  - d[l]:   Set debugging level(%d)\n", static_cast<int>(m_debugFlags.load()));
        static const char* const help[] = {"debug flags:\n", " 1  : Debug the data sent to the host\n",
                                           " 2  : Debug data received from the host\n",
                                           " 4  : Debug the character set functions\n",
                                           " 8  : Debug ESC command processing\n",
                                           "16  : Debug invalid ansi commmands\n"};
        for (const char* line : help)
            m_console->Print("%s", line);
    }
    delete msg;
    return OSL_OK;
}

oslStatus ANSITerm::Handle(MonitorMsg* msg)
{
    oslKey* key = nullptr;
    if (msg->GetKey(&key, false) != OSL_OK || key == nullptr) {
        Log("Handle(MonitorMsg)", "Failed to Get the modified Key");
        delete msg;
        return OSL_ERROR;
    }
    // The key came out of the message, so the message is deleted only after ReadParameter and the
    // update action are done.
    const uint32_t info = msg->GetInfo();
    SessionLock lock(*this);
    if (!lock.Locked()) {
        delete msg;
        ReportLockFailure("Handle(MonitorMsg)");
        return OSL_ERROR;
    }
    if (ReadParameter(key) == OSL_OK)
        RunUpdateAction(info);
    delete msg;
    return OSL_OK;
}

// Without the mutex the session state cannot be used, so a failed lock ends the session's threads
// instead of being skipped.
void ANSITerm::ReportLockFailure(const char* operation)
{
    Log(operation, "Failed to enter mutex");
    KillAllThreads();
}

// ---- window slots -----------------------------------------------------------------------------------------

void ANSITerm::KeyReceiver(uint16_t key)
{
    SessionLock lock(*this);
    if (!lock.Locked()) {
        ReportLockFailure("KeyReceiver");
        return;
    }
    HandleKey(key);
}

void ANSITerm::ScanReceiver(const uint16_t* text, uint32_t count)
{
    SessionLock lock(*this);
    if (!lock.Locked()) {
        ReportLockFailure("ScanReceiver");
        return;
    }
    // The start key is handled first because it decides whether the scan is accepted. Only then do
    // the characters and the end key follow, and the flag is cleared so that the next scan is
    // decided anew.
    HandleKey(ANSI_KEY_SCAN_START);
    if (m_controls.ScanAccepted()) {
        for (uint32_t i = 0; i < count && text != nullptr; ++i)
            HandleKey(text[i]);
        HandleKey(ANSI_KEY_SCAN_END);
        m_controls.SetScanAccepted(false);
    }
}

namespace {

// Writes settings under app.<n>.ansi.screen.fontsize, or its sub-path `sub` (kEnd for none).
template <class Write>
bool WriteFontSetting(ANSITerm* session, int32_t sub, Write write)
{
    oslStatus status = OSL_OK;
    oslBranch branch(&status);
    // The letter's code serves as the number in the path: 'a' gives 97. The key passed to write is
    // rooted at this path, so the callback only sets ids below it.
    const int32_t n = static_cast<uint8_t>(session->GetLetter());
    if (branch.SetRoot(cfgID_app, n, cfgID_ansi, cfgID_screen, cfgID_fontsize, sub, kEnd) != OSL_OK) {
        session->Log("SaveFontSetting", "SetRoot for id '%c' failed.", session->GetLetter());
        return false;
    }
    oslKey key(&status, &branch);
    return write(key);
}

bool SetOne(ANSITerm* session, oslKey& key, int32_t id, uint32_t value, const char* name)
{
    if (key.SetID(id) != OSL_OK) {
        session->Log("SaveFontSetting", "SetID for %s failed.", name);
        return false;
    }
    if (key.SetValue(value, CFG_TYPE_JX_UINT) != OSL_OK) {
        session->Log("SaveFontSetting", "SetValue for %s failed.", name);
        return false;
    }
    return true;
}

}  // namespace

void ANSITerm::SaveVisibleRowCol(uint32_t rows, uint32_t cols)
{
    // The && skips the columns when the rows could not be written. The template follows only after
    // both succeeded, and the session lock is taken for that copy alone, not while the
    // configuration is written.
    const bool saved = WriteFontSetting(this, cfgID_default, [&](oslKey& key) {
        return SetOne(this, key, cfgID_rownum, rows, "rownum") && SetOne(this, key, cfgID_colnum, cols, "colnum");
    });
    if (saved) {
        SessionLock lock(*this);
        m_pages.tmpl.visibleRows = static_cast<uint8_t>(rows);
        m_pages.tmpl.visibleColumns = static_cast<uint8_t>(cols);
    }
}

void ANSITerm::SaveFontName(const uint16_t* face, uint32_t length)
{
    if (face == nullptr || length == 0 || face[0] == 0) {
        Log("SaveFontName", "Found empty font name.");
        return;
    }
    uint16_t text[32] = {};
    uint32_t units = 0;
    // Stops at 31 units, so the zero-filled array always keeps a terminator.
    while (units < length && units < 31 && face[units] != 0) {
        text[units] = face[units];
        ++units;
    }
    const bool saved = WriteFontSetting(this, kEnd, [&](oslKey& key) {
        ByteBuffer* value = ByteBuffer_New(&ByteBuffer_Utf16Policy, 64);
        if (value == nullptr)
            return false;
        // The length includes the terminating zero: a name of 5 units is stored as (5 + 1) * 2 =
        // 12 bytes.
        const bool ok = ByteBuffer_Insert(value, 0, reinterpret_cast<const uint8_t*>(text), (units + 1) * 2) &&
                        key.SetID(cfgID_name) == OSL_OK && key.SetValue(value) == OSL_OK;
        ByteBuffer_Free(value);
        if (!ok)
            Log("SaveFontName", "SetValue failed.");
        return ok;
    });
    if (saved) {
        SessionLock lock(*this);
        // The text is padded with zeros, so copying the whole field leaves no tail of a longer
        // former name.
        memcpy(m_pages.tmpl.fontName, text, sizeof m_pages.tmpl.fontName);
    }
}

// The template takes the new weight only when the configuration accepted it, so the two do not
// drift apart after a failed write.
void ANSITerm::SaveNormalFontWeight(uint32_t weight)
{
    if (WriteFontSetting(this, cfgID_weight, [&](oslKey& key) { return SetOne(this, key, cfgID_normal, weight, "normal"); })) {
        SessionLock lock(*this);
        m_pages.tmpl.normalWeight = weight;
    }
}

void ANSITerm::SaveBoldFontWeight(uint32_t weight)
{
    if (WriteFontSetting(this, cfgID_weight, [&](oslKey& key) { return SetOne(this, key, cfgID_bold, weight, "bold"); })) {
        SessionLock lock(*this);
        m_pages.tmpl.boldWeight = weight;
    }
}

// ---- traces -------------------------------------------------------------------------------------------------

void ANSITerm::VLog(const char* operation, const char* format, va_list args)
{
    if (m_console == nullptr || operation == nullptr || format == nullptr)
        return;
    char combined[512];
    // The prefix is placed in front of the format, not of finished text: letter 'b', operation
    // "Main" and "n=%d" become "b>Main: n=%d" with a line end, and args are applied once by
    // VPrint. The operation thus becomes part of a format and must not contain a percent sign.
    const int n = snprintf(combined, sizeof combined, "%c>%s: %s\n", m_letter, operation, format);
    // If the combined format does not fit, the message is printed without prefix and line end,
    // because a cut format could lose or break a conversion that args expects.
    if (n < 0 || static_cast<size_t>(n) >= sizeof combined) {
        m_console->VPrint(format, args);
        return;
    }
    m_console->VPrint(combined, args);
}

void ANSITerm::Log(const char* operation, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VLog(operation, format, args);
    va_end(args);
}

void ANSITerm::Trace(const char* operation, const char* text)
{
    Log(operation, "%s", text);
}
