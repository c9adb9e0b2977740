// Character conversion of the Vorn terminal: host bytes (single-byte sets, or a single-byte set and a
// double-byte set switched by SO / SI / 0x11) to UTF-16 and back, through the foundation's CharConvert.
// Every packet handler (the session and each field) carries its own pair of sets.
#pragma once

#include <cstdint>

struct VornCellBuffer;
class VornFieldOwner;

enum : uint16_t {
    VORN_CHARSET_NONE = 31,     // no second (double-byte) set; also "unusable" for a port
    VORN_CHARSET_UTF16 = 10,
    VORN_CHARSET_DEFAULT = 8,   // the start screen's and a fatal error's set
};

// The single-byte partners of the mixed EBCDIC sets (configuration).
struct VornSbcsPartners {
    uint16_t ibm930 = 122;
    uint16_t ibm933 = 134;
    uint16_t ibm935 = 132;
    uint16_t ibm937 = 73;
};

class VornCharsetConverter {
public:
    VornCharsetConverter() = default;
    virtual ~VornCharsetConverter() = default;

    // Sets both ids from one charset code (the table of pairs).
    void SetCharsetPair(uint16_t code, const VornSbcsPartners& partners);
    void SetCharsets(uint16_t first, uint16_t second)
    {
        m_firstCharset = first;
        m_secondCharset = second;
    }
    uint16_t GetFirstCharset() const { return m_firstCharset; }
    uint16_t GetSecondCharset() const { return m_secondCharset; }
    // The set new fields get: the second when set, else the first.
    uint16_t GetCurrentCharset() const { return m_secondCharset != VORN_CHARSET_NONE ? m_secondCharset : m_firstCharset; }

    // Host bytes from UTF-16: a new[] buffer (caller frees) and its count; characters without a host form
    // are dropped with a log line. False only when memory runs out.
    bool vorn_conv_from_unicode(const uint16_t* text, uint32_t count, uint16_t charset, uint8_t** bytes,
                                uint32_t* outCount);
    // UTF-16 from host bytes of one set; unmappable bytes give U+FFFD.
    bool vorn_conv_to_unicode(uint16_t charset, const uint8_t* bytes, uint32_t count, uint16_t** text,
                              uint32_t* outCount);
    // UTF-16 from bytes of a pair switched by SO / SI / 0x11.
    bool vorn_si_so_to_unicode(uint16_t first, uint16_t second, const uint8_t* bytes, uint32_t count,
                               uint16_t** text, uint32_t* outCount);
    // Field cells from host bytes: one cell per character, keeping the bytes each arrived as.
    VornCellBuffer* vorn_conv_host_to_field_data(uint16_t first, uint16_t second, const uint8_t* bytes,
                                                 uint32_t count, uint32_t capacity, VornFieldOwner* owner);

    // Where the converter's log lines go (the session's Report); null drops them.
    virtual void ConverterReport(const char* function, const char* format, ...) {}

protected:
    uint16_t m_firstCharset = VORN_CHARSET_NONE;
    uint16_t m_secondCharset = VORN_CHARSET_NONE;
};
