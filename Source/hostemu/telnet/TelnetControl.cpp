// The control session of each terminal (its own record, session 0): a screen of the emulation's host type
// built from the host object's template, on which the user opens, lists, activates and closes host sessions.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/osl/oslPlatform.h"
#include "foundation/util/Ebcdic.h"
#include "foundation/util/IpAddress.h"
#include "hostemu/hosts/HostTable.h"
#include "hostemu/netsock/netsock.h"
#include "hostemu/telnet/TelnetModuleImpl.h"
#include "hostemu/telnet/telnetInterface.h"

namespace {

constexpr uint32_t kTextMax = 79;
constexpr uint32_t kScreenRetryMs = 500;

// The switch requests of terminal input, as values the host objects' session-request key is compared with.
uint8_t SwitchRequest(const char* text)
{
    // The match is exact. Other input gives 0, which to_sess rules out before it compares with the
    // host's key, so ordinary text can't match a key of 0.
    if (std::strcmp(text, "switch_to_telnet_sess") == 0)
        return 1;
    if (std::strcmp(text, "switch_to_telnet_sess_2392") == 0)
        return 16;
    return 0;
}

// The first word of a text and where the rest begins.
const char* Word(const char* text, char* word, size_t size)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    size_t n = 0;
    while (*text && *text != ' ' && *text != '\t') {
        if (n + 1 < size)
            word[n++] = *text;
        ++text;
    }
    word[n] = 0;
    return text;
}

}  // namespace

// Claims one of three shared screen buffers by swapping its mark from 0 to 1 atomically, so two
// threads can't fill the same one. When all three are taken it sleeps 500 ms and tries once more,
// so a caller can block that long. After true the caller must call ReleaseScreen; after false
// index is unchanged.
bool TelnetModule::Impl::TakeScreen(int* index)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (int i = 0; i < 3; ++i) {
            int expected = 0;
            if (screenInUse[i].compare_exchange_strong(expected, 1)) {
                *index = i;
                return true;
            }
        }
        if (attempt == 0)
            osl_Sleep(kScreenRetryMs);
    }
    return false;
}

// Joins the template's 16 pieces in order and puts text after some of them: the input line after
// piece 2, the status line after piece 3, the screen buffer's lines after pieces 4 to 14. The
// caller must hold the screen buffer until this returns and must have set the texts before.
oslStatus TelnetModule::Impl::create_tel(uint16_t terminal, int screen)
{
    const telControlScreenTemplate* t = m->m_owner->GetControlScreenTemplate(terminal);
    TcpSession* own = Own(terminal);
    if (!t || !own)
        return OSL_CORRUPT_DATA;
    // Built in a buffer of its own: the emulation may send to the host while it takes this screen.
    uint8_t out[16 * 81 * 2];
    uint32_t length = 0;
    const bool convert = m->m_owner->ConvertControlText();
    for (int i = 0; i < 16; ++i) {
        // out has 162 bytes per piece, so a longer piece is cut at 81, which leaves 81 for its
        // text.
        uint32_t n = t->lengths[i] <= 81 ? t->lengths[i] : 81;
        std::memcpy(out + length, t->pieces[i], n);
        length += n;
        const char* text = nullptr;
        if (i == 2)
            text = own->inputLine;
        else if (i == 3)
            text = own->statusLine;
        else if (i >= 4 && i <= 14)
            text = screens[screen][i];
        if (!text)
            continue;
        uint32_t textLength = static_cast<uint32_t>(strnlen(text, kLineLength - 1));
        std::memcpy(out + length, text, textLength);
        // Only the text is converted; the template's bytes are sent as stored.
        if (convert)
            Ebcdic_FromAsciiBuffer(out + length, out + length, textLength);
        length += textLength;
    }
    m->m_owner->OnHostData(terminal, 0, out, length, 1, 1);
    return OSL_OK;
}

oslStatus TelnetModule::Impl::to_tel(uint16_t terminal, const char* text)
{
    TcpSession* own = Own(terminal);
    if (!own)
        return OSL_BAD_PARAMETER;
    int screen = 0;
    if (!TakeScreen(&screen))
        return OSL_SERVICE_UNAVAILABLE;
    // Set once a screen is held, so a call that finds none free leaves the old status line alone;
    // create_tel reads it from the terminal's own record.
    CopyTextLine(own->statusLine, text, kTextMax);
    oslStatus st = create_tel(terminal, screen);
    ReleaseScreen(screen);
    return st;
}

oslStatus TelnetModule::messageToTerminal(uint16_t terminal, const char* text)
{
    if (!m_impl || !m_impl->ValidTerminal(terminal))
        return OSL_BAD_PARAMETER;
    Trace(TEL_TRACE_FUNCTIONS, "\nmessageToTerminal (%d):%s\n", terminal, text ? text : "");
    return m_impl->to_tel(terminal, text);
}

oslStatus TelnetModule::screenToTerminal(uint16_t terminal, const char* const* lines, uint32_t count)
{
    if (!m_impl || !m_impl->ValidTerminal(terminal))
        return OSL_BAD_PARAMETER;
    Impl& d = *m_impl;
    int screen = 0;
    if (!d.TakeScreen(&screen))
        return OSL_SERVICE_UNAVAILABLE;
    // Emptied first, or a shorter list would leave lines of an earlier one on the screen. Help's 7
    // lines fill 4 to 10 and leave 11 to 14 blank; lines past the eleventh are dropped.
    for (int i = 4; i <= 14; ++i)
        d.screens[screen][i][0] = 0;
    for (uint32_t i = 0; i < count && i < 11; ++i)
        CopyTextLine(d.screens[screen][4 + i], lines[i], kTextMax);
    oslStatus st = d.create_tel(terminal, screen);
    d.ReleaseScreen(screen);
    return st;
}

// With the control session active, the text is run as a command. With a host session active, only
// the switch text that fits this host's request key has an effect here: it brings the control
// session back. Other text just returns OSL_OK.
oslStatus TelnetModule::to_sess(uint16_t terminal, uint8_t session, const char* text)
{
    if (!m_impl || !m_impl->ValidTerminal(terminal)) {
        Trace(0, "terminal T%d rejected - terminal number out of range", terminal);
        return OSL_BAD_PARAMETER;
    }
    Impl& d = *m_impl;
    if (!text)
        text = "";
    const uint8_t request = SwitchRequest(text);
    TcpSession* own = d.Own(terminal);
    TcpSession* active = d.Active(terminal);
    if (active == own) {
        Trace(TEL_TRACE_FUNCTIONS, "TEL Control Session: T%d S%d\n", terminal, session);
        bool ok = d.from_tel(terminal, text);
        if (d.Active(terminal) != own)
            Trace(TEL_TRACE_FUNCTIONS, "Switch to User session: T%d S%d\n", terminal, d.Active(terminal)->session);
        return ok ? OSL_OK : OSL_ERROR;
    }
    if (request != 0 && request == m_owner->GetSessionRequestKey()) {
        // The host session goes back to ESTAB and is not closed; p_sess demands that state to
        // activate it again.
        active->state = TEL_STATE_ESTAB;
        own->lastSession = active->session;
        own->state = TEL_STATE_ACTIVE;
        own->statusLine[0] = 0;
        int screen = 0;
        // The states are already switched here, so this result means that the control screen was
        // not drawn, not that the switch was refused.
        if (!d.TakeScreen(&screen))
            return OSL_SERVICE_UNAVAILABLE;
        d.create_tel(terminal, screen);
        d.ReleaseScreen(screen);
    }
    return OSL_OK;
}

bool TelnetModule::Impl::from_tel(uint16_t terminal, const char* text)
{
    TcpSession* own = Own(terminal);
    if (!text || !*text) {
        to_tel(terminal, "");
        return true;
    }
    own->statusLine[0] = 0;
    own->inputLine[0] = 0;
    own->inputLength = 0;
    char line[kLineLength];
    CopyTextLine(line, text, kTextMax);
    // The line is kept so that create_tel shows it after piece 2. Terminals with the automatic
    // control session, and the text "switch_to_telnet_sess", get no such echo.
    if (!m->m_owner->UsesControlSession(terminal) && std::strcmp(text, "switch_to_telnet_sess") != 0) {
        std::memcpy(own->inputLine, line, sizeof line);
        own->inputLength = static_cast<uint32_t>(std::strlen(line));
    }
    return Command(terminal, line);
}

// Commands are recognised by their first letters, so "co", "conn" and "connect" are the same,
// while a lone "c" or "s" is too short and ends in the help screen. That path returns false, which
// to_sess reports as OSL_ERROR.
bool TelnetModule::Impl::Command(uint16_t terminal, const char* line)
{
    if ((m->m_traceMask & TEL_TRACE_DETAILS) && (m->m_traceTerminal == 0 || m->m_traceTerminal == terminal))
        Print("TCP<=%d: (%d) %s\n", terminal, static_cast<int>(std::strlen(line)), line);
    char word[kLineLength];
    const char* rest = Word(line, word, sizeof word);
    if (!word[0]) {
        to_tel(terminal, "");
        return true;
    }
    // Only the command word is lowered; the argument keeps its case because Select compares host
    // names exactly.
    for (char* c = word; *c; ++c)
        *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    char argument[kLineLength];
    const char* after = Word(rest, argument, sizeof argument);
    if (std::strcmp(word, "?") == 0 || word[0] == 'h')
        return Help(terminal);
    if (std::strncmp(word, "cl", 2) == 0)
        return p_close(terminal, argument);
    if (std::strncmp(word, "co", 2) == 0 || std::strncmp(word, "tel", 3) == 0) {
        // The connect command takes the host and an optional port.
        char hostAndPort[kLineLength * 2];
        char port[kLineLength];
        Word(after, port, sizeof port);
        std::snprintf(hostAndPort, sizeof hostAndPort, "%s%s%s", argument, port[0] ? " " : "", port);
        return p_conn(terminal, hostAndPort);
    }
    if (std::strncmp(word, "se", 2) == 0)
        return p_sess(terminal, argument);
    if (std::strncmp(word, "sh", 2) == 0)
        return p_show(terminal);
    Help(terminal);
    return false;
}

bool TelnetModule::Impl::Help(uint16_t terminal)
{
    static const char* const lines[] = {
        "Available commands:                   ", "  cl[ose]  [#|name]  close session    ",
        "  co[nn]   [IP|name] open host session", "  se[ssion] [#|name] activate session ",
        "  sh[ow]             list session(s)  ", "  tel[net] [IP|name] open host session",
        "  [?|help]           display this list",
    };
    m->screenToTerminal(terminal, lines, 7);
    return true;
}

bool TelnetModule::Impl::p_conn(uint16_t terminal, const char* argument)
{
    char host[kLineLength];
    const char* rest = Word(argument, host, sizeof host);
    auto failed = [&]() {
        // 2 is TelnetHostBase's CONTROL_WAIT_ENTER, the state in which input goes to the automatic
        // start.
        if (m->m_owner->UsesControlSession(terminal))
            m->m_owner->SetControlState(terminal, 2);
        return false;
    };
    if (!host[0]) {
        m->messageToTerminal(terminal, "Specify host. Type 'h' for help.\n");
        return failed();
    }
    char portText[kLineLength];
    Word(rest, portText, sizeof portText);
    uint32_t port = 0;
    // Stops at the first non-digit and once the value passes 65535, so it can't overflow: "23x"
    // gives 23, "99999999" stops at 99999. A missing, zero or too large port becomes the default.
    for (const char* p = portText; *p && std::isdigit(static_cast<unsigned char>(*p)) && port <= 65535; ++p)
        port = port * 10 + static_cast<uint32_t>(*p - '0');
    if (port == 0 || port > 65535)
        port = defaultRemotePort;
    uint32_t address = 0, length = 0;
    const char* hostName = nullptr;
    if (netsock_inet_addr(host, &address, &length) == 0) {
        m->Trace(TEL_TRACE_TELNET, "Connecting to ipAddress (%s)\n", host);
        // A numeric address needs a table entry only when localOnly is set; a name has to resolve
        // through the table in either case.
        if (localOnly) {
            IpAddress ip;
            ip.SetValue(address);
            if (!hosts || !hosts->Contains(HostTableEntry(ip))) {
                m->Trace(TEL_TRACE_TELNET, "Connection Failed-IP Address (%s) not in table\n", host);
                m->messageToTerminal(terminal, "Connection failed: IP Address not in Table\n");
                return failed();
            }
        }
    } else {
        m->Trace(TEL_TRACE_TELNET, "Connecting to hostName (%s)\n", host);
        HostTableEntry entry(host);
        if (!hosts || !hosts->Resolve(entry) || !entry.GetAddress().IsValid()) {
            m->Trace(TEL_TRACE_TELNET, "Connection Failed-Unknown host (%s)\n", host);
            m->messageToTerminal(terminal, "Connection failed: Unknown Host\n");
            return failed();
        }
        address = entry.GetAddress().Value();
        hostName = host;
    }
    if (!m->sess_conn(terminal, address, port, hostName)) {
        m->Trace(TEL_TRACE_TELNET, "\n(%d)-%s", terminal, "Connection Failed - no session");
        return failed();
    }
    return true;
}

// An argument counts as a number only when it is numeric to its end and not zero: "2" looks for
// session 2, "2a" for a host of that name. The search starts after the terminal's own record, so
// the control session can't be picked.
TcpSession* TelnetModule::Impl::Select(uint16_t terminal, const char* argument)
{
    TcpSession* own = Own(terminal);
    char* end = nullptr;
    long number = std::strtol(argument, &end, 10);
    bool isNumber = end != argument && *end == 0 && number != 0;
    for (TcpSession* s = own->next; s; s = s->next) {
        if (isNumber ? s->session == number : (s->hostName && std::strcmp(s->hostName, argument) == 0))
            return s;
    }
    return nullptr;
}

bool TelnetModule::Impl::p_close(uint16_t terminal, const char* argument)
{
    TcpSession* s = Select(terminal, argument);
    if (!s) {
        m->messageToTerminal(terminal, " session is unknown. Type 'sh' for sessions\n");
        return false;
    }
    m->messageToTerminal(terminal, "[Session Closed]\n");
    sess_set(s, TEL_STATE_CLOSE);
    return true;
}

bool TelnetModule::Impl::p_sess(uint16_t terminal, const char* argument)
{
    TcpSession* s = Select(terminal, argument);
    if (!s) {
        m->messageToTerminal(terminal, " Unknown session. Type 'sh' for sessions.\n");
        return false;
    }
    if (s->state != TEL_STATE_ESTAB) {
        m->Trace(TEL_TRACE_TELNET, "Session [T%d S%d] in OUT state\n", terminal, s->session);
        m->messageToTerminal(terminal, " session not ready\n");
        return false;
    }
    m->Trace(TEL_TRACE_TELNET, "Activate Session [T%d S%d]\n", terminal, s->session);
    sess_on(s);
    return true;
}

bool TelnetModule::Impl::p_show(uint16_t terminal)
{
    TcpSession* own = Own(terminal);
    if (!own) {
        Print("<Bad TCP session pointer, T%d>", terminal);
        return false;
    }
    char lines[11][kLineLength];
    const char* pointers[11];
    std::snprintf(lines[0], kLineLength, "%2s %-15s %-15s %5s %5s", "#", "Host Name", "IP Addr", "Port", "State");
    uint32_t count = 1;
    for (TcpSession* s = own->next; s && count < 11; s = s->next, ++count) {
        uint32_t address = 0, length = 0, port = 0;
        char dotted[16] = {};
        // If the stored address can't be parsed, dotted stays empty and the row still appears.
        if (netsock_parse_sockaddr(s->hostAddress, sizeof s->hostAddress, &address, &length, &port) == 0)
            netsock_inet_ntoa(&address, 4, dotted);
        std::snprintf(lines[count], kLineLength, "%2d %-15s %-15s %5d %5s", s->session, s->hostName ? s->hostName : "",
                      dotted, static_cast<int>(s->port), tel_stateName(s->state));
    }
    for (uint32_t i = 0; i < count; ++i)
        pointers[i] = lines[i];
    // screenToTerminal copies the lines into its screen buffer before it returns, so pointers to
    // this local array are enough.
    m->screenToTerminal(terminal, pointers, count);
    return true;
}
