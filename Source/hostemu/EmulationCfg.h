// What every emulation's configuration object (Cfg2392_QAV, Cfg3274_QAV, Cfg5250_QAV) has in common: the two
// interfaces read by the transport and the Vorn library, the values and keys that all three share, and the
// class they are built on. An emulation's Cfg_X is an EmulationCfgFor its screen-converter, response-converter
// and session interfaces, so it answers TerminalTransportCfg and TerminalProtocolCfg too and keeps an
// EmulationCfgValues that reads the shared keys. The object reads the store once, on the constructing thread;
// a read that fails keeps the built-in value, so the object is always usable.
#pragma once

#include <cstdint>

#include "foundation/util/IpAddress.h"
#include "foundation/util/SimpleString.h"
#include "hostemu/cfgByText.h"

class TerminalTransportCfg {
public:
    virtual ~TerminalTransportCfg() = default;
    virtual uint8_t GetAppNumber() = 0;
    virtual uint16_t GetFirstTerminal() = 0;
    virtual uint16_t GetLastTerminal() = 0;
};

class TerminalProtocolCfg {
public:
    virtual ~TerminalProtocolCfg() = default;
    // Forms the library's own keys (app.<n>.host.vorn.*) and the number in screen-set file names.
    virtual uint8_t GetAppNumber() = 0;
    virtual uint16_t GetFirstTerminal() = 0;
    // The library serves last - first + 1 terminals.
    virtual uint16_t GetLastTerminal() = 0;
    // Host screens may carry NUL characters in input fields.
    virtual bool AllowNullInFields() = 0;
};

// The device names the IBM emulations hand to the telnet engine: entry 0 the prefix, then one entry per
// terminal from the first (an entry may stay null).
class DeviceNameTable {
public:
    DeviceNameTable() = default;
    ~DeviceNameTable();
    DeviceNameTable(const DeviceNameTable&) = delete;
    DeviceNameTable& operator=(const DeviceNameTable&) = delete;

    // Room for the prefix and the terminals first to last; false when it cannot be had.
    bool Make(uint16_t first, uint16_t last);
    // The prefix; owned: freed with the table (else it is the caller's).
    void SetPrefix(char* prefix, bool owned);
    // The name of entry (1 for the first terminal), taken over; an entry outside the table frees the name.
    void SetName(uint32_t entry, char* name);
    char** Names() const { return m_names; }
    uint32_t Count() const { return m_names ? m_count : 0; }

private:
    char** m_names = nullptr;
    uint32_t m_count = 0;
    bool m_ownsPrefix = false;
};

class EmulationCfgValues {
public:
    // Step 1 of the reading: the key prefix ("Host emulation configuration prefix not available!" on
    // standard output when it cannot be read; every key under the prefix then counts as unreadable).
    EmulationCfgValues(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal);

    // Forms "app.<n>.host.<relative>" with the prefix; false when there is no usable prefix.
    bool FormKey(const char* relativeKey, char* out, uint32_t size) const;
    // Reads of a key under the prefix; each leaves the value untouched when the read fails.
    bool ReadUint(const char* relativeKey, uint32_t* value) const;
    bool ReadBool(const char* relativeKey, bool* value) const;
    bool ReadString(const char* relativeKey, char* buffer, uint32_t size) const;
    bool ReadIp(const char* relativeKey, IpAddress* value) const;

    // Step 3: the protocol.tcpip keys shared by the emulations. The IBM emulations (withNegotiationKeys) also
    // read activeNegotiations and the virtual-device keys, and report a local port or bind address that cannot
    // be read on standard output; HP 2392 does neither.
    void ReadTcpipKeys(bool withNegotiationKeys);
    // Step 4, the application-level keys: the terminal-type selector protocol.tcpip.<emulation>.hostport
    // (under the prefix; emulationKeyword null: no such key), then the application name (the emulation's name
    // when there is none; blanks become '_'), the host port and the host address.
    void ReadApplicationKeys(const char* emulationKeyword, const char* defaultName);

    uint8_t GetAppNumber() const { return m_application; }
    uint16_t GetFirstTerminal() const { return m_firstTerminal; }
    uint16_t GetLastTerminal() const { return m_lastTerminal; }
    bool HasPrefix() const { return m_prefix[0] != 0; }
    const char* GetPrefix() const { return m_prefix; }

    bool IsTelnet() const { return true; }
    const SimpleString& GetLibraryName() const { return m_libraryName; }
    const SimpleString& GetLibraryVariant() const { return m_libraryVariant; }
    uint8_t GetSessionsPerTerminal() const { return m_sessionsPerTerminal; }
    // Replaces the value only when it is above 0 as a signed 8-bit number.
    void SetSessionsPerTerminal(uint8_t sessions);
    uint32_t GetFirstTermListenPort() const { return m_firstTermListenPort; }
    uint32_t GetFirstLocalTermPort() const { return m_firstLocalTermPort; }
    const IpAddress& GetLocalIpAddressToBind() const { return m_bindAddress; }
    bool GetActiveNegotiations() const { return m_activeNegotiations; }
    bool GetVirtualDeviceEnabled() const { return m_virtualDeviceEnabled; }
    const char* GetVirtualDevicePrefix() const { return m_virtualDevicePrefix; }
    uint32_t GetTerminalTypeSelector() const { return m_terminalTypeSelector; }
    // Null only when the copy could not be allocated.
    const char* GetApplicationName() const { return m_applicationName.Text(); }
    uint32_t GetHostPort() const { return m_hostPort; }
    bool IsHostAddressConfigured() const { return m_hostAddressConfigured; }
    const char* GetHostAddress() const { return m_hostAddress; }

    static constexpr uint32_t HOST_ADDRESS_CHARS = 50;

private:
    uint8_t m_application;
    uint16_t m_firstTerminal;
    uint16_t m_lastTerminal;
    char m_prefix[CFG_HOST_PREFIX_SIZE] = {};
    SimpleString m_libraryName;
    SimpleString m_libraryVariant;
    uint8_t m_sessionsPerTerminal = 3;
    uint32_t m_firstTermListenPort = 0;
    uint32_t m_firstLocalTermPort = 0;
    IpAddress m_bindAddress;
    bool m_activeNegotiations = false;
    bool m_virtualDeviceEnabled = false;
    char m_virtualDevicePrefix[6] = {};
    uint32_t m_terminalTypeSelector = 0;
    SimpleString m_applicationName;
    uint32_t m_hostPort = 23;
    bool m_hostAddressConfigured = false;
    char m_hostAddress[HOST_ADDRESS_CHARS + 1] = {};
};

// The values every emulation's configuration answers alike, under one name each (the IBM 5250 configuration
// adds the names its own consumers use). The emulation frame and the telnet host objects read them here.
class EmulationCfgCommon {
public:
    EmulationCfgCommon(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal)
        : m_values(application, firstTerminal, lastTerminal)
    {
    }
    virtual ~EmulationCfgCommon() = default;
    EmulationCfgCommon(const EmulationCfgCommon&) = delete;
    EmulationCfgCommon& operator=(const EmulationCfgCommon&) = delete;

    virtual const char* GetProtocolLibraryName() { return m_values.GetLibraryName().Text(); }
    virtual const char* GetProtocolLibraryVariant() { return m_values.GetLibraryVariant().Text(); }
    virtual uint32_t GetHostPort() { return m_values.GetHostPort(); }
    virtual uint32_t GetFirstTermListenPort() { return m_values.GetFirstTermListenPort(); }
    virtual uint32_t GetFirstLocalTermPort() { return m_values.GetFirstLocalTermPort(); }
    // Host byte order.
    virtual uint32_t GetLocalIpAddressToBind() { return m_values.GetLocalIpAddressToBind().Value(); }
    // Always false for HP 2392, which does not read the key.
    virtual bool UsesActiveNegotiations() { return m_values.GetActiveNegotiations(); }
    virtual bool IsHostAddressConfigured() { return m_values.IsHostAddressConfigured(); }
    virtual const char* GetHostAddress() { return m_values.GetHostAddress(); }
    // Open the host session when a terminal initialises and again after the host closed it.
    virtual bool AutoConnect() { return true; }
    virtual uint8_t GetSessionsPerTerminal() { return m_values.GetSessionsPerTerminal(); }
    virtual void SetSessionsPerTerminal(uint8_t sessions) { m_values.SetSessionsPerTerminal(sessions); }
    // Null only when the copy could not be allocated.
    virtual const char* GetApplicationName() { return m_values.GetApplicationName(); }

    const EmulationCfgValues& Values() const { return m_values; }

protected:
    EmulationCfgValues m_values;
};

// An emulation's configuration class: the screen converter's interface first, then the response converter's,
// the transport's, the library's and the sessions' (deleting through any of them deletes the whole object),
// with the shared values behind them.
template <class ScreenConverterCfg, class ResponseConverterCfg, class SessionsCfg>
class EmulationCfgFor : public ScreenConverterCfg,
                        public ResponseConverterCfg,
                        public TerminalTransportCfg,
                        public TerminalProtocolCfg,
                        public SessionsCfg,
                        public EmulationCfgCommon {
public:
    EmulationCfgFor(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal)
        : EmulationCfgCommon(application, firstTerminal, lastTerminal)
    {
    }

    // TerminalTransportCfg, TerminalProtocolCfg, the session interface
    uint8_t GetAppNumber() override { return m_values.GetAppNumber(); }
    uint16_t GetFirstTerminal() override { return m_values.GetFirstTerminal(); }
    uint16_t GetLastTerminal() override { return m_values.GetLastTerminal(); }
};

// The six texts and two constants of the IBM screen converters' settings that no key fills: the texts are
// empty, the number is 31 and the flag is false.
class IbmScreenConverterFixedCfg {
public:
    virtual ~IbmScreenConverterFixedCfg() = default;
    virtual const char* GetText1() { return ""; }
    virtual const char* GetText2() { return ""; }
    virtual const char* GetText3() { return ""; }
    virtual const char* GetText4() { return ""; }
    virtual const char* GetText5() { return ""; }
    virtual const char* GetText6() { return ""; }
    virtual uint32_t GetFixedNumber() { return 31; }
    virtual bool GetFixedFlag() { return false; }
};
