/*
 * Runs an SSH connection as a small state machine between a terminal session and an SSH engine.
 * Send() takes the user's keys: Enter starts the connection, ESC cancels it, typed credentials are
 * collected, and later keys go to the engine. Poll() finishes the connect, feeds received bytes to
 * the engine and delivers what it decodes. The engine calls back into the Buffer and Flush
 * methods, which fill and empty two fixed buffers. EnterState() ties these together: it changes
 * the state, shows the matching prompt and, on return to the start, rereads the settings and
 * empties the buffers.
 */
#include "connections/ssh/SshProtocol.h"

#include "OpenApps/OpenSsh/SshSupport.h"
#include "connections/RmanAPI_Receiver.h"
#include "connections/RmanConfig.h"
#include "connections/RmanDebug.h"
#include "connections/RmanSshFactory.h"
#include "connections/WinCESocket.h"
#include "foundation/util/SecureWipe.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
const int TRACE_LEVEL = 1;
const char ESC = 0x1B;
// GetStatusText() reserves sizeof this text, 30 characters and the terminator, so a longer state
// line added there must be put here too.
const char LONGEST_STATE_TEXT[] = "Connected and Authenticated.\n\r";

// The line goes in as an argument and not as the format, so percent signs in it are printed as
// they stand.
void SinkToRman(int level, const char* line) { RmanLog(RMAN_MOD_SSH, level, "%s\n", line); }

// Fills up with blanks on the right: "Connecting..." has 13 characters and gets 28 blanks. The
// output buffer needs at least 42 bytes, or the text is cut.
void PadTo41(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%-41s", text);
}
} // namespace

void SshProtocol_Register()
{
    ssh_log_set_sink(&SinkToRman);
    RmanRegisterSshFactory(&SshProtocol::Create);
}

// Returns null when memory runs out. A non-null result may still have no socket, and then Poll()
// and Send() answer OSL_SERVICE_UNAVAILABLE.
RmanProtocol* SshProtocol::Create(int appIndex, uint8_t openFlags, int rows, int columns, RmanAPI_Receiver* receiver)
{
    return new (std::nothrow) SshProtocol(appIndex, openFlags, rows, columns, receiver);
}

SshProtocol::SshProtocol(int appIndex, uint8_t openFlags, int rows, int columns, RmanAPI_Receiver* receiver)
    : m_appIndex(static_cast<uint8_t>(appIndex)), m_openFlags(openFlags), m_receiver(receiver), m_rows(rows),
      m_columns(columns)
{
    // The strings are emptied first because GetParameters() can stop part way, and GetStatusText()
    // prints m_host even then.
    m_host[0] = 0;
    m_userPrompt[0] = m_passwordPrompt[0] = m_typedUser[0] = m_typedPassword[0] = 0;
    m_userName[0] = m_password[0] = 0;
    m_enterPrompt[0] = m_escPrompt[0] = m_terminalType[0] = 0;
    m_cipherOverride[0] = 0;
    // Must be set before EnterState() below, or the first Enter prompt would not be shown.
    m_promptDisplay = true;
    if (GetParameters() != OSL_OK) {
        Trace("SshProtocol: GetParameters() failed.\n");
        // m_socket is still null here, which is what marks the object as unusable for the other
        // methods.
        return;
    }
    WinCESocket* socket = nullptr;
    if (WinCESocket::Create(&socket, WinCESocket::TCP_CLIENT) != OSL_OK || !socket) {
        Trace("SshProtocol: Could not create socket.\n");
        return;
    }
    m_socket = socket;
    EnterState(STATE_ENTER);
    Initialize();
}

SshProtocol::~SshProtocol()
{
    // Close() comes first, while the socket exists and m_closing is still false; once the flag is
    // set, SendToSocket() refuses to send.
    Close();
    m_closing = true;
    delete m_socket;
    m_socket = nullptr;
    ClearSecrets();
}

void SshProtocol::Trace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RmanLogV(RMAN_MOD_SSH, TRACE_LEVEL, format, args);
    va_end(args);
}

void SshProtocol::ClearSecrets()
{
    SecureWipe(m_typedPassword, sizeof m_typedPassword);
    SecureWipe(m_password, sizeof m_password);
}

// Reads the settings below "app.<index>.host" and stops at the first one that fails. Strings are
// written straight into the members, so those read before a failure keep their new values, while
// port, cipher and compression level change only when the whole chain succeeds.
oslStatus SshProtocol::GetParameters()
{
    char prefix[32], key[80];
    std::snprintf(prefix, sizeof prefix, "app.%u.host", m_appIndex);
    if (RmanCfg_CheckBranch(prefix) != OSL_OK) return OSL_ERROR;
    // The three helpers share one key buffer, which is rebuilt for each setting, for example
    // "app.171.host.addr".
    auto str = [&](const char* leaf, char* out, uint32_t size) {
        std::snprintf(key, sizeof key, "%s.%s", prefix, leaf);
        return RmanCfg_GetString(key, out, size);
    };
    auto num = [&](const char* leaf, int32_t* out) {
        std::snprintf(key, sizeof key, "%s.%s", prefix, leaf);
        return RmanCfg_GetInt(key, out);
    };
    auto flag = [&](const char* leaf, bool* out) {
        std::snprintf(key, sizeof key, "%s.%s", prefix, leaf);
        return RmanCfg_GetBool(key, out);
    };
    int32_t port = 22, cipher = 3, level = 6;
    bool portDefault = true;
    oslStatus r = OSL_OK;
    if (r == OSL_OK) r = str("addr", m_host, sizeof m_host);
    if (r == OSL_OK) r = num("port", &port);
    if (r == OSL_OK) r = flag("port.default", &portDefault);
    if (r == OSL_OK) r = str("terminaltype", m_terminalType, sizeof m_terminalType);
    if (r == OSL_OK) r = str("enterprompt", m_enterPrompt, sizeof m_enterPrompt);
    if (r == OSL_OK) r = str("escprompt", m_escPrompt, sizeof m_escPrompt);
    if (r == OSL_OK) r = str("login.usernameprompt", m_userPrompt, sizeof m_userPrompt);
    if (r == OSL_OK) r = str("login.passwordprompt", m_passwordPrompt, sizeof m_passwordPrompt);
    if (r == OSL_OK) r = str("login.username", m_userName, sizeof m_userName);
    if (r == OSL_OK) r = str("login.password", m_password, sizeof m_password);
    if (r == OSL_OK) r = flag("ssh.preferssh1", &m_preferSsh1);
    if (r == OSL_OK) r = str("ssh.ciphers.override", m_cipherOverride, sizeof m_cipherOverride);
    if (r == OSL_OK) r = num("ssh.ciphers.default", &cipher);
    if (r == OSL_OK) r = flag("ssh.compression.enabled", &m_compressionEnabled);
    if (r == OSL_OK) r = num("ssh.compression.level", &level);
    if (r != OSL_OK) return r;
    // The configured port counts only when port.default is false. A value outside 1 to 65535, such
    // as 0 or 70000, falls back to 22.
    m_port = portDefault ? 22 : port;
    if (m_port < 1 || m_port > 65535) m_port = 22;
    m_defaultCipher = cipher;
    // Clamped to 1 to 9: a configured 0 becomes 1 and 12 becomes 9.
    m_compressionLevel = level < 1 ? 1 : level > 9 ? 9 : level;
    m_settingsOk = true;
    return OSL_OK;
}

void SshProtocol::ShowText(const char* text)
{
    size_t n = std::strlen(text);
    if (n) RmanDeliver(m_receiver, RMAN_MSG_HOST, text, static_cast<uint32_t>(n));
}

void SshProtocol::EnterState(int state)
{
    if (state == STATE_ENTER) {
        // Host output that came in the same receive as the end of the connection (a shell's last lines, then
        // its exit) is the session's: it is handed over before the buffers are emptied.
        FlushToTerminal();
        // The settings are read again and the typed credentials forgotten on every return to the start.
        ClearSecrets();
        m_typedUser[0] = 0;
        // Must follow ClearSecrets(), since it fills m_password again from the settings. It also
        // overwrites a typed user name in m_userName, so a name missing from the settings is asked
        // for again.
        GetParameters();
        // Bytes left from the old connection must not be mixed into the next one.
        m_receiveLength = m_toHostLength = m_toTerminalLength = 0;
    }
    // Entering the current state again shows nothing, so Poll() can ask for the same state
    // repeatedly without redrawing the prompt. For STATE_ENTER the clean-up above has run all the
    // same.
    if (state == m_state) return;
    m_previousState = m_state;
    m_state = state;
    // The state has already changed at this point; the flag silences only the screen text.
    if (!m_promptDisplay) return;
    char text[160], pad[48];
    switch (state) {
    case STATE_ENTER:
        // ESC [ ! p is the terminal's soft reset, which undoes modes the last host program may
        // have left set.
        std::snprintf(text, sizeof text, "%c[!p%s", ESC, m_enterPrompt);
        break;
    case STATE_CONNECTING:
        PadTo41(pad, sizeof pad, "Connecting...");
        // The closing carriage return puts the cursor back at the start of the padded line.
        std::snprintf(text, sizeof text, "\r\n%s\r\n%s\r", m_escPrompt, pad);
        break;
    case STATE_AUTHENTICATING:
        PadTo41(pad, sizeof pad, "Authenticating...");
        std::snprintf(text, sizeof text, "\r\n%s\r", pad);
        break;
    case STATE_USERNAME:
        std::snprintf(text, sizeof text, "\r\n%s", m_userPrompt);
        break;
    case STATE_PASSWORD:
        std::snprintf(text, sizeof text, "\r\n%s", m_passwordPrompt);
        break;
    default:
        text[0] = 0;
        break;
    }
    ShowText(text);
}

// Returns OSL_ERROR when there is no connection or nothing was processed, OSL_REACHED_LIMIT when
// the read bound stopped the loop and more may be waiting, and OSL_OK otherwise.
oslStatus SshProtocol::Poll()
{
    if (!m_socket || m_closing) return OSL_SERVICE_UNAVAILABLE;
    // Packets held back by a full socket go first; a host that stopped reading is dropped here.
    if (m_socket->IsConnected()) m_socket->Flush();
    // Keystrokes that waited for room in the socket follow as far as it has room now.
    if (m_socket->IsConnected()) SendPending();
    if (!m_socket->IsConnected()) {
        if (m_state == STATE_CONNECTING) {
            // While connecting, each poll calls Connect() again until the socket reports that it
            // is connected.
            if (m_socket->Connect() == OSL_OK && m_socket->IsConnected()) EnterState(STATE_AUTHENTICATING);
        } else if (m_state >= STATE_AUTHENTICATING) {
            // The connection ended under us.
            m_promptDisplay = true;
            // The prompt flag had to be set first: it is false during a logged-in session, and the
            // Enter prompt would stay hidden.
            EnterState(STATE_ENTER);
            Reset();
        }
        return OSL_ERROR;
    }
    // What the host has sent, one receive after another, while the session has room for what one receive can
    // bring it (the engine hands it over in to-terminal buffers); the rest waits in the socket.
    bool any = false;
    bool bound = false;
    for (uint32_t taken = 0;;) {
        // Tested before a receive, so one poll can pass the bound by less than RECEIVE_SIZE bytes.
        if (taken >= RMAN_POLL_READ_BOUND) {
            bound = true;
            break;
        }
        if (!RmanReceiverHasRoom(m_receiver, BUFFER_SIZE)) break;
        uint32_t got = 0;
        if (m_receiveLength < RECEIVE_SIZE) {
            if (m_socket->Recv(m_receive + m_receiveLength, RECEIVE_SIZE - m_receiveLength, &got) != OSL_OK) got = 0;
        }
        m_receiveLength += got;
        taken += got;
        if (m_receiveLength == 0) break;
        // The engine can end the connection inside ReceiveFromHost(), so the state is noted before
        // the call and compared after it.
        int before = m_state;
        int used = ReceiveFromHost(m_receive, static_cast<int>(m_receiveLength));
        FlushToTerminal();
        if (m_state == STATE_ENTER && before != STATE_ENTER) {
            // The engine ended the connection: its buffers were emptied with the return to the start.
            m_receiveLength = 0;
            return OSL_OK;
        }
        // A negative or too large count is taken as "everything used", which keeps the move below
        // inside the buffer.
        if (used < 0 || static_cast<uint32_t>(used) > m_receiveLength) used = static_cast<int>(m_receiveLength);
        // Bytes the engine did not use move to the front and the next receive is added behind
        // them. With 1024 held and 1000 used, 24 stay and there is room for 1000 more.
        std::memmove(m_receive, m_receive + used, m_receiveLength - static_cast<uint32_t>(used));
        m_receiveLength -= static_cast<uint32_t>(used);
        any = true;
        if (got == 0 || !m_socket->IsConnected()) break;
    }
    if (IsAuthenticated()) {
        // From here on state changes are silent, so prompt texts do not land in the middle of the
        // host's output.
        m_promptDisplay = false;
        EnterState(STATE_CONNECTED);
    } else if (m_state == STATE_AUTHENTICATING) {
        // The user name is asked for first; TypeCredential() goes on to the password itself if
        // that is missing too.
        if (!m_userName[0]) EnterState(STATE_USERNAME);
        else if (!m_password[0]) EnterState(STATE_PASSWORD);
    } else if (m_state == STATE_CONNECTED) {
        EnterState(STATE_AUTHENTICATING);
    }
    return !any ? OSL_ERROR : bound ? OSL_REACHED_LIMIT : OSL_OK;
}

// Edits one credential, echoing as it goes. The text typed so far stays in the member between
// calls, so keys may come one at a time or together: "abc", a backspace, then "d" and Enter give
// "abd". Control characters other than backspace and Enter are ignored, as is whatever follows the
// accepted Enter in the same data.
void SshProtocol::TypeCredential(const char* data, int length, bool secret)
{
    char* typed = secret ? m_typedPassword : m_typedUser;
    for (int i = 0; i < length; i++) {
        char ch = data[i];
        size_t n = std::strlen(typed);
        if (ch >= ' ' && ch <= '~') {
            // Keeps the last byte for the terminator: 40 characters fit, and further ones are
            // neither stored nor echoed.
            if (n < FIELD_SIZE - 1) {
                typed[n] = ch;
                typed[n + 1] = 0;
                char echo[2] = {secret ? '*' : ch, 0};
                ShowText(echo);
            }
        } else if (ch == '\b') {
            if (n > 0) {
                typed[n - 1] = 0;
                // Steps back, overwrites the character with a blank and steps back again.
                ShowText("\b \b");
            }
        } else if (ch == '\r') {
            // Enter on an empty field is ignored, because an empty credential counts as missing
            // and would be asked for again.
            if (n == 0) continue;
            if (!secret) {
                ssh_strlcpy(m_userName, typed, sizeof m_userName);
                if (!m_password[0]) {
                    EnterState(STATE_PASSWORD);
                    return;
                }
            } else {
                ssh_strlcpy(m_password, typed, sizeof m_password);
                SecureWipe(m_typedPassword, sizeof m_typedPassword);
            }
            ShowText("\r\n");
            EnterState(STATE_AUTHENTICATING);
            // Poll() calls the engine only when it holds received bytes, and a server waiting for
            // the login may send none. This empty call lets the engine go on with the new
            // credential.
            ReceiveFromHost(nullptr, 0);
            FlushToTerminal();
            return;
        }
    }
}

oslStatus SshProtocol::Send(const char* data, int length, int type)
{
    if (!m_socket || m_closing) return OSL_SERVICE_UNAVAILABLE;
    // Other message types and empty data are accepted without effect.
    if (type != RMAN_MSG_SESSION || !data || length <= 0) return OSL_OK;
    switch (m_state) {
    case STATE_ENTER:
        // Just the first byte is looked at; other keys at the Enter prompt are dropped.
        if (data[0] == '\r') {
            m_promptDisplay = true;
            EnterState(STATE_CONNECTING);
            m_socket->ConnectTo(m_host, static_cast<uint16_t>(m_port));
            // The socket may be connected already; if not, Poll() completes the connect.
            if (m_socket->IsConnected()) EnterState(STATE_AUTHENTICATING);
        }
        break;
    case STATE_CONNECTING:
    case STATE_AUTHENTICATING:
    case STATE_USERNAME:
    case STATE_PASSWORD:
        // ESC cancels only before the login is complete. In STATE_CONNECTED it goes to the host
        // like other keys.
        if (data[0] == ESC) {
            Trace("socket->Disconnect() from ESC keypress\n");
            m_socket->Disconnect();
            m_promptDisplay = true;
            EnterState(STATE_ENTER);
            Reset();
        } else if (m_state == STATE_USERNAME) {
            TypeCredential(data, length, false);
        } else if (m_state == STATE_PASSWORD) {
            TypeCredential(data, length, true);
        }
        break;
    case STATE_CONNECTED:
        // Only keystrokes the engine took are confirmed; the session learns of the others from the result.
        if (SendToHost(data, length) != length) return OSL_WRITE_FAILED;
        if (m_openFlags & RMAN_OPEN_CONFIRM) m_receiver->ToSession(RMAN_MSG_SESSION, nullptr, 0);
        break;
    default:
        break;
    }
    return OSL_OK;
}

oslStatus SshProtocol::GetStatusText(char* buffer, int size)
{
    if (!buffer || size <= 0) return OSL_BAD_PARAMETER;
    int n = std::snprintf(buffer, static_cast<size_t>(size), "Host: %s\n\rPort: %d\n\r", m_host, m_port);
    const int need = static_cast<int>(sizeof LONGEST_STATE_TEXT);  // with its terminator
    // snprintf returns the full length even when it had to cut the text, so this test also catches
    // a buffer too small for the first two lines.
    if (n < 0 || n + need > size) return OSL_OUT_OF_MEMORY;
    // The engine's text gets what is left after the state line's share, so a long one cannot push
    // the state line out.
    unsigned info = GetInfoText(buffer + n, static_cast<unsigned>(size - n - need));
    n += static_cast<int>(info);
    // The user name and password prompts are reported as "Authenticating...".
    const char* text = m_state <= STATE_ENTER            ? "Not Connected.\n\r"
                       : m_state == STATE_CONNECTING     ? "Connecting...\n\r"
                       : m_state == STATE_CONNECTED      ? "Connected and Authenticated.\n\r"
                                                         : "Authenticating...\n\r";
    if (n + static_cast<int>(std::strlen(text)) + 1 > size) return OSL_OUT_OF_MEMORY;
    std::strcpy(buffer + n, text);
    return OSL_OK;
}

// Takes as much as fits and returns that count: with 8000 bytes held, 500 offered bytes give 192.
// A negative length takes nothing.
int SshProtocol::BufferToHost(const char* data, int length)
{
    uint32_t room = BUFFER_SIZE - m_toHostLength;
    uint32_t n = length < 0 ? 0 : static_cast<uint32_t>(length) < room ? static_cast<uint32_t>(length) : room;
    std::memcpy(m_toHost + m_toHostLength, data, n);
    m_toHostLength += n;
    return static_cast<int>(n);
}

oslStatus SshProtocol::SendToSocket()
{
    if (m_closing) return OSL_SERVICE_UNAVAILABLE;
    // Tested before the connection, so flushing an empty buffer succeeds even without one.
    if (m_toHostLength == 0) return OSL_OK;
    if (!m_socket || !m_socket->IsConnected()) return OSL_ERROR;
    uint32_t done = 0;
    while (done < m_toHostLength) {
        uint32_t sent = 0;
        oslStatus r = m_socket->Send(m_toHost + done, m_toHostLength - done, &sent);
        if (r != OSL_OK) return r;
        // A send that succeeds with no bytes would otherwise keep this loop running forever.
        if (sent == 0) return OSL_ERROR;
        done += sent;
    }
    m_toHostLength = 0;
    return OSL_OK;
}

int SshProtocol::FlushToHost() { return SendToSocket(); }

// Bytes waiting in m_toHost will use socket room too, so they are subtracted: room 10000 with 4000
// held gives 6000. When more is held than fits, the result is 0 and the unsigned difference cannot
// wrap.
uint32_t SshProtocol::HostRoom()
{
    if (!m_socket) return 0;
    uint32_t room = m_socket->SendRoom();
    return room > m_toHostLength ? room - m_toHostLength : 0;
}

// Works like BufferToHost(): the caller must look at the returned count, as a full buffer takes
// only part of the data.
int SshProtocol::BufferToTerminal(const char* data, int length)
{
    uint32_t room = BUFFER_SIZE - m_toTerminalLength;
    uint32_t n = length < 0 ? 0 : static_cast<uint32_t>(length) < room ? static_cast<uint32_t>(length) : room;
    std::memcpy(m_toTerminal + m_toTerminalLength, data, n);
    m_toTerminalLength += n;
    return static_cast<int>(n);
}

int SshProtocol::FlushToTerminal()
{
    if (m_toTerminalLength == 0) return 0;
    // A refused delivery leaves the buffer as it is, so a later flush offers the same bytes again.
    if (!RmanDeliver(m_receiver, RMAN_MSG_HOST, m_toTerminal, m_toTerminalLength)) return 1;
    m_toTerminalLength = 0;
    return 0;
}

// The engine's way to end the connection. It may run inside ReceiveFromHost(), which is why Poll()
// compares the state after that call.
void SshProtocol::Disconnect()
{
    if (m_socket) {
        m_socket->Disconnect();
        Reset();
    }
    m_promptDisplay = true;
    EnterState(STATE_ENTER);
}

Socket* SshProtocol::ReceiveSocket() { return m_closing ? nullptr : m_socket; }
