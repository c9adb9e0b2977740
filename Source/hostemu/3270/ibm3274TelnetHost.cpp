#include "hostemu/3270/ibm3274TelnetHost.h"

#include <cstring>

#include "hostemu/HostBase.h"
#include "hostemu/3270/ControlScreens3274.h"
#include "hostemu/3270/Emulation3274.h"

ibm3274TelnetHost::ibm3274TelnetHost(Emulation3274* emulation, uint8_t application, uint8_t requestKey,
                                     uint8_t cycleKey, uint8_t lastKey, uint32_t negotiateFirst)
    : TelnetHostBase(requestKey, cycleKey, lastKey, negotiateFirst, emulation->TerminalBaseNumber()),
      ConnectBase(emulation, application), m_emulation(emulation)
{
    telOption& t = OptionTemplate();
    std::memset(&t, 0, sizeof t);
    t.echo = TELOPT_ASK;
    t.sga = TELOPT_ASK;
    t.terminalTypeOpt = TELOPT_OFFER;
    t.naws = TELOPT_OFFER;
    t.binary = TELOPT_OFFER | TELOPT_ASK;
    t.eor = TELOPT_OFFER | TELOPT_ASK;
    t.windowSize = m_windowSize;
}

ibm3274TelnetHost::~ibm3274TelnetHost()
{
    // The engine's thread calls back into this object and the emulation: it ends first.
    Destroy();
}

int ibm3274TelnetHost::StartReceivingThread()
{
    StartNetworkThread();
    return 1;
}

int ibm3274TelnetHost::Setup(const char* name)
{
    Cfg_3274* cfg = m_emulation->Configuration();
    telOption& t = OptionTemplate();
    t.terminalType = name;
    t.deviceNames = cfg ? cfg->GetDeviceNames() : nullptr;
    t.deviceNameCount = cfg ? cfg->GetDeviceNameCount() : 0;
    t.newEnviron = 0;
    t.virtualDevicePrefix = nullptr;
    t.virtualDeviceName = nullptr;
    t.tn3270e = name && std::strcmp(name, "IBM-3278-2-E") == 0 ? 0x11 : 0;
    t.tn3270eFunctions = 0;
    if (!cfg) {
        return 0;
    }
    uint16_t first = 0, last = 0;
    m_emulation->GetTerminalRange(&first, &last);
    const uint16_t count = last >= first ? static_cast<uint16_t>(last - first + 1) : 0;
    const uint8_t hostNumber = GetHostNumber() > 0 ? static_cast<uint8_t>(GetHostNumber() - 1) : 0;
    const bool controlSessions = cfg->IsHostAddressConfigured();
    SetControlSessionsEnabled(controlSessions ? 1 : 0);
    if (!SetupEngine(count, static_cast<int8_t>(cfg->GetSessionsPerTerminal()),
                     cfg->GetFirstTermListenPort() + first - 1, cfg->GetFirstLocalTermPort(),
                     cfg->GetLocalIpAddressToBind(), cfg->GetHostPort(), hostNumber, controlSessions)) {
        return 0;
    }
    return 1;
}

oslStatus ibm3274TelnetHost::CloseAllSessions(uint16_t terminal)
{
    return CloseAllUserSessions(ToEngine(terminal));
}

int ibm3274TelnetHost::DataFromTerminal(uint16_t terminal, int8_t session, const char* data)
{
    return TelnetHostBase::DataFromTerminal(terminal, static_cast<uint8_t>(session < 0 ? 0 : session), data) ==
                   OSL_OK
               ? 0
               : 1;
}

int ibm3274TelnetHost::IsSessionActive(uint16_t terminal)
{
    return telnetInterface::IsSessionActive(ToEngine(terminal));
}

int ibm3274TelnetHost::SendToHost(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length)
{
    return SendMasked(terminal, session, data, length, nullptr) == OSL_OK ? 0 : 1;
}

oslStatus ibm3274TelnetHost::SendMasked(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length,
                                        const uint8_t* secretMask)
{
    return telnetInterface::SendToHost(ToEngine(terminal), static_cast<uint8_t>(session), data, length, secretMask);
}

oslStatus ibm3274TelnetHost::SendCommand(uint16_t terminal, int8_t session, uint8_t command)
{
    return SendNegotiationToHost(ToEngine(terminal), static_cast<uint8_t>(session), command);
}

bool ibm3274TelnetHost::IsTN3270E3274(uint16_t terminal, int8_t session, uint8_t* functions)
{
    return IsTN3270E(ToEngine(terminal), static_cast<uint8_t>(session), functions);
}

oslStatus ibm3274TelnetHost::GetSessionHostName(uint16_t terminal, char* buffer, int length)
{
    return length > 0 ? telnetInterface::GetSessionHostName(ToEngine(terminal), buffer, static_cast<uint32_t>(length))
                      : OSL_BAD_PARAMETER;
}

oslStatus ibm3274TelnetHost::GetSessionPort(uint16_t terminal, uint32_t* port)
{
    return telnetInterface::GetSessionPort(ToEngine(terminal), port);
}

void ibm3274TelnetHost::GiveHostLock(const char* owner)
{
    m_emulation->SemaphoreGive(owner);
}

void ibm3274TelnetHost::TakeHostLock(const char* owner)
{
    m_emulation->SemaphoreTake(owner);
}

void ibm3274TelnetHost::OnHostEvent(uint16_t terminal, uint8_t session, int event, const uint8_t* data,
                                    uint32_t length, uint32_t status)
{
    if (event == EVENT_STATUS) {
        const HostStatusRecord record = {0, 0, status};
        m_emulation->OnHost(terminal, static_cast<int8_t>(session), HOST_EVENT_STATUS,
                            reinterpret_cast<const uint8_t*>(&record), sizeof record);
        return;
    }
    m_emulation->OnHost(terminal, static_cast<int8_t>(session), event, data, length);
}

void ibm3274TelnetHost::WaitUntilRunning()
{
    m_emulation->WaitUntilRunning();
}

const char* ibm3274TelnetHost::ConfiguredHostAddress()
{
    Cfg_3274* cfg = m_emulation->Configuration();
    return cfg ? cfg->GetHostAddress() : "";
}

bool ibm3274TelnetHost::AutoConnect()
{
    Cfg_3274* cfg = m_emulation->Configuration();
    return cfg && cfg->AutoConnect();
}

const telControlScreenTemplate* ibm3274TelnetHost::ManualTemplate()
{
    return &ControlScreen3274Manual();
}

const telControlScreenTemplate* ibm3274TelnetHost::AutomaticTemplate()
{
    return &ControlScreen3274Automatic();
}
