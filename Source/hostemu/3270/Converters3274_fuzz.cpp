// Fuzz target: the two 3270 converters on screens the data stream builds. Each host screen record is checked
// against the 3270 buffer it came from (text, attribute words, the wrapping last field, status flags, cursor);
// then the operator types into some of its entry fields, the response goes back into the buffer, and what
// changed there is checked: only the typed fields' characters (each typed character the EBCDIC of itself) and
// their modified data tags, the cursor and the status; the Read Modified that follows carries the ENTER and the
// cursor (its fields are checked against the buffer by the data stream's own target).
//
// Input: a flags byte (Fujitsu, SCS, press-ENTER screen), then operations:
//   op % 2 == 0  host record: 16-bit length, the bytes (parsed by the session)
//   op % 2 == 1  round: fill byte of the old record text, a byte of old record flags, key, AID for that key,
//                16-bit cursor, the response's flags, a count of typed fields, each an attribute index, a length
//                and the text
#include "hostemu/3270/IbmToVornScreenConv3274.h"
#include "hostemu/3270/VornToIbmTermRespConv3274.h"

#include <cstring>
#include <vector>

#include "FuzzScreenRecords.h"
#include "FuzzSupport.h"
#include "foundation/util/Ebcdic.h"
#include "hostemu/3270/Sess3274.h"
#include "hostemu/3270/Sess3274TestKit.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kSize = HOST_SCREEN_SIZE;

struct FixedCfg : IbmScreenConverterCfg3274, TermRespConverterCfg3274 {
    const char* GetKeyName(uint32_t) override { return ""; }
    uint32_t FindKey(const char*) override { return 0; }
    uint32_t GetAid(uint32_t index) override { return index == key ? aid : Sess3274::AID_ENTER; }
    bool IsFujitsu() override { return fujitsu; }
    bool IsInternationalEbcdic() override { return false; }
    bool UsesTelnet() override { return true; }

    bool fujitsu = false;
    uint32_t key = 0, aid = Sess3274::AID_ENTER;
};

bool IsAttribute(IBM3274_Screen& s, uint32_t p) { return (s.Plane(1)[p] & IBM3274_Screen::XA_ATTRIBUTE) != 0; }

std::vector<uint32_t> Attributes(IBM3274_Screen& s)
{
    std::vector<uint32_t> out;
    for (uint32_t p = 0; p < kSize; ++p) {
        if (IsAttribute(s, p)) {
            out.push_back(p);
        }
    }
    return out;
}

// The attribute word of a 3270 field as the screen converter defines it.
uint32_t WordOf(IBM3274_Screen& s, uint32_t p, uint32_t previous)
{
    const uint8_t a = s.Plane(0)[p];
    const uint8_t x = s.Plane(1)[p];
    const uint8_t display = a & 0x0C;
    const bool dbcs = x & 0x08;
    uint32_t word = 0;
    if (dbcs) {
        word = (previous & ~0x002u) | 0x1000000u;
    } else if (!(a & 0x20)) {
        word = (a & 0x10) ? 0x0A2u : 0x082u;
    } else if (display == 0x0C) {
        word = 0x040u;
    }
    if (display == 0x08) {
        word |= 0x2000200u;
    } else if (display == 0x04) {
        word |= 0x2000000u | 0x100u;
    } else if (display == 0x0C) {
        word |= 0x008u;
    }
    if (x & 0x02) {
        word |= 0x400u;
    }
    if (x & 0x01) {
        word |= 0x100u;
    }
    if (dbcs) {
        word |= 0x1000000u;
    }
    return word;
}

bool IsControl(uint8_t c) { return (c < 0x20 || c == 0x7F) && c != 0x00 && c != 0x0C; }

void CheckHostRecord(IBM3274_Screen& s, const HostScreenRecord& rec, const uint8_t* oldText, uint32_t status,
                     uint32_t oldFlags, bool fujitsu)
{
    const std::vector<uint32_t> attributes = Attributes(s);
    // Text: each position of a field's data converted (double-byte fields copied as they are); attribute
    // positions keep what the record held, except an extended Fujitsu mark that is not double-byte.
    bool dbcs = !attributes.empty() && (s.Plane(1)[attributes.back()] & 0x08);  // the last field wraps
    for (uint32_t p = 0; p < kSize; ++p) {
        const uint8_t c = s.Plane(0)[p];
        uint8_t expected = 0;
        if (IsAttribute(s, p)) {
            dbcs = s.Plane(1)[p] & 0x08;
            if (!(fujitsu && (s.Plane(1)[p] & 0x40) && !dbcs)) {
                FUZZ_CHECK(rec.text[p] == oldText[p]);
                continue;
            }
        }
        if (dbcs) {
            expected = c;
        } else {
            expected = Ebcdic_ToAscii(c);
            if (IsControl(expected)) {
                expected = '?';
            }
        }
        FUZZ_CHECK(rec.text[p] == expected);
    }
    // Status flags.
    const bool alarm = status & Sess3274::ST_ALARM;
    uint32_t flags = oldFlags & ~0x3DFu;
    flags |= (status & Sess3274::ST_LOCKED) ? 0x001 : 0;
    if (status & Sess3274::ST_SCS) {
        flags |= 0x004;
    } else {
        flags |= 0x002 | 0x080 | 0x100 | (alarm ? 0x004 : 0);
    }
    flags |= alarm ? 0x008 : 0;
    flags |= s.Cleared() ? 0x010 : 0;
    flags |= s.m_writeHadData ? 0x200 : 0;
    FUZZ_CHECK(rec.status == flags);
    // Cursor.
    FUZZ_CHECK(rec.cursor == s.CursorOffset());
    FUZZ_CHECK(rec.cursorRow == s.CursorOffset() / 80 + 1 && rec.cursorColumn == s.CursorOffset() % 80 + 1);
    // Attributes, in ascending order.
    const std::vector<const AttributeNode*> list = FuzzScreenRecords::List(rec);
    std::vector<std::pair<uint32_t, uint32_t>> words;
    std::vector<int8_t> cells;
    if (attributes.empty()) {
        const uint32_t cursor = s.CursorOffset();
        for (uint32_t row = 0; row < 24; ++row) {
            words.emplace_back(row * 80, 0x082u);
            if (cursor / 80 == row && cursor % 80 != 0) {
                words.emplace_back(cursor, 0x082u);
            }
        }
        cells.assign(words.size(), 0);
    } else {
        uint32_t previous = 0;
        for (uint32_t p : attributes) {
            const uint32_t word = WordOf(s, p, previous);
            const uint8_t display = s.Plane(0)[p] & 0x0C;
            const bool fujitsuDbcs = fujitsu && (s.Plane(1)[p] & 0x08);
            words.emplace_back(p, word);
            cells.push_back(display == 0x04 || !fujitsuDbcs ? 1 : 0);
            previous = word;
        }
        if (attributes.front() != 0) {
            words.insert(words.begin(), {0u, previous});
            cells.insert(cells.begin(), 0);
        }
    }
    FUZZ_CHECK(list.size() == words.size());
    for (size_t i = 0; i < list.size(); ++i) {
        FUZZ_CHECK(list[i]->position == words[i].first);
        FUZZ_CHECK(list[i]->attr == words[i].second);
        FUZZ_CHECK(list[i]->occupiesCell == cells[i]);
    }
}

void Round(FuzzBytes& in, Sess3274& sess, RecordingLink3274& link, FuzzScreenRecords& records, FixedCfg& cfg,
           IbmToVornScreenConv3274& screenConv, VornToIbmTermRespConv3274& responseConv, uint32_t extraStatus)
{
    IBM3274_Screen& s = sess.m_screen;
    const uint8_t fill = in.Byte();
    records.Clear(fill);
    records.host.status = in.Byte() << 8 & 0xC00;  // bits no converter step owns
    const uint32_t oldFlags = records.host.status;
    Bytes oldText(records.host.text, records.host.text + kSize);
    s.m_writeHadData = sess.m_writeCount > 0;
    uint32_t status = sess.m_status | extraStatus;
    const uint32_t before = status;
    FUZZ_CHECK(screenConv.HostScreenToVorn(1, &s, &status) == 0);
    FUZZ_CHECK((status & ~Sess3274::ST_FORMATTED) == (before & ~Sess3274::ST_FORMATTED));
    if (!s.IsFormatted()) {
        FUZZ_CHECK(!(status & Sess3274::ST_FORMATTED));
    }
    CheckHostRecord(s, records.host, oldText.data(), before, oldFlags, cfg.fujitsu);

    // The operator's answer.
    cfg.key = in.Byte();
    cfg.aid = in.Byte();
    const uint16_t cursor = in.U16() % (kSize + 8);  // a few beyond the screen
    records.RespondToHost(static_cast<int8_t>(cfg.key), cursor, in.Byte());
    std::vector<AttributeNode*> fields;
    for (AttributeNode* a = records.response.attributes; a; a = a->next) {
        fields.push_back(a);
    }
    std::vector<bool> typed(kSize, false);
    const uint8_t count = in.Byte() % 8;
    for (uint8_t i = 0; i < count && !fields.empty(); ++i) {
        AttributeNode* a = fields[in.Byte() % fields.size()];
        const Bytes text = in.Take(in.Byte() % 100);
        records.Type(a, text);
        const uint32_t start = a->position + (a->occupiesCell ? 1u : 0u);
        for (uint32_t p = start; p < FuzzScreenRecords::FieldEnd(a) && p - start < text.size(); ++p) {
            typed[p] = true;
        }
    }
    const Bytes plane0(s.Plane(0), s.Plane(0) + kSize + 1);
    const Bytes plane1(s.Plane(1), s.Plane(1) + kSize + 1);
    uint32_t key = 0;
    status = sess.m_status | extraStatus;
    const uint32_t statusBefore = status;
    const uint32_t responseFlags = records.response.status;
    responseConv.VornReplyToScreen(1, &key, &s, &status);
    FUZZ_CHECK(key == static_cast<uint8_t>(cfg.key));

    // The buffer: attributes keep every bit but their modified data tag, which is only ever set; cells change
    // only inside modified fields, to the EBCDIC of the response's text.
    FUZZ_CHECK(std::memcmp(plane1.data(), s.Plane(1), kSize + 1) == 0);
    FUZZ_CHECK(s.Plane(0)[kSize] == 0);
    const bool shortRead = cfg.aid >= 0x6B && cfg.aid <= 0x6E;
    const bool applies = !(statusBefore & Sess3274::ST_PRESS_ENTER) && (responseFlags & HSR_MDT) && !shortRead;
    std::vector<bool> inModified(kSize, false);
    std::vector<uint32_t> expectMdt;
    const std::vector<uint32_t> attributes = Attributes(s);
    if (applies) {
        for (const AttributeNode* a : FuzzScreenRecords::List(records.response)) {
            if (!(a->attr & HSA_MDT) || a->position >= kSize) {
                continue;
            }
            for (uint32_t p = a->position + (a->occupiesCell ? 1u : 0u); p < FuzzScreenRecords::FieldEnd(a); ++p) {
                inModified[p] = true;
            }
            // The tag goes to the 3270 attribute at the record attribute's place; the extra one at 0 of a
            // wrapping last field gives it to the last attribute.
            bool found = false;
            for (uint32_t p : attributes) {
                found = found || p == a->position;
            }
            bool later = false;
            for (uint32_t p : attributes) {
                later = later || p >= a->position;
            }
            if (found) {
                expectMdt.push_back(a->position);
            } else if (later) {
                expectMdt.push_back(attributes.back());
            }
        }
    }
    for (uint32_t p = 0; p < kSize; ++p) {
        if (IsAttribute(s, p)) {
            FUZZ_CHECK((s.Plane(0)[p] & ~0x01) == (plane0[p] & ~0x01));
            bool mdt = plane0[p] & 0x01;
            for (uint32_t m : expectMdt) {
                mdt = mdt || m == p;
            }
            FUZZ_CHECK(((s.Plane(0)[p] & 0x01) != 0) == mdt);
        } else if (inModified[p]) {
            const uint8_t c = records.response.text[p];
            FUZZ_CHECK(s.Plane(0)[p] == (c == 0x11 ? 0x40 : Ebcdic_FromAscii(c)));
        } else {
            FUZZ_CHECK(s.Plane(0)[p] == plane0[p]);
        }
    }
    // Cursor and status.
    if (!(statusBefore & Sess3274::ST_SCS)) {
        FUZZ_CHECK(s.CursorOffset() == (cursor < kSize ? cursor : 0));
    }
    const bool keepsUnlocked = cfg.aid == 1 || cfg.aid == 2 || cfg.aid == 0xF0;
    if (statusBefore & Sess3274::ST_PRESS_ENTER) {
        // A connect screen: unlocked, and the record's flags as for a new screen.
        FUZZ_CHECK(!(status & Sess3274::ST_LOCKED));
        const uint32_t alarm = (statusBefore & Sess3274::ST_ALARM) ? 0x00C : 0;
        FUZZ_CHECK(records.response.status == ((responseFlags & ~0x04Fu) | 0x182u | alarm));
    } else if (!(statusBefore & Sess3274::ST_SCS) && !keepsUnlocked) {
        FUZZ_CHECK(status & Sess3274::ST_LOCKED);
    }
    FUZZ_CHECK(((status & Sess3274::ST_RESPONSE_MARK) != 0) == ((responseFlags & 0x002) != 0));
    if (applies) {
        FUZZ_CHECK(status & Sess3274::ST_MODIFIED);
    }

    // Round trip: Read Modified with ENTER carries what the operator typed, back at each field's address.
    if (!applies || (statusBefore & Sess3274::ST_SCS)) {
        return;
    }
    sess.m_status = status & ~static_cast<uint32_t>(Sess3274::ST_SCS);
    link.sent.clear();
    sess.m_aid = Sess3274::AID_ENTER;
    FUZZ_CHECK(sess.SendRead() == 0);
    FUZZ_CHECK(link.sent.size() == 1);
    const Bytes& reply = link.sent.back();
    FUZZ_CHECK(reply.size() >= 3 && reply[0] == Sess3274::AID_ENTER);
    FUZZ_CHECK(IBM3274_Screen::DecodeAddress(reply[1], reply[2]) == s.CursorOffset());
    // Each typed character stands in its cell as the EBCDIC of itself, unless its field is double-byte.
    for (uint32_t p = 0; p < kSize; ++p) {
        if (typed[p] && !(s.Plane(1)[s.FieldAttributeOf(p)] & 0x08)) {
            FUZZ_CHECK(Ebcdic_ToAscii(s.Plane(0)[p]) == records.response.text[p]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBytes in(data, size);
    const uint8_t flags = in.Byte();
    FixedSessionCfg3274 sessionCfg;
    sessionCfg.fujitsu = flags & 1;
    RecordingLink3274 link;
    Sess3274 sess(1, 1, &sessionCfg, &link);
    FUZZ_CHECK(sess.Status() == 0);
    FixedCfg cfg;
    cfg.fujitsu = flags & 1;
    FuzzScreenRecords records;
    IbmToVornScreenConv3274 screenConv(&records, &cfg, nullptr);
    VornToIbmTermRespConv3274 responseConv(&records, &cfg, nullptr);
    const uint32_t extraStatus = ((flags & 2) ? Sess3274::ST_SCS : 0) | ((flags & 4) ? Sess3274::ST_PRESS_ENTER : 0);
    while (in.Left() > 0) {
        const uint8_t op = in.Byte();
        if (op % 2 == 0) {
            const Bytes record = in.Take(in.U16() % 4097);
            sess.Command_Parse(record.data(), static_cast<uint32_t>(record.size()));
            link.sent.clear();
        } else {
            Round(in, sess, link, records, cfg, screenConv, responseConv, extraStatus);
        }
    }
    return 0;
}
