// Fuzz target: the two HP 2392 converters on models the host's escape sequences build. Each host screen record
// is checked against the window it came from: the text, one run per change of attribute, with a run at every
// row start and at the cursor, each cell under the word its row's marks give it (security fields never echoed),
// and the flags. Then the operator types into some of the entry runs and presses a key: the typed text goes into
// display memory (unless Enter sends it at once in character mode, where it must arrive as the reply and leave
// memory alone), the next host screen shows it, and no trace of the session or the converters shows what was
// typed into a security field.
//
// Input: a flags byte (control session, send CR with function keys, help display), 16-bit mode flags, 16-bit
// straps, then operations:
//   op % 2 == 0  host block: 16-bit length, the bytes
//   op % 2 == 1  round: key, 16-bit cursor, a count of typed runs, each a run index, a length and the text
#include "hostemu/2392/HpToVornScreenConv2392.h"
#include "hostemu/2392/VornToHpTermRespConv2392.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzScreenRecords.h"
#include "FuzzSupport.h"
#include "hostemu/2392/Sess2392.h"
#include "hostemu/2392/Sess2392TestKit.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kSize = HOST_SCREEN_SIZE;

// What the operator types into a security field; the host's data never holds these bytes.
const uint8_t kSecret[] = {0xA7, 0xA8, 0xA9, 0xAA};
bool IsSecretByte(uint8_t c) { return c >= 0xA7 && c <= 0xAA; }

struct FixedCfg : HpScreenConverterCfg2392, TermRespConverterCfg2392 {
    bool UsesTelnet() override { return true; }
};

// Keeps everything printed, at every level.
class Keeper : public DebugBase {
public:
    explicit Keeper(std::string* out) : m_out(out) {}
    void Print(uint32_t, const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        VPrintf(format, args);
        va_end(args);
    }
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
        char line[2048];
        const int n = std::vsnprintf(line, sizeof line, format, args);
        *m_out += line;
        return n;
    }
    uint32_t GetLevel() override { return 10; }

private:
    std::string* m_out;
};

// The word each cell of a window row stands under, from the row's marks.
std::vector<uint32_t> RowWords(const Term2392& m, int line)
{
    const Term2392::Line& l = m.MemoryLine(line);
    std::vector<uint32_t> words(80);
    uint32_t word = m.formatMode ? 0 : 0x82;
    int mark = 0;
    for (int column = 0; column < 80; ++column) {
        if (mark < l.markCount && l.marks[mark].column == column) {
            const uint16_t f = l.marks[mark++].flags;
            if (f & Term2392::MK_ATTRIBUTE) {
                word &= 0x82;
                word |= (f & 0x1) ? 0x100 : 0;
                word |= (f & 0x2) ? 0x400 : 0;
                word |= (f & 0x4) ? 0x200 : 0;
                word |= (f & Term2392::MK_SECURITY) ? 0x008 : 0;
                word |= (f & Term2392::MK_PERMANENT_MODIFIED) ? 0x2000 : 0;
                word |= ((f & Term2392::MK_JUSTIFY) && (f & Term2392::MK_NUMERIC)) ? 0x010 : 0;
                word |= (f & (Term2392::MK_NUMERIC | Term2392::MK_CONSTANT)) ? 0x020 : 0;
            }
            if (m.formatMode && (f & Term2392::MK_FIELD_START)) {
                word |= 0x82;
            }
            if (m.formatMode && (f & Term2392::MK_FIELD_END)) {
                word &= ~0x82u;
            }
        }
        words[column] = word;
    }
    return words;
}

int WindowRows(const Term2392& m)
{
    int rows = 0;
    while (rows < 24 && m.Top() + rows <= m.Bottom() && m.Top() + rows <= Term2392::kLastLine) {
        ++rows;
    }
    return rows;
}

void CheckHostRecord(const Term2392& m, const HostScreenRecord& rec, bool bellBefore)
{
    const int rows = WindowRows(m);
    const int cursor = m.Row() * 80 + m.Column();
    FUZZ_CHECK(rec.cursor == cursor && rec.cursorRow == m.Row() + 1 && rec.cursorColumn == m.Column() + 1);
    const std::vector<const AttributeNode*> list = FuzzScreenRecords::List(rec);
    FUZZ_CHECK(!list.empty() && list.front()->position == 0);
    for (size_t i = 0; i < list.size(); ++i) {
        FUZZ_CHECK(list[i]->position < kSize);
        FUZZ_CHECK(i == 0 || list[i - 1]->position < list[i]->position);
        FUZZ_CHECK(list[i]->occupiesCell == 0);
        FUZZ_CHECK((list[i]->attr & ~0x27BAu) == 0);
    }
    // Every cell of the window under the word of its row's marks (a run's start loses the automatic tab at a
    // row start and at the end of the screen, outside block page mode), with a run at each row start and at
    // the cursor; rows below the window are empty.
    size_t node = 0;
    for (int row = 0; row < 24; ++row) {
        const bool inWindow = row < rows;
        const std::vector<uint32_t> words = inWindow ? RowWords(m, m.Top() + row) : std::vector<uint32_t>();
        for (int column = 0; column < 80; ++column) {
            const uint32_t p = static_cast<uint32_t>(row * 80 + column);
            while (node + 1 < list.size() && list[node + 1]->position <= p) {
                ++node;
            }
            if (!inWindow) {
                FUZZ_CHECK(rec.text[p] == 0);
                continue;
            }
            const uint8_t c = m.MemoryLine(m.Top() + row).text[column];
            FUZZ_CHECK(rec.text[p] == (c == m.blockSeparator ? 0 : c));
            if (column == 0 || static_cast<int>(p) == cursor) {
                FUZZ_CHECK(list[node]->position == p);
            }
            uint32_t expected = words[column];
            const bool rowStart = list[node]->position % 80 == 0;
            if (!m.BlockPageMode() && (rowStart || node + 1 == list.size())) {
                expected &= ~0x80u;
            }
            FUZZ_CHECK(list[node]->attr == expected);
        }
    }
    // Flags.
    FUZZ_CHECK(((rec.status & HSR_LOCK) != 0) == m.keyboardLocked);
    FUZZ_CHECK(((rec.status & HSR_BELL) != 0) == bellBefore && !m.bellPending);
    FUZZ_CHECK(rec.status & HSR_PASSTHRU);
    const uint32_t blockFlags = HSR_QUEUE | HSR_FRESH | HSR_PRINT | HSR_LOCAL;
    FUZZ_CHECK((rec.status & blockFlags) == ((m.BlockMode() || m.formatMode) ? blockFlags : 0));
}

bool HasSecret(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const uint8_t a = static_cast<uint8_t>(text[i]), b = static_cast<uint8_t>(text[i + 1]);
        if (IsSecretByte(a) && IsSecretByte(b)) {
            return true;
        }
    }
    return false;
}

// The reply of Enter in character mode: the typed runs in order, as far as they follow each other, each
// without its trailing empty cells, then CR (and LF under auto line feed); bytes as the reply buffer takes them.
std::string CharacterForm(const HostScreenRecord& rec, bool autoLf)
{
    std::string out;
    bool first = true;
    uint32_t previousEnd = 0;
    for (const AttributeNode* a : FuzzScreenRecords::List(rec)) {
        if (!(a->attr & HSA_EN) || !(a->attr & HSA_MDT)) {
            continue;
        }
        const uint32_t start = a->position;
        const uint32_t end = a->next && a->next->position < kSize ? a->next->position : kSize;
        uint32_t last = end;
        while (last > start && rec.text[last - 1] == 0) {
            --last;
        }
        if (last == start) {
            continue;
        }
        if (!first && start != previousEnd) {
            break;
        }
        first = false;
        for (uint32_t p = start; p < last; ++p) {
            const uint8_t c = rec.text[p];
            out += (c >= 1 && c <= 126) ? static_cast<char>(c) : ' ';
        }
        previousEnd = end;
    }
    out += '\r';
    if (autoLf) {
        out += '\n';
    }
    return out;
}

struct Rig {
    FixedSessionCfg2392 cfg;
    RecordingLink2392 link;
    std::string trace;
    Keeper sessionDebug{&trace};
    Sess2392 sess;
    FuzzScreenRecords records;
    FixedCfg converterCfg;
    HpToVornScreenConv2392 screenConv{&records, &converterCfg, new Keeper(&trace)};
    VornToHpTermRespConv2392 responseConv{&records, &converterCfg, new Keeper(&trace)};
    bool control;

    explicit Rig(bool controlSession)
        : sess(1, controlSession ? 0 : 1, &cfg, &sessionDebug, &link), control(controlSession)
    {
        sess.SetDebugLevel(9);
    }

    void Convert(bool hostScreen)
    {
        Term2392& m = sess.Model();
        records.Clear(0x5A);
        const bool bell = m.bellPending;
        FUZZ_CHECK((hostScreen ? screenConv.ConvertHostScreen(1, &m) : screenConv.ConvertControlScreen(1, &m)) == 0);
        if (!(hostScreen && m.helpDisplay)) {
            CheckHostRecord(m, records.host, bell);
        }
    }
};

void Round(uint8_t op, FuzzBytes& in, Rig& rig)
{
    Term2392& m = rig.sess.Model();
    const bool hostScreen = !rig.control;
    rig.Convert(hostScreen);
    if (hostScreen && m.helpDisplay) {
        m.helpDisplay = false;
        rig.Convert(true);
    }
    FuzzScreenRecords& records = rig.records;
    const uint8_t key = in.Byte() % 32;
    const uint16_t cursor = in.U16() % kSize;
    records.RespondToHost(static_cast<int8_t>(key), cursor, 0);
    std::vector<AttributeNode*> runs;
    for (AttributeNode* a = records.response.attributes; a; a = a->next) {
        if (a->attr & HSA_EN) {
            runs.push_back(a);
        }
    }
    std::vector<bool> typed(kSize, false);
    const uint8_t count = in.Byte() % 6;
    for (uint8_t i = 0; i < count && !runs.empty(); ++i) {
        AttributeNode* a = runs[in.Byte() % runs.size()];
        const Bytes text = in.Take(in.Byte() % 100);
        records.Type(a, text);
        for (uint32_t p = a->position; p < FuzzScreenRecords::FieldEnd(a) && p - a->position < text.size(); ++p) {
            typed[p] = true;
            if (a->attr & HSA_NOECHO) {
                records.response.text[p] = kSecret[(p - a->position) % sizeof kSecret];
            }
        }
    }
    const Bytes answered(records.response.text, records.response.text + kSize);
    const std::string expectedReply = CharacterForm(records.response, m.AutoLineFeed());
    std::vector<Bytes> memory;
    for (int line = 0; line < Term2392::kLines; ++line) {
        memory.emplace_back(m.MemoryLine(line).text, m.MemoryLine(line).text + 80);
    }
    const int top = m.Top();
    const bool blockMode = m.BlockMode(), caps = m.Capitals();
    const bool modified = records.response.status & HSR_MDT;
    // The cells the response's modified entry runs cover (the converter clears their tags as it sends them).
    std::vector<bool> copied(kSize, false);
    if (!(!rig.control && key == 0 && !blockMode) && modified) {
        for (const AttributeNode* a : FuzzScreenRecords::List(records.response)) {
            if ((a->attr & HSA_EN) && (a->attr & HSA_MDT)) {
                const uint32_t end = a->next && a->next->position < kSize ? a->next->position : kSize;
                for (uint32_t p = a->position; p < end; ++p) {
                    copied[p] = true;
                }
            }
        }
    }
    rig.link.sent.clear();
    const uint16_t pendingBefore = m.Pending();
    uint32_t outKey = 0;
    rig.responseConv.ToHost(1, &outKey, &m, &rig.sess, rig.control);
    FUZZ_CHECK(outKey == key);
    if (key == VornToHpTermRespConv2392::KEY_RESET && !rig.control) {
        FUZZ_CHECK(!m.keyboardLocked);
        return;
    }
    // Display memory: the cells of the typed runs take the response's text (capitals under ESC &k C), unless
    // character-mode Enter sent them at once; nothing else changes.
    const bool sentAtOnce = !rig.control && key == 0 && !blockMode;
    // A transmission the key sets off (a function key, Enter in block mode, or a request the host left pending)
    // may feed a line and roll memory, so memory is compared only when none can run.
    const bool functionKey = !rig.control && ((key >= 1 && key <= 14) || (key == 0 && blockMode) || pendingBefore != 0);
    const int bottom = top + 23 < Term2392::kLastLine ? top + 23 : Term2392::kLastLine;
    for (int line = 0; line < Term2392::kLines && !functionKey; ++line) {
        for (int column = 0; column < 80; ++column) {
            const int row = line - top;
            uint8_t expected = memory[line][column];
            if (row >= 0 && line <= bottom && copied[row * 80 + column]) {
                const uint8_t c = answered[row * 80 + column];
                expected = caps ? static_cast<uint8_t>(std::toupper(c)) : c;
            }
            FUZZ_CHECK(m.MemoryLine(line).text[column] == expected);
        }
    }
    if (sentAtOnce) {
        FUZZ_CHECK(!m.keyboardLocked);
        std::string all = rig.link.All();
        FUZZ_CHECK(all == expectedReply || (all.empty() && rig.link.sendResult != 0));
    }
    // What the next host screen shows of the typed text.
    if (!sentAtOnce && modified && !m.helpDisplay && m.Top() == top && !functionKey) {
        rig.Convert(hostScreen);
        const uint32_t shown = static_cast<uint32_t>(WindowRows(m)) * 80;
        for (uint32_t p = 0; p < shown; ++p) {
            if (copied[p]) {
                const uint8_t c = caps ? static_cast<uint8_t>(std::toupper(answered[p])) : answered[p];
                FUZZ_CHECK(records.host.text[p] == (c == m.blockSeparator ? 0 : c));
            }
        }
    }
    // No trace shows a secret that was typed.
    FUZZ_CHECK(!HasSecret(rig.trace));
    rig.trace.clear();
    (void)op;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBytes in(data, size);
    const uint8_t flags = in.Byte();
    Rig rig(flags & 1);
    rig.cfg.sendCr = flags & 2;
    Term2392& m = rig.sess.Model();
    m.SetModeFlags(in.U16());
    m.SetStraps(static_cast<uint16_t>(in.U16() & 0x01FF));
    while (in.Left() > 0) {
        const uint8_t op = in.Byte();
        if (op % 2 == 0) {
            Bytes block = in.Take(in.U16() % 4097);
            for (uint8_t& c : block) {
                if (IsSecretByte(c)) {
                    c = ' ';
                }
            }
            rig.sess.OnData(block.data(), static_cast<uint32_t>(block.size()));
            m.helpDisplay = (flags & 4) && (op & 2);
        } else {
            Round(op, in, rig);
        }
        FUZZ_CHECK(!HasSecret(rig.trace));
        rig.trace.clear();
    }
    return 0;
}
