// The 3270 emulation's connection towards its host: the shared emulation telnet host (which owns the telnet
// host engine) configured for TN3270 and TN3270E: the device names of the terminals, TN3270E offered for the
// terminal type IBM-3278-2-E, and the 3270 control screens.
#pragma once

#include <cstdint>

#include "hostemu/telnet/EmulationTelnetHost.h"

class Emulation3274;

class ibm3274TelnetHost : public EmulationTelnetHost {
public:
    ibm3274TelnetHost(Emulation3274* emulation, uint8_t application, uint8_t requestKey, uint8_t cycleKey,
                      uint8_t lastKey, uint32_t negotiateFirst);

    oslStatus SendCommand(uint16_t terminal, int8_t session, uint8_t command);
    bool IsTN3270E3274(uint16_t terminal, int8_t session, uint8_t* functions);

protected:
    // EmulationTelnetHost
    void SetDeviceOptions(telOption& options) override;

private:
    Emulation3274* m_3274;
};
