// The 3270 emulation's connection towards its host: the shared telnet host base (which owns the telnet host
// engine) configured for TN3270 and TN3270E, and the emulation's ConnectBase. It fills the option template,
// hands the engine's events to the emulation's OnHost and forwards the emulation's calls with its terminal
// numbers turned into engine indexes.
#pragma once

#include <cstdint>

#include "hostemu/ConnectBase.h"
#include "hostemu/telnet/TelnetHostBase.h"

class Emulation3274;
class Cfg_3274;

class ibm3274TelnetHost : public TelnetHostBase, public ConnectBase {
public:
    ibm3274TelnetHost(Emulation3274* emulation, uint8_t application, uint8_t requestKey, uint8_t cycleKey,
                      uint8_t lastKey, uint32_t negotiateFirst);
    ~ibm3274TelnetHost() override;

    // ConnectBase
    int Connect(const char* hostName) override { return 1; }
    int StartReceivingThread() override;
    void Reserved5(int32_t a, int32_t b) override {}
    int Setup(const char* name) override;
    oslStatus CloseAllSessions(uint16_t terminal) override;
    int DataFromTerminal(uint16_t terminal, int8_t session, const char* data) override;
    oslStatus Reserved12(int32_t a, int32_t b) override { return OSL_NOT_SUPPORTED; }
    bool TerminalStateQuery(uint16_t terminal) override { return GetTerminalFlag(ToEngine(terminal)) != 0; }
    int IsSessionActive(uint16_t terminal) override;
    int SendToHost(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length) override;
    oslStatus GetSessionHostName(uint16_t terminal, char* buffer, int length) override;
    oslStatus GetSessionPort(uint16_t terminal, uint32_t* port) override;

    // The emulation's sends: with the bytes that must never be traced marked; 0 sent.
    oslStatus SendMasked(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length,
                         const uint8_t* secretMask);
    oslStatus SendCommand(uint16_t terminal, int8_t session, uint8_t command);
    bool IsTN3270E3274(uint16_t terminal, int8_t session, uint8_t* functions);

    // telnetInterface
    void GiveHostLock(const char* owner) override;
    void TakeHostLock(const char* owner) override;

protected:
    // TelnetHostBase
    void OnHostEvent(uint16_t terminal, uint8_t session, int event, const uint8_t* data, uint32_t length,
                     uint32_t status) override;
    void WaitUntilRunning() override;
    const char* ConfiguredHostAddress() override;
    bool AutoConnect() override;
    const telControlScreenTemplate* ManualTemplate() override;
    const telControlScreenTemplate* AutomaticTemplate() override;

private:
    Emulation3274* m_emulation;
    const uint8_t m_windowSize[2] = {0x50, 0x18};  // 80 columns, 24 rows
};
