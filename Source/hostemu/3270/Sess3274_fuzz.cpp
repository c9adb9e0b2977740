// Fuzz target: host records and operator input through two 3270 sessions side by side, one given every record
// whole and one given it in random receives; they must end with the same screen, status and replies. Every
// reply is checked against what the data stream says it must hold for the screen it was built from (Read
// Modified, Read Buffer, the query replies, the TN3270E response), with the text of non-display fields marked
// secret, and no trace line may show what the operator typed into a non-display field.
//
// Input: a flags byte, a 32-bit seed for the receives, then operations, each a byte and its fields:
//   op % 4 == 0  host record: 16-bit length, the bytes
//   op % 4 == 1  key: AID byte, 16-bit cursor
//   op % 4 == 2  operator input: 16-bit position, length byte, the bytes (a non-display field gets the
//                secret marker instead)
//   op % 4 == 3  connection: op / 4 % 4 picks SCS attach, plain attach, close, refresh
#include "hostemu/3270/Sess3274.h"
#include "hostemu/3270/Sess3274TestKit.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/util/Ebcdic.h"
#include "foundation/util/Trace.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kSize = 1920;

// The 3270 code of a six-bit address value.
const uint8_t kAddressCodes[64] = {
    0x40, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
};

// The query replies in the order they are sent.
const Bytes kQueryReplies[] = {
    {0x00, 0x06, 0x81, 0x99, 0x00, 0x00},
    {0x00, 0x23, 0x81, 0x85, 0x06, 0x00, 0x08, 0x10, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x65, 0x00, 0x25, 0x80, 0x20, 0xF8, 0x10, 0x10, 0x41, 0x7F, 0x01, 0x72, 0x01, 0x2C},
    {0x00, 0x16, 0x81, 0x86, 0x00, 0x08, 0x00, 0xF4, 0xF1, 0xF1, 0xF2, 0xF2, 0xF3, 0xF3, 0xF4, 0xF4, 0xF5, 0xF5,
     0xF6, 0xF6, 0xF7, 0xF7},
    {0x00, 0x0B, 0x81, 0x91, 0x00, 0x03, 0x01, 0x80, 0x03, 0x02, 0x01},
    {0x00, 0x0D, 0x81, 0x87, 0x04, 0x00, 0xF0, 0xF1, 0xF1, 0xF2, 0xF2, 0xF4, 0xF4},
    {0x00, 0x08, 0x81, 0x84, 0x00, 0x0A, 0x00, 0x04},
    {0x00, 0x11, 0x81, 0xA6, 0x00, 0x00, 0x0B, 0x01, 0x00, 0x00, 0x50, 0x00, 0x18, 0x00, 0x50, 0x00, 0x18},
    {0x00, 0x07, 0x81, 0x88, 0x00, 0x01, 0x00},
    {0x00, 0x09, 0x81, 0x80, 0x80, 0x81, 0x85, 0x88, 0x91},
    {0x00, 0x17, 0x81, 0x81, 0x21, 0x00, 0x00, 0x50, 0x00, 0x18, 0x00, 0x00, 0x02, 0x00, 0x89, 0x00, 0x02, 0x00,
     0x85, 0x09, 0x10, 0x07, 0x80},
    {0x00, 0x04, 0x81, 0xFF},
};

// What the operator types into a non-display field ("SECRET" in EBCDIC), so a trace that shows it is found.
const uint8_t kSecret[] = {0xE2, 0xC5, 0xC3, 0xD9, 0xC5, 0xE3};

// A reply as it should be: its bytes and, per byte, whether it is text of a non-display field.
struct Expected {
    Bytes data;
    Bytes secret;
    void Add(uint8_t b, bool isSecret = false)
    {
        data.push_back(b);
        secret.push_back(isSecret);
    }
    void Address(uint32_t offset)
    {
        Add(kAddressCodes[(offset >> 6) & 0x3F]);
        Add(kAddressCodes[offset & 0x3F]);
    }
};

bool IsAttribute(IBM3274_Screen& s, uint32_t p) { return (s.Plane(1)[p] & 0x80) != 0; }

// The non-null characters of [from, to), to possibly past the end (wrapping).
void Text(Expected& out, IBM3274_Screen& s, uint32_t from, uint32_t to, bool secret)
{
    for (uint32_t i = from; i < to; ++i) {
        const uint8_t c = s.Plane(0)[i % kSize];
        if (c != 0) {
            out.Add(c, secret);
        }
    }
}

// Read Modified as the data stream defines it, from the screen, the AID and the status.
Expected ReadModifiedOf(IBM3274_Screen& s, uint32_t aid, uint32_t status)
{
    Expected out;
    std::vector<uint32_t> attributes;
    bool modified = false;
    for (uint32_t p = 0; p < kSize; ++p) {
        if (IsAttribute(s, p)) {
            attributes.push_back(p);
            modified = modified || (s.Plane(0)[p] & 0x01);
        }
    }
    const bool formatted = !attributes.empty();
    const bool test = aid == 0xF0;
    if (test) {
        out.Add(0x01);
        out.Add(0x6C);
        out.Add(0x61);
        if (formatted && !modified) {
            return out;
        }
        out.Add(0x02);
    }
    if (status & Sess3274::ST_SCS) {
        const uint32_t from = s.CursorOffset();
        Text(out, s, from, from + 256 < kSize ? from + 256 : kSize, false);
    } else {
        if (aid != 0x60 && !test) {
            out.Add(static_cast<uint8_t>(aid));
        }
        if (!(aid >= 0x6B && aid <= 0x6E)) {
            if (aid != 0x60 && !test) {
                out.Address(s.CursorOffset());
            }
            if (formatted && modified) {
                for (size_t i = 0; i < attributes.size(); ++i) {
                    const uint32_t a = attributes[i];
                    if (!(s.Plane(0)[a] & 0x01)) {
                        continue;
                    }
                    out.Add(0x11);
                    out.Address((a + 1) % kSize);
                    const bool secret = (s.Plane(0)[a] & 0x0C) == 0x0C;
                    // The last field runs on from the start of the buffer to the first attribute.
                    const uint32_t end = i + 1 < attributes.size() ? attributes[i + 1] : attributes[0] + kSize;
                    Text(out, s, a + 1, end, secret);
                }
            } else if (!formatted) {
                Text(out, s, 0, kSize, false);
            }
        }
    }
    if (test) {
        out.Add(0x03);
    }
    return out;
}

// Read Buffer: the AID, the cursor, then every position (an attribute as Start Field and its byte).
Expected ReadBufferOf(IBM3274_Screen& s, uint32_t aid)
{
    Expected out;
    out.Add(static_cast<uint8_t>(aid));
    out.Address(s.CursorOffset());
    // Which positions belong to a non-display field; the last field wraps to the start of the buffer.
    std::vector<bool> hidden(kSize, false);
    uint32_t last = kSize;
    for (uint32_t p = 0; p < kSize; ++p) {
        if (IsAttribute(s, p)) {
            last = p;
        }
    }
    if (last < kSize) {
        bool secret = (s.Plane(0)[last] & 0x0C) == 0x0C;
        for (uint32_t p = 0; p < kSize; ++p) {
            if (IsAttribute(s, p)) {
                secret = (s.Plane(0)[p] & 0x0C) == 0x0C;
            } else {
                hidden[p] = secret;
            }
        }
    }
    for (uint32_t p = 0; p < kSize; ++p) {
        if (IsAttribute(s, p)) {
            out.Add(0x1D);
            out.Add(s.Plane(0)[p]);
        } else {
            out.Add(s.Plane(0)[p], hidden[p]);
        }
    }
    return out;
}

// 0x88 and a selection of the query replies in table order.
bool IsQueryReply(const uint8_t* data, uint32_t length)
{
    if (length < 1 || data[0] != 0x88) {
        return false;
    }
    uint32_t at = 1;
    size_t next = 0;
    while (at < length) {
        bool found = false;
        for (; next < sizeof kQueryReplies / sizeof kQueryReplies[0] && !found; ++next) {
            const Bytes& r = kQueryReplies[next];
            found = length - at >= r.size() && std::memcmp(data + at, r.data(), r.size()) == 0;
            if (found) {
                at += static_cast<uint32_t>(r.size());
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

// Trace lines, as the sink hands them out.
std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}
void Capture(const char*, int, const char* text) { Lines().emplace_back(text); }

bool Contains(const std::string& line, const void* what, size_t length)
{
    return length <= line.size() && line.find(std::string(static_cast<const char*>(what), length)) != std::string::npos;
}

// A row of a send-queue dump: "xx " per byte, "** " for a secret one.
bool IsDumpRow(const std::string& line)
{
    size_t tokens = 0;
    for (size_t at = 0; at < line.size();) {
        if (line[at] == ' ' || line[at] == '\n') {
            ++at;
            continue;
        }
        if (at + 2 > line.size()) {
            return false;
        }
        const bool hex = std::isxdigit(static_cast<unsigned char>(line[at])) &&
                         std::isxdigit(static_cast<unsigned char>(line[at + 1]));
        if (!hex && line.compare(at, 2, "**") != 0) {
            return false;
        }
        at += 2;
        ++tokens;
    }
    return tokens > 0;
}

// What a send may be, by what caused it.
enum class Cause { Record, Key };

class FuzzLink : public Sess3274Link {
public:
    FuzzLink(uint8_t flags, bool checked) : m_flags(flags), m_checked(checked) {}

    int32_t SendToHost(const uint8_t* data, uint32_t length, const uint8_t* secretMask) override
    {
        FUZZ_CHECK(data != nullptr && length > 0);
        // The longest reply: AID, cursor, and every position as an attribute order (Read Buffer).
        FUZZ_CHECK(length <= 3u + 2u * kSize);
        Bytes mask(length, 0);
        if (secretMask) {
            for (uint32_t i = 0; i < length; ++i) {
                mask[i] = secretMask[i] != 0;
            }
        }
        sent.emplace_back(data, data + length);
        masks.push_back(mask);
        if (m_checked) {
            CheckReply(sent.back(), mask);
        }
        return (m_flags & 0x40) ? 1 : 0;
    }
    void ReportNewScreen(bool) override {}
    int32_t SendTelnetCommand(uint8_t command) override
    {
        FUZZ_CHECK(command == 243 || command == 244);
        commands.push_back(command);
        return 0;
    }
    bool IsTN3270E(uint8_t* functions) override
    {
        *functions = Responses() ? 0x84 : 0x80;
        return Tn3270e();
    }
    bool Tn3270e() const { return m_flags & 0x10; }
    bool Responses() const { return m_flags & 0x20; }

    Sess3274* sess = nullptr;
    Cause cause = Cause::Record;
    std::vector<Bytes> sent, masks;
    Bytes commands;
    size_t dumpsChecked = 0;  // trace lines up to here belong to dumps already checked

private:
    void CheckReply(const Bytes& bytes, const Bytes& mask)
    {
        IBM3274_Screen& s = sess->m_screen;
        const Expected rm = ReadModifiedOf(s, sess->m_aid, sess->m_status);
        if (bytes == rm.data) {
            FUZZ_CHECK(mask == rm.secret);
            CheckDump(bytes, mask);
            return;
        }
        // Only the host asks for the other replies.
        FUZZ_CHECK(cause == Cause::Record);
        const Expected rb = ReadBufferOf(s, sess->m_aid);
        if (bytes == rb.data) {
            FUZZ_CHECK(mask == rb.secret);
            CheckDump(bytes, mask);
            return;
        }
        for (uint8_t m : mask) {
            FUZZ_CHECK(m == 0);
        }
        if (IsQueryReply(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
            CheckDump(bytes, mask);
            return;
        }
        // Else only a TN3270E response (checked against its request when the record ends).
        FUZZ_CHECK(Tn3270e() && Responses() && bytes.size() == 6 && bytes[0] == 0x02 && bytes[1] == 0x00);
    }

    // The dump the session traced just before the send: a title with the length, then rows in which every
    // secret byte, and only those, shows as "**".
    void CheckDump(const Bytes& bytes, const Bytes& mask)
    {
        if (sess->DebugLevel() < 8) {
            return;
        }
        const std::vector<std::string>& lines = Lines();
        size_t title = lines.size();
        for (size_t i = lines.size(); i-- > dumpsChecked;) {
            if (lines[i].rfind("Send Queue [", 0) == 0) {
                title = i;
                break;
            }
        }
        FUZZ_CHECK(title < lines.size());
        FUZZ_CHECK(lines[title] == "Send Queue [" + std::to_string(bytes.size()) + " bytes]\n");
        size_t at = 0;
        for (size_t i = title + 1; i < lines.size() && IsDumpRow(lines[i]); ++i) {
            const std::string& row = lines[i];
            for (size_t k = 0; k + 1 < row.size(); ++k) {
                if (row[k] == ' ' || row[k] == '\n') {
                    continue;
                }
                FUZZ_CHECK(at < bytes.size());
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", bytes[at]);
                FUZZ_CHECK(row.compare(k, 2, mask[at] ? "**" : hex) == 0);
                ++at;
                ++k;
            }
        }
        FUZZ_CHECK(at == bytes.size());
        dumpsChecked = lines.size();
    }

    uint8_t m_flags;
    bool m_checked;
};

// No trace line shows the secret marker: not raw, not as ASCII, and not as hex outside the dumps that the
// reply check read (whose rows may show host text of a field that is not hidden).
void CheckTracesHideSecret(size_t from, size_t checkedDumps)
{
    static const char ascii[] = "SECR";
    static const char hex[] = "e2 c5 c3 d9";
    for (size_t i = from; i < Lines().size(); ++i) {
        const std::string& line = Lines()[i];
        FUZZ_CHECK(!Contains(line, kSecret, 4));
        FUZZ_CHECK(!Contains(line, ascii, 4));
        if (i >= checkedDumps || !IsDumpRow(line)) {
            FUZZ_CHECK(!Contains(line, hex, 11));
        }
    }
}

struct Side {
    Side(uint8_t flags, bool checked, FixedSessionCfg3274* cfg) : link(flags, checked), sess(1, 1, cfg, &link)
    {
        link.sess = &sess;
        FUZZ_CHECK(sess.Status() == 0);
        sess.SetActive(true);
    }
    FuzzLink link;
    Sess3274 sess;
};

void CheckScreen(Sess3274& sess)
{
    IBM3274_Screen& s = sess.m_screen;
    FUZZ_CHECK(s.Size() == kSize);
    FUZZ_CHECK(s.BufferAddress() < kSize);
    FUZZ_CHECK(s.CursorOffset() < kSize);
    FUZZ_CHECK(s.InsertCursor() <= kSize);
    FUZZ_CHECK(s.Plane(0)[kSize] == 0 && s.Plane(1)[kSize] == 0);
    // Formatted exactly when an attribute exists.
    bool formatted = false;
    for (uint32_t p = 0; p < kSize && !formatted; ++p) {
        formatted = IsAttribute(s, p);
    }
    FUZZ_CHECK(s.IsFormatted() == formatted);
}

// The two sides hold the same session.
void CheckSame(Side& whole, Side& cut)
{
    IBM3274_Screen& a = whole.sess.m_screen;
    IBM3274_Screen& b = cut.sess.m_screen;
    FUZZ_CHECK(std::memcmp(a.Plane(0), b.Plane(0), kSize + 1) == 0);
    FUZZ_CHECK(std::memcmp(a.Plane(1), b.Plane(1), kSize + 1) == 0);
    FUZZ_CHECK(a.CursorOffset() == b.CursorOffset() && a.BufferAddress() == b.BufferAddress());
    FUZZ_CHECK(a.InsertCursor() == b.InsertCursor() && a.Cleared() == b.Cleared());
    FUZZ_CHECK(whole.sess.m_status == cut.sess.m_status && whole.sess.m_aid == cut.sess.m_aid);
    FUZZ_CHECK(whole.sess.m_wcc == cut.sess.m_wcc && whole.sess.m_writeCount == cut.sess.m_writeCount);
    FUZZ_CHECK(whole.sess.m_shiftOut == cut.sess.m_shiftOut && whole.sess.m_nullFillOff == cut.sess.m_nullFillOff);
    FUZZ_CHECK(whole.link.sent == cut.link.sent && whole.link.masks == cut.link.masks);
    FUZZ_CHECK(whole.link.commands == cut.link.commands);
}

// A TN3270E response is due when the request's header asks for one (always, or on error when it failed).
void CheckResponse(Side& side, const Bytes& record, size_t sendsBefore, int32_t result)
{
    const FuzzLink& link = side.link;
    size_t responses = 0;
    for (size_t i = sendsBefore; i < link.sent.size(); ++i) {
        const Bytes& s = link.sent[i];
        if (s.size() == 6 && s[0] == 0x02 && s[1] == 0x00) {
            ++responses;
        }
    }
    bool due = false;
    if (link.Tn3270e() && link.Responses() && record.size() >= 5 && record[0] <= 1) {
        due = record[2] == 2 || (record[2] == 1 && result != 0);
    }
    FUZZ_CHECK(responses == (due ? 1u : 0u));
    if (due) {
        const Bytes& r = link.sent.back();
        FUZZ_CHECK(r[2] == (result != 0 ? 1 : 0) && r[3] == record[3] && r[4] == record[4]);
        FUZZ_CHECK(r[5] == (result == 0 || result == 12 ? 0x00 : 0x02));
    }
}

// The operator's input as the response converter applies it: the characters of the unprotected field that
// holds the position, from there to the field's end, and its modified data tag. A non-display field gets the
// secret marker.
void Type(Sess3274& sess, uint32_t position, const Bytes& text)
{
    IBM3274_Screen& s = sess.m_screen;
    const uint32_t owner = s.FieldAttributeOf(position);
    if (owner >= kSize || s.IsProtected(owner)) {
        return;
    }
    const bool hidden = s.IsNonDisplay(owner);
    uint32_t p = position == owner ? (position + 1) % kSize : position;
    for (size_t i = 0; i < text.size() && !IsAttribute(s, p); ++i) {
        s.Plane(0)[p] = hidden ? kSecret[i % sizeof kSecret] : static_cast<uint8_t>(0x40 | text[i]);
        p = (p + 1) % kSize;
    }
    s.SetMdt(owner, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool installed = (Trace_SetOutput(Capture), true);
    (void)installed;
    Lines().clear();
    FuzzBytes in(data, size);
    const uint8_t flags = in.Byte();
    FuzzReceives receives(in.U32(), 64);
    FixedSessionCfg3274 cfg;
    cfg.ipForSysReq = flags & 1;
    cfg.brkForAttn = flags & 2;
    cfg.fujitsu = flags & 4;
    cfg.ignoreNop = flags & 8;
    // The whole side traces everything; what the session does may not depend on it.
    Side whole(flags, true, &cfg);
    Side cut(flags, false, &cfg);
    whole.sess.SetDebugLevel((flags & 0x80) ? 9 : 8);
    while (in.Left() > 0) {
        const uint8_t op = in.Byte();
        const size_t linesBefore = Lines().size();
        switch (op % 4) {
        case 0: {
            uint32_t length = in.U16();
            length = (length & 0x8000) ? (length & 0x7FFF) * 2 : length % 4097;
            const Bytes record = in.Take(length);
            const size_t sendsBefore = whole.link.sent.size();
            whole.link.cause = Cause::Record;
            whole.sess.OnData(record.data(), static_cast<uint32_t>(record.size()));
            const int32_t result = whole.sess.OnEndOfRecord();
            for (size_t at = 0; at < record.size();) {
                const size_t n = receives.Next(record.size() - at);
                cut.sess.OnData(record.data() + at, static_cast<uint32_t>(n));
                at += n;
            }
            FUZZ_CHECK(cut.sess.OnEndOfRecord() == result);
            if (record.size() <= Sess3274::kMaxRecord) {
                CheckResponse(whole, record, sendsBefore, result);
            } else {
                FUZZ_CHECK(whole.link.sent.size() == sendsBefore);
            }
            break;
        }
        case 1: {
            const uint8_t aid = in.Byte();
            const uint32_t cursor = in.U16() % kSize;
            const size_t sendsBefore = whole.link.sent.size();
            const size_t commandsBefore = whole.link.commands.size();
            whole.link.cause = Cause::Key;
            for (Side* side : {&whole, &cut}) {
                side->sess.m_screen.SetCursor(cursor);
            }
            // What the key must send: nothing, a telnet command, or Read Modified with the AID it ends with.
            uint32_t readAid = aid;
            uint8_t command = 0;
            bool reads = true;
            if (aid == Sess3274::AID_ATTN) {
                command = cfg.brkForAttn ? 243 : 0;
                readAid = Sess3274::AID_ENTER;
            } else if (aid == Sess3274::AID_SYSREQ) {
                command = cfg.ipForSysReq ? 244 : 0;
            } else if (aid == Sess3274::AID_RESET || aid == Sess3274::AID_NOTHING_SET || aid == Sess3274::AID_SELECTOR) {
                reads = false;
            }
            const Expected expected = ReadModifiedOf(whole.sess.m_screen, readAid, whole.sess.m_status);
            whole.sess.OnFromVorn(aid);
            cut.sess.OnFromVorn(aid);
            if (aid == Sess3274::AID_SELECTOR) {
                FUZZ_CHECK(whole.link.sent.size() <= sendsBefore + 1);
            } else if (command != 0 || !reads) {
                FUZZ_CHECK(whole.link.sent.size() == sendsBefore);
                FUZZ_CHECK(whole.link.commands.size() == commandsBefore + (command ? 1 : 0));
            } else {
                FUZZ_CHECK(whole.link.sent.size() == sendsBefore + (expected.data.empty() ? 0 : 1));
            }
            if (aid == Sess3274::AID_RESET) {
                FUZZ_CHECK(!(whole.sess.m_status & Sess3274::ST_LOCKED));
            }
            break;
        }
        case 2: {
            const uint32_t position = in.U16() % kSize;
            const Bytes text = in.Take(in.Byte() % 81);
            Type(whole.sess, position, text);
            Type(cut.sess, position, text);
            break;
        }
        default:
            for (Side* side : {&whole, &cut}) {
                const uint32_t scs = 1, plain = 0;
                switch (op / 4 % 4) {
                case 0: side->sess.OnConnected(reinterpret_cast<const uint8_t*>(&scs), sizeof scs); break;
                case 1: side->sess.OnConnected(reinterpret_cast<const uint8_t*>(&plain), sizeof plain); break;
                case 2: side->sess.OnClose(); break;
                default: side->sess.OnRefresh(); break;
                }
            }
            break;
        }
        CheckScreen(whole.sess);
        CheckSame(whole, cut);
        CheckTracesHideSecret(linesBefore, whole.link.dumpsChecked);
        // The lines are kept only as long as one operation needs them.
        if (Lines().size() > 4096) {
            Lines().clear();
            whole.link.dumpsChecked = 0;
        }
    }
    return 0;
}
