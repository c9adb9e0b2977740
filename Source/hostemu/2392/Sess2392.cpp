/*
 * Queues the host's bytes until a status record ends the block, then cuts them one by one into
 * commands that the terminal model executes. The model gets the session as its Old2392Interface,
 * through which pending requests are answered: after a DC1, or directly where the straps leave the
 * handshake out. Both paths build their answer in the model's reply buffer, which SendReply sends
 * but does not clear. Once a block is processed, OnData shows the screen, starts the display timer
 * or holds the display back, depending on replies sent, the keyboard lock and block mode.
 */
#include "hostemu/2392/Sess2392.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/console/DebugInterface.h"

namespace {

// Display memory as one run of cells: position = line * kColumns + column. The field transmissions
// walk it so that a field may run over a line end.
constexpr int kMemorySize = Term2392::kLines * Term2392::kColumns;

// An upper-case letter or a neighbour in '@' to '_' ends a parameter sequence; lower-case letters
// and digits let it go on. In ESC &dB the 'd' continues and the 'B' ends.
bool IsTerminator(uint8_t c)
{
    return (c >= '@' && c <= '_') || c == 0xFA;
}

}  // namespace

// The model receives this pointer while the members declared after it, the read queue among them,
// are not yet set, so its constructor must not call back into the session.
Sess2392::Sess2392(uint16_t terminal, uint16_t session, SessionCfg2392* cfg, DebugBase* debug, Sess2392Link* link)
    : m_terminal(terminal), m_session(session), m_cfg(cfg), m_debug(debug), m_link(link),
      m_model(terminal, this, debug), m_readQueue(ByteBuffer_New(nullptr, 2048))
{
    // The session stays constructed without a queue; the owner has to ask Status(), which then
    // gives 2.
    if (!m_readQueue) {
        Error("Error Creating Telnet ReadQueue\n");
    }
}

Sess2392::~Sess2392()
{
    ByteBuffer_Free(m_readQueue);
}

void Sess2392::SetDebugLevel(int level)
{
    m_debugLevel = level;
    m_model.SetDebug(m_debug, level);
}

void Sess2392::Log(int level, const char* format, ...)
{
    // A message is printed when its level is not above m_debugLevel. With the initial level 0 the
    // traces here, levels 1 to 6, stay silent.
    if (!m_debug || m_debugLevel < level) {
        return;
    }
    va_list args;
    va_start(args, format);
    m_debug->VPrintf(format, args);
    va_end(args);
}

// Goes through the model's report and is not filtered by m_debugLevel, unlike Log.
void Sess2392::Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_model.VReport(format, args);
    va_end(args);
}

// ---- telnet events ----------------------------------------------------------------------------------------

void Sess2392::OnClose()
{
    Log(1, "OnClose\n");
}

void Sess2392::OnConnected()
{
    Log(1, "OnConnected\n");
}

int32_t Sess2392::QueueData(const uint8_t* data, uint32_t length)
{
    if (!data) {
        return 3;
    }
    if (length == 0) {
        return 0;
    }
    const uint32_t queued = ByteBuffer_Length(m_readQueue);
    // The sum is taken in 64 bits so that a huge length cannot wrap past the limit. A piece that
    // does not fit is refused whole: with 1048000 bytes queued, 576 more are accepted and 577 are
    // not.
    if (!m_readQueue || queued + static_cast<uint64_t>(length) > kMaxQueued) {
        // The flag keeps the report to one per host block; OnStatus resets it when the block ends.
        if (m_readQueue && !m_queueOverflow) {
            Error("OnReceive - block longer than %u bytes: the rest is dropped\n", kMaxQueued);
        }
        m_queueOverflow = m_readQueue != nullptr;
        return 13;
    }
    if (!ByteBuffer_Insert(m_readQueue, queued, data, length)) {
        return 13;
    }
    Log(1, "OnReceive - [%u] bytes queued ", length);
    Log(3, "at buffer offset %u.\n", queued);
    return 0;
}

int32_t Sess2392::OnStatus(const uint8_t* record, uint32_t size)
{
    if (!record || size < 12) {
        return 3;
    }
    // Copied rather than cast, because the record is a byte pointer with no promise of alignment.
    // The type is the low byte of the third word.
    uint32_t words[3];
    std::memcpy(words, record, sizeof words);
    const uint32_t type = words[2] & 0xFF;
    Log(2, "Status Message Received: ");
    Log(2, "Status Message:PRC(%u) SRC(%u) TYPE(%u)\n", words[0], words[1], type);
    // The queue is left as it is: its data waits for the end-of-message status.
    if (type == STATUS_NOT_ACTIVE) {
        Log(2, "Session Not Active - Data Queued. ");
        return 0;
    }
    if (type != STATUS_END_OF_MESSAGE) {
        return 0;
    }
    const uint32_t length = ByteBuffer_Length(m_readQueue);
    Log(2, "OnStatus [Message Ends] - [%u] bytes dequeued\n", length);
    // OnData reads straight from the queue's storage, so the queue may be emptied only after it
    // returns. An end of message with nothing queued skips OnData and so neither clears nor shows
    // a screen.
    const int32_t result = length ? OnData(ByteBuffer_Data(m_readQueue), length) : 0;
    ByteBuffer_SetLength(m_readQueue, 0);
    m_queueOverflow = false;
    return result;
}

// Runs the block through Intake, then decides about the display. The cutting state is kept in
// members, so a command split between two blocks is continued by the next one.
int32_t Sess2392::OnData(const uint8_t* data, uint32_t length)
{
    if (!data || length == 0) {
        return 0;
    }
    // The data has no closing zero, so the precision bounds the print, at 200 bytes at most.
    Log(4, "Got(%u)->%.*s\n", length, static_cast<int>(length > 200 ? 200 : length), reinterpret_cast<const char*>(data));
    if (m_session == 0) {
        // Every block of the control session is a whole screen.
        m_model.ClearDisplay();
    }
    // Has to be reset before the bytes are processed: commands in this block can lead to
    // SendAndClear, which sets it, and the check below looks at this block's replies.
    m_model.replySent = false;
    for (uint32_t i = 0; i < length; ++i) {
        Intake(data[i]);
    }
    Log(6, "last command: %.*s\n", m_lastCommandLength, reinterpret_cast<const char*>(m_lastCommand));
    // The word was seen somewhere in this block. The answer is the block separator, sent with
    // SendReply directly, so replySent is not set by it and the display decision below still takes
    // place.
    if (m_passthru) {
        m_passthru = false;
        m_model.AppendReply(m_model.blockSeparator);
        SendReply();
        m_model.ClearReply();
    }
    // A session that is not shown must not touch the terminal's screen, and after a reply the
    // display is left to a later block.
    if ((m_link && !m_link->IsActive()) || m_model.replySent) {
        return 0;
    }
    // While the keyboard is locked the screen is held back; a later block that ends with it
    // unlocked shows the result.
    if (m_model.keyboardLocked) {
        Log(1, "to_kovscan not be called because %02x,%02x!\n", m_model.keyboardLocked, m_model.Pending() & 0xFF);
        return 0;
    }
    if (!m_link) {
        return 0;
    }
    if (m_model.BlockMode()) {
        m_link->ShowScreen(0);
        return 0;
    }
    // A running timer is not restarted, so the delay counts from the first block of a burst and
    // steady output cannot postpone the display for ever.
    if (!m_timerRunning) {
        Log(1, "update_marktime term=%d\n", m_terminal);
        if (m_link->StartDisplayTimer()) {
            m_timerRunning = true;
            Log(1, "set timeout success\n");
        } else {
            // Without its timer the display would never be shown: show it now.
            m_link->ShowScreen(1);
        }
    }
    return 0;
}

// Shows at once, whatever the keyboard lock says, and leaves a running display timer alone.
void Sess2392::OnRefresh()
{
    Log(1, "Sess2392::OnRefresh - T%d, S%d\n", m_terminal, m_session);
    if (m_link) {
        m_link->ShowScreen(1);
    }
}

void Sess2392::OnDisplayTimer()
{
    Log(1, "serve_marktime term=%d; t_flag=%s\n", m_terminal, m_timerRunning ? "TRUE" : "FALSE");
    // An expiry that no block is waiting for is ignored. The flag is cleared before the screen is
    // shown, so that the next block can start a new timer.
    if (!m_timerRunning) {
        return;
    }
    m_timerRunning = false;
    Log(1, "call kovscan term=%d;\n", m_terminal);
    if (m_link) {
        m_link->ShowScreen(1);
    }
}

// ---- command cutting --------------------------------------------------------------------------------------

uint32_t Sess2392::AnnouncedCount() const
{
    // ESC & f or j, then the parameters up to the first terminator.
    const uint8_t* params = m_model.commandBuffer + 3;
    const uint32_t length = m_model.commandLength > 3 ? m_model.commandLength - 3u : 0u;
    uint32_t at = 0, sum = 0;
    Param2392 g;
    while (Param2392_Next(params, length, &at, &g)) {
        if ((g.letter == 'D' || g.letter == 'L') && g.value > 0) {
            sum += static_cast<uint32_t>(g.value);
        }
        if (g.final) {
            break;
        }
    }
    return sum > kMaxDataCount ? kMaxDataCount : sum;
}

// True when the terminator belongs to a data count of the current sequence: A, D, K or L for ESC
// &f, L alone for ESC &j. Intake uses it twice: to look for announced data, and to keep a command
// with count 0 open. Any other terminator completes the command.
bool Sess2392::TerminatesOpenCount(uint8_t c) const
{
    if (m_sequence == 'f') {
        return c == 'A' || c == 'D' || c == 'K' || c == 'L';
    }
    return c == 'L';
}

// State machine fed with one byte at a time. Complete hands the collected command to the model and
// returns to state 0.
void Sess2392::Intake(uint8_t c)
{
    // Other control characters vanish before they are stored or counted. Inside announced data
    // they therefore do not reduce m_remaining either.
    const bool taken = (c >= 7 && c <= 10) || c == 13 || c == 17 || c == 27 || c >= 32 ||
                       c == m_model.blockSeparator;
    if (!taken) {
        return;
    }
    // Collects the first eight characters after one of these controls and compares once, when the
    // eighth arrives. "PASSTHRU" is thus recognised at the start of such a run, not in the middle
    // of it.
    if (c == Term2392::ESC || c == Term2392::LF || c == Term2392::CR || c == Term2392::DC1) {
        m_wordLength = 0;
    } else if (m_wordLength < sizeof m_word) {
        m_word[m_wordLength++] = static_cast<char>(c);
        if (m_wordLength == sizeof m_word && std::memcmp(m_word, "PASSTHRU", sizeof m_word) == 0) {
            m_passthru = true;
        }
    }
    // A command longer than the buffer keeps its first 511 bytes; the rest is dropped while the cutting
    // goes on, so the command still ends where the host ends it.
    if (m_model.commandLength < Term2392::kCommandSize - 1) {
        m_model.commandBuffer[m_model.commandLength++] = c;
    }
    switch (m_intake) {
    case 0:
        // Outside an escape sequence a character is a command of its own and goes to the model at
        // once.
        if (c == Term2392::ESC) {
            m_intake = 1;
        } else {
            Complete();
        }
        return;
    case 1:
        // These three introduce a sequence with parameters; ESC with another character is complete
        // after two bytes.
        if (c == '&' || c == ')' || c == '*') {
            m_intake = 2;
            m_introducer = static_cast<char>(c);
            m_sequence = 0;
        } else {
            Complete();
        }
        return;
    case 2: {
        // The first character after the introducer names the sequence and may also end it: ESC )B
        // completes on 'B', while ESC &dB needs the 'B' after the 'd'.
        const bool first = m_sequence == 0;
        if (first) {
            m_sequence = static_cast<char>(c);
        }
        if (!IsTerminator(c)) {
            return;
        }
        if (m_openCount) {
            if (!TerminatesOpenCount(c)) {
                Complete();
            }
            return;
        }
        if (!first && m_introducer == '&' && (m_sequence == 'f' || m_sequence == 'j') && TerminatesOpenCount(c)) {
            // The terminator is already in the command buffer, so its own parameter is part of the
            // count.
            const uint32_t count = AnnouncedCount();
            if (count == 0) {
                m_openCount = true;  // no data announced: the command stays open for more parameters
            } else {
                // The command is not run yet: its data goes into the same buffer, and the bytes
                // are counted without being interpreted, so an ESC among them starts nothing.
                m_remaining = count;
                m_intake = 3;
            }
            return;
        }
        Complete();
        return;
    }
    default:
        // The last announced byte completes the command. Testing for 0 first keeps the unsigned
        // counter from wrapping.
        if (m_remaining == 0 || --m_remaining == 0) {
            Complete();
        }
        return;
    }
}

// Copies the command and resets the cutting before the model runs it, so whatever the model calls
// back meets an intake ready for a new command. The copy stays available to LastCommand and the
// trace in OnData.
void Sess2392::Complete()
{
    const uint16_t length = m_model.commandLength;
    std::memcpy(m_lastCommand, m_model.commandBuffer, length);
    // Intake stores at most kCommandSize - 1 bytes, which leaves room for this zero. It is not
    // counted in the length.
    m_lastCommand[length] = 0;
    m_lastCommandLength = length;
    m_model.commandLength = 0;
    m_intake = 0;
    m_remaining = 0;
    m_openCount = false;
    m_introducer = 0;
    m_sequence = 0;
    m_model.ProcessCommand(m_lastCommand, length);
}

// ---- the handshake ----------------------------------------------------------------------------------------

int32_t Sess2392::SendReply()
{
    const uint16_t length = m_model.ReplyLength();
    if (length == 0) {
        return 0;
    }
    if (!m_link) {
        return 1;
    }
    const int32_t result = m_link->SendToHost(m_model.ReplyData(), length);
    if (result != 0) {
        Error("Reply of %u bytes not sent (T%d, S%d): %d\n", length, m_terminal, m_session, result);
    }
    return result;
}

// Sends what the reply buffer holds and marks the block as answered, which makes OnData leave the
// display alone. An empty buffer changes nothing and gives false.
bool Sess2392::SendAndClear()
{
    if (m_model.ReplyLength() == 0) {
        return false;
    }
    m_model.replySent = true;
    SendReply();
    m_model.ClearReply();
    return true;
}

// With g set and h clear, any pending request calls for a DC2. With both clear it takes block mode
// and Enter, or a function key with the page strap set. With h set there is no DC2.
bool Sess2392::NeedsDc2()
{
    const bool g = m_model.InhibitHandshake(), h = m_model.InhibitDc2();
    const uint16_t pending = m_model.Pending();
    if (g && !h && pending != 0) {
        return true;
    }
    return !g && !h && m_model.BlockMode() &&
           ((pending & Term2392::XP_ENTER) || ((pending & Term2392::XP_FUNCTION_KEY) && m_model.PageStrap()));
}

// Block page mode gets the bare DC2; other modes add CR, and LF with auto line feed. The buffer is
// cleared afterwards, so the DC2 is not repeated in front of the data that follows.
int32_t Sess2392::SendDc2()
{
    m_model.AppendReply(Term2392::DC2);
    if (!m_model.BlockPageMode()) {
        m_model.AppendReply(Term2392::CR);
        if (m_model.AutoLineFeed()) {
            m_model.AppendReply(Term2392::LF);
        }
    }
    const int32_t result = SendReply();
    m_model.ClearReply();
    return result;
}

void Sess2392::StatusReply(uint16_t request)
{
    Term2392& t = m_model;
    char text[40];
    switch (request) {
    case Term2392::XP_PRIMARY_STATUS: {
        // Packs flags into printable characters from '0' to '?'. Auto line feed and block mode
        // without capitals, for example, make the third one '8' + 4 + 2 = '>'. Callers clear the
        // request being answered first, so it does not show up among the pending bits.
        const uint16_t s = t.Straps(), pending = t.Pending();
        std::snprintf(text, sizeof text, "\x1b\\4%c%c%c%c2%c", '0' + (s & 0x0F),
                      '0' + (((s & Term2392::SF_INHIBIT_HANDSHAKE) ? 4 : 0) | ((s & Term2392::SF_INHIBIT_DC2) ? 8 : 0)),
                      '8' + (t.AutoLineFeed() ? 4 : 0) + (t.BlockMode() ? 2 : 0) + (t.Capitals() ? 1 : 0),
                      '0' + (pending & 0x0F), '0' + ((pending >> 5) & 0x03));
        t.AppendReply(text);
        break;
    }
    case Term2392::XP_SECONDARY_STATUS:
        t.AppendReply("\x1b|0400000");
        break;
    case Term2392::XP_DEVICE_STATUS:
        t.AppendReply("\x1bp4080");
        break;
    case Term2392::XP_CURSOR_SENSE:
        // The request bit is cleared already; the relative mark was read by the caller.
        return;
    case Term2392::XP_IDENTIFICATION:
        t.AppendReply("2392A");
        break;
    default:
        return;
    }
    // Reached by the replies built above; cursor sense and unknown requests return earlier and add
    // no terminator.
    t.AppendTerminator();
}

// Builds the answer to one DC1 in the reply buffer and sends nothing itself; true means there is
// something to send. One request is served per call, the rest stay pending for the next DC1.
bool Sess2392::ServiceOnDc1()
{
    Term2392& t = m_model;
    const bool g = t.InhibitHandshake(), h = t.InhibitDc2();
    const uint16_t pending = t.Pending();
    if (!(g && h)) {
        // The array order is the priority: status requests before cursor sense, and that before a
        // transmission.
        static const uint16_t kOrder[] = {Term2392::XP_PRIMARY_STATUS, Term2392::XP_SECONDARY_STATUS,
                                          Term2392::XP_DEVICE_STATUS, Term2392::XP_CURSOR_SENSE,
                                          Term2392::XP_TRANSMIT};
        for (const uint16_t request : kOrder) {
            if (!(pending & request)) {
                continue;
            }
            if (request == Term2392::XP_CURSOR_SENSE) {
                // Both bits go together. Whether the report is relative is read from the copy in
                // pending, which still has the bit.
                t.ClearRequest(Term2392::XP_CURSOR_SENSE | Term2392::XP_RELATIVE);
                t.AppendCursorReport(pending & Term2392::XP_RELATIVE);
                t.AppendTerminator();
            } else if (request == Term2392::XP_TRANSMIT) {
                t.ClearRequest(request);
                Transmit();
            } else {
                t.ClearRequest(request);
                StatusReply(request);
            }
            return t.ReplyLength() > 0;
        }
    }
    // Exact counterpart of the Enter condition in ServiceWithoutHandshake: each combination of g,
    // h and block mode is served by one of the two. Change them together, or Enter is answered
    // twice or not at all.
    if ((pending & Term2392::XP_ENTER) && !h && (t.BlockMode() || g)) {
        t.ClearRequest(Term2392::XP_ENTER);
        Transmit();
        t.keyboardLocked = false;
        return t.ReplyLength() > 0;
    }
    // The function-key condition is likewise the opposite of the one used without handshake. The
    // request is cleared even when the key turns out to be unknown, so it is not tried again.
    if ((pending & Term2392::XP_FUNCTION_KEY) && !(h && (g || t.BlockPageMode()))) {
        t.ClearRequest(Term2392::XP_FUNCTION_KEY);
        return FunctionKeyReply() && t.ReplyLength() > 0;
    }
    if (!(g && h) && (pending & Term2392::XP_IDENTIFICATION)) {
        t.ClearRequest(Term2392::XP_IDENTIFICATION);
        StatusReply(Term2392::XP_IDENTIFICATION);
        return true;
    }
    return false;
}

// Serves what needs no DC1. Unlike ServiceOnDc1 it does not stop at the first request: the answers
// line up in the reply buffer in the same priority and leave in one send at the end.
int32_t Sess2392::ServiceWithoutHandshake()
{
    Term2392& t = m_model;
    const bool g = t.InhibitHandshake(), h = t.InhibitDc2(), b = t.BlockMode();
    if (g && h) {
        static const uint16_t kOrder[] = {Term2392::XP_PRIMARY_STATUS, Term2392::XP_SECONDARY_STATUS,
                                          Term2392::XP_DEVICE_STATUS};
        for (const uint16_t request : kOrder) {
            if (t.Pending() & request) {
                t.ClearRequest(request);
                StatusReply(request);
            }
        }
        if (t.Pending() & Term2392::XP_CURSOR_SENSE) {
            // Has to be read before the next line clears the bit.
            const bool relative = t.Pending() & Term2392::XP_RELATIVE;
            t.ClearRequest(Term2392::XP_CURSOR_SENSE | Term2392::XP_RELATIVE);
            t.AppendCursorReport(relative);
            t.AppendTerminator();
        }
        if (t.Pending() & Term2392::XP_TRANSMIT) {
            t.ClearRequest(Term2392::XP_TRANSMIT);
            Transmit();
        }
    }
    // Holds when h is set in any mode, or when neither g nor block mode is set.
    if ((t.Pending() & Term2392::XP_ENTER) && ((h && b) || (!b && (!g || h)))) {
        t.ClearRequest(Term2392::XP_ENTER);
        Transmit();
        t.keyboardLocked = false;
    }
    if ((t.Pending() & Term2392::XP_FUNCTION_KEY) && ((g && h) || (h && t.BlockPageMode()))) {
        t.ClearRequest(Term2392::XP_FUNCTION_KEY);
        FunctionKeyReply();
    }
    if (g && h && (t.Pending() & Term2392::XP_IDENTIFICATION)) {
        t.ClearRequest(Term2392::XP_IDENTIFICATION);
        StatusReply(Term2392::XP_IDENTIFICATION);
    }
    SendAndClear();
    return 0;
}

// ---- replies ----------------------------------------------------------------------------------------------

bool Sess2392::FunctionKeyReply()
{
    Term2392& t = m_model;
    // The buffer may already hold answers to other requests; cutting back to this length removes
    // just what was added here.
    const uint16_t before = t.ReplyLength();
    if (t.sendCursor) {
        t.AppendCursorReport(false);
    }
    const uint8_t key = t.FunctionKey();
    // Key codes count from 1, the model's key table from 0.
    if (key >= 1 && key <= Term2392::kUserKeys) {
        const Term2392::UserKey& k = t.Key(key - 1);
        t.AppendReply(k.string, k.length);
    } else if (key == 'I' || key == 'V') {
        t.AppendReply(Term2392::ESC);
        t.AppendReply(key);
    } else {
        Error("Bad function.\n");
        t.CutReply(before);  // nothing goes out for an unknown key, not even the cursor report
        return false;
    }
    t.keyboardLocked = false;
    // In block page mode the separator closes the reply. Otherwise CR depends on the configuration
    // and LF on auto line feed, so the key's string may also go out with nothing after it.
    if (t.BlockPageMode()) {
        t.AppendReply(t.blockSeparator);
    } else {
        if (m_cfg && m_cfg->SendCrWithFunctionKey()) {
            t.AppendReply(Term2392::CR);
        }
        if (t.AutoLineFeed()) {
            t.AppendReply(Term2392::LF);
        }
    }
    return true;
}

// Turns a mark back into the escape sequences that set it. Enhancement 2 gives ESC &dB, with
// security ESC &dsB; security alone gives ESC &dS, and an attribute with neither gives ESC &d@,
// the end of an enhancement. If a mark has both field flags, the start wins.
void Sess2392::AppendMarkEscape(uint16_t flags)
{
    Term2392& t = m_model;
    if (flags & Term2392::MK_ATTRIBUTE) {
        t.AppendReply("\x1b&d");
        const uint8_t enhancement = flags & Term2392::MK_ENHANCEMENT;
        if (flags & Term2392::MK_SECURITY) {
            if (enhancement) {
                t.AppendReply('s');
                t.AppendReply(static_cast<uint8_t>('@' + enhancement));
            } else {
                t.AppendReply('S');
            }
        } else {
            t.AppendReply(static_cast<uint8_t>('@' + enhancement));
        }
    }
    if (flags & Term2392::MK_FIELD_START) {
        t.AppendReply("\x1b[");
    } else if (flags & Term2392::MK_FIELD_END) {
        t.AppendReply("\x1b]");
    }
}

// Chooses the transmission by mode. The key definitions come first because, while they are in use,
// they are sent in place of the display memory.
void Sess2392::Transmit()
{
    Term2392& t = m_model;
    if (t.sendCursor) {
        t.AppendCursorReport(false);
    }
    if (t.alternateInUse) {
        SendKeyDefinitions();
    } else if (t.BlockPageMode()) {
        if (t.formatMode) {
            SendFields(t.InhibitDc2());
        } else {
            SendPage();
        }
    } else if (t.formatMode) {
        SendLineFormat();
    } else {
        SendLine(t.BlockMode());
    }
}

void Sess2392::SendKeyDefinitions()
{
    Term2392& t = m_model;
    // A key takes four rows of the key display: rows 0 to 3 belong to key 1, row 9 to key 9 / 4 +
    // 1 = 3. Block page mode sends from there to the last key, other modes this key alone; rows
    // below the last key send none.
    const int first = t.Row() / 4 + 1;
    const int last = t.BlockPageMode() ? Term2392::kUserKeys : first;
    for (int key = first; key <= last && key <= Term2392::kUserKeys; ++key) {
        const Term2392::UserKey& k = t.Key(key - 1);
        char head[40];
        // Writes the definition in the form a host uses to set a key: key 3 with attribute 0 and a
        // string of 4 gives ESC &f3k0a16d004L. The 16 announces the label and must agree with
        // kLabelLength.
        std::snprintf(head, sizeof head, "\x1b&f%dk%da16d%03dL", key, k.attribute, k.length);
        t.AppendReply(head);
        t.AppendReply(reinterpret_cast<const uint8_t*>(k.label), Term2392::kLabelLength);
        t.AppendReply(k.string, k.length);
        t.AppendReply(Term2392::CR);
        t.AppendReply(Term2392::LF);
    }
    if (t.BlockPageMode()) {
        t.AppendReply(t.blockSeparator);
    }
}

// Sends the contents of the unprotected fields from the cursor, or from home, to a block separator
// or the end of memory. Protected text is passed over.
void Sess2392::SendFields(bool fromHome)
{
    Term2392& t = m_model;
    Log(2, "Send forms mode\n");
    if (fromHome) {
        t.HomeUp();
    }
    const int line = t.Top() + t.Row();
    bool in = t.InUnprotectedField(line, t.Column());
    // A separator stands between fields, not before the first one sent. Starting outside, fields
    // AB and CD give AB, separator, CD; starting on the B they give B, separator, CD, because the
    // field under the cursor already counts as the first.
    bool first = !in;
    for (int pos = line * Term2392::kColumns + t.Column(); pos < kMemorySize; ++pos) {
        const int l = pos / Term2392::kColumns, c = pos % Term2392::kColumns;
        if (const Term2392::Mark* m = t.FindMark(l, c)) {
            if (m->flags & Term2392::MK_FIELD_START) {
                if (!in) {
                    if (!first) {
                        t.AppendReply(t.fieldSeparator);
                    }
                    first = false;
                }
                in = true;
            } else if (m->flags & Term2392::MK_FIELD_END) {
                in = false;
            }
        }
        const uint8_t ch = t.MemoryLine(l).text[c];
        // Ends the walk even in protected text. It is not copied here, since the line after the
        // loop adds the closing separator in either case.
        if (ch == t.blockSeparator) {
            break;
        }
        if (in) {
            t.AppendReply(ch);
        }
    }
    t.AppendReply(t.blockSeparator);
}

void Sess2392::SendPage()
{
    Term2392& t = m_model;
    Log(2, "Send non-forms mode \n");
    // Without a DC2 the whole page is sent from home; otherwise the transmission begins at the
    // cursor.
    if (t.InhibitDc2()) {
        t.HomeUp();
    }
    const int firstLine = t.Top() + t.Row();
    for (int line = firstLine; line < Term2392::kLines; ++line) {
        // CR and LF go between lines, so there is none before the first and none after the last.
        if (line != firstLine) {
            t.AppendReply(Term2392::CR);
            t.AppendReply(Term2392::LF);
        }
        const Term2392::Line& l = t.MemoryLine(line);
        for (int c = line == firstLine ? t.Column() : 0; c < Term2392::kColumns; ++c) {
            // The mark's escape must precede its character, so that the attribute or field begins
            // at the same cell when the data is read back.
            if (const Term2392::Mark* m = t.FindMark(line, c)) {
                AppendMarkEscape(m->flags);
            }
            if (l.text[c] == t.blockSeparator) {
                t.AppendReply(t.blockSeparator);
                return;
            }
            t.AppendReply(l.text[c]);
        }
    }
    t.AppendReply(t.blockSeparator);
}

void Sess2392::SendLine(bool blockLine)
{
    Term2392& t = m_model;
    Log(2, blockLine ? "Send block line mode\n" : "Send char line mode\n");
    const int line = t.Top() + t.Row();
    // Guards the access to display memory below; nothing is added to the reply.
    if (line > Term2392::kLastLine) {
        Error("send_bl: invalid line (T%d, R%d)", t.Top(), t.Row());
        return;
    }
    // Block mode starts at column 0 when DC2 is inhibited, else at the cursor; character mode
    // starts at the left margin.
    const int start = blockLine ? (t.InhibitDc2() ? 0 : t.Column()) : t.LeftMargin();
    const Term2392::Line& l = t.MemoryLine(line);
    int last = Term2392::kLastColumn;
    // Drops the empty cells at the end of the line. For an empty line last ends up at start - 1,
    // the loop below does not run, and just the line ending is sent.
    while (last >= start && l.text[last] == 0) {
        --last;
    }
    for (int c = start; c <= last; ++c) {
        if (const Term2392::Mark* m = t.FindMark(line, c)) {
            AppendMarkEscape(m->flags);
        }
        // A separator in the line ends the transmission here, and the cursor stays where it was.
        if (l.text[c] == t.blockSeparator) {
            t.AppendReply(t.blockSeparator);
            t.AppendReply(Term2392::CR);
            if (t.AutoLineFeed()) {
                t.AppendReply(Term2392::LF);
            }
            return;
        }
        t.AppendReply(l.text[c]);
    }
    // The model's cursor follows the line ending that is sent: to column 0, and a line down with
    // auto line feed.
    t.SetCursorScreen(t.Row(), 0);
    if (t.AutoLineFeed()) {
        t.LineFeed();
    }
    t.AppendReply(Term2392::CR);
    if (t.AutoLineFeed()) {
        t.AppendReply(Term2392::LF);
    }
}

// Sends one field, or the rest of the one the cursor is in, and leaves the cursor behind it so
// that the next transmission goes on from there.
void Sess2392::SendLineFormat()
{
    Term2392& t = m_model;
    Log(2, t.BlockMode() ? "Send block line format mode\n" : "Send character format mode\n");
    const int line = t.Top() + t.Row();
    if (line > Term2392::kLastLine) {
        Error("send_blf: invalid line (T%d, R%d)", t.Top(), t.Row());
        return;
    }
    int pos = line * Term2392::kColumns + t.Column();
    if (!t.InUnprotectedField(line, t.Column())) {
        // On to the next field; a block separator before it ends the transmission.
        int found = -1;
        for (int p = pos; p < kMemorySize; ++p) {
            const Term2392::Mark* m = t.FindMark(p / Term2392::kColumns, p % Term2392::kColumns);
            if (m && (m->flags & Term2392::MK_FIELD_START)) {
                found = p;
                break;
            }
            if (t.MemoryLine(p / Term2392::kColumns).text[p % Term2392::kColumns] == t.blockSeparator) {
                break;
            }
        }
        if (found < 0) {
            t.AppendReply(t.blockSeparator);
            t.AppendTerminator();
            return;
        }
        pos = found;
        // Needed for a field that runs to the end of memory: the cursor is not moved after the
        // loop then and stays at the field's start.
        t.SetCursorMemory(pos / Term2392::kColumns, pos % Term2392::kColumns);
    }
    const int start = pos;
    for (; pos < kMemorySize; ++pos) {
        const int l = pos / Term2392::kColumns, c = pos % Term2392::kColumns;
        const Term2392::Mark* m = t.FindMark(l, c);
        // The mark at the starting position is skipped, or a field would end on its own start
        // mark. A field from column 10 with its end mark at 15 sends columns 10 to 14 and leaves
        // the cursor at 15.
        if (m && pos != start && (m->flags & (Term2392::MK_FIELD_END | Term2392::MK_FIELD_START))) {
            break;
        }
        const uint8_t ch = t.MemoryLine(l).text[c];
        if (ch == t.blockSeparator) {
            break;
        }
        t.AppendReply(ch);
    }
    // At kMemorySize there is no cell to put the cursor on.
    if (pos < kMemorySize) {
        t.SetCursorMemory(pos / Term2392::kColumns, pos % Term2392::kColumns);
    }
    t.AppendReply(Term2392::CR);
    if (t.AutoLineFeed()) {
        t.AppendReply(Term2392::LF);
    }
}
