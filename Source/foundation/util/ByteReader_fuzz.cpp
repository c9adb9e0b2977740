// Fuzz target: the bounded reader and the sticky writer of outside data. Random field reads over random bytes
// are written back field by field into a buffer of exactly the bytes read: while the reader is good the
// writer must reproduce them; once the reader fails it stays failed, takes nothing more and yields nothing.
#include "foundation/util/ByteReader.h"
#include "foundation/util/ByteWriter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <vector>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    std::vector<uint8_t> program = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
    const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();
    // An exact-size copy, so a read past the end is caught.
    std::unique_ptr<uint8_t[]> held(bytes.empty() ? nullptr : new uint8_t[bytes.size()]);
    if (!bytes.empty())
        std::memcpy(held.get(), bytes.data(), bytes.size());

    ByteReader reader(held.get(), bytes.size());
    std::unique_ptr<uint8_t[]> out(new uint8_t[bytes.size() + 1]);
    ByteWriter writer(out.get(), bytes.size());
    FuzzedDataProvider ops(program.data(), program.size());
    while (ops.remaining_bytes() > 0) {
        const bool wasFailed = reader.Failed();
        const size_t before = reader.Position();
        const int op = ops.ConsumeIntegralInRange<int>(0, 6);
        const size_t n = ops.ConsumeIntegralInRange<size_t>(0, 300);
        bool ok;
        switch (op) {
        case 0: {
            const uint8_t v = reader.U8();
            ok = !reader.Failed();
            FUZZ_CHECK(ok || v == 0);
            if (ok)
                FUZZ_CHECK(writer.U8(v));
            break;
        }
        case 1: {
            const uint16_t v = reader.U16();
            ok = !reader.Failed();
            FUZZ_CHECK(ok || v == 0);
            if (ok)
                FUZZ_CHECK(writer.U16(v));
            break;
        }
        case 2: {
            const uint32_t v = reader.U32();
            ok = !reader.Failed();
            FUZZ_CHECK(ok || v == 0);
            if (ok)
                FUZZ_CHECK(writer.U32(v));
            break;
        }
        case 3: {
            const uint8_t* p = reader.Bytes(n);
            ok = p != nullptr;
            FUZZ_CHECK(ok == !reader.Failed());
            if (ok)
                FUZZ_CHECK(writer.Bytes(p, n));
            break;
        }
        case 4: {
            std::vector<uint8_t> copy(n + 1, 0xA5);
            ok = reader.Copy(copy.data(), n);
            FUZZ_CHECK(ok == !reader.Failed());
            if (ok)
                FUZZ_CHECK(writer.Bytes(copy.data(), n));
            else
                FUZZ_CHECK(copy[0] == 0xA5);  // left as it was
            break;
        }
        case 5: {
            uint32_t length = 7;
            const uint8_t* p = reader.String(&length, static_cast<uint32_t>(n));
            ok = p != nullptr;
            FUZZ_CHECK(ok == !reader.Failed());
            FUZZ_CHECK(ok || length == 0);
            if (ok)
                FUZZ_CHECK(length <= n && writer.String(p, length));
            break;
        }
        default: {
            const bool has = reader.Has(n);
            FUZZ_CHECK(reader.Failed() == wasFailed && reader.Position() == before);  // Has takes nothing
            ok = reader.Skip(n);
            FUZZ_CHECK(ok == has);
            if (ok)
                FUZZ_CHECK(writer.Bytes(held.get() + before, n));
            break;
        }
        }
        if (wasFailed)
            FUZZ_CHECK(!ok && reader.Failed());
        if (!ok)
            FUZZ_CHECK(reader.Position() == before && reader.Remaining() == 0);
        else
            FUZZ_CHECK(reader.Position() > before || n == 0 || op == 5);
    }
    FUZZ_CHECK(!writer.Failed());
    FUZZ_CHECK(writer.Length() == reader.Position());
    if (reader.Position())
        FUZZ_CHECK(std::memcmp(out.get(), held.get(), reader.Position()) == 0);
    // The writer is sticky too: one field past its room fails it for good.
    if (writer.Room() == 0 && !writer.U8(1))
        FUZZ_CHECK(writer.Failed() && !writer.Bytes("", 0) && !writer.Fill(0, 0));
    return 0;
}
