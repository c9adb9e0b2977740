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
#include "hostemu/EmulationEntry.h"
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

Emulation5250::Emulation5250(int consoleId, const char* name, uint8_t application)
    : HostBase(consoleId, name, application)
{
    netsock_startup();
    m_debug = new (std::nothrow) ConsoleDebug(GetConsole(), 0, 80, 15);
    m_cfg = new (std::nothrow) Cfg5250_QAV(application, m_firstTerminal, m_lastTerminal);
}

Emulation5250::~Emulation5250()
{
    // The engine's network thread enters the emulation: it ends before anything it could reach goes.
    delete m_connection;
    m_connection = nullptr;
    m_telnet = nullptr;
    if (m_library) {
        m_library->UnregisterCallback();
    }
    delete m_responseConverter;
    delete m_screenConverter;
    delete m_library;
    delete static_cast<RmanProtocolTransport*>(m_transport);
    delete m_manager;
    delete m_cfg;
    delete m_debug;
}

oslStatus Emulation5250::BuildTerminalCommunication(TerminalCommunicationBuilder* builder)
{
    if (!m_cfg || !m_debug || !GetConsole() || !builder) {
        return OSL_ERROR;
    }
    m_debug->Print(1, "Creating terminal protocol and related objects ...\n");
    builder->Build(m_cfg, GetConsole());
    m_transport = builder->GetTransport();
    m_library = builder->GetLibrary();
    m_screenConverter = builder->GetScreenConverter();
    m_responseConverter = builder->GetResponseConverter();
    if (!m_transport || !m_library || !m_screenConverter || !m_responseConverter) {
        return OSL_ERROR;
    }
    m_library->RegisterCallback(this);

    m_terminalBase = static_cast<uint16_t>(m_cfg->GetFirstTerminal() - 1);
    const uint16_t first = m_cfg->GetFirstTerminal();
    const uint16_t count = static_cast<uint16_t>(m_cfg->GetLastTerminal() - first + 1);
    const int8_t maxSessions = static_cast<int8_t>(m_cfg->GetSessionsPerTerminal() + 1);
    m_debug->Print(1, "Creating terminal manager ...\n");
    m_manager = new (std::nothrow) Emul5250Manager(this, static_cast<uint32_t>(count) * maxSessions, first, count,
                                                   maxSessions);
    if (!m_manager) {
        m_debug->Oops("Memory Allocation Error");
        return OSL_OUT_OF_MEMORY;
    }
    m_debug->Print(1, "Creating terminal objects ...\n");
    for (uint32_t t = first; t < static_cast<uint32_t>(first) + count; ++t) {
        TerminalBase* terminal = new (std::nothrow) TerminalBase(static_cast<uint16_t>(t), maxSessions, m_manager);
        if (!terminal || m_manager->AddTerminal(static_cast<uint16_t>(t), terminal) != OSL_OK) {
            m_debug->Oops("Error Adding Terminal[%d]\n", t);
            delete terminal;
        }
    }
    Ebcdic_SelectBangLayout(m_cfg->IsInternationalEbcdic() ? 1 : 0);
    m_debug->Print(1, "Initialization complete.\n");
    return OSL_OK;
}

Sess5250Telnet* Emulation5250::NewSession(uint16_t terminal, int8_t session, TerminalBase* terminalObject)
{
    DebugBase* debug = new (std::nothrow) ConsoleDebug(GetConsole(), 0, 80, 15);
    if (!debug) {
        return nullptr;
    }
    Sess5250Telnet* s = new (std::nothrow)
        Sess5250Telnet(terminal, session, terminalObject, static_cast<SessionCfg*>(m_cfg), this, debug);
    if (!s) {
        delete debug;
        return nullptr;
    }
    if (s->Stream().Status() != OSL_OK) {
        delete s;
        return nullptr;
    }
    return s;
}

SessionBase* Emulation5250::CreateTerminalSession(uint16_t terminal)
{
    // Every terminal starts with its telnet control session, session 0, which shows the control screens; the
    // telnet engine attaches the host sessions.
    TakenTerminal taken(m_manager, terminal);
    return NewSession(terminal, 0, taken.get());
}

void Emulation5250::SetSessionDebugLevel(SessionBase* session, uint32_t level)
{
    static_cast<Sess5250Telnet*>(session)->Stream().SetDebugLevel(level);
}

ConnectBase* Emulation5250::CreateConnection()
{
    m_telnet = new (std::nothrow) ibm5250TelnetHost(this, m_application, 1, 0, 0);
    if (m_telnet) {
        m_telnet->SetOutput(GetConsole());
    }
    return m_telnet;
}

const char* Emulation5250::GetConnectionName()
{
    return m_cfg ? m_cfg->GetTerminalType() : "IBM-5251-11";
}

oslStatus Emulation5250::Run(int argc, char** argv)
{
    // "-d<level>" (or "-d <level>") is the starting debug level.
    char level[12] = {};
    for (int i = 0; argv && i < argc; ++i) {
        const char* a = argv[i];
        if (a && a[0] == '-' && (a[1] == 'd' || a[1] == 'D')) {
            const char* digits = a[2] ? a + 2 : (i + 1 < argc && argv[i + 1] ? argv[i + 1] : "");
            std::snprintf(level, sizeof level, "%lu", std::strtoul(digits, nullptr, 10));
            if (m_debug) {
                m_debug->Printf("Starting Debug Level: %s\n", level);
            }
        }
    }
    char* levelArgument[] = {level};
    const HostRunParts parts = {m_manager, m_transport, m_library, m_debug, "5250 Emulation",
                                "5250 Emulator started\n", "\nNo Connection to ZDK\n", true};
    return RunStartup(parts, level[0] ? 1 : 0, level[0] ? levelArgument : nullptr);
}

void Emulation5250::Timestamp(const char* operation)
{
    if (!m_timestamping) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    char when[32] = {};
    const char* text = std::ctime(&now);
    std::snprintf(when, sizeof when, "%.24s", text ? text : "");
    m_debug->Printf("%s-Timestamp:%s\n", operation, when);
}

// ---- the telnet side ----------------------------------------------------------------------------------------

oslStatus Emulation5250::OnHost(uint16_t terminal, int8_t session, int32_t event, const uint8_t* data,
                                uint32_t length)
{
    HostLock lock(this, "OnHost");
    if (!lock.Held()) {
        return OSL_TIMED_OUT;
    }
    TakenTerminal taken(m_manager, terminal);
    if (!taken.get()) {
        return OSL_NOT_FOUND;
    }
    Timestamp("OnHost(start)");
    Sess5250Telnet* s = taken.Session(session);
    if (!s) {
        if (event != HOST_EVENT_ATTACH) {
            return OSL_OK;
        }
        s = NewSession(terminal, session, taken.get());
        if (!s) {
            return OSL_OUT_OF_MEMORY;
        }
        if (m_debug->GetLevel() != 0) {
            s->Stream().SetDebugLevel(m_debug->GetLevel());
        }
        if (taken.get()->AddSession(s) != OSL_OK) {
            m_debug->Oops("Maximum Sessions Exceeded for terminal T%d", terminal);
            delete s;
            return OSL_OUT_OF_SPACE;
        }
    }
    switch (event) {
    case HOST_EVENT_DATA:
        m_debug->Print(5, "[OnHost-Data T%d S%d] ", terminal, session);
        s->Stream().OnHostData(data, length);
        break;
    case HOST_EVENT_ATTACH:
        m_debug->Print(4, "[OnHost-Attach T%d S%d] ", terminal, session);
        s->Stream().OnConnected();
        taken.get()->SetActiveSession(session);
        break;
    case HOST_EVENT_DETACH: {
        m_debug->Print(4, "[OnHost-Detach T%d S%d] ", terminal, session);
        s->Stream().OnClose();
        if (session != 0) {
            const bool wasActive = s->IsActive();
            taken.get()->DeleteSession(session);
            if (wasActive) {
                taken.get()->SetActiveSession(0);
                if (Sess5250Telnet* control = taken.Session(0)) {
                    control->Stream().OnRefresh();
                }
            }
        }
        break;
    }
    case HOST_EVENT_REFRESH:
        m_debug->Print(4, "[OnHost-Refresh T%d S%d] ", terminal, session);
        taken.get()->SetActiveSession(session);
        s->Stream().OnRefresh();
        break;
    case HOST_EVENT_STATUS:
        m_debug->Print(3, "[OnHost-Status T%d S%d] ", terminal, session);
        s->Stream().OnStatus(data, length);
        break;
    case 5:
        m_debug->Print(3, "[OnHost-Error T%d S%d] ", terminal, session);
        s->Stream().OnError(data, length);
        break;
    default:
        m_debug->Oops("Unknown Host Operation Type Received. Data Ignored");
        break;
    }
    Timestamp("OnHost(end)");
    return OSL_OK;
}

int32_t Emulation5250::Send(uint16_t terminal, int8_t session, const GDS_Header& header, ByteBuffer* queue,
                            const uint8_t* secretMask, bool headerOnly)
{
    if (!queue) {
        m_debug->Oops(headerOnly ? "Null GDS buffer or grow buffer" : "Null GDS buffer");
        return OSL_BAD_DATA;
    }
    const uint32_t dataLength = headerOnly ? 0 : ByteBuffer_Length(queue);
    if (dataLength + GDS_Header::SIZE > 0xFFFF) {
        m_debug->Oops("Null GDS buffer");
        return OSL_BAD_DATA;
    }
    GDS_Header h = header;
    h.length = static_cast<uint16_t>(dataLength + GDS_Header::SIZE);
    uint8_t bytes[GDS_Header::SIZE];
    h.Serialize(bytes);
    if (headerOnly) {
        ByteBuffer_SetLength(queue, 0);
    }
    if (!ByteBuffer_Insert(queue, 0, bytes, sizeof bytes)) {
        m_debug->Oops("Error inserting GDS header");
        return OSL_ERROR;
    }
    std::vector<uint8_t> mask;
    if (secretMask && !headerOnly) {
        mask.assign(GDS_Header::SIZE, 0);
        mask.insert(mask.end(), secretMask, secretMask + dataLength);
    }
    const int32_t sent = m_telnet ? m_telnet->SendMasked(terminal, session, ByteBuffer_Data(queue),
                                                          ByteBuffer_Length(queue), mask.empty() ? nullptr : mask.data())
                                  : OSL_ERROR;
    // The header goes again with the queue: the caller empties it.
    ByteBuffer_Delete(queue, 0, GDS_Header::SIZE);
    return sent == OSL_OK ? OSL_OK : OSL_ERROR;
}

int32_t Emulation5250::SendToHost(uint16_t terminal, int8_t session, const GDS_Header& header, ByteBuffer* queue,
                                  const uint8_t* secretMask)
{
    Timestamp("SendToHost");
    return Send(terminal, session, header, queue, secretMask, false);
}

int32_t Emulation5250::SendResponse(uint16_t terminal, int8_t session, const GDS_Header& header, ByteBuffer* queue)
{
    Timestamp("SendResponse");
    return Send(terminal, session, header, queue, nullptr, true);
}

int32_t Emulation5250::SendConnect(uint16_t, int8_t)
{
    Timestamp("SendConnect");
    return OSL_NOT_SUPPORTED;
}

int32_t Emulation5250::SendClose(uint16_t, int8_t)
{
    Timestamp("SendClose");
    return OSL_NOT_SUPPORTED;
}

void Emulation5250::HostScreenChanged(uint16_t terminal, const char* status, int online)
{
    if (m_library) {
        m_library->HostScreenChanged(LibraryIndex(terminal), status, online);
    }
}

// ---- the terminal side --------------------------------------------------------------------------------------

const char* Emulation5250::GetApplicationName()
{
    return m_cfg ? m_cfg->GetApplicationName() : "5250";
}

oslStatus Emulation5250::ReceiveFromEmulation(uint16_t index)
{
    HostLock lock(this, "ReceiveFromEmulation");
    if (!lock.Held()) {
        return OSL_TIMED_OUT;
    }
    Timestamp("ReceiveFromEmulation(start)");
    const uint16_t terminal = static_cast<uint16_t>(index + m_terminalBase);
    TakenTerminal taken(m_manager, terminal);
    Sess5250Telnet* s = taken.Active();
    if (!s) {
        m_debug->Oops("SendToEmulation: No active session/session does not exist");
        return OSL_NOT_FOUND;
    }
    Sess5250& stream = s->Stream();
    m_debug->Print(1, "ReceiveFromEmulation [T%d, S%d] ", terminal, s->GetSessionNumber());
    if (s->GetSessionNumber() != 0) {
        stream.m_screen.m_title = SimpleString("Vandelor Host Screen");
        m_screenConverter->ConvertHostScreen(index, &stream.m_screen, &stream.m_status);
    } else {
        stream.m_screen.m_title = SimpleString("Vandelor Telnet Control Session");
        m_screenConverter->ConvertControlScreen(index, &stream.m_screen, &stream.m_status);
    }
    stream.m_status &= ~Sess5250::ST_PENDING_WRITE;
    Timestamp("ReceiveFromEmulation(end)");
    return OSL_OK;
}

void Emulation5250::ControlCommand(const IBM5250_Screen& screen, char* out, uint32_t size)
{
    if (!out || size == 0) {
        return;
    }
    out[0] = 0;
    IBM5250_Screen& s = const_cast<IBM5250_Screen&>(screen);
    const IBM5250_Attr* field = s.FindFieldAt(CONTROL_COMMAND_ATTRIBUTE_5250);
    if (!field) {
        return;
    }
    uint32_t end = CONTROL_COMMAND_ATTRIBUTE_5250 + 1 + field->length;
    if (end > CONTROL_COMMAND_LIMIT_5250) {
        end = CONTROL_COMMAND_LIMIT_5250;
    }
    uint32_t n = 0;
    for (uint32_t p = CONTROL_COMMAND_ATTRIBUTE_5250 + 1; p < end && n + 1 < size && n < 80; ++p) {
        const uint8_t c = s.CharAt(p);
        if (c == 0) {
            break;
        }
        out[n++] = static_cast<char>(Ebcdic_ToAscii(c));
    }
    out[n] = 0;
}

oslStatus Emulation5250::SendToEmulation(uint16_t index)
{
    HostLock lock(this, "SendToEmulation");
    if (!lock.Held()) {
        return OSL_TIMED_OUT;
    }
    Timestamp("SendToEmulation(start)");
    const uint16_t terminal = static_cast<uint16_t>(index + m_terminalBase);
    m_debug->Print(1, "SendToEmulation [from terminal T%d] ", terminal);
    TakenTerminal taken(m_manager, terminal);
    if (!taken.get()) {
        m_debug->Oops("Terminal #%u not found [SendToEmulation]", terminal);
        return OSL_NOT_FOUND;
    }
    Sess5250Telnet* s = taken.Active();
    if (!s) {
        taken.get()->SetActiveSession(0);
        s = taken.Active();
    }
    if (!s) {
        m_debug->Oops("No active session for terminal %u\n", terminal);
        return OSL_NOT_FOUND;
    }
    Sess5250& stream = s->Stream();
    uint32_t key = 0;
    m_responseConverter->ApplyResponse(index, &key, &stream.m_screen, &stream.m_status);
    const uint32_t aid = m_cfg->GetAid(static_cast<uint8_t>(key));
    if (aid == Cfg_5250::AID_DISABLED) {
        stream.m_status &= ~Sess5250::ST_LOCKED;
        m_library->HostScreenChanged(index, "Invalid Function Key Pressed", 1);
        return OSL_OK;
    }
    m_debug->Print(2, "Function Key = %u, Aid Key = %u\n", key, aid);
    if (s->GetSessionNumber() != 0 && aid != Cfg_5250::AID_SESS) {
        stream.m_status |= Sess5250::ST_LOCKED;
        stream.ResetWec();
        stream.OnFromVorn(aid, key);
        Timestamp("SendToEmulation(end)");
        return OSL_OK;
    }
    m_debug->Print(3, "Data For Telnet [T%d, S%d]\n", terminal, s->GetSessionNumber());
    taken.get()->SetActiveSession(0);
    static char s_command[81];
    if (aid == Cfg_5250::AID_SESS) {
        std::snprintf(s_command, sizeof s_command, "%s", "switch_to_telnet_sess");
    } else {
        Sess5250Telnet* control = taken.Session(0);
        ControlCommand((control ? control : s)->Stream().m_screen, s_command, sizeof s_command);
    }
    const int8_t session = s->GetSessionNumber();
    // The terminal is given back before the engine handles the command (it may attach a session).
    taken.Give();
    if (m_connection) {
        m_connection->DataFromTerminal(terminal, session, s_command);
    }
    Timestamp("SendToEmulation(end)");
    return OSL_OK;
}

oslStatus Emulation5250::TerminalClosed(uint16_t terminal)
{
    TakenTerminal taken(m_manager, terminal);
    if (!taken.get()) {
        m_debug->Oops("Could not take terminal %d", terminal);
        return OSL_ERROR;
    }
    if (m_connection) {
        m_connection->CloseAllSessions(terminal);
    }
    taken.get()->DeleteAllUserSession();
    return OSL_OK;
}

oslStatus Emulation5250::TerminalInitialized(uint16_t terminal)
{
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
    if (m_cfg && m_cfg->HasHostAddress()) {
        std::snprintf(host, sizeof host, "%s", m_cfg->GetHostAddress());
        port = m_cfg->GetHostPort();
    } else if (m_connection) {
        m_connection->GetSessionHostName(terminal, host, sizeof host);
        m_connection->GetSessionPort(terminal, &port);
    }
    char portText[24] = {};
    if (port != 0) {
        std::snprintf(portText, sizeof portText, "%u", port);
    }
    const bool connected = m_connection && m_connection->IsSessionActive(terminal);
    // Each piece only as far as the buffer holds; the last byte is always zero.
    std::snprintf(buffer, static_cast<size_t>(size), "Host: %s\r\nPort: %s%s", host, portText,
                  connected ? "\r\nConnected.\n\r" : "\r\nNot Connected.\n\r");
    return OSL_OK;
}

oslStatus Emulation5250::LockLibrary()
{
    return SemaphoreTake("TerminalProtocolLibrary");
}

oslStatus Emulation5250::UnlockLibrary()
{
    SemaphoreGive("TerminalProtocolLibrary");
    return OSL_OK;
}
