/*
 * Carries traffic both ways between the library's terminals and the 5250 telnet sessions, on top
 * of the frame class instantiated here. A terminal's reply is converted into its session's screen
 * and a key, and the key's AID decides whether the session's stream takes it or a command goes to
 * the control session. Records for the host pass through Send, which keeps the header in the queue
 * only while it transmits. In the other direction a converter renders the stream's screen and the
 * pending-write bit is cleared. Library calls bring an index, and adding m_terminalBase gives the
 * terminal number used to take the terminal.
 */
#include "hostemu/5250/Emulation5250.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "foundation/console/ConsoleDebug.h"
#include "foundation/util/Ebcdic.h"
#include "hostemu/EmulationFrameImpl.h"
#include "hostemu/RmanProtocolTransport.h"
#include "hostemu/TerminalBase.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/netsock/netsock.h"
#include "hostemu/5250/ControlScreens5250.h"
#include "hostemu/5250/IbmToVornScreenConverter.h"
#include "hostemu/5250/Sess5250Telnet.h"
#include "hostemu/5250/TerminalCommunicationBuilder5250.h"
#include "hostemu/5250/VornToIbmTermRespConverter.h"
#include "hostemu/5250/ibm5250TelnetHost.h"

namespace {

using TakenTerminal = TakenSessionTerminal<Sess5250Telnet>;

}  // namespace

// This and the two specialisations below must stay ahead of the explicit instantiation of
// EmulationFrame, because a specialisation has to be declared before anything instantiates the
// general member.
template <>
const EmulationTexts Emulation5250Traits::TEXTS = {
    .name = "5250",
    .defaultTerminalType = "IBM-5251-11",
    .title = "5250 Emulation",
    .started = "5250 Emulator started\n",
    .noConnection = "\nNo Connection to ZDK\n",
    .addTerminalError = "Error Adding Terminal[%d]\n",
    .maxSessions = "Maximum Sessions Exceeded for terminal T%d",
    // The emulation's own level, and time stamps as dates from the take of the terminal on.
    .sessionLevelTraceLevel = 0,
    .stampAsDate = true,
    .stampEnd = "OnHost(end)",
    .stampBeforeLookup = true,
    .controlActiveWhenClosed = false,
    .traceConsole = true,
};

template <>
Sess5250Telnet* Emulation5250Traits::MakeSession(Emulation5250& emulation, uint16_t terminal, int8_t session,
                                                 TerminalBase* terminalObject)
{
    // The session needs its own debug object first, so a failed allocation of either one yields
    // nullptr and no session. Once the session is built it holds the pointer and nothing here
    // frees it.
    DebugBase* debug = new (std::nothrow) ConsoleDebug(emulation.GetConsole(), 0, 80, 15);
    if (!debug) {
        return nullptr;
    }
    Sess5250Telnet* s = new (std::nothrow) Sess5250Telnet(
        terminal, session, terminalObject, static_cast<SessionCfg*>(emulation.Configuration()), &emulation, debug);
    // No session took the debug object, so it is released here or it would leak.
    if (!s) {
        delete debug;
    }
    return s;
}

template <>
ibm5250TelnetHost* Emulation5250Traits::MakeTelnet(Emulation5250& emulation, uint8_t application)
{
    return new (std::nothrow) ibm5250TelnetHost(&emulation, application, 1, 0, 0);
}

template class EmulationFrame<Emulation5250Traits>;

Emulation5250::Emulation5250(int consoleId, const char* name, uint8_t application)
    : EmulationFrame(consoleId, name, application)
{
}

Emulation5250::~Emulation5250()
{
    // Called from this destructor rather than left to the base, because virtual calls made during
    // it still reach this class's overrides; in the base destructor they no longer would.
    EndEmulation();
}

// Needs m_cfg to be set already, since it is used without a check. The console's E command repeats
// this selection after toggling the setting.
void Emulation5250::OnTerminalsMade()
{
    Ebcdic_SelectBangLayout(m_cfg->IsInternationalEbcdic() ? 1 : 0);
}

oslStatus Emulation5250::Run(int argc, char** argv)
{
    // "-d<level>" (or "-d <level>") is the starting debug level.
    char level[12] = {};
    for (int i = 0; argv && i < argc; ++i) {
        const char* a = argv[i];
        if (a && a[0] == '-' && (a[1] == 'd' || a[1] == 'D')) {
            // Digits come from the same argument or, if it ends after the letter, from the next
            // one: "-d3" and "-d" "3" both give "3". A lone "-d" at the end parses an empty text
            // and gives "0". With several such arguments the last wins.
            const char* digits = a[2] ? a + 2 : (i + 1 < argc && argv[i + 1] ? argv[i + 1] : "");
            std::snprintf(level, sizeof level, "%lu", std::strtoul(digits, nullptr, 10));
            if (m_debug) {
                m_debug->Printf("Starting Debug Level: %s\n", level);
            }
        }
    }
    // The frame receives just the level as its single argument, or none when no level was given;
    // other arguments are not passed on.
    char* levelArgument[] = {level};
    return EmulationFrame::Run(level[0] ? 1 : 0, level[0] ? levelArgument : nullptr);
}

// ---- the telnet side ----------------------------------------------------------------------------------------

int32_t Emulation5250::Send(uint16_t terminal, int8_t session, const GDS_Header& header, ByteBuffer* queue,
                            const uint8_t* secretMask, bool headerOnly)
{
    if (!queue) {
        m_debug->Oops(headerOnly ? "Null GDS buffer or grow buffer" : "Null GDS buffer");
        return OSL_BAD_DATA;
    }
    // Measured before the header goes in, because the record length and the mask below both count
    // from the data alone.
    const uint32_t dataLength = headerOnly ? 0 : ByteBuffer_Length(queue);
    // The length field has 16 bits and includes the header, so with a 10-byte header the data may
    // be 65525 bytes at most.
    if (dataLength + GDS_Header::SIZE > 0xFFFF) {
        m_debug->Oops("Null GDS buffer");
        return OSL_BAD_DATA;
    }
    // The caller's header is const and stays as it was; only this copy gets the new length. 20
    // data bytes and the 10-byte header give 30.
    GDS_Header h = header;
    h.length = static_cast<uint16_t>(dataLength + GDS_Header::SIZE);
    uint8_t bytes[GDS_Header::SIZE];
    h.Serialize(bytes);
    // A header-only record still travels in the queue, so whatever the queue held is dropped;
    // otherwise it would follow a header that does not count it.
    if (headerOnly) {
        ByteBuffer_SetLength(queue, 0);
    }
    if (!ByteBuffer_Insert(queue, 0, bytes, sizeof bytes)) {
        m_debug->Oops("Error inserting GDS header");
        return OSL_ERROR;
    }
    std::vector<uint8_t> mask;
    // The header moves the data back by its own size, so the mask gets as many leading zeros to
    // stay aligned: the flag for data byte 0 ends up at index 10.
    if (secretMask && !headerOnly) {
        mask.assign(GDS_Header::SIZE, 0);
        mask.insert(mask.end(), secretMask, secretMask + dataLength);
    }
    // A missing telnet host counts as a failed send but does not return early, so the header is
    // still taken out of the queue below.
    const int32_t sent = m_telnet ? m_telnet->SendMasked(terminal, session, ByteBuffer_Data(queue),
                                                          ByteBuffer_Length(queue), mask.empty() ? nullptr : mask.data())
                                  : OSL_ERROR;
    // The header goes again with the queue: the caller empties it.
    ByteBuffer_Delete(queue, 0, GDS_Header::SIZE);
    // Callers see only sent or failed; a more specific code from the telnet host is folded into
    // OSL_ERROR.
    return sent == OSL_OK ? OSL_OK : OSL_ERROR;
}

int32_t Emulation5250::SendToHost(uint16_t terminal, int8_t session, const GDS_Header& header, ByteBuffer* queue,
                                  const uint8_t* secretMask)
{
    Stamp("SendToHost");
    return Send(terminal, session, header, queue, secretMask, false);
}

int32_t Emulation5250::SendResponse(uint16_t terminal, int8_t session, const GDS_Header& header, ByteBuffer* queue)
{
    Stamp("SendResponse");
    return Send(terminal, session, header, queue, nullptr, true);
}

int32_t Emulation5250::SendConnect(uint16_t, int8_t)
{
    Stamp("SendConnect");
    return OSL_NOT_SUPPORTED;
}

int32_t Emulation5250::SendClose(uint16_t, int8_t)
{
    Stamp("SendClose");
    return OSL_NOT_SUPPORTED;
}

void Emulation5250::HostScreenChanged(uint16_t terminal, const char* status, int online)
{
    // The library numbers terminals by its own index, so the emulation's terminal number is
    // translated first.
    if (m_library) {
        m_library->HostScreenChanged(LibraryIndex(terminal), status, online);
    }
}

// ---- the terminal side --------------------------------------------------------------------------------------

oslStatus Emulation5250::HostScreenToVorn(uint16_t index)
{
    Stamp("ReceiveFromEmulation(start)");
    const uint16_t terminal = static_cast<uint16_t>(index + m_terminalBase);
    TakenTerminal taken(m_manager, terminal);
    Sess5250Telnet* s = taken.Active();
    if (!s) {
        m_debug->Oops("SendToEmulation: No active session/session does not exist");
        return OSL_NOT_FOUND;
    }
    Sess5250& stream = s->Stream();
    m_debug->Print(1, "ReceiveFromEmulation [T%d, S%d] ", terminal, s->GetSessionNumber());
    // Session 0 is drawn by the control converter, other sessions by the host converter. Both read
    // the same stream members.
    if (s->GetSessionNumber() != 0) {
        stream.m_screen.m_title = SimpleString("Vandelor Host Screen");
        m_screenConverter->ConvertHostScreen(index, &stream.m_screen, &stream.m_status);
    } else {
        stream.m_screen.m_title = SimpleString("Vandelor Telnet Control Session");
        m_screenConverter->ConvertControlScreen(index, &stream.m_screen, &stream.m_status);
    }
    // Cleared only after the conversion, so the bit stands until the screen has been handed to the
    // converter.
    stream.m_status &= ~Sess5250::ST_PENDING_WRITE;
    Stamp("ReceiveFromEmulation(end)");
    return OSL_OK;
}

void Emulation5250::ControlCommand(const IBM5250_Screen& screen, char* out, uint32_t size)
{
    if (!out || size == 0) {
        return;
    }
    out[0] = 0;
    // The cast is needed to call the screen's lookups through a const reference; nothing here
    // writes to the screen.
    IBM5250_Screen& s = const_cast<IBM5250_Screen&>(screen);
    const IBM5250_Attr* field = s.FindFieldAt(CONTROL_COMMAND_ATTRIBUTE_5250);
    if (!field) {
        return;
    }
    // The text starts one cell after the attribute, so end is the first cell beyond the field. The
    // limit caps it should the field be longer.
    uint32_t end = CONTROL_COMMAND_ATTRIBUTE_5250 + 1 + field->length;
    if (end > CONTROL_COMMAND_LIMIT_5250) {
        end = CONTROL_COMMAND_LIMIT_5250;
    }
    uint32_t n = 0;
    // Stops at the field's end, at 80 characters or with one byte of out left for the final zero,
    // whichever comes first. A null cell also ends the command.
    for (uint32_t p = CONTROL_COMMAND_ATTRIBUTE_5250 + 1; p < end && n + 1 < size && n < 80; ++p) {
        const uint8_t c = s.CharAt(p);
        if (c == 0) {
            break;
        }
        out[n++] = static_cast<char>(Ebcdic_ToAscii(c));
    }
    out[n] = 0;
}

oslStatus Emulation5250::VornReplyToHost(uint16_t index)
{
    Stamp("SendToEmulation(start)");
    const uint16_t terminal = static_cast<uint16_t>(index + m_terminalBase);
    m_debug->Print(1, "SendToEmulation [from terminal T%d] ", terminal);
    TakenTerminal taken(m_manager, terminal);
    Sess5250Telnet* s = ReplySession(taken, terminal);
    if (!s) {
        return OSL_NOT_FOUND;
    }
    Sess5250& stream = s->Stream();
    uint32_t key = 0;
    // Updates the session's screen and status and reports the key, so it has to run before the AID
    // lookup.
    m_responseConverter->ApplyResponse(index, &key, &stream.m_screen, &stream.m_status);
    const uint32_t aid = m_cfg->GetAid(static_cast<uint8_t>(key));
    // A disabled key never reaches the host. The keyboard is unlocked again and the user gets a
    // message, and the reply still counts as handled.
    if (aid == Cfg_5250::AID_DISABLED) {
        stream.m_status &= ~Sess5250::ST_LOCKED;
        m_library->HostScreenChanged(index, "Invalid Function Key Pressed", 1);
        return OSL_OK;
    }
    m_debug->Print(2, "Function Key = %u, Aid Key = %u\n", key, aid);
    // Session 2 with an ordinary key goes to its stream here. AID_SESS from whichever session, and
    // replies from session 0, continue to the control path below.
    if (s->GetSessionNumber() != 0 && aid != Cfg_5250::AID_SESS) {
        stream.m_status |= Sess5250::ST_LOCKED;
        stream.ResetWec();
        stream.OnFromVorn(aid, key);
        Stamp("SendToEmulation(end)");
        return OSL_OK;
    }
    m_debug->Print(3, "Data For Telnet [T%d, S%d]\n", terminal, s->GetSessionNumber());
    // Room for the 80 characters ControlCommand can return and the final zero.
    static char s_command[81];
    if (aid == Cfg_5250::AID_SESS) {
        std::snprintf(s_command, sizeof s_command, "%s", "switch_to_telnet_sess");
    } else {
        // The command is read from session 0's screen, or from the replying session's own when
        // there is no session 0.
        Sess5250Telnet* control = taken.Session(0);
        ControlCommand((control ? control : s)->Stream().m_screen, s_command, sizeof s_command);
    }
    ToControlSession(taken, terminal, s->GetSessionNumber(), s_command);
    Stamp("SendToEmulation(end)");
    return OSL_OK;
}

oslStatus Emulation5250::TerminalInitialized(uint16_t terminal)
{
    // Auto-connect needs a configured host address; without one nothing is started, and the result
    // is OSL_OK either way.
    if (m_cfg && m_cfg->HasHostAddress() && m_cfg->IsAutoConnect() && m_connection) {
        m_connection->DataFromTerminal(terminal, 0, "");
    }
    return OSL_OK;
}

oslStatus Emulation5250::GetConnectionInfo(uint16_t terminal, char* buffer, int size)
{
    if (!buffer || size <= 0) {
        return OSL_BAD_PARAMETER;
    }
    char host[64] = {};
    uint32_t port = 0;
    // A configured address takes precedence over what the connection reports. If neither source
    // exists, host and port stay blank.
    if (m_cfg && m_cfg->HasHostAddress()) {
        std::snprintf(host, sizeof host, "%s", m_cfg->GetHostAddress());
        port = m_cfg->GetHostPort();
    } else if (m_connection) {
        m_connection->GetSessionHostName(terminal, host, sizeof host);
        m_connection->GetSessionPort(terminal, &port);
    }
    char portText[24] = {};
    // Port 0 means unknown and prints as nothing, not as "0".
    if (port != 0) {
        std::snprintf(portText, sizeof portText, "%u", port);
    }
    const bool connected = m_connection && m_connection->IsSessionActive(terminal);
    // Each piece only as far as the buffer holds; the last byte is always zero.
    std::snprintf(buffer, static_cast<size_t>(size), "Host: %s\r\nPort: %s%s", host, portText,
                  connected ? "\r\nConnected.\n\r" : "\r\nNot Connected.\n\r");
    return OSL_OK;
}
