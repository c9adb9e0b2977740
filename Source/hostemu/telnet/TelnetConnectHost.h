// The part of an emulation's telnet host that every emulation has alike: the shared telnet host base (which
// owns the engine) joined with the emulation's ConnectBase. The ConnectBase calls of the emulation are
// forwarded with its terminal numbers turned into engine indexes, the engine's events go to the emulation's
// OnHost, and the engine takes the emulation's host lock. An emulation's host derives from this, fills the
// option template and configures the engine in Setup; its destructor ends the engine (Destroy) first, while
// everything the engine's thread may call still exists.
#pragma once

#include <cstdint>

#include "hostemu/ConnectBase.h"
#include "hostemu/telnet/TelnetHostBase.h"

class HostBase;

class TelnetConnectHost : public TelnetHostBase, public ConnectBase {
public:
    TelnetConnectHost(HostBase* host, uint8_t application, uint8_t requestKey, uint8_t cycleKey, uint8_t lastKey,
                      uint32_t negotiateFirst, uint16_t terminalBase);
    ~TelnetConnectHost() override;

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

    // The emulation's sends, with the bytes that must never be traced marked (null: none); 0 sent.
    oslStatus SendMasked(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length,
                         const uint8_t* secretMask);
    // IAC and a telnet command (BREAK, IP) to the session's host.
    oslStatus SendCommand(uint16_t terminal, int8_t session, uint8_t command);

    // telnetInterface
    void GiveHostLock(const char* owner) override;
    void TakeHostLock(const char* owner) override;

protected:
    // TelnetHostBase
    void OnHostEvent(uint16_t terminal, uint8_t session, int event, const uint8_t* data, uint32_t length,
                     uint32_t status) override;
    void WaitUntilRunning() override;

    HostBase* Host() const { return m_host; }
    // Step 2 to 5 of every Setup: the terminal range of the emulation and the engine's initialisation.
    bool SetupEngineFor(int8_t sessionsPerTerminal, uint32_t firstTermListenPort, uint32_t localPortBase,
                        uint32_t localAddress, uint32_t hostPort, bool controlSessions);

private:
    HostBase* m_host;
};
