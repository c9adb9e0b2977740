// The session's two data paths: host text into the window (conversion through the display charset, deferred
// autowrap, insert mode, character protection) and bytes towards the host (the transmit buffer and its
// flushing), with the local echo and the type-ahead list between them. Session mutex held throughout.
#include "ansi/ANSITerm.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/osl/oslPlatform.h"
#include "foundation/util/SecureWipe.h"

namespace {

// Charset number given to CharConvert for the UTF-16 side of a conversion. CharsetBuffer lengths
// count bytes, hence the doubling and halving of unit counts around it.
constexpr uint16_t kUtf16 = 10;
constexpr uint32_t kOutUnits = 200;

// C0, DEL and C1 codes: 0x1F and 0x9F are controls, 0x20 and 0xA0 are not. LocalEcho uses this to
// choose between performing a key and printing it, AppendXmit to let controls past a full line.
bool IsControlUnit(uint16_t u) { return u < 0x20 || (u >= 0x7F && u <= 0x9F); }


// A control sequence of one parameter, for the control functions the output path performs itself.
ANSIControlSequence Sequence(int final, int32_t p1)
{
    ANSIControlSequence s;
    s.final = final;
    s.count = 1;
    s.params[0] = p1;
    return s;
}

}  // namespace

// ---- conversions ----------------------------------------------------------------------------------------------

int ANSITerm::ConvertFromHost(const uint8_t** bytes, uint32_t* count, uint16_t* out, uint32_t* units, uint16_t charset)
{
    CharsetBuffer source{charset, static_cast<uint16_t>(*count), static_cast<uint16_t>(*count), 0,
                         const_cast<uint8_t*>(*bytes)};
    CharsetBuffer destination{kUtf16, static_cast<uint16_t>(*units * 2), 0, 0, reinterpret_cast<uint8_t*>(out)};
    // Advance mode moves data past what was converted and leaves the rest in length, so on return
    // the caller's pointers describe the input still to convert.
    const int result = CharConvert(&source, &destination, CHMAP_MODE_ADVANCE);
    *bytes = source.data;
    *count = source.length;
    *units = destination.length / 2;
    return result;
}

// The reverse direction, with the same in-and-out counts: SendUnicode calls it again with the same
// variables until no units are left.
int ANSITerm::ConvertToHost(const uint16_t** text, uint32_t* units, uint8_t* out, uint32_t* bytes, uint16_t charset)
{
    CharsetBuffer source{kUtf16, static_cast<uint16_t>(*units * 2), static_cast<uint16_t>(*units * 2), 0,
                         reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(*text))};
    CharsetBuffer destination{charset, static_cast<uint16_t>(*bytes), 0, 0, out};
    const int result = CharConvert(&source, &destination, CHMAP_MODE_ADVANCE);
    *text = reinterpret_cast<const uint16_t*>(source.data);
    *units = source.length / 2;
    *bytes = destination.length;
    return result;
}

// ---- towards the host -------------------------------------------------------------------------------------------

void ANSITerm::AppendXmit(int byte, bool check)
{
    // A negative value stands for no byte; it must go before the cast below, which would turn -1
    // into 0xFF.
    if (byte < 0)
        return;
    // HostFlush sets the count back to 0, which keeps the store below inside m_xmit.
    if (m_xmitCount >= kXmitSize)
        HostFlush();
    // Until a page exists, the template supplies the settings.
    const ANSITemplate* c = m_pages.current != nullptr ? &m_pages.current->config : &m_pages.tmpl;
    // With an allowance of 10 and 10 bytes waiting in edit mode 1, the next printable byte
    // overwrites the tenth, while a control such as CR is still appended as the eleventh.
    if (c->editMode == 1 && m_xmitCount >= m_typeAheadAllowance && m_xmitCount > 0 &&
        !IsControlUnit(static_cast<uint16_t>(byte)))
        --m_xmitCount;  // the line is full: the last character is replaced
    m_xmit[m_xmitCount++] = static_cast<uint8_t>(byte);
    // Only the first byte into an empty buffer during an idle spell resumes the timer;
    // ResumeXmitTimer clears the flag, so later bytes do not restart the period.
    if (m_xmitIdle && m_xmitCount == 1)
        ResumeXmitTimer();
    // A configured count of 0 turns this flush off. SendText and SendBytes pass false and flush
    // once at the end, and edit mode 1 keeps its line back for editing.
    if (check && c->xmitCount != 0 && m_xmitCount >= c->xmitCount && c->editMode != 1)
        HostFlush();
}

void ANSITerm::ResumeXmitTimer()
{
    m_xmitIdle = false;
    const uint32_t wait = m_pages.current != nullptr ? m_pages.current->config.xmitWait : m_pages.tmpl.xmitWait;
    // A wait of 0 means no timed sending; leaving here also keeps the modulo below from dividing
    // by zero.
    if (m_xmitTimer == nullptr || wait == 0)
        return;
    const uint32_t since = osl_ClockToMs(osl_Clock()) - m_xmitIdleSince;
    m_xmitTimer->Stop();
    // The first period is shortened to keep the beat counted from m_xmitIdleSince: with a wait of
    // 100 ms and 250 ms gone by, 250 % 100 is 50 and the timer is set to 50 ms. The result lies
    // between 1 and wait, so the period is never 0.
    if (m_xmitTimer->SetPeriod(wait - since % wait) != OSL_OK || m_xmitTimer->Start() != OSL_OK) {
        Log("xmit_mkt", "xmitTimer failed to start");
        KillAllThreads();
    }
}

void ANSITerm::HostFlush()
{
    if (m_xmitCount == 0)
        return;
    if (m_rman != nullptr) {
        // A failed send is only logged; the bytes are wiped below all the same and are not sent
        // again.
        const oslStatus status = m_rman->Send('R', reinterpret_cast<const char*>(m_xmit), static_cast<int>(m_xmitCount));
        if (status != OSL_OK)
            Log("HostFlush", "Rman Send returned %s", oslStatusName(status));
    }
    // The trace must run before the wipe and before m_xmitSecret is cleared, because
    // doDebugTransmit reads the bytes and masks them by that flag.
    if ((DebugFlags() & ANSI_DEBUG_TRANSMIT) != 0)
        doDebugTransmit(m_xmit, m_xmitCount);
    // The wipe takes its length from the count, so it comes before the reset to 0.
    SecureWipe(m_xmit, m_xmitCount);
    m_xmitCount = 0;
    m_xmitSecret = false;
}

void ANSITerm::SendText(const char* text)
{
    SetPasswordMode(false);
    // A null text adds nothing, but bytes already waiting are still flushed. The cast keeps
    // characters from 0x80 up positive where char is signed; AppendXmit would drop them as
    // negative.
    for (const char* p = text; p != nullptr && *p != 0; ++p)
        AppendXmit(static_cast<uint8_t>(*p), false);
    HostFlush();
}

void ANSITerm::SendBytes(const uint8_t* bytes, uint32_t length)
{
    // The length alone decides, so zero bytes are sent too. Bytes already waiting in the buffer go
    // out ahead of these.
    for (uint32_t i = 0; i < length; ++i)
        AppendXmit(bytes[i], false);
    HostFlush();
}

void ANSITerm::SendUnicode(const uint16_t* text, size_t length)
{
    uint32_t units = static_cast<uint32_t>(length);
    // Each round converts at most 50 bytes and sends them at once, while ConvertToHost moves text
    // and units on: a text of 120 one-byte characters goes out as 50, 50 and 20.
    while (units > 0) {
        uint8_t piece[50];
        uint32_t bytes = sizeof piece;
        const int result = ConvertToHost(&text, &units, piece, &bytes, TransmitCharset());
        if (bytes > 0)
            SendBytes(piece, bytes);
        // CHMAP_INCOMPLETE is no reason to stop as long as bytes keep coming. A round without
        // output must end the loop, since units might then never reach 0.
        if ((result != 0 && result != CHMAP_INCOMPLETE) || bytes == 0)
            break;
    }
}

void ANSITerm::SendUnicode(const uint16_t* text)
{
    uint32_t units = 0;
    // Null counts as an empty text; with 0 units the other overload neither sends nor flushes.
    while (text != nullptr && text[units] != 0)
        ++units;
    SendUnicode(text, units);
}

void ANSITerm::RemoveLastXmit()
{
    // Only a byte still waiting here can be taken back; after a flush there is nothing to
    // withdraw.
    if (m_xmitCount > 0)
        --m_xmitCount;
}

void ANSITerm::xmit_mkt()
{
    // Restarts the timer with a full period from the settings now in force, where ResumeXmitTimer
    // shortens the first one. The idle flag is cleared first, so the next byte does not resume the
    // timer again.
    m_xmitIdle = false;
    if (m_xmitTimer == nullptr)
        return;
    const oslStatus stopped = m_xmitTimer->Stop();
    // OSL_TIMED_OUT from Stop is accepted like OSL_OK; any other result ends the session's
    // threads.
    if (stopped != OSL_OK && stopped != OSL_TIMED_OUT) {
        Log("xmit_mkt", "xmitTimer StopTimer failed");
        KillAllThreads();
        return;
    }
    const uint32_t wait = m_pages.current != nullptr ? m_pages.current->config.xmitWait : m_pages.tmpl.xmitWait;
    if (wait == 0)
        return;
    if (m_xmitTimer->SetPeriod(wait) != OSL_OK) {
        Log("xmit_mkt", "xmitTimer failed to set interval");
        KillAllThreads();
        return;
    }
    if (m_xmitTimer->Start() != OSL_OK) {
        Log("xmit_mkt", "xmitTimer failed to start");
        KillAllThreads();
    }
}

// ---- local echo and type-ahead ----------------------------------------------------------------------------------

uint32_t ANSITerm::ComputeTypeAheadAllowance()
{
    const int32_t room = static_cast<int32_t>(kMaxTypeAhead) - static_cast<int32_t>(m_typeAheadCount);
    // Cells left in the line, the cursor's own included: with 80 columns and the cursor in column
    // 75 that is 80 - 75 + 1 = 6. The arithmetic is signed so that a negative result reaches the
    // floor below instead of wrapping.
    const int32_t line = static_cast<int32_t>(m_pages.tmpl.columns) - static_cast<int32_t>(GetCursorColumn()) + 1;
    int32_t allowance = room < line ? room : line;
    if (allowance < 1)
        allowance = 1;
    m_typeAheadAllowance = static_cast<uint32_t>(allowance);
    // The mark keeps the list length at the start of the line, so count minus mark is the number
    // of keys typed since.
    m_typeAheadMark = m_typeAheadCount;
    return m_typeAheadAllowance;
}

bool ANSITerm::CellLeftProtected()
{
    const uint32_t column = GetCursorColumn();
    // Nothing lies left of column 1, so it counts as protected and a backspace there is refused.
    if (column <= 1)
        return true;
    size_t index = 0;
    ANSIScreen* screen = CurrentScreen();
    // ANSICellIndex fails without a screen or outside its map; index is then not used and the cell
    // counts as unprotected.
    return ANSICellIndex(screen, GetCursorRow(), column - 1, &index) && (screen->protection[index] & 1) != 0;
}

void ANSITerm::EraseTypedCharacter()
{
    // On a line that has reached its allowance, the last key was drawn without moving the cursor
    // on, so it is erased in place; a shorter line needs the step left first. The test must
    // precede DropLastTyped, which lowers the count.
    if (m_typeAheadCount - m_typeAheadMark < m_typeAheadAllowance)
        CsiDispatch(Sequence('D', 1));
    EraseChar();
    DropLastTyped();
    RemoveLastXmit();
}

// Printable keys go through EchoWithTypeAhead in echo modes 0 and 2. Mode 0 also performs control
// keys here; mode 2 acts on backspace and DEL alone and leaves other controls unechoed.
void ANSITerm::LocalEcho(uint16_t key, const uint8_t* bytes, uint32_t count)
{
    ANSIPage* page = m_pages.current;
    if (page == nullptr || page->config.echoMode == 1 || (page->config.modeA & ANSI_MODE_IRM) != 0)
        return;
    if (!IsControlUnit(key)) {
        EchoWithTypeAhead(key, bytes, count);
        return;
    }
    if (page->config.echoMode == 0) {
        switch (key) {
        case 0x07: Beep(); break;
        // Backspace moves left and then erases at the new position; DEL erases without moving.
        case 0x08:
            CsiDispatch(Sequence('D', 1));
            EraseChar();
            break;
        case 0x7F: EraseChar(); break;
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
            // A typed form feed is performed as a line feed, so Execute is not handed 0x0C from
            // here.
            Execute(key == 0x0C ? 0x0A : key);
            break;
        default: break;
        }
        return;
    }
    if (key != 0x08 && key != 0x7F)
        return;
    if (CellLeftProtected())
        return;
    // In edit mode 1 the key is taken back from the screen, the type-ahead list and the transmit
    // buffer together.
    if (page->config.editMode == 1) {
        EraseTypedCharacter();
        return;
    }
    static const uint8_t bs = 0x08, space = 0x20;
    // Backspace, space and backspace are queued as three one-byte entries, so a host that rubs out
    // in this way finds its answer matched byte by byte.
    EchoWithTypeAhead(0x08, &bs, 1);
    CsiDispatch(Sequence('D', 1));
    EchoWithTypeAhead(0x20, &space, 1);
    EchoWithTypeAhead(0x08, &bs, 1);
    CsiDispatch(Sequence('D', 1));
}

// In echo mode 2 an entry is queued with the bytes expected back and the old contents of the cell,
// from which UndoTypeAhead restores it. This must happen before PutChar, which overwrites the cell
// and may move the cursor.
void ANSITerm::EchoWithTypeAhead(uint16_t key, const uint8_t* bytes, uint32_t count)
{
    ANSIPage* page = m_pages.current;
    if (page == nullptr)
        return;
    bool advance = true;
    bool beyond = false;
    if (page->config.echoMode == 2 && page->config.editMode == 1) {
        // An empty transmit buffer means a new line is starting, so the allowance is worked out
        // afresh from the cursor position.
        if (m_xmitCount > 0) {
            const uint32_t since = m_typeAheadCount - m_typeAheadMark;
            // With an allowance of 6, the sixth key finds since at 5 and is drawn without moving
            // the cursor on.
            if (since + 1 >= m_typeAheadAllowance) {
                advance = false;
                beyond = true;
            }
            // A seventh key finds since at 6 and takes the place of the sixth, just as AppendXmit
            // overwrites the last waiting byte.
            if (since >= m_typeAheadAllowance)
                DropLastTyped();
        } else {
            ComputeTypeAheadAllowance();
        }
    }
    if (page->config.echoMode == 2) {
        if (m_typeAheadCount >= kMaxTypeAhead)
            return;  // the 71st pending key is not echoed
        TypeAheadEntry* entry = new (std::nothrow) TypeAheadEntry;
        // Without an entry the key is not drawn either, as it could be neither matched with the
        // host's echo nor undone.
        if (entry == nullptr)
            return;
        entry->count = static_cast<uint8_t>(count < sizeof entry->bytes ? count : sizeof entry->bytes);
        memcpy(entry->bytes, bytes, entry->count);
        entry->row = static_cast<uint8_t>(GetCursorRow());
        entry->column = static_cast<uint8_t>(GetCursorColumn());
        if (!beyond) {
            // The capacity leaves one unit free for the closing zero. A cell may give two units,
            // as a surrogate pair does.
            CharsetBuffer text{kUtf16, sizeof entry->savedText - 2, 0, 0, reinterpret_cast<uint8_t*>(entry->savedText)};
            ReadConvertedText(entry->column, entry->row, 1, &text);
            entry->savedText[text.length / 2 < 2 ? text.length / 2 : 2] = 0;
            GetCellAttributes(entry->column, entry->row, &entry->savedAttributes);
        }
        // Added at the tail: ConsumeLocalEcho matches from the head, in typing order, and
        // DropLastTyped cuts from the tail.
        TypeAheadEntry** tail = &m_typeAhead;
        while (*tail != nullptr)
            tail = &(*tail)->next;
        *tail = entry;
        ++m_typeAheadCount;
    }
    m_controls.PutChar(key, advance);
}

// True means the caller has nothing more to do with the value; false means no echo is pending and
// it must be parsed.
bool ANSITerm::ConsumeLocalEcho(int value)
{
    TypeAheadEntry* oldest = m_typeAhead;
    if (oldest == nullptr)
        return false;
    // An entry stays at the head until its last byte has come back, so a key of three bytes takes
    // three calls.
    if (oldest->echoed < oldest->count && value == oldest->bytes[oldest->echoed]) {
        if (++oldest->echoed >= oldest->count) {
            m_typeAhead = oldest->next;
            --m_typeAheadCount;
            // The mark counts entries from the head, so it falls along with the count when one is
            // removed there.
            if (m_typeAheadMark > 0)
                --m_typeAheadMark;
            delete oldest;
        }
        return true;
    }
    // The host sent something else: what it did echo of this entry, and this character, are parsed as host
    // data, and every locally echoed key from this one on is undone.
    uint8_t back[sizeof oldest->bytes + 1];
    // If A of an entry A B C has matched and X arrives, back holds A X.
    uint32_t n = oldest->echoed;
    memcpy(back, oldest->bytes, n);
    back[n++] = static_cast<uint8_t>(value);
    // Must follow the copy above, since it deletes the entry, and precede the parsing of those
    // bytes, which then meet the restored screen and an empty list.
    UndoTypeAhead(oldest);
    m_source.PutInFront(back, n);
    return true;
}

void ANSITerm::UndoTypeAhead(TypeAheadEntry* from)
{
    // Collect the entries from `from` on, newest first.
    TypeAheadEntry* list[kMaxTypeAhead];
    uint32_t n = 0;
    TypeAheadEntry** link = &m_typeAhead;
    while (*link != nullptr && *link != from)
        link = &(*link)->next;
    for (TypeAheadEntry* e = *link; e != nullptr && n < kMaxTypeAhead; e = e->next)
        list[n++] = e;
    *link = nullptr;
    // Works from the newest entry back to the oldest, so where two keys were drawn in one cell,
    // the text saved first is written last and stays.
    for (uint32_t i = n; i-- > 0;) {
        TypeAheadEntry* e = list[i];
        if (e->savedText[0] != 0) {
            uint32_t units = e->savedText[1] != 0 ? 2 : 1;
            CharsetBuffer text{kUtf16, static_cast<uint16_t>(units * 2), static_cast<uint16_t>(units * 2), 0,
                               reinterpret_cast<uint8_t*>(e->savedText)};
            WriteConvertedText(e->column, e->row, &text);
            SetCellAttributes(e->column, e->row, e->savedAttributes);
        }
        // The oldest entry holds the cursor position from before the first key undone.
        if (i == 0)
            SetCursor(e->column, e->row);
        delete e;
    }
    m_typeAheadCount -= n;
    // The mark must not exceed the count, because EchoWithTypeAhead takes their difference as an
    // unsigned number.
    if (m_typeAheadMark > m_typeAheadCount)
        m_typeAheadMark = m_typeAheadCount;
}

// Takes back one byte, in step with RemoveLastXmit: an entry of three bytes stays in the list with
// two, an entry of one byte is removed.
void ANSITerm::DropLastTyped()
{
    if (m_typeAhead == nullptr)
        return;
    TypeAheadEntry** link = &m_typeAhead;
    while ((*link)->next != nullptr)
        link = &(*link)->next;
    TypeAheadEntry* last = *link;
    if (last->count < 2) {
        *link = nullptr;
        delete last;
        --m_typeAheadCount;
        if (m_typeAheadMark > m_typeAheadCount)
            m_typeAheadMark = m_typeAheadCount;
    } else {
        --last->count;
    }
}

void ANSITerm::DropTypeAhead(int n)
{
    // A negative n empties the list, otherwise at most n entries go, oldest first. Unlike
    // UndoTypeAhead, this leaves the screen as it is.
    while (m_typeAhead != nullptr && (n < 0 || n-- > 0)) {
        TypeAheadEntry* e = m_typeAhead;
        m_typeAhead = e->next;
        SecureWipe(e->bytes, sizeof e->bytes);
        delete e;
        --m_typeAheadCount;
    }
    if (m_typeAheadMark > m_typeAheadCount)
        m_typeAheadMark = m_typeAheadCount;
}

// ---- debug traces -----------------------------------------------------------------------------------------------

namespace {

// Printable bytes as themselves, others as (hh), at most `size` characters; true when all fitted.
bool Render(const uint8_t* bytes, uint32_t length, char* out, size_t size)
{
    size_t used = 0;
    out[0] = 0;
    for (uint32_t i = 0; i < length; ++i) {
        char piece[8];
        if (bytes[i] >= 0x20 && bytes[i] <= 0x7E)
            snprintf(piece, sizeof piece, "%c", bytes[i]);
        else
            snprintf(piece, sizeof piece, "(%02x)", bytes[i]);
        const size_t n = strlen(piece);
        // Stops before a piece that would not fit together with its zero, so the text ends on a
        // whole piece: (1b) is never cut in half.
        if (used + n + 1 > size)
            return false;
        memcpy(out + used, piece, n + 1);
        used += n;
    }
    return true;
}

}  // namespace

void ANSITerm::doDebugReceive(const uint8_t* bytes, uint32_t length)
{
    char text[1024];
    const bool all = Render(bytes, length, text, sizeof text - 8);
    Log("doDebugReceive", "(%d) --> '%s%s'", static_cast<int>(length), text, all ? "" : "(...)");
}

void ANSITerm::doDebugTransmit(const uint8_t* bytes, uint32_t length)
{
    // Typed secrets (password mode, hidden fields) never reach a trace.
    if (m_xmitSecret || IsSecretInput()) {
        // HostFlush clears m_xmitSecret only after the trace, so secret bytes stay masked even if
        // IsSecretInput no longer holds. The length is still logged.
        Log("doDebugTransmit", "(%d) '%s'", static_cast<int>(length), "(masked)");
        return;
    }
    char text[512];
    // Leaves room for the marker: Render uses at most 505 characters, and the five of (...) with
    // the zero make 511.
    const bool all = Render(bytes, length, text, sizeof text - 6);
    if (!all)
        strcat(text, "(...)");
    Log("doDebugTransmit", "(%d) '%s'", static_cast<int>(length), text);
}
