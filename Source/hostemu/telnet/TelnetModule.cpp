/*
 * Runs the host's telnet side: a network thread accepts and completes connections, turns received
 * bytes into user data and negotiation replies, and flushes output that sockets would not take.
 * Each terminal has a list headed by its own record, session 0, with the user sessions behind it.
 * Slot arrays feed select, and a lookup table leads from a socket back to terminal and session.
 * Changes of session state go through sess_set, which also closes, frees and calls the owner. The
 * buffers and tables are shared by all sessions, so the network thread works on them only under
 * the owner's host lock. Initialisation must succeed before the thread can start.
 */
#include "hostemu/telnet/TelnetModuleImpl.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "connections/RmanSendQueue.h"
#include "foundation/console/Console.h"
#include "foundation/osl/oslPlatform.h"
#include "foundation/util/Ebcdic.h"
#include "foundation/util/IpAddress.h"
#include "hostemu/cfgByText.h"
#include "hostemu/hosts/HostTable.h"
#include "hostemu/netsock/netsock.h"
#include "hostemu/telnet/TelnetSocketError.h"
#include "hostemu/telnet/telnetInterface.h"

namespace {

// Kinds of a socket slot.
enum : uint32_t { SLOT_LISTEN = 1, SLOT_CONNECT_PENDING = 2 };
// Interest bit: wait for input.
constexpr uint32_t kInterestRead = 1;

constexpr uint32_t kPassSleepMs = 20;
constexpr uint32_t kSelectWaitMs = 20;
// PollConnects runs about once a second and counts from 1, so a connect that keeps failing is
// given up after roughly 30 seconds.
constexpr uint32_t kConnectPolls = 30;
constexpr uint32_t kEmptyReceivesToClose = 3;
// Steps times step length is the longest wait for the network thread to end: 20 * 100 = 2000 ms.
constexpr uint32_t kStopWaitSteps = 20;
constexpr uint32_t kStopStepMs = 100;
constexpr uint32_t kThreadStack = 50000;
// One block: a read and what may wait before it (a sub-negotiation up to its bound, a verb, an IAC).
constexpr uint32_t kBlockMax = TelnetModule::kBufferSize + kTelMaxSubnegotiation + 16;

const ByteBufferPolicy kRemainderPolicy = {32, 64, 64, 32, 32, 32};

// A millisecond tick for the send stall (wraps; differences are taken in unsigned arithmetic).
uint32_t SteadyMs()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Socket errors that end a session on an empty read.
bool ClosingError(int32_t e)
{
    // These are Winsock numbers. 10035 (would block) is left out on purpose of the test: such a
    // read says nothing about the connection and only adds to the session's count of empty
    // receives.
    return e == 10004 || e == 10036 || e == 10037 || (e >= 10050 && e <= 10054) || e == 10057 || e == 10060 ||
           e == 10064 || e == 10065;
}

}  // namespace

// Names a state for the console's session list. In sess_set, Conn, Telnet, Close and HClose act as
// requests: a session that is asked to go to Conn or Telnet is stored as Active, and a closing one
// is freed.
const char* tel_stateName(uint16_t state)
{
    switch (state) {
    case TEL_STATE_CLOSE: return "Close";
    case TEL_STATE_CONN: return "Conn";
    case TEL_STATE_TELNET: return "Telnet";
    case TEL_STATE_ACTIVE: return "Active";
    case TEL_STATE_ESTAB: return "Estab";
    case TEL_STATE_HCLOSE: return "HClose";
    default: return "";
    }
}

// Maps Winsock error numbers to text. Code 0 gives an empty string, which process_recv relies on
// when a session ends without a socket error; a number that is not listed gives a fixed text, so
// the result can go straight to a %s.
const char* tel_socketErrorText(int32_t code)
{
    switch (code) {
    case 0: return "";
    case 10004: return "Interrupted System Call";
    case 10035: return "Operation would block";
    case 10036: return "Operation is now in progress";
    case 10037: return "Operation is already in progress";
    case 10038: return "Socket operation on non-socket";
    case 10039: return "Destination address required";
    case 10041: return "Wrong protocol for socket";
    case 10042: return "Protocol not available";
    case 10043: return "Protocol not supported";
    case 10044: return "Socket type not supported";
    case 10045: return "Operation not supported on socket";
    case 10046: return "Protocol family not supported";
    case 10047: return "Address family not supported";
    case 10048: return "Address already in use";
    case 10049: return "Can't assign requested address";
    case 10050: return "Network is down";
    case 10051: return "Network unreachable";
    case 10052: return "Network connection Dropped";
    case 10053: return "Network Aborted Connection";
    case 10054: return "Connection reset by peer";
    case 10055: return "No buffer space available";
    case 10056: return "Socket already connected";
    case 10057: return "Socket is not connected";
    case 10058: return "Socket shutdown - no sends allowed";
    case 10059: return "Too many references, can't splice";
    case 10060: return "Connection timed out";
    case 10061: return "Connection refused";
    case 10062: return "Too many symbolic link levels";
    case 10064: return "Host is down and not responding";
    case 10065: return "Host unreachable";
    default: return "unknown error";
    }
}

// ---------------------------------------------------------------------------------------------------- text

void TelnetModule::Impl::VPrint(const char* format, va_list args)
{
    // With no output object set, text goes to stdout and is flushed at once, so that it is visible
    // even when the process stops soon after.
    if (m->m_output) {
        m->m_output->VPrintf(format, args);
    } else {
        std::vprintf(format, args);
        std::fflush(stdout);
    }
}

void TelnetModule::Impl::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VPrint(format, args);
    va_end(args);
}

void TelnetModule::Impl::Fatal(const char* format, ...)
{
    Print("\n*** FATAL ***\n");
    va_list args;
    va_start(args, format);
    VPrint(format, args);
    va_end(args);
}

// Prints like Fatal and also sets failed, which HasFailed reports. It returns nothing, so that
// initialize_telnet_module can leave with "return d.FailStart(...)" before ready is set.
void TelnetModule::Impl::FailStart(const char* format, ...)
{
    Print("\n*** FATAL ***\n");
    va_list args;
    va_start(args, format);
    VPrint(format, args);
    va_end(args);
    failed = true;
}

// Writes 25 bytes to a line: the break comes after index 24, 49 and so on, and one more newline
// ends the dump. The shared caller buffers are only read.
void TelnetModule::Impl::Dump(const uint8_t* bytes, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i) {
        Print("%02x ", bytes[i]);
        if (i % 25 == 24)
            Print("\n");
    }
    Print("\n");
}

// Level 0 marks an internal error and is printed whatever the mask says, with a prefix. Another
// level is printed only if it shares a bit with m_traceMask: level 64 passes a mask of 80 (64 +
// 16) but not a mask of 16.
void TelnetModule::Trace(uint8_t level, const char* format, ...)
{
    if (level != 0 && !(m_traceMask & level))
        return;
    if (level == 0)
        m_impl->Print("\noops:");
    va_list args;
    va_start(args, format);
    m_impl->VPrint(format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------------------------------- slots

int32_t TelnetModule::Impl::AddSlot(int32_t socket, uint32_t kind)
{
    // Takes the first slot whose socket is 0. Zero is the mark of a free slot, so a socket
    // numbered 0 must not be stored. The range lowest..highest is widened to take in the new slot,
    // and -1 means that all slots are taken. Interest starts at 0: select does not watch the
    // socket until the caller has registered its session and sets the read bit.
    for (uint32_t i = 0; i < kSlots; ++i) {
        if (sockets[i] == 0) {
            sockets[i] = socket;
            kinds[i] = kind;
            interest[i] = 0;
            int32_t at = static_cast<int32_t>(i);
            if (at < lowest)
                lowest = at;
            if (at > highest)
                highest = at;
            return at;
        }
    }
    return -1;
}

// Searches only lowest..highest, outside which no slot is in use. Returns -1 if the socket has no
// slot; the first test covers the empty table, where lowest is greater than highest.
int32_t TelnetModule::Impl::SlotOf(int32_t socket) const
{
    if (lowest > highest)
        return -1;
    for (int32_t i = lowest; i <= highest; ++i)
        if (sockets[i] == socket)
            return i;
    return -1;
}

// Clears a slot and draws the range in to the next used slot. With slots 0, 2 and 5 in use,
// freeing 5 moves highest down to 2, and freeing 0 then moves lowest up to 2. A slot freed in the
// middle stays as a gap, which AddSlot fills first if it is the lowest free one. The index must
// come from AddSlot or SlotOf and not be -1.
void TelnetModule::Impl::FreeSlot(int32_t index)
{
    sockets[index] = 0;
    kinds[index] = 0;
    interest[index] = 0;
    if (index == lowest) {
        while (lowest <= highest && sockets[lowest] == 0)
            ++lowest;
    }
    if (index == highest) {
        while (highest >= lowest && highest > 0 && sockets[highest] == 0)
            --highest;
    }
    // The table is empty: the two start values come back, so that the comparisons in AddSlot set
    // both ends from the next slot that is taken.
    if (lowest > highest) {
        lowest = 2147483647;
        highest = 0;
    }
}

// Removes the socket from the slots and the lookup table before it closes it, because the system
// may hand out the same number again as soon as it is closed. A step that fails is reported and
// the others still run. Socket 0 means there was no connection. The session record itself is left
// to the caller.
void TelnetModule::Impl::tcp_close_connection(int32_t socket)
{
    if (socket == 0)
        return;
    int32_t slot = SlotOf(socket);
    if (slot < 0)
        m->Trace(0, "Socket not found!");
    else
        FreeSlot(slot);
    if (lookup->Remove(static_cast<uint32_t>(socket)) != 0)
        m->Trace(0, "Session Delete Failed");
    if (netsock_close(socket) != 0)
        m->Trace(0, "Error closing socket (%d)", tel_lastSocketError());
}

// ---------------------------------------------------------------------------------------------------- sessions

TcpSession* TelnetModule::Impl::NewRecord(uint16_t terminal, uint8_t session)
{
    // The zeroed memory is part of the contract: no socket, no host name, no pending queue,
    // counters and flags at 0. FreeRecord can therefore take a record that was only partly set up.
    // The record is in no list yet.
    TcpSession* s = static_cast<TcpSession*>(std::calloc(1, sizeof(TcpSession)));
    if (!s) {
        Fatal("Session Alloc Failure: %d\n", terminal);
        return nullptr;
    }
    // Holds the received bytes that rec_telnet could not use yet, so that a telnet sequence split
    // over two reads can be completed.
    s->remainder = ByteBuffer_New(&kRemainderPolicy, 0);
    if (!s->remainder) {
        Fatal("Tel Memory Allocation failure: %d\n", terminal);
        std::free(s);
        return nullptr;
    }
    s->terminal = terminal;
    s->session = session;
    return s;
}

// Releases the record and what it owns, but neither closes its socket nor takes it out of the
// list; both must be done before. The two engine counters are lowered first, while the queue can
// still be asked if it holds bytes: FlushPending skips its walk when both are 0.
void TelnetModule::Impl::FreeRecord(TcpSession* s)
{
    if (s->pending && !s->pending->Empty() && pendingSessions > 0)
        --pendingSessions;
    if (s->sendBroken && brokenSessions > 0)
        --brokenSessions;
    delete s->pending;
    ByteBuffer_Free(s->remainder);
    std::free(s->hostName);
    std::free(s);
}

// Gives the smallest unused number from 1 to 127, or 0 if the terminal has no record or has
// reached maxSessions. With sessions 1 and 3 open and a maximum of 4 the answer is 2. The search
// starts behind the own record, whose number 0 is thus free to mean "none".
uint8_t TelnetModule::Impl::LowestFreeSession(uint16_t terminal) const
{
    TcpSession* own = Own(terminal);
    if (!own || own->userSessCount >= maxSessions)
        return 0;
    for (unsigned n = 1; n <= 127; ++n) {
        bool used = false;
        for (TcpSession* s = own->next; s; s = s->next)
            if (s->session == n)
                used = true;
        if (!used)
            return static_cast<uint8_t>(n);
    }
    return 0;
}

// Makes a user session (type 1) and counts it for the terminal at once, although it is not in the
// list yet. A caller that gives up before Insert must lower userSessCount again, as the failure
// path of sess_conn does. The options start as a copy of the template given at initialisation.
TcpSession* TelnetModule::Impl::init_sess(uint16_t terminal, uint8_t session)
{
    TcpSession* own = Own(terminal);
    TcpSession* s = NewRecord(terminal, session);
    if (!s)
        return nullptr;
    ++own->userSessCount;
    s->type = 1;
    s->state = TEL_STATE_CLOSE;
    s->options = optionTemplate;
    return s;
}

// Puts the session directly behind the own record, which must stay the head: loops over user
// sessions start at own->next. The count is not touched, since init_sess has already raised it.
void TelnetModule::Impl::Insert(TcpSession* s)
{
    TcpSession* own = Own(s->terminal);
    s->next = own->next;
    own->next = s;
}

// Walks the links rather than the records, so the first user session needs no special case. A
// session that is not in the list is left as it is.
void TelnetModule::Impl::Unlink(TcpSession* s)
{
    TcpSession* own = Own(s->terminal);
    for (TcpSession** p = &own->next; *p; p = &(*p)->next) {
        if (*p == s) {
            *p = s->next;
            s->next = nullptr;
            return;
        }
    }
}

// TEL_ACTIVE_SESSION is a request for whichever record is active, not a number to search for. The
// search includes the own record, so session 0 finds it and a caller that wants a user session
// must test for that.
TcpSession* TelnetModule::Impl::Find(uint16_t terminal, uint8_t session)
{
    if (!ValidTerminal(terminal))
        return nullptr;
    if (session == TEL_ACTIVE_SESSION)
        return Active(terminal);
    for (TcpSession* s = Own(terminal); s; s = s->next)
        if (s->session == session)
            return s;
    return nullptr;
}

// Returns the first active record, starting at the own one. If none is active, the own record is
// made active and returned, so the result is null only for a terminal without a record. The call
// can therefore change state, although it looks like a query.
TcpSession* TelnetModule::Impl::Active(uint16_t terminal)
{
    TcpSession* own = Own(terminal);
    if (!own)
        return nullptr;
    for (TcpSession* s = own; s; s = s->next)
        if (s->state == TEL_STATE_ACTIVE)
            return s;
    m->Trace(0, "No active session for T%d\n", terminal);
    own->state = TEL_STATE_ACTIVE;
    return own;
}

// Moves the active mark: the former holder drops to Estab and stays connected. The owner is told
// only when a user session becomes active; a switch to the own record, as in StartNetworkThread,
// is silent.
void TelnetModule::Impl::sess_on(TcpSession* s)
{
    TcpSession* previous = Active(s->terminal);
    if (previous == s)
        return;
    if (previous)
        previous->state = TEL_STATE_ESTAB;
    s->state = TEL_STATE_ACTIVE;
    if (s->type == 1)
        m->m_owner->OnActiveSessionChanged(s->terminal, s->session);
}

// Carries out a change of state with its messages and owner calls. Close and HClose free the
// record, so the caller must not use s afterwards; to find out if it still exists, look it up
// again by terminal and number. Requests for the own record are ignored, which keeps the head of
// each list in place.
void TelnetModule::Impl::sess_set(TcpSession* s, uint16_t state)
{
    if (s->session == 0)
        return;
    // Copied because the owner calls at the end of a close need them after the record has been
    // freed.
    const uint16_t terminal = s->terminal;
    const uint8_t number = s->session;
    TcpSession* own = Own(terminal);
    switch (state) {
    case TEL_STATE_CLOSE:
    case TEL_STATE_HCLOSE: {
        // Kept from before the flag is cleared: OnSessionClosed receives the old value.
        const uint32_t autoFlag = s->autoFlag;
        if (s->autoFlag) {
            s->autoFlag = 0;
            m->m_owner->SetTerminalFlag(terminal, 0);
        }
        // The own record takes over before the closing message and the final owner calls, so a
        // search for the active session made from them no longer leads to the session that is
        // going.
        s->state = TEL_STATE_ESTAB;
        own->state = TEL_STATE_ACTIVE;
        if (state == TEL_STATE_CLOSE) {
            m->messageToTerminal(terminal, "[Session closed]\n");
        } else if (s->deviceName.nameInUse) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "Terminal %d: Device Name not available, please contact System Administrator", terminal);
            m->Trace(64, "%s\n", text);
            m->messageToTerminal(terminal, text);
        } else {
            m->messageToTerminal(terminal, "[Host closed session]\n");
        }
        // The order matters: the connection is closed while the record still holds its socket,
        // then the record leaves the list, then it is freed. The owner is called last, when list,
        // count and tables agree again.
        tcp_close_connection(s->socket);
        --own->userSessCount;
        if (own->lastSession == number)
            own->lastSession = 0;
        Unlink(s);
        FreeRecord(s);
        // Only a close from the host's side also changes the control state; a close asked for
        // locally does not.
        if (state == TEL_STATE_HCLOSE)
            m->m_owner->SetControlState(terminal, 1);
        m->m_owner->OnSessionClosed(terminal, number, autoFlag);
        m->m_owner->OnActiveSessionChanged(terminal, number);
        return;
    }
    case TEL_STATE_CONN: {
        TcpSession* previous = Active(terminal);
        if (previous && previous != s)
            previous->state = TEL_STATE_ESTAB;
        s->state = TEL_STATE_ACTIVE;
        // Set only on this path, which outgoing sessions take. Accept asks for Telnet directly, so
        // an accepted session keeps the 0 from its creation.
        s->autoFlag = m->m_owner->UsesControlSession(terminal) ? 1 : 0;
        int32_t slot = SlotOf(s->socket);
        if (slot < 0) {
            m->Trace(0, "sess_set: invalid socket position");
            return;
        }
        // Still connecting: OnSessionConnected has to wait. CompleteConnect or PollConnects asks
        // for Telnet once the connect succeeds. A connect that succeeded at once has no pending
        // bit and falls through to the same step.
        if (kinds[slot] & SLOT_CONNECT_PENDING)
            return;
        [[fallthrough]];
    }
    case TEL_STATE_TELNET: {
        m->m_owner->OnSessionConnected(terminal, number);
        if (s->autoFlag)
            m->m_owner->SetTerminalFlag(terminal, 1);
        TcpSession* previous = Active(terminal);
        if (previous && previous != s)
            previous->state = TEL_STATE_ESTAB;
        s->state = TEL_STATE_ACTIVE;
        return;
    }
    case TEL_STATE_ACTIVE:
        sess_on(s);
        return;
    default:
        s->state = state;
        return;
    }
}

// ---------------------------------------------------------------------------------------------------- engine

TelnetModule::TelnetModule(telnetInterface* owner)
    : m_impl(new (std::nothrow) Impl(this)), m_owner(owner), m_output(nullptr), m_traceMask(0), m_traceTerminal(0),
      m_terminalCount(0)
{
}

TelnetModule::~TelnetModule()
{
    if (!m_impl)
        return;
    Impl& d = *m_impl;
    // Turned off first, so that IsReady answers false while the engine is being taken down.
    d.ready = false;
    if (!EndNetworkThread()) {
        // Its owner should not have destroyed it: what the left thread uses is not freed under it.
        d.Print("\nTelnet Network Thread left running; the engine is not freed\n");
        return;
    }
    delete d.hosts;
    delete d.resolver;
    delete d.hostConfig;
    if (d.terminals) {
        for (uint16_t t = 0; t < m_terminalCount; ++t) {
            TcpSession* s = d.terminals[t];
            // The sockets are closed directly and not through sess_set, so no message or owner
            // call is made during destruction. The next pointer is read before its record is
            // freed.
            while (s) {
                TcpSession* next = s->next;
                if (s->socket)
                    netsock_close(s->socket);
                d.FreeRecord(s);
                s = next;
            }
        }
        std::free(d.terminals);
    }
    delete d.lookup;
    std::free(d.interest);
    std::free(d.kinds);
    std::free(d.sockets);
    std::free(d.recv);
    std::free(d.neg);
    std::free(d.send);
    std::free(d.user);
    delete m_impl;
}

// Asks the network thread to end and waits up to 2000 ms. Returns true if there is no thread or it
// has ended. On false the handle is kept, so a later call waits again and StartNetworkThread does
// not start a second thread beside the first.
bool TelnetModule::EndNetworkThread()
{
    if (!m_impl || !m_impl->thread)
        return true;
    Impl& d = *m_impl;
    d.stop = true;
    if (!osl_JoinThread(d.thread, kStopWaitSteps * kStopStepMs, d.threadName))
        return false;
    osl_CloseHandle(d.thread);
    d.thread = nullptr;
    return true;
}

bool TelnetModule::IsReady() const { return m_impl && m_impl->ready; }

// Also true if the engine's inner object could not be allocated. Before initialisation neither
// this nor IsReady is true.
bool TelnetModule::HasFailed() const { return !m_impl || m_impl->failed; }

// Opens the listening socket of one terminal on listenPortBase + terminal: base 2000 and terminal
// 5 give port 2005. A failure is printed and leaves this terminal without a listener; the start of
// the others goes on.
void TelnetModule::Impl::OpenListener(uint16_t terminal)
{
    int32_t sock = 0;
    if (netsock_socket(&sock, 0) != 0) {
        Print("\nCould not open socket! [%d]\n", tel_lastSocketError());
        return;
    }
    if (netsock_set_nonblocking(sock) != 0)
        Print("\nCould not set socket as non-blocking");
    uint8_t address[NETSOCK_SOCKADDR_LENGTH];
    uint32_t port = listenPortBase + terminal;
    if (netsock_make_sockaddr(0, 0, port, address, sizeof address) != 0 ||
        netsock_bind(sock, address, sizeof address) != 0 || netsock_listen(sock, 1) != 0) {
        Print("Listen Error on Port: %d", port);
        netsock_close(sock);
        return;
    }
    uint8_t peer[NETSOCK_SOCKADDR_LENGTH];
    uint32_t peerLength = sizeof peer;
    int32_t accepted = 0;
    if (netsock_accept(sock, peer, &peerLength, &accepted) == 0 && accepted)
        netsock_close(accepted);  // nobody can be waiting yet; "would block" is the normal outcome
    TcpSession* own = Own(terminal);
    int32_t slot = AddSlot(sock, SLOT_LISTEN);
    if (slot < 0) {
        Print("Out of socket space in array!");
        netsock_close(sock);
        return;
    }
    own->socket = sock;
    // Registered as session 0, so an event on the listener leads NetCom to the terminal's own
    // record, and the slot's SLOT_LISTEN kind then sends it to Accept.
    lookup->Insert(static_cast<uint32_t>(sock), terminal, 0);
    interest[slot] = kInterestRead;
}

// Builds the engine in stages: slot arrays and buffers, lookup table, host names, then one own
// record per terminal with its listener if it has one. A stage that fails prints, sets failed and
// returns, so ready stays false and StartNetworkThread refuses. What was allocated until then is
// freed by the destructor.
void TelnetModule::initialize_telnet_module(const telOption& optionTemplate, uint8_t hostNumber,
                                            uint16_t terminalCount, int8_t maximumSessions,
                                            uint16_t firstListenTerminal, uint16_t lastListenTerminal,
                                            uint32_t listenPortBase, uint32_t localPortBase, uint32_t localAddress,
                                            uint32_t defaultRemotePort, uint8_t traceMask, uint16_t traceTerminal,
                                            uint32_t negotiateFirst)
{
    if (!m_impl) {
        std::printf("\n*** FATAL ***\nInit Memory Allocation: %d\n", 0);
        return;
    }
    Impl& d = *m_impl;
    if (d.terminals)
        return;  // initialised once
    m_traceMask = traceMask;
    m_traceTerminal = traceTerminal;
    d.hostNumber = hostNumber;
    m_terminalCount = terminalCount;
    d.negotiateFirst = negotiateFirst;

    d.interest = static_cast<uint32_t*>(std::calloc(kSlots, sizeof(uint32_t)));
    d.kinds = static_cast<uint32_t*>(std::calloc(kSlots, sizeof(uint32_t)));
    d.sockets = static_cast<int32_t*>(std::calloc(kSlots, sizeof(int32_t)));
    if (!d.interest || !d.kinds || !d.sockets)
        return d.FailStart("\n***Socket arrays allocation failure");
    d.recv = static_cast<uint8_t*>(std::malloc(kBufferSize));
    d.neg = static_cast<uint8_t*>(std::malloc(kBufferSize));
    d.send = static_cast<uint8_t*>(std::malloc(kBufferSize));
    // Sized for the largest block that process_recv hands to rec_telnet, not just for one read,
    // since bytes kept from earlier reads come before the new ones.
    d.user = static_cast<uint8_t*>(std::malloc(kBlockMax));
    if (!d.recv || !d.neg || !d.send || !d.user)
        return d.FailStart("\nBuffer Allocation Error");
    d.sendCapacity = kBufferSize;
    d.negOut = {d.neg, 0, kBufferSize, 0};
    // Start values for an empty range, the same that FreeSlot restores.
    d.lowest = 2147483647;
    d.highest = 0;

    d.lookup = new (std::nothrow) SocketLookupTable(static_cast<int32_t>(kSlots));
    if (!d.lookup || !d.lookup->Valid())
        return d.FailStart("\nLookUp Table Error!");

    d.listenPortBase = listenPortBase;
    // Zero and negative values both mean 127, which is also the highest number that
    // LowestFreeSession tries.
    d.maxSessions = maximumSessions == 0 ? 127 : maximumSessions;
    if (d.maxSessions < 0)
        d.maxSessions = 127;
    d.localPortBase = localPortBase;
    d.localAddress = localAddress;
    d.defaultRemotePort = defaultRemotePort;

    netsock_startup();
    bool localOnly = false;
    bool useNameServer = true;
    cfg_getBoolByText("protocols.tcpip.localOnly", &localOnly);
    cfg_getBoolByText("protocols.tcpip.dns.useNameServer", &useNameServer);
    d.localOnly = localOnly ? 1 : 0;
    d.hostConfig = new (std::nothrow) CfgHostTable("protocols.tcpip.hosttable");
    if (!d.hostConfig)
        return d.FailStart("\nHost Table Configuration object not allocated");
    // The full DNS lookup is used only if the configuration allows both outside hosts and a name
    // server; otherwise the base class stands in, so HostTable has a resolver in either case.
    d.resolver = (!localOnly && useNameServer) ? new (std::nothrow) DnsLookup() : new (std::nothrow) DnsLookupBase();
    if (!d.resolver)
        return d.FailStart("\nDNS Lookup object not allocated");
    d.hosts = new (std::nothrow) HostTable(d.resolver, d.hostConfig, true);
    if (!d.hosts)
        return d.FailStart("\nHost table object not allocated");

    d.optionTemplate = optionTemplate;
    // At least one element is asked for, because calloc may answer a size of zero with null, which
    // would be taken for a lack of memory.
    d.terminals = static_cast<TcpSession**>(std::calloc(terminalCount ? terminalCount : 1, sizeof(TcpSession*)));
    if (!d.terminals)
        return d.FailStart("Init Memory Allocation: %d\n", terminalCount);
    for (int i = 0; i < 3; ++i)
        d.screenInUse[i] = 0;

    for (uint16_t t = 1; t <= terminalCount; ++t) {
        // The own record, session 0, heads the list and starts as the active one, so the terminal
        // has an active record before any connection exists. Terminals count from 1, the array
        // from 0.
        TcpSession* own = d.NewRecord(t, 0);
        if (!own)
            return d.FailStart("Init Memory Allocation: %d\n", t);
        own->type = 0;
        own->state = TEL_STATE_ACTIVE;
        own->negotiated = 1;
        d.terminals[t - 1] = own;
        // The base must put the first listening port above 1024: with first terminal 1 it has to
        // be at least 1024 (port 1025), with first terminal 10 at least 1033 (port 1043). A base
        // of 0 fails the test and so turns listening off.
        if (listenPortBase >= static_cast<uint32_t>(firstListenTerminal) + 1023u && t >= firstListenTerminal &&
            t <= lastListenTerminal)
            d.OpenListener(t);
    }
    // Set before the owner is called below, so that IsReady already answers true in those calls.
    d.ready = true;
    if (m_owner->ControlSessionsEnabled()) {
        for (uint16_t t = 1; t <= terminalCount; ++t) {
            // Reports the end of an automatic session that never existed (session 0, flag 1), in
            // the same form as sess_set does after a real one, once for each terminal.
            m_owner->OnSessionClosed(t, 0, 1);
            // Spreads the calls over time: half a second after every tenth terminal, but not after
            // the last. With 25 terminals it waits after 10 and 20; with 20 terminals only after
            // 10.
            if (t % 10 == 0 && t < terminalCount)
                osl_Sleep(500);
        }
    }
}

// Returns 0 if the thread was started or is already there, and 1 if the engine is not ready or the
// start failed. The terminals are reset before the start, while no network thread works on the
// sessions.
int TelnetModule::StartNetworkThread()
{
    if (!m_impl || !m_impl->ready)
        return 1;
    Impl& d = *m_impl;
    if (d.thread)
        return 0;
    for (uint16_t t = 1; t <= m_terminalCount; ++t) {
        messageToTerminal(t, "Telnet Session Reset\n");
        TcpSession* own = d.Own(t);
        if (own && d.Active(t) != own)
            d.sess_on(own);
    }
    std::snprintf(d.threadName, sizeof d.threadName, "NetComT%d", d.hostNumber);
    // EndNetworkThread leaves stop set, so it is cleared here to let a new thread run after an
    // earlier one has ended.
    d.stop = false;
    // Set before the start and taken back on failure. If it were set afterwards, a thread that
    // ended quickly could clear it first and the flag would then stay true.
    d.threadRunning = true;
    if (osl_StartThread(d.threadName, 0, kThreadStack, 0, &Impl::NetComEntry, &d, &d.thread) != OSL_OK) {
        d.threadRunning = false;
        d.thread = nullptr;
        d.Print("Error Spawning Network Thread for host %d\n", d.hostNumber);
        return 1;
    }
    return 0;
}

unsigned long __stdcall TelnetModule::Impl::NetComEntry(void* parameter)
{
    Impl* d = static_cast<Impl*>(parameter);
    d->NetCom();
    d->threadRunning = false;
    return 0;
}

// The thread's loop: sleep, take the host lock, retry connects once a second, flush pending
// output, select, and serve the sockets that are ready. The lock is held for the whole pass,
// including up to 20 ms in select; the 20 ms sleep before it is when others can get the lock. Each
// way out of a pass after the lock was taken must give it back.
void TelnetModule::Impl::NetCom()
{
    uint32_t* activity = static_cast<uint32_t*>(std::calloc(kSlots, sizeof(uint32_t)));
    if (!activity) {
        Fatal("\n***Socket activity array allocation failure");
        return;
    }
    uint32_t noted = osl_ClockToMs(osl_Clock());
    while (!stop) {
        osl_Sleep(kPassSleepMs);
        // Tested again after the sleep, so that a stop does not have to wait for the lock and one
        // more pass.
        if (stop)
            break;
        // A lock that cannot be had now (its holder has been reported) costs this pass only.
        if (!m->m_owner->TakeHostLock("Telnet Network Thread"))
            continue;
        // Select gets a copy, because it replaces the interest bits with the events it found.
        std::memcpy(activity, interest, kSlots * sizeof(uint32_t));
        uint32_t now = osl_ClockToMs(osl_Clock());
        if (now - noted >= 1000) {
            PollConnects();
            noted = now;
            // PollConnects may have closed sessions and cleared their slots, so the copy is taken
            // afresh.
            std::memcpy(activity, interest, kSlots * sizeof(uint32_t));
        }
        FlushPending();
        uint32_t ready = 0;
        // Select is given the arrays from slot 0, so the count runs up to highest even if the
        // first slots are free. With used slots 2 and 5 it is 6.
        uint32_t count = lowest <= highest ? static_cast<uint32_t>(highest + 1) : 0;
        if (count == 0) {
            m->m_owner->GiveHostLock("Telnet Network Thread");
            continue;
        }
        // A failed select counts as nothing ready; the next pass tries again.
        if (netsock_select(sockets, activity, count, kSelectWaitMs, &ready) != 0)
            ready = 0;
        for (int32_t i = lowest; i <= highest && ready > 0; ++i) {
            // Interest is read from the live array, not the copy: a session closed earlier in this
            // pass has had its bit cleared, and its old event is passed over.
            if (!(interest[i] & kInterestRead) || activity[i] == 0)
                continue;
            if (!(activity[i] & NETSOCK_READ)) {
                m->Trace(0, "\nUnknown Event on Socket [%d]", sockets[i]);
                continue;
            }
            --ready;
            uint16_t terminal = 0;
            uint8_t number = 0;
            int32_t sock = sockets[i];
            // The session is found by number through the tables at each event rather than kept
            // with the slot, so a freed record cannot be reached from here.
            if (lookup->Lookup(static_cast<uint32_t>(sock), &terminal, &number) != 0) {
                m->Trace(0, "session lookup error");
                continue;
            }
            TcpSession* s = Find(terminal, number);
            if (!s) {
                m->Trace(0, "No Session for T%u/S%d [Sckt=%u/ArrayOffset=%d]", terminal, number, sock, i);
                // A socket without a session would be reported again on each pass as long as input
                // waits, so it is closed.
                tcp_close_connection(sock);
                continue;
            }
            if (kinds[i] & SLOT_CONNECT_PENDING)
                CompleteConnect(s, i);
            else if (kinds[i] & SLOT_LISTEN)
                Accept(terminal, i);
            else
                process_recv(s);
        }
        m->m_owner->GiveHostLock("Telnet Network Thread");
    }
    std::free(activity);
}

// Repeats the connect on the waiting socket, and a result of 0 counts as connected. Otherwise
// nothing changes here: the slot stays pending, and PollConnects does the counting and gives up in
// the end.
void TelnetModule::Impl::CompleteConnect(TcpSession* s, int32_t slot)
{
    if (netsock_connect(s->socket, s->hostAddress, static_cast<uint32_t>(s->hostAddressLength)) == 0) {
        m->Trace(64, "Connection Established [SK%d]", s->socket);
        // Without this, NetCom would take the first data from the host for another connect event
        // and not call process_recv.
        kinds[slot] &= ~SLOT_CONNECT_PENDING;
        sess_set(s, TEL_STATE_TELNET);
    }
}

// Repeats each pending connect, about once a second. The counter starts at 1 and a failed try adds
// 1, so after 29 failures it stands at 30 and the next round closes the session with a message.
// The range ends are read afresh in each step, since a close can change them.
void TelnetModule::Impl::PollConnects()
{
    if (lowest > highest)
        return;
    for (int32_t i = lowest; i <= highest; ++i) {
        if (!(kinds[i] & SLOT_CONNECT_PENDING))
            continue;
        uint16_t terminal = 0;
        uint8_t number = 0;
        TcpSession* s = nullptr;
        if (lookup->Lookup(static_cast<uint32_t>(sockets[i]), &terminal, &number) == 0)
            s = Find(terminal, number);
        if (!s) {
            m->Trace(0, "Null Session for connection [T%d S%d]", terminal, number);
            tcp_close_connection(sockets[i]);
            continue;
        }
        if (s->connectAttempts == 0) {
            // A counter of 0 means that sess_conn found the connect still in progress; it gets a
            // short moment before the first retry.
            osl_Sleep(30);
            s->connectAttempts = 1;
        }
        if (s->connectAttempts < kConnectPolls) {
            if (netsock_connect(s->socket, s->hostAddress, static_cast<uint32_t>(s->hostAddressLength)) == 0) {
                m->Trace(64, "Connection Established [SK%d]", s->socket);
                kinds[i] &= ~SLOT_CONNECT_PENDING;
                sess_set(s, TEL_STATE_TELNET);
            } else if (tel_lastSocketError() == 10036) {
                kinds[i] &= ~SLOT_CONNECT_PENDING;
                s->connectAttempts = 0;
                m->Trace(64, "\nDelayed Connect (SK%d)", s->socket);
            } else {
                ++s->connectAttempts;
            }
        } else {
            m->messageToTerminal(terminal, "Connection Failed\n");
            // Frees the session, so s is not used after it.
            sess_set(s, TEL_STATE_CLOSE);
        }
    }
}

// Takes one waiting connection and makes a user session of it. The slot is taken first, then the
// session number, then the record, and a failure gives back what was taken before it. The listener
// stays in its own slot and can accept the next one.
void TelnetModule::Impl::Accept(uint16_t terminal, int32_t slot)
{
    uint8_t peer[NETSOCK_SOCKADDR_LENGTH] = {};
    uint32_t peerLength = sizeof peer;
    int32_t sock = 0;
    if (netsock_accept(sockets[slot], peer, &peerLength, &sock) != 0 || sock == 0) {
        m->Trace(0, "\nAccept Error: invalid socket (T%d) %s", terminal, tel_socketErrorText(tel_lastSocketError()));
        return;
    }
    int32_t at = AddSlot(sock, 0);
    if (at < 0) {
        m->Trace(0, "No space available in socket ID array!");
        netsock_close(sock);
        return;
    }
    netsock_set_nonblocking(sock);
    netsock_set_linger(sock, 1, 10);
    netsock_set_nodelay(sock);
    // The maximum counts accepted and outgoing sessions together. 0 means that none is free: the
    // caller is disconnected and the terminal gets a message.
    uint8_t number = LowestFreeSession(terminal);
    if (number == 0) {
        m->messageToTerminal(terminal, "Maximum Number of Sessions Exceeded\n");
        FreeSlot(at);
        netsock_close(sock);
        return;
    }
    TcpSession* s = init_sess(terminal, number);
    if (!s) {
        FreeSlot(at);
        netsock_close(sock);
        return;
    }
    s->socket = sock;
    std::memcpy(s->hostAddress, peer, sizeof peer);
    s->hostAddressLength = static_cast<int16_t>(sizeof peer);
    uint32_t address = 0, length = 0, port = 0;
    if (netsock_parse_sockaddr(peer, sizeof peer, &address, &length, &port) == 0)
        s->port = port;
    // The lookup entry and the list entry must both exist before the session is announced, because
    // NetCom and Find reach it through them.
    lookup->Insert(static_cast<uint32_t>(sock), terminal, number);
    Insert(s);
    // The connection is already up, so the Conn step is skipped and the owner hears of it at once.
    sess_set(s, TEL_STATE_TELNET);
    interest[at] = kInterestRead;
}

// Reads once and adds the bytes to what the session still holds, then lets rec_telnet work through
// the whole in rounds. In a round the negotiation replies go out first, and then the user data
// goes to the owner. Anything unfinished stays in the remainder for the next read. The session can
// be closed on several paths, and each of them returns at once.
void TelnetModule::Impl::process_recv(TcpSession* s)
{
    uint32_t count = 0;
    int rc = netsock_recv(s->socket, recv, kBufferSize, 0, &count);
    if (rc != 0 || count == 0) {
        int32_t error = tel_lastSocketError();
        ++s->emptyReceives;
        // An error such as 10054 (reset) ends the session at once. Other empty reads, including a
        // read of 0 bytes without an error, end it at the third in a row.
        if ((rc != 0 && ClosingError(error)) || s->emptyReceives >= kEmptyReceivesToClose) {
            m->Trace(64, "Receive on T%d S%d ends the session: %s\n", s->terminal, s->session,
                     tel_socketErrorText(rc != 0 ? error : 0));
            sess_set(s, TEL_STATE_HCLOSE);
        }
        return;
    }
    // Only empty reads in a row count; a single byte received starts the count again.
    s->emptyReceives = 0;
    recvLength = count;
    if (!ByteBuffer_Insert(s->remainder, ByteBuffer_Length(s->remainder), recv, count)) {
        Fatal("Alloc failure: %d\n", s->terminal);
        sess_set(s, TEL_STATE_HCLOSE);
        return;
    }
    // The owner call below may free the session, so the later check must not read these from s.
    const uint16_t terminal = s->terminal;
    const uint8_t number = s->session;
    while (true) {
        uint32_t length = ByteBuffer_Length(s->remainder);
        // The user buffer holds kBlockMax bytes, so a longer remainder must not reach rec_telnet.
        // This also ends a session whose host sends a sequence that does not come to an end.
        if (length > kBlockMax) {
            m->Trace(0, "rec_telnet error: %s", oslStatusName(OSL_OUT_OF_SPACE));
            sess_set(s, TEL_STATE_HCLOSE);
            return;
        }
        telReceiveResult result{};
        telNegotiationSession ns = Negotiation(s);
        negOut.length = 0;
        oslStatus st = rec_telnet(ByteBuffer_Data(s->remainder), length, user, &negOut, ns, &result);
        if (st != OSL_OK && st != OSL_REACHED_LIMIT) {
            m->Trace(0, "rec_telnet error: %s", oslStatusName(st));
            sess_set(s, TEL_STATE_HCLOSE);
            return;
        }
        // Removed before the owner is called, so the bytes are not parsed twice. What was not
        // consumed moves to the front and waits for more input.
        ByteBuffer_Delete(s->remainder, 0, result.consumed);
        if (m->m_traceMask & TEL_TRACE_TO_EMULATION) {
            Print("[Recvd:%d, Negod:%d, Output:%d UserLen:%d,%s]\n", count, negOut.length,
                  ByteBuffer_Length(s->remainder), result.userLength, result.eorSeen ? "IAC_EOR" : "No EOR");
            Dump(user, result.userLength);
        }
        // With negotiateFirst set, tel_nego is called in each round until it marks the session as
        // negotiated; without it the session counts as negotiated from its first round.
        if (negotiateFirst && !s->negotiated)
            tel_nego(ns, &s->negotiated, &negOut);
        else
            s->negotiated = 1;
        if (negOut.length) {
            if (m->m_traceMask & TEL_TRACE_TO_HOST)
                Dump(neg, negOut.length);
            if (tcp_send_data(s, neg, negOut.length) != 0) {
                negOut.length = 0;
                sess_set(s, TEL_STATE_HCLOSE);
                return;
            }
            negOut.length = 0;
        }
        // An end of record is passed on even without data, so an empty record still reaches the
        // owner.
        if (result.userLength || result.eorSeen) {
            s->options.negotiationCount = 0;
            bool active = Active(terminal) == s;
            m->m_owner->OnHostData(terminal, number, user, result.userLength, result.eorSeen ? 1 : 0, active ? 1 : 0);
            // The callback may have closed the session.
            if (Find(terminal, number) != s)
                return;
        }
        // OSL_REACHED_LIMIT means that rec_telnet stopped with more to do, and another round
        // follows. OSL_OK means that the rest, if there is any, needs further input.
        if (st != OSL_REACHED_LIMIT)
            break;
    }
}

// Sends a block in order, or queues what the socket does not take. Returns 0 if the block was sent
// or queued in full, and 1 if it was refused or failed. A caller must not repeat a block that was
// answered with 0, even though part of it may still be waiting for FlushPending.
int TelnetModule::Impl::tcp_send_data(TcpSession* s, const uint8_t* data, uint32_t length)
{
    sendLength = 0;
    if (length == 0)
        return 0;
    const bool waiting = s->pending && !s->pending->Empty();
    const uint32_t room = waiting ? s->pending->Room() : RmanSendQueue::CAPACITY;
    // Tested before the first byte goes out, so a refusal leaves the stream whole: with 100 bytes
    // of room, a block of 150 is turned away complete and not cut.
    if (length > room) {
        m->Trace(0, "Send Error on socket [T=%u]: %u bytes do not fit beside the %u pending", s->terminal, length,
                 waiting ? s->pending->Length() : 0u);
        return 1;
    }
    uint32_t done = 0;
    // Older bytes go first: a block behind them only queues.
    while (!waiting && done < length) {
        uint32_t sent = 0;
        if (netsock_send(s->socket, data + done, length - done, 0, &sent) != 0) {
            m->Trace(0, "Send Error on socket [T=%u]: Could not send data %s", s->terminal,
                     tel_socketErrorText(tel_lastSocketError()));
            return 1;
        }
        if (sent == 0)
            break;  // would block: the rest waits
        done += sent;
    }
    if (done == length)
        return 0;
    if (!s->pending)
        s->pending = new (std::nothrow) RmanSendQueue();
    if (!s->pending || s->pending->Append(data + done, length - done) != OSL_OK) {
        // Part of the block may be on the wire: the stream is broken, so the session goes (closed by the
        // network thread: a caller of this may still use the session).
        Fatal("Alloc failure: %d\n", s->terminal);
        if (!s->sendBroken) {
            s->sendBroken = 1;
            ++brokenSessions;
        }
        return 1;
    }
    // Only the change from empty to waiting starts the stall clock and raises the counter; blocks
    // added behind it do neither. FlushPending or FreeRecord lowers the counter again.
    if (!waiting) {
        s->pendingSince = SteadyMs();
        ++pendingSessions;
    }
    return 0;
}

// Sends waiting bytes and closes the sessions that cannot go on: those marked broken, those with a
// send error, and those whose bytes have waited longer than sendStallMs. NetCom calls it on each
// pass, so it returns at once when both counters are 0.
void TelnetModule::Impl::FlushPending()
{
    if ((pendingSessions == 0 && brokenSessions == 0) || !terminals)
        return;
    const uint32_t now = SteadyMs();
    for (uint16_t t = 1; t <= m->m_terminalCount; ++t) {
        TcpSession* own = terminals[t - 1];
        TcpSession* s = own ? own->next : nullptr;
        while (s) {
            if (s->sendBroken) {
                const uint8_t number = s->session;
                sess_set(s, TEL_STATE_HCLOSE);
                if (TcpSession* still = Find(t, number); still && still->sendBroken) {
                    still->sendBroken = 0;  // not closed after all: never looked at again
                    --brokenSessions;
                }
                // The record is gone or the list may have changed, so the walk starts again behind
                // the own record. Clearing the mark above keeps it from meeting the same session
                // forever.
                s = own->next;
                continue;
            }
            if (!s->pending || s->pending->Empty()) {
                s = s->next;
                continue;
            }
            bool failed = false;
            while (!s->pending->Empty()) {
                uint32_t sent = 0;
                if (netsock_send(s->socket, s->pending->Data(), s->pending->Length(), 0, &sent) != 0) {
                    m->Trace(0, "Send Error on socket [T=%u]: Could not send data %s", s->terminal,
                             tel_socketErrorText(tel_lastSocketError()));
                    failed = true;
                    break;
                }
                // The socket is full for now; the rest stays at the front of the queue for the
                // next pass.
                if (sent == 0)
                    break;
                s->pending->Consume(sent);
            }
            if (s->pending->Empty()) {
                --pendingSessions;
                s = s->next;
                continue;
            }
            // The unsigned difference survives the wrap of the tick: now = 5 and pendingSince =
            // 4294967291 give 10 ms.
            if (!failed && now - s->pendingSince < sendStallMs) {
                s = s->next;
                continue;
            }
            if (!failed) {
                // Beyond what every socket buffer holds, nothing for this long: the host has stopped reading.
                m->Trace(0, "Send Error on socket [T=%u]: %u bytes pending for %u ms, the host is not reading",
                         s->terminal, s->pending->Length(), sendStallMs);
            }
            // A close must not wait for the bytes that the host does not take (a lingering close would, with
            // the host lock held): the connection is reset. Closing frees the session and calls the owner,
            // which may change the list: the terminal's list is walked again from its start.
            netsock_set_linger(s->socket, 1, 0);
            const uint8_t number = s->session;
            sess_set(s, TEL_STATE_HCLOSE);
            if (TcpSession* still = Find(t, number); still && still->pending && !still->pending->Empty()) {
                still->pending->Clear();  // not closed after all: its bytes are given up, never sent late
                --pendingSessions;
            }
            s = own->next;
        }
    }
}

uint32_t TelnetModule::PendingBytes(uint16_t terminal, uint8_t session)
{
    if (!m_impl)
        return 0;
    TcpSession* s = m_impl->Find(terminal, session);
    return s && s->pending ? s->pending->Length() : 0;
}

// Sets how long bytes may wait before FlushPending closes their session. With 0, a session that
// still has bytes left after one attempt to send them is closed in that same pass.
void TelnetModule::SetSendStallLimit(uint32_t ms)
{
    if (m_impl)
        m_impl->sendStallMs = ms;
}

// Adds a byte to the shared send buffer, which grows by 256 when full and keeps its size for later
// records. The result of realloc is checked before it is stored, so on failure the old buffer and
// its contents remain valid.
bool TelnetModule::Impl::AppendSend(uint8_t byte)
{
    if (sendLength == sendCapacity) {
        uint8_t* grown = static_cast<uint8_t*>(std::realloc(send, sendCapacity + 256));
        if (!grown) {
            Fatal("Alloc failure: %d\n", sendCapacity);
            return false;
        }
        send = grown;
        sendCapacity += 256;
    }
    send[sendLength++] = byte;
    return true;
}

// ---------------------------------------------------------------------------------------------------- calls in

TcpSession* TelnetModule::FindSession(uint16_t terminal, uint8_t session)
{
    return m_impl ? m_impl->Find(terminal, session) : nullptr;
}

TcpSession* TelnetModule::ActiveSession(uint16_t terminal) { return m_impl ? m_impl->Active(terminal) : nullptr; }

// Opens a session to a host and returns it, or null after a message to the terminal. The connect
// does not block: the session returned may still be connecting, and the network thread finishes or
// abandons it later. A host name is copied and kept for GetSessionHostName.
TcpSession* TelnetModule::sess_conn(uint16_t terminal, uint32_t address, uint32_t port, const char* hostName)
{
    Impl& d = *m_impl;
    if (!d.ValidTerminal(terminal))
        return nullptr;
    uint8_t number = d.LowestFreeSession(terminal);
    if (number == 0) {
        messageToTerminal(terminal, "Maximum Sessions Exceeded\n");
        return nullptr;
    }
    if (address == 0) {
        messageToTerminal(terminal, "Invalid Host Name\n");
        return nullptr;
    }
    TcpSession* s = d.init_sess(terminal, number);
    if (!s) {
        messageToTerminal(terminal, "Unable to open connection\n");
        return nullptr;
    }
    // Undoes init_sess and closes the socket if there is one. It is meant for the time before
    // Insert, so it does not touch the list; a slot that is already taken must be freed by the
    // caller first.
    auto fail = [&](const char* why) -> TcpSession* {
        if (why)
            Trace(0, "%s", why);
        if (s->socket)
            netsock_close(s->socket);
        --d.Own(terminal)->userSessCount;
        d.FreeRecord(s);
        messageToTerminal(terminal, "Unable to open connection\n");
        return nullptr;
    };
    if (hostName) {
        size_t n = std::strlen(hostName);
        s->hostName = static_cast<char*>(std::malloc(n + 1));
        if (!s->hostName) {
            d.Fatal("\nhnam_save: memory allocation");
            return fail(nullptr);
        }
        std::memcpy(s->hostName, hostName, n + 1);
    }
    s->port = port;
    if (netsock_make_sockaddr(address, 4, port, s->hostAddress, sizeof s->hostAddress) != 0)
        return fail("Invalid host address or port");
    s->hostAddressLength = static_cast<int16_t>(sizeof s->hostAddress);
    int32_t sock = 0;
    if (netsock_socket(&sock, 0) != 0 || sock == 0)
        return fail("Could not grab a socket!");
    s->socket = sock;
    if (d.localPortBase && d.localAddress) {
        uint8_t local[NETSOCK_SOCKADDR_LENGTH];
        // Gives each terminal a block of maxSessions ports, one per session number. With base 5000
        // and 4 sessions, terminal 1 session 1 uses 5000, and terminal 3 session 2 uses 5000 + 4 *
        // 2 + 1 = 5009.
        uint32_t localPort = d.localPortBase + static_cast<uint32_t>(d.maxSessions) * (terminal - 1u) + number - 1u;
        if (netsock_make_sockaddr(d.localAddress, 4, localPort, local, sizeof local) != 0 ||
            netsock_bind(sock, local, sizeof local) != 0)
            Trace(0, "Could not bind local port/IP address to socket");
        // The same terminal and session number use the same local port next time. A linger time of
        // 0 resets the connection on close, so the port is not held back in TIME_WAIT.
        netsock_set_linger(sock, 1, 0);
    } else {
        netsock_set_linger(sock, 1, 10);
    }
    netsock_set_nonblocking(sock);
    netsock_set_nodelay(sock);
    int32_t slot = d.AddSlot(sock, 0);
    if (slot < 0)
        return fail("Out of socket space in array!");
    bool connected = netsock_connect(sock, s->hostAddress, sizeof s->hostAddress) == 0;
    if (!connected) {
        // The bit makes sess_set hold back the connected call below and makes NetCom and
        // PollConnects treat the socket as still connecting.
        d.kinds[slot] |= SLOT_CONNECT_PENDING;
        if (tel_lastSocketError() != 10036)
            s->connectAttempts = 1;
    }
    if (d.lookup->Insert(static_cast<uint32_t>(sock), terminal, number) != 0) {
        // Closing the socket alone would leave its number in the slot arrays, so the slot is freed
        // before fail runs.
        d.FreeSlot(slot);
        return fail("Session lookup insert failed");
    }
    d.interest[slot] = kInterestRead;
    // Must come before sess_set, since the session is looked up through the list from then on.
    d.Insert(s);
    if (connected)
        Trace(64, "Connection Established [SK%d]", sock);
    d.sess_set(s, TEL_STATE_CONN);
    return s;
}

// Each close takes the first user session out of the list, so the loop reads own->next again
// instead of following a freed record. The own record remains. Returns 1 only for a terminal that
// is not valid.
int TelnetModule::closeAllUserSessions(uint16_t terminal)
{
    if (!m_impl || !m_impl->ValidTerminal(terminal))
        return 1;
    TcpSession* own = m_impl->Own(terminal);
    while (own->next)
        m_impl->sess_set(own->next, TEL_STATE_CLOSE);
    return 0;
}

// The user session a send goes to, or null after the operation's message. *result is what the caller answers
// when there is none: 1, but 0 for the terminal's own record ("ownRecordResult"), which is never sent to.
TcpSession* TelnetModule::Impl::SendTarget(uint16_t terminal, uint8_t session, const char* operation,
                                           const char* ownRecordText, int ownRecordResult, int* result)
{
    *result = 1;
    if (!ValidTerminal(terminal)) {
        m->Trace(0, "%s: terminal T%d rejected - invalid terminal number", operation, terminal);
        return nullptr;
    }
    TcpSession* s = Find(terminal, session);
    if (!s) {
        m->Trace(0, "%s: no terminal session", operation);
        return nullptr;
    }
    // Tests the record found and not the number passed in, because a request for the active
    // session can also end at the own record.
    if (s->session == 0) {
        m->Trace(0, "%s: %s", operation, ownRecordText);
        *result = ownRecordResult;
        return nullptr;
    }
    return s;
}

// Builds one telnet record in the send buffer and sends it: a header if the session needs one, the
// data with each IAC doubled, and an end-of-record mark if that option is on. Returns 0 if it was
// sent or queued, or if the target is the own record, and 1 otherwise. A secretMask, if given,
// must have as many entries as data.
int TelnetModule::host_deliver(uint16_t terminal, uint8_t session, const uint8_t* data, uint32_t length,
                               const uint8_t* secretMask)
{
    Impl& d = *m_impl;
    int refused = 1;
    TcpSession* s = d.SendTarget(terminal, session, "host_deliver", "invalid session\n", 0, &refused);
    if (!s)
        return refused;
    if ((m_traceMask & TEL_TRACE_TO_HOST) || terminal == m_traceTerminal) {
        // Bytes of fields that do not display (passwords) are never printed.
        d.Print(" '");
        for (uint32_t i = 0; i < length; ++i) {
            if (secretMask && secretMask[i])
                d.Print("**%s", i + 1 < length ? "," : "");
            else
                d.Print("%02x%s", data[i], i + 1 < length ? "," : "");
        }
        d.Print("'\n");
    }
    d.sendLength = 0;
    bool room = true;
    if (length && (s->options.tn3270eFunctions & TN3270E_BOUND)) {
        // A bound TN3270E session gets the five header bytes, all zero, before its data. Data that
        // begins with 2, 0 while the responses function is on brings its own header, and a second
        // one would shift the record.
        bool ownHeader = (s->options.tn3270eFunctions & TN3270E_RESPONSES) && length >= 2 && data[0] == 2 &&
                         data[1] == 0;
        for (int i = 0; i < 5 && !ownHeader; ++i)
            room = room && d.AppendSend(0);
    }
    for (uint32_t i = 0; i < length && room; ++i) {
        room = d.AppendSend(data[i]);
        // A data byte equal to IAC would be read as the start of a command, so it is sent twice:
        // 41 FF 42 goes out as 41 FF FF 42, followed by FF EF if end-of-record is in force.
        if (room && data[i] == tel::IAC)
            room = d.AppendSend(tel::IAC);
    }
    if (room && (s->options.eor & TELOPT_PERFORMED))
        room = d.AppendSend(tel::IAC) && d.AppendSend(tel::EOR);
    if (!room) {
        d.sendLength = 0;  // nothing of a record that could not be built goes out
        return 1;
    }
    return d.tcp_send_data(s, d.send, d.sendLength);
}

// Sends IAC and one command byte, past the send buffer and without doubling. It joins the pending
// queue like other data, so it does not overtake a waiting record. The own record is answered with
// 1 here, whereas host_deliver answers 0.
int TelnetModule::SendNegToHost(uint16_t terminal, uint8_t session, uint8_t command)
{
    Impl& d = *m_impl;
    int refused = 1;
    TcpSession* s = d.SendTarget(terminal, session, "SendNegToHost", "invalid session number", 1, &refused);
    if (!s)
        return refused;
    const uint8_t bytes[2] = {tel::IAC, command};
    return d.tcp_send_data(s, bytes, 2);
}

bool TelnetModule::tcp_isTN3270e(uint16_t terminal, uint8_t session, uint8_t* functions)
{
    if (!m_impl || !m_impl->ValidTerminal(terminal)) {
        Trace(0, "tcp_isTN3270e: terminal T%d rejected - invalid terminal number", terminal);
        return false;
    }
    TcpSession* s = m_impl->Find(terminal, session);
    if (!s) {
        Trace(0, "Send3270eResponseToHost: no terminal session");
        return false;
    }
    // Optional and written only when a session was found; on the other ways out the caller's value
    // is left as it was.
    if (functions)
        *functions = s->options.tn3270eFunctions;
    return tel_isTN3270e(s->options);
}

// Gives the name used for connecting, or else the host's address in dotted form. If the own record
// is the active one and has no name, the answer is an empty string with OSL_OK. The result is cut
// to 255 characters and to the caller's size, and is terminated either way.
oslStatus TelnetModule::GetSessionHostName(uint16_t terminal, char* buffer, uint32_t size)
{
    if (!m_impl || !m_impl->ValidTerminal(terminal) || !buffer || size == 0) {
        Trace(0, "terminal T%d rejected - terminal number out of range", terminal);
        return OSL_BAD_PARAMETER;
    }
    TcpSession* s = m_impl->Active(terminal);
    char text[256] = {};
    if (s->hostName) {
        std::snprintf(text, sizeof text, "%s", s->hostName);
    } else if (s->type == 1) {
        uint32_t address = 0, length = 0, port = 0;
        if (netsock_parse_sockaddr(s->hostAddress, sizeof s->hostAddress, &address, &length, &port) == 0)
            netsock_inet_ntoa(&address, 4, text);
    }
    std::snprintf(buffer, size, "%s", text);
    return OSL_OK;
}

oslStatus TelnetModule::GetSessionPort(uint16_t terminal, uint32_t* port)
{
    if (!m_impl || !m_impl->ValidTerminal(terminal) || !port) {
        Trace(0, "terminal T%d rejected - terminal number out of range", terminal);
        return OSL_BAD_PARAMETER;
    }
    *port = m_impl->Active(terminal)->port;
    return OSL_OK;
}

// True only if the active record is a user session; the own record does not count. A session is
// marked active when its connect begins, so the answer can be true before the host has accepted.
bool TelnetModule::IsSessionActive(uint16_t terminal)
{
    if (!m_impl || !m_impl->ValidTerminal(terminal))
        return false;
    TcpSession* s = m_impl->Active(terminal);
    return s->type == 1 && s->state == TEL_STATE_ACTIVE;
}

// Closes the terminal's user sessions as if the host had done so, with the control state change
// that closeAllUserSessions does not cause. The number n is only used in the text, which is
// printed once and only if something was closed.
void TelnetModule::CloseHostConnections(uint16_t terminal, int n)
{
    if (!m_impl || !m_impl->ValidTerminal(terminal))
        return;
    TcpSession* own = m_impl->Own(terminal);
    bool closed = false;
    while (own->next) {
        m_impl->sess_set(own->next, TEL_STATE_HCLOSE);
        closed = true;
    }
    if (closed)
        m_impl->Print("Host connection for terminal %d closed.\n", n);
}

// telNegotiationCbIntf
uint16_t TelnetModule::DeviceNumberBase() { return m_owner->GetDeviceNumberBase(); }

bool TelnetModule::MultipleSessionsAllowed() { return m_impl->maxSessions > 1; }

// Collects the device name letters of the terminal's other sessions as bits: letters 1 and 3 give
// 2 + 8 = 10. Letter 0 means none, and the asking session is left out so that its own letter does
// not count against it.
uint32_t TelnetModule::LettersInUse(uint16_t terminal, uint8_t session)
{
    uint32_t letters = 0;
    TcpSession* own = m_impl->Own(terminal);
    for (TcpSession* s = own ? own->next : nullptr; s; s = s->next)
        if (s->session != session && s->deviceName.letter)
            letters |= 1u << s->deviceName.letter;
    return letters;
}

void TelnetModule::MessageToTerminal(uint16_t terminal, const char* text) { messageToTerminal(terminal, text); }

// ---------------------------------------------------------------------------------------------------- console

void TelnetModule::ConsoleCommand(const char* text, int length)
{
    // Runs one console line: a command letter in either case, then numbers. The text need not be
    // terminated; up to 127 characters are copied and the rest is dropped. An unknown letter, h or
    // an empty line prints the help.
    if (!m_impl || !text || length <= 0)
        return;
    Impl& d = *m_impl;
    char line[128];
    int n = length < static_cast<int>(sizeof line) - 1 ? length : static_cast<int>(sizeof line) - 1;
    std::memcpy(line, text, static_cast<size_t>(n));
    line[n] = 0;
    const char* p = line;
    while (*p == ' ' || *p == '\t')
        ++p;
    char command = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    const char* rest = *p ? p + 1 : p;
    // Reads a decimal number after optional spaces and moves q behind it. A sign is not a digit,
    // so negative input is refused, and q and the value can be trusted to match only when the
    // result is true.
    auto number = [](const char*& q, long* value) -> bool {
        while (*q == ' ')
            ++q;
        if (!std::isdigit(static_cast<unsigned char>(*q)))
            return false;
        char* end = nullptr;
        *value = std::strtol(q, &end, 10);
        q = end;
        return true;
    };
    switch (command) {
    case 'a':
        d.Print("Closing all sessions on all terminals\n");
        // Closing changes the lists and tables that the network thread works on, so it is done
        // under the same lock. If the lock cannot be had, nothing is closed.
        if (!m_owner->TakeHostLock("Telnet Console"))
            return;
        for (uint16_t t = 1; t <= m_terminalCount; ++t)
            while (d.Own(t)->next)
                d.sess_set(d.Own(t)->next, TEL_STATE_HCLOSE);
        m_owner->GiveHostLock("Telnet Console");
        return;
    case 'c': {
        long terminal = 0, session = 0;
        const char* q = rest;
        if (!number(q, &terminal) || !*q)
            return;
        // Any single character separates the two numbers: "c3,2" and "c3 2" both mean terminal 3,
        // session 2.
        ++q;  // the separator
        if (!number(q, &session))
            return;
        if (terminal < 1 || terminal > m_terminalCount || session < 1 || session > 255)
            return;
        if (!m_owner->TakeHostLock("Telnet Console"))
            return;
        TcpSession* s = d.Find(static_cast<uint16_t>(terminal), static_cast<uint8_t>(session));
        // The own record cannot be closed, and the number that stands for the active session is
        // refused, so a session has to be named by its own number.
        if (s && s->session != 0 && session != TEL_ACTIVE_SESSION)
            d.sess_set(s, TEL_STATE_CLOSE);
        m_owner->GiveHostLock("Telnet Console");
        return;
    }
    case 'd': {
        long value = 0;
        const char* q = rest;
        if (!number(q, &value)) {
            d.Print("Debug Level = %d\n", m_traceMask);
            return;
        }
        // The number toggles its bits: with a mask of 64, "d16" gives 80 and a second "d16" gives
        // 64 again. "d0" clears the mask, and "d" alone prints it. Only the low eight bits count.
        m_traceMask = value == 0 ? 0 : static_cast<uint8_t>(m_traceMask ^ static_cast<uint8_t>(value));
        return;
    }
    case 'm':
        d.Print("host_terms = %d\n", m_terminalCount);
        d.Print("Base Listen Port = %d\n", d.listenPortBase);
        d.Print("Base Local Port [disabled] = %d\n", d.localPortBase);
        d.Print("Default Remote Telnet Port = %d\n", d.defaultRemotePort);
        d.Print("Debug Level = %d\n", m_traceMask);
        d.Print("Debug Terminal = %d\n", m_traceTerminal);
        d.Print("Maximum Terminal Sessions = %d\n", d.maxSessions);
        return;
    case 's': {
        long terminal = 0;
        const char* q = rest;
        if (!number(q, &terminal) || terminal < 1 || terminal > m_terminalCount)
            return;
        d.Print("Terminal:%-4d Sess [IP Address/Name] Port\n", static_cast<int>(terminal));
        for (TcpSession* s = d.Own(static_cast<uint16_t>(terminal)); s; s = s->next) {
            d.Print("%14s%4d ", "", s->session);
            if (s->type == 0) {
                d.Print("Last=%d ", s->lastSession);
            } else {
                uint32_t address = 0, length = 0, port = 0;
                // Just enough for the longest dotted address, 15 characters, and the terminator.
                char dotted[16] = {};
                if (netsock_parse_sockaddr(s->hostAddress, sizeof s->hostAddress, &address, &length, &port) == 0)
                    netsock_inet_ntoa(&address, 4, dotted);
                d.Print("%15s:%4d [SOCKET:%d] ", dotted, s->port, s->socket);
            }
            d.Print(" %c%s\n", ' ', tel_stateName(s->state));
        }
        return;
    }
    case 't': {
        long terminal = 0;
        const char* q = rest;
        // A number outside the range of terminals leaves the current choice in place. For the
        // chosen terminal, host_deliver prints outgoing data even if the mask does not ask for it.
        if (number(q, &terminal) && terminal >= 1 && terminal <= m_terminalCount)
            m_traceTerminal = static_cast<uint16_t>(terminal);
        return;
    }
    default:
        break;
    }
    // The value in brackets is what to type after d; the digit behind it is how the list of active
    // settings below shows that bit.
    static const char* const help[] = {
        "\nDebug Commands [dx]:(turn on using numbers in []'s)\n",
        "  [0]  0 - Toggle All Debugging Off\n",
        "  [1]  1 - Toggle Semaphore Information\n",
        "  [2]  2 - Toggle Summary Function Information\n",
        "  [4]  3 - Toggle Detailed Function Information\n",
        "  [8]  4 - Toggle Summary Data Flow Information\n",
        " [16]  5 - Toggle To Host Data Flow Information\n",
        " [32]  6 - Toggle To Emulation Data Flow Information\n",
        " [64]  7 - Toggle Telnet/Connection debug\n",
        "[128]  8 - Toggle Miscellaneous Information\n",
    };
    for (const char* h : help)
        d.Print("%s", h);
    d.Print("\nDebugging Information On -");
    static const char* const digits[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
    // Bit 0 is shown as 1 and bit 7 as 8, so a mask of 80 (16 + 64) prints 5 and 7.
    for (int bit = 0; bit < 8; ++bit)
        if (m_traceMask & (1 << bit))
            d.Print(" %1s", digits[bit]);
    d.Print("\n\n[A] close All sessions on all terminals]\n");
    d.Print("[C]lose Terminal Session (Term Sess)[cxy]\n");
    d.Print("[H]elp [hx]\n");
    d.Print("[T]erminal Debugging [tx]\n");
    d.Print("[S]ession Info for terminal [sx]\n");
    d.Print("[M]iscellaneous info for telnet\n");
}
