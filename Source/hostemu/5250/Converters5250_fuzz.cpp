// Fuzz target: the two 5250 converters on screens the data stream builds. Each host screen record is checked
// against the format table it came from (one attribute per field, a wrapping one at 0, entry fields exactly the
// input fields without bypass, hidden fields never echoed, with or without a format table, codes and colours,
// the text, the status flags and cursors); then the operator types into some of its fields and the response goes back into the screen: only
// the typed fields' cells and modified data tags change, their data trace shows no cell of a non-display field,
// and the next host screen shows what was typed.
//
// Input: a flags byte (colour terminal, default green, underline remap, pass-through, enhanced WEC), then
// operations:
//   op % 2 == 0  host record: a kind byte (bit 0: behind a GDS header of opcode kind >> 4), 16-bit length,
//                the bytes
//   op % 2 == 1  round: a byte of old record flags, key, 16-bit cursor, a count of typed fields, each an
//                attribute index, a length and the text; op bit 1 converts the control screen
#include "hostemu/5250/IbmToVornScreenConverter.h"
#include "hostemu/5250/VornToIbmTermRespConverter.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzScreenRecords.h"
#include "FuzzSupport.h"
#include "foundation/util/Ebcdic.h"
#include "hostemu/5250/Sess5250.h"
#include "hostemu/5250/Sess5250TestKit.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kSize = HOST_SCREEN_SIZE;

struct FixedCfg : IbmScreenConverterCfg, TermRespConverterCfg {
    const KeyEntry5250* GetKeyEntry(uint32_t) override { return nullptr; }
    bool IsTelnet() override { return true; }
    bool IsInternationalEbcdic() override { return false; }
    const char* GetTerminalType() override { return colour ? "IBM-3179-2" : "IBM-5251-11"; }
    bool IsDefaultColourGreen() override { return green; }
    bool IsPassthroughEnabled() override { return passthrough; }
    uint32_t GetUnderlineRemap() override { return remap; }
    uint32_t FindKey(const char*) override { return 0; }

    bool colour = false, green = true, passthrough = false;
    uint32_t remap = 0;
};

uint8_t ColourOf(uint8_t a, bool green)
{
    static const char table[] = "2277227/1111111/6633663/5544554/";
    if (a < 0x20 || a > 0x3F) {
        return green ? '2' : HSR_NO_COLOUR;
    }
    const char c = table[a - 0x20];
    return c == '2' && !green ? HSR_NO_COLOUR : static_cast<uint8_t>(c);
}

std::vector<const IBM5250_Attr*> Fields(IBM5250_Screen& s)
{
    std::vector<const IBM5250_Attr*> out;
    for (const IBM5250_Attr* f = s.FirstField(); f; f = f->Next()) {
        out.push_back(f);
    }
    return out;
}

// Which cells belong to a non-display field: from its attribute to the next one, the last one wrapping round.
std::vector<bool> Hidden(IBM5250_Screen& s)
{
    const std::vector<const IBM5250_Attr*> fields = Fields(s);
    std::vector<bool> hidden(kSize, false);
    if (fields.empty()) {
        return hidden;
    }
    bool on = (fields.back()->attribute & 0x07) == 0x07;
    size_t next = 0;
    for (uint32_t p = 0; p < kSize; ++p) {
        if (next < fields.size() && fields[next]->position == p) {
            on = (fields[next++]->attribute & 0x07) == 0x07;
            continue;
        }
        hidden[p] = on;
    }
    return hidden;
}

// The look of one field's attribute node: entry only for input fields without bypass, hidden fields never
// echoed (and never emphasised), the modified data tag, the double-byte flag, codes and colour.
void CheckLook(const AttributeNode* node, const IBM5250_Attr& f, const FixedCfg& cfg)
{
    const uint32_t w = node->attr;
    const bool entry = f.IsInputField() && !f.IsBypass();
    const bool hidden = (f.attribute & 0x07) == 0x07;
    FUZZ_CHECK(((w & HSA_EN) != 0) == entry);
    FUZZ_CHECK(((w & HSA_MDT) != 0) == f.IsMdt());
    FUZZ_CHECK(((w & HSA_DBCS) != 0) == f.IsDbcs());
    if (hidden) {
        FUZZ_CHECK(w & (entry ? HSA_NOECHO : HSA_OFF));
        FUZZ_CHECK(!(w & (HSA_RE | HSA_BO)));
    } else {
        FUZZ_CHECK(!(w & (HSA_NOECHO | HSA_OFF)));
    }
    if (!entry) {
        FUZZ_CHECK(!(w & (HSA_ATAB | HSA_XMT | HSA_NUM | HSA_ME)));
    }
    FUZZ_CHECK(node->validLength <= 2);
    if (node->validLength == 1) {
        FUZZ_CHECK(node->valid[0] == '4');
    }
    FUZZ_CHECK(node->fg == (cfg.colour ? ColourOf(f.attribute, cfg.green) : HSR_NO_COLOUR));
    FUZZ_CHECK(node->bg == HSR_NO_COLOUR);
}

void CheckHostRecord(IBM5250_Screen& s, const HostScreenRecord& rec, uint32_t statusBefore, uint32_t statusAfter,
                     uint32_t oldFlags, bool hostScreen, const FixedCfg& cfg)
{
    const std::vector<const IBM5250_Attr*> fields = Fields(s);
    // Text.
    const bool passthrough = cfg.passthrough && s.IsPassthroughScreen();
    bool dbcs = false;
    size_t next = 0;
    for (uint32_t p = 0; p < kSize; ++p) {
        while (next < fields.size() && fields[next]->position < p) {
            ++next;
        }
        if (next < fields.size() && fields[next]->position == p) {
            dbcs = fields[next]->IsDbcs();
        }
        if (s.IsAttributeCell(p)) {
            FUZZ_CHECK(rec.text[p] == 0);
            continue;
        }
        if (passthrough) {
            continue;
        }
        const uint8_t c = s.Plane(0)[p];
        uint8_t expected = dbcs ? c : Ebcdic_ToAscii(c);
        if (!dbcs && expected >= 1 && expected <= 31 && expected != 12) {
            expected = '?';
        }
        FUZZ_CHECK(rec.text[p] == expected);
    }
    // Status word and flags.
    FUZZ_CHECK(!(statusAfter & Sess5250::ST_PENDING_WRITE));
    FUZZ_CHECK((statusAfter | Sess5250::ST_PENDING_WRITE | Sess5250::ST_FORM) ==
               (statusBefore | Sess5250::ST_PENDING_WRITE | Sess5250::ST_FORM));
    const bool alarm = statusBefore & Sess5250::ST_ALARM;
    bool anyMdt = false;
    for (const IBM5250_Attr* f : fields) {
        anyMdt = anyMdt || f->IsMdt();
    }
    const uint32_t owned = HSR_LOCK | HSR_QUEUE | HSR_PRINT | HSR_LOCAL | HSR_FLUSHQ | HSR_BELL | HSR_RCV | HSR_PASSTHRU;
    uint32_t flags = (oldFlags & ~owned) | HSR_QUEUE | HSR_PRINT | HSR_LOCAL;
    flags |= (statusBefore & Sess5250::ST_LOCKED) ? HSR_LOCK : 0;
    flags |= alarm ? HSR_FLUSHQ | HSR_BELL : 0;
    flags |= (statusBefore & Sess5250::ST_PASSTHRU_UPDATE) ? HSR_PASSTHRU : 0;
    const bool formatted = (statusBefore & Sess5250::ST_FORM) && !fields.empty();
    if (formatted && anyMdt) {
        flags |= HSR_MDT;
    }
    FUZZ_CHECK(rec.status == flags);
    // Cursors.
    const uint32_t cursor = hostScreen && s.InsertCursor() < kSize ? s.InsertCursor() : s.CursorOffset();
    FUZZ_CHECK(rec.cursor == (cursor < kSize ? cursor : 0));
    FUZZ_CHECK(rec.cursorColumn == static_cast<uint8_t>(s.InsertColumn()));
    FUZZ_CHECK(rec.cursorRow == static_cast<uint8_t>(s.InsertRow()));
    // Attributes in ascending order.
    const std::vector<const AttributeNode*> list = FuzzScreenRecords::List(rec);
    if (!formatted) {
        // Without a format table every row starts a field, so does the cursor, and so does each run of cells
        // under a non-display attribute, which does not echo.
        FUZZ_CHECK(!(statusAfter & Sess5250::ST_FORM));
        const std::vector<bool> hidden = Hidden(s);
        std::vector<std::pair<uint32_t, uint32_t>> expected;
        for (uint32_t p = 0; p < kSize; ++p) {
            if (p % 80 == 0 || p == rec.cursor || (p > 0 && hidden[p] != hidden[p - 1])) {
                expected.emplace_back(p, hidden[p] ? (HSA_UNPROTECTED | HSA_NOECHO) : HSA_UNPROTECTED);
            }
        }
        FUZZ_CHECK(list.size() == expected.size());
        for (size_t i = 0; i < list.size(); ++i) {
            FUZZ_CHECK(list[i]->position == expected[i].first && list[i]->attr == expected[i].second);
            FUZZ_CHECK(list[i]->occupiesCell == 0);
        }
        return;
    }
    FUZZ_CHECK(statusAfter & Sess5250::ST_FORM);
    const size_t extra = fields.front()->position != 0 ? 1 : 0;
    FUZZ_CHECK(list.size() == fields.size() + extra);
    for (size_t i = 0; i < fields.size(); ++i) {
        const AttributeNode* node = list[i + extra];
        FUZZ_CHECK(node->position == fields[i]->position && node->occupiesCell == 1);
        CheckLook(node, *fields[i], cfg);
    }
    if (extra) {
        const AttributeNode* wrap = list.front();
        const AttributeNode* last = list.back();
        FUZZ_CHECK(wrap->position == 0 && wrap->occupiesCell == 0 && wrap->attr == last->attr);
        FUZZ_CHECK(wrap->fg == last->fg && wrap->validLength == last->validLength);
    }
}

void Round(uint8_t op, FuzzBytes& in, Sess5250& sess, FuzzScreenRecords& records, FixedCfg& cfg,
           IbmToVornScreenConverter& screenConv, VornToIbmTermRespConverter& responseConv, std::string& trace)
{
    IBM5250_Screen& s = sess.m_screen;
    const bool hostScreen = !(op & 2);
    records.Clear(0xA5);
    records.host.status = static_cast<uint32_t>(in.Byte()) << 4 & (HSR_MDT | 0x400 | 0x800);
    const uint32_t oldFlags = records.host.status;
    uint32_t status = sess.m_status;
    const uint32_t statusBefore = status;
    FUZZ_CHECK((hostScreen ? screenConv.ConvertHostScreen(1, &s, &status) : screenConv.ConvertControlScreen(1, &s, &status)) == 0);
    CheckHostRecord(s, records.host, statusBefore, status, oldFlags, hostScreen, cfg);
    sess.m_status = status;

    // The operator's answer: hidden cells get the secret marker, the others text without it.
    const int8_t key = static_cast<int8_t>(in.Byte());
    const uint16_t cursor = in.U16() % (kSize + 8);
    records.RespondToHost(key, cursor, 0);
    std::vector<AttributeNode*> nodes;
    for (AttributeNode* a = records.response.attributes; a; a = a->next) {
        nodes.push_back(a);
    }
    // Only cells of non-display fields may hold the marker: what a trace shows of the others is lower case.
    const std::vector<bool> hidden = Hidden(s);
    for (uint32_t p = 0; p < kSize; ++p) {
        if (!hidden[p]) {
            records.response.text[p] = static_cast<uint8_t>(std::tolower(records.response.text[p]));
        }
    }
    std::vector<bool> typed(kSize, false);
    const uint8_t count = in.Byte() % 8;
    for (uint8_t i = 0; i < count && !nodes.empty(); ++i) {
        AttributeNode* a = nodes[in.Byte() % nodes.size()];
        const Bytes text = in.Take(in.Byte() % 100);
        records.Type(a, text);
        const uint32_t start = a->position + (a->occupiesCell ? 1u : 0u);
        for (uint32_t p = start; p < FuzzScreenRecords::FieldEnd(a) && p - start < text.size(); ++p) {
            typed[p] = true;
            records.response.text[p] = hidden[p] ? static_cast<uint8_t>("SECRET"[(p - start) % 6])
                                                 : static_cast<uint8_t>(std::tolower(records.response.text[p]));
        }
    }
    const Bytes plane0(s.Plane(0), s.Plane(0) + kSize + 1);
    const Bytes plane1(s.Plane(1), s.Plane(1) + kSize + 1);
    std::vector<Bytes> ffws;
    for (const IBM5250_Attr* f : Fields(s)) {
        ffws.push_back({f->ffw[0], f->ffw[1]});
    }
    trace.clear();
    uint32_t functionKey = 0;
    status = sess.m_status;
    FUZZ_CHECK(responseConv.ApplyResponse(1, &functionKey, &s, &status) == 0);
    FUZZ_CHECK(functionKey == static_cast<uint8_t>(key));
    FUZZ_CHECK(s.ErrorTextLength() == 0);
    FUZZ_CHECK(s.CursorOffset() == (cursor < kSize ? cursor : 0u));
    const bool modified = records.response.status & HSR_MDT;
    FUZZ_CHECK(((status & Sess5250::ST_MASTER_MDT) != 0) == (modified || (sess.m_status & Sess5250::ST_MASTER_MDT)));

    // Only the typed fields change: their cells to the EBCDIC of the response text, their tags set.
    FUZZ_CHECK(std::memcmp(plane1.data(), s.Plane(1), kSize + 1) == 0);
    std::vector<bool> inModified(kSize, false);
    std::vector<uint32_t> tagged;
    if (modified) {
        for (const AttributeNode* a : FuzzScreenRecords::List(records.response)) {
            if (!(a->attr & HSA_MDT) || a->position >= kSize) {
                continue;
            }
            tagged.push_back(a->position);
            for (uint32_t p = a->position + (a->occupiesCell ? 1u : 0u); p < FuzzScreenRecords::FieldEnd(a); ++p) {
                inModified[p] = true;
            }
        }
    }
    for (uint32_t p = 0; p < kSize; ++p) {
        if (inModified[p] && !s.IsAttributeCell(p)) {
            const uint8_t c = records.response.text[p];
            FUZZ_CHECK(s.Plane(0)[p] == (c == 0x11 ? 0x40 : Ebcdic_FromAscii(c)));
        } else {
            FUZZ_CHECK(s.Plane(0)[p] == plane0[p]);
        }
    }
    size_t i = 0;
    for (const IBM5250_Attr* f : Fields(s)) {
        bool tag = ffws[i][0] & IBM5250_Attr::FFW1_MDT;
        for (uint32_t t : tagged) {
            tag = tag || t == f->position;
        }
        FUZZ_CHECK(f->IsMdt() == tag);
        FUZZ_CHECK((f->ffw[0] & ~IBM5250_Attr::FFW1_MDT) == (ffws[i][0] & ~IBM5250_Attr::FFW1_MDT));
        FUZZ_CHECK(f->ffw[1] == ffws[i][1]);
        ++i;
    }
    // The data trace shows no typed secret.
    FUZZ_CHECK(trace.find("SECR") == std::string::npos);

    // The next host screen shows each typed character as it was typed (unless its field is double-byte).
    const Bytes answered(records.response.text, records.response.text + kSize);
    records.Clear(0);
    status = sess.m_status;
    screenConv.ConvertHostScreen(1, &s, &status);
    bool dbcs = false;
    const std::vector<const IBM5250_Attr*> fields = Fields(s);
    size_t next = 0;
    for (uint32_t p = 0; p < kSize; ++p) {
        if (next < fields.size() && fields[next]->position == p) {
            dbcs = fields[next++]->IsDbcs();
        }
        const bool passthrough = cfg.passthrough && s.IsPassthroughScreen();
        if (typed[p] && !dbcs && !passthrough && !s.IsAttributeCell(p) && inModified[p]) {
            FUZZ_CHECK(records.host.text[p] == answered[p]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBytes in(data, size);
    const uint8_t flags = in.Byte();
    FixedCfg cfg;
    cfg.colour = flags & 1;
    cfg.green = !(flags & 2);
    cfg.remap = (flags >> 2) & 3;
    cfg.passthrough = flags & 0x10;
    FixedSessionCfg5250 sessionCfg;
    sessionCfg.passthrough = cfg.passthrough;
    sessionCfg.enhancedWec = flags & 0x20;
    RecordingLink5250 link;
    link.keep = false;
    Sess5250 sess(1, 1, &sessionCfg, &link, nullptr);
    FUZZ_CHECK(sess.Status() == 0);
    FuzzScreenRecords records;
    std::string trace;
    IbmToVornScreenConverter screenConv(&records, &cfg, new CapturingDebug(&trace));
    VornToIbmTermRespConverter responseConv(&records, &cfg, new CapturingDebug(&trace));
    while (in.Left() > 0) {
        const uint8_t op = in.Byte();
        if (op % 2 == 0) {
            const uint8_t kind = in.Byte();
            Bytes record = in.Take(in.U16() % 4097);
            if (kind & 1) {
                record = Record5250(kind >> 4, record, (kind & 2) ? 0x40 : 0);
            }
            Deliver5250(sess, record);
        } else {
            Round(op, in, sess, records, cfg, screenConv, responseConv, trace);
        }
    }
    return 0;
}
