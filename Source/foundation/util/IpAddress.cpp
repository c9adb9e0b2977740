#include "foundation/util/IpAddress.h"

#include "foundation/netconv/netsockConversions.h"

#include <cstring>

namespace {
const char kNoAddress[] = "0.0.0.0";
const size_t kMaxTextLength = 15;
}  // namespace

uint32_t IpAddress_Parse(const char* text)
{
    if (!text)
        return 0;
    // The platform conversion reports this one address as its error value.
    if (std::strcmp(text, "255.255.255.255") == 0)
        return 0xFFFFFFFFu;
    uint32_t address = 0;
    uint32_t length = 0;
    if (netsock_inet_addr(text, &address, &length) != 0)
        return 0;
    return address;
}

char* IpAddress_Format(uint32_t hostOrderValue, char* text)
{
    if (!text)
        return nullptr;
    return netsock_inet_ntoa(&hostOrderValue, 4, text) == 0 ? text : nullptr;
}

int IpAddress_EqualsValue(const uint32_t* value, const IpAddress& address)
{
    return value && *value == address.Value() ? 1 : 0;
}

uint32_t NetToHost32(uint32_t value)
{
    return netsock_ntohl(value);
}

IpAddress::IpAddress() : m_value(0), m_networkValue(0), m_valid(0)
{
    std::memcpy(m_text, kNoAddress, sizeof kNoAddress);
}

IpAddress::IpAddress(const char* text) : IpAddress()
{
    SetText(text);
}

void IpAddress::SetText(const char* text)
{
    // A longer text would be cut before it is parsed again and could name another address.
    if (text && std::strlen(text) <= kMaxTextLength && IpAddress_Parse(text) != 0) {
        std::memcpy(m_text, text, std::strlen(text) + 1);
        m_valid = 1;
    } else {
        std::memcpy(m_text, kNoAddress, sizeof kNoAddress);
        m_valid = 0;
    }
    // Parsed from the stored text, not from the argument, so value and text agree in both
    // branches; the fallback text gives 0.
    m_value = IpAddress_Parse(m_text);
    m_networkValue = netsock_htonl(m_value);
}

void IpAddress::SetValue(uint32_t hostOrderValue)
{
    m_valid = 1;
    m_value = hostOrderValue;
    if (!IpAddress_Format(hostOrderValue, m_text)) {
        std::memcpy(m_text, kNoAddress, sizeof kNoAddress);
        m_valid = 0;
    }
    m_networkValue = netsock_htonl(m_value);
}

IpAddress& IpAddress::operator=(const IpAddress& other)
{
    // Assign copies the text with memcpy, which must not be given overlapping memory, so assigning
    // an object to itself has to stop here.
    if (&other != this)
        Assign(other);
    return *this;
}

void IpAddress::Assign(const IpAddress& other)
{
    std::memcpy(m_text, other.m_text, sizeof m_text);
    m_value = other.m_value;
    m_networkValue = other.m_networkValue;
    m_valid = other.m_valid;
}
