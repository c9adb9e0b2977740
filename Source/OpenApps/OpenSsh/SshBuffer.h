// The one growable byte buffer of the SSH client and its readers and writers for the wire types, built on the
// foundation's bounded reader and sticky writer. Every read checks the length first; a short read copies
// nothing, yields 0 and marks the buffer, and every later read fails too, so the end-of-message check of the
// packet layer also catches a message that was too short. Every put that cannot be done whole (no memory, a
// number that cannot be encoded) marks the buffer the same way, so a half-built packet is never sent.
#pragma once

#include "foundation/util/ByteReader.h"

#include <cstdint>

typedef struct bignum_st BIGNUM;

class SshBuffer {
public:
    SshBuffer();
    ~SshBuffer();
    SshBuffer(const SshBuffer&) = delete;
    SshBuffer& operator=(const SshBuffer&) = delete;

    void Free();   // zeroes and releases the storage
    void Clear();  // empties, keeps the storage, clears both failure flags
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

    // Set by any read that found too few bytes (reads fail from then on); cleared by Clear.
    bool ReadFailed() const { return m_readFailed; }
    // Set by any put or append that could not be done whole; cleared by Clear.
    bool WriteFailed() const { return m_writeFailed; }

private:
    void Init();
    // Takes what the reader read (its position) when it did not fail; marks the buffer otherwise.
    bool Took(const ByteReader& reader);
    unsigned char* Grow(uint32_t len);  // AppendSpace without the failure mark
    void FailPut();
    ByteReader Reader() const;
    unsigned char* m_buf;
    uint32_t m_alloc;
    uint32_t m_offset;
    uint32_t m_end;
    bool m_readFailed;
    bool m_writeFailed;
};
