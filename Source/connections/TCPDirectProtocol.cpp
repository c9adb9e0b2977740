/*
 * Runs a terminal's session with a host over TCP, in frames made of a decimal terminal number, a
 * type letter and a payload. Poll drives it: held-back sends go out first, then received bytes
 * pass through ReceiveBytes into the frame record, and HandleFrame answers the host and delivers
 * to the receiver. While the connection is down, Poll counts calls and retries at intervals, and
 * an 'I' frame goes out once it is up. The socket and the frame record are owned here; Poll may
 * delete both and have ConnectProcedure build new ones, so a pointer to either must not be kept
 * across a Poll.
 */
#include "connections/TCPDirectProtocol.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "connections/RmanConfig.h"
#include "connections/RmanDebug.h"
#include "connections/WinCESocket.h"
#include "foundation/util/SecureWipe.h"

namespace {
constexpr int TRACE_LEVEL = 1;
// Starts a two-byte sequence: FF FF stands for one FF of data, FF EF ends the frame. An EF without
// FF before it is ordinary data.
constexpr uint8_t ESC_BYTE = 0xFF;
constexpr uint8_t END_BYTE = 0xEF;
}  // namespace

TCPDirectProtocol::TCPDirectProtocol(int appIndex, uint16_t terminal, int appType, uint8_t openFlags,
                                     RmanAPI_Receiver* receiver)
    : m_terminal(terminal), m_appType(appType), m_openFlags(openFlags), m_receiver(receiver),
      m_appIndex(static_cast<uint8_t>(appIndex))
{
    // ConnectProcedure can fail before it reads the settings, and GetStatusText hands out m_host
    // all the same, so it must be a terminated string from the start.
    m_host[0] = 0;
    // ConnectTo may succeed with the connect still pending; the 'I' frame is then left to the Poll
    // that finds the connection up.
    if (ConnectProcedure() == OSL_OK && m_socket && m_socket->IsConnected())
        SendFrame('I', nullptr, 0);
}

TCPDirectProtocol::~TCPDirectProtocol()
{
    // Set before the deletes: from here on Poll refuses and ReceiveSocket gives nullptr.
    m_closing = true;
    delete m_socket;
    m_socket = nullptr;
    delete m_frame;
    m_frame = nullptr;
}

void TCPDirectProtocol::Trace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RmanLogV(RMAN_MOD_TCPDIRECT, TRACE_LEVEL, format, args);
    va_end(args);
}

bool TCPDirectProtocol::ReadHostSettings(char* host, size_t size, int* port)
{
    char prefix[48];
    if (m_appType == RMAN_APP_RFMODEM)
        std::snprintf(prefix, sizeof(prefix), "serial.%u.rfmodem.host", m_appIndex);
    else
        std::snprintf(prefix, sizeof(prefix), "app.%u.host", m_appIndex);
    char key[80];
    int32_t value = 9999;
    bool portDefault = false;
    std::snprintf(key, sizeof(key), "%s.addr", prefix);
    oslStatus cr = RmanCfg_CheckBranch(prefix);
    if (cr == OSL_OK)
        cr = RmanCfg_GetString(key, host, static_cast<uint32_t>(size));
    if (cr == OSL_OK) {
        std::snprintf(key, sizeof(key), "%s.port", prefix);
        cr = RmanCfg_GetInt(key, &value);
    }
    // An RF modem has no default switch: portDefault stays false and its configured port counts.
    if (cr == OSL_OK && m_appType != RMAN_APP_RFMODEM) {
        std::snprintf(key, sizeof(key), "%s.port.default", prefix);
        cr = RmanCfg_GetBool(key, &portDefault);
    }
    if (cr != OSL_OK)
        return false;
    *port = portDefault ? 9999 : value;
    // Keeps the later cast to uint16_t lossless: 70000 would otherwise become 4464.
    if (*port < 1 || *port > 65535)
        *port = 9999;
    return true;
}

// Builds socket and frame record anew and starts the connect. The caller must have deleted the old
// pair, since both pointers are simply overwritten. On a failure after Create the socket stays in
// m_socket, so that later polls can try again.
oslStatus TCPDirectProtocol::ConnectProcedure()
{
    WinCESocket* socket = nullptr;
    oslStatus r = WinCESocket::Create(&socket, WinCESocket::TCP_CLIENT);
    if (r != OSL_OK) {
        Trace("Cannot open TCP Direct socket\n");
        return r;
    }
    m_socket = socket;
    m_escape = false;
    m_continuation = false;
    // Stays false until ConnectTo has accepted the host; until then Poll may not reuse this socket
    // and goes through the whole procedure again.
    m_resolved = false;
    m_frame = new (std::nothrow) FrameRecord();
    if (!m_frame)
        return OSL_OUT_OF_MEMORY;
    if (!ReadHostSettings(m_host, sizeof(m_host), &m_port)) {
        Trace("Can not Connect. cannot retrieve server name from configuration\n");
        return OSL_ERROR;
    }
    r = m_socket->ConnectTo(m_host, static_cast<uint16_t>(m_port));
    if (r != OSL_OK) {
        Trace("Can not Connect. Error Code is %d ", m_socket->GetLastError());
        return OSL_ERROR;
    }
    m_resolved = true;
    return OSL_OK;
}

oslStatus TCPDirectProtocol::SendRaw(const uint8_t* data, uint32_t length)
{
    if (length == 0)
        return OSL_OK;
    if (!m_socket || !m_socket->IsConnected())
        return OSL_ERROR;
    uint32_t done = 0;
    while (done < length) {
        uint32_t sent = 0;
        if (m_socket->Send(data + done, length - done, &sent) != OSL_OK)
            return OSL_ERROR;
        // A success that took nothing would keep this loop running for ever.
        if (sent == 0)
            return OSL_ERROR;
        done += sent;
    }
    return OSL_OK;
}

// Terminal 17, type 'H' and the data 41 FF go out as the characters 17H, then 41 FF FF FF EF. Long
// payloads leave in several pieces through m_sendBuffer, so the room for the whole frame is
// checked before the first piece.
oslStatus TCPDirectProtocol::SendFrame(int type, const uint8_t* data, uint32_t length)
{
    if (!m_socket || !m_socket->IsConnected())
        return OSL_ERROR;
    // A frame goes out whole or not at all: one cut short by a full pending queue would run into the next.
    uint32_t encoded = 5 + 1 + length + 2;  // at most five digits, the type, the payload, the end
    // Each FF in the payload is sent twice and so counts once more: three bytes with one FF among
    // them give 5 + 1 + 3 + 2 + 1 = 12.
    for (uint32_t i = 0; i < length; ++i)
        encoded += data[i] == ESC_BYTE;
    if (encoded > m_socket->SendRoom()) {
        Trace("Frame of %u bytes refused: the host is not reading", static_cast<unsigned>(encoded));
        return OSL_ERROR;
    }
    int n = std::snprintf(reinterpret_cast<char*>(m_sendBuffer), sizeof(m_sendBuffer), "%u%c",
                          static_cast<unsigned>(m_terminal), static_cast<char>(type));
    uint32_t used = static_cast<uint32_t>(n);
    // Session data may hold what was typed into a hidden field: the trace shows its length, never its bytes.
    if (length == 0)
        Trace("Sending message [%d%c]", m_terminal, static_cast<char>(type));
    else
        Trace("Sending message: [%d%c] (%u bytes)", m_terminal, static_cast<char>(type), static_cast<unsigned>(length));
    for (uint32_t i = 0; i < length; ++i) {
        // At 508 there is still room for the worst case: an escaped pair makes 510 and the end
        // sequence 512.
        if (used > 508) {
            if (SendRaw(m_sendBuffer, used) != OSL_OK) {
                SecureWipe(m_sendBuffer, sizeof(m_sendBuffer));
                return OSL_ERROR;
            }
            used = 0;
        }
        if (data[i] == ESC_BYTE) {
            m_sendBuffer[used++] = ESC_BYTE;
            m_sendBuffer[used++] = ESC_BYTE;
        } else {
            m_sendBuffer[used++] = data[i];
        }
    }
    m_sendBuffer[used++] = ESC_BYTE;
    m_sendBuffer[used++] = END_BYTE;
    oslStatus r = SendRaw(m_sendBuffer, used);
    SecureWipe(m_sendBuffer, sizeof(m_sendBuffer));  // session data may be what was typed into a hidden field
    return r;
}

oslStatus TCPDirectProtocol::Send(const char* data, int length, int type)
{
    oslStatus result = OSL_OK;
    if (!m_socket || !m_socket->IsConnected() || length < 0 || (length > 0 && !data))
        result = OSL_ERROR;
    else
        result = SendFrame(type, reinterpret_cast<const uint8_t*>(data), static_cast<uint32_t>(length));
    // The confirmation goes to the session after a failed send as well; only the return value
    // tells the two apart.
    if ((m_openFlags & RMAN_OPEN_CONFIRM) && m_receiver)
        m_receiver->ToSession(RMAN_MSG_SESSION, nullptr, 0);
    return result;
}

void TCPDirectProtocol::SendNullPollResponse()
{
    Trace("Send Null Poll response");
    // An empty frame, without terminal number or type. It needs no room check, as the socket takes
    // both bytes or neither.
    const uint8_t poll[2] = {ESC_BYTE, END_BYTE};
    SendRaw(poll, 2);
}

void TCPDirectProtocol::OnHostMessage() { SendFrame('H', nullptr, 0); }

oslStatus TCPDirectProtocol::GetStatusText(char* buffer, int size)
{
    return RmanFormatSocketStatus(buffer, size, m_host, m_port, m_socket && m_socket->IsConnected());
}

// OSL_OK means that data was handled, OSL_REACHED_LIMIT that reading stopped at the bound and more
// may be waiting. OSL_ERROR is also the plain answer when nothing was read, even if this call has
// just brought the connection up.
oslStatus TCPDirectProtocol::Poll()
{
    if (!m_socket || m_closing)
        return OSL_ERROR;
    if (m_socket->IsConnected())
        m_socket->Flush();  // sends held back by a full socket go first; a host that stopped reading is dropped
    if (m_socket->IsConnected()) {
        // What the host has sent, one receive after another. One receive can complete a frame begun earlier, so
        // it delivers at most a frame record and a receive buffer; without room for that the rest waits in the
        // socket.
        bool handled = false;
        for (uint32_t taken = 0; taken < RMAN_POLL_READ_BOUND;) {
            if (!RmanReceiverHasRoom(m_receiver, FRAME_CAPACITY + sizeof(m_recvBuffer)))
                return handled ? OSL_OK : OSL_ERROR;
            uint32_t got = 0;
            if (m_socket->Recv(m_recvBuffer, sizeof(m_recvBuffer), &got) != OSL_OK || got == 0)
                return handled ? OSL_OK : OSL_ERROR;
            taken += got;
            handled = true;
            ReceiveBytes(m_recvBuffer, got);
            // Handling a frame can send an answer, and the connection may be lost in doing so; the
            // data already handled still counts as success.
            if (m_closing || !m_socket || !m_socket->IsConnected())
                return OSL_OK;
        }
        return OSL_REACHED_LIMIT;
    }
    // Only one in POLLS_PER_ATTEMPT polls without a connection goes on to try the connect.
    if (++m_pollCount < POLLS_PER_ATTEMPT)
        return OSL_ERROR;
    m_pollCount = 0;
    if (m_socket->Connect() != OSL_OK) {
        // Unchanged settings of a host that was found: the socket starts over from its first address, with no
        // new name look-up under the radio manager's lock.
        char host[sizeof(m_host)];
        int port = 0;
        if (m_resolved && ReadHostSettings(host, sizeof(host), &port) && port == m_port &&
            std::strcmp(host, m_host) == 0) {
            m_socket->Connect();
            if (m_socket->IsConnected())
                SendFrame('I', nullptr, 0);
            return OSL_ERROR;
        }
        // The settings changed, or the host was never found: start over with a new socket and name
        // look-up. The frame record goes too, because ConnectProcedure allocates another.
        delete m_socket;
        m_socket = nullptr;
        delete m_frame;
        m_frame = nullptr;
        oslStatus r = ConnectProcedure();
        if (r != OSL_OK)
            return r;
    }
    if (m_socket && m_socket->IsConnected())
        SendFrame('I', nullptr, 0);
    return OSL_ERROR;
}

// Undoes the escaping byte by byte. m_escape and the record live on between calls, so a frame, or
// even its FF EF, may be split over two receives.
void TCPDirectProtocol::ReceiveBytes(const uint8_t* data, uint32_t length)
{
    if (!m_frame)
        return;
    for (uint32_t i = 0; i < length; ++i) {
        // Tested before the byte is looked at, so a full record is handed on only when another
        // byte arrives, be it just the FF of the end sequence.
        if (m_frame->length >= FRAME_CAPACITY) {
            Trace("buffer overflow! length=%d > %d !, data chopped !", static_cast<int>(length - i + FRAME_CAPACITY),
                  static_cast<int>(FRAME_CAPACITY));
            HandleFrame(false);
            m_frame->length = 0;
            m_escape = false;
        }
        uint8_t b = data[i];
        if (m_escape) {
            m_escape = false;
            if (b == END_BYTE) {
                HandleFrame(true);
                m_frame->length = 0;
            } else if (b == ESC_BYTE) {
                m_frame->payload[m_frame->length++] = ESC_BYTE;
            } else {
                // Both bytes are lost and the frame goes on: 41 FF 30 42 is stored as 41 42.
                Trace("Unknown escape sequence 0xFF 0x%02X dropped", b);
            }
        } else if (b == ESC_BYTE) {
            m_escape = true;
        } else {
            m_frame->payload[m_frame->length++] = b;
        }
    }
}

// endOfFrame false: the record is full and the frame goes on; its remaining bytes are the same message.
void TCPDirectProtocol::HandleFrame(bool endOfFrame)
{
    const uint8_t* bytes = m_frame->payload;
    uint32_t length = m_frame->length;

    // A later part of a long frame has no number or type of its own; it is delivered under those
    // of the first part, and the host gets no second answer.
    if (m_continuation) {
        m_continuation = !endOfFrame;
        // The rest is empty when the frame filled the record exactly. It must end here, or it
        // would be taken for a null poll below.
        if (m_continuationDropped || length == 0)
            return;
        uint8_t type = m_continuationType;
        if (type == 'H' || type == 'A' || type == 'I' || (type == 'B' && (m_openFlags & RMAN_OPEN_B_FRAMES)))
            RmanDeliver(m_receiver, type, bytes, length);
        return;
    }

    if (length == 0) {
        SendNullPollResponse();
        return;
    }
    uint32_t pos = 0;
    uint32_t number = 0;
    // "17Habc" gives number 17, type 'H' and payload "abc". The number stops growing once past
    // 65535, so a long run of digits cannot wrap round to a valid terminal.
    while (pos < length && bytes[pos] >= '0' && bytes[pos] <= '9') {
        if (number <= 65535)
            number = number * 10 + (bytes[pos] - '0');
        ++pos;
    }
    uint8_t type = 0;
    if (pos >= length)
        number = 65535;  // digits only: no type
    else
        type = bytes[pos++];
    const uint8_t* payload = bytes + pos;
    uint32_t payloadLength = length - pos;

    if (!endOfFrame) {
        m_continuation = true;
        m_continuationType = type;
        m_continuationTerminal = static_cast<int>(number);
        m_continuationDropped = false;
    }
    // Number 0, which a frame without digits also gets, is accepted for any terminal.
    if (number != 0 && number != m_terminal) {
        Trace("Wrong! Terminal Number is not %d!,msgType=%c.", static_cast<int>(m_terminal), type ? type : ' ');
        // Matters only for a frame that goes on: its later parts are then skipped too. For a
        // complete frame the flag is not read, and the next long frame resets it.
        m_continuationDropped = true;
        return;
    }
    if (payloadLength == 0)
        Trace("Received message [%d%c]", static_cast<int>(number), type);
    else
        Trace("Received message [%d%c%.*s]", static_cast<int>(number), type, static_cast<int>(payloadLength),
              reinterpret_cast<const char*>(payload));

    switch (type) {
    case 'A':
        OnResetMessage();
        RmanDeliver(m_receiver, 'A', payload, payloadLength);
        break;
    case 'B':
        OnBMessage();
        if (m_openFlags & RMAN_OPEN_B_FRAMES)
            RmanDeliver(m_receiver, 'B', payload, payloadLength);
        else
            Trace("Discarded message");
        break;
    case 'H':
        OnHostMessage();
        RmanDeliver(m_receiver, 'H', payload, payloadLength);
        break;
    case 'I':
        OnInitMessage();
        RmanDeliver(m_receiver, 'I', payload, payloadLength);
        break;
    case 'T':
        Trace("Discarded message");
        m_continuationDropped = true;
        break;
    default:
        m_continuationDropped = true;
        break;
    }
}

// The socket is lent, not handed over.
Socket* TCPDirectProtocol::ReceiveSocket() { return m_closing ? nullptr : m_socket; }
