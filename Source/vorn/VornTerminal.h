// The portable core of a Vorn session: the command-stream parser, the command queues and procedures, the
// execution loop, the pages and fields, the replies with the transmit queue and the keyboard lock, keys,
// scans and touches, printing and serial pass-through. Everything here runs with the session mutex held, on
// the host thread or the session thread; nothing here knows of windows, threads or sockets.
//
// The session (OpenVorn) derives from it and supplies the platform below the "platform" operations: the
// radio-manager session, the wait for the next host message (which releases the session mutex), timers,
// sounds, the console and the window's status area. A test or the fuzz target supplies them on plain memory.
//
// Pointers into pages and fields are never kept across WaitHostMessage: a reset ('A' from the connection,
// 'z', a fatal error) may replace every page while the mutex is free. Code that waits looks fields up again
// afterwards by page and number.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <vector>

#include "foundation/util/oslStatus.h"
#include "vorn/VornConfig.h"
#include "vorn/VornField.h"
#include "vorn/VornPacket.h"
#include "vorn/VornPorts.h"

class VornTerminal;

// Keyboard lock states.
enum : int32_t {
    VORN_UNLOCKED = 0,
    VORN_LOCK_B = 1,
    VORN_LOCK_H = 2,
    VORN_NEXT_B = -1,
    VORN_NEXT_H = -2,
};

// The session's six timers.
enum VornTimerId : int32_t {
    VORN_TIMER_NEXT = 0,       // one-shot 2,000 ms: ends NEXT-B / NEXT-H
    VORN_TIMER_RESET = 1,      // one-shot 30,000 ms: answers a shown fatal error
    VORN_TIMER_DATE = 2,       // one-shot, to the next minute: date and time fields
    VORN_TIMER_AUTOREPLY = 3,  // auto-reply test, re-armed per unlock
    VORN_TIMER_STATUS = 4,     // one-shot 400 ms: hides the status line
    VORN_TIMER_RESPONSE = 5,   // one-shot 1,150 ms: shown response time while locked
    VORN_TIMER_COUNT = 6,
};

enum : uint32_t {
    VORN_NEXT_MS = 2000,
    VORN_RESET_MS = 30000,
    VORN_DATE_MS = 60000,
    VORN_AUTOREPLY_MS = 1000,
    VORN_STATUS_MS = 400,
    VORN_RESPONSE_MS = 1150,
};

// Command table flags.
enum : uint8_t {
    VORN_CMD_IMMEDIATE = 0x01,
    VORN_CMD_SUB = 0x20,        // a sub-command letter follows (the 'g' header)
    VORN_CMD_EXTEND = 0x40,     // the last header byte may be '!': two more header bytes
    VORN_CMD_DATA = 0x80,       // data follows, its length in the last header byte
};

enum : uint32_t {
    VORN_CMD_BUFFER = 43284,    // the largest command: header up to 21 bytes plus 43,263 data bytes
    VORN_PROCEDURES = 209,      // procedure ids '/' (47) to 255
    VORN_SCRATCH = 80,          // supervisory data and the fatal text
    VORN_LOCAL_SLOTS = 8,
    VORN_PRINT_JOBS = 7,
};

// Sounds of the audio task.
enum : int32_t { VORN_SOUND_NORMAL = 0, VORN_SOUND_ERROR = 1 };

// A handler reads its parameters from `cmd`, a view of exactly the command's bytes positioned after the
// command letter. During parsing (immediate, m_deferred clear) a nonzero result consumes the command; zero
// keeps it in the stream to run again in its turn.
typedef int (VornTerminal::*VornHandler)(VornPacket* cmd);

struct VornCommandEntry {
    uint8_t header;       // header bytes including the letter (sub-command: the further bytes)
    uint8_t flags;
    VornHandler handler;
    const char* name;     // the handler's tag in log lines
};

// One message from the connection, as the host thread takes it: type 'H', 'B', 'R', 'I' or 'A'; an owned
// buffer (new[]) for 'H' and 'B', else null.
struct VornHostMessage {
    int type = 0;
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
};

class VornTerminal : public VornPacketHandler, public VornFieldOwner {
public:
    VornTerminal();
    ~VornTerminal() override;
    VornTerminal(const VornTerminal&) = delete;
    VornTerminal& operator=(const VornTerminal&) = delete;

    // ---- command stream (parser) ----
    // Feeds received bytes to the parser; returns when all are consumed. An incomplete command waits for
    // the next call.
    void vornp(const uint8_t* bytes, uint32_t count);
    static const VornCommandEntry* CommandEntry(uint8_t letter);
    static const VornCommandEntry* SubCommandEntry(uint8_t letter);
    // Parser back to state 0 with an empty command buffer.
    void ResetParser();
    // True between commands (nothing of a command is pending).
    bool BetweenCommands() const { return m_parseState == 0 && m_writePos == m_cmdStart; }

    // ---- execution ----
    // The host thread's body: start (start stream, radio open) and the main loop. Returns when the platform's
    // WaitHostMessage reports that the thread must stop.
    void HostThreadBody();
    // Its two halves: the start (false when the radio cannot be opened) and the loop.
    bool HostStart();
    void HostLoop();
    // The complete commands of the command buffer as one packet on the queue being filled.
    void Flush();
    // Runs the first packet of the list being run: 0 the list was empty, -1 the packet was used up, 'B' it
    // stopped at a 'B'.
    int RunStep();
    // Takes and parses the next input (injected data, deferred messages, or a message from the connection).
    // False when the host thread must stop.
    bool ReceiveStep();
    // Waits for the next connection message and acts on its type: 0 host data delivered in *out, 1 nothing
    // to parse, -1 the thread must stop.
    int vornrcv(VornHostMessage* out);
    // Queues bytes as if they came from the host, parsed before the next host message.
    void InjectHostData(const uint8_t* bytes, uint32_t count);
    // Clears the terminal as 'z' does: pages, fields, advisory; procedures 1 to 208 when `procedures`; LOCK-H.
    void ClearTerminal(bool procedures);

    // ---- replies and transmit queue ----
    // Queues a reply; an empty packet is freed. The head is sent at once. 1 when queued.
    int QueueReply(VornPacket* packet);
    void vorn_put_head_to_radio();
    // An 'R' from the connection: the head went out.
    void Acknowledge();
    // Re-initialisation: held 'L' packets (saveonreset) are kept, the rest freed.
    void ClearTransmitQueue();
    void RequeueHeld();
    void SetLock(int32_t state);
    int32_t GetLock() const { return m_lock; }
    // The lock state as last set, for observers on other threads (tests, diagnostics).
    int32_t GetLockSeen() const { return m_lockSeen.load(); }
    // Key reply for function key `key` (0 to 63) with letter 'F' (or 'f', '%'); fromHost: the host's 'W'.
    void SendKeyReply(int32_t key, uint8_t letter);
    // Field entry '=' number length bytes of one field; `keyReply` clears MDT and marks it sent.
    bool PutFieldEntry(VornPacket* p, VornField* field, bool keyReply);
    // '?' [ 'N' message ] text, and the milestone 'E' when queueing and milestones are on.
    void SendHeyYouAnswer(const uint8_t* bytes, uint32_t count);
    // '<' '1' length data: serial input in host mode.
    void SendSerialInput(const uint8_t* bytes, uint32_t count);
    VornPacket* GetTransmitHead() const { return m_xmitHead; }

    // ---- session ----
    // Derives the start values from the configuration and checks them; false (with a log line) when the
    // screen size, page count or terminal number are out of the session's limits.
    bool CheckConfiguration();
    // The core part of starting the session: feature word, lock value, identification values, clear.
    void StartSessionCore();
    // Re-initialisation before a restart: every queue, procedure, page and the transmit queue (held 'L'
    // packets kept when saveonreset is on), local mode, milestone and advisory lines.
    void Reinitialise();
    void Fatal(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool IsFatalShown() const { return m_fatalLength != 0; }
    // Enter while a fatal error is shown: the session restarts.
    void FatalAnswered();
    void ShowNextAdvisory();
    void RedrawStatusLine();
    void OnTimer(VornTimerId timer);
    // A console command addressed to the session (the text after its name); output through ConsoleText.
    void OnConsoleCommand(const char* text);
    // The session's log line "%c>%s: %s".
    void Report(const char* function, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    void VReport(const char* function, const char* format, va_list args);
    void ConverterReport(const char* function, const char* format, ...) override;

    // ---- pages, fields, keys, scans, touches, printing (their own files) ----
    void KeyHandler(uint16_t key);
    void ScanHandler(const uint16_t* text, uint32_t count);
    void TouchHandler(uint32_t row, uint32_t column);
    void SerialHandler(const uint8_t* bytes, uint32_t count);
    // Frees every page, field and the advisory and hey-you lines.
    void ErasePages();
    // Deletes every field of the work page ('E').
    void EraseWorkPage();
    void ApplyCharset(uint16_t code);
    void RefreshSystemFields();
    bool IsAdvisoryShown() const;
    bool IsHeyYouOpen() const;
    // The text becomes the advisory line (field 208) and is shown.
    void SetAdvisoryLine(const uint8_t* bytes, uint32_t count);
    void RemoveAdvisoryLines();
    // Runs local processing (local menu, host selection) from the run step.
    void LocalProcessing();
    void UpdateCursor();
    VornPage* GetPage(int32_t number) const;
    VornPage* DisplayedPage() const { return GetPage(m_displayPage); }
    VornPage* WorkPage() const { return GetPage(m_workPage); }
    VornField* GetField(VornPage* page, int32_t number) const;
    // Draws the field when its page is the displayed page.
    void DrawField(VornField* field);
    // The host-side text setter (state, complete, saved copy) for UTF-16 text typed or generated locally.
    bool SetFieldText(VornField* field, const uint16_t* text, uint32_t count, uint8_t state);
    // Console dumps: field n / page n (-1 the displayed page) of the displayed page; job n (0 all).
    void DumpField(int32_t n);
    void DumpPage(int32_t n);
    void DumpJobs(int32_t n);
    void PrintInit(uint32_t setting);
    void PrintDeInit();
    void SerialInit(uint32_t kind, uint32_t setting);
    void SerialDeInit();
    // The add-on interface's operations (the window's ExtAppOwner calls, mutex held).
    void ExtClearFieldAt(uint32_t row, uint32_t column);
    void ExtSetCursor(uint32_t row, uint32_t column);
    void ExtSetText(const uint16_t* text, uint32_t count);

    // ---- VornFieldOwner: the settings part (from the configuration) ----
    bool IsInsertMode() override { return m_editMode == 2; }
    bool IsReplaceMode() override { return m_editMode == 1; }
    bool IsFieldMode() override { return m_editMode == 0; }
    bool IsFieldCursorMode() override { return m_editMode == 3; }
    bool IsEnhancedEditMode() override { return m_cfg.editModeEnhanced; }
    bool EnterOnArrow() override { return m_cfg.enterOnArrow; }
    bool RejectIfAlpha() override { return m_cfg.scannerRejectIfAlpha; }
    bool IgnoreBarcodeAttribute() override { return m_cfg.ignoreBarcodeField; }
    bool UpperCase() override { return m_cfg.uppercase; }
    bool AllFieldVideo() override { return m_cfg.allFieldVideo; }
    bool HighlightEnabled() override { return m_cfg.highlightEnabled; }
    uint32_t HighlightForeground() override { return m_cfg.highlightForeground; }
    uint32_t HighlightBackground() override { return m_cfg.highlightBackground; }
    uint32_t DefaultForeground() override { return m_cfg.colourForeground; }
    uint32_t DefaultBackground() override { return m_cfg.colourBackground; }
    const VornSbcsPartners& SbcsPartners() override { return m_cfg.partners; }
    bool IsControlOrSpecialKey(uint16_t key) override
    {
        return (key >= 8 && key <= 13) || key == 127 || (key >= 0xE000 && key <= 0xE0F3);
    }
    bool IsValidNumeric(uint16_t ch) override;
    uint16_t FillChar() override { return static_cast<uint16_t>(m_cfg.fillchar); }
    uint32_t VideoTableEntry(uint32_t index) override;
    void ErrorBeep() override { PlaySound(VORN_SOUND_ERROR); }
    bool IsCurrentField(int32_t number) override;
    void ShowAdvisoryMessage(const uint16_t* text, uint32_t count) override;
    void SendToSerial(const uint16_t* text, uint32_t count) override;

    // ---- platform (the session's window, threads and connection) ----
    // Sends one packet on the radio-manager session with type 'R'.
    virtual oslStatus RadioSend(const uint8_t* bytes, uint32_t count) = 0;
    // How many 'R' confirmations the connection has handed to the receiver so far.
    virtual uint32_t RadioConfirmations() = 0;
    // Closes the radio-manager session and opens it again; nonzero on failure.
    virtual oslStatus RadioReopen() = 0;
    // Releases the session mutex, waits for the next connection message, takes the mutex again. False when
    // the host thread must stop (the mutex is then not held).
    virtual bool WaitHostMessage(VornHostMessage* out) = 0;
    virtual void StartTimer(VornTimerId timer, uint32_t ms) = 0;
    virtual void StopTimer(VornTimerId timer) = 0;
    virtual void PlaySound(int32_t sound) = 0;
    // One finished log line (no newline) for the debug console.
    virtual void LogLine(const char* text) = 0;
    // Text for the console (a command's answer).
    virtual void ConsoleText(const char* text) = 0;
    // Milliseconds of a monotonic clock.
    virtual uint64_t NowMs() = 0;
    virtual uint32_t Random() = 0;
    // Run state 3 and the window asked to shut down: the session starts again with fresh objects.
    virtual void RequestRestart() = 0;
    // Wakes the host thread (an empty 'H' message on the receiver).
    virtual void WakeHostThread() = 0;
    virtual void EnableScanner(bool on) = 0;
    virtual void ViewToOrigin() = 0;
    virtual void SetWindowFontSize(uint32_t n) = 0;
    // The status area: hidden, shown, or shown with the input focus in it.
    virtual void StatusAreaHide() = 0;
    virtual void StatusAreaShow(bool focus) = 0;
    virtual void StatusAreaClear() = 0;
    // The cursor position for the voice add-on.
    virtual void NotifyCursor() = 0;
    // A host screen is complete: what arrived has run and the host thread waits for more (the voice add-on then
    // looks for the screen).
    virtual void NotifyScreen() = 0;

    // ---- state (public for the session's own parts and tests) ----
    VornConfig m_cfg;
    uint8_t m_pid = 't';
    char m_name[20] = {};
    uint32_t m_columns = 80, m_rows = 24, m_pageCount = 16, m_termno = 1;
    uint32_t m_featureWord = 0;
    uint8_t m_kbdLockValue = 0;
    int32_t m_appParameter = 0;

    // Pages and fields.
    VornPage* m_pages[VORN_MAX_PAGES] = {};
    int32_t m_workPage = 0, m_displayPage = 0;
    VornField* m_advisory = nullptr;
    VornField* m_heyyou = nullptr;
    uint32_t m_cursorColumn = 0, m_cursorRow = 0;
    uint32_t m_editMode = 0;
    int64_t m_clockOffset = 0;
    bool m_clockOffsetSet = false;

    // Lock and response time.
    int32_t m_lock = VORN_LOCK_B, m_prevLock = VORN_LOCK_B;
    std::atomic<int32_t> m_lockSeen{VORN_LOCK_B};
    uint64_t m_lockedAtMs = 0;
    uint32_t m_responseMs = 0, m_responseSeconds = 0, m_responseTenths = 0;
    bool m_wake = false;

    // Session.
    uint32_t m_pendingBeeps = 0;
    char m_debugLevel = 0;
    bool m_debugU = false;
    bool m_testDisplay = false;      // Ctrl+T: terminal number on the status line
    bool m_statusAlways = false;     // Ctrl+S
    uint32_t m_fixedAutoReplyMs = 0;
    char m_fatalText[VORN_SCRATCH] = {};
    int32_t m_fatalLength = 0;       // 0 none, -1 while one is shown
    int32_t m_runState = 0;          // 0 created, 1 running, 3 reset requested
    bool m_stopHost = false;

    // Parser.
    int32_t m_parseState = 0;
    uint32_t m_remaining = 0;
    const VornCommandEntry* m_entry = nullptr;
    uint32_t m_writePos = 0, m_cmdStart = 0;
    uint8_t m_cmdBuffer[VORN_CMD_BUFFER];
    bool m_discardMessage = false;   // an invalid letter ends the current host message (queueing on)

    // Queues and procedures.
    struct Queue {
        VornPacket* head = nullptr;
        uint16_t lockCount = 0;
    };
    enum : int32_t { kFillMain = -1, kFillQ = -2 };
    Queue m_mainQueue, m_qQueue;
    VornPacket* m_procedures[VORN_PROCEDURES] = {};
    VornPacket* m_advisoryQueue = nullptr;
    VornPacket* m_injected = nullptr;
    VornPacket* m_deferredMessages = nullptr;
    int32_t m_filling = kFillMain;   // kFillMain, kFillQ or a procedure index
    bool m_runningQ = false;
    bool m_deferred = false;
    VornPacket* m_runningPacket = nullptr;  // the packet the run step executes (for a look at the next command)
    // Commands one 'X' from the queue may run, nested procedures included.
    static constexpr uint32_t kProcedureBudget = 65536;
    uint32_t m_procedureBudget = 0;
    uint32_t m_procedureDepth = 0;
    uint8_t m_milestone = 0;
    bool m_firstHostData = false;
    // Host commands ran since the last screen notice.
    bool m_screenRan = false;
    // The command being executed in its turn (for "VORNC:" and the fatal texts).
    const uint8_t* m_cmdBytes = nullptr;
    uint32_t m_cmdLength = 0;

    // Replies.
    VornPacket* m_xmitHead = nullptr;
    VornPacket* m_xmitHeld = nullptr;
    bool m_headSent = false;         // the head went out and waits for its 'R'
    uint32_t m_acksExpected = 0;     // 'R' messages that confirm a successful send
    VornPacket* m_message = nullptr; // the host's 'M' / 'O' message for the next key reply

    // Local mode (keys).
    int32_t m_localMode = 0;         // 0 off, 1 local menu, -1 host selection
    uint8_t m_localProcedure = '/';
    int32_t m_localLastKey = 0;
    int32_t m_localSavedLock = VORN_LOCK_B;
    struct LocalSlot {
        uint8_t procedure = 0;
        uint16_t title[21] = {};
    };
    LocalSlot m_localSlots[VORN_LOCAL_SLOTS];
    uint64_t m_ctrlCFirstMs = 0;
    uint32_t m_ctrlCCount = 0;
    uint32_t m_touchRow = 0, m_touchColumn = 0;

    // Printing and serial.
    uint32_t m_printerPort = 0;
    uint16_t m_printerCharset = VORN_CHARSET_NONE;
    uint32_t m_serialPort = 0;
    uint16_t m_serialCharset = VORN_CHARSET_NONE;
    struct PrintJob {
        int32_t pageCount = 0;
        int32_t flag = 0;
        int32_t pages[VORN_MAX_PAGES] = {};
    };
    PrintJob m_jobs[VORN_PRINT_JOBS];

    // ---- command handlers (the table of the command stream) ----
    int cmd_invalid(VornPacket* cmd);
    int cmd_ident(VornPacket* cmd);          // '!'
    int cmd_beep(VornPacket* cmd);           // '#'
    int cmd_supervisory(VornPacket* cmd);    // '$' '%'
    int cmd_advisory(VornPacket* cmd);       // 'A'
    int cmd_batch(VornPacket* cmd);          // 'B'
    int cmd_font(VornPacket* cmd);           // 'F'
    int cmd_inject(VornPacket* cmd);         // 'I'
    int cmd_accept(VornPacket* cmd);         // 'K'
    int cmd_message(VornPacket* cmd);        // 'M'
    int cmd_milestone(VornPacket* cmd);      // 'N'
    int cmd_message_unlock(VornPacket* cmd); // 'O'
    int cmd_procedure(VornPacket* cmd);      // 'P'
    int cmd_queue(VornPacket* cmd);          // 'Q'
    int cmd_read_all(VornPacket* cmd);       // 'R'
    int cmd_discard(VornPacket* cmd);        // 'T'
    int cmd_execute(VornPacket* cmd);        // 'X'
    int cmd_lock(VornPacket* cmd);           // 'l'
    int cmd_read_modified(VornPacket* cmd);  // 'm'
    int do_r_field(VornPacket* cmd);         // 'r'
    int cmd_clear(VornPacket* cmd);          // 'z'
    // Pages and fields.
    int do_set_attr(VornPacket* cmd);        // '+'
    int do_move_cursor(VornPacket* cmd);     // '@'
    int do_clear_entries(VornPacket* cmd);   // 'C'
    int date_bro(VornPacket* cmd);           // 'D'
    int do_erase_all(VornPacket* cmd);       // 'E'
    int do_goto(VornPacket* cmd);            // 'G'
    int do_advise(VornPacket* cmd);          // 'a'
    int do_bits(VornPacket* cmd);            // 'b'
    int do_clr_field(VornPacket* cmd);       // 'c'
    int do_display(VornPacket* cmd);         // 'd'
    int do_erase_field(VornPacket* cmd);     // 'e'
    int do_fixed(VornPacket* cmd);           // 'f'
    int do_heyyou(VornPacket* cmd);          // 'h'
    int do_item(VornPacket* cmd);            // 'i'
    int do_kopy(VornPacket* cmd);            // 'k'
    int do_cursor_unlock(VornPacket* cmd);   // 'o'
    int do_select(VornPacket* cmd);          // 's'
    int do_update(VornPacket* cmd);          // 'u'
    int do_vmatch(VornPacket* cmd);          // 'v'
    int do_wmatch(VornPacket* cmd);          // 'w'
    int do_aiag(VornPacket* cmd);            // 'y'
    int do_button(VornPacket* cmd);          // 'gB'
    int do_colour(VornPacket* cmd);          // 'gC'
    int do_scrolling(VornPacket* cmd);       // 'gS'
    int do_videoattr(VornPacket* cmd);       // 'gV'
    // Keys and soft keys.
    int pp_local(VornPacket* cmd);           // 'L'
    int pp_Change_SoftKey(VornPacket* cmd);  // 'S'
    int do_wake(VornPacket* cmd);            // 'W'
    // Printing and pass-through.
    int do_thru(VornPacket* cmd);            // '>'
    int do_job(VornPacket* cmd);             // 'j'
    int do_print(VornPacket* cmd);           // 'p'

    // ---- pages and fields: the shared steps of their commands (VornPages.cpp) ----
    VornPage* AllocatePage(int32_t number);
    void FreePage(int32_t number);
    // Frees every page and line without drawing (also what local mode kept aside); the destructor's part.
    void FreeAllPages();
    bool OnDisplayedPage(const VornField* field) const;
    // Blanks every row of the window; draws the displayed page with its soft-key labels.
    void ClearWindow();
    void DrawPage();
    bool GetPageNumberOk(int32_t n);
    VornField* ReplaceField(int32_t n, int32_t row, int32_t column, uint32_t length);
    VornField* CommandField(VornPacket* cmd, const char* tag);
    VornField* FieldAndData(VornPacket* cmd, const char* tag, const uint8_t** data, uint32_t* count, uint8_t* extra);
    bool SetFieldTextFromHost(VornField* f, const uint8_t* data, uint32_t count);
    // The target becomes the current field of the page (the field left goes back to its saved content when it
    // was being edited).
    bool MakeCurrent(VornPage* page, int32_t target);
    // '@' n: -1 the first field that takes the cursor.
    bool MoveCursorToField(int32_t n, const char* tag);
    void OpenHeyYou(uint32_t length);
    // What showing an advisory or hey-you line does besides drawing it.
    void ShowLines();
    void FillSystemField(VornField* f);
    void SetAttributes(VornField* f, uint8_t s, uint8_t fb);
    // The window's soft-key label n (1 to 30); the session passes it to its window.
    virtual void ShowSoftKeyLabel(uint32_t n, const uint16_t* text) {}
    int32_t m_heyyouSavedCurrent = -1;   // the current field before the hey-you entry opened

    // ---- printing and serial (VornPrint.cpp) ----
    // The ports; the session sets it to its serial-task link before the session starts. Not owned.
    VornPortLink* m_portLink = nullptr;
    uint32_t FindPort(uint32_t list, uint32_t setting, const char* what, uint16_t* charset);
    bool PortWrite(const std::vector<uint8_t>& bytes, bool printer);
    void FlushPrint();
    void FlushSerial();
    bool QueuePagePrint(const VornPage* page, uint32_t rowLimit, int32_t extra);
    void SerialBlock(const uint8_t* block, uint32_t count);
    std::vector<std::vector<uint8_t>> m_printQueue;
    std::vector<std::vector<uint8_t>> m_serialQueue;
    VornSerialDeframer m_deframer;
    uint32_t m_serialHandle = 0;
    bool m_serialOpen = false;

    // ---- keys, scans, touches (VornKeys.cpp) ----
    VornField* CurrentField();
    // A field error: both lines replaced by an advisory line with the message.
    void FieldError(const char* message);
    bool LeaveCurrentField();
    // Before function key 0 and an automatic transmission: false ("ME Error!") when a mandatory field is
    // still empty while another entry field was modified.
    bool MandatoryCheck();
    bool FunctionKey(int32_t key, bool fromHost);
    bool MoveToField(int32_t target, bool fieldExit, bool autoTransmit, uint16_t key);
    int32_t NextFieldFrom(int dir);
    void PressButton(VornField* f);
    bool CursorStep(int dRow, int dColumn);
    bool ArrowKey(uint16_t key);
    bool TypeKey(uint16_t key);
    bool HandleKey(uint16_t key);
    bool AdvisoryKey(uint16_t key);
    bool ScanIntoAiag(const uint16_t* text, uint32_t count);
    void WriteLocalLine(uint32_t row, uint32_t column, const uint16_t* text, uint32_t count);
    void ShowLocalMenu();
    void EnterLocalMode(int32_t mode);
    void LeaveLocalMode();
    void StartLocalProcedure(uint8_t id);
    bool LocalKey(int32_t fkey);
    void AfterLocalProcedure();
    bool m_scanRefused = false;
    // Where the local mode stands: the menu waits for its key, a chosen procedure waits for the host thread to
    // run it, a procedure that ran waits for a key that locks the session.
    enum LocalPhase : int32_t { LOCAL_IDLE = 0, LOCAL_TO_RUN = 1, LOCAL_RAN = 2 };
    int32_t m_localPhase = LOCAL_IDLE;
    VornPage* m_localSavedPages[VORN_MAX_PAGES] = {};
    int32_t m_localSavedWork = 0, m_localSavedDisplay = 0;
    VornField* m_localSavedAdvisory = nullptr;
    VornField* m_localSavedHeyyou = nullptr;
    uint8_t m_localSavedKbdLock = 0;
protected:
    // Decodes the command at the packet's read position into `view` (exactly its bytes, positioned after the
    // letter); the letter, or -1 when the packet is used up.
    int DecodeCommand(VornPacket* packet, VornPacket* view, const VornCommandEntry** entry);
    void vornexe(const VornCommandEntry* entry, VornPacket* view);
    // Runs a procedure's packets in order up to a 'B'; rewinds them afterwards.
    int ExecuteProcedure(VornPacket* head);
    // The list of procedure `id`, or null ("Bad procedure number: %d").
    VornPacket** getproc(uint8_t id);
    void FreeProcedures(uint32_t from);
    VornPacket** FillingList();
    Queue* FillingQueue();
    // Closes the complete commands of the command buffer into a packet when they and the pending count
    // would pass the largest command.
    void CheckBufferRoom();
    void FreeQueues();
    bool QueueCommandAllowed(VornPacket* cmd, bool mainQueueOnly);
    void ReplyWorkPageFields(uint8_t letter, bool modifiedOnly);
    void ParseMessage(const uint8_t* bytes, uint32_t count);

private:
    void ParseStep(const uint8_t*& bytes, uint32_t& count);
    void CompleteCommand();
    uint32_t TakeBytes(const uint8_t*& bytes, uint32_t& count, uint32_t want);
    void DisplayPacket(const char* prefix, const VornPacket* packet);
};
