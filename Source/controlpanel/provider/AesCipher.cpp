/*
 * Encrypts and decrypts byte buffers with AES, using libcrypto for single blocks and doing the
 * chaining and padding itself. Init has to succeed first; it fixes key, mode and direction, so one
 * object either encrypts or decrypts until the next Init. Each padded operation starts from the
 * stored initialisation vector and leaves it unchanged, so calls are independent messages and not
 * parts of a stream.
 */
#include "controlpanel/provider/AesCipher.h"

#include <openssl/evp.h>

#include <cstring>

#include "foundation/util/SecureWipe.h"

namespace {

constexpr int kBlock = 16;

EVP_CIPHER_CTX* Context(void* schedule)
{
    return static_cast<EVP_CIPHER_CTX*>(schedule);
}

} // namespace

AesCipher::~AesCipher()
{
    Release();
}

// Works on a fresh object too, as libcrypto accepts a null context. The pointer is cleared so that
// the destructor or a second Init cannot free the same context twice.
void AesCipher::Release()
{
    // Freeing the context cleanses its round keys.
    EVP_CIPHER_CTX_free(Context(m_schedule));
    m_schedule = nullptr;
    m_valid = false;
    SecureWipe(m_iv, sizeof m_iv);
}

int AesCipher::Init(int mode, int direction, const uint8_t* key, int keyLengthCode, const uint8_t* iv)
{
    // Dropping the old key before any check means that a failed Init leaves the object unusable
    // rather than still working with the previous key.
    Release();
    if (mode < ECB || mode > CFB1) return ModeNotSupported;
    if (direction != Encrypt && direction != Decrypt) return DirectionNotSupported;
    const EVP_CIPHER* cipher = nullptr;
    // The ECB cipher is picked whatever the mode, because ECB is the bare block transformation on
    // which the CBC steps are built.
    switch (keyLengthCode) {
    case Key128: cipher = EVP_aes_128_ecb(), m_rounds = 10; break;
    case Key192: cipher = EVP_aes_192_ecb(), m_rounds = 12; break;
    case Key256: cipher = EVP_aes_256_ecb(), m_rounds = 14; break;
    default: return KeyLengthNotSupported;
    }
    if (!key) return NoKey;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return NotInitialised;
    // One block at a time through the raw transformation: chaining and padding are done here.
    if (EVP_CipherInit_ex(ctx, cipher, nullptr, key, nullptr, direction == Encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        return NotInitialised;
    }
    m_schedule = ctx;
    m_mode = mode;
    m_direction = direction;
    if (iv)
        std::memcpy(m_iv, iv, kBlock);
    else
        std::memset(m_iv, 0, kBlock);
    m_valid = true;
    return 0;
}

// Relies on libcrypto's padding being off. With it on, decryption would hold back the last block
// and n would not be 16.
bool AesCipher::Block(const uint8_t* in, uint8_t* out)
{
    int n = 0;
    return EVP_CipherUpdate(Context(m_schedule), out, &n, in, kBlock) == 1 && n == kBlock;
}

int AesCipher::PadEncrypt(const uint8_t* input, int length, uint8_t* output)
{
    if (!m_valid || m_direction != Encrypt) return NotInitialised;
    if (m_mode != ECB && m_mode != CBC) return ModeNotSupported;
    if (!input || length < 1) return 0;
    uint8_t chain[kBlock];
    std::memcpy(chain, m_iv, kBlock);
    uint8_t block[kBlock];
    const int full = length / kBlock;
    // For 20 bytes, full is 1 and the result 32: the second block takes 4 bytes and 12 padding
    // bytes of value 12. For 16 bytes, the second block is nothing but 16 bytes of value 16.
    int result = kBlock * (full + 1);
    for (int b = 0; b <= full; ++b) {
        const int rest = length - b * kBlock;
        if (b < full) {
            std::memcpy(block, input + b * kBlock, kBlock);
        } else {
            std::memcpy(block, input + b * kBlock, size_t(rest));
            std::memset(block + rest, kBlock - rest, size_t(kBlock - rest));
        }
        if (m_mode == CBC)
            for (int i = 0; i < kBlock; ++i) block[i] ^= chain[i];
        // Breaks rather than returns, so that the plain text left in block is still wiped.
        if (!Block(block, output + b * kBlock)) {
            result = NotInitialised;
            break;
        }
        std::memcpy(chain, output + b * kBlock, kBlock);
    }
    SecureWipe(block, sizeof block);
    return result;
}

int AesCipher::PadDecrypt(const uint8_t* input, int length, uint8_t* output)
{
    if (!m_valid) return NotInitialised;
    if (m_direction != Decrypt) return WrongDirection;
    if (m_mode != ECB && m_mode != CBC) return ModeNotSupported;
    if (!input || length < 1) return 0;
    if (length % kBlock) return CorruptedData;
    // Points into the caller's input instead of copying, so for CBC the output must not overlay
    // the input: the cipher text of one block is needed again after the next is decrypted.
    const uint8_t* previous = m_iv;
    for (int b = 0; b < length / kBlock; ++b) {
        uint8_t* out = output + b * kBlock;
        if (!Block(input + b * kBlock, out)) return NotInitialised;
        if (m_mode == CBC)
            for (int i = 0; i < kBlock; ++i) out[i] ^= previous[i];
        previous = input + b * kBlock;
    }
    // The same padding rule for both modes: 1 to 16 bytes, each equal to the count, so that what PadEncrypt
    // wrote always reads back (a final block of 16 padding bytes included).
    const int pad = output[length - 1];
    // Also bounds the loop below: the length is at least 16, so a count of at most 16 cannot reach
    // back before the buffer. On CorruptedData the output already holds decrypted bytes, so
    // callers must go by the result code.
    if (pad < 1 || pad > kBlock) return CorruptedData;
    for (int i = length - pad; i < length; ++i)
        if (output[i] != pad) return CorruptedData;
    return length - pad;
}
