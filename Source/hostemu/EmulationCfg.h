// What every emulation's configuration object (Cfg2392_QAV, Cfg3274_QAV, Cfg5250_QAV) has in common: the two
// interfaces read by the transport and the Vorn library, and the values and keys that all three share.
// An emulation's Cfg_X derives from its screen-converter interface (primary), its response-converter interface,
// TerminalTransportCfg, TerminalProtocolCfg and its session interface, and keeps an EmulationCfgValues that
// reads the shared keys. The object reads the store once, on the constructing thread; a read that fails keeps
// the built-in value, so the object is always usable.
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

    // Step 3: the protocol.tcpip keys shared by the emulations (activeNegotiations and the virtual-device keys
    // only when the emulation reads them; HP 2392 does not).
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
