// ANSITerm: one ANSI/VT terminal session. The object is the session's window, its task thread "ANSITerm" (keys,
// scans, serial input, timers, console and configuration messages) and the owner of the host thread
// "ANSITerm::HostThread", which pulls host characters through the host character source and runs the parser.
// Host data arrives through the radio-manager receiver, which queues it for the host thread.
//
// Locks, outermost first: the session mutex (m_mutex) guards the pages, the template, the character-set state,
// the transmit buffer, the type-ahead list and the character source; the host thread holds it while it parses
// and gives it up while it waits for host data and, between batches of queued host data, to a session-thread
// handler that waits for it (SessionLock, GiveTurn). The receiver's own mutex guards its queue and is never held
// while the session mutex is taken; the radio manager's thread takes only that one. The window's model lock is
// the innermost of all.
//
// Nothing keeps a page or screen pointer across a character fetch: the session thread may replace the pages
// ('A' reset) while the host thread waits, so every control function looks the current page up afresh.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <condition_variable>
#include <mutex>

#include "ansi/ANSIControlFunctions.h"
#include "ansi/ANSIControls.h"
#include "ansi/ANSIForm.h"
#include "ansi/ANSIPage.h"
#include "ansi/ANSIParser.h"
#include "ansi/ANSITermSource.h"
#include "ansi/ANSIWindowTarget.h"
#include "connections/RmanAPI_Receiver.h"
#include "connections/RmanSession.h"
#include "foundation/config/MonitorMsg.h"
#include "ansi/ANSIMessages.h"
#include "foundation/osl/Messages.h"
#include "foundation/osl/oslList.h"
#include "foundation/osl/oslThread.h"
#include "foundation/osl/oslTimer.h"
#include "sessionwindow/OlvarenWindow.h"

class oslMutex;
class oslBinarySemaphore;
class oslBackLight;
class oslConsoleTask;
class oslSerialTask;
class oslKey;

struct SessionParams;

// Debug flags (console command "ans<c> d<n>").
enum : unsigned {
    ANSI_DEBUG_TRANSMIT = 1,
    ANSI_DEBUG_RECEIVE = 2,
    ANSI_DEBUG_CHARSET = 4,
    ANSI_DEBUG_PRINTER = 8,
};

// Update actions of the configuration watches (the MonitorMsg info values).
enum : uint32_t {
    ANSI_WATCH_TEMPLATE = 1,
    ANSI_WATCH_AUTOWRAP = 3,
    ANSI_WATCH_XMITWAIT = 4,
    ANSI_WATCH_PAGESIZE = 5,
    ANSI_WATCH_ASYNCIN = 6,
    ANSI_WATCH_ANCHOR_ORIGIN = 7,
    ANSI_WATCH_ANCHOR = 8,
};

// Modes of print_open and print_close: opened for input (serial input to the host) or for output.
enum : int { ANSI_PRINT_INPUT = 100, ANSI_PRINT_OUTPUT = 200 };

// One of the session's two serial ports, P (index 0) and S (index 1).
struct ANSIPrintPort {
    uint32_t list = 0;      // the serial task's printer list (0) or serial list (1)
    uint32_t port = 0;      // number within the list, from 1; 0 = none
    uint32_t handle = 0;    // the serial task's handle while open
    bool open = false;
    bool input = false;     // opened for input
    bool output = false;    // opened for output; also marks printing in progress
    uint32_t count = 0;     // bytes written
};

// The marker the session thread injects when recvTimer expires.
constexpr int ANSI_RECV_TIMER_MARKER = 0xFED4;

// One locally echoed key, waiting for the host's echo of its bytes.
struct TypeAheadEntry {
    TypeAheadEntry* next = nullptr;
    uint8_t row = 0, column = 0;     // where it was shown (1-based)
    uint8_t bytes[6] = {};
    uint8_t count = 0;
    uint8_t echoed = 0;
    uint16_t savedText[3] = {};      // the overwritten cell's text (UTF-16), zero-terminated
    uint16_t savedAttributes = 0;
};

class ANSITerm : public ANSIResetMsg::Receiver,
                 public ANSIShutdownMsg::Receiver,
                 public ANSIStartupMsg::Receiver,
                 public ANSIInitMsg::Receiver,
                 public ConsoleCommandMsg::Receiver,
                 public MonitorMsg::Receiver,
                 public oslTimer::TimeoutMsg::Receiver,
                 public oslThread,
                 public OlvarenWindow,
                 public ANSIControlFunctions,
                 public ANSISessionLink {
public:
    static constexpr uint32_t kXmitSize = 1024;
    static constexpr uint32_t kMaxTypeAhead = 70;
    static constexpr uint32_t kMaxPages = 4;
    static constexpr uint32_t kWindowRows = 25, kWindowColumns = 80;

    // The host connection's receiver: queues host data for the host thread. Its own mutex and semaphore; never
    // the session mutex.
    class ANSIRmanReceiver : public RmanAPI_Receiver {
    public:
        // One delivery of host data (its bytes, taken over from the connection as they came), or one value put
        // in by the session (bytes null, length 1).
        struct BufferItem : public oslListItem {
            uint8_t* bytes = nullptr;
            int32_t value = 0;
            uint32_t length = 0;
            uint32_t index = 0;
            int32_t At(uint32_t k) const { return bytes != nullptr ? bytes[k] : value; }
            ~BufferItem() override { delete[] bytes; }
        };
        // The queue's bound: the connections ask HostDataRoom before each receive and leave the rest of a burst
        // in the socket, so the queue stays within a receive's worth of kMaxQueued and no host byte is lost. A
        // delivery that would take the queue past kRefusedBeyond (a connection that does not ask, for a host
        // thread that no longer reads) cannot wait for room under the radio manager's lock: it is refused
        // (dropped and counted).
        static constexpr uint32_t kMaxQueued = 1u << 20;
        static constexpr uint32_t kRefusedBeyond = 2 * kMaxQueued;

        ANSIRmanReceiver(oslStatus* status, ANSITerm* session);
        ~ANSIRmanReceiver() override;
        void* ToSession(int type, void* buffer, uint32_t length) override;
        uint32_t HostDataRoom() override;
        // The next queued value, waiting until one arrives; ANSI_HOST_STOPPED once the host thread must end.
        int GetNextChar();
        // Up to max queued values as bytes, at once and without waiting: from the front of the queue up to the
        // first timer marker, which stays queued. 0 once the host thread must end.
        uint32_t TakeBytes(uint8_t* out, uint32_t max);
        // A value read before any queued host data.
        oslStatus InjectChar(int value);
        // Whether a value is queued (no wait).
        bool HasQueued();
        // Whether host data is queued (an injected timer marker is none).
        bool HasHostData();
        uint32_t DroppedBytes() const { return m_dropped.load(); }

    private:
        oslStatus Append(BufferItem* item, bool head);
        // A delivery of length values past kRefusedBeyond: counted as dropped.
        bool Refuses(uint32_t length);

        ANSITerm* m_session;
        oslMutex* m_mutex = nullptr;           // guards m_list, m_queued and m_hostWaits
        oslBinarySemaphore* m_semaphore = nullptr;
        oslBackLight* m_backLight = nullptr;
        oslList m_list;
        uint32_t m_queued = 0;
        bool m_hostWaits = false;  // the host thread found the list empty and waits for the semaphore
        std::atomic<uint32_t> m_dropped{0};
    };

    // The host thread: pulls host characters and runs the parser.
    class HostThread : public oslThread {
    public:
        explicit HostThread(ANSITerm* session);
        oslStatus Start() override;
        // Asks the thread to end, wakes it and joins it; nothing when already ending.
        oslStatus End() override;
        uint32_t Main() override;
        bool ExitRequested() const { return m_exit.load(); }
        // From the host thread itself: it unwinds at its next character fetch.
        void RequestExit() { m_exit.store(true); }

    private:
        ANSITerm* m_session;
        std::mutex m_endLock;  // one End at a time: a second caller waits until the thread is joined
        std::atomic<bool> m_exit{false};
        std::atomic<bool> m_ending{false};
    };

    ANSITerm(uint32_t* error, const SessionParams* params);
    ~ANSITerm() override;

    // ---- oslThread ----
    oslStatus Start() override;
    oslStatus End() override;
    bool HasLiveThreads() const override;
    uint32_t Main() override;

    // One queue for every message the session takes: the window's.
    oslStatus QueueMsg(oslMessage* msg) override { return OlvarenWindow::QueueMsg(msg); }

    // ---- session thread messages ----
    oslStatus Handle(ANSIResetMsg* msg) override;
    oslStatus Handle(ANSIShutdownMsg* msg) override;
    oslStatus Handle(ANSIStartupMsg* msg) override;
    oslStatus Handle(ANSIInitMsg* msg) override;
    oslStatus Handle(ConsoleCommandMsg* msg) override;
    oslStatus Handle(MonitorMsg* msg) override;
    oslStatus Handle(oslTimer::TimeoutMsg* msg) override;
    using OlvarenWindow::Handle;

    // ---- the window's session hooks ----
    void KeyReceiver(uint16_t key) override;
    void ScanReceiver(const uint16_t* text, uint32_t count) override;
    void SerialReceiver(uint32_t handle, const uint8_t* data, uint32_t length) override;
    void SaveVisibleRowCol(uint32_t rows, uint32_t cols) override;
    void SaveFontName(const uint16_t* face, uint32_t length) override;
    void SaveNormalFontWeight(uint32_t weight) override;
    void SaveBoldFontWeight(uint32_t weight) override;

    // ---- control-function interface: the parser's calls go to the control functions (host thread, session
    // mutex held); only the echo check is the session's own ----
    void PrintRun(const uint8_t* bytes, size_t count) override { m_controls.PrintRun(bytes, count); }
    void PrintUnit(uint16_t unit) override { m_controls.PrintUnit(unit); }
    void Execute(int control) override { m_controls.Execute(control); }
    void EscDispatch(int intermediate, int final) override { m_controls.EscDispatch(intermediate, final); }
    void Designate(const ANSIDesignation& designation) override { m_controls.Designate(designation); }
    void CsiDispatch(const ANSIControlSequence& sequence) override { m_controls.CsiDispatch(sequence); }
    void DeviceControl(ANSIDeviceControl kind, const uint16_t* text, size_t length) override
    {
        m_controls.DeviceControl(kind, text, length);
    }
    void SetScanner(bool enabled) override { m_controls.SetScanner(enabled); }
    bool C1ControlsRecognised() const override { return m_controls.C1ControlsRecognised(); }
    unsigned DebugFlags() const override { return m_debugFlags.load(); }
    void Trace(const char* operation, const char* text) override;
    bool ConsumeLocalEcho(int value) override;
    bool LocalEchoPending() const override { return m_typeAhead != nullptr; }

    // ---- what the control functions need of the session (ANSISessionLink) ----
    void SendReply(const uint8_t* bytes, size_t count) override;
    void SendUnicode(const uint16_t* text, size_t units) override;
    void Bell() override;
    void ForgetRepeat() override;
    void WindowSetup(const ANSITemplate& page, uint32_t visibleRows, uint32_t visibleColumns, bool resized) override;
    void Fatal(const char* operation, const char* text) override;
    void BlockTransmit(uint16_t key) override { BlockTransmit(key, 0); }
    bool PrinterReady() override;
    void HostDefinedForm(int32_t length) override;
    bool TransparentPrinting() const override;
    void PrintTransparent(int value) override;

    // ---- serial printing and serial input (session mutex held) ----
    void AssignPrintPorts();
    oslStatus print_open(int index, int mode);
    oslStatus print_close(int index, int mode);
    oslStatus PrintByte(uint8_t byte);
    oslStatus PrintUnicode(uint16_t unit);
    void ResetOutputPorts();
    void print_screen();
    void MediaCopy(int32_t ps);
    bool AsyncInputOn() const;
    const ANSIPrintPort& PrintPort(int index) const { return m_printPorts[index]; }

    // ---- host-defined forms (session mutex held) ----
    bool FormKey(uint16_t key);
    int FormFieldKey(ANSIFormField& field, uint16_t key, bool fromScan);
    void ShowForm();
    void DrawFormField(const ANSIFormField& field);
    void SubmitForm(int16_t function);
    void SendFormReply();
    void FormError(int code);
    // Closes the shown form without a reply: the screen under it comes back and the host stream goes on.
    void CloseForm();
    bool FormShown() const { return m_formShown; }
    const ANSIFormStore& Forms() const { return m_forms; }
    // Every delivery of host data (receiver, radio manager's thread): wakes a host thread that waits for host data
    // to close a view-only form, or one that must end; other deliveries cost nothing here.
    void HostDataArrived();

    // ---- traces ----
    void doDebugReceive(const uint8_t* bytes, uint32_t length);
    void doDebugTransmit(const uint8_t* bytes, uint32_t length);
    // "%c>%s: %s": the session letter, the operation and the message.
    void Log(const char* operation, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void VLog(const char* operation, const char* format, va_list args);

    // ---- conversions ----
    int ConvertFromHost(const uint8_t** bytes, uint32_t* count, uint16_t* out, uint32_t* units, uint16_t charset);
    int ConvertToHost(const uint16_t** text, uint32_t* units, uint8_t* out, uint32_t* bytes, uint16_t charset);

    // ---- transmit buffer (session mutex held) ----
    void AppendXmit(int byte, bool check);
    void SendText(const char* text);
    void SendBytes(const uint8_t* bytes, uint32_t length);
    void SendUnicode(const uint16_t* text);
    void RemoveLastXmit();
    void HostFlush();
    void xmit_mkt();
    // The first byte into an empty buffer while the transmit timer rests: the timer goes on in its period.
    void ResumeXmitTimer();
    uint32_t XmitCount() const { return m_xmitCount; }

    // ---- local echo and type-ahead ----
    void LocalEcho(uint16_t key, const uint8_t* bytes, uint32_t count);
    void EchoWithTypeAhead(uint16_t key, const uint8_t* bytes, uint32_t count);
    void DropLastTyped();
    void DropTypeAhead(int n);
    uint32_t ComputeTypeAheadAllowance();

    // ---- keyboard encoding and block transmission (session thread, session mutex held) ----
    void HandleKey(uint16_t key);
    oslStatus EncodeKey(uint16_t key, char* out, uint32_t size);
    void BlockTransmit(uint16_t key, int destination);
    void TransmitRange(uint32_t startRow, uint32_t startColumn, uint32_t endRow, uint32_t endColumn);
    void SendKeyText(const char* text);
    oslStatus LookupFunctionKeyRemap(uint16_t key, char* out);
    oslStatus LookupArrowKeyRemap(uint16_t key, char* out);
    bool PasswordMode() const { return m_passwordMode; }

    // ---- configuration ----
    void pman_init(char letter);
    oslStatus ReadParameter(oslKey* key);
    void ApplyTemplateToPage();
    void RunUpdateAction(uint32_t info);

    // ---- life cycle helpers ----
    oslStatus CreateResources();
    void ReleaseResources();
    void MainInitialize();
    void rinit();
    void StartHostThread();
    void KillAllThreads();
    // Frees every page and makes one new page from the template (first = current, count 1); false without one.
    bool ReplacePages();

    // ---- state (session mutex held) ----
    char GetLetter() const { return m_letter; }
    ANSIPage* CurrentPage() const { return m_pages.current; }
    ANSIScreen* CurrentScreen() const { return m_pages.current != nullptr ? m_pages.current->current : nullptr; }
    ANSITemplate& Template() { return m_pages.tmpl; }
    const ANSIRemaps& Remaps() const { return m_remaps; }
    ANSIControls& Controls() { return m_controls; }
    oslMutex* SessionMutex() const { return m_mutex; }
    ANSIRmanReceiver* Receiver() const { return m_receiver; }
    ANSITermSource& Source() { return m_source; }
    HostThread* GetHostThread() const { return m_hostThread; }
    bool IsSessionRunning() const { return m_running.load(); }
    uint16_t DisplayCharset() const { return m_controls.DisplayCharset(); }
    uint16_t TransmitCharset() const { return m_controls.TransmitCharset(); }

    bool m_trackingSuspended = false;

private:
    friend class ANSITermSource;

    // The session thread's hold of the session mutex, announced while it waits. A critical section let go and
    // taken again at once by a busy host thread is taken back before the waiter wakes, so without the notice a
    // key or a transmit expiry would wait until the host happened to fall silent, not for one batch.
    class SessionLock {
    public:
        explicit SessionLock(ANSITerm& session);
        ~SessionLock();
        SessionLock(const SessionLock&) = delete;
        SessionLock& operator=(const SessionLock&) = delete;
        bool Locked() const { return m_status == OSL_OK; }

    private:
        ANSITerm& m_session;
        oslStatus m_status;
    };
    // Host thread, the session mutex held once, between batches: lets it go and, when a session-thread handler
    // waits for it, lets that handler take it first; then takes it again (its result).
    oslStatus GiveTurn();
    static constexpr uint32_t kTurnWaitMs = 50;

    // Host thread body: takes the mutex, resets the source and the screen, parses until stopped.
    void RunHostThread();
    bool OnSessionThread();
    bool OnHostThread();
    void ReportLockFailure(const char* operation);
    void EchoControl(uint16_t key);
    void UndoTypeAhead(TypeAheadEntry* from);
    void SendCharacterKey(uint16_t key, bool echo);
    void LineSeparator();
    void SinkByte(int byte);
    void SetPasswordMode(bool on);
    bool CellLeftProtected();
    void EraseTypedCharacter();
    oslStatus OpenPrintPort(int index);
    void ClosePrintPort(int index);
    void ReleasePrintPorts();
    void SendSerialCharacter(uint8_t character);
    void WaitWhileFormShown();
    void StartFormField(ANSIFormField& field);
    void PlaceFormCursor(ANSIFormField& field);
    bool FormEnterCharacter(ANSIFormField& field, uint16_t key, bool* filledLast);
    void FormNavigate(int code);
    uint32_t FormRows() const;
    uint32_t FormColumns() const;

    const char m_letter;
    oslConsoleTask* m_console = nullptr;
    oslSerialTask* m_serial = nullptr;
    oslMutex* m_mutex = nullptr;
    // Session-thread handlers waiting for m_mutex (SessionLock); m_turnLock and m_turnTaken tell the host thread
    // in GiveTurn when they have it.
    std::atomic<uint32_t> m_turnsWanted{0};
    std::mutex m_turnLock;
    std::condition_variable m_turnTaken;
    oslBinarySemaphore* m_formSemaphore = nullptr;
    HostThread* m_hostThread = nullptr;
    oslTimer* m_xmitTimer = nullptr;
    oslTimer* m_scrollTimer = nullptr;
    oslTimer* m_recvTimer = nullptr;
    RmanSession* m_rman = nullptr;
    ANSIRmanReceiver* m_receiver = nullptr;
    bool m_consoleRegistered = false;
    bool m_monitoring = false;

    uint8_t m_xmit[kXmitSize] = {};
    uint32_t m_xmitCount = 0;
    bool m_xmitSecret = false;               // the buffer holds typed secret text: its trace is masked
    // The transmit timer is not started again while the buffer is empty; the first byte starts it for what is
    // left of the period it would have been in (ms clock of the last expiry).
    bool m_xmitIdle = false;
    uint32_t m_xmitIdleSince = 0;



    std::atomic<unsigned> m_debugFlags{0};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_killed{false};       // the fatal-error path ran
    std::atomic<uint32_t> m_sessionThreadId{0};

    ANSIRemaps m_remaps;

    TypeAheadEntry* m_typeAhead = nullptr;   // oldest first
    uint32_t m_typeAheadCount = 0;
    uint32_t m_typeAheadMark = 0;            // entries at the last computation of the allowance
    uint32_t m_typeAheadAllowance = 1;

    // Keyboard state.
    bool m_passwordMode = false;
    bool m_previousBlank = false;
    int m_sinkDestination = 0;               // 0 host, 1 printer

    // The printer ports and the charset of the last port opened (printed text is converted to it).
    ANSIPrintPort m_printPorts[2];
    uint16_t m_serialCharset = 0;

    // The stored forms and the one shown, with the screen and cursor it covers.
    ANSIFormStore m_forms;
    ANSIForm* m_form = nullptr;
    bool m_formShown = false;
    bool m_formViewOnly = false;
    std::atomic<bool> m_formWaitsForHostData{false};  // the host thread waits on a view-only form
    bool m_formInsert = false;
    uint32_t m_formCursorRow = 0, m_formCursorColumn = 0;
    ScreenSnapshot m_formSnapshot;

    // The pages and their template, the window as the control functions' screen, the control functions,
    // the host character source and the parser (session mutex).
    ANSIPages m_pages;
    ANSIWindowTarget m_target;
    ANSIControls m_controls;
    ANSITermSource m_source;
    ANSIParser m_parser;
};
