/*
 * Interprets the byte stream sent to a 2392 terminal and keeps the resulting display memory,
 * cursor, modes, key definitions and reply buffer. ProcessCommand is the entry: a buffer that
 * starts with ESC is taken as one sequence and goes to Escape, anything else is handled byte by
 * byte. The cursor is held as a row inside a window, so its memory line is m_top + m_row. Lines
 * are reached through the pointers in m_lines, and scrolling, inserting and deleting lines reorder
 * those pointers. Requests for reports collect as bits in m_pending, which the session is asked to
 * serve at once or at a DC1.
 */
#include "hostemu/2392/Term2392.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/console/DebugInterface.h"

namespace {

// A cell's position is line * kColumns + column, so valid positions end at kMemorySize - 1 and
// kMemorySize itself can stand for "none found".
constexpr int kMemorySize = Term2392::kLines * Term2392::kColumns;
// Parsed numbers saturate here. The largest intermediate value is 32767 * 10 + 9 = 327679, so no
// run of digits, however long, can overflow int32_t.
constexpr int32_t kValueLimit = 32767;

int Clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// The byte that closes a parameter group also tells whether more groups follow: '@' to '_' (which
// includes the capitals) or 0xFA ends the sequence, while a lower case letter continues it.
bool IsFinal(uint8_t c)
{
    return (c >= '@' && c <= '_') || c == 0xFA;
}

// A cleared cell holds 0, not a space; AppendReply turns it into a space when it is sent. Entries
// of marks beyond markCount are stale and must not be read.
void EmptyLine(Term2392::Line& line)
{
    std::memset(line.text, 0, sizeof line.text);
    line.markCount = 0;
}

}  // namespace

// Reads one group of optional sign, digits and letter from *at and moves *at past it. For "12c5R"
// the first call gives value 12, letter 'C', final false; the second gives 5, 'R', final true; a
// third returns false. When it returns false, value, letter and final are not set, so callers must
// not use them.
bool Param2392_Next(const uint8_t* params, uint32_t length, uint32_t* at, Param2392* out)
{
    uint32_t i = *at;
    if (i >= length) {
        return false;
    }
    bool negative = false;
    out->relative = false;
    out->digits = false;
    // A sign marks the value as relative even when it is '+', so "+3" and "3" differ only in this
    // flag.
    if (params[i] == '+' || params[i] == '-') {
        out->relative = true;
        negative = params[i] == '-';
        ++i;
    }
    int32_t value = 0;
    // A group without digits is accepted with value 0 and digits false.
    while (i < length && params[i] >= '0' && params[i] <= '9') {
        value = std::min(kValueLimit, value * 10 + (params[i] - '0'));
        out->digits = true;
        ++i;
    }
    if (i >= length) {
        *at = i;
        return false;  // digits without their letter: the parameters were cut
    }
    const uint8_t c = params[i++];
    // This must be decided on the byte as received: after the folding below, a final 'C' and a
    // continuing 'c' look the same.
    out->final = IsFinal(c);
    // Codes 0x60 to 0x7F fold down by 0x20, so 'c' becomes 'C' and '{' becomes '['. Callers
    // therefore compare with the upper form only.
    out->letter = static_cast<char>(c >= 0x60 && c <= 0x7F ? c - 0x20 : c);
    out->value = negative ? -value : value;
    *at = i;
    return true;
}

// Both pointers may be null: output is then dropped and requests stay pending, because the methods
// here test them before use.
Term2392::Term2392(uint16_t terminal, Old2392Interface* session, DebugBase* debug)
    : m_terminal(terminal), m_session(session), m_debug(debug)
{
    Initialise();
}

// Consumes args, so the caller must not read from the list again and still has to call va_end.
void Term2392::VReport(const char* format, va_list args)
{
    if (m_debug) {
        m_debug->VPrintf(format, args);
    }
}

void Term2392::Report(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VReport(format, args);
    va_end(args);
}

// ---- defaults ---------------------------------------------------------------------------------------------

void Term2392::ClearDisplay()
{
    // Points m_lines back at m_store in order, undoing every earlier reordering. From here on the
    // entries are only permuted, so each stored line stays in the table exactly once; code that
    // moves pointers must keep it that way.
    for (int i = 0; i < kLines; ++i) {
        m_lines[i] = &m_store[i];
        EmptyLine(m_store[i]);
    }
    m_top = 0;
    m_bottom = kScreenRows - 1;
    m_locked = 0;
    m_row = 0;
    m_column = 0;
    m_leftMargin = 0;
    m_rightMargin = kLastColumn;
    std::memset(m_tabs, 0, sizeof m_tabs);
}

// Runs at construction and again for ESC E, so it has to restore everything a sequence can change.
// The reply buffer and replySent are not touched.
void Term2392::Initialise()
{
    // Comes first because the window, margins and tab stops it sets are the base state; the
    // alternate set on the next line starts out with the same values.
    ClearDisplay();
    m_alternate = {0, 0, 0, kLastColumn, 0, kScreenRows - 1};
    alternateInUse = false;
    formatMode = false;
    insertMode = false;
    keyboardLocked = false;
    bellPending = false;
    lineEndSeen = false;
    dc2Sent = false;
    helpDisplay = false;
    sendCursor = false;
    fieldSeparator = US;
    blockSeparator = RS;
    m_kFlags = KF_DEFAULT;
    m_sFlags = 0;
    m_pending = 0;
    m_functionKey = 0;
    m_recordState = 0;
    m_recordEnd = 0;
    for (int k = 0; k < kUserKeys; ++k) {
        UserKey& key = m_keys[k];
        key.attribute = 2;
        // One byte longer than the stored label, since snprintf needs room for its terminating
        // zero while key.label is copied without one.
        char label[kLabelLength + 1];
        std::snprintf(label, sizeof label, "   f%c           ", '1' + k);
        std::memcpy(key.label, label, kLabelLength);
        key.length = 2;
        key.string[0] = ESC;
        // The default strings are consecutive: index 0, labelled f1, sends ESC p, index 1 sends
        // ESC q, and so on.
        key.string[1] = static_cast<uint8_t>('p' + k);
    }
}

// ---- marks ------------------------------------------------------------------------------------------------

const Term2392::Mark* Term2392::FindMark(int line, int column) const
{
    // Reports nothing for a bad line, unlike MarkAt, and simply finds no mark.
    if (line < 0 || line >= kLines) {
        return nullptr;
    }
    const Line& l = *m_lines[line];
    for (int i = 0; i < l.markCount; ++i) {
        if (l.marks[i].column == column) {
            return &l.marks[i];
        }
        // Marks are kept sorted by column, so the first one beyond the wanted column ends the
        // search.
        if (l.marks[i].column > column) {
            break;
        }
    }
    return nullptr;
}

// Returns the mark at a cell and, if create is set, inserts one with no flags at its sorted place.
// The pointer is good only until the next insertion or removal in that line, because both shift
// the array.
Term2392::Mark* Term2392::MarkAt(int line, int column, bool create)
{
    if (!ValidRow(line, "find_attr") || !ValidColumn(column, "find_attr")) {
        return nullptr;
    }
    Line& l = *m_lines[line];
    int i = 0;
    // Stops at the first mark not left of the column, which is both the place to look for a match
    // and the place to insert.
    while (i < l.markCount && l.marks[i].column < column) {
        ++i;
    }
    if (i < l.markCount && l.marks[i].column == column) {
        return &l.marks[i];
    }
    if (!create) {
        return nullptr;
    }
    // At most one mark per column, so a line never holds more than 80.
    std::memmove(&l.marks[i + 1], &l.marks[i], (l.markCount - i) * sizeof(Mark));
    ++l.markCount;
    l.marks[i] = {static_cast<uint8_t>(column), 0};
    return &l.marks[i];
}

void Term2392::RemoveMark(Line& l, int index)
{
    std::memmove(&l.marks[index], &l.marks[index + 1], (l.markCount - index - 1) * sizeof(Mark));
    --l.markCount;
}

// Cutting the count is enough, because the marks are sorted and those to be dropped all lie at the
// end.
void Term2392::ClearMarksFrom(Line& l, int column)
{
    int keep = 0;
    while (keep < l.markCount && l.marks[keep].column < column) {
        ++keep;
    }
    l.markCount = static_cast<uint8_t>(keep);
}

// Checks a line of memory, not a row of the window. The text in what names the operation in the
// report.
bool Term2392::ValidRow(int line, const char* what)
{
    if (line >= 0 && line < kLines) {
        return true;
    }
    Report("%s: Invalid Row:%d, T%d\n", what, line, m_terminal);
    return false;
}

bool Term2392::ValidColumn(int column, const char* what)
{
    if (column >= 0 && column < kColumns) {
        return true;
    }
    Report("%s: Invalid Column:%d, T%d\n", what, column, m_terminal);
    return false;
}

int Term2392::NextFieldStart(int from) const
{
    for (int pos = std::max(from, 0); pos < kMemorySize; ++pos) {
        const Mark* m = FindMark(pos / kColumns, pos % kColumns);
        if (m && (m->flags & MK_FIELD_START)) {
            return pos;
        }
    }
    return -1;
}

// The search begins one cell after the given one, so a mark under the cursor is not found. The
// result for "none" is kMemorySize rather than -1, so callers can take the minimum of it and the
// end of the line.
int Term2392::NextFieldMark(int line, int column) const
{
    for (int pos = line * kColumns + column + 1; pos < kMemorySize; ++pos) {
        const Mark* m = FindMark(pos / kColumns, pos % kColumns);
        if (m && (m->flags & (MK_FIELD_START | MK_FIELD_END))) {
            return pos;
        }
    }
    return kMemorySize;
}

// Walks backwards to the nearest field mark at or before the cell, across lines if need be. The
// cell with a start mark counts as inside and the cell with an end mark as outside; marks that
// carry neither bit are passed over. With no field mark before it, the cell is protected.
bool Term2392::InUnprotectedField(int line, int column) const
{
    if (line < 0 || line >= kLines || column < 0 || column >= kColumns) {
        return false;
    }
    for (int l = line; l >= 0; --l) {
        const Line& ln = *m_lines[l];
        for (int i = ln.markCount - 1; i >= 0; --i) {
            const Mark& m = ln.marks[i];
            if (l == line && m.column > column) {
                continue;
            }
            if (m.flags & MK_FIELD_START) {
                return true;
            }
            if (m.flags & MK_FIELD_END) {
                return false;
            }
        }
    }
    return false;
}

// Neither moves the cursor nor touches the marks, so an enhancement at the cell survives the new
// character.
void Term2392::PutCharacter(int line, int column, uint8_t c)
{
    if (ValidRow(line, "put_char") && ValidColumn(column, "put_char")) {
        m_lines[line]->text[column] = c;
    }
}

// ---- window and cursor ------------------------------------------------------------------------------------

void Term2392::KeepCursorInWindow()
{
    // m_bottom follows from m_top. When m_top lies within the last screenful of memory the window
    // gets shorter, down to a single row when m_top is kLastLine, and the cursor row is pulled in
    // to fit.
    m_bottom = static_cast<int16_t>(std::min(m_top + kScreenRows - 1, kLastLine));
    m_row = static_cast<int16_t>(Clamp(m_row, 0, m_bottom - m_top));
    m_column = static_cast<int16_t>(Clamp(m_column, 0, kLastColumn));
}

// Every scroll that has to carry the locked lines along goes through here. ExchangeAlternate sets
// m_top directly and so leaves the lines in place.
void Term2392::MoveWindow(int newTop)
{
    newTop = Clamp(newTop, 0, kLastLine);
    // The locked lines stay at the top of the window: they travel with it through memory.
    const int locked = std::min({static_cast<int>(m_locked), kScreenRows, kLines - newTop, kLines - m_top});
    if (locked > 0 && newTop != m_top) {
        Line** lines = m_lines;
        // With two locked lines A and B above C, moving from top 0 to top 1 rotates A B C into C A
        // B, so the window still starts with A B. Moving back to 0 rotates it into A B C again.
        if (newTop > m_top) {
            std::rotate(lines + m_top, lines + m_top + locked, lines + newTop + locked);
        } else {
            std::rotate(lines + newTop, lines + m_top, lines + m_top + locked);
        }
    }
    // m_top may change only after the rotation, which needs the old value, and before
    // KeepCursorInWindow, which derives the bottom from it.
    m_top = static_cast<int16_t>(newTop);
    KeepCursorInWindow();
}

// The oldest line is emptied and reused as the new last one. Its pointer must be saved first,
// because the memmove overwrites entry 0.
void Term2392::RollMemoryUp()
{
    Line* first = m_lines[0];
    std::memmove(&m_lines[0], &m_lines[1], (kLines - 1) * sizeof(Line*));
    EmptyLine(*first);
    m_lines[kLastLine] = first;
}

// Takes a line of memory and moves the window only if the line is outside it: a line above becomes
// the first row of the window, a line below becomes its last row. Out-of-range values are clamped.
void Term2392::SetCursorMemory(int line, int column)
{
    line = Clamp(line, 0, kLastLine);
    if (line < m_top) {
        MoveWindow(line);
        m_row = 0;
    } else if (line <= m_bottom) {
        m_row = static_cast<int16_t>(line - m_top);
    } else {
        MoveWindow(std::max(0, line - (kScreenRows - 1)));
        m_row = static_cast<int16_t>(m_bottom - m_top);
    }
    m_column = static_cast<int16_t>(Clamp(column, 0, kLastColumn));
}

// Takes a row of the window, so unlike SetCursorMemory it never scrolls.
void Term2392::SetCursorScreen(int row, int column)
{
    m_row = static_cast<int16_t>(Clamp(row, 0, m_bottom - m_top));
    m_column = static_cast<int16_t>(Clamp(column, 0, kLastColumn));
}

void Term2392::LineFeed()
{
    // This test has to come before the next one: on the last line of memory the cursor is also on
    // the last row of the window, and moving the window would only shorten it.
    if (m_top + m_row >= kLastLine) {
        // The cursor is on the last line of memory: memory rolls up under a window that keeps its place.
        RollMemoryUp();
    } else if (m_row >= m_bottom - m_top) {
        // m_row stays the same while the window moves down one line, which takes the cursor to the
        // next line of memory. The column is left to the callers in all three cases.
        MoveWindow(m_top + 1);
    } else {
        ++m_row;
    }
}

void Term2392::HomeUp()
{
    MoveWindow(0);
    m_row = 0;
    m_column = 0;
    // In format mode the cursor belongs in a field, so it goes to the first field start in memory.
    // Without one it stays at the top left.
    if (formatMode) {
        const int pos = NextFieldStart(0);
        if (pos >= 0) {
            SetCursorMemory(pos / kColumns, pos % kColumns);
        }
    }
}

void Term2392::HomeDown()
{
    MoveWindow(kLines - kScreenRows);
    m_row = static_cast<int16_t>(m_bottom - m_top);
    m_column = 0;
    if (!formatMode) {
        return;
    }
    for (int line = kLastLine; line >= 0; --line) {
        const Line& l = *m_lines[line];
        if (l.markCount == 0 || !(l.marks[l.markCount - 1].flags & MK_FIELD_START)) {
            continue;
        }
        // A line already in the last screenful needs no scrolling. One further up becomes the top
        // of the window, which makes the row computed below 0.
        if (line < kLines - kScreenRows) {
            MoveWindow(line);
        }
        m_row = static_cast<int16_t>(line - m_top);
        m_column = l.marks[l.markCount - 1].column;
        return;
    }
}

void Term2392::Tab()
{
    if (formatMode) {
        // The next field start after the cursor, through the window's lines and round to its first.
        const int rows = m_bottom - m_top + 1;
        const int here = m_row * kColumns + m_column;
        // The last step comes back to the starting cell, so a lone field start under the cursor is
        // found again. If the window has no field start the cursor does not move.
        for (int step = 1; step <= rows * kColumns; ++step) {
            const int at = (here + step) % (rows * kColumns);
            const Mark* m = FindMark(m_top + at / kColumns, at % kColumns);
            if (m && (m->flags & MK_FIELD_START)) {
                m_row = static_cast<int16_t>(at / kColumns);
                m_column = static_cast<int16_t>(at % kColumns);
                return;
            }
        }
        return;
    }
    // A tab stop counts only between the margins. When none is left on the line, the tab acts as a
    // line feed to the left margin.
    for (int c = m_column + 1; c <= m_rightMargin && c < kColumns; ++c) {
        if (m_tabs[c] && c >= m_leftMargin) {
            m_column = static_cast<int16_t>(c);
            return;
        }
    }
    LineFeed();
    m_column = m_leftMargin;
}

void Term2392::BackTab()
{
    if (formatMode) {
        Tab();
        return;
    }
    int from = m_column - 1;
    // At or left of the margin there is no earlier stop on this row, so the search restarts at the
    // end of the previous one, scrolling if the cursor is on the first row. On the first line of
    // memory it restarts on the same row.
    if (m_column <= m_leftMargin) {
        // To the end of the previous row first.
        if (m_row > 0) {
            --m_row;
        } else if (m_top > 0) {
            MoveWindow(m_top - 1);
        }
        from = kLastColumn;
    }
    for (int c = from; c >= m_leftMargin && c >= 0; --c) {
        if (m_tabs[c] && c <= m_rightMargin) {
            m_column = static_cast<int16_t>(c);
            return;
        }
    }
    m_column = m_leftMargin;
}

// Swapping is its own inverse: a second call restores the first state. alternateInUse records
// which set is active, and the callers maintain it.
void Term2392::ExchangeAlternate()
{
    const AlternateSet current = {m_row, m_column, m_leftMargin, m_rightMargin, m_top, m_bottom};
    m_row = m_alternate.row;
    m_column = m_alternate.column;
    m_leftMargin = m_alternate.leftMargin;
    m_rightMargin = m_alternate.rightMargin;
    m_top = static_cast<int16_t>(Clamp(m_alternate.top, 0, kLastLine));
    m_alternate = current;
    // The saved bottom is not copied back; it is derived from the restored top here, and the
    // restored cursor is clamped to the window.
    KeepCursorInWindow();
}

// ---- clearing and deleting --------------------------------------------------------------------------------

void Term2392::ClearLine(int line, int column)
{
    if (!ValidRow(line, "clr_line") || !ValidColumn(column, "clr_line")) {
        return;
    }
    Line& l = *m_lines[line];
    // Text and marks from the column on go together, so no enhancement or field mark outlives the
    // text it belonged to.
    std::memset(l.text + column, 0, kColumns - column);
    ClearMarksFrom(l, column);
}

void Term2392::ClearField()
{
    const int line = m_top + m_row;
    if (!ValidRow(line, "clr_field") || !ValidColumn(m_column, "clr_field")) {
        return;
    }
    if (!InUnprotectedField(line, m_column)) {
        return;
    }
    const int end = std::min(NextFieldMark(line, m_column), (line + 1) * kColumns) - line * kColumns;
    Line& l = *m_lines[line];
    std::memset(l.text + m_column, 0, end - m_column);
    // Enhancements inside the field stay; field marks inside it go.
    for (int i = l.markCount - 1; i >= 0; --i) {
        Mark& m = l.marks[i];
        if (m.column > m_column && m.column < end && (m.flags & (MK_FIELD_START | MK_FIELD_END))) {
            m.flags = static_cast<uint16_t>(m.flags & ~(MK_FIELD_START | MK_FIELD_END));
            if (!(m.flags & MK_ATTRIBUTE)) {
                RemoveMark(l, i);
            }
        }
    }
}

void Term2392::ClearToEndOfMemory()
{
    if (!formatMode) {
        int first = m_top + m_row + 1;
        // Locked lines are kept: with the cursor on one of them, clearing starts at the first
        // unlocked line. Otherwise the cursor's line is cleared from the cursor on and the lines
        // below it completely, marks included.
        if (m_row < m_locked) {
            first = m_top + m_locked;
        } else {
            ClearLine(m_top + m_row, m_column);
        }
        for (int line = first; line < kLines; ++line) {
            EmptyLine(*m_lines[line]);
        }
        return;
    }
    int line = m_top + m_row;
    int column = m_column;
    if (m_row < m_locked) {
        line = m_top + m_locked;
        column = 0;
    }
    if (line >= kLines) {
        return;
    }
    // The starting cell may lie in a field that began earlier, so the state is looked up once and
    // then updated at each mark passed. Only text inside fields is cleared; marks stay, so the
    // form survives.
    bool in = InUnprotectedField(line, column);
    for (int pos = line * kColumns + column; pos < kMemorySize; ++pos) {
        const int l = pos / kColumns, c = pos % kColumns;
        if (const Mark* m = FindMark(l, c)) {
            if (m->flags & MK_FIELD_START) {
                in = true;
            } else if (m->flags & MK_FIELD_END) {
                in = false;
            }
        }
        if (in) {
            m_lines[l]->text[c] = 0;
        }
    }
}

void Term2392::DeleteCharacter()
{
    const int line = m_top + m_row;
    const int col = m_column;
    if (!ValidRow(line, "del_char") || !ValidColumn(col, "del_char")) {
        return;
    }
    Line& l = *m_lines[line];
    if (formatMode) {
        if (!InUnprotectedField(line, col)) {
            return;
        }
        // The end is always beyond col, because NextFieldMark looks only after it, so the move
        // length below cannot be negative.
        const int end = std::min(NextFieldMark(line, col), (line + 1) * kColumns) - line * kColumns;
        // The text closes up inside the field only: deleting B from "ABCD" gives "ACD ", and what
        // follows the field keeps its place.
        std::memmove(l.text + col, l.text + col + 1, end - col - 1);
        l.text[end - 1] = ' ';
        return;
    }
    std::memmove(l.text + col, l.text + col + 1, kLastColumn - col);
    l.text[kLastColumn] = 0;
    for (int i = 0; i < l.markCount; ++i) {
        if (l.marks[i].column != col) {
            continue;
        }
        // The next character moves into this column. If it has a mark of its own, that one takes
        // over and the old mark must go, since a column holds one mark at most; otherwise the
        // enhancement stays for the character moving in, without its field bits.
        const bool nextHasMark = i + 1 < l.markCount && l.marks[i + 1].column == col + 1;
        if ((l.marks[i].flags & MK_ATTRIBUTE) && !nextHasMark) {
            l.marks[i].flags = static_cast<uint16_t>(l.marks[i].flags & ~MK_FIELD_BITS);
        } else {
            RemoveMark(l, i);
        }
        break;
    }
    // Must follow the removal above: done earlier, the mark from col + 1 would land on col beside
    // the old one. A mark at column 9 ends up at 8 when column 5 is deleted.
    for (int i = 0; i < l.markCount; ++i) {
        if (l.marks[i].column > col) {
            --l.marks[i].column;
        }
    }
}

// The last line of memory is lost: its storage is emptied and becomes the new line. On the last
// line itself no pointers move and the line is just cleared.
void Term2392::InsertLine()
{
    const int line = m_top + m_row;
    if (!ValidRow(line, "ins_line")) {
        return;
    }
    Line* last = m_lines[kLastLine];
    std::memmove(&m_lines[line + 1], &m_lines[line], (kLastLine - line) * sizeof(Line*));
    EmptyLine(*last);
    m_lines[line] = last;
    m_column = 0;
}

// The reverse of InsertLine: the deleted line's storage is emptied and becomes the last line of
// memory, so the number of lines stays constant.
void Term2392::DeleteLine()
{
    const int line = m_top + m_row;
    if (!ValidRow(line, "del_line")) {
        return;
    }
    Line* gone = m_lines[line];
    std::memmove(&m_lines[line], &m_lines[line + 1], (kLastLine - line) * sizeof(Line*));
    EmptyLine(*gone);
    m_lines[kLastLine] = gone;
    m_column = 0;
}

// ---- replies ----------------------------------------------------------------------------------------------

void Term2392::AppendReply(uint8_t c)
{
    if (m_replyLength >= kReplySize) {
        // A transmission longer than the buffer goes out in pieces: the host reads one stream either way.
        Report("Reply longer than %u bytes (T%d): sent in pieces\n", kReplySize, m_terminal);
        if (m_session) {
            m_session->SendReply();
        }
        // Restarts the buffer even when there is no session to take the bytes; the store below
        // relies on there being room.
        m_replyLength = 0;
    }
    // Codes outside 1 to 126 are sent as a space. This covers the 0 of cleared cells, so blank
    // areas of the display arrive as spaces.
    m_reply[m_replyLength++] = (c >= 1 && c <= 126) ? c : ' ';
}

void Term2392::AppendReply(const char* text)
{
    while (*text) {
        AppendReply(static_cast<uint8_t>(*text++));
    }
}

void Term2392::AppendReply(const uint8_t* bytes, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i) {
        AppendReply(bytes[i]);
    }
}

// In block page mode one separator ends the transmission. Otherwise it is a CR, with an LF after
// it if automatic line feed is on.
void Term2392::AppendTerminator()
{
    if (BlockPageMode()) {
        AppendReply(blockSeparator);
        return;
    }
    AppendReply(CR);
    if (AutoLineFeed()) {
        AppendReply(LF);
    }
}

void Term2392::AppendCursorReport(bool relative)
{
    char text[24];
    // With column 5, top 10 and row 3 this gives ESC &a005c003Y when relative and ESC &a005c013R
    // when absolute. CursorAddress accepts the same form, so a host can send the report back to
    // restore the position.
    std::snprintf(text, sizeof text, "\x1b&a%03dc%03d%c", m_column, relative ? m_row : m_top + m_row,
                  relative ? 'Y' : 'R');
    AppendReply(text);
}

// Bits accumulate, so several requests can wait together. The session gets a chance to answer now;
// what it leaves pending can be served from Dc1Handshake.
void Term2392::Request(uint16_t bits)
{
    m_pending = static_cast<uint16_t>(m_pending | bits);
    if (m_session) {
        m_session->ServiceWithoutHandshake();
    }
}

// A DC1 lets the terminal transmit. If the session wants the longer handshake, the first DC1 is
// answered with DC2 and only the next one releases the data; otherwise the data goes out on the
// first. When ServiceOnDc1 returns false nothing is sent and replySent is left alone.
void Term2392::Dc1Handshake()
{
    lineEndSeen = true;
    if (!m_session) {
        return;
    }
    if (dc2Sent) {
        // Cleared whether or not there is anything to send, so the next DC1 starts a new
        // handshake.
        dc2Sent = false;
        if (m_debug && m_debugLevel >= 3) {
            m_debug->Printf("Seen DC1 after DC2\n");
        }
        if (m_session->ServiceOnDc1()) {
            m_session->SendReply();
            // The buffer has been handed over, so the next AppendReply must start at its
            // beginning.
            m_replyLength = 0;
            replySent = true;
        }
    } else if (m_session->NeedsDc2()) {
        if (m_debug && m_debugLevel >= 3) {
            m_debug->Printf("Send DC2\n");
        }
        m_session->SendDc2();
        dc2Sent = true;
        replySent = true;
    } else if (m_session->ServiceOnDc1()) {
        m_session->SendReply();
        m_replyLength = 0;
        replySent = true;
    }
}

// ---- commands ---------------------------------------------------------------------------------------------

bool Term2392::ConsumeRecordMode(const uint8_t* command, uint32_t length)
{
    // Only the first byte of each command is examined, so this depends on how the caller splits
    // the stream: a line feed in the middle of a buffer does not count.
    const uint8_t c = command[0];
    switch (m_recordState) {
    // Record mode swallows the input until a line begins with m_recordEnd. State 1 waits for a
    // line feed, state 2 tests the byte after it, and state 3 waits for the line feed that ends
    // the mode.
    case 1:
        if (c == LF) {
            m_recordState = 2;
        }
        return true;
    case 2:
        m_recordState = c == m_recordEnd ? 3 : 1;
        return true;
    default:
        if (c != LF) {
            return true;
        }
        // Must be reset before the rest is processed, or the nested ProcessCommand would feed it
        // straight back into record mode.
        m_recordState = 0;
        if (length > 1) {
            ProcessCommand(command + 1, length - 1);
        }
        return true;
    }
}

void Term2392::ProcessCommand(const uint8_t* command, uint32_t length)
{
    if (!command || length == 0) {
        return;
    }
    // Describes the latest command only, so it is reset here and set again by a CR, LF or DC1
    // below, or by ESC b in block mode.
    lineEndSeen = false;
    if (m_recordState != 0 && ConsumeRecordMode(command, length)) {
        return;
    }
    // The whole buffer is passed on as one sequence, so the caller has to deliver each sequence
    // complete and by itself. The length test guarantees Escape its second byte.
    if (length > 1 && command[0] == ESC) {
        Escape(command, length);
        return;
    }
    for (uint32_t i = 0; i < length; ++i) {
        switch (const uint8_t c = command[i]) {
        case BEL:
            bellPending = true;
            break;
        case BS:
            if (m_column > m_leftMargin) {
                --m_column;
            }
            break;
        case HT:
            Tab();
            break;
        case LF:
            if (!BlockMode()) {
                lineEndSeen = true;
            }
            LineFeed();
            break;
        case CR:
            if (!BlockMode()) {
                lineEndSeen = true;
            }
            m_column = m_leftMargin;
            break;
        case DC1:
            Dc1Handshake();
            break;
        case ESC:
            break;  // an escape without its sequence: nothing to do
        default:
            Printable(c);
            break;
        }
    }
}

void Term2392::Printable(uint8_t c)
{
    // The first printable character ends the use of the alternate cursor set. This has to happen
    // before the line is computed, because the swap changes m_top and m_row.
    if (alternateInUse) {
        ExchangeAlternate();
        alternateInUse = false;
    }
    const int line = m_top + m_row;
    if (line < 0 || line >= kLines) {
        Report("invalid row %d, %d\n", m_top, m_row);
        return;
    }
    if (m_column < 0 || m_column >= kColumns) {
        Report("invalid col %d\n", m_column);
        return;
    }
    Line& l = *m_lines[line];
    if (insertMode) {
        std::memmove(l.text + m_column + 1, l.text + m_column, kLastColumn - m_column);
        // Marks at or right of the cursor move along with the text. With the cursor at column 3, a
        // mark at 5 goes to 6, while one in the last column falls off; being sorted, it is the
        // last mark, so cutting the count there loses no other.
        int keep = l.markCount;
        for (int i = 0; i < l.markCount; ++i) {
            if (l.marks[i].column >= m_column) {
                if (l.marks[i].column == kLastColumn) {
                    keep = i;  // pushed past the end of the line
                    break;
                }
                ++l.marks[i].column;
            }
        }
        l.markCount = static_cast<uint8_t>(keep);
    }
    l.text[m_column] = c;
    // Wraps at the physical end of the line, whatever the right margin says, and continues in
    // column 0 of the next line.
    if (++m_column > kLastColumn) {
        m_column = 0;
        LineFeed();
    }
}

// Carries out one sequence, of which command[1] selects the action. Needs length >= 2, which
// ProcessCommand ensures.
void Term2392::Escape(const uint8_t* command, uint32_t length)
{
    const uint8_t c = command[1];
    const int lastRow = m_bottom - m_top;
    switch (c) {
    case '&':
        AmpersandSequence(command + 2, length - 2);
        return;
    case '*':
        if (length >= 3 && (command[2] == 's' || command[2] == 'S')) {
            if (command[length - 1] == 0xFA) {
                Report("Sequence 'ESC * s 0x%02x' ignored\n", command[length - 1]);
            } else {
                Request(XP_IDENTIFICATION);
            }
        } else {
            Report("Command 'ESC * 0x%02x 0x%02x' ignored\n", length > 2 ? command[2] : 0, length > 3 ? command[3] : 0);
        }
        return;
    case ')':
        return;  // the sequence and its terminator are consumed
    case '1':
        m_tabs[m_column] = true;
        return;
    case '2':
        m_tabs[m_column] = false;
        return;
    case '3':
        std::memset(m_tabs, 0, sizeof m_tabs);
        return;
    case '4':
        m_leftMargin = m_column;
        return;
    case '5':
        m_rightMargin = m_column;
        return;
    case '9':
        m_leftMargin = 0;
        m_rightMargin = kLastColumn;
        return;
    case 'A':
        // Cursor up and down wrap round inside the window and never scroll it.
        m_row = static_cast<int16_t>(m_row == 0 ? lastRow : m_row - 1);
        return;
    case 'B':
        m_row = static_cast<int16_t>(m_row >= lastRow ? 0 : m_row + 1);
        return;
    case 'C':
        if (m_column >= kLastColumn) {
            m_column = 0;
            if (m_row >= lastRow) {
                m_row = 0;
            }
        } else {
            ++m_column;
        }
        return;
    case 'D':
        if (m_column <= 0) {
            m_column = kLastColumn;
            if (m_row == 0) {
                m_row = static_cast<int16_t>(lastRow);
            }
        } else {
            --m_column;
        }
        return;
    case 'E':
        Initialise();
        return;
    case 'F':
        HomeDown();
        return;
    case 'G':
        m_column = m_leftMargin;
        return;
    case 'H':
    case 'h':
        HomeUp();
        return;
    case 'I':
        Tab();
        return;
    case 'J':
        ClearToEndOfMemory();
        return;
    case 'K':
        if (formatMode) {
            ClearField();
        } else {
            ClearLine(m_top + m_row, m_column);
        }
        return;
    case 'L':
        if (!formatMode) {
            InsertLine();
        }
        return;
    case 'M':
        if (!formatMode) {
            DeleteLine();
        }
        return;
    case 'P':
        DeleteCharacter();
        return;
    case 'Q':
        insertMode = true;
        return;
    case 'R':
        insertMode = false;
        return;
    case 'S':
        // Stops while at least one unlocked line can still be shown below the locked ones.
        if (m_top + m_locked < kLastLine) {
            MoveWindow(m_top + 1);
        }
        return;
    case 'T':
        if (m_top > 0) {
            MoveWindow(m_top - 1);
        }
        return;
    case 'U':
        if (m_top >= kLines - kScreenRows) {
            MoveWindow(kLastLine - m_locked);
        } else {
            // The step is the number of unlocked rows. The locked lines travel along, so the first
            // unlocked row then shows the line that followed the old window.
            MoveWindow(m_top + kScreenRows - m_locked);
        }
        return;
    case 'V':
        // Fewer lines remain above than a full step, so the window stops at the top of memory.
        if (m_top < kScreenRows - m_locked) {
            MoveWindow(0);
        } else {
            MoveWindow(m_top - (kScreenRows - m_locked));
        }
        return;
    case 'W': {
        formatMode = true;
        const int pos = NextFieldStart(0);
        if (pos >= 0) {
            SetCursorMemory(pos / kColumns, pos % kColumns);
        }
        return;
    }
    case 'X':
        formatMode = false;
        return;
    case '[':
    case '{':
    case ']': {
        Mark* m = MarkAt(m_top + m_row, m_column, true);
        if (m) {
            const bool start = c != ']';
            // Start and end exclude each other on one cell, so the newer replaces the older. The
            // other bits of the mark, such as its enhancement, are kept.
            m->flags = static_cast<uint16_t>((m->flags & ~(MK_FIELD_START | MK_FIELD_END)) |
                                             (start ? MK_FIELD_START : MK_FIELD_END));
        }
        return;
    }
    case '^':
        Request(XP_PRIMARY_STATUS);
        return;
    case '~':
        Request(XP_SECONDARY_STATUS);
        return;
    case '`':
        Request(XP_CURSOR_SENSE | XP_RELATIVE);
        return;
    case 'a':
        // Requests are ORed together, so an unanswered relative request would otherwise turn this
        // absolute one into a relative report.
        m_pending = static_cast<uint16_t>(m_pending & ~XP_RELATIVE);
        Request(XP_CURSOR_SENSE);
        return;
    case 'b':
        keyboardLocked = false;
        if (BlockMode()) {
            lineEndSeen = true;
        }
        return;
    case 'c':
        keyboardLocked = true;
        return;
    case 'd':
        lineEndSeen = false;
        Request(XP_TRANSMIT);
        return;
    case 'i':
        BackTab();
        return;
    case 'j':
        // The test matters because ExchangeAlternate is a swap: a repeated ESC j would bring the
        // primary set back.
        if (!alternateInUse) {
            ExchangeAlternate();
            alternateInUse = true;
        }
        return;
    case 'k':
        if (alternateInUse) {
            ExchangeAlternate();
            alternateInUse = false;
        }
        return;
    case 'l':
        // The number of locked lines equals the cursor row, so the lines above the cursor are
        // locked and the cursor's own line is not. On row 0 nothing is locked.
        m_locked = m_row;
        return;
    case 'm':
        m_locked = 0;
        return;
    // Accepted without effect; they are listed to keep them out of the report below.
    case '0': case '@': case 'Y': case 'Z': case 'f': case 'g': case 'z':
        return;
    default:
        if (c >= 32 && c < 127) {
            Report("Command 'ESC - %c'\n", c);
        } else {
            Report("Command 'ESC - 0x%02x'\n", c);
        }
        return;
    }
}

// The byte after '&' picks the handler, which gets only what follows that byte. A bare ESC &
// arrives with n == 0 and is ignored.
void Term2392::AmpersandSequence(const uint8_t* p, uint32_t n)
{
    if (n == 0) {
        return;
    }
    switch (p[0]) {
    case 'a':
        CursorAddress(p + 1, n - 1);
        return;
    case 'd':
        Enhancement(p + 1, n - 1);
        return;
    case 'e':
        FieldType(p + 1, n - 1);
        return;
    case 'f':
        DefineKey(p + 1, n - 1);
        return;
    case 'j':
    case 'q':
    case 'w':
        return;
    case 'k':
    case 's':
    case 'x':
        ModeOrStrap(p + 1, n - 1, static_cast<char>(p[0]));
        return;
    case 'p':
        DeviceControl(p + 1, n - 1);
        return;
    default:
        Report("Command 'ESC & - 0x%02x'\n", p[0]);
        return;
    }
}

void Term2392::CursorAddress(const uint8_t* params, uint32_t length)
{
    uint32_t at = 0;
    Param2392 g;
    while (Param2392_Next(params, length, &at, &g)) {
        if (g.letter == 'C') {
            m_column = static_cast<int16_t>(Clamp(g.relative ? m_column + g.value : g.value, 0, kLastColumn));
        } else if (g.letter == 'R') {
            // Counts in memory lines and may scroll the window, whereas 'Y' below addresses a row
            // of the current window.
            SetCursorMemory(g.relative ? m_top + m_row + g.value : g.value, m_column);
        } else if (g.letter == 'Y') {
            if (g.relative) {
                Report("Relative address invalid for 'y'\n");
            } else {
                m_row = static_cast<int16_t>(Clamp(g.value, 0, m_bottom - m_top));
            }
        } else {
            Report("bad cursor subcode - %d\n", static_cast<uint8_t>(g.letter));
            break;
        }
        if (g.final) {
            break;
        }
    }
    m_row = static_cast<int16_t>(Clamp(m_row, 0, m_bottom - m_top));
}

void Term2392::Enhancement(const uint8_t* params, uint32_t length)
{
    if (length == 0) {
        return;
    }
    // The value of one enhancement letter, or -1.
    auto letterValue = [](uint8_t c) -> int {
        if (c == '@') {
            return MK_ATTRIBUTE;
        }
        if (c >= 'A' && c <= 'O') {
            // The low four bits of the letter are the enhancement: 'B' is 0x42 and gives 2. '@'
            // gives a mark with none of these bits, which differs from the -1 for "no mark at
            // all".
            return MK_ATTRIBUTE | (c & 0x0F);
        }
        return -1;
    };
    int value = -1;
    const uint8_t c = params[0];
    if (c == 'S') {
        if (!formatMode) {
            value = MK_ATTRIBUTE | MK_SECURITY;
        }
    } else if (c == 's') {
        if (length >= 2) {
            const int letter = letterValue(params[1]);
            if (formatMode) {
                value = letter;
            } else if (letter >= 0) {
                value = letter | MK_SECURITY;
            } else if (params[1] == 'S') {
                value = MK_ATTRIBUTE | MK_SECURITY;
            }
        }
    } else {
        value = letterValue(c);
    }
    if (value < 0) {
        return;
    }
    if (Mark* m = MarkAt(m_top + m_row, m_column, true)) {
        // The low six bits are replaced by the new value; the higher bits of an existing mark stay
        // as they were.
        m->flags = static_cast<uint16_t>((m->flags & ~0x003F) | value);
    }
}

void Term2392::FieldType(const uint8_t* p, uint32_t n)
{
    uint16_t bits = 0;
    uint32_t i = 0;
    bool done = false;
    // Collects bits until a terminating capital. "6J" sets MK_NUMERIC, then MK_JUSTIFY, and ends
    // there.
    while (i < n && !done) {
        const uint8_t c = p[i++];
        switch (c) {
        case '0': case '2': case '3':
        case 'R': case 'r': case 'T': case 't':
        case 'e':
            break;
        case '1': {
            if (i >= n) {
                break;
            }
            uint8_t next = p[i++];
            // A second digit makes this type 10 or 11. In "10E" the '0' sets MK_NUMERIC and the
            // 'E' read after it ends the sequence; in "1E" no bit is set.
            if (next == '0' || next == '1') {
                bits |= MK_NUMERIC;
                if (i >= n) {
                    break;
                }
                next = p[i++];
            }
            if (next == 'E') {
                // Has to be set here, since c is still '1' and the test after the switch does not
                // see the letter consumed in this case.
                done = true;
            } else if (next != 'e') {
                Report("Unknown character ending field type (%02x)\n", next);
            }
            break;
        }
        case '5': case '6': case '8': case '9':
            bits |= MK_NUMERIC;
            break;
        case '7':
            bits |= MK_CONSTANT;
            break;
        case 'J': case 'j':
            bits |= MK_JUSTIFY;
            break;
        case 'P': case 'p':
            bits |= MK_PERMANENT_MODIFIED;
            break;
        case 'E':
            break;
        default:
            Report("unknown &e command - ignored (%02x)\n", c);
            break;
        }
        if (c == 'E' || c == 'J' || c == 'P' || c == 'R' || c == 'T') {
            done = true;
        }
    }
    // Without any bit no mark is created, so a plain field type leaves the cell as it was.
    if (bits == 0) {
        return;
    }
    if (Mark* m = MarkAt(m_top + m_row, m_column, true)) {
        m->flags = static_cast<uint16_t>(m->flags | bits | MK_ATTRIBUTE);
    }
}

// The parameters are followed directly by the label and then the string. In "2a1k4d3LNameXYZ" they
// give attribute 2, key 1, label length 4 and string length 3, so the label is "Name" and the
// string "XYZ".
void Term2392::DefineKey(const uint8_t* params, uint32_t length)
{
    int attribute = -1, key = 1, labelLength = -1, stringLength = -1;
    bool haveString = false;
    uint32_t at = 0;
    Param2392 g;
    while (Param2392_Next(params, length, &at, &g)) {
        switch (g.letter) {
        case 'A': attribute = g.value; break;
        case 'K': key = g.value; break;
        case 'D': labelLength = g.value; break;
        case 'L': stringLength = g.value; haveString = true; break;
        default: break;
        }
        if (g.final) {
            break;
        }
    }
    // Key 0 means key 1. Keys are numbered from 1 in the sequence but from 0 in m_keys.
    if (key == 0) {
        key = 1;
    }
    if (key < 1 || key > kUserKeys) {
        return;
    }
    UserKey& k = m_keys[key - 1];
    // After the final letter, at is the offset of the first data byte. If the parameters were cut
    // short it equals length, and no data is available.
    const uint8_t* data = params + std::min(at, length);
    const uint32_t available = length - std::min(at, length);
    uint32_t skip = 0;
    if (labelLength > 0) {
        // Bounded by the declared length, the label's size and the bytes received; a shorter label
        // is padded with spaces.
        const uint32_t take = std::min<uint32_t>({static_cast<uint32_t>(labelLength), kLabelLength, available});
        std::memset(k.label, ' ', kLabelLength);
        std::memcpy(k.label, data, take);
        // Uses the declared length, not the copied one: the string starts after the whole label
        // even when the label was too long to keep.
        skip = static_cast<uint32_t>(labelLength);
    }
    if (!haveString || stringLength < 0) {
        k.length = 0;
    } else if (stringLength > 0) {
        const uint32_t from = std::min(skip, available);
        const uint32_t take = std::min<uint32_t>({static_cast<uint32_t>(stringLength), kKeyStringMax, available - from});
        std::memcpy(k.string, data + from, take);
        k.length = static_cast<uint8_t>(take);
    }
    if (attribute >= 0) {
        k.attribute = static_cast<uint8_t>(attribute);
    }
}

void Term2392::DeviceControl(const uint8_t* params, uint32_t length)
{
    int record = -1;
    uint32_t at = 0;
    Param2392 g;
    while (Param2392_Next(params, length, &at, &g)) {
        // Groups before the final one only supply operands; the final letter decides what is done.
        if (!g.final) {
            if (g.letter == 'P') {
                record = g.value;
            }
            continue;  // d and u have no effect
        }
        // Converted to unsigned because 0xFA can also be the final byte, and it would be negative
        // where char is signed.
        switch (static_cast<uint8_t>(g.letter)) {
        case 'B': case 'D': case 'F': case 'M': case 'W':
            break;
        case 'C':
            if (g.value == 20) {
                Report("Record Mode\n");
                // In "13p20C" the 'p' group leaves 13 in record, so record mode starts and will
                // look for a line beginning with byte 13. Without a 'p' group the mode is not
                // entered.
                if (record >= 0) {
                    m_recordState = 1;
                    m_recordEnd = static_cast<uint8_t>(record);
                }
            }
            break;
        case '^':
            Request(XP_DEVICE_STATUS);
            break;
        default:
            Report("Invalid data transfer %d\n", static_cast<uint8_t>(g.letter));
            break;
        }
        break;
    }
}

// Shared by ESC &k, &s and &x, with which telling them apart. One sequence may carry several
// settings: "1a0B" after &k sets KF_AUTO_LF and clears KF_BLOCK.
void Term2392::ModeOrStrap(const uint8_t* params, uint32_t length, char which)
{
    uint32_t at = 0;
    Param2392 g;
    while (Param2392_Next(params, length, &at, &g)) {
        const uint8_t letter = static_cast<uint8_t>(g.letter);
        uint16_t bit = 0;
        if (which == 'k') {
            switch (letter) {
            case 'A': bit = KF_AUTO_LF; break;
            case 'B': bit = KF_BLOCK; break;
            case 'M': bit = KF_M; break;
            case 'R': bit = KF_R; break;
            case '[': bit = KF_LBRACKET; break;
            case 'C': bit = KF_CAPS; break;
            case 'D': bit = KF_D; break;
            case 'L': bit = KF_L; break;
            case 'I': bit = KF_I; break;
            case 'K': bit = KF_K; break;
            case 'N': bit = KF_N; break;
            case 'P': bit = KF_P; break;
            case ']': bit = KF_RBRACKET; break;
            default: Report("ESC &k, %d\n", letter); break;
            }
            if (bit) {
                // Any nonzero value sets the flag. Zero clears it, and so does a letter without
                // digits, whose value is 0.
                m_kFlags = static_cast<uint16_t>(g.value ? m_kFlags | bit : m_kFlags & ~bit);
            }
        } else if (which == 's') {
            switch (letter) {
            case 'A': bit = SF_A; break;
            case 'B': bit = SF_B; break;
            case 'C': bit = SF_C; break;
            case 'D': bit = SF_PAGE; break;
            case 'G': bit = SF_INHIBIT_HANDSHAKE; break;
            case 'H': bit = SF_INHIBIT_DC2; break;
            case 'N': bit = SF_N; break;
            case 'X': bit = SF_X; break;
            case 'Z': bit = SF_Z; break;
            default:
                // Other capital letters have no flag here and are skipped without a report.
                if (letter == 'I' || letter == 'O' || letter < 'A' || letter > 'Z') {
                    Report("ESC &s, %d\n", letter);
                }
                break;
            }
            if (bit) {
                m_sFlags = static_cast<uint16_t>(g.value ? m_sFlags | bit : m_sFlags & ~bit);
            }
        } else if (letter == 'C') {
            sendCursor = g.value != 0;
        } else {
            Report("ESC &x, %d\n", letter);
        }
        if (g.final) {
            break;
        }
    }
}
