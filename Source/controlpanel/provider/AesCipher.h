// AES block cipher object of the provisioning values: ECB or CBC with PKCS#7 padding (CFB with 1-bit feedback is
// accepted by Init but has no padded operation), keys of 16, 24 or 32 bytes. The block transformation is
// libcrypto's; this object adds the modes, the padding and the result codes. Portable: no platform headers.
#pragma once

#include <cstddef>
#include <cstdint>

class AesCipher {
public:
    enum Mode { ECB = 0, CBC = 1, CFB1 = 2 };
    enum Direction { Encrypt = 0, Decrypt = 1 };
    enum KeyLength { Key128 = 0, Key192 = 1, Key256 = 2 };

    // Result codes (negative); the operations answer 0 or a length otherwise.
    enum : int {
        ModeNotSupported = -1,
        DirectionNotSupported = -2,
        KeyLengthNotSupported = -3,
        NoKey = -4,
        NotInitialised = -5,
        WrongDirection = -6,
        CorruptedData = -7,
    };

    AesCipher() = default;
    ~AesCipher();
    AesCipher(const AesCipher&) = delete;
    AesCipher& operator=(const AesCipher&) = delete;

    // mode 0 ECB, 1 CBC, 2 CFB1; direction 0 encrypts, 1 decrypts; key length code 0/1/2 for 16/24/32 bytes;
    // iv: 16 bytes, or null for zeros. 0 or a result code.
    int Init(int mode, int direction, const uint8_t* key, int keyLengthCode, const uint8_t* iv);
    // Encrypts length bytes and one final padded block into output (room for length + 16 bytes); the output
    // length 16 * (length / 16 + 1), 0 for no input, or a result code.
    int PadEncrypt(const uint8_t* input, int length, uint8_t* output);
    // Decrypts length bytes (a multiple of 16) and removes the padding; the plain length, 0 for no input, or a
    // result code.
    int PadDecrypt(const uint8_t* input, int length, uint8_t* output);

private:
    bool Block(const uint8_t* in, uint8_t* out);
    void Release();

    bool m_valid = false;
    int m_mode = ECB;
    int m_direction = Encrypt;
    uint8_t m_iv[16] = {};
    int m_rounds = 0;
    void* m_schedule = nullptr; // the round keys: libcrypto's cipher context, set for m_direction
};
