/*
 * Runs a terminal session over Telnet, from prompting for a host address or ENTER, through
 * connecting and an optional automatic login, to passing data both ways. Send takes the session's
 * keys: at the prompts they edit the address or start and cancel a connection, in the other states
 * they are converted and go to the host. Poll does the rest: it finishes pending connects, notices
 * a lost connection by comparing m_state with the socket, and hands received blocks first to the
 * auto-login, then to the Telnet parser. m_state follows the connection and m_loginState the login
 * inside it, so a new connection needs ResetConnectionState first.
 */
#include "connections/TelnetDirectProtocol.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "connections/RmanConfig.h"
#include "connections/RmanDebug.h"
#include "connections/WinCESocket.h"
#include "foundation/util/SecureWipe.h"

namespace {
// DECSTR, the soft reset of VT220-class terminals. It goes ahead of the prompts so that modes set
// by the previous host do not distort them, and it leaves the screen contents in place.
const char SOFT_RESET[] = "\x1b[!p";
constexpr uint8_t CR = 0x0D;
constexpr uint8_t BS = 0x08;
constexpr uint8_t DEL = 0x7F;
constexpr uint8_t ESC = 0x1B;

// Cuts src to size - 1 characters and terminates the result. size must be at least 1, because size
// - 1 would wrap at zero.
void Copy(char* dst, size_t size, const char* src)
{
    size_t n = strnlen(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Hosts often write the line end that starts their failure message on its own, a moment before the text: a
// block of nothing but line ends says nothing about the login, so it never counts as the block of success.
bool HoldsMoreThanLineEnds(const uint8_t* block, uint32_t length)
{
    // NUL counts as part of a line end because Telnet transmits a bare carriage return as CR NUL.
    for (uint32_t i = 0; i < length; ++i)
        if (block[i] != '\r' && block[i] != '\n' && block[i] != 0)
            return true;
    return false;
}
}  // namespace

// Leaves without a socket when the settings branch is missing or the socket cannot be created;
// Send and Poll then answer OSL_SERVICE_UNAVAILABLE.
TelnetDirectProtocol::TelnetDirectProtocol(int appIndex, uint8_t openFlags, int rows, int columns,
                                           RmanAPI_Receiver* receiver)
    : m_appIndex(static_cast<uint8_t>(appIndex)), m_openFlags(openFlags), m_receiver(receiver)
{
    m_host[0] = 0;
    ClearTypedAddress();
    std::memset(m_slots, 0, sizeof(m_slots));
    // The defaults must be in place before ReadSettings, which overwrites a text only when its
    // setting can be read.
    Copy(m_hostPrompt, sizeof(m_hostPrompt), "Host Address: ");
    Copy(m_enterPrompt, sizeof(m_enterPrompt), "[Press ENTER to connect]");
    Copy(m_connecting, sizeof(m_connecting), "Connecting...");
    Copy(m_escPrompt, sizeof(m_escPrompt), "[Press ESC to cancel]");
    Copy(m_terminalType, sizeof(m_terminalType), "VT220");
    // MatchPrompt is case-sensitive and finds its pattern anywhere in the stream, so the tail
    // "gin:" fits both "Login:" and "login:", as "word:" fits "Password:" and "password:".
    Copy(m_userPrompt, sizeof(m_userPrompt), "gin:");
    m_user[0] = 0;
    Copy(m_passwordPrompt, sizeof(m_passwordPrompt), "word:");
    m_password[0] = 0;
    Copy(m_failedText, sizeof(m_failedText), "incorrect");
    std::memset(m_extraPrompts, 0, sizeof(m_extraPrompts));
    std::memset(m_extraReplies, 0, sizeof(m_extraReplies));

    bool ok = false;
    ReadSettings(appIndex, &ok);
    if (!ok) {
        Trace("TelnetDirectProtocol: GetParameters failed.\n");
        return;
    }
    m_options.SetOptions(3, 4, Telnet::OPT_SGA, Telnet::OPT_BINARY, Telnet::OPT_TTYPE, Telnet::OPT_NAWS);
    if (rows > 0 && columns > 0)
        m_options.SetWindowSize(rows, columns);
    m_options.SetTerminalType(m_terminalType);  // stays "VT220" when the setting is empty or too long
    m_options.SetOptions(2, 1, Telnet::OPT_ECHO);

    WinCESocket* socket = nullptr;
    if (WinCESocket::Create(&socket, WinCESocket::TCP_CLIENT) != OSL_OK) {
        Trace("Cannot create TelnetDirectProtocol socket\n");
        return;
    }
    m_socket = socket;
    if (!m_host[0]) {
        EnterState(STATE_HOST_PROMPT);
    } else if (m_withoutUserAction) {
        EnterState(STATE_CONNECTING_AUTO);
        // The connect may still be pending after this call. The state then stays
        // STATE_CONNECTING_AUTO, and Poll carries on with Connect() until the socket reports a
        // connection.
        m_socket->ConnectTo(m_host, static_cast<uint16_t>(m_port));
        if (m_socket->IsConnected())
            EnterState(STATE_CONNECTED);
    } else {
        EnterState(STATE_ENTER_PROMPT);
    }
}

TelnetDirectProtocol::~TelnetDirectProtocol()
{
    // Set before the socket is taken down, so that from here on Send, Poll and SendToSocket refuse
    // work and ReceiveSocket returns null.
    m_closing = true;
    if (m_socket) {
        m_socket->Disconnect();
        delete m_socket;
        m_socket = nullptr;
    }
    // The login answers live only as long as the protocol.
    SecureWipe(m_user, sizeof(m_user));
    SecureWipe(m_password, sizeof(m_password));
    SecureWipe(m_extraReplies, sizeof(m_extraReplies));
}

// ok tells whether the app's host branch exists, nothing more: a single setting that cannot be
// read keeps the default given by the constructor and does not make the call fail.
void TelnetDirectProtocol::ReadSettings(int n, bool* ok)
{
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "app.%d.host", n);
    *ok = RmanCfg_CheckBranch(prefix) == OSL_OK;
    if (!*ok)
        return;
    char key[96];
    auto text = [&](const char* leaf, char* out, size_t size) {
        std::snprintf(key, sizeof(key), "%s.%s", prefix, leaf);
        char value[LOGIN_TEXT_MAX + TEXT_MAX + 2];
        if (RmanCfg_GetString(key, value, sizeof(value)) == OSL_OK)
            Copy(out, size, value);
        SecureWipe(value, sizeof(value));  // it may have held the password or a login answer
    };
    auto flag = [&](const char* leaf, bool* out) {
        std::snprintf(key, sizeof(key), "%s.%s", prefix, leaf);
        bool v;
        if (RmanCfg_GetBool(key, &v) == OSL_OK)
            *out = v;
    };
    text("addr", m_host, sizeof(m_host));
    int32_t port = 9999;
    std::snprintf(key, sizeof(key), "%s.port", prefix);
    RmanCfg_GetInt(key, &port);
    bool portDefault = true;
    flag("port.default", &portDefault);
    // The configured port counts only when port.default is explicitly false. A port of 2323
    // without that flag gives 23, with the flag false it gives 2323, and 0 or 70000 falls back to
    // 23.
    m_port = portDefault ? 23 : port;
    if (m_port < 1 || m_port > 65535)
        m_port = 23;
    char type[64] = "";
    std::snprintf(key, sizeof(key), "%s.terminaltype", prefix);
    // A name that is too long is refused, not cut as the other texts are: a shortened name would
    // announce a different terminal type to the host.
    if (RmanCfg_GetString(key, type, sizeof(type)) == OSL_OK && type[0] && std::strlen(type) <= PROMPT_MAX)
        Copy(m_terminalType, sizeof(m_terminalType), type);
    flag("withoutusersaction", &m_withoutUserAction);
    text("hostprompt", m_hostPrompt, sizeof(m_hostPrompt));
    text("enterprompt", m_enterPrompt, sizeof(m_enterPrompt));
    text("connecting", m_connecting, sizeof(m_connecting));
    text("escprompt", m_escPrompt, sizeof(m_escPrompt));
    flag("autologinenable", &m_autoLogin);
    text("autologinuserprompt", m_userPrompt, sizeof(m_userPrompt));
    text("autologinuser", m_user, sizeof(m_user));
    text("autologinpwordprompt", m_passwordPrompt, sizeof(m_passwordPrompt));
    text("autologinpword", m_password, sizeof(m_password));
    flag("autologinpwordecho", &m_passwordEcho);
    text("autologinfailed", m_failedText, sizeof(m_failedText));
    flag("autologinextraenabled", &m_extraEnabled);
    // The setting names count from 1 and the arrays from 0: "autologinextraprompt.1" fills
    // m_extraPrompts[0], and the reply with the same number belongs to it.
    for (int i = 0; i < EXTRA_COUNT; ++i) {
        char leaf[40];
        std::snprintf(leaf, sizeof(leaf), "autologinextraprompt.%d", i + 1);
        text(leaf, m_extraPrompts[i], sizeof(m_extraPrompts[i]));
        std::snprintf(leaf, sizeof(leaf), "autologinextrareply.%d", i + 1);
        text(leaf, m_extraReplies[i], sizeof(m_extraReplies[i]));
    }
}

void TelnetDirectProtocol::Trace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RmanLogV(RMAN_MOD_TELNET, 2, format, args);
    va_end(args);
}

void TelnetDirectProtocol::TraceError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RmanLogV(RMAN_MOD_TELNET, 1, format, args);
    va_end(args);
}

oslStatus TelnetDirectProtocol::SendToSocket(const uint8_t* data, uint32_t length)
{
    if (m_closing)
        return OSL_SERVICE_UNAVAILABLE;
    // Tested ahead of the connection, so sending an empty buffer succeeds even when the socket is
    // down.
    if (length == 0)
        return OSL_OK;
    if (!m_socket || !m_socket->IsConnected())
        return OSL_ERROR;
    uint32_t sent = 0;
    return m_socket->Send(data, length, &sent) == OSL_OK ? OSL_OK : OSL_ERROR;
}

// The host buffer carries the session's keys, a password typed at the host's prompt among them.
oslStatus TelnetDirectProtocol::SendOutBuffer()
{
    oslStatus r = SendToSocket(m_hostBuffer, m_hostLength);
    SecureWipe(m_hostBuffer, m_hostLength);
    return r;
}
oslStatus TelnetDirectProtocol::SendNegBuffer() { return SendToSocket(m_negBuffer, m_negLength); }

oslStatus TelnetDirectProtocol::DeliverData()
{
    if (m_termLength == 0)
        return OSL_OK;
    return RmanDeliver(m_receiver, RMAN_MSG_HOST, m_termBuffer, m_termLength) ? OSL_OK : OSL_ERROR;
}

// Shows local text through the same buffer that carries host data. Resetting the length first
// discards whatever was gathered there and not yet delivered, so pending host data must be
// delivered before this is called.
void TelnetDirectProtocol::ToTerminal(const char* text)
{
    m_termLength = 0;
    InsertToTerminal(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)));
    DeliverData();
    m_termLength = 0;
}

// Records the new state and writes its prompt to the terminal; states without a case here,
// STATE_CONNECTED among them, show nothing. The socket is not touched: callers start the connect
// after this call, which puts the "Connecting..." text ahead of its outcome.
void TelnetDirectProtocol::EnterState(int state)
{
    m_prevState = m_state;
    m_state = state;
    // The longest text is the one with two prompts and four line-end bytes; snprintf cuts anything
    // that would not fit.
    char text[2 * PROMPT_MAX + 16];
    switch (state) {
    case STATE_HOST_PROMPT:
        std::snprintf(text, sizeof(text), "%s%s", SOFT_RESET, m_hostPrompt);
        break;
    case STATE_ENTER_PROMPT:
        std::snprintf(text, sizeof(text), "%s%s\n\r", SOFT_RESET, m_enterPrompt);
        break;
    case STATE_CONNECTING:
        std::snprintf(text, sizeof(text), "%s\n\r%s\n\r", m_connecting, m_escPrompt);
        break;
    case STATE_CONNECTING_AUTO:
        std::snprintf(text, sizeof(text), "%s%s\n\r", SOFT_RESET, m_connecting);
        break;
    default:
        return;
    }
    ToTerminal(text);
}

void TelnetDirectProtocol::ResetConnectionState()
{
    // m_loginFailures is deliberately not cleared here: it has to outlive the connection for
    // ReturnToPrompts to limit repeated logins.
    m_loginState = LOGIN_USER;
    m_extraIndex = 0;
    std::memset(m_slots, 0, sizeof(m_slots));
    // A command or suboption cut off by the lost connection must not swallow the next connection's first bytes.
    m_options.parseState = 0;
}

// After a lost, cancelled or refused connection: back to the prompts, or straight to a new connection attempt.
void TelnetDirectProtocol::ReturnToPrompts()
{
    // The session is told before EnterState delivers the prompt text, so it can start afresh and
    // then show the prompt.
    if (m_receiver)
        m_receiver->ToSession(RMAN_MSG_INIT, nullptr, 0);
    ClearTypedAddress();
    if (!m_host[0]) {
        // Once MAX_LOGIN_FAILURES refused logins have been counted, automatic reconnecting stops
        // and the user has to press ENTER. Without this limit a wrong stored password would be
        // offered to the host in an endless loop. A completed login sets the count back to zero.
        EnterState(STATE_HOST_PROMPT);
    } else if (m_withoutUserAction && m_loginFailures < MAX_LOGIN_FAILURES) {
        EnterState(STATE_CONNECTING_AUTO);
        // Connect takes no address: it relies on an earlier ConnectTo for the same socket.
        if (m_socket->Connect() == OSL_OK && m_socket->IsConnected())
            EnterState(STATE_CONNECTED);
    } else {
        EnterState(STATE_ENTER_PROMPT);
    }
}

oslStatus TelnetDirectProtocol::Send(const char* data, int length, int type)
{
    if (!m_socket || m_closing)
        return OSL_SERVICE_UNAVAILABLE;
    // Empty input is harmless at the prompts but an error once the session is past them. The
    // comparison depends on the order of the state constants, so a new state must be placed with
    // care.
    if (!data || length <= 0)
        return m_state >= STATE_CONNECTING_AUTO ? OSL_BAD_PARAMETER : OSL_OK;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    switch (m_state) {
    case STATE_HOST_PROMPT:
        for (int i = 0; i < length; ++i) {
            uint8_t c = bytes[i];
            if (c == CR) {
                // ENTER without an address is ignored and the prompt stays as it is.
                if (m_typedLength == 0)
                    continue;
                ToTerminal("\n\r");
                EnterState(STATE_CONNECTING);
                m_socket->ConnectTo(m_typed, static_cast<uint16_t>(m_port));
                if (m_socket->IsConnected())
                    EnterState(STATE_CONNECTED);
                // Leaves the loop over the input, so bytes after the CR in the same send, such as
                // the LF of a CR LF pair, are discarded.
                break;
            } else if (c == BS) {
                if (m_typedLength > 0) {
                    m_typed[--m_typedLength] = 0;
                    // Steps back, overwrites the character with a space and steps back again,
                    // since a backspace alone does not erase.
                    ToTerminal("\b \b");
                } else {
                    ClearTypedAddress();
                    EnterState(STATE_HOST_PROMPT);
                }
            } else if (c == DEL) {
                ClearTypedAddress();
                EnterState(STATE_HOST_PROMPT);
            } else if (c > 0x20) {
                // In a full address the new character replaces the last one: the length drops to
                // TEXT_MAX - 1 and the store below brings it back to TEXT_MAX. The terminator
                // therefore lands at index TEXT_MAX at the furthest.
                if (m_typedLength >= TEXT_MAX)
                    m_typedLength = TEXT_MAX - 1;
                m_typed[m_typedLength++] = static_cast<char>(c);
                m_typed[m_typedLength] = 0;
                char echo[2] = {static_cast<char>(c), 0};
                ToTerminal(echo);
            }
        }
        return OSL_OK;
    case STATE_ENTER_PROMPT:
        // Just the first byte of a send is examined here, as with ESC in the next state; the
        // remaining bytes are dropped.
        if (bytes[0] == CR) {
            EnterState(STATE_CONNECTING);
            m_socket->ConnectTo(m_host, static_cast<uint16_t>(m_port));
            if (m_socket->IsConnected())
                EnterState(STATE_CONNECTED);
        }
        return OSL_OK;
    case STATE_CONNECTING:
        // If the disconnect fails, the state stays STATE_CONNECTING and Poll goes on trying to
        // connect.
        if (bytes[0] == ESC && m_socket->Disconnect() == OSL_OK) {
            if (m_receiver)
                m_receiver->ToSession(RMAN_MSG_INIT, nullptr, 0);
            ClearTypedAddress();
            EnterState(m_host[0] ? STATE_ENTER_PROMPT : STATE_HOST_PROMPT);
        }
        return OSL_OK;
    default:
        return ConvertDataStreamToTelnet(&m_options, bytes, static_cast<uint32_t>(length));
    }
}

// Returns OSL_OK when host data was handled, OSL_ERROR when none was (also on the poll that
// completes a connect), and OSL_REACHED_LIMIT when the read bound ended the loop, in which case
// more data may be waiting.
oslStatus TelnetDirectProtocol::Poll()
{
    if (!m_socket || m_closing)
        return OSL_SERVICE_UNAVAILABLE;
    if (m_socket->IsConnected())
        m_socket->Flush();  // sends held back by a full socket go first; a host that stopped reading is dropped
    if (!m_socket->IsConnected()) {
        switch (m_state) {
        case STATE_CONNECTING:
            if (m_socket->Connect() == OSL_OK && m_socket->IsConnected())
                EnterState(STATE_CONNECTED);
            break;
        case STATE_CONNECTING_AUTO:
            if (m_withoutUserAction) {
                if (m_socket->Connect() == OSL_OK && m_socket->IsConnected())
                    EnterState(STATE_CONNECTED);
            } else {
                EnterState(m_host[0] ? STATE_ENTER_PROMPT : STATE_HOST_PROMPT);
            }
            break;
        case STATE_CONNECTED:
            // The state still says connected but the socket does not: the connection was lost. The
            // reset comes before ReturnToPrompts because that call may already complete a new
            // connection, which must start with a clean login and parser.
            ResetConnectionState();
            ReturnToPrompts();
            break;
        default:
            break;
        }
        if (!m_socket->IsConnected())
            ResetConnectionState();
        return OSL_ERROR;
    }
    // What the host has sent, one receive after another; each receive is one block for the auto-login and the
    // parser. A receiver without room for another block leaves the rest in the socket until it has.
    bool handled = false;
    // The bound is tested before a receive, so the last block may take the total past it by less
    // than one buffer.
    for (uint32_t taken = 0; taken < RMAN_POLL_READ_BOUND;) {
        if (!RmanReceiverHasRoom(m_receiver, sizeof(m_recvBuffer)))
            return handled ? OSL_OK : OSL_ERROR;
        uint32_t got = 0;
        if (m_socket->Recv(m_recvBuffer, sizeof(m_recvBuffer), &got) != OSL_OK || got == 0)
            return handled ? OSL_OK : OSL_ERROR;
        taken += got;
        handled = true;
        if (m_autoLogin && m_loginState < LOGIN_DONE) {
            // The login reads the raw block before Parse does, so its answer is sent before the
            // prompt reaches the terminal. On a refusal Poll returns without parsing, and the
            // block that completed the failure text is not displayed.
            RunAutoLogin(m_recvBuffer, got);
            if (m_loginState == LOGIN_FAILED) {
                Trace("Auto-login refused by the host\n");
                // Counted before ReturnToPrompts, which decides by this number whether to
                // reconnect by itself.
                ++m_loginFailures;
                if (m_socket->Disconnect() != OSL_OK)
                    return OSL_ERROR;
                ResetConnectionState();
                ReturnToPrompts();
                return OSL_ERROR;
            }
            if (m_loginState == LOGIN_DONE)
                m_loginFailures = 0;
        }
        oslStatus parsed = Parse(&m_options, m_recvBuffer, got);
        // A parse error is logged and reading goes on; OSL_NOT_SUPPORTED is not even logged.
        if (parsed != OSL_OK && parsed != OSL_NOT_SUPPORTED)
            TraceError("Host data: %s\n", oslStatusName(parsed));
        if (m_closing || !m_socket->IsConnected())
            return OSL_OK;  // a reply the host did not take ended the connection: the next poll tells the session
    }
    return OSL_REACHED_LIMIT;
}

// Sends the text as it stands, without the conversion that keys go through, and ends it with a CR.
// An empty text sends the CR alone, which still answers a prompt.
oslStatus TelnetDirectProtocol::SendLine(const char* text)
{
    uint8_t line[LOGIN_TEXT_MAX + 2];
    size_t n = strnlen(text, LOGIN_TEXT_MAX);
    std::memcpy(line, text, n);
    line[n++] = CR;
    oslStatus r = SendToSocket(line, static_cast<uint32_t>(n));
    SecureWipe(line, sizeof(line));
    return r;
}

// An answer that could not be sent ends the attempt: the host waits for it in vain, so the connection is dropped
// and the next poll takes the lost-connection road (the session gets 'I', the prompts come back).
bool TelnetDirectProtocol::SendLoginAnswer(const char* what, const char* text)
{
    if (SendLine(text) == OSL_OK) {
        Trace("Auto-login: %s sent\n", what);
        return true;
    }
    TraceError("Auto-login: the %s could not be sent\n", what);
    if (m_socket)
        m_socket->Disconnect();
    return false;
}

// The prompt is matched as a stream: the slot carries how much of the pattern ended the previous block, and a
// mismatch falls back along the pattern's own overlap (its borders), so a prompt cut into any number of
// receives, or one that overlaps itself ("aab" after "aa|ab"), is still found.
bool TelnetDirectProtocol::MatchPrompt(const uint8_t* block, uint32_t length, const char* pattern, MatchSlot* slot,
                                       uint32_t* position)
{
    // An empty pattern does not match, so an empty prompt setting leaves the login waiting and an
    // empty failure text cannot refuse one. On a match, position is the offset just past it; when
    // nothing matches it is left alone, so callers set it to 0 first.
    const int plen = static_cast<int>(strnlen(pattern, LOGIN_TEXT_MAX));
    if (plen == 0)
        return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pattern);
    // border[k]: length of the longest proper prefix of the first k pattern bytes that is also their suffix.
    int border[LOGIN_TEXT_MAX + 1];
    border[0] = 0;
    if (plen >= 1)
        border[1] = 0;
    // For "aab" this gives border[2] = 1 and border[3] = 0: after "aa" one 'a' can still start a
    // new match, after the whole pattern nothing can.
    for (int k = 2, b = 0; k <= plen; ++k) {
        while (b > 0 && p[b] != p[k - 1])
            b = border[b];
        if (p[b] == p[k - 1])
            ++b;
        border[k] = b;
    }
    int matched = 0;
    // Prompts take turns in one slot, so the stored progress is valid only for the pattern that
    // produced it. Requiring seen to be below plen also keeps p[matched] inside the pattern.
    if (slot->seen > 0 && slot->seen < plen && slot->length == plen && std::strncmp(slot->pattern, pattern, plen) == 0)
        matched = slot->seen;
    slot->seen = 0;
    for (uint32_t i = 0; i < length; ++i) {
        // With "aa" carried over and the block "ab", the 'a' does not fit p[2], so matched falls
        // from 2 to border[2] = 1 and rises to 2 again; the 'b' then completes the match at
        // position 2.
        while (matched > 0 && p[matched] != block[i])
            matched = border[matched];
        if (p[matched] == block[i])
            ++matched;
        if (matched == plen) {
            *position = i + 1;
            return true;
        }
    }
    // The block ends inside a possible match. Progress is kept for the next block and position is
    // set to the full length, which lets RunAutoLogin tell a partial match from none although both
    // return false.
    if (matched > 0) {
        std::memcpy(slot->pattern, pattern, plen);
        slot->pattern[plen] = 0;
        slot->length = plen;
        slot->seen = matched;
        *position = length;
    }
    return false;
}

void TelnetDirectProtocol::RunAutoLogin(const uint8_t* block, uint32_t length)
{
    uint32_t pos = 0;
    bool echoAtEnd = false;
    bool done = false;
    // One block may hold several prompts, so the loop goes on behind each match. The usual path is
    // user, password, watch, then an extra prompt and back to watch for each configured pair,
    // ending in done or failed.
    while (!done && pos < length) {
        uint32_t adv = 0;
        switch (m_loginState) {
        case LOGIN_USER:
            if (MatchPrompt(block + pos, length - pos, m_userPrompt, &m_slots[1], &adv)) {
                if (!SendLoginAnswer("user name", m_user))
                    return;
                m_loginState = LOGIN_PASSWORD;
                pos += adv;
            } else {
                done = true;
            }
            break;
        case LOGIN_PASSWORD:
            if (MatchPrompt(block + pos, length - pos, m_passwordPrompt, &m_slots[1], &adv)) {
                if (!SendLoginAnswer("password", m_password))
                    return;
                m_loginState = LOGIN_WATCH;
                pos += adv;
                if (m_extraEnabled) {
                    m_extraIndex = 0;
                } else {
                    done = true;
                    // When the host echoes the password, the next block may be that echo and must
                    // not pass for a successful login; the flag is turned into LOGIN_ECHO after
                    // the loop.
                    echoAtEnd = m_passwordEcho;
                }
            } else {
                done = true;
            }
            break;
        case LOGIN_ECHO:
        case LOGIN_WATCH:
            // The failure text has its own slot, so a partly received one is not overwritten by
            // prompt matching in the other.
            if (MatchPrompt(block + pos, length - pos, m_failedText, &m_slots[0], &adv)) {
                m_loginState = LOGIN_FAILED;
                done = true;
            } else if (m_extraEnabled && m_extraIndex < EXTRA_COUNT && m_extraPrompts[m_extraIndex][0]) {
                // pos is not moved, so the same bytes are searched next for the extra prompt.
                // While such a prompt is outstanding, this branch keeps the login from being
                // declared done.
                m_loginState = LOGIN_EXTRA;
                if (adv >= length - pos)
                    done = true;  // a partial failure text was kept: the next block goes on from state 4
            } else if (pos + adv < length &&
                       (m_loginState == LOGIN_ECHO || HoldsMoreThanLineEnds(block + pos + adv, length - pos - adv))) {
                // A block that ends in the start of the failure text does not get here, as adv
                // then covers the rest of it. With "incorrect" and the block "Login inc", adv is 9
                // of 9 bytes and nothing is decided; "orrect" in the next block then completes the
                // failure.
                if (m_loginState == LOGIN_ECHO) {
                    m_loginState = LOGIN_WATCH;
                } else {
                    m_extraIndex = 0;
                    m_loginState = LOGIN_DONE;
                    Trace("Auto-login: logged in\n");
                }
                done = true;
            } else {
                done = true;
            }
            break;
        case LOGIN_EXTRA:
            if (MatchPrompt(block + pos, length - pos, m_extraPrompts[m_extraIndex], &m_slots[1], &adv)) {
                if (!SendLoginAnswer("extra reply", m_extraReplies[m_extraIndex]))
                    return;
                m_loginState = LOGIN_WATCH;
                pos += adv;
                ++m_extraIndex;
                // The first empty prompt ends the list: with prompts 1 and 3 set and 2 empty, only
                // the first is answered.
                if (m_extraIndex >= EXTRA_COUNT || !m_extraPrompts[m_extraIndex][0]) {
                    done = true;
                    echoAtEnd = m_passwordEcho;
                }
            } else {
                // Back to watching, so that the next block is checked for the failure text before
                // the extra prompt is looked for again.
                m_loginState = LOGIN_WATCH;
                done = true;
            }
            break;
        default:
            done = true;
            break;
        }
    }
    if (echoAtEnd && m_loginState == LOGIN_WATCH)
        m_loginState = LOGIN_ECHO;
}

oslStatus TelnetDirectProtocol::GetStatusText(char* buffer, int size)
{
    return RmanFormatSocketStatus(buffer, size, m_host, m_port, m_socket && m_socket->IsConnected());
}

// Null while closing, so that a caller is not handed a socket that is about to be deleted.
Socket* TelnetDirectProtocol::ReceiveSocket() { return m_closing ? nullptr : m_socket; }
