// The 5250 emulation's connection towards its host: the shared emulation telnet host configured for TN5250
// (terminal type, END-OF-RECORD and BINARY both ways, NEW-ENVIRON with the device name), with the 5250
// control screens.
#pragma once

#include <cstdint>

#include "hostemu/telnet/EmulationTelnetHost.h"

class Emulation5250;

class ibm5250TelnetHost : public EmulationTelnetHost {
public:
    ibm5250TelnetHost(Emulation5250* emulation, uint8_t application, uint8_t requestKey, uint8_t cycleKey,
                      uint8_t lastKey);

protected:
    // TelnetHostBase
    // The engine builds each control screen from the template's pieces and its own text lines: the record
    // length in its header is set to what was built before the control session receives it.
    void OnHostEvent(uint16_t terminal, uint8_t session, int event, const uint8_t* data, uint32_t length,
                     uint32_t status) override;
    // EmulationTelnetHost: the device name (NEW-ENVIRON) when virtual device names are on.
    void SetDeviceOptions(telOption& options) override;

private:
    Emulation5250* m_5250;
};
