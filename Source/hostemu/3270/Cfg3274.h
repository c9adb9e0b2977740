// The IBM 3270 emulation's configuration: Cfg_3274 reads the emulation's own keys under the host prefix and
// answers its five consumers through their interfaces; Cfg3274_QAV adds the application-level values, the
// terminal type and the table that maps the key number of a Vorn reply to the attention identifier (AID)
// sent to the host. Read once, on the constructing thread; an unreadable key keeps its built-in value.
#pragma once

#include <cstdint>

#include "hostemu/EmulationCfg.h"
#include "hostemu/3270/SessionCfg3274.h"

// What the screen converter (and the emulation and its telnet host) read.
class IbmScreenConverterCfg3274 : public IbmScreenConverterFixedCfg {
public:
    virtual const char* GetKeyName(uint32_t index) = 0;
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

class Cfg_3274 : public EmulationCfgFor<IbmScreenConverterCfg3274, TermRespConverterCfg3274, SessionCfg3274> {
public:
    static constexpr uint32_t KEY_TABLE_SIZE = 256;
    static constexpr uint32_t KEY_NAME_SIZE = 12;
    struct KeyEntry {
        char name[KEY_NAME_SIZE];
        uint32_t aid;
    };

    Cfg_3274(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal);
    ~Cfg_3274() override;

    // IbmScreenConverterCfg3274
    const char* GetKeyName(uint32_t index) override;
    bool UsesTelnet() override { return m_values.IsTelnet(); }
    bool IsFujitsu() override { return m_fujitsu; }
    bool IsInternationalEbcdic() override { return m_internationalEbcdic; }

    // Cfg_3274's own (the shared values: EmulationCfgCommon).
    // Entry 0 the device prefix, entry t - first + 1 the name of terminal t; either may be null. Null when
    // device names are not sent.
    virtual const char* const* GetDeviceNames() { return m_deviceNames.Names(); }
    virtual const char* GetTerminalType() { return m_terminalType; }
    virtual void ToggleInternationalEbcdic() { m_internationalEbcdic = !m_internationalEbcdic; }
    // Entries in GetDeviceNames (0 without device names).
    uint32_t GetDeviceNameCount() const { return m_deviceNames.Count(); }

    // TermRespConverterCfg3274
    uint32_t FindKey(const char* name) override;
    uint32_t GetAid(uint32_t index) override;

    // TerminalProtocolCfg: read from the store at every call.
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
    KeyEntry m_keys[KEY_TABLE_SIZE];
    bool m_fujitsu = false;
    bool m_internationalEbcdic = false;
    bool m_ignoreNop = true;
    bool m_useIpForSysReq = false;
    bool m_useBrkForAttn = false;
    const char* m_terminalType = "IBM-3278-2";
    DeviceNameTable m_deviceNames;

private:
    void ReadDeviceNames();
};

class Cfg3274_QAV : public Cfg_3274 {
public:
    Cfg3274_QAV(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal);
};
