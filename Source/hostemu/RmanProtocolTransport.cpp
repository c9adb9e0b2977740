/*
 * Relays between two parties that can each go away while the transport lives: the library, behind
 * an atomic callback pointer, and the session's receiver, behind m_sessionLock. SendMessage and
 * Initialize carry the library's records to the receiver. Send goes the other way: it picks a
 * callback method by type and returns what that answers. With one side gone, calls still return a
 * status or drop the event. The debug object is optional, so it is tested before use.
 */
#include "hostemu/RmanProtocolTransport.h"

#include <cstdlib>
#include <cstring>

#include "foundation/console/DebugInterface.h"

RmanProtocolTransport::RmanProtocolTransport(RmanAPI_Receiver* receiver, uint8_t openFlags, DebugBase* debug,
                                             uint16_t terminal)
    : m_receiver(receiver), m_openFlags(openFlags), m_debug(debug), m_terminal(terminal)
{
}

RmanProtocolTransport::~RmanProtocolTransport()
{
    delete m_debug;
    m_debug = nullptr;
    CutOffSession();
    m_callback.store(nullptr);
}

// Holds the lock for the whole receiver call, which is what makes CutOffSession wait for it. The
// callers here ignore the result, so a dropped event looks the same to them as a delivered one.
void* RmanProtocolTransport::ToSession(int type, void* buffer, uint32_t length)
{
    std::lock_guard<oslOrderedMutex> hold(m_sessionLock);
    if (m_receiver)
        return m_receiver->ToSession(type, buffer, length);
    // Passing a buffer gives it away; with no receiver left to take it, it is freed here.
    if (buffer && (type == RMAN_MSG_HOST || type == RMAN_MSG_B))
        delete[] static_cast<uint8_t*>(buffer);
    return nullptr;
}

// Can be repeated: the destructor calls it again after an earlier cut-off and only stores null
// once more.
void RmanProtocolTransport::CutOffSession()
{
    std::lock_guard<oslOrderedMutex> hold(m_sessionLock);
    m_receiver = nullptr;
}

oslStatus RmanProtocolTransport::RegisterCallback(TerminalTransportCbIntf* callback)
{
    m_callback.store(callback);
    if (m_debug)
        m_debug->Print(4, "Transport object registered (%08p)\n", static_cast<RmanProtocol*>(this));
    return OSL_OK;
}

oslStatus RmanProtocolTransport::UnregisterCallback()
{
    m_callback.store(nullptr);
    return OSL_OK;
}

oslStatus RmanProtocolTransport::Abort(uint16_t terminal)
{
    if (m_debug)
        m_debug->Print(2, "RmanProtocolTransport::Abort()\n");
    return OSL_OK;
}

oslStatus RmanProtocolTransport::Initialize(uint16_t terminal)
{
    if (m_debug)
        m_debug->Print(2, "RmanProtocolTransport::Initialize()\n");
    ToSession(RMAN_MSG_INIT, nullptr, 0);
    return OSL_OK;
}

oslStatus RmanProtocolTransport::SendMessage(uint16_t terminal, const uint8_t* data, uint32_t length)
{
    if (length > 0 && !data)
        return OSL_BAD_PARAMETER;
    // Both calls under the one hold: a cut-off never falls between them.
    std::lock_guard<oslOrderedMutex> hold(m_sessionLock);
    if (!m_receiver)
        return OSL_CONNECTION_CLOSED;
    // The first call, without a buffer, asks the receiver for one of this length; the second hands
    // it back filled. m_receiver is called directly because the lock is already held.
    void* buffer = m_receiver->ToSession(RMAN_MSG_HOST, nullptr, length);
    if (!buffer) {
        if (m_debug)
            m_debug->Oops("RmanProtocolTransport::SendMessage() - alloc failed");
        return OSL_OUT_OF_MEMORY;
    }
    if (length)
        std::memcpy(buffer, data, length);
    if (m_debug && m_debug->GetLevel() > 5)
        m_debug->HexDump(data, length, false);
    m_receiver->ToSession(RMAN_MSG_HOST, buffer, length);
    return OSL_OK;
}

void RmanProtocolTransport::ConsoleCommand(const char* text)
{
    if (!m_debug)
        return;
    if (text && text[0] == 'd') {
        const char* digits = text + 1;
        // "d7" sets level 7, a bare "d" prints the level, and "d7x" fails the digit check and
        // falls through to the help text.
        bool allDigits = *digits != 0;
        for (const char* p = digits; *p; ++p)
            if (*p < '0' || *p > '9')
                allDigits = false;
        if (allDigits) {
            m_debug->SetLevel(static_cast<uint32_t>(std::strtoul(digits, nullptr, 10)));
            return;
        }
        if (!*digits) {
            m_debug->Printf("Debug Level = %u\n", m_debug->GetLevel());
            return;
        }
    }
    m_debug->Printf("RMAN Protocol Transport Debug Commands:\n\n");
    m_debug->Printf("d[x]          Show debug level/set debug level to [x].\n");
}

oslStatus RmanProtocolTransport::Send(const char* data, int length, int type)
{
    const bool confirm = (m_openFlags & RMAN_OPEN_CONFIRM) != 0;
    // A negative length or null data becomes an empty send, so the cast to unsigned below cannot
    // yield a huge count.
    if (length < 0 || (length > 0 && !data))
        length = 0;
    if (m_debug) {
        m_debug->Print(2, "RmanProtocolTransport::Send() type=%u, len=%u\n", static_cast<unsigned>(type),
                       static_cast<unsigned>(static_cast<uint16_t>(length)));
        // A reply may carry what the operator typed into a hidden field, so replies are never dumped; only
        // the initialisation parameters are.
        if (m_debug->GetLevel() > 5 && length > 0 && type != RMAN_MSG_SESSION)
            m_debug->HexDump(reinterpret_cast<const uint8_t*>(data), static_cast<uint32_t>(length), false);
    }
    // Loaded once, so the null test and the call use the same pointer even if UnregisterCallback
    // runs in between.
    TerminalTransportCbIntf* callback = m_callback.load();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    const uint32_t n = static_cast<uint32_t>(length);
    switch (type) {
    case RMAN_MSG_SESSION: {
        // Without a library nothing takes the reply: it is not confirmed.
        const oslStatus r = callback ? callback->TerminalData(m_terminal, bytes, n) : OSL_NOT_READY;
        // Confirmed only after TerminalData has returned; after a cut-off ToSession drops it and
        // the library's answer still stands.
        if (r == OSL_OK && confirm)
            ToSession(RMAN_MSG_SESSION, nullptr, 0);
        return r;
    }
    case RMAN_MSG_INIT:
        return callback ? callback->TerminalInit(m_terminal, bytes, n) : OSL_NOT_READY;
    case RMAN_MSG_RESET:
        return callback ? callback->TerminalReset(m_terminal, bytes, n) : OSL_NOT_READY;
    default:
        return OSL_OK;
    }
}

oslStatus RmanProtocolTransport::GetStatusText(char* buffer, int size)
{
    TerminalTransportCbIntf* callback = m_callback.load();
    if (!callback)
        return OSL_NOT_SUPPORTED;
    return callback->GetStatusText(m_terminal, buffer, size);
}
