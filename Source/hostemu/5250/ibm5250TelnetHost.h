// The 5250 emulation's connection towards its host: the shared telnet connection host configured for TN5250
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
    ~ibm5250TelnetHost() override;

    // ConnectBase: name is the terminal type; 1 when the engine was set up.
    int Setup(const char* name) override;

protected:
    // TelnetHostBase
    // The engine builds each control screen from the template's pieces and its own text lines: the record
    // length in its header is set to what was built before the control session receives it.
    void OnHostEvent(uint16_t terminal, uint8_t session, int event, const uint8_t* data, uint32_t length,
                     uint32_t status) override;
    const char* ConfiguredHostAddress() override;
    bool AutoConnect() override;
    const telControlScreenTemplate* ManualTemplate() override;
    const telControlScreenTemplate* AutomaticTemplate() override;

private:
    Emulation5250* m_emulation;
    const uint8_t m_windowSize[2] = {80, 24};
};
