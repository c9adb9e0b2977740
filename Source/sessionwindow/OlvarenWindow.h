// OlvarenWindow: the base class of every session. It owns the session's screen model (rows by columns of
// cells plus an optional status area), a Win32 child window of the main window created and served by a thread
// of its own, the fonts, caret and view of that window, and the session's message queue.
//
// Threads and what each may touch:
// - Session threads (the session's own thread and, for ANSI and Vorn sessions, its host thread) write the model
//   through the cell API below and run the message handlers (RunMessageLoop).
// - The window thread runs the window procedure: it builds display rows from the model, paints them, owns the
//   four fonts, the caret, the timers and the view origin. It never writes cells.
// - FitFonts and the font and view setters may be called from any thread: they store the request and hand it
//   to the window thread with a posted message; the window thread does the fitting and moves the view. The
//   getters of the fitted values (visible rows and columns, cell size, view origin) read words the window
//   thread publishes.
//
// The model lock (m_modelLock, declared with the model below) guards every cell array, the cursor, the current
// and default values, the status area, the row marks and the measuring font used by GetCharCellWidth. Every
// operation that reads or writes cells takes it for the length of that one operation. The window thread takes
// it only to build the display rows it is about to paint and copy them into its own paint buffers; drawing
// happens after it has let go. A reallocation (SetScreenSize, AllocateStatusArea, FreeCells) runs under the
// same lock, so it can never overlap the copy, and the paint itself never reads model memory. No window call
// that waits for another thread (SendMessage, SetWindowPos, ShowWindow, SetFocus, DestroyWindow) is made while
// the model lock is held; InvalidateRect and PostMessage are the only window calls made under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdarg>
#include <mutex>

#include "foundation/charmap/chmap.h"
#include "foundation/osl/Messages.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslRecursiveLock.h"
#include "foundation/util/oslStatus.h"
#include "sessionwindow/ExtAppOwner.h"

class SessionWindowServices;

// Attribute word bits that painting honours; other bits are stored and returned unchanged.
enum : uint16_t {
    OLV_ATTR_BOLD = 0x0001,
    OLV_ATTR_REVERSE = 0x0020,
    OLV_ATTR_BLINK = 0x0040,
    OLV_ATTR_UNDERLINE = 0x0080,
    OLV_ATTR_FLAT_BOX = 0x0100,
    OLV_ATTR_RAISED_BOX = 0x0200,
    OLV_ATTR_SUNKEN_BOX = 0x0400,
    OLV_ATTR_FOCUS = 0x0800,
};

// Characters with a meaning of their own in cells.
enum : uint16_t {
    OLV_FILLER = 0xFEFF,          // right-hand part of a character that occupies more than one cell
    OLV_RADIO_EMPTY = 0xF000,
    OLV_RADIO_SELECTED = 0xF001,
    OLV_CHECK_EMPTY = 0xF002,
    OLV_CHECK_CHECKED = 0xF003,
};

// Wrap flags and teletype controls.
enum : uint32_t {
    OLV_WRAP_ADVANCE = 0x01,      // AdvanceCursor wraps to the next row
    OLV_WRAP_SCROLL = 0x02,       // a line feed on the scroll region's last row scrolls the region
    OLV_TTY_LF = 0x01,
    OLV_TTY_CR = 0x02,
    OLV_TTY_LF_CR = 0x04,         // a line feed also returns the carriage
    OLV_TTY_TAB = 0x08,
    OLV_TTY_BELL = 0x10,
    OLV_TTY_DELETE = 0x20,
};

// Private window messages of a session window.
enum : uint32_t {
    OLV_WM_TAKE_FOCUS = 0x0400 + 10,   // take the focus when the main window is in front
    OLV_WM_VOICE = 0x0400 + 12,        // voice add-on request (kind, column << 16 | row)
    OLV_WM_FIT_FONTS = 0x0400 + 20,    // refit the fonts to the stored request
    OLV_WM_WINDOW_KEY = 0x0400 + 21,   // a view or font-tuning key, handled on the window thread
    OLV_WM_VIEW = 0x0400 + 22,         // a view operation handed over from a session thread
    OLV_WM_SYNC = 0x0400 + 23,         // sets the event in lParam once everything posted before it is done
    OLV_WM_REFRESH = 0x0400 + 24,      // a row was marked while the refresh tick rested: it goes on
};

// A copy of the whole screen's characters, attributes and colours.
struct ScreenSnapshot {
    uint8_t valid = 0;
    uint32_t cells = 0;
    uint16_t* characters = nullptr;
    uint16_t* attributes = nullptr;
    uint32_t* foreground = nullptr;
    uint32_t* background = nullptr;
};

// One painted run, recorded by the painter for diagnostics and tests (see GetLastPaintRuns).
struct PaintRun {
    uint32_t row;         // screen row; status rows are numbered from the screen's row count on
    uint32_t firstCol;    // display column of the run's first cell
    uint32_t cells;
    int32_t x, y, width;  // pixels in the client area
    uint16_t attributes;
    uint32_t textColour, backColour;  // after reverse and blink
    uint8_t control;      // 1 when the run is a radio button or check box cell
    uint8_t boxSides;     // bit 0 left, 1 top, 2 right, 3 bottom: the sides drawn for a box bit
    uint8_t focusDrawn;   // the focus rectangle was drawn after this run
};

struct PaintRow;

class OlvarenWindow : public oslReceiver,
                      public ShutdownMsg::Receiver,
                      public WindowingMsg::Receiver,
                      public KeyMsg::Receiver,
                      public TouchMsg::Receiver,
                      public ScannerMsg::Receiver,
                      public SerialInputMsg::Receiver,
                      public ExtAppOwner {
public:
    static constexpr uint32_t kPoolSize = 10;        // session windows that can exist at once
    static constexpr uint32_t kRefreshMs = 215;      // refresh tick
    // Soft-key labels a session can set: a Vorn page sets up to 30; the bar shows at most 24 of them.
    static constexpr uint32_t kSoftKeys = 30;
    static constexpr uint32_t kSoftKeyChars = 20;
    static constexpr uint32_t kFaceChars = 31;
    // The bound of CloseWindow: generous, since a window thread that destroys its window waits for the main
    // window's thread, which on a loaded machine may be slow to answer; only a window thread that is stuck
    // exceeds it.
    static constexpr uint32_t kCloseBoundMs = 30000;

    // *status: the message queue's construction status. The name is copied. The services, which the shell that
    // makes the window hands it, outlive the window; without them the window has the built-in answers
    // (SessionWindowServices::BuiltIn).
    OlvarenWindow(oslStatus* status, uint32_t slot, const char* name, SessionWindowServices* services = nullptr);
    // Frees the model, the status area and the name once the window thread has ended. Every session ends its
    // window (CloseWindow, as part of its End) before it is deleted, so that its window thread never calls the
    // session's overrides while the session is being destroyed; an owner whose CloseWindow failed keeps the
    // object instead of deleting it. Reached with the window thread still running, the destructor waits for
    // it (reporting every kCloseBoundMs): freeing the window under its thread would corrupt the heap.
    ~OlvarenWindow() override;
    OlvarenWindow(const OlvarenWindow&) = delete;
    OlvarenWindow& operator=(const OlvarenWindow&) = delete;

    // ---- message queue and session hooks ----
    // While accepting messages, the queue's QueueMsg; else 24 and the message stays with the sender.
    oslStatus QueueMsg(oslMessage* msg) override;
    // 1 while a shutdown is in progress; else accepting messages from now on, 0.
    virtual oslStatus EnableMessages();
    // Handles messages on the calling thread until the ShutdownMsg; then closing = 0.
    virtual void RunMessageLoop();
    // Any thread: closing = 1 and a ShutdownMsg to the window's own queue.
    virtual oslStatus RequestShutdown();
    virtual void KeyReceiver(uint16_t key) {}
    virtual void ScanReceiver(const uint16_t* text, uint32_t count) {}
    virtual void SerialReceiver(uint32_t handle, const uint8_t* data, uint32_t length) {}
    virtual void TouchReceiver(uint32_t row, uint32_t col) {}
    virtual void SaveVisibleRowCol(uint32_t rows, uint32_t cols) {}
    virtual void SaveFontName(const uint16_t* face, uint32_t length) {}
    virtual void SaveNormalFontWeight(uint32_t weight) {}
    virtual void SaveBoldFontWeight(uint32_t weight) {}

    // Message handlers (the session's thread); each deletes its message, 1 for a null message.
    oslStatus Handle(ShutdownMsg* msg) override;
    oslStatus Handle(WindowingMsg* msg) override;
    oslStatus Handle(KeyMsg* msg) override;
    oslStatus Handle(TouchMsg* msg) override;
    oslStatus Handle(ScannerMsg* msg) override;
    oslStatus Handle(SerialInputMsg* msg) override;

    // A touch of cell (row, col) queued to the window's own touch receiver.
    void PostTouch(uint32_t row, uint32_t col);
    // Applies the session's scanner wish while the window is active.
    void ApplyScannerState();

    // ---- ExtAppOwner: the window reads cells and ignores changes ----
    void ExtAppClearFieldAtRowCol(uint32_t row, uint32_t col) override {}
    void ExtAppSetCursor(uint32_t row, uint32_t col) override {}
    void ExtAppSetText(const uint16_t* text, uint32_t count) override {}
    uint32_t ExtAppGetText(uint32_t row, uint32_t col, uint16_t* buffer, uint32_t length) override;

    // ---- construction and size ----
    // Allocates the model, makes the scroll region the whole screen and starts the window thread.
    // 0; 2 when the cells cannot be allocated; 1 when the thread cannot be started.
    oslStatus Create(uint32_t rows, uint32_t cols);
    // Reallocates the model (and the status area with its row count) when the size changes; cursor and scroll
    // region are kept. 0; 3 for a zero size; 2 on allocation failure.
    oslStatus SetScreenSize(uint32_t rows, uint32_t cols);

    // ---- raw model operations (0-based) ----
    oslStatus AllocateCells(uint32_t rows, uint32_t cols);
    void FreeCells();
    uint32_t CellIndex(uint32_t col, uint32_t row);
    void MarkRowsDirty(uint32_t row, uint32_t col, uint32_t count);
    void ClearCells();
    uint32_t PlaceChar(uint16_t ch);
    void EraseCell();
    void EraseCellRange(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2);
    void MoveCells(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2, uint32_t col3, uint32_t row3);
    void SetCursorIndex(uint32_t col, uint32_t row);
    void AdvanceCursor();
    void CursorLeft();
    void CursorRight();
    void CursorUp();
    void CursorDown();
    uint32_t ReadChars(uint32_t row, uint32_t col, uint16_t* buf, uint32_t len);
    uint32_t ReadAttributes(uint32_t row, uint32_t col, uint16_t* buf, uint32_t len);
    uint32_t ReadForegroundColours(uint32_t row, uint32_t col, uint32_t* buf, uint32_t len);
    uint32_t ReadBackgroundColours(uint32_t row, uint32_t col, uint32_t* buf, uint32_t len);
    uint32_t ReadFieldTags(uint32_t row, uint32_t col, int32_t* buf, uint32_t len);
    uint32_t WriteChars(uint32_t row, uint32_t col, const uint16_t* buf, uint32_t len);
    uint32_t WriteAttributes(uint32_t row, uint32_t col, const uint16_t* buf, uint32_t len);
    uint32_t WriteForegroundColours(uint32_t row, uint32_t col, const uint32_t* buf, uint32_t len);
    uint32_t WriteBackgroundColours(uint32_t row, uint32_t col, const uint32_t* buf, uint32_t len);
    void SetCurrentAttributes(uint16_t attributes);
    void SetForegroundColour(uint32_t colour);
    void SetBackgroundColour(uint32_t colour);
    void SetFieldTag(int32_t tag);
    void SetDefaultForegroundColour(uint32_t colour);
    void SetDefaultBackgroundColour(uint32_t colour);
    uint32_t GetRows();
    uint32_t GetColumns();
    uint32_t GetCursorRowIndex();
    uint32_t GetCursorColumnIndex();
    uint16_t GetCurrentAttributes();
    uint32_t GetForegroundColour();
    uint32_t GetBackgroundColour();
    int32_t GetFieldTag();
    uint16_t GetDefaultAttributes();
    uint32_t GetDefaultForegroundColour();
    uint32_t GetDefaultBackgroundColour();
    int32_t GetDefaultFieldTag() { return -1; }
    // Whether the row is marked for repainting (tests and diagnostics).
    bool IsRowDirty(uint32_t row);

    // Status area (its rows are numbered 0 to status rows - 1 here).
    oslStatus AllocateStatusArea(uint32_t rows);
    void FreeStatusArea();
    void ClearStatusArea();
    oslStatus WriteStatusText(const uint16_t* text, uint32_t count);
    oslStatus SetStatusCursor(bool active, uint32_t row, uint32_t col);
    bool IsStatusCursorActive();
    oslStatus SetStatusAreaMode(bool show, bool focus);
    uint32_t GetStatusRows();
    bool IsStatusAreaShown();
    uint32_t ReadStatusChars(uint32_t row, uint32_t col, uint16_t* buf, uint32_t len);
    uint32_t ReadStatusAttributes(uint32_t row, uint32_t col, uint16_t* buf, uint32_t len);
    void GetStatusCursor(uint32_t* row, uint32_t* col);

    // ---- public cell API (1-based, column first; 0 is taken as 1) ----
    oslStatus SetCursor(uint32_t col, uint32_t row);
    uint32_t GetCursorColumn();
    uint32_t GetCursorRow();
    oslStatus MoveCursorLeft();
    oslStatus MoveCursorRight();
    oslStatus MoveCursorUp();
    oslStatus MoveCursorDown();
    uint32_t GetScreenColumns() { return GetColumns(); }
    uint32_t GetScreenRows() { return GetRows(); }
    oslStatus EraseChar();
    oslStatus ClearScreen();
    oslStatus EraseToEndOfLine();
    oslStatus WriteChar(uint32_t ignored, uint16_t ch);
    // WriteChar for each unit, under one hold of the model lock, until one went into column `columns` (1-based)
    // or beyond; before[i] is the cursor column (1-based) unit i was written at. Returns how many were written.
    size_t WriteCharsInRow(const uint16_t* units, size_t count, uint32_t columns, uint32_t* before);
    oslStatus RepeatChar(uint32_t ignored, uint16_t ch, uint32_t count);
    oslStatus WriteBlanks(uint32_t count);
    oslStatus MoveCellRange(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2, uint32_t col3, uint32_t row3);
    // 0, or -12 when top >= bottom or bottom exceeds the rows.
    int32_t SetScrollRegion(uint32_t top, uint32_t bottom);
    void GetScrollRegion(uint32_t* top, uint32_t* bottom);  // 0-based, inclusive
    oslStatus SetAttributes(uint16_t attributes);
    oslStatus SetDefaultColours(uint32_t fg, uint32_t bg);
    oslStatus GetCellAttributes(uint32_t col, uint32_t row, uint16_t* out);
    oslStatus SetCellAttributes(uint32_t col, uint32_t row, uint16_t attributes);
    bool IsBlankCell(uint32_t col, uint32_t row);
    int32_t ReadConvertedText(uint32_t col, uint32_t row, uint32_t len, CharsetBuffer* out);
    int32_t WriteConvertedText(uint32_t col, uint32_t row, CharsetBuffer* in);
    oslStatus SetViewAnchor(uint32_t col, uint32_t row);
    oslStatus ClearViewAnchor();
    oslStatus SuspendCursorTracking();
    oslStatus ResumeCursorTracking();
    oslStatus ResetViewColumn();
    oslStatus ResetView();
    oslStatus ShowCursor(bool on);
    oslStatus Beep();
    oslStatus InjectKey(uint16_t key);
    oslStatus GetTaskID(void** out);

    // Teletype writer.
    int32_t SetTeletypeCharset(uint16_t id);
    uint16_t GetTeletypeCharset();
    oslStatus SetWrapFlags(uint32_t flags);
    oslStatus SetTeletypeControls(uint32_t flags);
    int32_t PutTeletypeChar(uint32_t value);
    int32_t PutChars(const uint16_t* values, uint32_t count);
    int32_t PutString(const char* text);
    int32_t PutStringAt(uint32_t col, uint32_t row, const char* text);
    void LineFeed();

    // Snapshots.
    int32_t TakeSnapshot(ScreenSnapshot* snapshot);
    static void FreeSnapshot(ScreenSnapshot* snapshot);
    int32_t RestoreSnapshot(ScreenSnapshot snapshot);

    // Status area as sessions use it (the status row index equals the screen's row count for them).
    oslStatus CreateStatusArea(uint32_t rows);
    oslStatus ShowStatusArea(uint32_t mode);
    oslStatus HideStatusArea();

    // Other session services.
    // Labels 1 to 30 of at most 20 characters (null clears), all kept; those the bar has a button for are shown
    // there while the window is active.
    oslStatus SetSoftKeyLabel(uint32_t n, const uint16_t* text);
    uint32_t GetSoftKeyLabel(uint32_t n, uint16_t* out, uint32_t size);
    oslStatus EnableScanner(bool on);
    oslStatus NotifyVoice(uint32_t kind, uint32_t a, uint32_t b);
    // The session takes typed keys as secret text (password mode, hidden field): the window's key echo and
    // script recording then mask them.
    void SetSecretInput(bool on) { m_secretInput.store(on, std::memory_order_relaxed); }
    bool IsSecretInput() const { return m_secretInput.load(std::memory_order_relaxed); }
    // Right-to-left display; does not mark rows.
    void SetBidiMode(bool enabled, bool rtl, bool fieldMode, bool fieldRtl);

    // ---- fonts, caret and view (handed over to the window thread) ----
    void FitFonts(uint32_t rows, uint32_t cols);
    oslStatus SetVisibleRowCol(uint32_t rows, uint32_t cols);
    oslStatus SetCellSize(uint32_t width, uint32_t height);
    oslStatus SetFontSize(uint32_t n);
    void SetFontName(const uint16_t* face);
    void SetNormalFontWeight(uint32_t weight);
    void SetBoldFontWeight(uint32_t weight);
    // Cells a character occupies: 0 for U+FEFF or before the fonts exist; 1 for U+0020 to U+007E; else the
    // larger of its measured glyph width in cells and its East-Asian width.
    uint32_t GetCharCellWidth(uint16_t ch);
    void SetCaretVisible(bool on);
    void TrackCursor();
    void UntrackCursor();
    void SetViewAnchorIndex(bool on, uint32_t row, uint32_t col);
    void ScrollViewToLeft();
    void ScrollViewToTop();

    // Fitted values the window thread publishes (any thread).
    uint32_t GetVisibleRows() const { return m_visibleRows.load(); }
    uint32_t GetVisibleColumns() const { return m_visibleCols.load(); }
    uint32_t GetVisibleTextRows() const { return m_visibleTextRows.load(); }
    uint32_t GetCellWidth() const { return m_cellWidth.load(); }
    uint32_t GetCellHeight() const { return m_cellHeight.load(); }
    uint32_t GetViewRow() const { return m_viewRow.load(); }
    uint32_t GetViewColumn() const { return m_viewCol.load(); }
    bool IsViewFrozen() const { return m_frozen.load(); }
    bool IsFontTuning() const { return m_fontTuning.load(); }
    bool HasFonts() const { return m_fontsReady.load(); }
    uint32_t GetNormalFontWeight() const { return m_normalWeight.load(); }
    uint32_t GetBoldFontWeight() const { return m_boldWeight.load(); }
    uint32_t GetRequestedRows() const { return m_requestedRows.load(); }
    uint32_t GetRequestedColumns() const { return m_requestedCols.load(); }
    // The configured face (at most 31 characters and a terminator); its length.
    uint32_t GetFontName(uint16_t* out, uint32_t size);
    // The caret as last placed: false when hidden.
    bool GetCaret(int32_t* x, int32_t* y, uint32_t* width, uint32_t* height);

    // ---- window ----
    // Ends the window thread: no later focus change makes the session active, the thread destroys its window
    // (detaching the voice add-on) and ends, and is waited for at most boundMs, while the calling thread goes on
    // answering what the window thread sends to its windows (the main window's thread may call this). 0 when
    // the thread has ended or never ran; 5 when it did not end in time: it is reported by name and bound and
    // left running, and the caller must keep the object. Any thread but the window thread; safe to call again.
    oslStatus CloseWindow(uint32_t boundMs = kCloseBoundMs);
    // Whether the window thread was started and has not been seen to end (a CloseWindow that timed out).
    bool IsWindowThreadRunning() const { return m_thread != nullptr; }
    // CloseWindow until the thread has ended, reporting every bound: the first step of a session's destructor,
    // taken before anything of the session is destroyed. An owner that must not wait calls End (which closes
    // the window with its bound) and keeps an object whose threads did not end.
    void CloseWindowBeforeDestruction();
    // The window handle (an HWND), null until the window exists and after it is gone.
    void* GetWindowHandle() const { return m_window.load(); }
    bool IsWindowActive() const { return m_active.load(); }
    uint32_t GetSessionSlot() const { return m_slot; }
    const char* GetSessionName() const { return m_name; }
    // Waits (at most timeoutMs) until the window thread has handled everything posted to it before this call;
    // false when the window does not exist or the wait ran out. Never call it holding a lock.
    bool SyncWithWindowThread(uint32_t timeoutMs = 5000);
    // Waits (at most timeoutMs) for the window to exist; false when it never came.
    bool WaitForWindow(uint32_t timeoutMs);
    // The runs of the last paint, in drawing order; copies at most max and returns the total.
    uint32_t GetLastPaintRuns(PaintRun* out, uint32_t max);
    uint32_t GetPaintCount() const { return m_paintCount.load(); }
    uint8_t GetBlinkPhase() const { return m_blinkPhase.load(); }
    // Refresh ticks since the window was created.
    uint32_t GetRefreshTicks() const { return m_refreshTicks.load(); }
    // The tick on which the blink phase last changed.
    uint32_t GetBlinkChangeTick() const { return m_blinkChangeTick.load(); }

    // Point in the client area to cell; window thread (or while the window thread is idle in tests).
    void PixelToCell(int32_t y, int32_t x, uint32_t* row, uint32_t* col);

    // The window procedure; public for the pool's procedures only.
    intptr_t WindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    // Session windows that exist now (pool entries taken).
    static uint32_t GetWindowCount();
    // The parent of new session windows: the main window, or the window a test program gave (null = main).
    static void SetParentWindow(void* parent);

private:
    enum : uint32_t { kMaxCells = 0x1000000 };
    enum : uint32_t { kViewStatusMode = 1, kViewInvalidate, kViewTrack, kViewAnchor, kViewLeft, kViewTop, kViewCaret };
    struct Cells;        // five parallel cell arrays
    struct StatusArea;
    struct PaintState;   // window-thread-only paint and font state
    friend struct OlvarenWindowPainter;

    static uint32_t __stdcall ThreadEntry(void* self);
    uint32_t WindowThreadMain();

    // Model internals; called with m_modelLock held.
    oslStatus AllocateCellsLocked(uint32_t rows, uint32_t cols);
    void FreeCellsLocked();
    oslStatus AllocateStatusLocked(uint32_t rows);
    void FreeStatusLocked();
    void ClearStatusLocked();
    uint32_t IndexLocked(uint32_t col, uint32_t row) const;
    void MarkLocked(uint32_t row, uint32_t col, uint32_t count);
    void MarkRowLocked(uint32_t row);
    void MarkStatusRowLocked(uint32_t row);
    // A mark while the refresh tick rests: the tick is woken (one message per rest).
    void WakeRefreshLocked();
    // On the window thread: the refresh tick goes on, in the period it rested in.
    void ResumeRefreshTick();
    void BlankLocked(uint32_t i);
    void BlankStatusLocked(uint32_t i);
    void SetCurrentLocked(uint32_t i, uint16_t ch);
    void BlankRangeLocked(uint32_t first, uint32_t last);  // cell indexes, inclusive
    size_t WriteAsciiRunLocked(const uint16_t* units, size_t count, uint32_t columns, uint32_t* before);
    uint32_t PlaceCharLocked(uint16_t ch);
    void EraseCellLocked();
    void EraseRangeLocked(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2);
    void MoveCellsLocked(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2, uint32_t col3, uint32_t row3);
    void SetCursorLocked(uint32_t col, uint32_t row);
    void AdvanceLocked();
    void CursorDownLocked();
    void LineFeedLocked();
    uint32_t CharCellWidthLocked(uint16_t ch);
    void ReleaseMeasurerLocked();
    int32_t PutTeletypeLocked(uint32_t value);
    bool ConvertTeletypeLocked(uint32_t value, uint16_t* out);
    void ClearCellsLocked();

    // Window thread internals (OlvarenWindowView.cpp, OlvarenWindowPaint.cpp).
    void OnCreate();
    void OnDestroy();
    void OnSize();
    void OnPaint();
    void PaintInto(void* dc, const void* clip);
    // Builds the display row of a screen (status) row when it is stale and copies it for the window thread.
    void CopyDisplayRow(uint32_t row, PaintRow* out, int32_t* displayCursorCol);
    void CopyStatusDisplayRow(uint32_t row, PaintRow* out, int32_t* displayCursorCol);
    void BuildDisplayRowLocked(uint32_t row);
    void BuildStatusRowLocked(uint32_t row);
    void OnRefreshTick();
    void OnWindowKey(uint16_t key);
    void OnViewOp(uint32_t op, intptr_t data);
    void DoFitFonts();
    void DeleteFonts();
    void UpdateCaret();
    bool FitViewToTextWidths();
    void HideCaret();
    void InvalidateAll(bool erase);
    void InvalidateRow(uint32_t row);
    void InvalidateStatusRow(uint32_t row);
    void RefreshStatusArea(bool blinkChanged);
    void DragView(int32_t y, int32_t x);
    void PostToWindow(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void TuneStep(uint16_t key);
    void UpdateTuningText();

    // Key handling on the session's thread.
    bool IsWindowKey(uint16_t key) const;
    void CommitFontTuning();

    // ---- identity ----
    const uint32_t m_slot;
    char* m_name;
    SessionWindowServices* const m_services;

    // ---- model (guarded by m_modelLock) ----
    // Re-entrant, so that the public operations can be built from the raw ones. Lock order: m_modelLock is
    // the innermost lock of the window; nothing else is taken while it is held except the character-map
    // library's own lock (teletype conversions) and the queue lock of the window's own receiver.
    oslRecursiveLock m_modelLock;
    Cells* m_cells = nullptr;
    StatusArea* m_status = nullptr;
    uint32_t m_rows = 0, m_cols = 0, m_cellCount = 0;
    uint32_t m_scrollTop = 0, m_scrollBottom = 0;
    // Written under the model lock like the rest; read by the emulation between its writes many times a line,
    // so a read of one of them alone needs no lock (each is whole at any time).
    class CursorIndex {
    public:
        operator uint32_t() const { return m_value.load(std::memory_order_relaxed); }
        CursorIndex& operator=(uint32_t value)
        {
            m_value.store(value, std::memory_order_relaxed);
            return *this;
        }
        CursorIndex& operator+=(uint32_t n) { return *this = *this + n; }
        CursorIndex& operator-=(uint32_t n) { return *this = *this - n; }
        CursorIndex& operator++() { return *this += 1; }
        CursorIndex& operator--() { return *this -= 1; }

    private:
        std::atomic<uint32_t> m_value{0};
    };
    CursorIndex m_cursorCol, m_cursorRow;
    uint16_t m_currentAttributes = 0;
    uint32_t m_currentForeground = 0x000000, m_currentBackground = 0xFFFFFF;
    int32_t m_currentTag = -1;
    uint16_t m_defaultAttributes = 0;
    uint32_t m_defaultForeground = 0x000000, m_defaultBackground = 0xFFFFFF;
    uint32_t m_wrapFlags = OLV_WRAP_SCROLL;
    uint32_t m_teletypeControls = OLV_TTY_LF | OLV_TTY_CR | OLV_TTY_TAB;
    CharsetSlot m_teletype{};
    bool m_teletypeSelected = false;
    uint8_t m_bidi[4] = {0, 0, 0, 0};
    uint16_t m_softKeys[kSoftKeys][kSoftKeyChars + 1] = {};
    void* m_measureDc = nullptr;     // measuring device context and font for GetCharCellWidth
    void* m_measureFont = nullptr;
    uint32_t m_measureGeneration = 0;   // font generation the measuring font was made for
    uint32_t m_fontGeneration = 0;      // bumped by every fit of the window's fonts
    uint16_t m_faceName[kFaceChars + 1] = {};  // the configured face; the font request is read under the lock
    uint16_t m_teletypeCharset = 0;
    uint32_t m_modelGeneration = 0;   // changes with every reallocation; the painter resizes its copies
    uint8_t m_measureLogFont[92] = {};  // the normal font's description, published by the window thread
    bool m_measureValid = false;
    std::atomic<uint32_t> m_statusShownRows{0};

    // ---- messages ----
    // m_acceptLock makes a sender's check of m_accepting and its queueing one step against the end of the
    // loop: once the shutdown handler has cleared m_accepting under it, no sender is still inside the queue,
    // so a message for an ended session is refused (and kept by its sender) rather than queued behind the end.
    std::mutex m_acceptLock;
    std::atomic<bool> m_accepting{false};
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_scannerWanted{true};
    std::atomic<bool> m_secretInput{false};

    // ---- window thread and window ----
    void* m_thread = nullptr;        // thread handle; closed and cleared once the thread has been seen to end
    uint32_t m_threadId = 0;
    std::atomic<bool> m_endWindow{false};  // the window thread is to destroy its window and end
    std::atomic<void*> m_window{nullptr};
    void* m_windowReady = nullptr;   // manual-reset event: set when the window exists or its thread gave up
    std::atomic<bool> m_active{false};
    uint16_t m_title[100] = {};
    uint16_t m_className[100] = {};
    int32_t m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    std::atomic<bool> m_dragPanning{false};
    std::atomic<uint8_t> m_blinkPhase{1};
    std::atomic<uint32_t> m_paintCount{0};
    std::atomic<uint32_t> m_refreshTicks{0};
    std::atomic<uint32_t> m_blinkChangeTick{0};
    // The refresh tick rests while nothing is marked and nothing blinks; the first mark wakes it, in its period.
    // (A hidden window's ticks paint nothing: its invalidated rows are drawn when it is shown.)
    std::atomic<bool> m_refreshResting{false};
    uint32_t m_restSince = 0;  // window thread only: ms clock of the tick that began the rest
    PaintState* m_paint = nullptr;   // window thread only

    // ---- fonts and view: written by the window thread (requests: any thread), read by any ----
    std::atomic<uint32_t> m_requestedRows{0}, m_requestedCols{0};
    std::atomic<uint32_t> m_requestedCellWidth{0}, m_requestedCellHeight{0};
    std::atomic<uint32_t> m_visibleRows{0}, m_visibleCols{0}, m_visibleTextRows{0};
    std::atomic<uint32_t> m_cellWidth{0}, m_cellHeight{0};
    std::atomic<uint32_t> m_clientWidth{0}, m_clientHeight{0}, m_textAreaHeight{0};
    std::atomic<uint32_t> m_normalWeight{500}, m_boldWeight{700};
    std::atomic<bool> m_fontsReady{false};
    std::atomic<bool> m_fontTuning{false};      // toggled by the session's key handling
    std::atomic<bool> m_fitPending{false};
    std::atomic<bool> m_caretVisible{true};
    std::atomic<bool> m_frozen{false};
    std::atomic<bool> m_tracking{true};
    std::atomic<bool> m_anchored{false};
    std::atomic<uint32_t> m_anchorCol{0}, m_anchorRow{0};
    std::atomic<uint32_t> m_viewCol{0}, m_viewRow{0};
    std::atomic<int32_t> m_fontSizeIndex{-1};
};

// Formats into the window through the teletype writer (narrow format; %S takes a byte buffer). A null window
// drops the characters. Always 0.
int32_t WindowPrintf(OlvarenWindow* window, const char* format, ...);
int32_t WindowVPrintf(OlvarenWindow* window, const char* format, va_list args);
