// Fuzz target: host records through the 5250 session, cut into random receives, most behind a well-formed
// record header so that the commands and orders are reached, each followed by what the operator may do (type
// into a field, move the cursor, press a key). No record may write outside the planes, leave a position
// outside the buffer, break the order or the marks of the format table, or make a reply longer than the
// screen can give.
#include "hostemu/5250/Sess5250.h"
#include "hostemu/5250/Sess5250TestKit.h"

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"

#include <vector>

namespace {

// The longest reply: Save Screen of a screen full of fields (each 11 bytes of Start Field) with its text.
constexpr uint32_t kLongestReply = 16384;

class FuzzLink : public Sess5250Link {
public:
    explicit FuzzLink(uint8_t flags) : m_flags(flags) {}
    int32_t SendToHost(const GDS_Header& header, ByteBuffer* queue, const uint8_t* secretMask) override
    {
        FUZZ_CHECK(queue != nullptr);
        FUZZ_CHECK(ByteBuffer_Length(queue) <= kLongestReply);
        return (m_flags & 0x40) ? 1 : 0;
    }
    int32_t SendResponse(const GDS_Header& header, ByteBuffer* queue) override
    {
        FUZZ_CHECK(ByteBuffer_Length(queue) == 0);
        return (m_flags & 0x40) ? 1 : 0;
    }
    void HostScreenChanged(const char* status, int online) override
    {
        if (status) {
            FUZZ_CHECK(std::strlen(status) < IBM5250_Screen::kErrorTextSize);
        }
    }
    bool IsActive() override { return (m_flags & 0x80) == 0; }

private:
    uint8_t m_flags;
};

void CheckScreen(Sess5250& sess)
{
    IBM5250_Screen& s = sess.m_screen;
    FUZZ_CHECK(s.Size() == 1920u);
    FUZZ_CHECK(s.BufferAddress() < 1920u);
    FUZZ_CHECK(s.CursorOffset() < 1920u);
    FUZZ_CHECK(s.InsertCursor() <= 1920u);
    FUZZ_CHECK(s.Plane(0)[1920] == 0 && s.Plane(1)[1920] == 0);
    FUZZ_CHECK(s.m_errorRow >= 1 && s.m_errorRow <= 24);
    FUZZ_CHECK(s.ErrorTextLength() < IBM5250_Screen::kErrorTextSize);
    int32_t count = 0;
    const IBM5250_Attr* previous = nullptr;
    for (IBM5250_Attr* r = s.FirstField(); r; r = r->Next()) {
        FUZZ_CHECK(r->position < 1920u);
        FUZZ_CHECK(!previous || previous->position < r->position);
        FUZZ_CHECK(r->Previous() == previous);
        FUZZ_CHECK(s.IsAttributeCell(r->position));
        FUZZ_CHECK(r->attribute >= 0x20 && r->attribute <= 0x3F);
        previous = r;
        ++count;
    }
    FUZZ_CHECK(count == s.FieldCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    FuzzReceives receives(in.ConsumeIntegral<uint32_t>(), 64);
    FixedSessionCfg5250 cfg;
    cfg.enhancedWec = flags & 1;
    cfg.passthrough = flags & 2;
    cfg.altPrint = flags & 4;
    FuzzLink link(flags);
    Sess5250 sess(1, 1, &cfg, &link, nullptr);
    FUZZ_CHECK(sess.Status() == 0);
    const std::vector<uint8_t> end = StatusRecord5250(Sess5250::STATUS_END_OF_RECORD);
    while (in.remaining_bytes() > 0) {
        // One record: most with a header that fits, its bytes, then what the operator does.
        const uint8_t kind = in.ConsumeIntegral<uint8_t>();
        const size_t length = in.ConsumeIntegralInRange<size_t>(0, 4096);
        std::vector<uint8_t> record = in.ConsumeBytes<uint8_t>(length);
        if (kind & 1) {
            record = Record5250(kind >> 4, record, (kind & 2) ? 0x40 : 0);
        }
        size_t at = 0;
        while (at < record.size()) {
            const size_t n = receives.Next(record.size() - at);
            sess.OnHostData(record.data() + at, static_cast<uint32_t>(n));
            at += n;
        }
        sess.OnStatus(end.data(), static_cast<uint32_t>(end.size()));
        CheckScreen(sess);
        if (in.remaining_bytes() == 0) {
            break;
        }
        const uint8_t action = in.ConsumeIntegral<uint8_t>();
        if (action & 1) {
            // Typing into a field, as the response converter writes it back.
            IBM5250_Attr* f = sess.m_screen.FieldAfter(in.ConsumeIntegralInRange<uint32_t>(0, 1919));
            if (f) {
                const uint32_t limit = f->Next() ? f->Next()->position : 1920u;
                for (uint32_t p = f->position + 1; p < limit && in.remaining_bytes() > 0 && (action & 2); ++p) {
                    sess.m_screen.Plane(0)[p] = in.ConsumeIntegral<uint8_t>();
                }
                f->SetMdt(true);
                sess.m_status |= Sess5250::ST_MASTER_MDT;
            }
        }
        if (action & 4) {
            sess.ResetWec();
        }
        sess.m_screen.SetCursor(in.ConsumeIntegralInRange<uint32_t>(0, 1919));
        sess.OnFromVorn(in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegralInRange<uint32_t>(0, 40));
        CheckScreen(sess);
    }
    return 0;
}
