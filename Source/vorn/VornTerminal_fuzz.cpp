// Fuzz target: host command streams through the Vorn terminal's parser, queues, execution and page model.
// The first two bytes seed the cutting of the rest into host messages and the events between them.
// - The parser alone: the stream cut into random messages leaves exactly the queues, procedures, advisory
//   queue, command buffer and replies that the whole stream leaves (unless an invalid letter or a fatal
//   error ended a message early, which depends on where messages end).
// - The whole session core: the cut stream, with confirmations, resets, keys and timer expiries between the
//   messages, must come back with every position and count inside its bounds.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/charmap/DataFile.h"
#include "foundation/charmap/UnicodeProperties.h"
#include "foundation/charmap/chmap.h"
#include "vorn/VornMemoryTerminal.h"

namespace {

std::string Bytes(const VornPacket* p)
{
    std::string s;
    for (; p; p = p->next) {
        s.append(reinterpret_cast<const char*>(p->bytes), p->length);
        s += '|';
    }
    return s;
}

// Everything the parser leaves behind.
std::string Snapshot(VornMemoryTerminal& t)
{
    std::string s = Bytes(t.m_mainQueue.head) + "#" + std::to_string(t.m_mainQueue.lockCount) + "Q" +
                    Bytes(t.m_qQueue.head) + "#" + std::to_string(t.m_qQueue.lockCount) + "A" + Bytes(t.m_advisoryQueue) +
                    "I" + Bytes(t.m_injected) + "F" + std::to_string(t.m_filling) + "C" +
                    std::string(reinterpret_cast<const char*>(t.m_cmdBuffer), t.m_writePos) + "S";
    for (uint32_t i = 0; i < VORN_PROCEDURES; ++i)
        if (t.m_procedures[i])
            s += std::to_string(i) + ":" + Bytes(t.m_procedures[i]);
    for (const std::string& r : t.sent)
        s += "R" + r;
    return s;
}

void CheckBounds(VornMemoryTerminal& t)
{
    FUZZ_CHECK(t.m_cmdStart <= t.m_writePos);
    FUZZ_CHECK(t.m_writePos <= VORN_CMD_BUFFER);
    FUZZ_CHECK(t.m_writePos + (t.m_parseState == 3 ? t.m_remaining : 0) <= VORN_CMD_BUFFER);
    FUZZ_CHECK(t.m_parseState >= 0 && t.m_parseState <= 4);
    FUZZ_CHECK(t.m_workPage >= 0 && t.m_workPage < VORN_MAX_PAGES);
    FUZZ_CHECK(t.m_displayPage >= 0 && t.m_displayPage < VORN_MAX_PAGES);
    FUZZ_CHECK(t.m_lock >= VORN_NEXT_H && t.m_lock <= VORN_LOCK_H);
    for (const VornPage* page : t.m_pages) {
        if (page == nullptr)
            continue;
        FUZZ_CHECK(page->currentField >= -1 && page->currentField <= VORN_FIELD_HEYYOU);
        for (const VornField* f : page->fields) {
            if (f == nullptr)
                continue;
            FUZZ_CHECK(f->row < t.m_rows);
            FUZZ_CHECK(f->length >= 1);
            FUZZ_CHECK(f->length <= t.m_rows * t.m_columns);
            if (f->text) {
                FUZZ_CHECK(f->text->UsedCount() <= f->text->capacity);
                FUZZ_CHECK(f->caret <= f->text->capacity);
            }
        }
    }
    for (const VornPacket* p = t.GetTransmitHead(); p; p = p->next)
        FUZZ_CHECK(p->length > 0 && p->length <= p->capacity);
}

}  // namespace

// The character maps the fields convert through (the shipped data file).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    DataFile_SetPath(OLVAREN_DATA_FILE);
    FUZZ_CHECK(UnicodeProperties_Build() == 0);
    FUZZ_CHECK(ini_chs() == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t seed = data[0] | (data[1] << 8);
    const uint8_t* stream = data + 2;
    const size_t length = size - 2;

    // The parser alone, whole and cut.
    {
        VornMemoryTerminal whole, cut;
        whole.keepLog = cut.keepLog = true;
        whole.StartLikeTheSession();
        cut.StartLikeTheSession();
        whole.vornp(stream, static_cast<uint32_t>(length));
        FuzzReceives receives(seed, 64);
        for (size_t at = 0; at < length;) {
            const size_t n = receives.Next(length - at);
            cut.vornp(stream + at, static_cast<uint32_t>(n));
            at += n;
        }
        CheckBounds(whole);
        CheckBounds(cut);
        const bool early = whole.IsFatalShown() || cut.IsFatalShown() ||
                           whole.log.find("invalid command") != std::string::npos ||
                           cut.log.find("invalid command") != std::string::npos;
        if (!early)
            FUZZ_CHECK(Snapshot(whole) == Snapshot(cut));
    }

    // The whole core: messages, confirmations, resets, keys and timers.
    VornMemoryTerminal t;
    t.keepLog = false;
    t.m_cfg.nextx = (seed & 1) != 0;
    t.m_cfg.queueing = (seed & 2) == 0;
    t.m_cfg.editModeEnhanced = (seed & 4) != 0;
    t.radio = (seed & 8) ? VornMemoryTerminal::Radio::Silent : VornMemoryTerminal::Radio::Confirming;
    t.StartLikeTheSession();
    static const uint16_t kKeys[] = {13, 0xE000, 0xE003, 0xE073, 0xE074, 0xE075, 0xE076, 0xE0A0, 0xE0B1,
                                     127, 0xE07B, 'A', '5', 12, 8, 3, 0xE082};
    FuzzReceives receives(seed ^ 0x5A5A, 200);
    uint32_t event = seed;
    for (size_t at = 0; at < length;) {
        const size_t n = receives.Next(length - at);
        t.Host(std::string(reinterpret_cast<const char*>(stream + at), n), (event & 0x30) == 0x30 ? 'B' : 'H');
        at += n;
        event = event * 1103515245u + 12345u;
        switch ((event >> 16) % 8) {
        case 0:
            t.Host("", 'A');
            break;
        case 1:
            t.Host("", 'R');
            break;
        default:
            break;
        }
        t.RunHost();
        CheckBounds(t);
        t.KeyHandler(kKeys[(event >> 8) % (sizeof kKeys / sizeof kKeys[0])]);
        t.OnTimer(static_cast<VornTimerId>((event >> 4) % VORN_TIMER_COUNT));
        if (t.IsFatalShown())
            t.FatalAnswered();
        CheckBounds(t);
    }
    return 0;
}
