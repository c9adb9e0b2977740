// The 3270 emulation's connection towards its host: the shared telnet host base (which owns the telnet host
// engine) configured for TN3270 and TN3270E, and the emulation's ConnectBase. It fills the option template,
// hands the engine's events to the emulation's OnHost and forwards the emulation's calls with its terminal
// numbers turned into engine indexes.
#pragma once

#include <cstdint>

#include "hostemu/telnet/EmulationTelnetHost.h"

class Emulation3274;
class Cfg_3274;

class ibm3274TelnetHost : public EmulationTelnetHost {
public:
    ibm3274TelnetHost(Emulation3274* emulation, uint8_t application, uint8_t requestKey, uint8_t cycleKey,
                      uint8_t lastKey, uint32_t negotiateFirst);

    // ConnectBase
    int Setup(const char* name) override;

    oslStatus SendCommand(uint16_t terminal, int8_t session, uint8_t command);
    bool IsTN3270E3274(uint16_t terminal, int8_t session, uint8_t* functions);

protected:
    // TelnetHostBase
    const char* ConfiguredHostAddress() override;
    bool AutoConnect() override;
    const telControlScreenTemplate* ManualTemplate() override;
    const telControlScreenTemplate* AutomaticTemplate() override;

private:
    Emulation3274* m_3274;
};
