// The session's key handler: local keys (password mode, print-screen key, soft-key values, keyboard lock),
// keys for the host (characters in the transmit charset, special keys as escape sequences) and block
// transmission of the selected cells. Session thread, session mutex held.
#include "ansi/ANSITerm.h"

#include "ansi/ANSIFields.h"
#include "ansi/ANSIKeyCodes.h"

#include <cstring>

namespace {

constexpr uint16_t kScanStart = ANSI_KEY_SCAN_START;
constexpr uint16_t kScanEnd = ANSI_KEY_SCAN_END;
constexpr uint16_t kPasswordToggle = IKEY_ANSI_PASSWORD;
constexpr uint16_t kTab = IKEY_TAB;
constexpr uint16_t kDelete = IKEY_DELETE;
constexpr uint16_t kSoftKeyFirst = IKEY_SOFTKEY_1, kSoftKeyLast = IKEY_SOFTKEY_24;
constexpr uint16_t kF1 = IKEY_F1, kF30 = IKEY_F30;
constexpr uint16_t kUp = IKEY_UP, kDown = IKEY_DOWN, kRight = IKEY_RIGHT, kLeft = IKEY_LEFT;

// The range takes in the two scan marks; a key outside it is handled as a UTF-16 character.
bool IsSpecial(uint16_t key) { return key >= 0xE000 && key <= 0xE0F3; }
bool IsControl(uint16_t key) { return key < 0x20 || (key >= 0x7F && key <= 0x9F); }

// The function keys in their 8-bit form: CSI (0x9B) or SS3 (0x8F) and the rest.
const char* const kFunctionKeys[30] = {
    "\x8FP", "\x8FQ", "\x8FR", "\x8FS",                                    // F1-F4
    "\x9B" "16~", "\x9B" "17~", "\x9B" "18~", "\x9B" "19~", "\x9B" "20~", "\x9B" "21~",  // F5-F10
    "\x9B" "23~", "\x9B" "24~", "\x9B" "25~", "\x9B" "26~", "\x9B" "28~", "\x9B" "29~",  // F11-F16
    "\x9B" "31~", "\x9B" "32~", "\x9B" "33~", "\x9B" "34~",                            // F17-F20
    "\x9B" "1~", "\x9B" "2~", "\x9B" "3~", "\x9B" "4~", "\x9B" "5~", "\x9B" "6~",        // F21-F26
    "\x9B" "41~", "\x9B" "42~", "\x9B" "43~", "\x9B" "44~",                            // F27-F30
};

// Writes the introducer (CSI or SS3) in the form mode word A asks for, then the rest.
void Introduce(char* out, bool sevenBit, bool ss3, const char* rest)
{
    // strcpy checks no size: out needs room for rest, up to two introducer bytes and the final
    // zero, so "16~" takes six bytes in 7-bit form.
    char* p = out;
    if (sevenBit) {
        *p++ = 0x1B;
        *p++ = ss3 ? 'O' : '[';
    } else {
        *p++ = static_cast<char>(ss3 ? 0x8F : 0x9B);
    }
    strcpy(p, rest);
}

}  // namespace

void ANSITerm::SetPasswordMode(bool on)
{
    m_passwordMode = on;
    SetSecretInput(on);
}

// Copies the whole slot whatever its text length, so out must hold a full entry, and the last byte
// is forced to zero. An empty entry still counts as found; the callers of EncodeKey then send
// nothing.
oslStatus ANSITerm::LookupArrowKeyRemap(uint16_t key, char* out)
{
    int index = -1;
    switch (key) {
    case kUp: index = 0; break;
    case kDown: index = 1; break;
    case kRight: index = 2; break;
    case kLeft: index = 3; break;
    default: return OSL_NOT_FOUND;
    }
    memcpy(out, m_remaps.arrowKeys[index], sizeof m_remaps.arrowKeys[0]);
    out[sizeof m_remaps.arrowKeys[0] - 1] = 0;
    return OSL_OK;
}

oslStatus ANSITerm::LookupFunctionKeyRemap(uint16_t key, char* out)
{
    if (key < kF1 || key > kF30)
        return OSL_NOT_FOUND;
    memcpy(out, m_remaps.functionKeys[key - kF1], sizeof m_remaps.functionKeys[0]);
    out[sizeof m_remaps.functionKeys[0] - 1] = 0;
    return OSL_OK;
}

// Tries the arrow remaps first, then the built-in arrows and editing keys, then the function keys.
// OSL_OK can come with an empty string, so callers test the first byte too.
oslStatus ANSITerm::EncodeKey(uint16_t key, char* out, uint32_t size)
{
    if (out == nullptr || size < 16)
        return OSL_OUT_OF_SPACE;
    out[0] = 0;
    // Before a page exists the template supplies the modes.
    const ANSITemplate& c = m_pages.current != nullptr ? m_pages.current->config : m_pages.tmpl;
    const bool sevenBit = (c.modeA & ANSI_MODE_7BIT) != 0;
    if (m_remaps.arrowKeysOn && LookupArrowKeyRemap(key, out) == OSL_OK)
        return OSL_OK;
    char final = 0;
    switch (key) {
    case kUp: final = 'A'; break;
    case kDown: final = 'B'; break;
    case kRight: final = 'C'; break;
    case kLeft: final = 'D'; break;
    default: break;
    }
    if (final != 0) {
        const char rest[2] = {final, 0};
        // DECCKM picks SS3 over CSI: in 7-bit form, Up is ESC O A with the mode set and ESC [ A
        // without it.
        Introduce(out, sevenBit, (c.modeB & ANSI_MODEB_DECCKM) != 0, rest);
        return OSL_OK;
    }
    const char* editing = nullptr;
    switch (key) {
    case IKEY_HOME: editing = "28~"; break;
    case IKEY_END: editing = "29~"; break;
    case IKEY_INSERT: editing = "2~"; break;
    case IKEY_PAGE_UP: editing = "5~"; break;
    case IKEY_PAGE_DOWN: editing = "6~"; break;
    default: break;
    }
    if (editing != nullptr) {
        Introduce(out, sevenBit, false, editing);
        return OSL_OK;
    }
    // With function remaps on, their table replaces the built-in one entirely, with no fallback.
    // The arrows and editing keys have already returned by here.
    if (m_remaps.functionKeysOn)
        return LookupFunctionKeyRemap(key, out);
    if (key < kF1 || key > kF30)
        return OSL_NOT_FOUND;
    const char* stored = kFunctionKeys[key - kF1];
    // The cast matters where char is signed: 0x8F would then read as a negative number and the
    // comparison with SS3 would fail.
    Introduce(out, sevenBit, static_cast<uint8_t>(stored[0]) == 0x8F, stored + 1);
    return OSL_OK;
}

// A character key: converted with the transmit charset (U+FFFD when it has no form there; a beep when that
// has none either), echoed and sent.
void ANSITerm::SendCharacterKey(uint16_t key, bool echo)
{
    const ANSITemplate& c = m_pages.current->config;
    uint8_t bytes[6];
    uint32_t count = sizeof bytes;
    const uint16_t* text = &key;
    uint32_t units = 1;
    ConvertToHost(&text, &units, bytes, &count, TransmitCharset());
    if (count == 0) {
        static const uint16_t replacement = 0xFFFD;
        text = &replacement;
        units = 1;
        // count goes in as the buffer size and comes back as the bytes written, so it must be set
        // again after the first attempt left it at zero.
        count = sizeof bytes;
        ConvertToHost(&text, &units, bytes, &count, TransmitCharset());
    }
    if (count == 0) {
        Beep();
        return;
    }
    // Control characters go straight to SendBytes, past the transmit buffer and the password
    // handling below.
    if (IsControl(key)) {
        if (echo)
            LocalEcho(key, bytes, count);
        // In edit mode 1 an echoed backspace or DEL is handed to LocalEcho alone; with echo off,
        // as from BlockTransmit, it is sent.
        if (!(echo && c.editMode == 1 && (key == 0x08 || key == 0x7F)))
            SendBytes(bytes, count);
        return;
    }
    // The asterisk stands in for the echoed key alone; the converted bytes remain the real ones.
    // Secret input without password mode still marks the buffer secret, but does not mask the key
    // here.
    if (echo)
        LocalEcho(m_passwordMode ? '*' : key, bytes, count);
    if (m_passwordMode || IsSecretInput())
        m_xmitSecret = true;
    for (uint32_t i = 0; i < count; ++i)
        AppendXmit(bytes[i], true);
}

void ANSITerm::HandleKey(uint16_t key)
{
    ANSIPage* page = m_pages.current;
    if (page == nullptr)
        return;
    // Substitution comes first so that a soft key's value passes through every test below like a
    // typed key.
    if (key >= kSoftKeyFirst && key <= kSoftKeyLast)
        key = m_pages.tmpl.softKeyValues[key - kSoftKeyFirst];
    if (key == kTab)
        key = 0x09;
    // Tested ahead of the keyboard lock, so password mode can be switched while the keyboard is
    // locked.
    if (key == kPasswordToggle) {
        SetPasswordMode(!m_passwordMode);
        return;
    }
    // Under KAM, bit 0 of kamMode refuses a scan start and bit 1 refuses other keys. With kamMode
    // 2 a scan start gets through and sets the accepted flag, and the keys after it skip this test
    // while that flag stays set.
    if ((page->config.modeA & ANSI_MODE_KAM) != 0 && !m_controls.ScanAccepted()) {
        if (key == kScanStart ? (page->config.kamMode & 1) != 0 : (page->config.kamMode & 2) != 0)
            return;
    }
    if (key == kScanStart)
        m_controls.SetScanAccepted(true);
    // The form gets the key before the scan marks are dropped and before backspace and delete are
    // mapped, so it sees both in their raw form.
    if (FormKey(key))
        return;
    if (key == kScanStart)
        return;
    if (key == kScanEnd)
        return;
    if (key == 0x7F)
        key = page->config.bkspKey;
    else if (key == kDelete)
        key = page->config.delKey;
    if (key == m_pages.tmpl.printScreenKey) {
        print_screen();
        return;
    }
    xmit_mkt();
    if (m_controls.FieldKey(key))
        return;  // a field or area covers the cursor: field editing took the key
    if (!IsSpecial(key)) {
        // Enter bypasses SendCharacterKey: with LNM on, CR and LF are echoed one by one but sent
        // as a single text.
        if (key == 0x0D) {
            const bool lnm = (page->config.modeA & ANSI_MODE_LNM) != 0;
            static const uint8_t cr = 0x0D, lf = 0x0A;
            LocalEcho(0x0D, &cr, 1);
            if (lnm)
                LocalEcho(0x0A, &lf, 1);
            SendText(lnm ? "\r\n" : "\r");
            return;
        }
        SendCharacterKey(key, true);
        return;
    }
    // Reached when delKey leaves the key as kDelete. It erases back over all the typed text, not
    // one character, and stops at a protected cell; EraseTypedCharacter must make progress or the
    // loop would not end.
    if (page->config.editMode == 1 && key == kDelete) {
        while (m_xmitCount > 0 && !CellLeftProtected())
            EraseTypedCharacter();
        return;
    }
    char sequence[16];
    if (EncodeKey(key, sequence, sizeof sequence) == OSL_OK && sequence[0] != 0)
        SendText(sequence);
}

// ---- block transmission ---------------------------------------------------------------------------------------

void ANSITerm::SinkByte(int byte)
{
    if (m_sinkDestination == 0)
        AppendXmit(byte, true);
    else
        PrintByte(static_cast<uint8_t>(byte));
}

void ANSITerm::LineSeparator()
{
    const ANSITemplate& c = m_pages.current->config;
    if (c.eolChars[0] != 0) {
        if (m_sinkDestination == 0) {
            SendUnicode(c.eolChars);
        } else {
            for (size_t i = 0; i < sizeof c.eolChars / sizeof c.eolChars[0] && c.eolChars[i] != 0; ++i)
                PrintUnicode(c.eolChars[i]);
        }
        return;
    }
    // Without LNM the separator is a lone LF.
    if (c.modeA & ANSI_MODE_LNM)
        SinkByte(0x0D);
    SinkByte(0x0A);
}

// Sends a range of cells in reading order; positions count from 1 and both ends are included. With
// 80 columns, (2,70) to (4,10) covers columns 70-80 of row 2, all of row 3 and columns 1-10 of row
// 4. An end before the start is an empty range, which BlockTransmit relies on after trimming at
// the cursor.
void ANSITerm::TransmitRange(uint32_t startRow, uint32_t startColumn, uint32_t endRow, uint32_t endColumn)
{
    if (endRow < startRow || (endRow == startRow && endColumn < startColumn))
        return;
    const ANSITemplate& c = m_pages.current->config;
    const bool fetm = (c.modeA & ANSI_MODE_FETM) != 0;
    const uint32_t columns = GetColumns();
    ANSIScreen* screen = CurrentScreen();
    uint32_t previousRow = startRow;
    for (uint32_t row = startRow; row <= endRow; ++row) {
        const uint32_t first = row == startRow ? startColumn : 1;
        const uint32_t last = row == endRow ? endColumn : columns;
        for (uint32_t column = first; column <= last; ++column) {
            size_t bit = 0;
            // Blank cells send nothing themselves; a tab goes out at a tab stop that follows a
            // blank. With stops at columns 9 and 17, blanks from 4 to 16 and an X at 17 become two
            // tabs and the X.
            if (!fetm && ANSICellIndex(screen, row, column, &bit) && (screen->charTabs[bit / 8] & (1u << (bit % 8))) &&
                m_previousBlank)
                SinkByte(0x09);
            // Sent on reaching a new row, so no separator follows the last one.
            if (!fetm && row != previousRow)
                LineSeparator();
            previousRow = row;
            m_previousBlank = IsBlankCell(column, row);
            if (m_previousBlank)
                continue;
            uint8_t bytes[6];
            const uint16_t sinkCharset = m_sinkDestination == 0 ? TransmitCharset() : m_serialCharset;
            CharsetBuffer text{sinkCharset, sizeof bytes, 0, 0, bytes};
            if (ReadConvertedText(column, row, 1, &text) < 0)
                continue;
            // Without GATM, cells outside a selected field are left out. They have already updated
            // m_previousBlank, so they still count as text for the tab test.
            if ((c.modeA & ANSI_MODE_GATM) == 0 && (ANSIFieldAttributesAt(screen, row, column) & ANSI_FIELD_SELECTED) == 0)
                continue;
            for (uint32_t i = 0; i < text.length && i < sizeof bytes; ++i)
                SinkByte(bytes[i]);
        }
    }
}

void ANSITerm::SendKeyText(const char* text)
{
    const ANSITemplate& c = m_pages.current->config;
    if (c.eobChars[0] == 0) {
        SendText(text);
        return;
    }
    // fieldOverlap decides whether the end-of-block characters follow the key text or precede it.
    if (m_pages.tmpl.fieldOverlap) {
        SendText(text);
        SendUnicode(c.eobChars);
    } else {
        SendUnicode(c.eobChars);
        SendText(text);
    }
}

// Sends the cells chosen by the modes, in the order SATM (whole page), MATM (selected fields),
// then the selected field under the cursor, and finally the key itself if XMITKEY is set.
// Destination 0 is the host's transmit buffer, other values the printer; a key of 0 means there is
// none to send.
void ANSITerm::BlockTransmit(uint16_t key, int destination)
{
    ANSIPage* page = m_pages.current;
    ANSIScreen* screen = CurrentScreen();
    if (page == nullptr || screen == nullptr)
        return;
    ANSITemplate& c = page->config;
    m_sinkDestination = destination;
    if (c.modeA & ANSI_MODE_KBDLOCK) {
        c.modeA |= ANSI_MODE_KAM;
        m_pages.tmpl.modeA = c.modeA;  // pages made later start locked too
    }
    // Cleared here because the flag outlives TransmitRange; a blank that ended an earlier
    // transmission could otherwise produce a tab at the start of this one.
    m_previousBlank = false;
    const bool ttm = (c.modeA & ANSI_MODE_TTM) != 0;
    const uint32_t rows = GetRows(), columns = GetColumns();
    const uint32_t cursorRow = GetCursorRow(), cursorColumn = GetCursorColumn();
    // The cell before the cursor, linear order; the cursor's own cell when the range ends there.
    auto beforeCursor = [&](uint32_t* row, uint32_t* column) {
        // With 80 columns, a cursor at (5,1) gives (4,80); at (1,1) nothing precedes it, and row 0
        // says so.
        if (cursorColumn > 1) {
            *row = cursorRow;
            *column = cursorColumn - 1;
        } else if (cursorRow > 1) {
            *row = cursorRow - 1;
            *column = columns;
        } else {
            *row = 0;
            *column = 0;
        }
    };
    // Without TTM a range ends before the cursor, or at the cursor's own cell when that is the range's end.
    auto endAtCursor = [&](uint32_t* row, uint32_t* column) {
        if (!(*row == cursorRow && *column == cursorColumn))
            beforeCursor(row, column);
    };
    if (c.modeA & ANSI_MODE_SATM) {
        uint32_t endRow = rows, endColumn = columns;
        if (!ttm)
            endAtCursor(&endRow, &endColumn);
        if (endRow > 0)
            TransmitRange(1, 1, endRow, endColumn);
    } else if (c.modeA & ANSI_MODE_MATM) {
        // The first cell not yet sent, so that overlapping fields do not repeat text: after a
        // field at (2,1)-(2,10), one starting at (2,5) is sent from (2,11).
        uint32_t nextRow = 1, nextColumn = 1;
        uint32_t lastStartRow = 0;
        const bool fetm = (c.modeA & ANSI_MODE_FETM) != 0;
        for (ANSIField* f = screen->fields->next; f != screen->fields; f = f->next) {
            const bool atOrAfterCursor =
                f->startRow > cursorRow || (f->startRow == cursorRow && f->startColumn >= cursorColumn);
            // Stopping here instead of skipping relies on the field list being in order of start
            // position. The list is circular, with screen->fields as its head.
            if (!ttm && atOrAfterCursor)
                break;
            if ((f->attributes & ANSI_FIELD_SELECTED) == 0)
                continue;
            // TransmitRange separates rows within one range only, so the break between fields on
            // different rows is added here. Row 0 means no field has been sent yet.
            if (lastStartRow != 0 && f->startRow != lastStartRow && !fetm)
                LineSeparator();
            lastStartRow = f->startRow;
            uint32_t startRow = f->startRow, startColumn = f->startColumn;
            if (nextRow > startRow || (nextRow == startRow && nextColumn > startColumn)) {
                startRow = nextRow;
                startColumn = nextColumn;
            }
            uint32_t endRow = f->endRow, endColumn = f->endColumn;
            const bool endsBeforeCursor = endRow < cursorRow || (endRow == cursorRow && endColumn < cursorColumn);
            // A field reaching the cursor is cut: with the cursor at (5,20), a field at
            // (5,10)-(5,30) ends at (5,19).
            if (!ttm && !endsBeforeCursor)
                endAtCursor(&endRow, &endColumn);
            TransmitRange(startRow, startColumn, endRow, endColumn);
            nextRow = endRow;
            nextColumn = endColumn + 1;
            if (nextColumn > columns) {
                nextColumn = 1;
                ++nextRow;
            }
        }
    } else {
        ANSIField* f = ANSIFindField(screen, cursorRow, cursorColumn, ~0u);
        if (f != nullptr && (f->attributes & ANSI_FIELD_SELECTED) != 0) {
            uint32_t endRow = f->endRow, endColumn = f->endColumn;
            // With the cursor on the first cell of a longer field, the trimmed end falls before
            // the start and nothing is sent; a one-cell field is kept, since its end is the
            // cursor's cell.
            if (!ttm)
                endAtCursor(&endRow, &endColumn);
            TransmitRange(f->startRow, f->startColumn, endRow, endColumn);
        }
    }
    m_sinkDestination = 0;
    if ((c.modeA & ANSI_MODE_XMITKEY) == 0 || key == 0)
        return;
    if (key == 0x0D) {
        SendKeyText((c.modeA & ANSI_MODE_LNM) ? "\r\n" : "\r");
    } else if (!IsSpecial(key)) {
        // Echo is off because this key closes the block and must not alter the display.
        SendCharacterKey(key, false);
    } else {
        char sequence[16];
        if (EncodeKey(key, sequence, sizeof sequence) == OSL_OK && sequence[0] != 0)
            SendKeyText(sequence);
    }
}
