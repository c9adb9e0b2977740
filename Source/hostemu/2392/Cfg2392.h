// The HP 2392 emulation's configuration: Cfg_2392 reads the emulation's own keys under the host prefix and answers
// its five consumers through their interfaces; Cfg2392_QAV adds the application-level values. Read once, on the
// constructing thread; an unreadable key keeps its built-in value.
#pragma once

#include <cstdint>

#include "hostemu/EmulationCfg.h"
#include "hostemu/2392/SessionCfg2392.h"

// What the screen converter (and the emulation and its telnet host) read: the primary interface.
class HpScreenConverterCfg2392 {
public:
    virtual ~HpScreenConverterCfg2392() = default;
    virtual bool UsesTelnet() = 0;
};

// What the response converter reads.
class TermRespConverterCfg2392 {
public:
    virtual ~TermRespConverterCfg2392() = default;
    virtual bool UsesTelnet() = 0;
};

class Cfg_2392 : public EmulationCfgFor<HpScreenConverterCfg2392, TermRespConverterCfg2392, SessionCfg2392> {
public:
    static constexpr uint32_t DEFAULT_DISPLAY_TIMEOUT_MS = 300;

    Cfg_2392(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal);

    // HpScreenConverterCfg2392, TermRespConverterCfg2392, SessionCfg2392
    bool UsesTelnet() override { return m_values.IsTelnet(); }

    // Cfg_2392's own (the shared values: EmulationCfgCommon).
    virtual const char* GetTerminalType() { return m_terminalType; }
    // Milliseconds between character-mode host data and the showing of the display.
    virtual uint32_t GetDisplayTimeout() { return m_displayTimeout; }

    // TerminalProtocolCfg
    bool AllowNullInFields() override { return false; }

    // SessionCfg2392
    int32_t GetColumns() override { return 80; }
    int32_t GetRows() override { return 25; }
    bool SendCrWithFunctionKey() override { return m_sendCrWithFunctionKey; }

protected:
    bool m_sendCrWithFunctionKey = false;
    uint32_t m_displayTimeout = DEFAULT_DISPLAY_TIMEOUT_MS;
    const char* m_terminalType = "HP2392";
};

class Cfg2392_QAV : public Cfg_2392 {
public:
    Cfg2392_QAV(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal);
};
