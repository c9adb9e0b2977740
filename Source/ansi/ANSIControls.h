// The ANSI terminal's control functions: what each recognised sequence does to the session's pages and
// screens, its character sets, its replies and its fields. Portable: the session gives it its window through
// ANSIScreenTarget and everything else of the session through ANSISessionLink; tests, the fuzz target and the
// benchmark give it an ANSIScreenModel and a link of their own.
//
// Everything here runs with the session mutex held (host thread for the control functions, session thread
// for the screen set-up and resets); nothing keeps a page or screen pointer between two calls, since the
// session may replace pages between any two characters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ansi/ANSIControlFunctions.h"
#include "ansi/ANSIFields.h"
#include "ansi/ANSIPage.h"
#include "ansi/ANSIScreenTarget.h"

// The session's pages: the template every new page is copied from and the list of at most ANSI_MAX_PAGES.
constexpr int ANSI_MAX_PAGES = 4;
struct ANSIPages {
    ANSITemplate tmpl;
    ANSIPage* first = nullptr;
    ANSIPage* current = nullptr;
    int count = 0;
};


// What the control functions need of the rest of the session.
class ANSISessionLink {
public:
    virtual ~ANSISessionLink() = default;
    // An answer: appended to the transmit buffer, which is then flushed at once.
    virtual void SendReply(const uint8_t* bytes, size_t count) = 0;
    // UTF-16 text converted with the transmit charset and sent (the answerback).
    virtual void SendUnicode(const uint16_t* text, size_t units) = 0;
    // BEL: sound 0 even when other sounds are queued.
    virtual void Bell() = 0;
    // The host character source forgets the last character kept for repetition.
    virtual void ForgetRepeat() {}
    // Screen set-up of the window alone (font name and weights, visible size, BiDi, view anchor, soft-key
    // labels); resized is true when the screen model was resized to the page just before.
    virtual void WindowSetup(const ANSITemplate& page, uint32_t visibleRows, uint32_t visibleColumns, bool resized) {}
    // The session cannot go on (a page that cannot be made, a failed resize).
    virtual void Fatal(const char* operation, const char* text) = 0;
    // The P printer is ready (printer status report).
    virtual bool PrinterReady() { return false; }
    virtual void Trace(const char* operation, const char* text) {}
    // A host-defined form of length bytes follows in the host stream.
    virtual void HostDefinedForm(int32_t length) {}
    // Block transmission ending in key (0 = none) to the host.
    virtual void BlockTransmit(uint16_t key) {}
};

class ANSIControls : public ANSIControlFunctions {
public:
    ANSIControls(ANSIScreenTarget& target, ANSISessionLink& link, ANSIPages& pages)
        : m_target(target), m_link(link), m_pages(pages) {}
    ~ANSIControls() override;

    // ---- the parser's interface ----
    void PrintRun(const uint8_t* bytes, size_t count) override;
    void PrintUnit(uint16_t unit) override;
    void Execute(int control) override;
    void EscDispatch(int intermediate, int final) override;
    void Designate(const ANSIDesignation& designation) override;
    void CsiDispatch(const ANSIControlSequence& sequence) override;
    void DeviceControl(ANSIDeviceControl kind, const uint16_t* text, size_t length) override;
    void SetScanner(bool enabled) override { m_target.EnableScanner(enabled); }
    bool C1ControlsRecognised() const override;
    unsigned DebugFlags() const override { return m_debugFlags; }
    void Trace(const char* operation, const char* text) override { m_link.Trace(operation, text); }

    // ---- session side ----
    void SetDebugFlags(unsigned flags) { m_debugFlags = flags; }
    // Makes the first page from the template (0, or 2 when it cannot be made). Frees any pages there were.
    int MakeFirstPage();
    void FreePages();
    // The screen set-up of the session (window part through the link, then the character sets).
    void MarkScreenForSetup() { m_needsSetup = true; }
    void SetupScreen(uint32_t visibleRows, uint32_t visibleColumns);
    // Resets: the screen reset the parser loop starts with, the page reset, RIS.
    void ScreenReset();
    void SoftReset();
    bool PageReset();
    void ResetToInitialState();
    // Autowrap on or off as CSI ? 7 h / l (also a live configuration change).
    void SetAutowrap(bool on);

    // ---- screen output ----
    void PutChar(uint16_t unit, bool advance);
    void PutChars(const uint16_t* units, size_t count, bool advance);
    // Converts a printable run from the display charset and writes it.
    void process_string(const uint8_t* bytes, size_t count);
    void ConvertAndWrite(const uint8_t* bytes, size_t count);

    // ---- character sets ----
    void char_set(uint16_t left, uint16_t right, bool force);
    void dec_scs(int first, int intermediate, int final, int extra);
    uint16_t DisplayCharset() const { return m_display; }
    uint16_t TransmitCharset() const { return m_transmit; }
    uint16_t Designated(int g) const { return m_g[g & 3]; }
    int GL() const { return m_gl; }
    int GR() const { return m_gr; }
    uint16_t PreferredSupplemental() const { return m_preferred; }

    // ---- replies ----
    void SendDeviceAttributes();
    void SendAnswerback();

    // ---- fields (keyboard side, session thread) ----
    // The key for the field under the cursor; false when no field or area covers the cursor.
    bool FieldKey(uint16_t key);
    bool ScanAccepted() const { return m_scanAccepted; }
    void SetScanAccepted(bool on) { m_scanAccepted = on; }
    void TypeIntoField(ANSIField* field, uint16_t key);
    void FieldExit(ANSIField* field);
    void NextField(ANSIField* field);
    void PreviousField(ANSIField* field);
    void FieldAbove(ANSIField* field);
    void FieldBelow(ANSIField* field);
    bool FirstEnterableCell(const ANSIField* field, uint32_t& row, uint32_t& column);

    // ---- state the session and tests look at ----
    ANSIPage* Page() const { return m_pages.current; }
    ANSIScreen* Screen() const { return m_pages.current ? m_pages.current->current : nullptr; }
    uint16_t Attributes() const { return m_attributes; }
    uint32_t Foreground() const { return m_foreground; }
    uint32_t Background() const { return m_background; }
    bool Protecting() const { return m_decsca; }

private:
    struct Pos { uint32_t row, column; };

    // Geometry of the current screen.
    uint32_t R() const;
    uint32_t C() const;
    uint32_t Cells() const { return R() * C(); }
    bool InPage(uint32_t first, uint32_t last) const { return first >= 1 && first <= last && last <= Cells(); }
    uint32_t Row();
    uint32_t Column();
    uint32_t Linear(uint32_t row, uint32_t column) const { return (row - 1) * C() + column; }
    Pos At(uint32_t linear) const { return Pos{(linear - 1) / C() + 1, (linear - 1) % C() + 1}; }
    uint32_t Mode() const;
    bool HasMode(uint32_t bit) const { return (Mode() & bit) != 0; }
    void SetMode(uint32_t bit, bool on);
    void ClearWrap();
    void SetPendingWrap(bool on);
    bool PendingWrap() const;
    void SetCursor(uint32_t row, uint32_t column) { m_target.SetCursor(column, row); }
    void ApplyWrapFlags();
    void GiveAttributes();

    // Shared operations (linear positions from 1).
    void EraseIgnoring(uint32_t first, uint32_t last);
    void EraseHonouring(uint32_t first, uint32_t last);
    void SelectiveErase(uint32_t first, uint32_t last);
    bool ShiftBack(uint32_t first, uint32_t last, uint32_t n);
    bool ShiftForward(uint32_t first, uint32_t last, uint32_t n);
    void InsertLines(uint32_t row, uint32_t n);
    void DeleteLines(uint32_t row, uint32_t n);
    void Index();
    void ReverseIndex();
    void NextLine();
    void CarriageReturn();
    void Tab();
    bool FieldAroundCursor(uint32_t& start, uint32_t& end);
    bool ExtentEnd(uint32_t& end);
    void BlanksAt(uint32_t linear, uint32_t count);

    // Control functions with more than a line.
    void CursorUp(uint32_t n);
    void CursorDown(uint32_t n);
    void BackTab(uint32_t n);
    void LineTab(uint32_t n);
    void Justify();
    void TabClear(int32_t p);
    void TabControl(int32_t p);
    void InsertChars(uint32_t n);
    void DeleteChars(uint32_t n);
    void EraseInLine(int32_t p, bool selective);
    void EraseInPage(int32_t p, bool selective);
    void EraseInField(int32_t p);
    void EraseInArea(int32_t p);
    void SetMargins(int32_t top, int32_t bottom);
    void SaveCursor();
    void RestoreCursor();
    void SetModes(const ANSIControlSequence& s, bool on);
    void SetPrivateModes(const ANSIControlSequence& s, bool on);
    void GraphicRendition(const ANSIControlSequence& s, int from, uint16_t& a, uint32_t& fg, uint32_t& bg);
    void CellRendition(const ANSIControlSequence& s);
    void Timing(int32_t p);
    void ChangeScreen(uint32_t n, bool forward);
    void ShowScreen(ANSIScreen* screen);
    void ShowSavedScreen(int32_t number);
    void SwitchPage(int32_t p);
    void ColumnChange(uint32_t columns);
    void ConformanceLevel(int32_t level, int32_t controls);
    void DefineField(const ANSIControlSequence& s, bool extended);
    void AreaStart(uint32_t kind);
    void AreaEnd(uint32_t kind);
    void SingleShift(int g);
    void EndSingleShift();
    void LockingShift(int gl, int gr);
    void NationalMode(bool on);
    void DeviceStatus(const ANSIControlSequence& s);
    void Identification();
    void StatusReport(const uint16_t* text, size_t length);
    void Reply(const char* text, size_t length);
    void ReleaseIfUnused(uint16_t id);
    void TraceCharset(const char* format, uint16_t display, uint16_t left, uint16_t right);

    // Field input helpers.
    bool Guarded(uint32_t linear) const;
    uint32_t AttributesAt(uint32_t linear) const;
    bool Blank(uint32_t linear);
    void WriteFill(uint32_t linear, uint16_t ch);
    void MoveInFields(uint16_t key, ANSIField* field);
    void FieldEnd(ANSIField* field, uint32_t attributes);
    void FieldVertical(ANSIField* field, bool up);

    ANSIScreenTarget& m_target;
    ANSISessionLink& m_link;
    ANSIPages& m_pages;
    unsigned m_debugFlags = 0;

    // Character sets.
    uint16_t m_g[4] = {1, 1, 1, 1};
    int m_gl = 0, m_gr = 2;
    uint16_t m_display = 97, m_transmit = 97;
    bool m_lowerIsAscii = false;  // the display charset's lower half is ASCII
    uint16_t m_preferred = 1;
    int m_savedGL = 1;
    bool m_singleShift = false;
    // Bytes of an incomplete multi-byte character at the end of the last run.
    uint8_t m_carry[8] = {};
    size_t m_carryCount = 0;

    // Current write attributes and DECSCA.
    uint16_t m_attributes = 0;
    uint32_t m_foreground = 0, m_background = 0;
    bool m_decsca = false;

    unsigned long m_timingStart = 0, m_timingEnd = 0;  // milliseconds of CSI > 1 t and CSI > 0 t
    bool m_needsSetup = true;
    bool m_scanAccepted = false;
};
