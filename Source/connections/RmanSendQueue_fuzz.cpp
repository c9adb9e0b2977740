// Fuzz target: the bounded queue that keeps a protocol's unsent bytes. Any sequence of appends, partial sends
// and clears must keep exactly the bytes a plain byte string keeps, in order; a refused append keeps nothing;
// and the bytes that leave the queue (a typed password, a login answer) are wiped where they lay.
#include "connections/RmanSendQueue.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    RmanSendQueue queue;
    std::string expected;
    uint8_t fill = 1;
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
        case 1: {
            // Lengths around the capacity, so the queue fills, refuses and moves its bytes to the front.
            const uint32_t length = in.ConsumeIntegralInRange<int>(0, 7) != 0
                                        ? in.ConsumeIntegralInRange<uint32_t>(0, 300)
                                        : in.ConsumeIntegralInRange<uint32_t>(0, RmanSendQueue::CAPACITY);
            const std::vector<uint8_t> bytes(length, fill++ | 1);  // never 0, so a wipe shows
            const oslStatus r = queue.Append(bytes.data(), length);
            if (length <= RmanSendQueue::CAPACITY - expected.size()) {
                FUZZ_CHECK(r == OSL_OK);
                expected.append(bytes.begin(), bytes.end());
            } else {
                FUZZ_CHECK(r == OSL_OUT_OF_SPACE);
            }
            break;
        }
        case 2: {
            const uint32_t n = in.ConsumeIntegralInRange<uint32_t>(0, static_cast<uint32_t>(expected.size()) + 10);
            const uint8_t* gone = queue.Data();
            const size_t taken = n < expected.size() ? n : expected.size();
            queue.Consume(n);
            expected.erase(0, taken);
            for (size_t i = 0; gone && i < taken; ++i)
                FUZZ_CHECK(gone[i] == 0);
            break;
        }
        default:
            queue.Clear();
            expected.clear();
            break;
        }
        FUZZ_CHECK(queue.Length() == expected.size());
        FUZZ_CHECK(queue.Room() == RmanSendQueue::CAPACITY - expected.size());
        FUZZ_CHECK(queue.Empty() == expected.empty());
        if (!expected.empty())
            FUZZ_CHECK(queue.Data()[0] == static_cast<uint8_t>(expected.front()) &&
                       queue.Data()[expected.size() - 1] == static_cast<uint8_t>(expected.back()));
    }
    if (!expected.empty())
        FUZZ_CHECK(std::memcmp(queue.Data(), expected.data(), expected.size()) == 0);
    return 0;
}
