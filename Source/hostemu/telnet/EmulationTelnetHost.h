// What the telnet host objects of the emulations add to the shared telnet host base: they are also the
// emulation's ConnectBase. This class forwards the emulation's connection calls to the engine with its terminal
// numbers turned into engine indexes, hands the engine's events to the emulation's OnHost, lends the
// emulation's host lock to the engine, and sets the engine up from the emulation's settings. An emulation's
// host derives from it and supplies its device options and its control screens.
#pragma once

#include <cstdint>

#include "hostemu/ConnectBase.h"
#include "hostemu/telnet/TelnetHostBase.h"

class EmulationCfgCommon;
class HostBase;

class EmulationTelnetHost : public TelnetHostBase, public ConnectBase {
public:
    // The options of the emulations' screen terminals are set: the host is asked to echo and to suppress
    // go-ahead; the terminal type and the window size (80 x 24) are offered; binary and end of record asked and
    // offered. settings: the emulation's configuration (not owned); the templates: its control screens.
    EmulationTelnetHost(HostBase* emulation, EmulationCfgCommon* settings, uint8_t application, uint8_t requestKey,
                        uint8_t cycleKey, uint8_t lastKey, uint32_t negotiateFirst, uint16_t terminalBase,
                        const telControlScreenTemplate* manualTemplate,
                        const telControlScreenTemplate* automaticTemplate);
    // The engine's thread calls back into this object and the emulation: it ends first.
    ~EmulationTelnetHost() override;

    // ConnectBase
    int Connect(const char* hostName) override { return 1; }
    int StartReceivingThread() override;
    // name: the terminal type. Reads the terminal range from the emulation and sets the engine up with the
    // emulation's settings (control sessions when a host address is configured); 1 when it was set up.
    int Setup(const char* name) override;
    oslStatus CloseAllSessions(uint16_t terminal) override;
    int DataFromTerminal(uint16_t terminal, int8_t session, const char* data) override;
    bool TerminalStateQuery(uint16_t terminal) override { return GetTerminalFlag(ToEngine(terminal)) != 0; }
    int IsSessionActive(uint16_t terminal) override;
    int SendToHost(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length) override;
    oslStatus GetSessionHostName(uint16_t terminal, char* buffer, int length) override;
    oslStatus GetSessionPort(uint16_t terminal, uint32_t* port) override;
    // The engine's network thread (bounded); false when it was left running.
    bool EndReceiving() override { return EndNetworkThread(); }

    // The emulation's sends, with the bytes that must never be traced marked (secretMask null: none); 0 sent.
    oslStatus SendMasked(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length,
                         const uint8_t* secretMask);

    // telnetInterface
    void GiveHostLock(const char* owner) override;
    bool TakeHostLock(const char* owner) override;

protected:
    // TelnetHostBase
    void OnHostEvent(uint16_t terminal, uint8_t session, int event, const uint8_t* data, uint32_t length,
                     uint32_t status) override;
    void WaitUntilRunning() override;
    const char* ConfiguredHostAddress() override;
    bool AutoConnect() override;
    const telControlScreenTemplate* ManualTemplate() override { return m_manualTemplate; }
    const telControlScreenTemplate* AutomaticTemplate() override { return m_automaticTemplate; }

    // The device options of the option template (device names, TN3270E), set by Setup before the engine; Setup
    // clears them first. The settings are there.
    virtual void SetDeviceOptions(telOption& options) {}

    HostBase* m_emulation;
    EmulationCfgCommon* m_settings;

private:
    const telControlScreenTemplate* m_manualTemplate;
    const telControlScreenTemplate* m_automaticTemplate;
    const uint8_t m_windowSize[2] = {0x50, 0x18};  // 80 columns, 24 rows
};
