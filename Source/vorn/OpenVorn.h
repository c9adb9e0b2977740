// OpenVorn: one Vorn terminal session in its session window. The protocol lives in the portable core
// (VornTerminal); this class gives it its threads, its window, its timers and its connection.
//
// Threads:
// - the session thread "OpenVorn" runs the window's message loop: keys, scans, touches, serial input, timer
//   expiries, configuration changes and console commands, each handled with the session mutex held;
// - the host thread "OpenVorn::HostThread" takes the connection's messages and executes host commands; it
//   holds the session mutex except while it waits for the next message (WaitHostMessage);
// - the window thread of the OlvarenWindow part paints the screen model.
//
// Lock order: the session mutex (m_mutex) is taken first; under it the session may send on its radio-manager
// session (which takes the session's protocol lock in the radio manager and may call the receiver, whose own
// lock is the innermost). The connection calls the receiver with its own locks held and never takes the
// session mutex. Nothing waits for a thread (End, Join) while holding the session mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>

#include "connections/RmanSession.h"
#include "foundation/config/MonitorMsg.h"
#include "foundation/osl/Messages.h"
#include "foundation/osl/oslBinarySemaphore.h"
#include "foundation/osl/oslMutex.h"
#include "foundation/osl/oslThread.h"
#include "foundation/osl/oslTimer.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "frontend/window/OlvarenWindow.h"
#include "vorn/TermRmanReceiver.h"
#include "vorn/VornTerminal.h"

class oslAudioTask;
class oslConsoleTask;
class oslSerialTask;
class VornSerialTaskLink;

class OpenVorn : public ConsoleCommandMsg::Receiver,
                 public MonitorMsg::Receiver,
                 public oslTimer::TimeoutMsg::Receiver,
                 public VornTerminal,
                 public oslThread,
                 public OlvarenWindow {
public:
    enum : uint32_t { kStartRows = 25, kStartColumns = 80 };

    OpenVorn(oslStatus* status, const SessionParams& params);
    ~OpenVorn() override;

    // Creates the window (25 x 80), lets it take messages, starts the session thread and waits until it runs.
    oslStatus Start() override;
    // 15 when the session thread does not run; else ends the host thread, asks the window to shut down and
    // waits for the session thread.
    oslStatus End() override;
    bool HasLiveThreads() const override;
    uint32_t Main() override;

    // The console name: "vorn" with its fourth letter replaced by the pid character (not for 't').
    const char* GetConsoleName() const { return m_consoleName; }
    int32_t GetRunState() const { return m_runStateShared.load(); }
    // How many times the session has started (1 after the first start; each restart adds one).
    uint32_t GetStartCount() const { return m_startCount.load(); }

    // Every log line of every Vorn session also goes to this hook (tests); null to remove.
    typedef void (*LogHook)(const char* line);
    static void SetLogHook(LogHook hook);

    // ---- message receivers ----
    oslStatus QueueMsg(oslMessage* msg) override { return OlvarenWindow::QueueMsg(msg); }
    oslStatus Handle(ConsoleCommandMsg* msg) override;
    oslStatus Handle(MonitorMsg* msg) override;
    oslStatus Handle(oslTimer::TimeoutMsg* msg) override;
    using OlvarenWindow::Handle;

    // ---- window hooks (session thread) ----
    void KeyReceiver(uint16_t key) override;
    void ScanReceiver(const uint16_t* text, uint32_t count) override;
    void SerialReceiver(uint32_t handle, const uint8_t* data, uint32_t length) override;
    void TouchReceiver(uint32_t row, uint32_t col) override;
    void SaveVisibleRowCol(uint32_t rows, uint32_t cols) override;
    void SaveFontName(const uint16_t* face, uint32_t length) override;
    void SaveNormalFontWeight(uint32_t weight) override;
    void SaveBoldFontWeight(uint32_t weight) override;
    void ExtAppClearFieldAtRowCol(uint32_t row, uint32_t col) override;
    void ExtAppSetCursor(uint32_t row, uint32_t col) override;
    void ExtAppSetText(const uint16_t* text, uint32_t count) override;

    // ---- VornFieldOwner: drawing on the window ----
    void SetCursor(uint32_t row, uint32_t column) override;
    void CaretVisible(bool on) override { SetCaretVisible(on); }
    void SetForeground(uint32_t colour) override { SetForegroundColour(colour); }
    void SetBackground(uint32_t colour) override { SetBackgroundColour(colour); }
    void DefaultColours() override;
    void SetVideoAttribute(uint32_t word) override { SetCurrentAttributes(static_cast<uint16_t>(word)); }
    void DefaultVideoAttribute() override { SetCurrentAttributes(GetDefaultAttributes()); }
    // The window answers a character's cells once it has measured its fonts, 0 until then; a field keeps the
    // cells a character took when it arrived, so until then the character's own width answers.
    uint32_t CharCellWidth(uint16_t ch) override;
    uint32_t CurrentVideoAttribute() override { return GetCurrentAttributes(); }
    void SetWritePosition(uint32_t column, uint32_t row) override;
    void WriteRepeatedChar(uint16_t ch, uint32_t count) override;
    void WriteChars(const uint16_t* text, uint32_t count) override;
    void ShowSoftKeyLabel(uint32_t n, const uint16_t* text) override { SetSoftKeyLabel(n, text); }
    using OlvarenWindow::WriteChars;

    // ---- VornTerminal platform ----
    oslStatus RadioSend(const uint8_t* bytes, uint32_t count) override;
    uint32_t RadioConfirmations() override;
    oslStatus RadioReopen() override;
    bool WaitHostMessage(VornHostMessage* out) override;
    void StartTimer(VornTimerId timer, uint32_t ms) override;
    void StopTimer(VornTimerId timer) override;
    void PlaySound(int32_t sound) override;
    void LogLine(const char* text) override;
    void ConsoleText(const char* text) override;
    uint64_t NowMs() override;
    uint32_t Random() override { return static_cast<uint32_t>(m_random()); }
    void RequestRestart() override;
    void WakeHostThread() override;
    void EnableScanner(bool on) override { OlvarenWindow::EnableScanner(on); }
    void ViewToOrigin() override { ResetView(); }
    void SetWindowFontSize(uint32_t n) override { SetFontSize(n); }
    void StatusAreaHide() override { HideStatusArea(); }
    void StatusAreaShow(bool focus) override { SetStatusAreaMode(true, focus); }
    void StatusAreaClear() override { ClearStatusArea(); }
    void NotifyCursor() override;
    void NotifyScreen() override;

    // Reads the configuration block under app.<pid>.vorn and registers the watches (tpman_init).
    void tpman_init();

private:
    class HostThread : public oslThread {
    public:
        explicit HostThread(OpenVorn* session);
        ~HostThread() override;
        oslStatus Start() override;
        oslStatus End() override;
        uint32_t Main() override;
        bool IsStopped() const { return m_stopped.load(); }

    private:
        OpenVorn* m_session;
        std::atomic<bool> m_stopped{true};
        oslBinarySemaphore* m_started = nullptr;
    };

    bool CreateObjects();
    void ReleaseObjects();
    void StartSession();
    oslStatus StartHostThread();
    void EndHostThread();
    void HostMain();
    void RegisterWatches();
    // The store calls its watchers on the writer's thread: a session that ends stops its watches first.
    void StopWatches();
    bool LockSession(const char* function);
    void UnlockSession() { m_mutex->Unlock(); }
    static void ReceiverLog(void* owner, const char* function, const char* text);

    char m_consoleName[8] = "vorn";
    const int32_t m_slot;

    oslMutex* m_mutex = nullptr;                  // the session mutex: all of VornTerminal's state
    oslTimer* m_timers[VORN_TIMER_COUNT] = {};
    RmanSession* m_radio = nullptr;
    bool m_radioOpen = false;
    TermRmanReceiver* m_receiver = nullptr;
    oslAudioTask* m_audio = nullptr;
    oslSerialTask* m_serial = nullptr;
    VornSerialTaskLink* m_serialLink = nullptr;  // the terminal's ports (m_portLink) over m_serial
    oslConsoleTask* m_console = nullptr;
    bool m_consoleRegistered = false;
    oslBinarySemaphore* m_threadStarted = nullptr;
    HostThread* m_hostThread = nullptr;
    std::mutex m_hostControl;                     // serialises starting and ending the host thread
    bool m_hostHoldsMutex = false;                // host thread only
    std::atomic<bool> m_ending{false};
    std::atomic<int32_t> m_runStateShared{0};
    std::atomic<uint32_t> m_startCount{0};
    std::mt19937 m_random;
    // Where field drawing writes: the screen, or the status area (row == the screen's row count).
    bool m_writeStatus = false;
};
