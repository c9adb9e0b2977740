// What the 5250 session's tests, fuzz target and benchmark share: a session configuration of fixed values, a
// link that records what the session sends, and the building of host records (GDS header and data).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/console/DebugInterface.h"
#include "foundation/util/Ebcdic.h"
#include "hostemu/5250/Sess5250.h"

class FixedSessionCfg5250 : public SessionCfg {
public:
    uint16_t GetFirstTerminal() override { return 1; }
    bool IsTelnet() override { return true; }
    bool IsPassthroughEnabled() override { return passthrough; }
    bool IsAltPrintEnabled() override { return altPrint; }
    int32_t GetAltPrintRow() override { return 2; }
    int32_t GetAltPrintColumn() override { return 0; }
    const uint8_t* GetAltPrintStart(uint32_t* length) override
    {
        *length = sizeof kStart;
        return kStart;
    }
    const uint8_t* GetAltPrintEnd(uint32_t* length) override
    {
        *length = sizeof kEnd;
        return kEnd;
    }
    bool IsEnhancedWec() override { return enhancedWec; }
    int32_t GetColumns() override { return 80; }
    int32_t GetRows() override { return 24; }

    bool passthrough = false, altPrint = false, enhancedWec = false;
    static constexpr uint8_t kStart[4] = {0xD7, 0xD9, 0xD5, 0x7A};  // PRN:
    static constexpr uint8_t kEnd[4] = {0x7A, 0xD7, 0xD9, 0xD5};    // :PRN
};

class RecordingLink5250 : public Sess5250Link {
public:
    struct Sent {
        std::vector<uint8_t> header;  // the ten header bytes as they would go out
        std::vector<uint8_t> data;    // the send queue after the header
        std::vector<uint8_t> mask;    // empty without secrets
        bool headerOnly;
    };
    int32_t SendToHost(const GDS_Header& header, ByteBuffer* queue, const uint8_t* secretMask) override
    {
        const uint32_t length = ByteBuffer_Length(queue);
        bytes += length;
        if (keep) {
            Sent s{Header(header, length), {}, {}, false};
            s.data.assign(ByteBuffer_Data(queue), ByteBuffer_Data(queue) + length);
            if (secretMask) {
                s.mask.assign(secretMask, secretMask + length);
            }
            sent.push_back(std::move(s));
        }
        return sendResult;
    }
    int32_t SendResponse(const GDS_Header& header, ByteBuffer* queue) override
    {
        if (keep) {
            sent.push_back(Sent{Header(header, 0), {}, {}, true});
        }
        return sendResult;
    }
    void HostScreenChanged(const char* status, int online) override
    {
        ++screens;
        lastStatus = status ? status : "";
        lastOnline = online;
    }
    bool IsActive() override { return active; }

    static std::vector<uint8_t> Header(const GDS_Header& header, uint32_t dataLength)
    {
        GDS_Header h = header;
        h.length = static_cast<uint16_t>(dataLength + GDS_Header::SIZE);
        std::vector<uint8_t> out(GDS_Header::SIZE);
        h.Serialize(out.data());
        return out;
    }

    std::vector<Sent> sent;
    uint64_t bytes = 0;
    int screens = 0;
    std::string lastStatus;
    int lastOnline = -1;
    int32_t sendResult = 0;
    bool active = true;
    bool keep = true;  // off: only the byte count (benchmarks)
};

// A TN5250 record: the GDS header (length computed) and the data after it.
inline std::vector<uint8_t> Record5250(uint8_t opcode, const std::vector<uint8_t>& data, uint8_t flags1 = 0)
{
    GDS_Header h;
    h.opcode = opcode;
    h.flags1 = flags1;
    h.length = static_cast<uint16_t>(data.size() + GDS_Header::SIZE);
    std::vector<uint8_t> out(GDS_Header::SIZE);
    h.Serialize(out.data());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Text as EBCDIC bytes.
inline std::vector<uint8_t> Ebcdic5250(const std::string& text)
{
    std::vector<uint8_t> out;
    for (unsigned char c : text) {
        out.push_back(Ebcdic_FromAscii(c));
    }
    return out;
}

// The status record that ends a record (type 12) or marks data for an inactive session (type 14).
inline std::vector<uint8_t> StatusRecord5250(uint32_t type)
{
    std::vector<uint8_t> out(12, 0);
    std::memcpy(out.data() + 8, &type, 4);
    return out;
}

// Delivers one record as the telnet host does: its bytes, then the end-of-record status.
inline int32_t Deliver5250(Sess5250& sess, const std::vector<uint8_t>& record)
{
    sess.OnHostData(record.data(), static_cast<uint32_t>(record.size()));
    const std::vector<uint8_t> end = StatusRecord5250(Sess5250::STATUS_END_OF_RECORD);
    return sess.OnStatus(end.data(), static_cast<uint32_t>(end.size()));
}

// A printer that keeps everything printed up to its level (10 at start: everything, dumps included); the
// dumps show each byte in hex, then as EBCDIC text.
class CapturingDebug : public DebugBase {
public:
    explicit CapturingDebug(std::string* out) : m_out(out) {}
    void Print(uint32_t level, const char* format, ...) override
    {
        if (level <= m_level) {
            va_list args;
            va_start(args, format);
            VPrintf(format, args);
            va_end(args);
        }
    }
    void HexDump(const uint8_t* bytes, uint32_t length, bool) override
    {
        char cell[4];
        for (uint32_t i = 0; i < length; ++i) {
            std::snprintf(cell, sizeof cell, "%02x ", bytes[i]);
            *m_out += cell;
        }
        for (uint32_t i = 0; i < length; ++i) {
            *m_out += static_cast<char>(Ebcdic_ToAscii(bytes[i]));
        }
    }
    void TextDump(const uint8_t* bytes, uint32_t length, bool ebcdic) override { HexDump(bytes, length, ebcdic); }
    void Oops(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        VPrintf(format, args);
        va_end(args);
    }
    int Printf(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        const int n = VPrintf(format, args);
        va_end(args);
        return n;
    }
    int VPrintf(const char* format, va_list args) override
    {
        char line[4096];
        const int n = std::vsnprintf(line, sizeof line, format, args);
        *m_out += line;
        return n;
    }
    uint32_t GetLevel() override { return m_level; }
    void SetLevel(uint32_t level) override { m_level = level; }

private:
    std::string* m_out;
    uint32_t m_level = 10;
};
