// What the telnet host objects of the emulations add to the shared telnet host base: they are also the
// emulation's ConnectBase. This class forwards the emulation's connection calls to the engine with its terminal
// numbers turned into engine indexes, hands the engine's events to the emulation's OnHost and lends the
// emulation's host lock to the engine. An emulation's host derives from it and supplies its option template, its
// Setup, its settings and its control screens.
#pragma once

#include <cstdint>

#include "hostemu/ConnectBase.h"
#include "hostemu/telnet/TelnetHostBase.h"

class HostBase;

class EmulationTelnetHost : public TelnetHostBase, public ConnectBase {
public:
    EmulationTelnetHost(HostBase* emulation, uint8_t application, uint8_t requestKey, uint8_t cycleKey,
                        uint8_t lastKey, uint32_t negotiateFirst, uint16_t terminalBase);
    // The engine's thread calls back into this object and the emulation: it ends first.
    ~EmulationTelnetHost() override;

    // ConnectBase
    int Connect(const char* hostName) override { return 1; }
    int StartReceivingThread() override;
    void Reserved5(int32_t a, int32_t b) override {}
    oslStatus CloseAllSessions(uint16_t terminal) override;
    int DataFromTerminal(uint16_t terminal, int8_t session, const char* data) override;
    oslStatus Reserved12(int32_t a, int32_t b) override { return OSL_NOT_SUPPORTED; }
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

    // The options of the emulations' screen terminals: the host is asked to echo and to suppress go-ahead; the
    // terminal type and the window size (80 x 24) are offered; binary and end of record asked and offered.
    void SetScreenTerminalOptions();
    // Reads the terminal range from the emulation and sets the engine up with the shared settings; false when
    // the engine's tables cannot be made. controlSessions: a host address is configured.
    bool SetupFromSettings(int8_t sessionsPerTerminal, uint32_t firstTermListenPort, uint32_t firstLocalTermPort,
                           uint32_t localAddress, uint32_t hostPort, bool controlSessions);

    HostBase* m_emulation;

private:
    const uint8_t m_windowSize[2] = {0x50, 0x18};  // 80 columns, 24 rows
};
