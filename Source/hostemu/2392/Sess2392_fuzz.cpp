// Fuzz target: host data through the HP 2392 session, cut into random receives and blocks, under random
// straps and modes, with keys from the terminal between the blocks. No block may leave the window, cursor
// or margins outside memory, a line with unordered marks, a command or reply past its buffer, or a reply
// larger than the reply buffer.
#include "hostemu/2392/Sess2392.h"
#include "hostemu/2392/Sess2392TestKit.h"

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"

#include <vector>

namespace {

// Checks each reply as it leaves the session. Three bits of the flags fix its answers for the
// whole input, so one input runs with sends that fail or succeed throughout.
class FuzzLink : public Sess2392Link {
public:
    explicit FuzzLink(uint8_t flags) : m_flags(flags) {}
    int32_t SendToHost(const uint8_t* data, uint32_t length) override
    {
        FUZZ_CHECK(data != nullptr);
        FUZZ_CHECK(length > 0 && length <= Term2392::kReplySize);
        // Replies are 7-bit text and controls: a NUL, a DEL or a byte with the high bit set is a
        // failure.
        for (uint32_t i = 0; i < length; ++i) {
            FUZZ_CHECK(data[i] >= 1 && data[i] <= 126);
        }
        return (m_flags & 0x80) ? 1 : 0;
    }
    void ShowScreen(int) override {}
    bool StartDisplayTimer() override { return m_flags & 0x40; }
    bool IsActive() override { return m_flags & 0x20; }

private:
    uint8_t m_flags;
};

void CheckModel(const Term2392& t)
{
    FUZZ_CHECK(t.Top() >= 0 && t.Top() <= Term2392::kLastLine);
    // The window is 24 lines, cut at the end of memory: with top 80 the bottom is 95, not 103, and
    // the last valid row is 15.
    FUZZ_CHECK(t.Bottom() == (t.Top() + 23 < 95 ? t.Top() + 23 : 95));
    FUZZ_CHECK(t.Row() >= 0 && t.Row() <= t.Bottom() - t.Top());
    FUZZ_CHECK(t.Column() >= 0 && t.Column() <= Term2392::kLastColumn);
    FUZZ_CHECK(t.LeftMargin() >= 0 && t.LeftMargin() <= Term2392::kLastColumn);
    FUZZ_CHECK(t.RightMargin() >= 0 && t.RightMargin() <= Term2392::kLastColumn);
    FUZZ_CHECK(t.LockedLines() >= 0 && t.LockedLines() <= 24);
    // The command length stays strictly below its buffer size, while a reply may fill its buffer.
    FUZZ_CHECK(t.commandLength < Term2392::kCommandSize);
    FUZZ_CHECK(t.ReplyLength() <= Term2392::kReplySize);
    for (int line = 0; line < Term2392::kLines; ++line) {
        const Term2392::Line& l = t.MemoryLine(line);
        FUZZ_CHECK(l.markCount <= Term2392::kColumns);
        for (int i = 0; i < l.markCount; ++i) {
            FUZZ_CHECK(l.marks[i].column < Term2392::kColumns);
            // Strictly ascending columns also rule out two marks at one position, which is why 80
            // marks a line are enough.
            FUZZ_CHECK(i == 0 || l.marks[i - 1].column < l.marks[i].column);
        }
    }
    for (int k = 0; k < Term2392::kUserKeys; ++k) {
        FUZZ_CHECK(t.Key(k).length <= Term2392::kKeyStringMax);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    FuzzReceives receives(in.ConsumeIntegral<uint32_t>(), 64);
    FixedSessionCfg2392 cfg;
    cfg.sendCr = flags & 1;
    FuzzLink link(flags);
    // Bit 1 picks session 0, the control session, whose blocks are whole screens. The
    // configuration and link are declared first, so they outlive the session that uses them.
    Sess2392 sess(1, (flags & 2) ? 0 : 1, &cfg, nullptr, &link);
    FUZZ_CHECK(sess.Status() == 0);
    Term2392& t = sess.Model();
    t.SetStraps(static_cast<uint16_t>(in.ConsumeIntegral<uint16_t>() & 0x01FF));
    t.SetModeFlags(in.ConsumeIntegral<uint16_t>());
    const uint32_t statusEnd[3] = {0, 0, Sess2392::STATUS_END_OF_MESSAGE};
    while (in.remaining_bytes() > 0) {
        // One block: its length, its bytes in receives, the end of message; then a key.
        const size_t length = in.ConsumeIntegralInRange<size_t>(0, 4096);
        const std::vector<uint8_t> block = in.ConsumeBytes<uint8_t>(length);
        size_t at = 0;
        while (at < block.size()) {
            const size_t n = receives.Next(block.size() - at);
            FUZZ_CHECK(sess.QueueData(block.data() + at, static_cast<uint32_t>(n)) == 0);
            at += n;
        }
        sess.OnStatus(reinterpret_cast<const uint8_t*>(statusEnd), sizeof statusEnd);
        CheckModel(t);
        if (in.remaining_bytes() > 0) {
            const uint8_t key = in.ConsumeIntegral<uint8_t>();
            // Rows 24 to 31 lie past the window; CheckModel still demands a cursor inside it
            // afterwards.
            t.SetCursorScreen(key & 0x1F, in.ConsumeIntegralInRange<int>(0, 79));
            if (key & 0x80) {
                t.RequestEnter();
            } else {
                t.RequestFunctionKey(key & 0x40 ? 'I' + (key & 1) * ('V' - 'I') : (key >> 2) & 0x0F);
            }
            sess.ServiceWithoutHandshake();
            // This step runs whether or not the host prompted, and with no DC2 before it.
            if (sess.ServiceOnDc1()) {
                sess.SendReply();
                t.ClearReply();
            }
            if (key & 0x20) {
                sess.OnDisplayTimer();
            }
            CheckModel(t);
        }
    }
    return 0;
}
