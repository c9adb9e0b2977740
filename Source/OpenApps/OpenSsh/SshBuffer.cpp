#include "OpenApps/OpenSsh/SshBuffer.h"

#include "OpenApps/OpenSsh/SshSupport.h"

#include <openssl/bn.h>

#include <cstdlib>
#include <cstring>

namespace {
const uint32_t kInitialSize = 4096;
const uint32_t kMaxAppend = 0x50000;
const uint32_t kMaxAlloc = 0x100000;
const uint32_t kMaxString = 0x40000;
const int kMaxBignumBytes = 8192;
} // namespace

SshBuffer::SshBuffer() { Init(); }

SshBuffer::~SshBuffer() { Free(); }

void SshBuffer::Init()
{
    m_buf = (unsigned char*)xmalloc(kInitialSize);
    m_alloc = m_buf ? kInitialSize : 0;
    m_offset = m_end = 0;
    m_readFailed = false;
}

void SshBuffer::Free()
{
    if (m_buf) {
        ssh_wipe(m_buf, m_alloc);
        free(m_buf);
    }
    m_buf = nullptr;
    m_alloc = m_offset = m_end = 0;
    m_readFailed = false;
}

void SshBuffer::Clear()
{
    m_offset = m_end = 0;
    m_readFailed = false;
}

void SshBuffer::Wipe()
{
    if (m_buf) ssh_wipe(m_buf, m_alloc);
    Clear();
}

unsigned char* SshBuffer::AppendSpace(uint32_t len)
{
    if (len > kMaxAppend) {
        ssh_log0("buffer_append_space: len %u not supported", len);
        return nullptr;
    }
    if (!m_buf) Init();
    if (!m_buf) return nullptr;
    if (m_offset == m_end) m_offset = m_end = 0;
    while (m_end + len >= m_alloc) {
        if (m_offset > m_alloc / 2) {
            // More than half consumed: compact instead of growing.
            memmove(m_buf, m_buf + m_offset, m_end - m_offset);
            m_end -= m_offset;
            m_offset = 0;
            continue;
        }
        uint32_t newlen = m_alloc + len + 4096;
        if (newlen > kMaxAlloc) {
            ssh_log0("buffer_append_space: alloc %u not supported", newlen);
            return nullptr;
        }
        unsigned char* p = (unsigned char*)xrealloc(m_buf, newlen);
        if (!p) {
            free(m_buf);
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
    if (len == 0) return true;
    unsigned char* p = AppendSpace(len);
    if (!p) return false;
    memcpy(p, data, len);
    return true;
}

bool SshBuffer::Get(void* dst, uint32_t len)
{
    if (len > Length()) {
        ssh_log0("buffer_get: trying to get more bytes %d than in buffer %d", (int)len, (int)Length());
        m_readFailed = true;
        return false;
    }
    if (len) memcpy(dst, m_buf + m_offset, len);
    m_offset += len;
    return true;
}

void SshBuffer::Consume(uint32_t len)
{
    if (len > Length()) {
        ssh_log0("buffer_consume: trying to get more bytes than in buffer");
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
    unsigned char b = (unsigned char)value;
    Append(&b, 1);
}

void SshBuffer::PutInt(uint32_t v)
{
    unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8), (unsigned char)v};
    Append(b, 4);
}

void SshBuffer::PutString(const void* data, uint32_t len)
{
    PutInt(len);
    Append(data, len);
}

void SshBuffer::PutCString(const char* text)
{
    if (!text) {
        ssh_log0("buffer_put_cstring: s == NULL");
        return;
    }
    PutString(text, (uint32_t)strlen(text));
}

void SshBuffer::PutBignum2(const BIGNUM* value)
{
    if (BN_is_zero(value)) {
        PutInt(0);
        return;
    }
    if (BN_is_negative(value)) {
        ssh_log0("buffer_put_bignum2: negative numbers not supported");
        Clear();
        return;
    }
    int bytes = BN_num_bytes(value) + 1;
    if (bytes < 2) {
        ssh_log0("buffer_put_bignum2: BN too small");
        Clear();
        return;
    }
    unsigned char* buf = (unsigned char*)xmalloc(bytes);
    if (!buf) return;
    buf[0] = 0;
    int oi = BN_bn2bin(value, buf + 1);
    if (oi != bytes - 1) {
        ssh_log0("buffer_put_bignum2: BN_bn2bin() failed: oi %d != bin_size %d", oi, bytes);
        free(buf);
        Clear();
        return;
    }
    int hasnohigh = (buf[1] & 0x80) ? 0 : 1;
    PutString(buf + hasnohigh, bytes - hasnohigh);
    ssh_wipe(buf, bytes);
    free(buf);
}

void SshBuffer::PutBignum1(const BIGNUM* value)
{
    int bits = BN_num_bits(value);
    int bin_size = (bits + 7) / 8;
    unsigned char* buf = (unsigned char*)malloc(bin_size ? bin_size : 1);
    if (!buf) {
        ssh_log0("xmalloc: out of memory (allocating %lu bytes)", (unsigned long)bin_size);
        return;
    }
    int oi = BN_bn2bin(value, buf);
    if (oi != bin_size) {
        ssh_log0("buffer_put_bignum: BN_bn2bin() failed: oi %d != bin_size %d", oi, bin_size);
        free(buf);
        Clear();
        return;
    }
    unsigned char hdr[2] = {(unsigned char)(bits >> 8), (unsigned char)bits};
    Append(hdr, 2);
    Append(buf, oi);
    ssh_wipe(buf, bin_size);
    free(buf);
}

unsigned SshBuffer::GetByte()
{
    unsigned char b = 0;
    if (!Get(&b, 1)) return 0;
    return b;
}

uint32_t SshBuffer::GetInt()
{
    unsigned char b[4];
    if (!Get(b, 4)) return 0;
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

unsigned char* SshBuffer::GetString(uint32_t* lenp)
{
    if (lenp) *lenp = 0;
    if (Length() < 4) {
        ssh_log0("buffer_get: trying to get more bytes %d than in buffer %d", 4, (int)Length());
        m_readFailed = true;
        return nullptr;
    }
    uint32_t len = GetInt();
    if (len > kMaxString) {
        ssh_log0("buffer_get_string: bad string length %u", len);
        m_readFailed = true;
        return nullptr;
    }
    if (len > Length()) {
        ssh_log0("buffer_get: trying to get more bytes %d than in buffer %d", (int)len, (int)Length());
        m_readFailed = true;
        return nullptr;
    }
    unsigned char* value = (unsigned char*)malloc(len + 1);
    if (!value) {
        ssh_log0("xmalloc: out of memory (allocating %lu bytes)", (unsigned long)len + 1);
        Consume(len);
        return nullptr;
    }
    Get(value, len);
    value[len] = 0;
    if (lenp) *lenp = len;
    return value;
}

void SshBuffer::GetBignum2(BIGNUM* value)
{
    uint32_t len = 0;
    if (Length() < 4) {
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
    if (len > 0 && (bin[0] & 0x80)) {
        ssh_log0("buffer_get_bignum2: negative numbers not supported");
        BN_zero(value);
    } else if (len > (uint32_t)kMaxBignumBytes) {
        ssh_log0("buffer_get_bignum2: cannot handle BN of size %d", (int)len);
        BN_zero(value);
    } else {
        BN_bin2bn(bin, (int)len, value);
    }
    ssh_wipe(bin, len);
    free(bin);
}

void SshBuffer::GetBignum1(BIGNUM* value)
{
    if (Length() < 2) {
        ssh_log0("buffer_get_bignum: input buffer too small");
        m_readFailed = true;
        BN_zero(value);
        return;
    }
    unsigned bits = (unsigned)Ptr()[0] << 8 | Ptr()[1];
    uint32_t bytes = (bits + 7) / 8;
    if (bytes > (uint32_t)kMaxBignumBytes) {
        ssh_log0("buffer_get_bignum: cannot handle BN of size %d", (int)bytes);
        m_readFailed = true;
        BN_zero(value);
        return;
    }
    if (Length() < bytes + 2) {
        ssh_log0("buffer_get_bignum: input buffer too small");
        m_readFailed = true;
        BN_zero(value);
        return;
    }
    BN_bin2bn(Ptr() + 2, (int)bytes, value);
    Consume(bytes + 2);
}
