// IPv4 address value: host-order value, network-order value, dotted text and a valid flag.
#pragma once

#include <cstdint>

class IpAddress {
public:
    IpAddress();                         // 0.0.0.0, not valid
    explicit IpAddress(const char* text);  // as SetText
    IpAddress(const IpAddress& other) { Assign(other); }

    // A text that parses to an address other than 0 is kept and makes the value valid; anything else
    // (including 0.0.0.0 and texts longer than 15 characters) leaves "0.0.0.0", not valid.
    void SetText(const char* text);
    // Stores a host-order value and its dotted text; valid unless the text cannot be made.
    void SetValue(uint32_t hostOrderValue);

    IpAddress& operator=(const IpAddress& other);
    void Assign(const IpAddress& other);  // operator= without the self test
    bool operator==(const IpAddress& other) const { return m_value == other.m_value; }
    bool operator!=(const IpAddress& other) const { return m_value != other.m_value; }

    uint32_t Value() const { return m_value; }
    uint32_t NetworkValue() const { return m_networkValue; }
    const char* Text() const { return m_text; }
    bool IsValid() const { return m_valid != 0; }

private:
    uint32_t m_value;         // host byte order
    uint32_t m_networkValue;  // network byte order
    char m_text[16];          // dotted decimal, terminated
    uint8_t m_valid;
};

// Host-order value of a dotted text: 0 for null or unparsable text; "255.255.255.255" gives 0xFFFFFFFF.
uint32_t IpAddress_Parse(const char* text);
// Dotted text of a host-order value into a 16-byte buffer; returns the buffer, or null on failure.
char* IpAddress_Format(uint32_t hostOrderValue, char* text);
// 1 when *value equals the address's value, else 0 (0 for a null pointer).
int IpAddress_EqualsValue(const uint32_t* value, const IpAddress& address);
uint32_t NetToHost32(uint32_t value);
