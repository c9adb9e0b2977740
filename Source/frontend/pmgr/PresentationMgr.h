// The presentation manager: owns the sessions of `app.<i>` and the serial services of `serial.<p>`, decides
// which session window is visible and active, and is the one receiver of every key, scan and the touch and
// serial input meant for the active session. Hot keys, macros, split screens and the `viewmgr` view settings
// that the session windows read live here too.
//
// Threads: the message handlers run on the manager's own thread "PresentationMgr". The view operations
// (ShowSession, ShowSessionFull, ShowActiveSession, HideAllSessions, the split layouts, Relayout) are also
// called from the main thread, SetActiveSession from session window threads, the view-setting getters from
// every window thread. Every effect on a window is a WindowingMsg queued to that window's own thread.
//
// Locks: m_tableLock guards the session table and the active index. Every message sent to a slot's receiver
// is sent with it held, and CloseAllSessions clears a slot's receivers under it before it ends and deletes the
// object, so no sender can reach a session being deleted. Queueing a message takes only the receiver's queue
// lock, which is therefore the one lock ever taken inside m_tableLock (order: m_tableLock, then a session's
// queue lock). m_viewLock guards the two font lists and the macro texts and nests inside nothing. Neither is
// held across a synchronous window call, End or a join: giving the focus to the main window waits until the
// table lock is let go, since the main window's focus handling shows the active session again.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/config/MonitorMsg.h"
#include "foundation/osl/Messages.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslThread.h"
#include "foundation/util/oslStatus.h"

class ByteBuffer;
class oslBranch;
class oslConsoleTask;
class oslRepository;
class PresentationMgr;

// What the manager gives the ANSI and Vorn session constructors.
struct SessionParams {
    uint8_t pid;     // `app.<i>.pid`
    char name[19];   // the session name, at most 18 characters and a terminator
    int32_t slot;    // the session's slot (its `app.<i>` number)
};

// The five input receivers of a session window, as the manager keeps them in a slot (null when absent).
struct SessionReceivers {
    WindowingMsg::Receiver* windowing = nullptr;
    KeyMsg::Receiver* key = nullptr;
    TouchMsg::Receiver* touch = nullptr;
    ScannerMsg::Receiver* scanner = nullptr;
    SerialInputMsg::Receiver* serial = nullptr;
    // Whether the session takes its keys as secret text now (password mode, a hidden field); empty: never.
    std::function<bool()> secretInput;
};

// The receivers of a session window W, which implements all five, and its secret-input state when W tells it.
template <class W>
SessionReceivers SessionReceiversOf(W* window)
{
    SessionReceivers receivers;
    receivers.windowing = window;
    receivers.key = window;
    receivers.touch = window;
    receivers.scanner = window;
    receivers.serial = window;
    if constexpr (requires { bool(window->IsSecretInput()); })
        receivers.secretInput = [window] { return window->IsSecretInput(); };
    return receivers;
}

// The twelve keyboard macros `system.keyboard.macros.1` to `.12`, re-read when that branch changes.
class Macro {
public:
    enum : uint16_t { kFirstCode = 0xE056, kLastCode = 0xE061 };
    static constexpr int kCount = 12;

    Macro(PresentationMgr* owner, oslStatus* status);
    ~Macro();
    Macro(const Macro&) = delete;
    Macro& operator=(const Macro&) = delete;

    // Reads all twelve; a macro that cannot be read is empty. The status of the last failed read, or 0.
    oslStatus GetMacros();
    // A MonitorMsg for the macros branch: 12 for any other info value; else reads them again. Does not delete
    // the message (the manager's handler does).
    oslStatus Handle(MonitorMsg* msg);
    // A copy of macro (code - 0xE055) for the codes 0xE056 to 0xE061 (found = true); else found = false and an
    // empty text. Any thread.
    std::u16string GetMacro(uint16_t code, bool* found) const;

private:
    PresentationMgr* m_owner;
    mutable std::mutex m_lock;   // guards m_texts and m_loaded
    std::u16string m_texts[kCount];
    bool m_loaded = false;
};

class PresentationMgr : public oslThread,
                        public oslReceiver,
                        public SerialInputMsg::Receiver,
                        public ConsoleCommandMsg::Receiver,
                        public KeyMsg::Receiver,
                        public MonitorMsg::Receiver,
                        public ScannerMsg::Receiver,
                        public ShutdownMsg::Receiver,
                        public TouchMsg::Receiver {
public:
    enum : int32_t {
        kSlotCount = 30,          // slot 0 holds nothing
        kFirstSessionSlot = 1,
        kLastSessionSlot = 20,    // sessions are slots 1 to 20 (their `app.<i>` number)
        kFirstSerialSlot = 21,    // slots 21 to 29: the serial services of ports 1 to 9
        kSerialPortCount = 9,
    };

    // Info values of the manager's configuration watches.
    enum : uint32_t { kInfoDefault = 0, kInfoViewMgr = 1, kInfoMacros = 2 };

    // Split-screen positions of MoveSessionPart.
    enum : int32_t {
        PartTopHalf = 0, PartBottomHalf = 1, PartLeftHalf = 2, PartRightHalf = 3,
        PartTopLeft = 4, PartTopRight = 5, PartBottomLeft = 6, PartBottomRight = 7,
    };

    // The single manager, created on the first call under a process-wide mutex; 2 when memory runs out, else
    // the creation status (kept and reported on every call).
    static PresentationMgr* GetInstance(oslStatus* status);
    // The manager when it exists, else null; never creates it (window threads ask for the view settings).
    static PresentationMgr* Peek();
    ~PresentationMgr() override;

    // oslThread: Start does nothing and answers the creation status when the creation failed.
    oslStatus Start() override;
    oslStatus End() override;
    uint32_t Main() override;

    // Creates every configured application and serial service, then applies the start view.
    oslStatus InitApps();

    // Views. Index = session slot. 0 on success, 1 when the slot cannot be shown.
    oslStatus HideAllSessions();
    oslStatus ShowSession(int32_t index);
    oslStatus ShowActiveSession();
    oslStatus MoveSessionFull(int32_t index);
    oslStatus MoveSessionPart(int32_t index, int32_t position);
    oslStatus ShowSessionFull(int32_t index);
    // Makes the slot active without showing anything; slots above 20 are ignored.
    void SetActiveSession(int32_t index);
    // A session window took the focus: its slot becomes active only while it holds a session that the manager
    // shows. A focus change that arrives late (after the session was hidden, or taken out to be closed) changes
    // nothing, so keys never go to a session nobody sees or to one being deleted.
    void SessionTookFocus(int32_t index);
    int32_t GetActiveSession();
    oslStatus ShowLauncher();
    void SetSessionName(int32_t index, const char* name);

    // Split screens and session switching.
    void ToggleSplit();
    void Relayout();
    void NextSession();
    void PreviousSession();
    bool IsSplit();

    // Input towards the active session. 1 when there is no active session or receiver, or the send fails.
    oslStatus SendKeyToActive(uint16_t code);
    // True when the active session takes its keys as secret text now: what is typed for it is masked in every
    // console line.
    bool ActiveTakesSecretInput();
    // The Forward operations consume the message whatever the result: it is passed on, or deleted.
    oslStatus ForwardTouch(TouchMsg* msg);
    oslStatus ForwardScan(ScannerMsg* msg);
    oslStatus ForwardSerialInput(SerialInputMsg* msg);
    // The hot-key dispatch for one key code (the manager's thread).
    void HandleHotKey(uint16_t code);

    // Areas of the main window (origin 0, 0).
    oslStatus GetDesktopArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
    oslStatus GetSessionArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height);

    // Puts an object into a session or serial slot with its window receivers; the slot must be empty
    // (15 otherwise, 3 for a slot out of range). The manager owns the object from then on.
    oslStatus AddToSlot(int32_t index, oslThread* object, const SessionReceivers& receivers);
    // Takes the object out of a slot and clears its receivers; the caller ends and deletes it. Null when empty.
    oslThread* TakeFromSlot(int32_t index);
    // Ends and deletes every session and serial service. An object one of whose threads did not end within its
    // bound (HasLiveThreads after End) is logged and kept, never freed under its thread.
    void CloseAllSessions();
    // The object held in a slot, null when empty (tests and diagnostics; do not keep it).
    oslThread* GetSlotObject(int32_t index);
    int32_t GetFirstSession();

    // View settings, read by the session windows on their own threads.
    bool GetShift() const { return m_shift.load(std::memory_order_relaxed) != 0; }
    bool GetCursorBlock() const { return m_cursorBlock.load(std::memory_order_relaxed) != 0; }
    uint32_t GetIncrementX() const { return m_incrementX.load(std::memory_order_relaxed); }
    uint32_t GetIncrementY() const { return m_incrementY.load(std::memory_order_relaxed); }
    bool GetScreenTapPanning() const { return m_screenTaps.load(std::memory_order_relaxed) != 0; }
    uint32_t GetSplitType() const { return m_splitType.load(std::memory_order_relaxed); }
    uint32_t GetStartView() const { return m_startView; }
    // View id 0 to 3: the session slot of that split view, -1 for none.
    int32_t GetViewId(int32_t view) const;
    // The font-size list entry whose `in` equals value: true when found with non-zero rows and columns.
    bool GetFontSizePreset(uint32_t value, uint32_t* rows, uint32_t* columns);
    // The next usable font-change step after *index (cyclic, the index itself excluded): 0, 3 for a null
    // argument, 4 when there is none.
    oslStatus NextFontChange(uint32_t* index, uint32_t* rows, uint32_t* columns);

    // Debug switches of the PMGR command and the console's script recording; the windows read them at every
    // input message.
    bool GetKeyboardDebug() const { return m_keyboardDebug.load(std::memory_order_relaxed); }
    bool GetScannerDebug() const { return m_scannerDebug.load(std::memory_order_relaxed); }
    bool GetTouchDebug() const { return m_touchDebug.load(std::memory_order_relaxed); }
    bool GetScriptRecording() const { return m_scriptRecording.load(std::memory_order_relaxed); }
    void SetScriptRecording(bool on) { m_scriptRecording.store(on, std::memory_order_relaxed); }

    // Reads the view settings and watches them; ResetViewSettings restores the built-in values.
    oslStatus ParametersInit();
    void ResetViewSettings();

    // "PMGR> operation: message" through the console task.
    void Log(const char* operation, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Receivers: every message goes through the one queue.
    oslStatus QueueMsg(oslMessage* msg) override { return oslReceiver::QueueMsg(msg); }
    oslStatus Handle(SerialInputMsg* msg) override;
    oslStatus Handle(ConsoleCommandMsg* msg) override;
    oslStatus Handle(KeyMsg* msg) override;
    oslStatus Handle(MonitorMsg* msg) override;
    oslStatus Handle(ScannerMsg* msg) override;
    oslStatus Handle(ShutdownMsg* msg) override;
    oslStatus Handle(TouchMsg* msg) override;

    // The PMGR console command, on the calling thread (the manager's, or a test's).
    void ConsoleCommand(const char* text);

private:
    explicit PresentationMgr(oslStatus* status);

    class TableGuard;
    friend class TableGuard;

    struct Slot {
        oslThread* object = nullptr;
        SessionReceivers receivers;
        bool shown = false;   // the manager showed the slot's window since it last hid it
    };

    oslThread* CreateANSI(oslBranch* branch, oslStatus* status, int32_t slot);
    oslThread* CreateVORN(oslBranch* branch, oslStatus* status, int32_t slot);
    bool ReadSessionParams(oslBranch* branch, oslStatus* status, int32_t slot, const char* op, const char* kind,
                           SessionParams* params);
    void HandleViewMgrChanges(MonitorMsg* msg);
    void SetViewIds(const char* text, uint32_t length);
    // With m_tableLock held.
    bool CanShowLocked(int32_t index) const;
    oslStatus SendWindowingLocked(int32_t index, int32_t command, int32_t x = 0, int32_t y = 0, int32_t w = 0,
                                  int32_t h = 0);
    oslStatus HideAllLocked();
    oslStatus ShowLocked(int32_t index);
    oslStatus MoveFullLocked(int32_t index);
    oslStatus MovePartLocked(int32_t index, int32_t position);
    oslStatus ShowFullLocked(int32_t index);
    void ToggleSplitLocked();
    void StepSession(int32_t direction);

    oslStatus m_status;
    bool m_stop = true;
    oslConsoleTask* m_console = nullptr;
    Macro* m_macros = nullptr;

    // Session table and the indexes into it; guarded by m_tableLock (see the header comment).
    std::recursive_mutex m_tableLock;
    Slot m_table[kSlotCount];
    int32_t m_active = -1;
    int32_t m_first = -1;
    bool m_split = false;
    int32_t m_lockDepth = 0;         // nesting of TableGuard on the holding thread
    bool m_launcherPending = false;  // the main window is to take the focus once the lock is free

    // View settings: single words the windows read without a lock; the lists under m_viewLock.
    std::atomic<int32_t> m_shift{1};
    std::atomic<int32_t> m_cursorBlock{1};
    std::atomic<uint32_t> m_incrementX{1};
    std::atomic<uint32_t> m_incrementY{1};
    std::atomic<int32_t> m_screenTaps{0};
    std::atomic<uint32_t> m_splitType{7};
    std::atomic<int32_t> m_viewIds[4] = {-1, -1, -1, -1};
    uint32_t m_startView = 0;  // read once at creation
    struct FontSize {
        uint32_t in, rows, columns;
    };
    struct FontChange {
        uint32_t rows, columns;
    };
    mutable std::mutex m_viewLock;
    uint32_t m_fontSizeCount = 0;
    FontSize m_fontSizes[5] = {};
    uint32_t m_fontChangeCount = 0;
    FontChange m_fontChanges[5] = {};

    std::atomic<bool> m_keyboardDebug{false};
    std::atomic<bool> m_scannerDebug{false};
    std::atomic<bool> m_touchDebug{false};
    std::atomic<bool> m_scriptRecording{false};
};
