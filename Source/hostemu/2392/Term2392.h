// The HP 2392 block-mode terminal as the host drives it: a display memory of 96 lines larger than the screen,
// the window onto it, cursor, margins, tab stops, field and enhancement marks, the modes and straps, eight
// user keys and the replies the host asked for. Its session (Sess2392) cuts the host's bytes into commands
// and hands each one to ProcessCommand; the converters read the window, the transmit functions the memory.
// Portable: no platform headers, so the escape sequences can be tested and fuzzed on their own.
#pragma once

#include <cstdarg>
#include <cstdint>

class DebugBase;

// What the model asks of its session (the handshake and the sending of replies). The model calls
// ServiceWithoutHandshake whenever a sequence sets a pending request, and the other four on DC1.
class Old2392Interface {
public:
    // Sends the reply buffer to the host; the callers then set the reply length to 0. 0 when sent.
    virtual int32_t SendReply() = 0;
    // Produces at most one pending reply into the reply buffer; true when one was produced.
    virtual bool ServiceOnDc1() = 0;
    // True when the terminal must send DC2 before its reply.
    virtual bool NeedsDc2() = 0;
    // Sends DC2 (with CR, and LF under auto line feed, unless in block page mode); the reply is emptied.
    virtual int32_t SendDc2() = 0;
    // Produces and sends the replies that need no handshake.
    virtual int32_t ServiceWithoutHandshake() = 0;

protected:
    ~Old2392Interface() = default;
};

class Term2392 {
public:
    static constexpr int kLines = 96;
    static constexpr int kColumns = 80;
    static constexpr int kScreenRows = 24;
    static constexpr int kLastLine = kLines - 1;
    static constexpr int kLastColumn = kColumns - 1;
    static constexpr uint32_t kReplySize = 8192;
    static constexpr uint32_t kCommandSize = 512;  // 511 bytes of a command and its terminating 0
    static constexpr int kUserKeys = 8;
    static constexpr int kLabelLength = 16;
    static constexpr int kKeyStringMax = 80;

    // Attribute mark flags.
    enum : uint16_t {
        MK_ENHANCEMENT = 0x000F,
        MK_SECURITY = 0x0010,
        MK_ATTRIBUTE = 0x0020,  // the mark carries an enhancement or a field type
        MK_FIELD_START = 0x0040,
        MK_FIELD_END = 0x0080,
        MK_JUSTIFY = 0x0100,
        MK_PERMANENT_MODIFIED = 0x0200,
        MK_NUMERIC = 0x1000,
        MK_CONSTANT = 0x2000,
        MK_FIELD_BITS = MK_FIELD_START | MK_FIELD_END | MK_JUSTIFY | MK_PERMANENT_MODIFIED | MK_NUMERIC | MK_CONSTANT,
    };
    // Mode flags (ESC &k), default L and R.
    enum : uint16_t {
        KF_AUTO_LF = 0x0001, KF_BLOCK = 0x0002, KF_M = 0x0004, KF_R = 0x0008, KF_LBRACKET = 0x0010,
        KF_CAPS = 0x0020, KF_D = 0x0040, KF_L = 0x0080, KF_I = 0x0100, KF_K = 0x0200, KF_N = 0x0400,
        KF_P = 0x0800, KF_RBRACKET = 0x1000,
        KF_DEFAULT = KF_L | KF_R,
    };
    // Straps (ESC &s).
    enum : uint16_t {
        SF_A = 0x0001, SF_B = 0x0002, SF_C = 0x0004, SF_PAGE = 0x0008, SF_INHIBIT_HANDSHAKE = 0x0010,
        SF_INHIBIT_DC2 = 0x0020, SF_N = 0x0040, SF_X = 0x0080, SF_Z = 0x0100,
    };
    // Pending requests.
    enum : uint16_t {
        XP_CURSOR_SENSE = 0x0001, XP_FUNCTION_KEY = 0x0002, XP_ENTER = 0x0004, XP_SECONDARY_STATUS = 0x0008,
        XP_PRIMARY_STATUS = 0x0010, XP_DEVICE_STATUS = 0x0020, XP_IDENTIFICATION = 0x0080,
        XP_TRANSMIT = 0x0100, XP_RELATIVE = 0x1000,
    };
    enum : uint8_t { BEL = 7, BS = 8, HT = 9, LF = 10, CR = 13, DC1 = 17, DC2 = 18, ESC = 27, RS = 30, US = 31 };

    struct Mark {
        uint8_t column;
        uint16_t flags;
    };
    // One line of display memory: 80 character bytes (0 = empty) and its marks in column order, at most one
    // per column.
    struct Line {
        uint8_t text[kColumns];
        uint8_t markCount;
        Mark marks[kColumns];
    };
    struct UserKey {
        uint8_t attribute;
        char label[kLabelLength];
        uint8_t length;
        uint8_t string[kKeyStringMax];
    };
    // What ESC j exchanges with the current cursor, margins and window.
    struct AlternateSet {
        int16_t row, column, leftMargin, rightMargin, top, bottom;
    };

    // The session is asked for the handshake and the sending of replies (may be null: replies then stay in
    // the buffer). debug: where reports go (may be null).
    Term2392(uint16_t terminal, Old2392Interface* session, DebugBase* debug);
    Term2392(const Term2392&) = delete;
    Term2392& operator=(const Term2392&) = delete;

    // The terminal's reset: every default, the user keys, empty memory, window 0 to 23, cursor home.
    void Initialise();
    // The control session's screen: memory emptied, window 0 to 23, cursor home, margins 0 and 79, no tabs;
    // modes and keys stay.
    void ClearDisplay();
    // One command as the session cut it: a single character, or an escape sequence with its data.
    void ProcessCommand(const uint8_t* command, uint32_t length);

    // ---- the memory ----
    const Line& MemoryLine(int line) const { return *m_lines[line]; }
    // The mark at (line, column), or null.
    const Mark* FindMark(int line, int column) const;
    // The memory position (line * 80 + column) of the first field start at or after `from`, or -1.
    int NextFieldStart(int from) const;
    // Whether a memory position lies in an unprotected field (after a field start, before its field end).
    bool InUnprotectedField(int line, int column) const;
    // Writes one character into memory without moving the cursor (the response converter's input).
    void PutCharacter(int line, int column, uint8_t c);

    // ---- the window and cursor ----
    int16_t Top() const { return m_top; }
    int16_t Bottom() const { return m_bottom; }
    int16_t Row() const { return m_row; }
    int16_t Column() const { return m_column; }
    int16_t LeftMargin() const { return m_leftMargin; }
    int16_t RightMargin() const { return m_rightMargin; }
    int16_t LockedLines() const { return m_locked; }
    bool TabStop(int column) const { return column >= 0 && column < kColumns && m_tabs[column]; }
    // Moves the cursor to a memory line and column the way a cursor address does (the window follows).
    void SetCursorMemory(int line, int column);
    // Moves the cursor to a screen row (clipped to the window) and column.
    void SetCursorScreen(int row, int column);
    void HomeUp();
    // A line feed as the host's LF makes it.
    void LineFeed();

    // ---- modes ----
    uint16_t ModeFlags() const { return m_kFlags; }
    uint16_t Straps() const { return m_sFlags; }
    void SetModeFlags(uint16_t flags) { m_kFlags = flags; }
    void SetStraps(uint16_t flags) { m_sFlags = flags; }
    bool BlockMode() const { return m_kFlags & KF_BLOCK; }
    bool AutoLineFeed() const { return m_kFlags & KF_AUTO_LF; }
    bool Capitals() const { return m_kFlags & KF_CAPS; }
    bool PageStrap() const { return m_sFlags & SF_PAGE; }
    bool InhibitHandshake() const { return m_sFlags & SF_INHIBIT_HANDSHAKE; }
    bool InhibitDc2() const { return m_sFlags & SF_INHIBIT_DC2; }
    bool BlockPageMode() const { return BlockMode() && PageStrap(); }
    bool formatMode = false;
    bool insertMode = false;
    bool keyboardLocked = false;
    bool bellPending = false;
    bool lineEndSeen = false;
    bool dc2Sent = false;
    bool helpDisplay = false;
    bool sendCursor = false;
    bool alternateInUse = false;
    uint8_t fieldSeparator = US;
    uint8_t blockSeparator = RS;

    // ---- user keys ----
    const UserKey& Key(int index) const { return m_keys[index]; }

    // ---- pending requests ----
    uint16_t Pending() const { return m_pending; }
    void SetPending(uint16_t pending) { m_pending = pending; }
    // Sets a request and lets the session answer what needs no handshake.
    void Request(uint16_t bits);
    void ClearRequest(uint16_t bits) { m_pending = static_cast<uint16_t>(m_pending & ~bits); }
    // The function key to send: 1 to 8, 'I' or 'V'.
    uint8_t FunctionKey() const { return m_functionKey; }
    void SetFunctionKey(uint8_t key) { m_functionKey = key; }
    // The terminal's own requests (a key from the Vorn side): the bit only; the caller then lets the session
    // answer (ServiceWithoutHandshake, or the DC1 handshake).
    void RequestFunctionKey(uint8_t key)
    {
        m_functionKey = key;
        m_pending = static_cast<uint16_t>(m_pending | XP_FUNCTION_KEY);
    }
    void RequestEnter() { m_pending = static_cast<uint16_t>(m_pending | XP_ENTER); }

    // ---- the reply buffer ----
    // Bytes 1 to 126 go in as they are, 0 and 127 to 255 as a blank. A reply that outgrows the buffer is
    // sent in pieces: the full buffer goes to the host and filling goes on.
    void AppendReply(uint8_t c);
    void AppendReply(const char* text);
    void AppendReply(const uint8_t* bytes, uint32_t length);
    // The end of a reply: the block separator in block page mode, else CR and, under auto line feed, LF.
    void AppendTerminator();
    // ESC &a, the column, 'c', the memory or screen row and 'R' or 'Y'.
    void AppendCursorReport(bool relative);
    const uint8_t* ReplyData() const { return m_reply; }
    uint16_t ReplyLength() const { return m_replyLength; }
    void ClearReply() { m_replyLength = 0; }
    // Takes back what was appended after `length` bytes (a reply abandoned half way).
    void CutReply(uint16_t length)
    {
        if (length < m_replyLength) {
            m_replyLength = length;
        }
    }
    // Set when the DC1 handshake or a send without handshake sent something during the current data block.
    bool replySent = false;

    // ---- the command being cut (filled by the session) ----
    uint8_t commandBuffer[kCommandSize];
    uint16_t commandLength = 0;

    uint16_t Terminal() const { return m_terminal; }
    void SetDebug(DebugBase* debug, int level)
    {
        m_debug = debug;
        m_debugLevel = level;
    }
    // The record mode of ESC &p (0 off).
    uint8_t RecordState() const { return m_recordState; }
    // Reports of ignored or wrong input: always printed on the debug printer (when there is one).
    void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void VReport(const char* format, va_list args);

private:
    void Escape(const uint8_t* command, uint32_t length);
    void AmpersandSequence(const uint8_t* command, uint32_t length);
    void CursorAddress(const uint8_t* params, uint32_t length);
    void Enhancement(const uint8_t* params, uint32_t length);
    void FieldType(const uint8_t* params, uint32_t length);
    void DefineKey(const uint8_t* params, uint32_t length);
    void DeviceControl(const uint8_t* params, uint32_t length);
    void ModeOrStrap(const uint8_t* params, uint32_t length, char which);
    void Printable(uint8_t c);
    void Tab();
    void BackTab();
    void HomeDown();
    void MoveWindow(int newTop);
    void RollMemoryUp();
    void KeepCursorInWindow();
    void ClearLine(int line, int column);
    void ClearField();
    void ClearToEndOfMemory();
    void DeleteCharacter();
    void InsertLine();
    void DeleteLine();
    void ExchangeAlternate();
    void Dc1Handshake();
    bool ConsumeRecordMode(const uint8_t* command, uint32_t length);

    // Marks of a line.
    Mark* MarkAt(int line, int column, bool create);
    void RemoveMark(Line& l, int index);
    void ClearMarksFrom(Line& l, int column);
    // The next field start or field end mark after (line, column), as a memory position; 80 * 96 when none.
    int NextFieldMark(int line, int column) const;
    bool ValidRow(int line, const char* what);
    bool ValidColumn(int column, const char* what);


    uint16_t m_terminal;
    Old2392Interface* m_session;
    DebugBase* m_debug;
    int m_debugLevel = 0;

    Line m_store[kLines];
    Line* m_lines[kLines];
    int16_t m_top = 0, m_bottom = kScreenRows - 1, m_locked = 0;
    int16_t m_row = 0, m_column = 0;
    int16_t m_leftMargin = 0, m_rightMargin = kLastColumn;
    bool m_tabs[kColumns];
    AlternateSet m_alternate;
    uint16_t m_kFlags = KF_DEFAULT;
    uint16_t m_sFlags = 0;
    UserKey m_keys[kUserKeys];
    uint16_t m_pending = 0;
    uint8_t m_functionKey = 0;
    uint8_t m_recordState = 0;
    uint8_t m_recordEnd = 0;
    uint8_t m_reply[kReplySize];
    uint16_t m_replyLength = 0;
};

// One group of an ESC & or ESC * parameter list: an optional sign, digits and a letter.
struct Param2392 {
    char letter;     // upper-cased; the terminator of the sequence when final
    int32_t value;   // clamped to +-32767
    bool relative;   // a sign was given
    bool digits;     // digits were given
    bool final;      // the letter ends the sequence ('@' to '_')
};
// Reads the group at *at (advancing it); false at the end of the parameters.
bool Param2392_Next(const uint8_t* params, uint32_t length, uint32_t* at, Param2392* out);
