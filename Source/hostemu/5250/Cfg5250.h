// The IBM 5250 emulation's configuration: Cfg_5250 reads the emulation's own keys under the host prefix and
// answers its five consumers through their interfaces; Cfg5250_QAV adds the application-level values, the
// terminal type and the table that maps the key number of a Vorn reply to the 5250 AID code sent to the host.
// Read once, on the constructing thread; an unreadable key keeps its built-in value.
#pragma once

#include <cstdint>

#include "hostemu/EmulationCfg.h"
#include "hostemu/5250/SessionCfg.h"

// One entry of the key table: the key's name and the AID it sends.
struct KeyEntry5250 {
    static constexpr uint32_t NAME_SIZE = 12;
    char name[NAME_SIZE];
    uint32_t aid;
};

// What the screen converter (and the emulation and its telnet host) read.
class IbmScreenConverterCfg : public IbmScreenConverterFixedCfg {
public:
    // Null for a key number beyond the table.
    virtual const KeyEntry5250* GetKeyEntry(uint32_t key) = 0;
    virtual bool IsTelnet() = 0;
    virtual bool IsInternationalEbcdic() = 0;
    // "IBM-5251-11", "IBM-5555-B01" or "IBM-3179-2" (the colour terminal).
    virtual const char* GetTerminalType() = 0;
    virtual bool IsDefaultColourGreen() = 0;
    virtual bool IsPassthroughEnabled() = 0;
    // What underlined fields become: 0 nothing more, 1 blink, 2 bold, 3 reverse (any other stored value as is).
    virtual uint32_t GetUnderlineRemap() = 0;
};

// What the response converter reads.
class TermRespConverterCfg {
public:
    virtual ~TermRespConverterCfg() = default;
    // The first entry whose name equals the text exactly; 0 when none does.
    virtual uint32_t FindKey(const char* name) = 0;
};

class Cfg_5250 : public EmulationCfgFor<IbmScreenConverterCfg, TermRespConverterCfg, SessionCfg> {
public:
    static constexpr uint32_t KEY_TABLE_SIZE = 256;
    // Keys 0 to 39 follow the ibm5250.funcToAid settings.
    static constexpr uint32_t FUNC_TO_AID_KEYS = 40;
    static constexpr uint32_t MARKER_SIZE = 8;
    static constexpr uint32_t DEVICE_NAME_CHARS = 10;
    static constexpr uint32_t DEVICE_PREFIX_CHARS = 5;

    // AID codes below 0x10 that the emulation handles itself (HSTRST, 0x05, goes to the host like any other).
    enum : uint32_t {
        AID_DISABLED = 0x00,
        AID_SESS = 0x01,
        AID_ATTN = 0x02,
        AID_SYSREQ = 0x03,
        AID_TSTREQ = 0x04,
        AID_HSTRST = 0x05,
        AID_RESET = 0x06,
        AID_ENTER = 0xF1,
    };

    Cfg_5250(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal);
    ~Cfg_5250() override;

    // IbmScreenConverterCfg
    const KeyEntry5250* GetKeyEntry(uint32_t key) override { return key < KEY_TABLE_SIZE ? &m_keys[key] : nullptr; }
    bool IsTelnet() override { return true; }
    bool IsInternationalEbcdic() override { return m_internationalEbcdic; }
    const char* GetTerminalType() override { return m_terminalType; }
    bool IsDefaultColourGreen() override { return true; }
    bool IsPassthroughEnabled() override { return m_passthrough; }
    uint32_t GetUnderlineRemap() override { return m_underlineRemap; }

    // Cfg_5250's own (the shared values: EmulationCfgCommon, which this emulation's parts also read under the
    // names below).
    const char* GetLibraryName() { return GetProtocolLibraryName(); }
    const char* GetLibraryVariant() { return GetProtocolLibraryVariant(); }
    bool IsActiveNegotiations() { return UsesActiveNegotiations(); }
    // In host order.
    uint32_t GetLocalIpAddress() { return GetLocalIpAddressToBind(); }
    bool HasHostAddress() { return IsHostAddressConfigured(); }
    bool IsAutoConnect() { return AutoConnect(); }
    virtual bool IsVirtualDeviceEnabled() { return m_deviceNamesEnabled; }
    virtual bool IsVirtualDeviceSessionLetter() { return m_deviceNameLetter; }
    // Up to 5 characters; empty when none was built.
    virtual const char* GetVirtualDevicePrefix() { return m_devicePrefix; }
    // Up to 10 characters (9 with the session letter); empty when none is configured.
    virtual const char* GetVirtualDeviceName() { return m_deviceName; }
    // Entry 0 the prefix, entry t - first + 1 the name of terminal t (empty texts for none); null when no
    // table was built.
    virtual const char* const* GetVirtualDeviceNames() { return m_deviceNames.Names(); }
    virtual uint32_t GetAid(uint8_t key) { return m_keys[key].aid; }
    virtual uint32_t GetKeyTableSize() { return KEY_TABLE_SIZE; }
    virtual void SetEnhancedWec(uint8_t on) { m_enhancedWec = on != 0; }
    virtual void ToggleInternationalEbcdic() { m_internationalEbcdic = !m_internationalEbcdic; }
    // Entries in GetVirtualDeviceNames (0 without the table).
    uint32_t GetVirtualDeviceNameCount() const { return m_deviceNames.Count(); }

    // TermRespConverterCfg
    uint32_t FindKey(const char* name) override;

    // TerminalProtocolCfg, SessionCfg
    // Read from the store at every call; an unreadable key answers false.
    bool AllowNullInFields() override;
    bool IsAltPrintEnabled() override { return m_altPrint; }
    int32_t GetAltPrintRow() override { return m_altPrintRow; }
    int32_t GetAltPrintColumn() override { return m_altPrintColumn; }
    const uint8_t* GetAltPrintStart(uint32_t* length) override;
    const uint8_t* GetAltPrintEnd(uint32_t* length) override;
    bool IsEnhancedWec() override { return m_enhancedWec; }
    int32_t GetColumns() override { return 80; }
    int32_t GetRows() override { return 24; }

    // The name and AID of entry index of the list the funcToAid settings choose from (0 to 39; any other
    // index is ENTER).
    static const char* KeyListName(uint32_t index);
    static uint32_t KeyListAid(uint32_t index);
    static constexpr uint32_t KEY_LIST_SIZE = 40;

protected:
    KeyEntry5250 m_keys[KEY_TABLE_SIZE];
    bool m_internationalEbcdic = false;
    bool m_passthrough = false;
    bool m_altPrint = false;
    int32_t m_altPrintRow = 2;
    int32_t m_altPrintColumn = 0;
    uint8_t m_altPrintStart[MARKER_SIZE];
    uint32_t m_altPrintStartLength;
    uint8_t m_altPrintEnd[MARKER_SIZE];
    uint32_t m_altPrintEndLength;
    bool m_enhancedWec = false;
    uint32_t m_underlineRemap = 0;
    const char* m_terminalType = "IBM-5251-11";
    bool m_deviceNamesEnabled = false;
    bool m_deviceNameLetter = false;
    char m_devicePrefix[DEVICE_PREFIX_CHARS + 1] = {};
    char m_deviceName[DEVICE_NAME_CHARS + 1] = {};
    DeviceNameTable m_deviceNames;

private:
    void ReadAltPrint();
    void ReadDeviceNames();
};

class Cfg5250_QAV : public Cfg_5250 {
public:
    Cfg5250_QAV(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal);

    // The terminal type a value of protocol.tcpip.ibm5250.hostport selects.
    static const char* TerminalTypeOf(uint32_t selector);
};
