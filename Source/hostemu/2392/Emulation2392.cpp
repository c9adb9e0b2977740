#include "hostemu/2392/Emulation2392.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "foundation/console/ConsoleDebug.h"
#include "hostemu/EmulationEntry.h"
#include "hostemu/HostMarkTime.h"
#include "hostemu/RmanProtocolTransport.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/netsock/netsock.h"
#include "hostemu/2392/HpToVornScreenConv2392.h"
#include "hostemu/2392/Sess2392Telnet.h"
#include "hostemu/2392/TerminalCommunicationBuilder2392.h"
#include "hostemu/2392/VornToHpTermRespConv2392.h"
#include "hostemu/2392/hp2392TelnetHost.h"

namespace {

using Taken = TakenSessionTerminal<Sess2392Telnet>;

// The text the telnet engine takes as the request to show the control session (the session-request key 16).
const char* const kSwitchToControl = "switch_to_telnet_sess_2392";
// The longest command line handed to the telnet engine.
constexpr uint32_t kCommandChars = 79;

}  // namespace

Emulation2392::Emulation2392(int consoleId, const char* name, uint8_t application)
    : HostBase(consoleId, name, application)
{
    GetTerminalRange(&m_firstTerminal, &m_lastTerminal);
    netsock_startup();
    m_debug = new (std::nothrow) ConsoleDebug(GetConsole(), 0, 80, 15);
    m_cfg = new (std::nothrow) Cfg2392_QAV(application, m_firstTerminal, m_lastTerminal);
    HostBase::SetMarkTime(new (std::nothrow) HostMarkTime(this));
}

Emulation2392::~Emulation2392()
{
    // The mark-time thread calls OnMarkTime, and the engine's network thread enters the emulation: both end
    // before anything they could reach goes.
    EndMarkTime();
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

oslStatus Emulation2392::BuildTerminalCommunication(TerminalCommunicationBuilder2392* builder)
{
    if (!m_cfg || !m_debug || !GetMarkTime() || !GetConsole()) {
        Print("Configuration, debug or marktime not initialized.\n");
        return OSL_ERROR;
    }
    if (!builder) {
        return OSL_ERROR;
    }
    m_debug->Print(1, "Creating terminal protocol and related objects ...\n");
    builder->BuildFor(m_cfg, GetConsole());
    m_transport = builder->GetTransport();
    m_library = builder->GetTerminalProtocol();
    m_screenConverter = builder->GetScreenConverter();
    m_responseConverter = builder->GetResponseConverter();
    if (!m_transport || !m_library || !m_screenConverter || !m_responseConverter) {
        return OSL_ERROR;
    }
    m_library->RegisterCallback(this);

    m_terminalBase = static_cast<uint16_t>(m_cfg->GetFirstTerminal() - 1);
    m_displayTimeout = m_cfg->GetDisplayTimeout();
    const uint16_t first = m_cfg->GetFirstTerminal();
    const uint16_t count = static_cast<uint16_t>(m_cfg->GetLastTerminal() - first + 1);
    const int8_t maxSessions = static_cast<int8_t>(m_cfg->GetSessionsPerTerminal() + 1);
    m_debug->Print(1, "Creating terminal manager ...\n");
    m_manager = new (std::nothrow) Emul2392Manager(static_cast<uint32_t>(count) * static_cast<uint32_t>(maxSessions),
                                                   first, count, maxSessions);
    if (!m_manager) {
        m_debug->Oops("Memory Allocation Error");
        return OSL_OUT_OF_MEMORY;
    }
    m_debug->Print(1, "Creating terminal objects ...\n");
    for (uint32_t t = first; t < static_cast<uint32_t>(first) + count; ++t) {
        TerminalBase* terminal = new (std::nothrow) TerminalBase(static_cast<uint16_t>(t), maxSessions, m_manager);
        if (!terminal || m_manager->AddTerminal(static_cast<uint16_t>(t), terminal) != OSL_OK) {
            m_debug->Oops("Error Adding Terminal [T%d]\n", t);
            delete terminal;
        }
    }
    m_debug->Print(1, "Initialization complete.\n");
    return OSL_OK;
}

Sess2392Telnet* Emulation2392::NewSession(uint16_t terminal, int8_t session, TerminalBase* terminalObject)
{
    Sess2392Telnet* s = new (std::nothrow)
        Sess2392Telnet(terminal, session, terminalObject, static_cast<SessionCfg2392*>(m_cfg), m_debug, this);
    if (s && s->Session().Status() != 0) {
        m_debug->Oops("Error Creating Telnet ReadQueue\n");
        delete s;
        return nullptr;
    }
    return s;
}

SessionBase* Emulation2392::CreateTerminalSession(uint16_t terminal)
{
    if (!m_cfg || !m_cfg->UsesTelnet()) {
        m_debug->Oops("2392/X.25 not supported.\n");
        return nullptr;
    }
    Taken taken(m_manager, terminal);
    return NewSession(terminal, 0, taken.get());
}

void Emulation2392::SetSessionDebugLevel(SessionBase* session, uint32_t level)
{
    static_cast<Sess2392Telnet*>(session)->Session().SetDebugLevel(static_cast<int>(level));
}

ConnectBase* Emulation2392::CreateConnection()
{
    m_telnet = new (std::nothrow) hp2392TelnetHost(this, m_application, 16, 0, 0, 0);
    if (m_telnet) {
        m_telnet->SetOutput(GetConsole());
    }
    return m_telnet;
}

const char* Emulation2392::GetConnectionName()
{
    return m_cfg ? m_cfg->GetTerminalType() : "HP2392";
}

oslStatus Emulation2392::Run(int argc, char** argv)
{
    const HostRunParts parts = {m_manager, m_transport, m_library, m_debug, "2392 Emulation",
                                "2392 Emulator started\n", "\nNo Connection to %s\n", false};
    return RunStartup(parts, argc, argv);
}

oslStatus Emulation2392::LockMarkTime()
{
    return SemaphoreTake("MarkTimeThread");
}

void Emulation2392::UnlockMarkTime()
{
    SemaphoreGive("MarkTimeThread");
}

void Emulation2392::SetMarkTime(int32_t userValue, uint16_t terminal, uint32_t delayMs)
{
    m_debug->Print(1, "SetMarkTime: tn = %d\n", terminal);
    if (!GetMarkTime()) {
        m_debug->Oops("Marktime class not initialized.\n");
        return;
    }
    GetMarkTime()->Schedule(userValue, terminal, delayMs);
}

void Emulation2392::OnMarkTime(int32_t userValue, int32_t terminal)
{
    if (LockMarkTime() != OSL_OK) {
        m_debug->Oops("OnMarkTime: the display timer of terminal %d is missed\n", terminal);
        return;
    }
    m_debug->Print(1, "OnMarkTime: tn = %d\n", terminal);
    {
        Taken taken(m_manager, static_cast<uint16_t>(terminal));
        if (!taken.get()) {
            m_debug->Oops("Failed to get the terminal %d\n", terminal);
        } else if (userValue != Sess2392::kDisplayTimerUser) {
            m_debug->Oops("Invalid ufl %x\n", userValue);
        } else {
            // The timer belongs to the terminal, but the session that started it may no longer be the one
            // shown: every session whose timer runs takes the expiry (each shows the terminal's display), so
            // none is left waiting for an expiry that never comes.
            for (SingleListElement* e = taken.get()->Head(); e; e = e->link) {
                Sess2392& session = static_cast<Sess2392Telnet*>(static_cast<SessionBase*>(e))->Session();
                if (session.DisplayTimerRunning()) {
                    session.OnDisplayTimer();
                }
            }
        }
    }
    UnlockMarkTime();
}

void Emulation2392::ToKovscan(uint16_t terminal, const char* text, int flag)
{
    if (!m_library) {
        return;
    }
    m_library->HostScreenChanged(LibraryIndex(terminal), text, flag);
    char when[32] = {};
    const std::time_t now = std::time(nullptr);
    if (const std::tm* local = std::localtime(&now)) {
        std::strftime(when, sizeof when, "%H:%M:%S", local);
    }
    m_debug->Print(6, "ToKovscan(%d) done: %s\n", terminal, when);
}

int32_t Emulation2392::SendToHost(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length)
{
    if (!m_connection) {
        return 1;
    }
    return m_connection->SendToHost(terminal, session, data, length);
}

// ---- the telnet side ----------------------------------------------------------------------------------------

oslStatus Emulation2392::OnHost(uint16_t terminal, int8_t session, int32_t event, const uint8_t* data,
                                uint32_t length)
{
    HostLock lock(this, "OnHost");
    if (!lock.Held()) {
        return OSL_TIMED_OUT;
    }
    Taken taken(m_manager, terminal);
    if (!taken.get()) {
        return OSL_NOT_FOUND;
    }
    Sess2392Telnet* s = taken.Session(session);
    if (!s) {
        if (event != HOST_EVENT_ATTACH || !m_cfg->UsesTelnet()) {
            return OSL_OK;
        }
        s = NewSession(terminal, session, taken.get());
        if (!s) {
            return OSL_OUT_OF_MEMORY;
        }
        if (taken.get()->AddSession(s) != OSL_OK) {
            m_debug->Oops("Maximum Sessions Exceeded [T%d]", terminal);
            delete s;
            return OSL_OUT_OF_SPACE;
        }
        if (Sess2392Telnet* zero = taken.Session(0)) {
            s->Session().SetDebugLevel(zero->Session().DebugLevel());
            m_debug->Print(2, "Session debug level=%d\n", zero->Session().DebugLevel());
        }
    }
    if (m_timestamping) {
        m_debug->Printf("%s-Timestamp:%ld\n", "OnHost(start)", static_cast<long>(std::time(nullptr)));
    }
    switch (event) {
    case HOST_EVENT_DATA:
        m_debug->Print(5, "[OnHost-Data T%d S%d]\n ", terminal, session);
        s->OnData(data, length);
        break;
    case HOST_EVENT_ATTACH:
        m_debug->Print(4, "[OnHost-Attach T%d S%d]\n ", terminal, session);
        s->Session().OnConnected();
        taken.get()->SetActiveSession(session);
        break;
    case HOST_EVENT_DETACH: {
        m_debug->Print(4, "[OnHost-Detach T%d S%d]\n ", terminal, session);
        s->Session().OnClose();
        if (session != 0) {
            const bool wasActive = s->IsActive();
            taken.get()->DeleteSession(session);
            if (wasActive) {
                taken.get()->SetActiveSession(0);
                if (Sess2392Telnet* control = taken.Session(0)) {
                    control->Session().OnRefresh();
                }
            }
        }
        break;
    }
    case HOST_EVENT_REFRESH:
        m_debug->Print(4, "[OnHost-Refresh T%d S%d]\n ", terminal, session);
        taken.get()->SetActiveSession(session);
        s->Session().OnRefresh();
        break;
    case HOST_EVENT_STATUS:
        m_debug->Print(3, "[OnHost-Status T%d S%d]\n ", terminal, session);
        s->OnStatus(data, length);
        break;
    case 5:
        m_debug->Print(3, "[OnHost-Error T%d S%d]\n ", terminal, session);
        s->Session().OnError();
        break;
    default:
        m_debug->Oops("Unknown Host Operation Type Received. Data Ignored\n");
        break;
    }
    if (m_timestamping) {
        m_debug->Printf("%s-Timestamp:%ld\n", "OnHost(End)", static_cast<long>(std::time(nullptr)));
    }
    return OSL_OK;
}

// ---- the terminal side --------------------------------------------------------------------------------------

const char* Emulation2392::GetApplicationName()
{
    return m_cfg && m_cfg->GetApplicationName() ? m_cfg->GetApplicationName() : "2392";
}

oslStatus Emulation2392::ReceiveFromEmulation(uint16_t index)
{
    HostLock lock(this, "ReceiveFromEmulation");
    if (!lock.Held()) {
        return OSL_TIMED_OUT;
    }
    const uint16_t terminal = static_cast<uint16_t>(index + m_terminalBase);
    Taken taken(m_manager, terminal);
    Sess2392Telnet* s = taken.Active();
    if (!s) {
        m_debug->Oops("ReceiveFromEmulation: No active session/session does not exist");
        return OSL_NOT_FOUND;
    }
    m_debug->Print(1, "ReceiveFromEmulation [T%d, S%d] \n", terminal, s->GetSessionNumber());
    if (s->GetSessionNumber() == 0 && m_cfg->UsesTelnet()) {
        m_screenConverter->ConvertControlScreen(index, &s->Model());
    } else {
        m_screenConverter->ConvertHostScreen(index, &s->Model());
    }
    return OSL_OK;
}

oslStatus Emulation2392::SendToEmulation(uint16_t index)
{
    const uint16_t terminal = static_cast<uint16_t>(index + m_terminalBase);
    m_debug->Print(1, "SendToEmulation [from terminal T%d] ", terminal);
    HostLock lock(this, "SendToEmulation");
    if (!lock.Held()) {
        return OSL_TIMED_OUT;
    }
    char command[kCommandChars + 1] = {};
    int8_t commandSession = 0;
    {
        Taken taken(m_manager, terminal);
        Sess2392Telnet* s = taken.Active();
        if (!s) {
            m_debug->Oops("SendToEmulation: No active session/session does not exist");
            return OSL_NOT_FOUND;
        }
        Term2392& model = s->Model();
        const bool control = s->GetSessionNumber() == 0;
        uint32_t key = 0;
        // A key while the function-key labels are shown only takes them away: it never reaches the host.
        if (!control && model.helpDisplay && m_responseConverter->ResponseKey(&key) == OSL_OK &&
            key != VornToHpTermRespConv2392::KEY_SESSION) {
            model.helpDisplay = false;
            model.keyboardLocked = false;
            ToKovscan(terminal, nullptr, 0);
            return OSL_OK;
        }
        m_responseConverter->ToHost(index, &key, &model, &s->Session(), control);
        if (!control && key != VornToHpTermRespConv2392::KEY_SESSION) {
            switch (key) {
            case VornToHpTermRespConv2392::KEY_RESET:
                ToKovscan(terminal, "Reset Complete", 0);
                break;
            case VornToHpTermRespConv2392::KEY_HELP:
                model.keyboardLocked = false;
                model.helpDisplay = true;
                ToKovscan(terminal, nullptr, 0);
                break;
            case VornToHpTermRespConv2392::KEY_HELP_SHOWN:
                model.helpDisplay = true;
                ToKovscan(terminal, nullptr, 0);
                break;
            default:
                if (key > VornToHpTermRespConv2392::KEY_RESET) {
                    ToKovscan(terminal, "Invalid Function", 1);
                }
                break;
            }
            return OSL_OK;
        }
        m_debug->Print(2, "Data For Telnet [T%d, S%d]\n", terminal, s->GetSessionNumber());
        commandSession = s->GetSessionNumber();
        if (!control) {
            std::snprintf(command, sizeof command, "%s", kSwitchToControl);
        } else {
            const uint8_t* reply = model.ReplyData();
            uint32_t n = 0;
            while (n < model.ReplyLength() && n < kCommandChars && reply[n] != '\r') {
                command[n] = static_cast<char>(reply[n]);
                ++n;
            }
            command[n] = 0;
            model.ClearReply();
        }
        taken.get()->SetActiveSession(0);
    }
    // The terminal is given back before the engine takes the command (it may attach or show a session).
    if (m_connection) {
        m_connection->DataFromTerminal(terminal, commandSession, command);
    }
    return OSL_OK;
}

oslStatus Emulation2392::TerminalClosed(uint16_t terminal)
{
    Taken taken(m_manager, terminal);
    if (!taken.get()) {
        m_debug->Oops("Could not take terminal %d", terminal);
        return OSL_ERROR;
    }
    if (m_cfg->UsesTelnet()) {
        if (m_connection) {
            m_connection->CloseAllSessions(terminal);
        }
        taken.get()->DeleteAllUserSession();
        taken.get()->SetActiveSession(0);
    }
    return OSL_OK;
}

oslStatus Emulation2392::TerminalInitialized(uint16_t terminal)
{
    if (m_cfg && m_cfg->IsHostAddressConfigured() && m_cfg->AutoConnect() && m_connection) {
        m_connection->DataFromTerminal(terminal, -1, "");
    }
    return OSL_OK;
}

oslStatus Emulation2392::GetConnectionInfo(uint16_t terminal, char* buffer, int size)
{
    if (!m_cfg || !m_cfg->UsesTelnet()) {
        return OSL_NOT_SUPPORTED;
    }
    if (!buffer || size <= 0) {
        return OSL_BAD_PARAMETER;
    }
    char host[64] = {};
    uint32_t port = 0;
    if (m_cfg->IsHostAddressConfigured()) {
        std::snprintf(host, sizeof host, "%s", m_cfg->GetHostAddress());
        port = m_cfg->GetHostPort();
    } else if (m_connection) {
        m_connection->GetSessionHostName(terminal, host, sizeof host);
        m_connection->GetSessionPort(terminal, &port);
    }
    char portText[32] = {};
    if (port != 0) {
        std::snprintf(portText, sizeof portText, "\r\nPort: %u", port);
    }
    const bool connected = m_connection && m_connection->IsSessionActive(terminal);
    std::snprintf(buffer, static_cast<size_t>(size), "Host: %s%s%s", host, portText,
                  connected ? "\r\nConnected.\n\r" : "\r\nNot Connected.\n\r");
    return OSL_OK;
}

oslStatus Emulation2392::LockLibrary()
{
    return SemaphoreTake("TerminalProtocolLibrary");
}

oslStatus Emulation2392::UnlockLibrary()
{
    SemaphoreGive("TerminalProtocolLibrary");
    return OSL_OK;
}
