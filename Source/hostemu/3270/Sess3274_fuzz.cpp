// Fuzz target: host records through the 3270 session, cut into random receives, with or without TN3270E and
// in either order table, each followed by an operator key. No record may write outside the planes, leave a
// position outside the buffer, or make a reply longer than the buffer can give; replies to the host are
// checked for their shape.
#include "hostemu/3270/Sess3274.h"
#include "hostemu/3270/Sess3274TestKit.h"

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"

#include <vector>

namespace {

class FuzzLink : public Sess3274Link {
public:
    explicit FuzzLink(uint8_t flags) : m_flags(flags) {}
    int32_t SendToHost(const uint8_t* data, uint32_t length, const uint8_t* secretMask) override
    {
        // The longest reply: AID, cursor, and every position as an attribute order (Read Buffer); the query
        // replies are shorter.
        FUZZ_CHECK(length <= 3u + 2u * 1920u);
        FUZZ_CHECK(data != nullptr || length == 0);
        return (m_flags & 0x40) ? 1 : 0;
    }
    void ReportNewScreen(bool) override {}
    int32_t SendTelnetCommand(uint8_t command) override
    {
        FUZZ_CHECK(command == 243 || command == 244);
        return 0;
    }
    bool IsTN3270E(uint8_t* functions) override
    {
        *functions = (m_flags & 0x20) ? 0x84 : 0x80;
        return m_flags & 0x10;
    }

private:
    uint8_t m_flags;
};

void CheckScreen(Sess3274& sess)
{
    IBM3274_Screen& s = sess.m_screen;
    FUZZ_CHECK(static_cast<int32_t>(s.Size()) == 1920);
    FUZZ_CHECK(s.BufferAddress() < 1920u);
    FUZZ_CHECK(s.CursorOffset() < 1920u);
    FUZZ_CHECK(s.InsertCursor() <= 1920u);
    FUZZ_CHECK(s.Plane(0)[1920] == 0 && s.Plane(1)[1920] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    FuzzReceives receives(in.ConsumeIntegral<uint32_t>(), 64);
    FixedSessionCfg3274 cfg;
    cfg.ipForSysReq = flags & 1;
    cfg.brkForAttn = flags & 2;
    cfg.fujitsu = flags & 4;
    cfg.ignoreNop = flags & 8;
    FuzzLink link(flags);
    Sess3274 sess(1, 1, &cfg, &link);
    FUZZ_CHECK(sess.Status() == 0);
    sess.SetActive(true);
    while (in.remaining_bytes() > 0) {
        // One record: its length, its bytes, then a key.
        const size_t length = in.ConsumeIntegralInRange<size_t>(0, 4096);
        const std::vector<uint8_t> record = in.ConsumeBytes<uint8_t>(length);
        size_t at = 0;
        while (at < record.size()) {
            const size_t n = receives.Next(record.size() - at);
            sess.OnData(record.data() + at, static_cast<uint32_t>(n));
            at += n;
        }
        sess.OnEndOfRecord();
        CheckScreen(sess);
        if (in.remaining_bytes() > 0) {
            const uint8_t aid = in.ConsumeIntegral<uint8_t>();
            sess.m_screen.SetCursor(in.ConsumeIntegralInRange<uint32_t>(0, 1919));
            sess.OnFromVorn(aid);
            CheckScreen(sess);
        }
    }
    return 0;
}
