/*
 * Reads the settings shared by the emulations from the configuration store into plain members, and
 * manages the table of device names. The constructor fetches the key prefix first, because the
 * Read methods build their keys from it; ReadTcpipKeys and ReadApplicationKeys then overwrite the
 * built-in values where something can be read. DeviceNameTable stands apart: Make has to allocate
 * the table before SetPrefix and SetName can store anything in it.
 */
#include "hostemu/EmulationCfg.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

EmulationCfgValues::EmulationCfgValues(uint8_t application, uint16_t firstTerminal, uint16_t lastTerminal)
    : m_application(application), m_firstTerminal(firstTerminal), m_lastTerminal(lastTerminal),
      m_libraryName("VORN"), m_libraryVariant("ZDK")
{
    // An empty prefix marks the failed read: HasPrefix turns false, FormKey refuses, and each Read
    // method returns false without asking the store.
    if (cfg_getHostPrefix(m_prefix, sizeof(m_prefix)) != OSL_OK) {
        m_prefix[0] = 0;
        std::printf("Host emulation configuration prefix not available!\n");
        std::fflush(stdout);
    }
}

bool EmulationCfgValues::FormKey(const char* relativeKey, char* out, uint32_t size) const
{
    if (!HasPrefix())
        return false;
    return cfg_formatHostKey(m_prefix, m_application, relativeKey, out, size);
}

bool EmulationCfgValues::ReadUint(const char* relativeKey, uint32_t* value) const
{
    char key[128];
    return FormKey(relativeKey, key, sizeof(key)) && cfg_getUintByText(key, value) == OSL_OK;
}

bool EmulationCfgValues::ReadBool(const char* relativeKey, bool* value) const
{
    char key[128];
    return FormKey(relativeKey, key, sizeof(key)) && cfg_getBoolByText(key, value) == OSL_OK;
}

bool EmulationCfgValues::ReadString(const char* relativeKey, char* buffer, uint32_t size) const
{
    char key[128];
    if (!FormKey(relativeKey, key, sizeof(key)) || !buffer || size == 0)
        return false;
    if (cfg_getStringByText(key, buffer, size) != OSL_OK) {
        // A value that is too long also fails, after its first bytes were already copied, so the
        // buffer is emptied rather than left with an unterminated piece.
        buffer[0] = 0;
        return false;
    }
    buffer[size - 1] = 0;
    return true;
}

bool EmulationCfgValues::ReadIp(const char* relativeKey, IpAddress* value) const
{
    char key[128];
    return FormKey(relativeKey, key, sizeof(key)) && cfg_getIpByText(key, value) == OSL_OK;
}

void EmulationCfgValues::SetSessionsPerTerminal(uint8_t sessions)
{
    // Seen as signed, 128 to 255 are negative, so only 1 to 127 are accepted; 0 and 200 (-56)
    // leave the current value.
    if (static_cast<int8_t>(sessions) > 0)
        m_sessionsPerTerminal = sessions;
}

void EmulationCfgValues::ReadTcpipKeys(bool withNegotiationKeys)
{
    uint32_t value = 0;
    if (ReadUint("protocol.tcpip.sessionTerminal", &value))
        m_sessionsPerTerminal = static_cast<uint8_t>(value);
    if (ReadUint("protocol.tcpip.firstTermListenPort", &value))
        m_firstTermListenPort = value;
    if (ReadUint("protocol.tcpip.firstLocalTermPort", &value))
        m_firstLocalTermPort = value;
    else if (withNegotiationKeys)
        std::printf("Local port lookup failed\n");
    IpAddress bind;
    if (ReadIp("protocol.tcpip.LocalIpAddressToBind", &bind))
        m_bindAddress = bind;
    else if (withNegotiationKeys)
        std::printf("Error looking up IP address");
    std::fflush(stdout);
    if (!withNegotiationKeys)
        return;
    bool flag = false;
    if (ReadBool("protocol.tcpip.activeNegotiations", &flag))
        m_activeNegotiations = flag;
    if (ReadBool("protocol.tcpip.virtualDeviceEnabled", &flag))
        m_virtualDeviceEnabled = flag;
    // Read into a local array first, so a failed read cannot disturb the member. Both arrays have
    // the same size, which leaves room for five characters and the terminator.
    char prefix[sizeof(m_virtualDevicePrefix)];
    if (ReadString("protocol.tcpip.virtualDevicePrefix", prefix, sizeof(prefix)))
        std::memcpy(m_virtualDevicePrefix, prefix, sizeof(prefix));
}

void EmulationCfgValues::ReadApplicationKeys(const char* emulationKeyword, const char* defaultName)
{
    char key[96];
    if (emulationKeyword) {
        char relative[64];
        std::snprintf(relative, sizeof(relative), "protocol.tcpip.%s.hostport", emulationKeyword);
        uint32_t selector = 0;
        if (ReadUint(relative, &selector))
            m_terminalTypeSelector = selector;
    }

    char name[64] = {};
    // The app keys from here on are formed without the prefix, so they can still be read when the
    // prefix is not available.
    std::snprintf(key, sizeof(key), "app.%d.name", m_application);
    // A stored name that does not fit in 64 bytes fails the read too and gives way to the default
    // name.
    if (cfg_getStringByText(key, name, sizeof(name)) != OSL_OK || !name[0])
        std::snprintf(name, sizeof(name), "%s", defaultName ? defaultName : "");
    name[sizeof(name) - 1] = 0;
    for (char* p = name; *p; ++p)
        if (*p == ' ')
            *p = '_';
    m_applicationName = SimpleString(name);

    bool portDefault = true;
    std::snprintf(key, sizeof(key), "app.%d.host.port.default", m_application);
    const bool defaultRead = cfg_getBoolByText(key, &portDefault) == OSL_OK;
    // The configured port counts only when port.default is false or cannot be read; otherwise the
    // built-in 23 stays and app.<n>.host.port is not looked at.
    if (!defaultRead || !portDefault) {
        uint32_t port = 0;
        std::snprintf(key, sizeof(key), "app.%d.host.port", m_application);
        if (cfg_getUintByText(key, &port) == OSL_OK)
            m_hostPort = port;
    }

    char address[256] = {};
    std::snprintf(key, sizeof(key), "app.%d.host.addr", m_application);
    oslStatus r = cfg_getStringByText(key, address, sizeof(address));
    // An address too long for the buffer is still accepted, because no more than its first 50
    // characters are kept anyway. The terminator has to be set by hand in that case.
    if (r == OSL_OK || r == OSL_OUT_OF_SPACE) {
        address[sizeof(address) - 1] = 0;
        std::snprintf(m_hostAddress, sizeof(m_hostAddress), "%.*s", static_cast<int>(HOST_ADDRESS_CHARS), address);
        // An address of blanks only is stored as it is but does not count as configured; one
        // non-blank character is enough.
        m_hostAddressConfigured = false;
        for (const char* p = address; *p; ++p)
            if (!std::isspace(static_cast<unsigned char>(*p)))
                m_hostAddressConfigured = true;
    }
}

DeviceNameTable::~DeviceNameTable()
{
    if (!m_names)
        return;
    // Entry 0 is skipped when the prefix belongs to the caller. Entries never set are null, which
    // delete[] accepts.
    for (uint32_t i = m_ownsPrefix ? 0 : 1; i < m_count; ++i)
        delete[] m_names[i];
    delete[] m_names;
}

bool DeviceNameTable::Make(uint16_t first, uint16_t last)
{
    // One entry per terminal plus the prefix: terminals 3 to 4 give 4 - 3 + 2 = 3 entries. With
    // last below first only the prefix entry remains.
    const uint32_t count = last >= first ? static_cast<uint32_t>(last - first) + 2 : 1;
    m_names = new (std::nothrow) char*[count]();
    if (!m_names)
        return false;
    m_count = count;
    return true;
}

void DeviceNameTable::SetPrefix(char* prefix, bool owned)
{
    if (!m_names) {
        // Without a table an owned prefix is freed here, so the caller hands it over in either
        // case and must not use it afterwards.
        if (owned)
            delete[] prefix;
        return;
    }
    m_names[0] = prefix;
    m_ownsPrefix = owned;
}

void DeviceNameTable::SetName(uint32_t entry, char* name)
{
    // Entry 0 is refused because it belongs to the prefix, whose ownership is tracked separately.
    if (!m_names || entry == 0 || entry >= m_count) {
        delete[] name;
        return;
    }
    m_names[entry] = name;
}
