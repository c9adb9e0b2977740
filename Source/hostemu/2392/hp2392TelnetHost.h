// The HP 2392 emulation's connection towards its host: the shared emulation telnet host configured for a
// character-stream block-mode terminal (terminal type HP2392, window 80 x 24, binary and end of record asked
// and offered), with control screens that are plain text lines.
#pragma once

#include <cstdint>

#include "hostemu/telnet/EmulationTelnetHost.h"

class Emulation2392;

class hp2392TelnetHost : public EmulationTelnetHost {
public:
    hp2392TelnetHost(Emulation2392* emulation, uint8_t application, uint8_t requestKey, uint8_t cycleKey,
                     uint8_t lastKey, uint32_t negotiateFirst);

    // telnetInterface: the control text is sent as it is.
    bool ConvertControlText() override { return false; }
    // A 2392 host marks no record ends: every piece of host data ends a message for the session.
    oslStatus OnHostData(uint16_t index, uint8_t session, const uint8_t* data, uint32_t length, int eor,
                         int active) override
    {
        return EmulationTelnetHost::OnHostData(index, session, data, length, 1, active);
    }
};
