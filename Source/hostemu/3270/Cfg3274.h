// The IBM 3270 emulation's configuration: Cfg_3274 reads the emulation's own keys under the host prefix and
// answers its five consumers through their interfaces; Cfg3274_QAV adds the application-level values, the
// terminal type and the table that maps the key number of a Vorn reply to the attention identifier (AID)
// sent to the host. Read once, on the constructing thread; an unreadable key keeps its built-in value.
#pragma once

#include <cstdint>

#include "foundation/util/IpAddress.h"
#include "foundation/util/SimpleString.h"
#include "hostemu/EmulationCfg.h"
#include "hostemu/3270/SessionCfg3274.h"

// What the screen converter (and the emulation and its telnet host) read.
class IbmScreenConverterCfg3274 {
public:
    virtual ~IbmScreenConverterCfg3274() = default;
    virtual const char* GetKeyName(uint32_t index) = 0;
    // Six texts that no setting fills; empty after construction.
    virtual const char* GetText1() = 0;
    virtual const char* GetText2() = 0;
    virtual const char* GetText3() = 0;
    virtual const char* GetText4() = 0;
    virtual const char* GetText5() = 0;
    virtual const char* GetText6() = 0;
    virtual uint32_t GetFixedNumber() = 0;  // 31
    virtual bool GetFixedFlag() = 0;        // false
    virtual bool UsesTelnet() = 0;
    virtual bool IsFujitsu() = 0;
    virtual bool IsInternationalEbcdic() = 0;
};

// What the response converter reads.
class TermRespConverterCfg3274 {
public:
    virtual ~TermRespConverterCfg3274() = default;
    // The first entry whose name equals the text exactly (case-sensitive); 0 when none does.
    virtual uint32_t FindKey(const char* name) = 0;
    virtual uint32_t GetAid(uint32_t index) = 0;
    virtual bool IsFujitsu() = 0;
    virtual bool UsesTelnet() = 0;
};

class Cfg_3274 : public IbmScreenConverterCfg3274,
                 public TermRespConverterCfg3274,
                 public TerminalTransportCfg,
                 public TerminalProtocolCfg,
                 public SessionCfg3274 {
public:
    static constexpr uint32_t KEY_TABLE_SIZE = 256;
    static constexpr uint32_t KEY_NAME_SIZE = 12;
    struct KeyEntry {
        char name[KEY_NAME_SIZE];
        uint32_t aid;
    };

    Cfg_3274(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal);
    ~Cfg_3274() override;
    Cfg_3274(const Cfg_3274&) = delete;
    Cfg_3274& operator=(const Cfg_3274&) = delete;

    // IbmScreenConverterCfg3274
    const char* GetKeyName(uint32_t index) override;
    const char* GetText1() override { return m_texts[0].Text(); }
    const char* GetText2() override { return m_texts[1].Text(); }
    const char* GetText3() override { return m_texts[2].Text(); }
    const char* GetText4() override { return m_texts[3].Text(); }
    const char* GetText5() override { return m_texts[4].Text(); }
    const char* GetText6() override { return m_texts[5].Text(); }
    uint32_t GetFixedNumber() override { return 31; }
    bool GetFixedFlag() override { return false; }
    bool UsesTelnet() override { return m_values.IsTelnet(); }
    bool IsFujitsu() override { return m_fujitsu; }
    bool IsInternationalEbcdic() override { return m_internationalEbcdic; }

    // Cfg_3274's own.
    virtual const char* GetProtocolLibraryName() { return m_values.GetLibraryName().Text(); }
    virtual const char* GetProtocolLibraryVariant() { return m_values.GetLibraryVariant().Text(); }
    virtual uint32_t GetHostPort() { return m_values.GetHostPort(); }
    virtual uint32_t GetFirstTermListenPort() { return m_values.GetFirstTermListenPort(); }
    virtual uint32_t GetFirstLocalTermPort() { return m_values.GetFirstLocalTermPort(); }
    virtual uint32_t GetLocalIpAddressToBind() { return m_values.GetLocalIpAddressToBind().Value(); }
    virtual bool UsesActiveNegotiations() { return m_values.GetActiveNegotiations(); }
    virtual bool IsHostAddressConfigured() { return m_values.IsHostAddressConfigured(); }
    virtual const char* GetHostAddress() { return m_values.GetHostAddress(); }
    virtual bool AutoConnect() { return true; }
    // Entry 0 the device prefix, entry t - first + 1 the name of terminal t; either may be null. Null when
    // device names are not sent.
    virtual const char* const* GetDeviceNames() { return m_deviceNames; }
    virtual uint8_t GetSessionsPerTerminal() { return m_values.GetSessionsPerTerminal(); }
    virtual void SetSessionsPerTerminal(uint8_t sessions) { m_values.SetSessionsPerTerminal(sessions); }
    virtual const char* GetTerminalType() { return m_terminalType; }
    virtual void ToggleInternationalEbcdic() { m_internationalEbcdic = !m_internationalEbcdic; }
    virtual bool GetFixedTrue() { return true; }
    virtual const char* GetApplicationName() { return m_values.GetApplicationName(); }
    // Entries in GetDeviceNames (0 without device names).
    uint32_t GetDeviceNameCount() const { return m_deviceNames ? m_deviceNameCount : 0; }

    // TermRespConverterCfg3274
    uint32_t FindKey(const char* name) override;
    uint32_t GetAid(uint32_t index) override;

    // TerminalTransportCfg, TerminalProtocolCfg
    uint8_t GetAppNumber() override { return m_values.GetAppNumber(); }
    uint16_t GetFirstTerminal() override { return m_values.GetFirstTerminal(); }
    uint16_t GetLastTerminal() override { return m_values.GetLastTerminal(); }
    // Read from the store at every call.
    bool AllowNullInFields() override;

    // SessionCfg3274
    bool UseIpForSysReq() override { return m_useIpForSysReq; }
    bool UseBrkForAttn() override { return m_useBrkForAttn; }
    bool IgnoreNop() override { return m_ignoreNop; }
    int32_t GetColumns() override { return 80; }
    int32_t GetRows() override { return 24; }

    // The AID a key name sends (names compared without regard to case; any other name is ENTER).
    static uint32_t AidOfName(const char* name);

protected:
    EmulationCfgValues m_values;
    KeyEntry m_keys[KEY_TABLE_SIZE];
    bool m_fujitsu = false;
    bool m_internationalEbcdic = false;
    bool m_ignoreNop = true;
    bool m_useIpForSysReq = false;
    bool m_useBrkForAttn = false;
    const char* m_terminalType = "IBM-3278-2";
    char** m_deviceNames = nullptr;
    uint32_t m_deviceNameCount = 0;
    SimpleString m_texts[6];

private:
    void ReadDeviceNames();
};

class Cfg3274_QAV : public Cfg_3274 {
public:
    Cfg3274_QAV(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal);
};
