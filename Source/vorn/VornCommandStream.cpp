// The host's command stream: the command tables and the parser that collects commands in the command
// buffer, runs the immediate ones on arrival and leaves the others for the execution loop.
#include <cstring>

#include "vorn/VornTerminal.h"

namespace {

typedef VornTerminal T;

constexpr uint8_t I = VORN_CMD_IMMEDIATE;
constexpr uint8_t S = VORN_CMD_SUB;
constexpr uint8_t X = VORN_CMD_EXTEND;
constexpr uint8_t D = VORN_CMD_DATA;

// The header of 1 swallows the offending letter itself, so the parser moves on by one byte. The
// sub-command entry below has 0 because its letter was already taken as the last header byte of
// the main command.
const VornCommandEntry kInvalid = {1, I, &T::cmd_invalid, "invalid"};
const VornCommandEntry kSubUnlisted = {0, I, &T::cmd_invalid, "invalid"};

// Pairs a letter with its entry. The entry's first number is the header length in bytes, followed
// by the flags that steer ParseStep, the handler and the name.
struct Row {
    uint8_t letter;
    VornCommandEntry entry;
};

const Row kCommands[] = {
    {'!', {1, I, &T::cmd_ident, "ident"}},
    {'#', {1, 0, &T::cmd_beep, "beep"}},
    {'$', {2, D | I, &T::cmd_supervisory, "supervisory"}},
    {'%', {2, D, &T::cmd_supervisory, "supervisory"}},
    {'+', {4, 0, &T::do_set_attr, "do_set_attr"}},
    {'>', {4, D, &T::do_thru, "do_thru"}},
    {'@', {2, 0, &T::do_move_cursor, "do_move_cursor"}},
    {'A', {2, D | I, &T::cmd_advisory, "advisory"}},
    {'B', {1, I, &T::cmd_batch, "batch"}},
    {'C', {1, 0, &T::do_clear_entries, "do_clear_entries"}},
    {'D', {12, I, &T::date_bro, "date_bro"}},
    {'E', {1, 0, &T::do_erase_all, "do_erase_all"}},
    {'F', {2, 0, &T::cmd_font, "font"}},
    {'G', {3, 0, &T::do_goto, "do_goto"}},
    {'I', {2, D, &T::cmd_inject, "inject"}},
    {'K', {2, 0, &T::cmd_accept, "accept"}},
    {'L', {4, D | I, &T::pp_local, "pp_local"}},
    {'M', {2, D, &T::cmd_message, "message"}},
    {'N', {2, D, &T::cmd_milestone, "milestone"}},
    {'O', {2, D, &T::cmd_message_unlock, "message_unlock"}},
    {'P', {2, I, &T::cmd_procedure, "procedure"}},
    {'Q', {1, I, &T::cmd_queue, "queue"}},
    {'R', {1, 0, &T::cmd_read_all, "read_all"}},
    {'S', {3, D, &T::pp_Change_SoftKey, "pp_Change_SoftKey"}},
    {'T', {5, I, &T::cmd_discard, "discard"}},
    {'W', {2, 0, &T::do_wake, "do_wake"}},
    {'X', {2, 0, &T::cmd_execute, "execute"}},
    {'a', {3, D, &T::do_advise, "do_advise"}},
    {'b', {3, 0, &T::do_bits, "do_bits"}},
    {'c', {2, 0, &T::do_clr_field, "do_clr_field"}},
    {'d', {2, 0, &T::do_display, "do_display"}},
    {'e', {2, 0, &T::do_erase_field, "do_erase_field"}},
    {'f', {5, D, &T::do_fixed, "do_fixed"}},
    {'g', {3, S, &T::cmd_invalid, "sub-command"}},
    {'h', {3, D, &T::do_heyyou, "do_heyyou"}},
    {'i', {7, X, &T::do_item, "do_item"}},
    {'j', {3, D, &T::do_job, "do_job"}},
    {'k', {3, 0, &T::do_kopy, "do_kopy"}},
    {'l', {1, I, &T::cmd_lock, "lock"}},
    {'m', {1, 0, &T::cmd_read_modified, "read_modified"}},
    {'o', {2, 0, &T::do_cursor_unlock, "do_cursor_unlock"}},
    {'p', {3, 0, &T::do_print, "do_print"}},
    {'r', {2, 0, &T::do_r_field, "do_r_field"}},
    {'s', {2, 0, &T::do_select, "select"}},
    {'u', {3, D, &T::do_update, "do_update"}},
    {'v', {3, D, &T::do_vmatch, "do_vmatch"}},
    {'w', {3, D, &T::do_wmatch, "do_wmatch"}},
    {'y', {4, D, &T::do_aiag, "do_aiag"}},
    {'z', {1, I, &T::cmd_clear, "clear"}},
};

// Header lengths here count only the bytes after the sub-command letter, which the main command's
// header already contains. After 'g' with its 3 bytes, 'C' therefore takes 2 more.
const Row kSubCommands[] = {
    {'B', {1, 0, &T::do_button, "do_button"}},
    {'C', {2, 0, &T::do_colour, "do_colour"}},
    {'S', {1, X, &T::do_scrolling, "do_scrolling"}},
    {'V', {1, D, &T::do_videoattr, "do_videoattr"}},
};

// The two tables, one entry per byte 0x20 to 0x7F, built once from the rows above.
struct Tables {
    VornCommandEntry commands[96];
    VornCommandEntry sub[96];
    Tables()
    {
        // Every slot is filled first, so that a letter without a row reports an invalid command
        // and no slot is left without a handler.
        for (VornCommandEntry& e : commands)
            e = kInvalid;
        for (VornCommandEntry& e : sub)
            e = kSubUnlisted;
        // The index is not checked: each row's letter has to lie between 0x20 and 0x7F.
        for (const Row& r : kCommands)
            commands[r.letter - 0x20] = r.entry;
        for (const Row& r : kSubCommands)
            sub[r.letter - 0x20] = r.entry;
    }
};

const Tables& GetTables()
{
    // Built at the first call and kept until the program ends, so the parser may hold a pointer to
    // an entry from one message to the next.
    static const Tables tables;
    return tables;
}

}  // namespace

const VornCommandEntry* VornTerminal::CommandEntry(uint8_t letter)
{
    if (letter < 0x20 || letter > 0x7F)
        return &kInvalid;
    return &GetTables().commands[letter - 0x20];
}

const VornCommandEntry* VornTerminal::SubCommandEntry(uint8_t letter)
{
    if (letter < 0x20 || letter > 0x7F)
        return &kInvalid;
    return &GetTables().sub[letter - 0x20];
}

// Forgets the command in progress and also the finished ones still in the buffer, which have not
// reached a queue. Packets already queued stay.
void VornTerminal::ResetParser()
{
    m_parseState = 0;
    m_remaining = 0;
    m_entry = nullptr;
    m_writePos = 0;
    m_cmdStart = 0;
    m_discardMessage = false;
}

// Copies up to `want` bytes of the input into the command buffer, never past its end.
uint32_t VornTerminal::TakeBytes(const uint8_t*& bytes, uint32_t& count, uint32_t want)
{
    // May take less than asked for when the message ends. The caller subtracts the returned count
    // from m_remaining and continues with the next message.
    uint32_t n = want < count ? want : count;
    const uint32_t room = VORN_CMD_BUFFER - m_writePos;
    if (n > room)
        n = room;  // cannot happen once CheckBufferRoom has run; the bound stays all the same
    std::memcpy(m_cmdBuffer + m_writePos, bytes, n);
    m_writePos += n;
    bytes += n;
    count -= n;
    return n;
}

// The parser's state lives in members, so a command may be split at any byte between two calls.
// The discard flag is cleared here and therefore covers just the rest of one message.
void VornTerminal::vornp(const uint8_t* bytes, uint32_t count)
{
    if (bytes == nullptr)
        count = 0;
    m_discardMessage = false;
    // State 4 needs no input, so a command that ends with the message's last byte still completes
    // in this call instead of waiting for the next.
    while ((count > 0 || m_parseState == 4) && !m_discardMessage && !m_stopHost) {
        // A fatal error shown while this message was parsed ends it: the session discards what follows.
        if (IsFatalShown() && m_parseState == 0)
            break;
        // Room is checked after each step, so once a length is known the buffer is cleared of
        // finished commands before the data is copied.
        ParseStep(bytes, count);
        CheckBufferRoom();
    }
}

void VornTerminal::ParseStep(const uint8_t*& bytes, uint32_t& count)
{
    switch (m_parseState) {
    case 0:
        // The letter is only looked at here; state 1 copies it as the first header byte, which is
        // why header lengths include it. The loop in vornp guarantees a byte in this state.
        m_entry = CommandEntry(bytes[0]);
        m_remaining = m_entry->header;
        m_parseState = 1;
        break;
    case 1: {
        m_remaining -= TakeBytes(bytes, count, m_remaining);
        if (m_remaining > 0)
            return;
        const uint8_t last = m_writePos > m_cmdStart ? m_cmdBuffer[m_writePos - 1] : 0;
        // The last header byte names the sub-command, whose entry replaces the main one. The
        // letter stays in the buffer, so the handler later sees the whole command from its first
        // letter.
        if (m_entry->flags & VORN_CMD_SUB) {
            m_entry = SubCommandEntry(last);
            m_remaining = m_entry->header;
            return;  // state 1 again for the sub-command's header
        }
        // '!' in the length position means that two more bytes follow. As a one-byte length it
        // would lie below '0' and give nothing, so the meanings do not clash.
        if ((m_entry->flags & (VORN_CMD_EXTEND | VORN_CMD_DATA)) && last == '!') {
            m_remaining = 2;
            m_parseState = 2;
        } else if (m_entry->flags & VORN_CMD_DATA) {
            // One-byte lengths count from '0': '5' is 5 bytes of data, and ':' is 10.
            const int32_t n = static_cast<int32_t>(last) - 48;
            m_remaining = n > 0 ? static_cast<uint32_t>(n) : 0;
            // Zero length goes straight to state 4, because state 3 runs only when input is
            // present and an empty command would hang until the next message.
            m_parseState = m_remaining ? 3 : 4;
        } else {
            m_parseState = 4;
        }
        break;
    }
    case 2:
        m_remaining -= TakeBytes(bytes, count, m_remaining);
        if (m_remaining > 0)
            return;
        // With D the two bytes are a length in base 208, each digit counted from '0': "12" is 1 *
        // 208 + 2, or 210, and the largest is 207 * 208 + 207, or 43263. Without D they simply
        // belong to the command and no data follows.
        if (m_entry->flags & VORN_CMD_DATA) {
            const int32_t n = (static_cast<int32_t>(m_cmdBuffer[m_writePos - 2]) - 48) * 208 +
                              (static_cast<int32_t>(m_cmdBuffer[m_writePos - 1]) - 48);
            m_remaining = n > 0 ? static_cast<uint32_t>(n) : 0;
            m_parseState = m_remaining ? 3 : 4;
        } else {
            m_parseState = 4;
        }
        break;
    case 3:
        // Data may arrive over several messages; the command completes once m_remaining has
        // reached 0.
        m_remaining -= TakeBytes(bytes, count, m_remaining);
        if (m_remaining == 0)
            m_parseState = 4;
        break;
    case 4:
        CompleteCommand();
        break;
    }
}

void VornTerminal::CompleteCommand()
{
    // The entry is saved and the parser set back to state 0 before the handler runs, so the next
    // byte starts a new command whatever the handler does.
    const VornCommandEntry* entry = m_entry;
    m_parseState = 0;
    m_entry = nullptr;
    // A command for later just stays where it is: moving m_cmdStart behind it makes it part of
    // what the next Flush packs.
    if (!(entry->flags & VORN_CMD_IMMEDIATE)) {
        m_cmdStart = m_writePos;
        return;
    }
    VornPacket view;
    // The view points straight into the command buffer and owns nothing, so it is good only during
    // the handler call. Reading starts at 1, behind the letter.
    view.bytes = m_cmdBuffer + m_cmdStart;
    view.length = static_cast<uint16_t>(m_writePos - m_cmdStart);
    view.capacity = view.length;
    view.readPos = 1;
    // Tells handlers that serve both paths, such as cmd_lock and cmd_clear, that this is the
    // arrival and not the later turn.
    m_deferred = false;
    const int consumed = (this->*entry->handler)(&view);
    // A handler may have flushed the buffer (B, P, Q): the command then sits at the buffer start, from
    // m_cmdStart on, so either way the command is what lies between m_cmdStart and m_writePos.
    if (consumed) {
        // Nonzero means the command is done and its bytes are taken back out of the buffer; zero
        // leaves it there to be queued and run again in its turn.
        m_writePos = m_cmdStart;
    } else {
        m_cmdStart = m_writePos;
    }
}

void VornTerminal::CheckBufferRoom()
{
    // Counts the bytes still expected, not just those present. With m_cmdStart at 0 there is no
    // finished command to move out, so flushing would gain nothing.
    if (m_writePos + m_remaining > static_cast<uint32_t>(VORN_LONG_LENGTH_MAX) && m_cmdStart > 0)
        Flush();
}

void VornTerminal::Flush()
{
    // Packs the finished commands before m_cmdStart into one packet for the list being filled. If
    // there is no such list, or no memory, those commands are dropped.
    if (m_cmdStart > 0) {
        VornPacket* p = NewPacket(m_cmdBuffer, m_cmdStart);
        if (p == nullptr) {
            Fatal("aloc");
        } else {
            VornPacket** list = FillingList();
            if (list)
                *list = AppendPacket(*list, p);
            else
                FreePacket(p);
        }
    }
    // The command still being collected moves to the front; memmove is needed as the two ranges
    // may overlap. With m_cmdStart at 300 and m_writePos at 310, 10 bytes move to 0 and writing
    // goes on at 10.
    const uint32_t partial = m_writePos - m_cmdStart;
    if (m_cmdStart > 0 && partial)
        std::memmove(m_cmdBuffer, m_cmdBuffer + m_cmdStart, partial);
    m_cmdStart = 0;
    m_writePos = partial;
}

// ---- immediate commands of the stream itself ------------------------------------------------------------

int VornTerminal::cmd_invalid(VornPacket* cmd)
{
    // The command's bytes have no terminator, so the length limits what is printed.
    Report("vornp", "VORN: invalid command: %.*s", static_cast<int>(cmd->length), reinterpret_cast<const char*>(cmd->bytes));
    // Under this configuration the rest of the message is thrown away, since vornp stops at the
    // flag. Otherwise parsing resumes behind the invalid command.
    if (m_cfg.queueing && !m_cfg.ignoreBarcodeField)
        m_discardMessage = true;
    return 1;
}

// The parser has already collected the 5 header bytes; returning 1 takes them out of the buffer
// without any effect.
int VornTerminal::cmd_discard(VornPacket* cmd)
{
    return 1;
}

// Has no immediate flag, so it travels with the queued commands and does nothing when its turn
// comes.
int VornTerminal::cmd_accept(VornPacket* cmd)
{
    return 1;
}

// 'l': counted on the queue being filled so that superseded screens are skipped, and LOCK-H at once.
int VornTerminal::cmd_lock(VornPacket* cmd)
{
    // The later turn only repeats the lock, and never replaces LOCK-B with the weaker change to
    // LOCK-H; the count belongs to the arrival.
    if (m_deferred) {
        if (m_lock != VORN_LOCK_B && m_lock != VORN_LOCK_H)
            SetLock(VORN_LOCK_H);
        return 0;
    }
    if (m_filling >= 0)
        return 1;  // dropped while a procedure is being defined
    Queue* q = FillingQueue();
    // Stops at 0xFFFF, since wrapping to 0 would look like a queue without locks.
    if (q && q->lockCount < 0xFFFF)
        ++q->lockCount;
    // In local mode the current lock is left alone and LOCK-H goes into the saved one.
    if (m_localMode != 0) {
        m_localSavedLock = VORN_LOCK_H;
    } else if (m_lock != VORN_LOCK_B && m_lock != VORN_LOCK_H) {
        RemoveAdvisoryLines();
        SetLock(VORN_LOCK_H);
    }
    return 0;
}

// 'z': clears the terminal and procedures 1 to 208 at once; stays in the stream and clears again (without
// the procedures) in its turn.
int VornTerminal::cmd_clear(VornPacket* cmd)
{
    // The argument is true on arrival and false in the later turn, which keeps procedures defined
    // since then.
    ClearTerminal(!m_deferred);
    return 0;
}

// 'A', 'B', 'P' and 'Q' need queueing; 'P' and 'Q' also need the main queue as the queue being filled.
// False (after the fatal error) when the command may not run.
bool VornTerminal::QueueCommandAllowed(VornPacket* cmd, bool mainQueueOnly)
{
    // Queueing is tested first, so a terminal without it reports the disabled command even when
    // the queue being filled is wrong as well.
    const char* fatal = nullptr;
    if (!m_cfg.queueing)
        fatal = "disabled-cmd: %.*s";
    else if (mainQueueOnly && m_filling != kFillMain)
        fatal = "que-scope: %.*s";
    if (fatal == nullptr)
        return true;
    Fatal(fatal, static_cast<int>(cmd->length), reinterpret_cast<const char*>(cmd->bytes));
    return false;
}

int VornTerminal::cmd_batch(VornPacket* cmd)
{
    // The work was done on arrival, when the packet was closed; the 'B' inside that packet has
    // nothing left to do.
    if (m_deferred)
        return 0;
    if (!QueueCommandAllowed(cmd, false))
        return 1;
    // The 'B' ends the packet it closes.
    m_cmdStart = m_writePos;
    // With m_cmdStart moved to the end there is no partial command, so the whole buffer goes out
    // and both positions return to 0.
    Flush();
    // Set after the flush, so the closed packet still goes to the procedure or queue it was meant
    // for; what follows goes to the main queue.
    m_filling = kFillMain;
    return 0;
}

int VornTerminal::cmd_queue(VornPacket* cmd)
{
    if (!QueueCommandAllowed(cmd, true))
        return 1;
    // Commands collected before the 'Q' must reach the main queue, so they are flushed before the
    // target changes.
    Flush();
    m_filling = kFillQ;
    return 1;
}

int VornTerminal::cmd_procedure(VornPacket* cmd)
{
    if (!QueueCommandAllowed(cmd, true))
        return 1;
    // The id is read, and its list found, before Flush moves the bytes under the view. An id
    // without a list drops the command and leaves the queue being filled unchanged.
    const uint8_t id = GetByte(cmd);
    VornPacket** list = getproc(id);
    if (list == nullptr)
        return 1;
    Flush();
    // A new definition replaces the old one instead of adding to it.
    FreeList(*list);
    *list = nullptr;
    // Maps the id byte to a procedure number: '0' (48) gives 1 and 255 gives 208.
    m_filling = static_cast<int32_t>(id) - 47;
    return 1;
}

int VornTerminal::cmd_advisory(VornPacket* cmd)
{
    // Passes false, so advisories are also accepted while a procedure or the other queue is being
    // filled.
    if (!QueueCommandAllowed(cmd, false))
        return 1;
    VornPacket* p = NewPacket(cmd->bytes, cmd->length);
    if (p == nullptr) {
        Fatal("aloc");
        return 1;
    }
    // Advisories have a queue of their own, so they do not wait behind the commands of the stream;
    // returning 1 keeps them out of it.
    m_advisoryQueue = AppendPacket(m_advisoryQueue, p);
    return 1;
}

// '$' (at once) and '%' (in its turn): keyboard lock, character set and the auto-reply test.
int VornTerminal::cmd_supervisory(VornPacket* cmd)
{
    // Zeroed so that data shorter than a sub-command expects reads as 0 instead of leftover stack
    // bytes.
    uint8_t scratch[VORN_SCRATCH] = {};
    int32_t n = GetLength(cmd);
    // Data beyond the scratch area is ignored. A negative length becomes a huge unsigned number
    // and is cut to VORN_SCRATCH as well.
    const uint32_t take = static_cast<uint32_t>(n) < VORN_SCRATCH ? static_cast<uint32_t>(n) : VORN_SCRATCH;
    if (!GetBytes(cmd, scratch, take) || take == 0)
        return 1;
    // A character that is not a hex digit counts as 0, including the zero of a missing byte.
    auto hex = [](uint8_t c) -> uint32_t {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return 0;
    };
    switch (scratch[0]) {
    case 'L':
    case 'l':
        // Two hex digits, high one first: "L4F" sets 0x4F, and a bare "L" sets 0.
        m_kbdLockValue = static_cast<uint8_t>(hex(scratch[1]) << 4 | hex(scratch[2]));
        break;
    case 'a': {
        // Both values are single characters counted from '0': "a5:" gives key 5 and factor 10. A
        // missing byte is 0, gives -48 and is refused below, leaving the old settings in place.
        const int32_t key = static_cast<int32_t>(scratch[1]) - '0';
        const int32_t factor = static_cast<int32_t>(scratch[2]) - '0';
        if (key < 0 || key > 63 || factor < 0 || factor > 255) {
            Report("supervisory", "Illegal auto-reply test: key %d, factor %d", key, factor);
            break;
        }
        m_cfg.autorepfn = static_cast<uint32_t>(key);
        m_cfg.autorepto = static_cast<uint32_t>(factor);
        break;
    }
    case 'c':
        // '0' selects the default set; any other character, or none, returns to the configured
        // one.
        ApplyCharset(scratch[1] == '0' ? static_cast<uint16_t>(VORN_CHARSET_DEFAULT) : static_cast<uint16_t>(m_cfg.charset));
        break;
    // Accepted without effect, so that they are not reported as illegal.
    case 'k':
    case 's':
        break;
    default:
        Report("supervisory", "Illegal supervisory command: %c", scratch[0]);
        break;
    }
    return 1;
}
