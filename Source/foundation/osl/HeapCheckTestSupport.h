// Heap checks for the test programs: every heap of the process is validated, and a damaged heap is named and its
// damaged blocks printed.
//
// The platform's heap warnings (the test programs run with them) turn its tail and free checking on: a freed
// block is filled with 0xFEEEFEEE and held back a while before it is used again, and 8 bytes of 0xAB follow
// what each block in use was asked for, so a write into a freed block or past a block's end is found by a
// validation. Its free marks and fills a block partly outside the heap's lock, though: a validation made
// while another thread frees can find a block half filled and report it overwritten, in a program that never
// wrote into freed memory (a program of two threads that only free their own blocks shows it every few hundred
// checks). So a validation that fails is made again a few times over some milliseconds, the heap's lock held
// throughout: the part of a free made without the lock is done by then, and the rest waits for the lock, while
// a real write into a freed block stays (HeapCheck_test shows both).
#pragma once

#include <windows.h>

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace osltest {

// Whether [address, address + length) is committed, readable memory; the last readable region found is kept
// in the caller's cache (a walk asks about millions of blocks, nearly all in one region).
struct ReadableRegion {
    const char* from = nullptr;
    const char* to = nullptr;
};

inline bool Readable(const void* address, size_t length, ReadableRegion& cache)
{
    const char* at = static_cast<const char*>(address);
    const char* const end = at + length;
    if (at >= cache.from && end <= cache.to)
        return true;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(at, &info, sizeof info) != sizeof info || info.State != MEM_COMMIT ||
            (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0)
            return false;
        const char* const regionEnd = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        if (at == address && end <= regionEnd) {
            cache.from = static_cast<const char*>(info.BaseAddress);
            cache.to = regionEnd;
        }
        at = regionEnd;
    }
    return true;
}

// The module a word points into and the offset in it ("olv_pmgr_tests.exe+0x1234"), or nothing.
inline std::string ModuleOffset(DWORD word)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(word)), &module))
        return {};
    char path[MAX_PATH] = "";
    GetModuleFileNameA(module, path, sizeof path);
    const char* name = std::strrchr(path, '\\') != nullptr ? std::strrchr(path, '\\') + 1 : path;
    char text[MAX_PATH + 16];
    std::snprintf(text, sizeof text, "%s+0x%lx", name,
                  static_cast<unsigned long>(word - reinterpret_cast<uintptr_t>(module)));
    return text;
}

// The damaged blocks of a heap, printed on the standard error. The platform's heap warnings turn its free
// checking on: a freed block is filled with 0xFEEEFEEE and held back a while before it is used again (its
// header then says so), so every other word in such a block was written after the free; each is printed with
// its offset, and a word that points into a module (the program's code and tables, a class's table of virtual
// functions) with the module and the offset in it. A block whose header is of no kind the heap makes is
// printed with its header and the end of the block before it, and a block in use whose tail past the size
// asked for is no longer the heap's filler with its last bytes. The header is the platform's: a 16-bit size in
// units of 8 bytes first, a 16-bit kind last. The caller holds the heap's lock: other threads free all the
// time, and a held-back block soon goes back to the free lists, filled anew.
inline int PrintDamagedBlocks(HANDLE heap)
{
    constexpr DWORD kFreeFill = 0xFEEEFEEE;
    constexpr DWORD kInUse = 0x5355;
    constexpr DWORD kHeldBack = 0xDEAD;
    constexpr DWORD kLarge = 0x614C;
    PROCESS_HEAP_ENTRY entry{};
    ReadableRegion cache;
    const DWORD* previousEnd = nullptr;
    int reported = 0;
    while (reported < 8 && HeapWalk(heap, &entry)) {
        if (!(entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)) {
            previousEnd = nullptr;
            continue;
        }
        const DWORD* header = static_cast<const DWORD*>(entry.lpData) - 2;
        if (!Readable(header, 8, cache)) {
            previousEnd = nullptr;
            continue;
        }
        const DWORD kind = header[1] >> 16;
        const size_t blockSize = (header[0] & 0xFFFF) * 8u;
        if (kind == kHeldBack && blockSize > 8 && Readable(entry.lpData, blockSize - 8, cache)) {
            const DWORD* words = static_cast<const DWORD*>(entry.lpData);
            const size_t count = (blockSize - 8) / sizeof(DWORD);
            size_t written = 0;
            for (size_t i = 0; i < count; ++i)
                written += words[i] != kFreeFill;
            if (written != 0) {
                ++reported;
                std::fprintf(stderr, "heap %p: the freed block at %p (%lu bytes) was written after its free, %lu words:\n",
                             heap, entry.lpData, static_cast<unsigned long>(blockSize - 8),
                             static_cast<unsigned long>(written));
                int shown = 0;
                for (size_t i = 0; i < count && shown < 32; ++i) {
                    if (words[i] == kFreeFill)
                        continue;
                    ++shown;
                    const std::string module = ModuleOffset(words[i]);
                    std::fprintf(stderr, "  +0x%04lx: 0x%08lx%s%s\n", static_cast<unsigned long>(i * sizeof(DWORD)),
                                 static_cast<unsigned long>(words[i]), module.empty() ? "" : "  ", module.c_str());
                }
            }
        } else if (kind == kInUse && blockSize > 8 && Readable(entry.lpData, blockSize - 8, cache)) {
            // Right past the end of what was asked for the heap keeps 8 bytes of 0xAB.
            const size_t tail = (header[0] >> 24) & 0xFF;
            const unsigned char* bytes = static_cast<const unsigned char*>(entry.lpData);
            const size_t used = blockSize - 8 >= tail ? blockSize - 8 - tail : 0;
            const size_t filler = used + (tail < 8 ? tail : 8);
            size_t written = 0;
            for (size_t i = used; i < filler; ++i)
                written += bytes[i] != 0xAB;
            if (written != 0) {
                ++reported;
                std::fprintf(stderr, "heap %p: the block at %p (%lu bytes) was written past its end:", heap,
                             entry.lpData, static_cast<unsigned long>(used));
                for (size_t i = used >= 32 ? used - 32 : 0; i < filler; ++i)
                    std::fprintf(stderr, "%s%02x", i == used ? " | " : " ", bytes[i]);
                std::fprintf(stderr, "\n");
            }
        } else if (kind != kInUse && kind != kHeldBack && kind != kLarge) {
            ++reported;
            std::fprintf(stderr, "heap %p: the block at %p has a damaged header: 0x%08lx 0x%08lx\n", heap, entry.lpData,
                         static_cast<unsigned long>(header[0]), static_cast<unsigned long>(header[1]));
            if (previousEnd != nullptr && Readable(previousEnd - 8, 32, cache))
                for (int i = -8; i < 0; ++i) {
                    const std::string module = ModuleOffset(previousEnd[i]);
                    std::fprintf(stderr, "  the block before, its end -0x%02x: 0x%08lx%s%s\n", -i * 4,
                                 static_cast<unsigned long>(previousEnd[i]), module.empty() ? "" : "  ",
                                 module.c_str());
                }
            break;  // the walk follows the sizes in the headers: past a damaged one it is lost
        }
        previousEnd = kind == kLarge ? nullptr : header + blockSize / sizeof(DWORD);
    }
    std::fflush(stderr);
    return reported;
}

// Every heap of the process is whole (the C library's heap among them). A damaged heap is named: its place in
// the process's list, its handle and flags, and whether it is the process heap or the C library's; the
// platform's own heap errors (on the standard error) say which block is bad and how, and the damaged blocks
// are printed (PrintDamagedBlocks).
inline ::testing::AssertionResult HeapsAreWhole()
{
    constexpr int kLooks = 10;      // a failure counts only when it is seen on every look
    constexpr DWORD kGapMs = 2;
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    const HANDLE processHeap = GetProcessHeap();
    const HANDLE crtHeap = reinterpret_cast<HANDLE>(_get_heap_handle());
    for (DWORD i = 0; i < count && i < 64; ++i) {
        if (!HeapLock(heaps[i]))
            return ::testing::AssertionFailure() << "heap " << i << " cannot be locked";
        bool whole = HeapValidate(heaps[i], 0, nullptr);
        for (int look = 1; !whole && look < kLooks; ++look) {
            Sleep(kGapMs);
            whole = HeapValidate(heaps[i], 0, nullptr);
        }
        if (!whole)
            PrintDamagedBlocks(heaps[i]);
        HeapUnlock(heaps[i]);
        if (whole)
            continue;
        // The heap's flags word sits where the system's heap header keeps it (HEAP_NO_SERIALIZE is bit 0).
        const DWORD flags = *reinterpret_cast<const DWORD*>(static_cast<const char*>(heaps[i]) + 0x40);
        char what[160];
        std::snprintf(what, sizeof what, "heap %lu of %lu (%p, flags %#lx, %s) is damaged",
                      static_cast<unsigned long>(i), static_cast<unsigned long>(count), heaps[i],
                      static_cast<unsigned long>(flags),
                      heaps[i] == processHeap ? "the process heap"
                      : heaps[i] == crtHeap   ? "the C library's heap"
                                              : "neither the process heap nor the C library's");
        return ::testing::AssertionFailure() << what;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace osltest
