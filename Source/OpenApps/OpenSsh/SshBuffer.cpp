/*
 * Byte queue for building and parsing SSH packets: writers append at m_end, readers take from
 * m_offset, and the bytes between them are the unread content. Writers get their room from
 * AppendSpace, which may move the block. The typed getters read through a ByteReader and pass it
 * to Took, which advances m_offset only if the read succeeded. Errors are not thrown but kept in
 * m_readFailed and m_writeFailed until Clear, Wipe or Free, so a caller can make several calls and
 * check once. Blocks are wiped before they are freed, because they may hold secrets.
 */
#include "OpenApps/OpenSsh/SshBuffer.h"

#include "OpenApps/OpenSsh/SshSupport.h"
#include "foundation/util/ByteWriter.h"
#include "foundation/util/SecureWipe.h"

#include <openssl/bn.h>

#include <cstdlib>
#include <cstring>

namespace {
const uint32_t kInitialSize = 4096;
const uint32_t kMaxAppend = 0x50000;
const uint32_t kMaxAlloc = 0x100000;
const uint32_t kMaxString = 0x40000;
// 8192 bytes are 65536 bits, enough for the largest 16-bit bit count that GetBignum1 can read:
// (65535 + 7) / 8 = 8192.
const int kMaxBignumBytes = 8192;
} // namespace

SshBuffer::SshBuffer() : m_readFailed(false), m_writeFailed(false) { Init(); }

SshBuffer::~SshBuffer() { Free(); }

// Does not release an earlier block, so the caller must have done that. If the allocation fails
// m_alloc is 0, and Grow tries again at the next append.
void SshBuffer::Init()
{
    m_buf = (unsigned char*)xmalloc(kInitialSize);
    m_alloc = m_buf ? kInitialSize : 0;
    m_offset = m_end = 0;
}

void SshBuffer::Free()
{
    if (m_buf) {
        // Wipes the whole allocation, since consumed bytes still lie before m_offset.
        SecureWipe(m_buf, m_alloc);
        free(m_buf);
    }
    m_buf = nullptr;
    m_alloc = m_offset = m_end = 0;
    m_readFailed = false;
    m_writeFailed = false;
}

// Resets the positions and marks but leaves the old bytes in memory. Use Wipe after a secret.
void SshBuffer::Clear()
{
    m_offset = m_end = 0;
    m_readFailed = false;
    m_writeFailed = false;
}

void SshBuffer::Wipe()
{
    if (m_buf) SecureWipe(m_buf, m_alloc);
    Clear();
}

ByteReader SshBuffer::Reader() const
{
    ByteReader reader(Ptr(), Length());
    // An earlier failed read makes this reader fail from the start, so later getters do not pick
    // up bytes from a wrong position.
    if (m_readFailed) reader.Fail();
    return reader;
}

bool SshBuffer::Took(const ByteReader& reader)
{
    if (reader.Failed()) {
        m_readFailed = true;
        return false;
    }
    m_offset += (uint32_t)reader.Position();
    return true;
}

// The returned room already counts as content, so the caller must fill it completely. The pointer
// holds until the next append, which may move the block.
unsigned char* SshBuffer::AppendSpace(uint32_t len)
{
    unsigned char* p = Grow(len);
    if (!p) m_writeFailed = true;
    return p;
}

unsigned char* SshBuffer::Grow(uint32_t len)
{
    if (len > kMaxAppend) {
        ssh_log0("buffer_append_space: len %u not supported", len);
        return nullptr;
    }
    if (!m_buf) Init();
    if (!m_buf) return nullptr;
    if (m_offset == m_end) m_offset = m_end = 0;
    // The comparison keeps at least one byte free: an empty block of 4096 takes 4095 bytes, while
    // 4096 make it grow to 4096 + 4096 + 4096 = 12288.
    while (m_end + len >= m_alloc) {
        if (m_offset > m_alloc / 2) {
            // More than half consumed: compact instead of growing.
            memmove(m_buf, m_buf + m_offset, m_end - m_offset);
            // Example: with alloc 4096, offset 3000, end 4000 and len 200, the 1000 unread bytes
            // move to the front and 1200 fits. The offset is then 0, so the next pass cannot
            // compact again and either ends or grows.
            m_end -= m_offset;
            m_offset = 0;
            continue;
        }
        uint32_t newlen = m_alloc + len + 4096;
        if (newlen > kMaxAlloc) {
            ssh_log0("buffer_append_space: alloc %u not supported", newlen);
            return nullptr;
        }
        // A new block rather than realloc: the old one may hold a secret, and it is wiped before it goes back.
        unsigned char* p = (unsigned char*)xmalloc(newlen);
        // Copies from the start of the block, consumed bytes included, so m_offset and m_end stay
        // valid.
        if (p) memcpy(p, m_buf, m_end);
        SecureWipe(m_buf, m_alloc);
        free(m_buf);
        if (!p) {
            // The old content is already gone, so the buffer starts again empty; AppendSpace sets
            // the write mark.
            Init();
            return nullptr;
        }
        m_buf = p;
        m_alloc = newlen;
    }
    unsigned char* p = m_buf + m_end;
    m_end += len;
    return p;
}

bool SshBuffer::Append(const void* data, uint32_t len)
{
    // With length 0 the data pointer is not touched and may be null.
    if (len == 0) return true;
    unsigned char* p = AppendSpace(len);
    if (!p) return false;
    memcpy(p, data, len);
    return true;
}

bool SshBuffer::Get(void* dst, uint32_t len)
{
    ByteReader r = Reader();
    if (!r.Copy(dst, len)) {
        ssh_log0("buffer_get: trying to get more bytes %d than in buffer %d", (int)len, (int)Length());
    }
    return Took(r);
}

void SshBuffer::Consume(uint32_t len)
{
    if (len > Length()) {
        ssh_log0("buffer_consume: trying to get more bytes than in buffer");
        // Asking for too much empties the buffer but does not set m_readFailed.
        m_offset = m_end = 0;
        return;
    }
    m_offset += len;
}

void SshBuffer::ConsumeEnd(uint32_t len)
{
    if (len > Length()) {
        ssh_log0("buffer_consume_end: trying to get more bytes than in buffer");
        m_offset = m_end = 0;
        return;
    }
    m_end -= len;
}

void SshBuffer::PutByte(unsigned value)
{
    unsigned char* p = AppendSpace(1);
    if (p) ByteWriter(p, 1).U8((uint8_t)value);
}

void SshBuffer::PutInt(uint32_t value)
{
    unsigned char* p = AppendSpace(4);
    if (p) ByteWriter(p, 4).U32(value);
}

void SshBuffer::PutString(const void* data, uint32_t len)
{
    if (len && !data) {
        m_writeFailed = true;
        return;
    }
    // Length and bytes in one piece: a string that does not fit leaves no length behind.
    if (len > kMaxAppend - 4) {
        // The limit is lowered by 4 instead of adding 4 to len, because 4 + 0xFFFFFFFF would wrap
        // to 3 and pass.
        ssh_log0("buffer_append_space: len %u not supported", len);
        m_writeFailed = true;
        return;
    }
    unsigned char* p = AppendSpace(4 + len);
    if (p) ByteWriter(p, 4 + len).String(data, len);
}

void SshBuffer::PutCString(const char* text)
{
    if (!text) {
        ssh_log0("buffer_put_cstring: s == NULL");
        m_writeFailed = true;
        return;
    }
    PutString(text, (uint32_t)strlen(text));
}

void SshBuffer::FailPut()
{
    // The number cannot be written: what was built is cleared, and the mark keeps it from being sent.
    m_offset = m_end = 0;
    m_writeFailed = true;
}

void SshBuffer::PutBignum2(const BIGNUM* value)
{
    if (!value) {
        FailPut();
        return;
    }
    if (BN_is_zero(value)) {
        // Zero is written as a string of length 0.
        PutInt(0);
        return;
    }
    if (BN_is_negative(value)) {
        ssh_log0("buffer_put_bignum2: negative numbers not supported");
        FailPut();
        return;
    }
    // One byte more than the number needs, for a leading zero.
    int bytes = BN_num_bytes(value) + 1;
    if (bytes < 2) {
        ssh_log0("buffer_put_bignum2: BN too small");
        FailPut();
        return;
    }
    unsigned char* buf = (unsigned char*)xmalloc(bytes);
    if (!buf) {
        FailPut();
        return;
    }
    buf[0] = 0;
    int oi = BN_bn2bin(value, buf + 1);
    if (oi != bytes - 1) {
        ssh_log0("buffer_put_bignum2: BN_bn2bin() failed: oi %d != bin_size %d", oi, bytes);
        free(buf);
        FailPut();
        return;
    }
    // A set top bit would read as a negative number, so the leading zero is kept: 0x80 goes out as
    // length 2, 00 80. For 0x7f it is skipped, giving length 1, 7f.
    int hasnohigh = (buf[1] & 0x80) ? 0 : 1;
    PutString(buf + hasnohigh, bytes - hasnohigh);
    SecureWipe(buf, bytes);
    free(buf);
}

// Writes a 16-bit count of bits and then the magnitude, without a sign byte. 0x1FF has 9 bits, so
// (9 + 7) / 8 = 2 bytes follow: 00 09 01 ff.
void SshBuffer::PutBignum1(const BIGNUM* value)
{
    if (!value) {
        FailPut();
        return;
    }
    int bits = BN_num_bits(value);
    int bin_size = (bits + 7) / 8;
    if (bits > 0xFFFF) {
        // The count of bits is 16 bits wide on the wire.
        ssh_log0("buffer_put_bignum: BN too large (%d bits)", bits);
        FailPut();
        return;
    }
    // Zero needs no bytes, but malloc(0) may return null, which would look like a lack of memory.
    unsigned char* buf = (unsigned char*)malloc(bin_size ? bin_size : 1);
    if (!buf) {
        ssh_log0("xmalloc: out of memory (allocating %lu bytes)", (unsigned long)bin_size);
        FailPut();
        return;
    }
    int oi = BN_bn2bin(value, buf);
    if (oi != bin_size) {
        ssh_log0("buffer_put_bignum: BN_bn2bin() failed: oi %d != bin_size %d", oi, bin_size);
        free(buf);
        FailPut();
        return;
    }
    unsigned char* p = AppendSpace(2 + (uint32_t)oi);
    if (p) {
        ByteWriter w(p, 2 + (size_t)oi);
        w.U16((uint16_t)bits);
        w.Bytes(buf, (size_t)oi);
    }
    SecureWipe(buf, bin_size);
    free(buf);
}

unsigned SshBuffer::GetByte()
{
    ByteReader r = Reader();
    unsigned value = r.U8();
    if (r.Failed()) ssh_log0("buffer_get: trying to get more bytes %d than in buffer %d", 1, (int)Length());
    // A failed read gives 0, which a real byte can also be; m_readFailed tells them apart.
    return Took(r) ? value : 0;
}

uint32_t SshBuffer::GetInt()
{
    ByteReader r = Reader();
    uint32_t value = r.U32();
    if (r.Failed()) ssh_log0("buffer_get: trying to get more bytes %d than in buffer %d", 4, (int)Length());
    return Took(r) ? value : 0;
}

// Returns a copy that the caller must free. A zero byte is added behind it for use as a C string
// and is not counted in lenp.
unsigned char* SshBuffer::GetString(uint32_t* lenp)
{
    if (lenp) *lenp = 0;
    ByteReader r = Reader();
    // A second reader looks at the length first, so that a bad one is refused before r has moved.
    ByteReader peek = r;
    uint32_t announced = peek.U32();
    if (peek.Failed()) {
        ssh_log0("buffer_get: trying to get more bytes %d than in buffer %d", 4, (int)Length());
        Took(peek);
        return nullptr;
    }
    if (announced > kMaxString) {
        ssh_log0("buffer_get_string: bad string length %u", announced);
        m_readFailed = true;
        return nullptr;
    }
    uint32_t len = 0;
    const uint8_t* bytes = r.String(&len, kMaxString);
    if (!bytes) {
        ssh_log0("buffer_get: trying to get more bytes %d than in buffer %d", (int)announced, (int)Length() - 4);
        Took(r);
        return nullptr;
    }
    unsigned char* value = (unsigned char*)malloc(len + 1);
    if (!value) {
        ssh_log0("xmalloc: out of memory (allocating %lu bytes)", (unsigned long)len + 1);
        Took(r);
        return nullptr;
    }
    if (len) memcpy(value, bytes, len);
    value[len] = 0;
    Took(r);
    if (lenp) *lenp = len;
    return value;
}

void SshBuffer::GetBignum2(BIGNUM* value)
{
    uint32_t len = 0;
    if (!Reader().Has(4)) {
        ssh_log0("buffer_get_bignum2: no string found");
        m_readFailed = true;
        BN_zero(value);
        return;
    }
    unsigned char* bin = GetString(&len);
    if (!bin) {
        ssh_log0("buffer_get_bignum2: no string found");
        BN_zero(value);
        return;
    }
    // A set top bit means a negative number, which is refused; this is the counterpart of the
    // leading zero in PutBignum2.
    if (len > 0 && (bin[0] & 0x80)) {
        ssh_log0("buffer_get_bignum2: negative numbers not supported");
        BN_zero(value);
    } else if (len > (uint32_t)kMaxBignumBytes) {
        ssh_log0("buffer_get_bignum2: cannot handle BN of size %d", (int)len);
        BN_zero(value);
    } else {
        BN_bin2bn(bin, (int)len, value);
    }
    // The copy may hold a secret number, so it is wiped before it is freed.
    SecureWipe(bin, len);
    free(bin);
}

void SshBuffer::GetBignum1(BIGNUM* value)
{
    ByteReader r = Reader();
    unsigned bits = r.U16();
    if (r.Failed()) {
        ssh_log0("buffer_get_bignum: input buffer too small");
        m_readFailed = true;
        BN_zero(value);
        return;
    }
    uint32_t bytes = (bits + 7) / 8;
    if (bytes > (uint32_t)kMaxBignumBytes) {
        ssh_log0("buffer_get_bignum: cannot handle BN of size %d", (int)bytes);
        m_readFailed = true;
        BN_zero(value);
        return;
    }
    const uint8_t* magnitude = r.Bytes(bytes);
    if (!magnitude) {
        ssh_log0("buffer_get_bignum: input buffer too small");
        m_readFailed = true;
        BN_zero(value);
        return;
    }
    BN_bin2bn(magnitude, (int)bytes, value);
    // The position moves just here, after count and magnitude were both read. The error returns
    // above leave it in front of the count.
    Took(r);
}
