/*
 * Carries screens and replies between the Vorn library and a terminal's active 2392 session.
 * HostScreenToVorn has a converter turn the session's model into a library screen; VornReplyToHost
 * runs the response converter the other way, then acts on the key itself or hands a command line
 * to the control session. Both take a library index and add m_terminalBase, while ToKovscan,
 * SendToHost and the timer calls take the emulation's own terminal number. The model is reached
 * through a Taken object, held while it is used. A delay started by SetMarkTime ends in
 * OnMarkTime, which runs under the MarkTimeThread lock.
 */
#include "hostemu/2392/Emulation2392.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "foundation/console/ConsoleDebug.h"
#include "hostemu/EmulationFrameImpl.h"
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

// Designated initializers must keep the order in which EmulationTexts declares its members, so a
// new text goes in at its declared place. The console letter 'S' is the one OwnConsole's help
// lists for the screen converter.
template <>
const EmulationTexts Emulation2392Traits::TEXTS = {
    .name = "2392",
    .defaultTerminalType = "HP2392",
    .title = "2392 Emulation",
    .started = "2392 Emulator started\n",
    .printEmulationStarted = false,
    .buildByLibraryName = true,
    .notReady = "Configuration, debug or marktime not initialized.\n",
    .noTelnet = "2392/X.25 not supported.\n",
    .sessionFailed = "Error Creating Telnet ReadQueue\n",
    .unknownEvent = "Unknown Host Operation Type Received. Data Ignored\n",
    .eventTraceEnd = "\n ",
    .sessionLevelTraceLevel = 2,
    .screenConsoleLetter = 'S',
};

// The nothrow form returns null when memory runs out instead of throwing. The configuration is
// handed over as its SessionCfg2392 part, and the emulation passes itself so that the session can
// call back into it.
template <>
Sess2392Telnet* Emulation2392Traits::MakeSession(Emulation2392& emulation, uint16_t terminal, int8_t session,
                                                 TerminalBase* terminalObject)
{
    return new (std::nothrow) Sess2392Telnet(terminal, session, terminalObject,
                                             static_cast<SessionCfg2392*>(emulation.Configuration()),
                                             emulation.Debug(), &emulation);
}

template <>
hp2392TelnetHost* Emulation2392Traits::MakeTelnet(Emulation2392& emulation, uint8_t application)
{
    return new (std::nothrow) hp2392TelnetHost(&emulation, application, 16, 0, 0, 0);
}

// The header declares this instantiation extern, so the frame's code for these traits is generated
// here. It has to stay below the specializations of TEXTS, MakeSession and MakeTelnet: a
// specialization must be declared before the first use that would instantiate the general one.
template class EmulationFrame<Emulation2392Traits>;

Emulation2392::Emulation2392(int consoleId, const char* name, uint8_t application)
    : EmulationFrame(consoleId, name, application)
{
    // The base class name is needed because this class's own three-argument SetMarkTime hides the
    // one that installs the service. The allocation may yield null, which the scheduling
    // SetMarkTime tests for.
    HostBase::SetMarkTime(new (std::nothrow) HostMarkTime(this));
}

Emulation2392::~Emulation2392()
{
    // The mark-time thread calls OnMarkTime: it ends before anything it could reach goes.
    EndMarkTime();
    EndEmulation();
}

// Replaces the built-in default timeout with the configured one, so m_cfg must be set by the time
// the terminals are made.
void Emulation2392::OnTerminalsMade()
{
    m_displayTimeout = m_cfg->GetDisplayTimeout();
}

oslStatus Emulation2392::LockMarkTime()
{
    return SemaphoreTake("MarkTimeThread");
}

void Emulation2392::UnlockMarkTime()
{
    SemaphoreGive("MarkTimeThread");
}

// Without a mark-time service the request is only traced and dropped, so no expiry will follow for
// it.
void Emulation2392::SetMarkTime(int32_t userValue, uint16_t terminal, uint32_t delayMs)
{
    m_debug->Print(1, "SetMarkTime: tn = %d\n", terminal);
    if (!GetMarkTime()) {
        m_debug->Oops("Marktime class not initialized.\n");
        return;
    }
    GetMarkTime()->Schedule(userValue, terminal, delayMs);
}

// Handles an expiry in a fixed nesting: the semaphore first, then the terminal, released in the
// reverse order. If the semaphore can't be had, the expiry is dropped with a trace and nothing is
// unlocked.
void Emulation2392::OnMarkTime(int32_t userValue, int32_t terminal)
{
    if (LockMarkTime() != OSL_OK) {
        m_debug->Oops("OnMarkTime: the display timer of terminal %d is missed\n", terminal);
        return;
    }
    m_debug->Print(1, "OnMarkTime: tn = %d\n", terminal);
    {
        // The inner scope ends the Taken object before UnlockMarkTime runs. The error branches
        // only trace and don't return, so the semaphore is given back on those paths too.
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
                // The list links plain elements, so the cast goes down by way of SessionBase. It
                // relies on the terminal's list holding only Sess2392Telnet objects, the type
                // MakeSession creates.
                Sess2392& session = static_cast<Sess2392Telnet*>(static_cast<SessionBase*>(e))->Stream();
                if (session.DisplayTimerRunning()) {
                    session.OnDisplayTimer();
                }
            }
        }
    }
    UnlockMarkTime();
}

// Tells the library that the display changed; the number is translated with LibraryIndex first.
// The time is only for the trace, and it stays an empty text if localtime fails.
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

// Returns 1 when there is no connection, otherwise whatever the connection reports.
int32_t Emulation2392::SendToHost(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length)
{
    if (!m_connection) {
        return 1;
    }
    return m_connection->SendToHost(terminal, session, data, length);
}

// ---- the terminal side --------------------------------------------------------------------------------------

oslStatus Emulation2392::HostScreenToVorn(uint16_t index)
{
    const uint16_t terminal = static_cast<uint16_t>(index + m_terminalBase);
    Taken taken(m_manager, terminal);
    Sess2392Telnet* s = taken.Active();
    if (!s) {
        m_debug->Oops("ReceiveFromEmulation: No active session/session does not exist");
        return OSL_NOT_FOUND;
    }
    m_debug->Print(1, "ReceiveFromEmulation [T%d, S%d] \n", terminal, s->GetSessionNumber());
    // Session 0 has its own conversion only when telnet is in use; otherwise it is converted like
    // a host screen.
    if (s->GetSessionNumber() == 0 && m_cfg->UsesTelnet()) {
        m_screenConverter->ConvertControlScreen(index, &s->Model());
    } else {
        m_screenConverter->ConvertHostScreen(index, &s->Model());
    }
    return OSL_OK;
}

// Takes one reply through up to three steps: a key that merely removes the label display, the
// conversion by ToHost, and the follow-up for the key. Replies from a host session end in the
// switch, except for KEY_SESSION, which goes on to the control session just as control-session
// input does.
oslStatus Emulation2392::VornReplyToHost(uint16_t index)
{
    const uint16_t terminal = static_cast<uint16_t>(index + m_terminalBase);
    m_debug->Print(1, "SendToEmulation [from terminal T%d] ", terminal);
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
        // ResponseKey is asked only while the labels are shown; in the other cases the key stays 0
        // until ToHost fills it in. KEY_SESSION is exempt, so the operator can still switch to the
        // control session with the labels up.
        uint32_t key = 0;
        // A key while the function-key labels are shown only takes them away: it never reaches the host.
        if (!control && model.helpDisplay && m_responseConverter->ResponseKey(&key) == OSL_OK &&
            key != VornToHpTermRespConv2392::KEY_SESSION) {
            model.helpDisplay = false;
            model.keyboardLocked = false;
            ToKovscan(terminal, nullptr, 0);
            return OSL_OK;
        }
        m_responseConverter->ToHost(index, &key, &model, &s->Stream(), control);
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
                // Keys above KEY_RESET that have no case of their own are reported as invalid. The
                // remaining keys, up to KEY_RESET, need no message here.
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
            // The command ends before the first carriage return or after 79 characters, which
            // leaves room for the closing zero in the 80-byte buffer. A reply of "open", a
            // carriage return and more text gives the command "open".
            while (n < model.ReplyLength() && n < kCommandChars && reply[n] != '\r') {
                command[n] = static_cast<char>(reply[n]);
                ++n;
            }
            command[n] = 0;
            model.ClearReply();
        }
        // Called inside the scope because it is given the Taken object itself, which must still
        // exist.
        ToControlSession(taken, terminal, commandSession, command);
    }
    return OSL_OK;
}

// Connects on its own only if an address is configured, AutoConnect is on and a connection object
// exists. It reports OSL_OK in either case, so a terminal that waits for the operator is not an
// error.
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
    // A size of zero or less has to be refused here, since the cast to size_t below would turn a
    // negative one into a huge limit.
    if (!buffer || size <= 0) {
        return OSL_BAD_PARAMETER;
    }
    char host[64] = {};
    uint32_t port = 0;
    // A configured address takes precedence over what the connection reports for the terminal.
    // With neither, the host stays blank and the port 0, and a port of 0 leaves the port line out.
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
