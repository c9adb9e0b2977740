// The heap check of the test programs: it finds a write into a freed block, and it does not take the
// platform's own frees, made by other threads while it validates, for damage.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "foundation/osl/HeapCheckTestSupport.h"

namespace {

std::atomic<uint64_t> s_frees{0};

// Whether the platform checks freed blocks (its heap warnings turn it on; a program run by hand may lack them).
bool FreeCheckingOn(HANDLE heap)
{
    constexpr DWORD kFreeCheckingEnabled = 0x40;  // HEAP_FREE_CHECKING_ENABLED in the heap's flags word
    return (*reinterpret_cast<const DWORD*>(static_cast<const char*>(heap) + 0x40) & kFreeCheckingEnabled) != 0;
}

TEST(HeapCheck, AWriteIntoAFreedBlockIsFoundAndTheHeapNamed)
{
    HANDLE heap = HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    if (!FreeCheckingOn(heap)) {
        HeapDestroy(heap);
        GTEST_SKIP() << "the platform's free checking is off (run the program with its heap warnings)";
    }
    ASSERT_TRUE(osltest::HeapsAreWhole());
    auto* block = static_cast<volatile DWORD*>(HeapAlloc(heap, 0, 64));
    ASSERT_NE(block, nullptr);
    HeapFree(heap, 0, const_cast<DWORD*>(block));
    block[3] = 0x12345678;  // the freed block is held back, still the heap's memory
    const ::testing::AssertionResult whole = osltest::HeapsAreWhole();
    EXPECT_FALSE(whole);
    EXPECT_NE(std::string(whole.message()).find("is damaged"), std::string::npos) << whole.message();
    HeapDestroy(heap);
    EXPECT_TRUE(osltest::HeapsAreWhole());
}

TEST(HeapCheck, OtherThreadsAllocatingAndFreeingTheirOwnBlocksLeaveTheHeapsWhole)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &stop] {
            unsigned r = 7919u * static_cast<unsigned>(t) + 1;
            void* own[64] = {};
            while (!stop) {
                r = r * 1103515245u + 12345u;
                void*& slot = own[(r >> 8) % 64];
                const size_t size = (r >> 16) % 300 + 1;
                if (t % 2 != 0) {
                    if (slot != nullptr)
                        HeapFree(GetProcessHeap(), 0, slot);
                    slot = HeapAlloc(GetProcessHeap(), 0, size);
                } else {
                    std::free(slot);
                    slot = std::malloc(size);
                }
                if (slot != nullptr)
                    static_cast<volatile char*>(slot)[0] = 1;
                s_frees.fetch_add(1, std::memory_order_relaxed);
            }
            for (void* p : own)
                t % 2 != 0 ? (void)HeapFree(GetProcessHeap(), 0, p) : std::free(p);
        });
    }
    // A single validation made while the others free reports a freed block as overwritten in a few checks of
    // a hundred; the checks go on until the others have freed a good many blocks in between.
    int damaged = 0;
    for (int check = 0; check < 1000 || s_frees.load() < 2000000; ++check)
        damaged += !osltest::HeapsAreWhole();
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(damaged, 0);
}

}  // namespace
