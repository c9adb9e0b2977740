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

class Cfg_2392 : public HpScreenConverterCfg2392,
                 public TermRespConverterCfg2392,
                 public TerminalTransportCfg,
                 public TerminalProtocolCfg,
                 public SessionCfg2392 {
public:
    static constexpr uint32_t DEFAULT_DISPLAY_TIMEOUT_MS = 300;

    Cfg_2392(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal);
    ~Cfg_2392() override = default;
    Cfg_2392(const Cfg_2392&) = delete;
    Cfg_2392& operator=(const Cfg_2392&) = delete;

    // HpScreenConverterCfg2392, TermRespConverterCfg2392, SessionCfg2392
    bool UsesTelnet() override { return m_values.IsTelnet(); }

    // Cfg_2392's own.
    virtual const char* GetProtocolLibraryName() { return m_values.GetLibraryName().Text(); }
    virtual const char* GetProtocolLibraryVariant() { return m_values.GetLibraryVariant().Text(); }
    virtual uint32_t GetHostPort() { return m_values.GetHostPort(); }
    virtual uint32_t GetFirstTermListenPort() { return m_values.GetFirstTermListenPort(); }
    virtual uint32_t GetFirstLocalTermPort() { return m_values.GetFirstLocalTermPort(); }
    // Host byte order.
    virtual uint32_t GetLocalIpAddressToBind() { return m_values.GetLocalIpAddressToBind().Value(); }
    // This emulation never negotiates actively (it does not read the key).
    virtual bool UsesActiveNegotiations() { return false; }
    virtual bool IsHostAddressConfigured() { return m_values.IsHostAddressConfigured(); }
    virtual const char* GetHostAddress() { return m_values.GetHostAddress(); }
    // Open the host session when a terminal initialises and again after the host closed it.
    virtual bool AutoConnect() { return true; }
    virtual uint8_t GetSessionsPerTerminal() { return m_values.GetSessionsPerTerminal(); }
    virtual void SetSessionsPerTerminal(uint8_t sessions) { m_values.SetSessionsPerTerminal(sessions); }
    virtual const char* GetTerminalType() { return m_terminalType; }
    // Null only when the copy could not be allocated.
    virtual const char* GetApplicationName() { return m_values.GetApplicationName(); }
    // Milliseconds between character-mode host data and the showing of the display.
    virtual uint32_t GetDisplayTimeout() { return m_displayTimeout; }

    // TerminalTransportCfg, TerminalProtocolCfg
    uint8_t GetAppNumber() override { return m_values.GetAppNumber(); }
    uint16_t GetFirstTerminal() override { return m_values.GetFirstTerminal(); }
    uint16_t GetLastTerminal() override { return m_values.GetLastTerminal(); }
    bool AllowNullInFields() override { return false; }

    // SessionCfg2392
    int32_t GetColumns() override { return 80; }
    int32_t GetRows() override { return 25; }
    bool SendCrWithFunctionKey() override { return m_sendCrWithFunctionKey; }

protected:
    EmulationCfgValues m_values;
    bool m_sendCrWithFunctionKey = false;
    uint32_t m_displayTimeout = DEFAULT_DISPLAY_TIMEOUT_MS;
    const char* m_terminalType = "HP2392";
};

class Cfg2392_QAV : public Cfg_2392 {
public:
    Cfg2392_QAV(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal);
};
