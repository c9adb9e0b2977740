/*
 * Provides the helpers SSH code builds on: logging, allocation and bounded text functions, pattern
 * matching, a check for suspicious repeats in protocol-1 ciphertext, and a random generator. Log
 * calls format their text and hand it to one process-wide sink, which the allocators, the detector
 * and the generator also report through. Failures come back as return values, so callers have to
 * test them. The detector keeps its hash table between packets in the object passed to it, while
 * the generator is a single state for the process behind a mutex. A generator that could not be
 * keyed yields zeros, so ask arc4random_ok before relying on its words.
 */
#include "OpenApps/OpenSsh/SshSupport.h"
#include "foundation/util/SecureWipe.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// ---------------------------------------------------------------------------------------------------------
// Logging

static std::atomic<SshLogSink> g_logSink{nullptr};

void ssh_log_set_sink(SshLogSink sink) { g_logSink.store(sink); }

void ssh_logv(int level, const char* fmt, va_list ap)
{
    // Loaded once into a local, so a sink cleared by another thread between the test and the call
    // cannot turn into a null call. The old sink may still get one last line after being replaced.
    SshLogSink sink = g_logSink.load();
    if (!sink) return;
    char line[1024];
    // Longer messages are cut to 1023 characters plus the terminator.
    vsnprintf(line, sizeof line, fmt, ap);
    sink(level, line);
}

// Variable arguments cannot be passed on directly, so each generated function captures them in a
// va_list for ssh_logv.
#define SSH_LOG_FN(name, level)            \
    void name(const char* fmt, ...)        \
    {                                      \
        va_list ap;                        \
        va_start(ap, fmt);                 \
        ssh_logv(level, fmt, ap);          \
        va_end(ap);                        \
    }
SSH_LOG_FN(ssh_log0, 0)
SSH_LOG_FN(ssh_log1, 1)
SSH_LOG_FN(ssh_log2, 2)
SSH_LOG_FN(ssh_log3, 3)

// ---------------------------------------------------------------------------------------------------------
// Allocation and texts

void* xmalloc(size_t size)
{
    // A zero size is refused with null, so null does not always mean that memory ran out.
    if (size == 0) {
        ssh_log0("xmalloc: zero size");
        return nullptr;
    }
    void* p = malloc(size);
    if (!p) ssh_log0("xmalloc: out of memory (allocating %lu bytes)", (unsigned long)size);
    return p;
}

// On every null return the old block is still allocated and still the caller's, so keep the old
// pointer until the result is tested.
void* xrealloc(void* ptr, size_t size)
{
    if (size == 0) {
        ssh_log0("xrealloc: zero size");
        return nullptr;
    }
    void* p = ptr ? realloc(ptr, size) : malloc(size);
    if (!p) ssh_log0("xrealloc: out of memory (new_size %lu bytes)", (unsigned long)size);
    return p;
}

void xfree(void* ptr)
{
    if (!ptr) {
        ssh_log0("xfree: NULL pointer given as argument");
        return;
    }
    free(ptr);
}

char* xstrdup(const char* text)
{
    size_t len = strlen(text) + 1;
    char* p = (char*)xmalloc(len);
    if (p) ssh_strlcpy(p, text, len);
    return p;
}

// Returns the full length of src, so a result of at least size means the text was cut: "hello"
// into 4 bytes stores "hel" and returns 5. With size 0 nothing is written. The buffers must not
// overlap because of memcpy.
size_t ssh_strlcpy(char* dst, const char* src, size_t size)
{
    size_t len = strlen(src);
    if (size) {
        size_t n = len < size - 1 ? len : size - 1;
        memcpy(dst, src, n);
        dst[n] = 0;
    }
    return len;
}

size_t ssh_strlcat(char* dst, const char* src, size_t size)
{
    size_t have = strnlen(dst, size);
    // No terminator within size: dst is left alone, and the result is at least size, which reads
    // as truncation.
    if (have == size) return size + strlen(src);
    return have + ssh_strlcpy(dst + have, src, size - have);
}

// Cuts the text in place and moves the cursor past the delimiter. Adjacent delimiters give empty
// fields: "a,,b" with "," yields "a", "", "b", then null.
char* ssh_strsep(char** cursor, const char* delims)
{
    char* s = *cursor;
    if (!s) return nullptr;
    char* p = s + strcspn(s, delims);
    if (*p) {
        *p = 0;
        *cursor = p + 1;
    } else {
        *cursor = nullptr;
    }
    return s;
}

// ---------------------------------------------------------------------------------------------------------
// Patterns

bool match_pattern(const char* s, const char* pattern)
{
    for (;;) {
        if (!*pattern) return !*s;
        if (*pattern == '*') {
            pattern++;
            if (!*pattern) return true;
            // With a literal after the star, only positions holding that character are worth a
            // recursive try. For "a*c" on "abcbc" the first 'c' fails because "bc" is left over,
            // and the second one matches.
            if (*pattern != '?' && *pattern != '*') {
                for (; *s; s++)
                    if (*s == *pattern && match_pattern(s + 1, pattern + 1)) return true;
                return false;
            }
            for (; *s; s++)
                if (match_pattern(s, pattern)) return true;
            return false;
        }
        if (!*s) return false;
        if (*pattern != '?' && *pattern != *s) return false;
        s++;
        pattern++;
    }
}

// Returns 1 for a match, 0 for none and -1 as soon as a negated pattern matches, wherever it
// stands: "bad" against "*,!bad" gives -1. The list is bounded by len and needs no terminator.
// Folding lowers the patterns only, so text must already be in lower case.
int match_pattern_list(const char* text, const char* list, unsigned len, int foldcase)
{
    char sub[1024];
    int got = 0;
    unsigned i = 0;
    while (i < len) {
        bool negated = false;
        if (list[i] == '!') {
            negated = true;
            i++;
        }
        unsigned n = 0;
        for (; i < len && list[i] != ','; n++, i++) {
            if (n >= sizeof sub - 1) return 0; // a single pattern this long is not accepted
            sub[n] = (foldcase && isupper((unsigned char)list[i])) ? (char)tolower((unsigned char)list[i]) : list[i];
        }
        if (i < len && list[i] == ',') i++;
        sub[n] = 0;
        if (match_pattern(text, sub)) {
            if (negated) return -1;
            got = 1;
        }
    }
    return got;
}

// ---------------------------------------------------------------------------------------------------------
// Protocol-1 CRC and the CRC-compensation attack detector

namespace {
// The standard table of the reflected polynomial, built by the compiler: constant, so every engine on every
// thread reads it without a lock.
struct CrcTable {
    uint32_t entry[256];
    constexpr CrcTable() : entry()
    {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            // One step per bit, lowest bit first. For n = 128, seven shifts bring the bit down to
            // 1 and the eighth step leaves 0xEDB88320.
            for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[n] = c;
        }
    }
};
constexpr CrcTable kCrcTable;
} // namespace

// Starts at 0 and does not invert the result, unlike the common zlib CRC-32, so the two values are
// not interchangeable.
uint32_t ssh_crc32(const unsigned char* data, unsigned len)
{
    uint32_t crc = 0;
    for (unsigned i = 0; i < len; i++) crc = kCrcTable.entry[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return crc;
}

namespace {
const unsigned kBlock = 8;
// The table's memset with 0xFF bytes produces this value. Both markers stay clear of real block
// numbers, which end at 32767 for the largest accepted packet.
const uint16_t kUnused = 0xFFFF;
const uint16_t kIvSlot = 0xFFFE;
const uint64_t kMaxCheckWork = 1u << 21;  // block comparisons spent on the check for one packet

uint32_t Get32(const unsigned char* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// Mixing the accumulator into the word first gives the same result as continuing the CRC over the
// value's four bytes, lowest byte first.
void CrcFeed(uint32_t* acc, uint32_t value)
{
    uint32_t v = value ^ *acc;
    unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
    *acc = ssh_crc32(b, 4);
}

// Feeds a 1 for each block equal to s and a 0 for the others, each followed by a zero word, with a
// matching IV counted ahead of the packet. A final CRC of zero means the repeats are placed so
// that they cancel out in the CRC.
bool CheckCrc(const unsigned char* s, const unsigned char* buf, uint32_t len, const unsigned char* iv)
{
    uint32_t crc = 0;
    if (iv && memcmp(s, iv, kBlock) == 0) {
        CrcFeed(&crc, 1);
        CrcFeed(&crc, 0);
    }
    for (const unsigned char* c = buf; c < buf + len; c += kBlock) {
        CrcFeed(&crc, memcmp(s, c, kBlock) == 0 ? 1 : 0);
        CrcFeed(&crc, 0);
    }
    return crc == 0;
}
} // namespace

// Uses free and not xfree, since the table is null until the first packet is checked and xfree
// would log that.
SshAttackDetector::~SshAttackDetector() { free(m_table); }

// Returns 1 when the packet must be refused, which includes a bad length and a failed allocation,
// and 0 otherwise. The iv may be null.
int detect_attack(SshAttackDetector* detector, const unsigned char* buf, uint32_t len, const unsigned char* iv)
{
    if (len > 262144 || len % kBlock != 0) {
        ssh_log0("detect_attack: bad length %d", (int)len);
        return 1;
    }
    // At least 1.5 slots per block keep probe chains short and guarantee a free slot to end them.
    // Slots are picked by masking with size - 1, so the size must be a power of two, which growing
    // by four preserves. The largest packet has 32768 blocks and needs 49152 slots, so a
    // 16384-slot table would grow to 65536.
    uint32_t need = detector->m_size;
    while (need < (len / kBlock) * 3 / 2) need <<= 2;
    if (!detector->m_table) {
        ssh_log0("Installing crc compensation attack detector.");
        detector->m_table = (uint16_t*)xmalloc(need * sizeof(uint16_t));
        if (!detector->m_table) return 1;
        detector->m_size = need;
    } else if (need > detector->m_size) {
        uint16_t* t = (uint16_t*)xrealloc(detector->m_table, need * sizeof(uint16_t));
        if (!t) return 1;
        detector->m_table = t;
        detector->m_size = need;
    }
    // Up to seven blocks are compared pairwise, which saves clearing the whole table for a small
    // packet.
    if (len <= 7 * kBlock) {
        for (const unsigned char* c = buf; c < buf + len; c += kBlock) {
            if (iv && memcmp(c, iv, kBlock) == 0) {
                if (CheckCrc(c, buf, len, iv)) return 1;
                break;
            }
            for (const unsigned char* d = buf; d < c; d += kBlock) {
                if (memcmp(c, d, kBlock) == 0) {
                    if (CheckCrc(c, buf, len, iv)) return 1;
                    break;
                }
            }
        }
        return 0;
    }
    uint32_t n = detector->m_size;
    uint16_t* h = detector->m_table;
    memset(h, 0xFF, n * sizeof(uint16_t));
    if (iv) h[Get32(iv) & (n - 1)] = kIvSlot;
    uint32_t j = 0;
    uint32_t same = 0;
    for (const unsigned char* c = buf; c < buf + len; c += kBlock, j++) {
        uint32_t i;
        // Equal blocks start at the same slot, so probing up to the first unused one finds an
        // earlier equal block if there is one.
        for (i = Get32(c) & (n - 1); h[i] != kUnused; i = (i + 1) & (n - 1)) {
            const unsigned char* other = h[i] == kIvSlot ? iv : buf + (uint32_t)h[i] * kBlock;
            if (memcmp(c, other, kBlock) == 0) {
                // Each match runs the check over the whole packet: a packet of one block repeated would
                // cost blocks * blocks comparisons, many seconds for one large packet. Ciphertext never
                // repeats blocks that often, so past a bounded amount of checking the packet is refused.
                if ((uint64_t)++same * (len / kBlock) > kMaxCheckWork) return 1;
                if (CheckCrc(c, buf, len, iv)) return 1;
                break;
            }
        }
        // Either fills the free slot or, after a match, replaces the entry with the newer equal
        // block, so the chain stays intact.
        h[i] = (uint16_t)j;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Random generator: RC4 keyed with 20 bytes of the library's random source, the first 260 bytes dropped.

namespace {
struct Rc4 {
    unsigned char s[256];
    // Both indexes rely on unsigned char wrapping at 256 to stay inside s.
    unsigned char i, j;
};
// One generator for every engine of the process; engines run on their owners' threads, so each use holds
// the lock. Nothing under it waits for anything but the library's random source.
std::mutex g_rc4Lock;
Rc4 g_rc4;          // guarded by g_rc4Lock
int32_t g_budget = 0;  // guarded by g_rc4Lock
bool g_keyed = false;  // guarded by g_rc4Lock

void Rc4Key(Rc4* r, const unsigned char* key, unsigned len)
{
    for (int n = 0; n < 256; n++) r->s[n] = (unsigned char)n;
    unsigned char j = 0;
    for (int n = 0; n < 256; n++) {
        j = (unsigned char)(j + r->s[n] + key[n % len]);
        unsigned char t = r->s[n];
        r->s[n] = r->s[j];
        r->s[j] = t;
    }
    r->i = r->j = 0;
}

unsigned char Rc4Byte(Rc4* r)
{
    r->i++;
    r->j = (unsigned char)(r->j + r->s[r->i]);
    unsigned char t = r->s[r->i];
    r->s[r->i] = r->s[r->j];
    r->s[r->j] = t;
    return r->s[(unsigned char)(r->s[r->i] + r->s[r->j])];
}

// The caller must hold g_rc4Lock, which is not recursive, so nothing here may call the public
// arc4random functions.
void StirLocked()
{
    unsigned char rnd[20];
    if (RAND_bytes(rnd, sizeof rnd) <= 0) {
        ssh_log0("Couldn't obtain random bytes (error %ld)", (long)ERR_get_error());
        // Never go on from an unkeyed or predictable state.
        g_keyed = false;
        g_budget = 0;
        return;
    }
    Rc4Key(&g_rc4, rnd, sizeof rnd);
    for (int n = 0; n < 13 * 20; n++) (void)Rc4Byte(&g_rc4);
    // Anyone holding the seed could recompute the whole stream, so it does not stay on the stack.
    SecureWipe(rnd, sizeof rnd);
    g_keyed = true;
    // Allows 16,777,216 bytes, or 4,194,304 words, before WordLocked keys the generator afresh.
    g_budget = 0x1000000;
}

uint32_t WordLocked()
{
    if (g_budget <= 0 || !g_keyed) StirLocked();
    // Zero is also a legitimate random word, so only arc4random_ok can tell a failed keying apart.
    if (!g_keyed) return 0;
    uint32_t w = 0;
    for (int n = 0; n < 4; n++) w |= (uint32_t)Rc4Byte(&g_rc4) << (8 * n);
    g_budget -= 4;
    return w;
}
} // namespace

void arc4random_stir()
{
    std::lock_guard<std::mutex> hold(g_rc4Lock);
    StirLocked();
}

uint32_t arc4random()
{
    std::lock_guard<std::mutex> hold(g_rc4Lock);
    return WordLocked();
}

bool arc4random_ok()
{
    std::lock_guard<std::mutex> hold(g_rc4Lock);
    // Keys only when needed, so asking again is cheap and, after a failure, tries the random
    // source once more.
    if (!g_keyed) StirLocked();
    return g_keyed;
}

void arc4random_bytes(unsigned char* out, size_t len)
{
    // One lock for the whole run: the words of one request come from the generator in one piece.
    std::lock_guard<std::mutex> hold(g_rc4Lock);
    uint32_t w = 0;
    for (size_t i = 0; i < len; i++) {
        // Each word is used from its lowest byte up, which keeps the generator's byte order. A
        // request for 6 bytes draws two words and drops the last two bytes.
        if (i % 4 == 0) w = WordLocked();
        out[i] = (unsigned char)w;
        w >>= 8;
    }
}
