/*
 * Carries 3270 screens and replies between a telnet host and the terminals, and answers the
 * operator's debug commands. A screen goes out through the screen converter. A reply comes back
 * through the response converter, its key is turned into an AID, and the AID decides whether the
 * reply goes to the control session, is settled here or goes on to the session for the host.
 * Sessions send through this object to the telnet host. Library calls use a terminal index and the
 * rest uses the emulation's terminal number, which is that index plus m_terminalBase. The console
 * methods read and change the same session streams.
 */
#include "hostemu/3270/Emulation3274.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "foundation/console/ConsoleDebug.h"
#include "foundation/util/Ebcdic.h"
#include "hostemu/EmulationFrameImpl.h"
#include "hostemu/TerminalBase.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/netsock/netsock.h"
#include "hostemu/3270/ControlScreens3274.h"
#include "hostemu/3270/IbmToVornScreenConv3274.h"
#include "hostemu/3270/Sess3274Telnet.h"
#include "hostemu/3270/TerminalCommunicationBuilder3274.h"
#include "hostemu/3270/VornToIbmTermRespConv3274.h"
#include "hostemu/3270/ibm3274TelnetHost.h"

namespace {

using TakenTerminal = TakenSessionTerminal<Sess3274Telnet>;

// One row for each status word that ShowSessionInformation prints, in the order of its bits array.
// The first name is shown when the bit is set, the second when it is clear, and an empty second
// name prints nothing between its two blanks.
const char* const kStatusNames[][2] = {
    {"<LOCK>", "<UNLOCKED>"}, {"<FORM>", "<UNFORMATTED>"}, {"<MDT>", ""}, {"<ABORT>", ""},
    {"<SCS>", "<STD SCRN>"}, {"<ALARM>", ""}, {"<PRESS ENTER SCREEN>", "<HOST SCREEN>"},
};

}  // namespace

// The traits' members are specialized here, ahead of the explicit instantiation of EmulationFrame
// below. The language requires a specialization to be declared before a use that would instantiate
// the general template.
template <>
const EmulationTexts Emulation3274Traits::TEXTS = {
    .name = "3274",
    .defaultTerminalType = "IBM-3278-2",
    .title = "3274 Emulation",
    .started = "3274 Emulator started\n",
    .eventTraceLevel = {5, 3, 3, 3, 5, 3},
};

template <>
Sess3274Telnet* Emulation3274Traits::MakeSession(Emulation3274& emulation, uint16_t terminal, int8_t session,
                                                 TerminalBase* terminalObject)
{
    // With nothrow, a failed allocation gives null instead of an exception, so the result has to
    // be tested. The cast is not checked at run time: the emulation's configuration must really be
    // a SessionCfg3274.
    return new (std::nothrow) Sess3274Telnet(terminal, session, terminalObject,
                                             static_cast<SessionCfg3274*>(emulation.Configuration()), &emulation);
}

// As with MakeSession, running out of memory is reported as a null pointer.
template <>
ibm3274TelnetHost* Emulation3274Traits::MakeTelnet(Emulation3274& emulation, uint8_t application)
{
    return new (std::nothrow) ibm3274TelnetHost(&emulation, application, 1, 0, 0, 0);
}

// The one instantiation that the extern template declaration in the header refers to. Without it
// the other translation units would not link.
template class EmulationFrame<Emulation3274Traits>;

Emulation3274::Emulation3274(int consoleId, const char* name, uint8_t application)
    : EmulationFrame(consoleId, name, application)
{
}

// The end is made in this destructor because the overrides of this class can still be reached from
// here. Once the base destructor runs, virtual calls no longer arrive in Emulation3274.
Emulation3274::~Emulation3274()
{
    EndEmulation();
}

// The layout is chosen through a free function that takes no emulation, and Ebcdic_ToAscii is not
// told which layout to use. The choice therefore has to be made again whenever the setting
// changes, as OwnConsole does after its toggle.
void Emulation3274::OnTerminalsMade()
{
    Ebcdic_SelectBangLayout(m_cfg->IsInternationalEbcdic() ? 1 : 0);
}

// ---- the telnet side ----------------------------------------------------------------------------------------

int32_t Emulation3274::SendToHost(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length,
                                  const uint8_t* secretMask)
{
    m_debug->Print(7, "SendToHost(Start)\n");
    // Without a telnet host the data is refused, not kept for later.
    if (!m_telnet) {
        return OSL_ERROR;
    }
    // Whatever failure the telnet host gives, the caller sees OSL_ERROR. The mask is handed on
    // with the data unchanged.
    return m_telnet->SendMasked(terminal, session, data, length, secretMask) == OSL_OK ? OSL_OK : OSL_ERROR;
}

int32_t Emulation3274::SendTelnetCommand(uint16_t terminal, int8_t session, uint8_t command)
{
    return m_telnet && m_telnet->SendCommand(terminal, session, command) == OSL_OK ? OSL_OK : OSL_ERROR;
}

// Without a telnet host the answer is false and functions is left as the caller had it, so its
// content must not be relied on then.
bool Emulation3274::IsTN3270E(uint16_t terminal, int8_t session, uint8_t* functions)
{
    return m_telnet && m_telnet->IsTN3270E3274(terminal, session, functions);
}

// Takes the emulation's terminal number and converts it for the library. No message text goes with
// the notice, unlike the one for an invalid key in VornReplyToHost.
void Emulation3274::ReportNewScreen(uint16_t terminal)
{
    if (m_library) {
        m_library->HostScreenChanged(LibraryIndex(terminal), nullptr, 0);
    }
}

// ---- the terminal side --------------------------------------------------------------------------------------

oslStatus Emulation3274::HostScreenToVorn(uint16_t index)
{
    const uint16_t terminal = static_cast<uint16_t>(index + m_terminalBase);
    TakenTerminal taken(m_manager, terminal);
    Sess3274Telnet* s = taken.Active();
    if (!s) {
        m_debug->Oops("SendToEmulation: No active session/session does not exist");
        return OSL_NOT_FOUND;
    }
    Sess3274& stream = s->Stream();
    // The converter is given the screen and the status but not the stream, so the fact that the
    // last write carried data has to be copied into the screen before the conversion.
    stream.m_screen.m_writeHadData = stream.m_writeCount > 0 ? 1 : 0;
    m_debug->Print(5, "ReceiveFromEmulation [T%d, S%d] ", terminal, s->GetSessionNumber());
    // Session 0 is the telnet control session and has its own conversion. The other sessions hold
    // host screens.
    if (s->GetSessionNumber() != 0) {
        stream.m_screen.m_name = SimpleString("Vandelor Host Screen");
        m_screenConverter->HostScreenToVorn(index, &stream.m_screen, &stream.m_status);
    } else {
        stream.m_screen.m_name = SimpleString("Vandelor Telnet Control Session");
        m_screenConverter->ControlScreenToVorn(index, &stream.m_screen, &stream.m_status);
    }
    return OSL_OK;
}

oslStatus Emulation3274::VornReplyToHost(uint16_t index)
{
    const uint16_t terminal = static_cast<uint16_t>(index + m_terminalBase);
    m_debug->Print(5, "SendToEmulation [from terminal T%d] ", terminal);
    // Room for 80 characters and the terminator, which matches the limit of the copying loop
    // below.
    char command[81] = {};
    TakenTerminal taken(m_manager, terminal);
    Sess3274Telnet* s = ReplySession(taken, terminal);
    if (!s) {
        return OSL_NOT_FOUND;
    }
    Sess3274& stream = s->Stream();
    uint32_t key = 0;
    // This has to come first: it delivers the key number through key and takes the screen
    // writable, and the control command is read from the screen further down.
    m_responseConverter->VornReplyToScreen(index, &key, &stream.m_screen, &stream.m_status);
    const uint32_t aid = m_cfg->GetAid(key);
    m_debug->Print(5, "Sess=%d Fkey=%u ", s->GetSessionNumber(), key);
    m_debug->Print(5, "Aid Character=%u ", aid);
    // The key has no AID in the configuration. The lock bit is cleared so that the operator can go
    // on, the terminal gets the message, and the host hears nothing. The reply counts as handled,
    // hence OSL_OK.
    if (aid == 0) {
        stream.m_status &= ~Sess3274::ST_LOCKED;
        m_library->HostScreenChanged(index, "Invalid Function Key Pressed", 1);
        return OSL_OK;
    }
    // Two cases lead to the control session: a valid key pressed while it is showing, and the
    // session key pressed in any session. The test stands before the one for ST_PRESS_ENTER, so
    // that status does not hold back either case.
    if (s->GetSessionNumber() == 0 || aid == Sess3274::AID_SESSION_KEY) {
        m_debug->Print(3, "Data For Telnet [T%d, S%d]\n", terminal, s->GetSessionNumber());
        if (aid == Sess3274::AID_SESSION_KEY) {
            std::snprintf(command, sizeof command, "%s", "switch_to_telnet_sess");
        } else {
            // The command field behind "TCP>" up to the next attribute.
            Sess3274* control = &stream;
            // Reads from session 0 when it can be had, otherwise from the active stream. This
            // branch is reached with session 0 active, so both mean the control screen.
            if (Sess3274Telnet* zero = taken.Session(0)) {
                control = &zero->Stream();
            }
            IBM3274_Screen& screen = control->m_screen;
            // NextAttribute counts the cell it starts from, as ShowAttributes shows by starting at
            // 0. The position must therefore lie behind the field's own attribute, or the field
            // would appear to be empty.
            const uint32_t end = screen.NextAttribute(CONTROL_COMMAND_POSITION_3274);
            uint32_t n = 0;
            for (uint32_t p = CONTROL_COMMAND_POSITION_3274; p < end && n < 80; ++p) {
                const uint8_t c = screen.Plane(0)[p];
                // A null cell ends the command before the field does. EBCDIC blanks are not nulls
                // and are copied as spaces, including those at the end.
                if (c == 0) {
                    break;
                }
                command[n++] = static_cast<char>(Ebcdic_ToAscii(c));
            }
            command[n] = 0;
        }
        ToControlSession(taken, terminal, 0, command);
        // The reply ends here. It must not run on to OnFromVorn, which is for replies meant for
        // the host.
        return OSL_OK;
    } else if (stream.m_status & Sess3274::ST_PRESS_ENTER) {
        // The reply is accepted but goes no further: nothing is sent and the status stays as it
        // is.
        return OSL_OK;
    } else {
        // This AID empties the screen here first, and with it the formatted state. In SCS mode
        // that is all: the terminal is told of the new screen and the session is not. Otherwise
        // the session still gets the AID below, and the terminal is told beforehand unless
        // ST_RESPONSE_MARK is set.
        if (aid == 0x6D) {
            stream.m_screen.ClearAll();
            stream.m_status &= ~Sess3274::ST_FORMATTED;
            if (stream.m_status & Sess3274::ST_SCS) {
                ReportNewScreen(terminal);
                return OSL_OK;
            }
            if (!(stream.m_status & Sess3274::ST_RESPONSE_MARK)) {
                ReportNewScreen(terminal);
            }
        }
        stream.OnFromVorn(aid);
        if (m_timestamping) {
            m_debug->Printf("SendToEmulation(end)\n");
        }
        return OSL_OK;
    }
}

oslStatus Emulation3274::TerminalInitialized(uint16_t terminal)
{
    // The connection is approached by itself only when an address is configured and auto-connect
    // is on. The outcome is not looked at: the terminal counts as initialized either way.
    if (m_cfg && m_cfg->IsHostAddressConfigured() && m_cfg->AutoConnect() && m_connection) {
        m_connection->DataFromTerminal(terminal, -1, "");
    }
    return OSL_OK;
}

oslStatus Emulation3274::GetConnectionInfo(uint16_t terminal, char* buffer, int size)
{
    if (!buffer || size <= 0) {
        return OSL_BAD_PARAMETER;
    }
    // Host and port are looked up in opposite order. A configured address goes before the
    // session's host name, but the session's port goes before the configured one. An unknown host
    // leaves the name empty.
    char host[64] = {};
    uint32_t port = 0;
    if (m_cfg && m_cfg->IsHostAddressConfigured()) {
        std::snprintf(host, sizeof host, "%s", m_cfg->GetHostAddress());
    } else if (m_connection) {
        m_connection->GetSessionHostName(terminal, host, sizeof host);
    }
    if (m_connection) {
        m_connection->GetSessionPort(terminal, &port);
    }
    // Zero means that the session gave no port.
    if (port == 0 && m_cfg) {
        port = m_cfg->GetHostPort();
    }
    const bool connected = m_connection && m_connection->IsSessionActive(terminal);
    // Output longer than the buffer is cut, and the text is still terminated, because size was
    // checked to be above zero.
    std::snprintf(buffer, static_cast<size_t>(size), "Host: %s\r\nPort: %u%s", host, port,
                  connected ? "\r\nConnected.\n\r" : "\r\nNot Connected.\n\r");
    return OSL_OK;
}


// ---- console --------------------------------------------------------------------------------------------------

void Emulation3274::OwnConsole(const char* text, int)
{
    // An empty command falls to the help. So would the letters the help lists without a case here,
    // such as P or t, if they came this far.
    switch (text[0]) {
    case 'D':
    case 'd':
        DebugLevelCommand(text[0] == 'D', text + 1);
        break;
    case 'E':
    case 'e':
        // Upper case E flips the setting, selects the layout to match and then passes "e" on, so
        // that the new value is printed. Lower case e passes on the rest of its text as a
        // subcommand.
        if (text[0] == 'E' && m_cfg) {
            m_cfg->ToggleInternationalEbcdic();
            Ebcdic_SelectBangLayout(m_cfg->IsInternationalEbcdic() ? 1 : 0);
        }
        EmulationCommand(text[0] == 'E' ? "e" : text + 1);
        break;
    case 's':
        SessionCommand(text + 1);
        break;
    default:
        m_debug->Printf("3274 Debugging Commands\n");
        m_debug->Printf("C...    Telnet Library Debugging Commands\n");
        m_debug->Printf("R...    Terminal (R)esponse Library Debugging Commands\n");
        m_debug->Printf("P...    trans(P)ort Library Debugging Commands\n");
        m_debug->Printf("N...    Scree(N) Convertion Library Debugging Commands\n");
        m_debug->Printf("T...    Terminal Protocol (Vorn) Library Debugging Commands\n");
        m_debug->Printf("e,E...  Emulation-specific Debugging Commands\n");
        m_debug->Printf("s...    Session-specific Debugging Commands\n");
        m_debug->Printf("d#      Change Emulaton Debug Level\n");
        m_debug->Printf("D#t#,#  Change Terminal Debug Level for one or more terminals\n");
        m_debug->Printf("vV      Version/Date Code\n");
        m_debug->Printf("t       Toggle Timestamping\n");
        m_debug->Printf("h,H,?   This message\n");
        break;
    }
}

// Lower case d sets the emulation's level alone; upper case D reaches the terminals. "D4t1"
// arrives as "4t1": level 4, then 't', so first and last are both 1. "D2" has no 't' and sets the
// emulation and all its terminals to 2. With no number the current level is printed.
void Emulation3274::DebugLevelCommand(bool terminals, const char* text)
{
    if (!text[0] || text[0] == '?') {
        m_debug->Printf("Emulation Debug Level = %u\n", m_debug->GetLevel());
        return;
    }
    char* end = nullptr;
    const unsigned level = static_cast<unsigned>(std::strtoul(text, &end, 10));
    if (!terminals) {
        m_debug->SetLevel(level);
        m_debug->Printf("Emulation Debug Level Set To %u\n", level);
        return;
    }
    if (!m_manager) {
        return;
    }
    uint32_t first = m_manager->GetFirstTerminal();
    uint32_t last = m_manager->GetLastTerminal();
    const bool some = *end == 't';
    if (some) {
        // t<first>[,<last>]
        first = static_cast<uint32_t>(std::strtoul(end + 1, &end, 10));
        last = first;
        if (*end == ',') {
            last = static_cast<uint32_t>(std::strtoul(end + 1, &end, 10));
        }
        // Terminals outside the emulation's range have no sessions to set.
        first = std::max<uint32_t>(first, m_manager->GetFirstTerminal());
        // A range wholly outside leaves first above last. With terminals 1 to 4, "t9" gives first
        // 9 and last 4.
        last = std::min<uint32_t>(last, m_manager->GetLastTerminal());
    } else {
        m_debug->SetLevel(level);
    }
    SetTerminalLevels(!some, first, last, level);
}

void Emulation3274::EmulationCommand(const char* text)
{
    switch (text[0]) {
    case 'e':
        m_debug->Printf("International EBCDIC = %s\n", m_cfg->IsInternationalEbcdic() ? "Yes" : "No");
        break;
    case 'i':
    case 'I':
        m_debug->Printf("Emulation Data:\n");
        m_debug->Printf("First terminal: %d. Number of Terminals: %d.\n", m_cfg->GetFirstTerminal(),
                        m_cfg->GetLastTerminal() - m_cfg->GetFirstTerminal() + 1);
        m_debug->Printf("Telnet Connection: %s. Fujitsu Host: %s.\n", m_cfg->UsesTelnet() ? "Yes" : "No",
                        m_cfg->IsFujitsu() ? "Yes" : "No");
        m_debug->Printf("Active Telnet Negotiations: %s\n", m_cfg->UsesActiveNegotiations() ? "Yes" : "No");
        m_debug->Printf("Maximum Sessions/Terminal: %d.\n", m_cfg->GetSessionsPerTerminal());
        break;
    case 'k':
        // Five keys to a line. As 70 is a multiple of five, key 69 also ends its line.
        for (uint32_t k = 0; k < 70; ++k) {
            m_debug->Printf("<FK%02u = 0x%02x> %s", k, m_cfg->GetAid(k), k % 5 == 4 ? "\n" : "");
        }
        break;
    default:
        m_debug->Printf("3274 Emulation Debugging Commands\n");
        m_debug->Printf("e       International EBCDIC setting (E toggles it)\n");
        m_debug->Printf("i       Emulation data\n");
        m_debug->Printf("k       Function key table\n");
        break;
    }
}

// "s1s0v76" arrives without its first letter, as "1s0v76". The first number gives terminal 1, the
// 's' behind it leads to session 0, and end then stands on 'v', with "76" as the argument.
void Emulation3274::SessionCommand(const char* text)
{
    // <terminal>s<session><command>[argument]
    char* end = nullptr;
    const long terminal = std::strtol(text, &end, 10);
    long session = -1;
    if (end != text && *end == 's') {
        const char* from = end + 1;
        session = std::strtol(from, &end, 10);
        if (end == from) {
            session = -1;
        }
    }
    // The limits are those of the casts below, uint16_t for the terminal and int8_t for the
    // session, so no number is cut to another one. A missing session is still -1 and a missing
    // terminal reads as 0, and both lead to the help.
    if (terminal <= 0 || terminal > 0xFFFF || session < 0 || session > 127) {
        SessionHelp();
        return;
    }
    TakenTerminal taken(m_manager, static_cast<uint16_t>(terminal));
    Sess3274Telnet* s = taken.Session(static_cast<int8_t>(session));
    if (!s) {
        // The error tells the two cases apart: a terminal that could not be taken gives its own
        // result, and a terminal without this session gives OSL_NOT_FOUND.
        m_debug->Printf("Terminal %ld Session %ld Not Available [Error-%d]\n", terminal, session,
                        taken.get() ? OSL_NOT_FOUND : taken.Result());
        return;
    }
    Sess3274& stream = s->Stream();
    const char command = *end;
    // With no command letter the argument stays on the terminator and can still be read as an
    // empty text. "s1s0" therefore ends in the help.
    const char* argument = *end ? end + 1 : end;
    switch (command) {
    case 'S':
        // The terminal is told only when something was set, so that its copy of the screen follows
        // the status changed by hand.
        if (SetSessionStatus(stream, argument)) {
            s->ReportNewScreen(false);
        }
        break;
    case 'a':
        ShowAttributes(stream.m_screen);
        break;
    case 'b': {
        // The bytes of the record being received, not yet ended by the host's end of record.
        const uint32_t length = ByteBuffer_Length(stream.m_readQueue);
        m_debug->Printf("Telnet Read Queue [Term:%ld, Sess:%ld]: %u bytes\n", terminal, session, length);
        // An empty queue prints just its count. Otherwise "ba" or "bA" dumps it as text and
        // anything else as hex.
        if (length > 0) {
            if (*argument == 'a' || *argument == 'A') {
                m_debug->TextDump(ByteBuffer_Data(stream.m_readQueue), length, true);
            } else {
                m_debug->HexDump(ByteBuffer_Data(stream.m_readQueue), length, true);
            }
        }
        break;
    }
    case 'c':
    case 'o':
        // A telnet session is opened and closed through the telnet engine's control session, not here.
        m_debug->Printf("%s Request [Term:%ld, Sess:%ld]: %d (%s)\n", command == 'c' ? "Close" : "Open", terminal,
                        session, OSL_NOT_SUPPORTED, oslStatusName(OSL_NOT_SUPPORTED));
        break;
    case 's':
        ShowSessionInformation(stream, terminal, session);
        break;
    case 'v': {
        char* after = nullptr;
        long column = std::strtol(argument, &after, 10);
        // A missing or negative column means the first one.
        if (after == argument || column < 0) {
            column = 0;
        }
        ShowBuffer(stream.m_screen, static_cast<int32_t>(column));
        break;
    }
    default:
        SessionHelp();
        break;
    }
}

// Returns true when a letter was understood and applied, which makes the caller report the screen.
// On false the stream is unchanged and a hint has been printed.
bool Emulation3274::SetSessionStatus(Sess3274& stream, const char* letters)
{
    struct Bit {
        char on, off;
        uint32_t bit;
    };
    static const Bit kBits[] = {
        {'A', 'a', Sess3274::ST_ALARM},     {'B', 'b', Sess3274::ST_ALARM},     {'C', 'c', Sess3274::ST_CONNECTED},
        {'F', 'f', Sess3274::ST_FORMATTED}, {'L', 'l', Sess3274::ST_LOCKED},    {'M', 'm', Sess3274::ST_MODIFIED},
        {'S', 's', Sess3274::ST_SCS},
    };
    const char letter = letters[0];
    // Write pending is a field of its own and not a status bit, so it cannot be in the table.
    if (letter == 'W' || letter == 'w') {
        stream.m_writePending = letter == 'W' ? 1 : 0;
        return true;
    }
    // D has no on and off, so both cases mean the same. "SD7d" sets the AID to 0x7d, while "SDzz",
    // having no hex digits, and values above 0xFF are refused.
    if (letter == 'D' || letter == 'd') {
        char* end = nullptr;
        const unsigned long aid = std::strtoul(letters + 1, &end, 16);
        if (end == letters + 1 || aid > 0xFF) {
            m_debug->Printf("Sd<hex>: the AID as two hex digits\n");
            return false;
        }
        stream.m_aid = static_cast<uint32_t>(aid);
        return true;
    }
    // Upper case sets the bit and lower case clears it: "SL" locks, "Sl" unlocks. The other bits
    // keep their values.
    for (const Bit& b : kBits) {
        if (letter == b.on || letter == b.off) {
            stream.m_status = letter == b.on ? (stream.m_status | b.bit) : (stream.m_status & ~b.bit);
            return true;
        }
    }
    m_debug->Printf("Status letters (upper case on, lower case off): A/B alarm, C connected, F formatted, "
                    "L locked, M modified, S SCS, W write pending; D<hex> the AID\n");
    return false;
}

void Emulation3274::ShowAttributes(IBM3274_Screen& screen)
{
    m_debug->Printf(" Screen Attributes:\n");
    // The walk ends because NextAttribute gives at least Size() when no attribute is left, even
    // when asked to start behind the last cell. A field at 1919 of a 1920-cell screen leads to a
    // start at 1920.
    for (uint32_t p = screen.NextAttribute(0); p < screen.Size(); p = screen.NextAttribute(p + 1)) {
        const struct {
            bool on;
            const char* name;
        } marks[] = {
            {screen.IsNormalDisplay(p), "Disp "}, {screen.IsMdt(p), "MDT "},         {screen.IsDetectable(p), "Slpd "},
            {screen.IsIntensified(p), "Bold "},   {screen.IsNonDisplay(p), "NDsp "}, {screen.IsNumeric(p), "Numr "},
            {screen.IsProtected(p), "Prot "},     {screen.IsReverse(p), "Rvrs "},    {screen.IsBlink(p), "Blnk "},
            {screen.IsUnderscore(p), "Ulin "},    {screen.IsDbcs(p), "DBCS "},       {screen.IsExtended(p), "Char "},
        };
        char line[160];
        int n = std::snprintf(line, sizeof line, "\nAt Location [%u]:", p);
        for (const auto& m : marks) {
            // snprintf returns the length it wanted, so n must stay below the size of line or the
            // remaining size would wrap round. The twelve marks take 71 characters and the heading
            // at most 26, which leaves room in 160. Check this again when adding marks.
            n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%c%s", m.on ? '+' : '-', m.name);
        }
        m_debug->Printf("%s", line);
    }
    m_debug->Printf("\n");
}

void Emulation3274::ShowSessionInformation(Sess3274& stream, long terminal, long session)
{
    // The order must match the rows of kStatusNames, since one index serves both.
    const uint32_t bits[] = {Sess3274::ST_LOCKED, Sess3274::ST_FORMATTED, Sess3274::ST_MODIFIED, Sess3274::ST_ALARM,
                             Sess3274::ST_SCS,    Sess3274::ST_ALARM,     Sess3274::ST_PRESS_ENTER};
    const char* names[7];
    for (int i = 0; i < 7; ++i) {
        names[i] = kStatusNames[i][(stream.m_status & bits[i]) ? 0 : 1];
    }
    auto wcc = [&](uint8_t bit) { return (stream.m_wcc & bit) ? "+" : "-"; };
    // The longest entry, "+UNLOCK", fills its eight bytes exactly with the terminator. A longer
    // name would be cut.
    char states[4][8];
    std::snprintf(states[0], sizeof states[0], "%sMDT", wcc(Sess3274::WCC_RESET_MDT));
    std::snprintf(states[1], sizeof states[1], "%sUNLOCK", wcc(Sess3274::WCC_RESTORE));
    std::snprintf(states[2], sizeof states[2], "%sALM", wcc(Sess3274::WCC_ALARM));
    std::snprintf(states[3], sizeof states[3], "%sPRT", wcc(Sess3274::WCC_PRINTER));
    m_debug->Printf("Session Information [Term:%ld, Sess:%ld]\n", terminal, session);
    m_debug->Printf("Debug Level [for session]: %d\n", stream.DebugLevel());
    m_debug->Printf("Status: %s %s %s %s %s %s %s\n", names[0], names[1], names[2], names[3], names[4], names[5],
                    names[6]);
    m_debug->Printf("Aid: 0x%02x.   Wcc Character: %s %s %s %s .\n", stream.m_aid, states[0], states[1], states[2],
                    states[3]);
    m_debug->Printf("Write Pending: %s.\n", stream.m_writePending ? "Yes" : "No");
}

void Emulation3274::ShowBuffer(IBM3274_Screen& screen, int32_t firstColumn)
{
    // 75 columns fit a console line between the bars.
    constexpr int32_t kShown = 75;
    const int32_t columns = screen.Columns();
    // A start beyond the screen moves back to the last full stretch: column 100 of 80 becomes 5,
    // showing 5 to 79. A start within the screen is kept even if little remains, so 76 shows 76 to
    // 79.
    if (firstColumn >= columns) {
        firstColumn = columns > kShown ? columns - kShown : 0;
    }
    const int32_t lastColumn = std::min(columns, firstColumn + kShown) - 1;
    m_debug->Printf("Buffer Dimensions: (%dx%d)\n", columns, screen.Rows());
    m_debug->Printf("Buffer Address: %u, Cursor Address: %u\n", screen.BufferAddress(), screen.CursorOffset());
    m_debug->Printf("Buffer State: <%s>\n", screen.Cleared() ? "FRESH" : "NOT FRESH");
    m_debug->Printf("Display Range: <%d-%d>\n", firstColumn, lastColumn);
    for (int32_t row = 0; row < screen.Rows(); ++row) {
        // At most kShown characters and the terminator, which the choice of lastColumn guarantees.
        char line[kShown + 1];
        int32_t n = 0;
        for (int32_t c = firstColumn; c <= lastColumn; ++c) {
            const uint32_t p = static_cast<uint32_t>(row * columns + c);
            const uint8_t b = screen.Plane(0)[p];
            char shown = ' ';
            // An attribute takes up a cell of its own, so it is shown as a mark: '#' for a
            // protected field, '$' for an open one. Its byte is not translated.
            if (screen.IsAttribute(p)) {
                shown = screen.IsProtected(p) ? '#' : '$';
            } else if (b != 0) {
                const uint8_t a = Ebcdic_ToAscii(b);
                // Characters outside printable ASCII become dots, which keeps control codes off
                // the console and the columns aligned.
                shown = a >= 0x20 && a < 0x7F ? static_cast<char>(a) : '.';
                // What was typed into a non-display field never shows.
                const uint32_t owner = screen.FieldAttributeOf(p);
                // An owner at or beyond Size() means that no field covers the cell. Null cells do
                // not get here and stay blank, so six characters typed into a hidden field show as
                // six stars.
                if (owner < screen.Size() && screen.IsNonDisplay(owner)) {
                    shown = '*';
                }
            }
            line[n++] = shown;
        }
        line[n] = 0;
        m_debug->Printf("|%s|\n", line);
    }
}

// Kept in step by hand with the cases of SessionCommand and the letters of SetSessionStatus.
void Emulation3274::SessionHelp()
{
    m_debug->Printf("3274 Session Debugging Commands [s<terminal>s<session><command>]\n");
    m_debug->Printf("S<x>    Set status: A/a B/b alarm, C/c connected, F/f formatted, L/l locked, M/m modified,\n");
    m_debug->Printf("        S/s SCS, W/w write pending (upper case on, lower case off); D<hex> the AID\n");
    m_debug->Printf("a       Screen attributes\n");
    m_debug->Printf("b[a]    Telnet read queue (a: as text)\n");
    m_debug->Printf("c, o    Close, open request\n");
    m_debug->Printf("s       Session information\n");
    m_debug->Printf("v[#]    Buffer from column #\n");
}
