// Command execution: the queues and procedures that the parser fills, the run step that executes them in
// their turn, the receive step that takes the connection's messages, and the host thread's loop.
#include <cstdio>
#include <cstring>

#include "vorn/VornTerminal.h"

namespace {

// Host bytes reach the command handlers in two stages. ReceiveStep hands messages and injected
// data to the parser, whose packets collect in the list that m_filling selects: the main queue,
// the Q queue or a procedure. RunStep then takes one packet from the queue that m_runningQ
// selects, and DecodeCommand cuts it into views that vornexe dispatches. HostLoop alternates the
// two, receiving only when nothing is left to run or when a batch ended by 'B' still waits for a
// lock. HostStart has to succeed first, since it queues the start text, opens the connection and
// resets the parser.
const char kVersionMajor = '6';
const char kVersionMinor = '9';

}  // namespace

VornPacket** VornTerminal::FillingList()
{
    if (m_filling == kFillMain)
        return &m_mainQueue.head;
    if (m_filling == kFillQ)
        return &m_qQueue.head;
    if (m_filling >= 0 && m_filling < static_cast<int32_t>(VORN_PROCEDURES))
        return &m_procedures[m_filling];
    return nullptr;
}

// Null while a procedure is being filled, so RunStep's comparison with the queue it runs fails and
// no flush happens.
VornTerminal::Queue* VornTerminal::FillingQueue()
{
    if (m_filling == kFillMain)
        return &m_mainQueue;
    if (m_filling == kFillQ)
        return &m_qQueue;
    return nullptr;
}

// The slot is the id byte minus 47: '/' gives 0, '5' (53) gives 6. Byte 255 gives 208, so the
// table must reach that slot. A null result means a bad id that is already reported.
VornPacket** VornTerminal::getproc(uint8_t id)
{
    if (id < 47) {
        Report("getproc", "Bad procedure number: %d", id);
        return nullptr;
    }
    return &m_procedures[id - 47];
}

void VornTerminal::FreeProcedures(uint32_t from)
{
    for (uint32_t i = from; i < VORN_PROCEDURES; ++i) {
        FreeList(m_procedures[i]);
        m_procedures[i] = nullptr;
    }
}

void VornTerminal::FreeQueues()
{
    // The lists are freed before the Queue values are replaced, because the assignment drops the
    // head pointers together with the lock counts.
    FreeList(m_mainQueue.head);
    FreeList(m_qQueue.head);
    m_mainQueue = Queue();
    m_qQueue = Queue();
    FreeProcedures(0);
    FreeList(m_advisoryQueue);
    FreeList(m_injected);
    FreeList(m_deferredMessages);
    m_advisoryQueue = m_injected = m_deferredMessages = nullptr;
    FreeList(m_message);
    m_message = nullptr;
    m_filling = kFillMain;
    m_runningQ = false;
    m_milestone = 0;
    ResetParser();
}

void VornTerminal::InjectHostData(const uint8_t* bytes, uint32_t count)
{
    if (count == 0)
        return;
    // Longer injections (console text) are cut into packets; the parser does not care where.
    while (count > 0) {
        // A packet's length has 16 bits: 70000 bytes become packets of 65535 and 4465 bytes,
        // appended in order.
        const uint32_t n = count > 0xFFFF ? 0xFFFF : count;
        VornPacket* p = NewPacket(bytes, n);
        if (p == nullptr) {
            Fatal("aloc");
            return;
        }
        m_injected = AppendPacket(m_injected, p);
        bytes += n;
        count -= n;
    }
}

// Slot 0, the procedure with id '/', survives even when procedures is true. The main and Q queues
// are not touched, and the session ends in LOCK-H.
void VornTerminal::ClearTerminal(bool procedures)
{
    ErasePages();
    if (procedures)
        FreeProcedures(1);
    FreeList(m_advisoryQueue);
    m_advisoryQueue = nullptr;
    RemoveAdvisoryLines();
    SetLock(VORN_LOCK_H);
}

// ---- decoding and running ---------------------------------------------------------------------------------

int VornTerminal::DecodeCommand(VornPacket* packet, VornPacket* view, const VornCommandEntry** entryOut)
{
    const uint32_t left = Remaining(packet);
    if (left == 0)
        return -1;
    const uint8_t* at = packet->bytes + packet->readPos;
    const uint8_t letter = at[0];
    const VornCommandEntry* entry = CommandEntry(letter);
    uint32_t total = entry->header;
    if ((entry->flags & VORN_CMD_SUB) && total <= left) {
        // The last header byte is the sub-command's letter. From here on the sub-command's header
        // and flags decide the length.
        entry = SubCommandEntry(at[total - 1]);
        total += entry->header;
    }
    if (total <= left && total > 0) {
        const uint8_t last = at[total - 1];
        if ((entry->flags & (VORN_CMD_EXTEND | VORN_CMD_DATA)) && last == '!') {
            total += 2;
            if ((entry->flags & VORN_CMD_DATA) && total <= left) {
                // Two digits in base 208, each offset by 48: '1' and '2' give 1 * 208 + 2 = 210
                // data bytes, and two 0xFF bytes give the largest length, 43263. Without the data
                // flag the two bytes are only skipped.
                const int32_t n = (static_cast<int32_t>(at[total - 2]) - 48) * 208 + (static_cast<int32_t>(at[total - 1]) - 48);
                if (n > 0)
                    total += static_cast<uint32_t>(n);
            }
        } else if (entry->flags & VORN_CMD_DATA) {
            // A short length is the byte minus 48. With a two-byte header, M3abc has last = '3',
            // so n = 3 and total = 5. Bytes below '0' add no data.
            const int32_t n = static_cast<int32_t>(last) - 48;
            if (n > 0)
                total += static_cast<uint32_t>(n);
        }
    }
    // At least one byte is consumed, otherwise readPos would stand still and the callers' loops
    // would not end.
    if (total == 0)
        total = 1;
    if (total > left)
        total = left;  // never in a packet the parser made; a bound all the same
    view->next = nullptr;
    // The view borrows the packet's bytes: it must not be freed and is valid only as long as the
    // packet. Its readPos of 1 puts the handler just after the letter.
    view->bytes = const_cast<uint8_t*>(at);
    view->length = static_cast<uint16_t>(total);
    view->capacity = view->length;
    view->readPos = 1;
    view->shortRead = false;
    // Advanced before the handler runs; cmd_execute relies on this to recognise a procedure that
    // is still running.
    packet->readPos = static_cast<uint16_t>(packet->readPos + total);
    *entryOut = entry;
    return letter;
}

void VornTerminal::vornexe(const VornCommandEntry* entry, VornPacket* view)
{
    m_deferred = true;
    m_cmdBytes = view->bytes;
    m_cmdLength = view->length;
    if (m_debugLevel >= '2')
        Report("vornexe", "VORNC: %.*s", static_cast<int>(view->length), reinterpret_cast<const char*>(view->bytes));
    (this->*entry->handler)(view);
    // An executed procedure nests this call, so the outer command finds these already cleared when
    // ExecuteProcedure returns.
    m_cmdBytes = nullptr;
    m_cmdLength = 0;
    m_screenRan = true;
    NotifyCursor();
}

// Runs at most one packet of the selected queue. Returns 0 when there was nothing to run, 'B' when
// a batch ended, and -1 after any other packet.
int VornTerminal::RunStep()
{
    if (m_localMode != 0)
        LocalProcessing();
    Queue* list = m_runningQ ? &m_qQueue : &m_mainQueue;
    if (list->head == nullptr) {
        if (FillingQueue() == list)
            Flush();
        if (list->head == nullptr) {
            // One beep is taken for each idle step, and the count falls even when the sound is
            // disabled.
            if (m_pendingBeeps > 0) {
                --m_pendingBeeps;
                if (!m_cfg.disablebeep)
                    PlaySound(VORN_SOUND_NORMAL);
            }
            m_deferred = false;
            return 0;
        }
    }
    VornPacket* packet = list->head;
    m_runningPacket = packet;
    int r = -1;
    for (;;) {
        VornPacket view;
        const VornCommandEntry* entry = nullptr;
        r = DecodeCommand(packet, &view, &entry);
        if (r < 0 || m_stopHost || IsFatalShown())
            break;  // a fatal error drops the rest of the batch: the session starts again
        // While a milestone is open or locks are still counted, commands are decoded but skipped;
        // 'N' still runs because it can close the milestone. With a lockCount of 2, lF1F2lF3 goes:
        // the first l leaves 1, F1 and F2 are skipped, the second l leaves 0, and F3 runs.
        if (m_milestone != 0 || list->lockCount > 0) {
            if (r == 'N')
                vornexe(entry, &view);
            else if (r == 'l' && list->lockCount > 0)
                --list->lockCount;
        } else {
            vornexe(entry, &view);
        }
        // A skipped 'B' ends the step as well. The packet is freed below, so 'B' has to be its
        // last command.
        if (r == 'B')
            break;
    }
    m_runningPacket = nullptr;
    // Only Flush appends to a queue, and only at its tail: the packet run is still the head.
    if (list->head == packet) {
        list->head = DetachHead(packet);
        FreePacket(packet);
    }
    m_deferred = false;
    return r == 'B' ? 'B' : -1;
}

int VornTerminal::ExecuteProcedure(VornPacket* head)
{
    // Only the outermost call fills the budget; nested calls draw on the same one, which bounds
    // their total.
    if (m_procedureDepth == 0)
        m_procedureBudget = kProcedureBudget;
    ++m_procedureDepth;
    int r = -1;
    for (VornPacket* p = head; p && r != 'B' && !m_stopHost && !IsFatalShown(); p = p->next) {
        for (;;) {
            VornPacket view;
            const VornCommandEntry* entry = nullptr;
            r = DecodeCommand(p, &view, &entry);
            if (r < 0)
                break;
            // Procedures that call each other more than once each multiply: one call from the host may run
            // only so many commands, or a host could keep the session busy for ever.
            if (m_procedureBudget == 0) {
                Fatal("p-call");
                break;
            }
            --m_procedureBudget;
            vornexe(entry, &view);
            if (r == 'B' || m_stopHost || IsFatalShown())
                break;
        }
    }
    // Procedures are kept for the next call, so their packets are rewound instead of freed. This
    // also runs after a fatal error, since a readPos left above 0 would look like a running
    // procedure.
    for (VornPacket* p = head; p; p = p->next)
        Rewind(p);
    --m_procedureDepth;
    return r;
}

int VornTerminal::cmd_execute(VornPacket* cmd)
{
    const uint8_t id = GetByte(cmd);
    VornPacket** list = getproc(id);
    if (list == nullptr || *list == nullptr)
        return 1;
    // A head already read into means that this procedure is running, directly or through others it
    // called, as when X7 stands inside procedure 7.
    if ((*list)->readPos > 0) {
        Fatal("p-call");
        return 1;
    }
    // The result is dropped, so the 'B' that closes a procedure does not end the caller's batch:
    // X5X5 runs procedure 5 twice.
    ExecuteProcedure(*list);
    return 1;
}

// ---- receiving --------------------------------------------------------------------------------------------

void VornTerminal::ParseMessage(const uint8_t* bytes, uint32_t count)
{
    vornp(bytes, count);
}

// Returns false when the host thread must end. Injected data goes first, then deferred messages,
// and both wait for a command boundary so that they cannot land inside a command whose rest is
// still to come.
bool VornTerminal::ReceiveStep()
{
    if (BetweenCommands()) {
        bool parsed = false;
        while (m_injected && !m_stopHost) {
            VornPacket* p = m_injected;
            m_injected = DetachHead(p);
            ParseMessage(p->bytes, p->length);
            FreePacket(p);
            parsed = true;
        }
        while (m_deferredMessages && !m_stopHost) {
            VornPacket* p = m_deferredMessages;
            m_deferredMessages = DetachHead(p);
            ParseMessage(p->bytes, p->length);
            FreePacket(p);
            parsed = true;
        }
        // Returns without waiting for the connection, so that what was just parsed can run first.
        if (parsed)
            return !m_stopHost;
    }
    VornHostMessage msg;
    const int r = vornrcv(&msg);
    if (r < 0)
        return false;
    if (r > 0)
        return true;
    // The first message with data clears the work page; empty messages do not get this far.
    if (!m_firstHostData) {
        m_firstHostData = true;
        EraseWorkPage();
    }
    // A 'B' message that arrives inside a cut command is set aside, while an 'H' message is parsed
    // at once as its continuation. The packet needs its own copy of the bytes, as the buffer is
    // deleted before the packet is queued.
    if (msg.type == 'B' && !BetweenCommands()) {
        VornPacket* p = NewPacket(msg.buffer, msg.length);
        delete[] msg.buffer;
        if (p == nullptr)
            Fatal("aloc");
        else
            m_deferredMessages = AppendPacket(m_deferredMessages, p);
        return true;
    }
    ParseMessage(msg.buffer, msg.length);
    delete[] msg.buffer;
    return !m_stopHost;
}

// Returns -1 to stop, 1 when the message needs no parsing, and 0 with a message in out. Only with
// 0 does the buffer pass to the caller, who must delete it; the other paths delete it here.
int VornTerminal::vornrcv(VornHostMessage* out)
{
    UpdateCursor();
    // Nothing is left to run: the screen the host's commands drew is complete, unless the last command is still
    // cut off (its rest comes with the next message).
    if (m_screenRan && BetweenCommands()) {
        // Cleared before the notice, so a further wake without new commands does not announce the
        // same screen again.
        m_screenRan = false;
        NotifyScreen();
    }
    VornHostMessage m;
    if (!WaitHostMessage(&m)) {
        m_stopHost = true;
        return -1;
    }
    // A reply whose send failed is still at the head: every wake of the host thread tries it again.
    if (m_xmitHead && !m_headSent)
        vorn_put_head_to_radio();
    // While a fatal error is shown, messages of every type are dropped, confirmations included.
    if (IsFatalShown()) {
        delete[] m.buffer;
        return 1;
    }
    switch (m.type) {
    case 'A':
        delete[] m.buffer;
        ClearTerminal(true);
        if (RadioReopen() != OSL_OK)
            Report("vornrcv", "Failed to open radio!");
        return 1;
    case 'H':
    case 'B':
        if (m.buffer == nullptr)
            return 1;
        if (m.length == 0) {
            delete[] m.buffer;
            return 1;
        }
        if (m_debugLevel > 100)
            Report("vornrcv", "H<%u>%.*s", m.length, static_cast<int>(m.length), reinterpret_cast<const char*>(m.buffer));
        else if (m_debugLevel != 0)
            Report("vornrcv", "H<%u>", m.length);
        *out = m;
        return 0;
    case 'R':
        Acknowledge();
        break;
    default:
        break;
    }
    delete[] m.buffer;
    return 1;
}

// ---- the host thread ----------------------------------------------------------------------------------------

void VornTerminal::HostThreadBody()
{
    if (HostStart())
        HostLoop();
}

bool VornTerminal::HostStart()
{
    char start[96];
    // The text is ordinary host data between the charset commands c0 and c1. The model name is
    // padded or cut to exactly four characters, so the result is 48 bytes and fits the buffer.
    const int n = std::snprintf(start, sizeof start, "%%2c0f023>%4.4s VORN V%c.%cf132@Waiting for Host%%2c1",
                                m_cfg.modelName, kVersionMajor, kVersionMinor);
    InjectHostData(reinterpret_cast<const uint8_t*>(start), static_cast<uint32_t>(n));
    if (RadioReopen() != OSL_OK) {
        Report("vorn", "Failed to open radio!");
        RequestRestart();
        return false;
    }
    m_filling = kFillMain;
    m_runningQ = false;
    ResetParser();
    m_firstHostData = false;
    return true;
}

void VornTerminal::HostLoop()
{
    int r = RunStep();
    for (;;) {
        if (m_stopHost)
            return;
        if (r == 0) {
            ShowNextAdvisory();
            if (!ReceiveStep())
                return;
            r = RunStep();
            continue;
        }
        if (r < 0) {
            // After a packet of the Q queue the main queue comes first again.
            m_runningQ = false;
            r = RunStep();
            continue;
        }
        // A 'B' ended the batch: wait for the operator's reply to lock the session.
        while (m_lock != VORN_LOCK_B && m_lock != VORN_LOCK_H) {
            ShowNextAdvisory();
            if (!ReceiveStep())
                return;
        }
        for (;;) {
            if (m_stopHost)
                return;
            m_runningQ = false;
            // With a milestone open, control goes back to the outer loop, whose RunStep on the
            // main queue skips commands up to the acknowledgement.
            if (m_milestone != 0) {
                r = -1;
                break;
            }
            r = RunStep();
            if (r == 0) {
                // The Q queue gets its turn only when the main queue had nothing to run.
                m_runningQ = true;
                r = RunStep();
            }
            // A 'B' from either queue leads back to the wait for a lock; -1 returns to the main
            // queue.
            if (r != 0)
                break;
            m_runningQ = false;
            ShowNextAdvisory();
            if (!ReceiveStep())
                return;
        }
    }
}
