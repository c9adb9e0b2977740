// The one growable byte buffer of the SSH client and its readers and writers for the wire types.
// Every read checks the length first; a short read copies nothing, yields 0 and marks the buffer, so the
// end-of-message check of the packet layer also catches a message that was too short.
#pragma once

#include <cstdint>

typedef struct bignum_st BIGNUM;

class SshBuffer {
public:
    SshBuffer();
    ~SshBuffer();
    SshBuffer(const SshBuffer&) = delete;
    SshBuffer& operator=(const SshBuffer&) = delete;

    void Free();   // zeroes and releases the storage
    void Clear();  // empties, keeps the storage
    void Wipe();   // empties and zeroes the whole storage (after it held a secret)

    unsigned char* AppendSpace(uint32_t len);  // none when refused
    bool Append(const void* data, uint32_t len);
    bool Get(void* dst, uint32_t len);
    void Consume(uint32_t len);
    void ConsumeEnd(uint32_t len);
    uint32_t Length() const { return m_end - m_offset; }
    unsigned char* Ptr() const { return m_buf + m_offset; }

    void PutByte(unsigned value);
    void PutInt(uint32_t value);
    void PutString(const void* data, uint32_t len);
    void PutCString(const char* text);
    void PutBignum2(const BIGNUM* value);  // mpint
    void PutBignum1(const BIGNUM* value);  // protocol-1 bignum

    unsigned GetByte();
    uint32_t GetInt();
    // A new zero-terminated copy, or none (with *len 0) when the string is missing or too long.
    unsigned char* GetString(uint32_t* len);
    void GetBignum2(BIGNUM* value);
    void GetBignum1(BIGNUM* value);

    // Set by any read that found too few bytes; cleared by Clear.
    bool ReadFailed() const { return m_readFailed; }

private:
    void Init();
    unsigned char* m_buf;
    uint32_t m_alloc;
    uint32_t m_offset;
    uint32_t m_end;
    bool m_readFailed;
};
