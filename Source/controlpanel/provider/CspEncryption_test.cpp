// The cipher object and the encrypted form of provisioning values, checked against the FIPS-197 examples and
// against the `openssl enc` command line.
#include "controlpanel/provider/AesCipher.h"
#include "controlpanel/provider/CspEncryption.h"
#include "controlpanel/provider/CspTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace CspEncryption;

std::vector<uint8_t> Bytes(const std::string& hex)
{
    // Goes through the same BytesFromHex that DecryptText uses, so a fault there shows up in the
    // cipher tests too.
    return BytesFromHex(csptest::Wide(hex));
}

std::string Hex(const uint8_t* bytes, size_t n)
{
    return csptest::Narrow(HexFromBytes(std::vector<uint8_t>(bytes, bytes + n)));
}

// The key of a password as the key rule makes it, in hexadecimal for `openssl enc -K`.
std::string KeyHex(const std::wstring& password)
{
    return csptest::Narrow(HexFromBytes(KeyFromPassword(Utf8FromText(password))));
}

TEST(AesCipher, TheFirstBlockOfAPaddedEcbRunIsTheFips197ExampleForEachKeyLength)
{
    // One 32-byte key serves all three cases, because the shorter FIPS-197 example keys are its
    // first 16 and 24 bytes.
    const std::vector<uint8_t> key = Bytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const std::vector<uint8_t> plain = Bytes("00112233445566778899aabbccddeeff");
    const struct {
        int code;
        const char* cipher;
    } cases[] = {
        {AesCipher::Key128, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {AesCipher::Key192, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {AesCipher::Key256, "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        AesCipher encrypt;
        ASSERT_EQ(encrypt.Init(AesCipher::ECB, AesCipher::Encrypt, key.data(), c.code, nullptr), 0);
        uint8_t out[32];
        // The input is exactly one block, so padding adds a second one; only the first 16 output
        // bytes can be compared with the published example.
        ASSERT_EQ(encrypt.PadEncrypt(plain.data(), 16, out), 32);
        EXPECT_EQ(Hex(out, 16), c.cipher) << c.code;
        AesCipher decrypt;
        ASSERT_EQ(decrypt.Init(AesCipher::ECB, AesCipher::Decrypt, key.data(), c.code, nullptr), 0);
        uint8_t back[32];
        // A whole block of padding reads back, in ECB as in CBC.
        ASSERT_EQ(decrypt.PadDecrypt(out, 32, back), 16) << c.code;
        EXPECT_EQ(Hex(back, 16), "00112233445566778899aabbccddeeff");
    }
}

TEST(AesCipher, ResultCodesForEachWrongSetUpOrInput)
{
    const uint8_t key[32] = {1};
    uint8_t in[48] = {}, out[64] = {};
    AesCipher never;
    EXPECT_EQ(never.PadEncrypt(in, 16, out), AesCipher::NotInitialised);
    EXPECT_EQ(never.PadDecrypt(in, 16, out), AesCipher::NotInitialised);

    AesCipher c;
    EXPECT_EQ(c.Init(3, AesCipher::Encrypt, key, AesCipher::Key256, nullptr), AesCipher::ModeNotSupported);
    EXPECT_EQ(c.Init(AesCipher::CBC, 2, key, AesCipher::Key256, nullptr), AesCipher::DirectionNotSupported);
    EXPECT_EQ(c.Init(AesCipher::CBC, AesCipher::Encrypt, key, 3, nullptr), AesCipher::KeyLengthNotSupported);
    EXPECT_EQ(c.Init(AesCipher::CBC, AesCipher::Encrypt, nullptr, AesCipher::Key256, nullptr), AesCipher::NoKey);
    // A failed Init leaves the object unusable.
    EXPECT_EQ(c.PadEncrypt(in, 16, out), AesCipher::NotInitialised);

    // Init accepts this mode, and the refusal comes only from PadEncrypt.
    ASSERT_EQ(c.Init(AesCipher::CFB1, AesCipher::Encrypt, key, AesCipher::Key256, nullptr), 0);
    EXPECT_EQ(c.PadEncrypt(in, 16, out), AesCipher::ModeNotSupported);

    ASSERT_EQ(c.Init(AesCipher::CBC, AesCipher::Encrypt, key, AesCipher::Key256, nullptr), 0);
    // Empty or null input gives 0 bytes, without the padding block that PKCS#7 would normally add.
    // EncryptText relies on this to turn empty text into an empty value.
    EXPECT_EQ(c.PadEncrypt(in, 0, out), 0);
    EXPECT_EQ(c.PadEncrypt(nullptr, 5, out), 0);
    EXPECT_EQ(c.PadDecrypt(in, 16, out), AesCipher::WrongDirection);
    // 20 bytes are filled up with 12 padding bytes to 32. The decrypting object below works on
    // this output.
    const int n = c.PadEncrypt(in, 20, out);
    ASSERT_EQ(n, 32);

    AesCipher d;
    ASSERT_EQ(d.Init(AesCipher::CBC, AesCipher::Decrypt, key, AesCipher::Key256, nullptr), 0);
    // The two directions answer differently: encrypting with a decrypting object gives
    // NotInitialised, while decrypting with an encrypting one gave WrongDirection above.
    EXPECT_EQ(d.PadEncrypt(in, 16, out), AesCipher::NotInitialised);
    EXPECT_EQ(d.PadDecrypt(out, 31, in), AesCipher::CorruptedData);
    EXPECT_EQ(d.PadDecrypt(out, 0, in), 0);
    uint8_t tampered[32];
    std::memcpy(tampered, out, 32);
    // CBC XORs each decrypted block with the cipher block before it, so flipping a bit of byte 15
    // flips the same bit of plain byte 31. The count 12 becomes 13, which no longer matches the
    // other padding bytes, all 12.
    tampered[15] ^= 1; // changes the last plain byte, the padding count
    EXPECT_EQ(d.PadDecrypt(tampered, 32, in), AesCipher::CorruptedData);
    // The same object still decrypts the untouched data after the failed call, so corrupted input
    // does not spoil its set-up.
    EXPECT_EQ(d.PadDecrypt(out, 32, in), 20);
}

TEST(CspEncryption, EncryptedValuesAreWhatOpensslEncMakesWithTheKeyRuleAndReadBack)
{
    // The lengths lie around the block limit: 15 bytes pad to 16, which is 32 digits, while 16
    // bytes gain a whole block and give 64. The last text has 6 characters but 12 UTF-8 bytes, so
    // it still fits one block.
    const struct {
        const wchar_t* password;
        const wchar_t* text;
        size_t hexDigits;
    } cases[] = {
        {L"pw", L"12", 32},
        {L"pw", L"fifteen bytes!!", 32},
        {L"pw", L"sixteen bytes!!!", 64},
        {L"pw", L"seventeen bytes!!", 64},
        {L"exactly thirty-two bytes of key!", L"42", 32},
        {L"p\u00e4ssw\u00f6rd", L"caf\u00e9 \u65e5\u672c", 32},
    };
    for (const auto& c : cases) {
        const std::wstring mine = EncryptText(c.password, c.text);
        EXPECT_EQ(mine.size(), c.hexDigits) << csptest::Narrow(c.text);
        const std::string plain = Utf8FromText(c.text);
        // Comparing with openssl in both directions keeps an error shared by EncryptText and
        // DecryptText from passing as a good round trip.
        EXPECT_EQ(csptest::Narrow(mine), csptest::OpensslEnc("aes-256-cbc", KeyHex(c.password), plain, false));
        EXPECT_EQ(csptest::OpensslEnc("aes-256-cbc", KeyHex(c.password), csptest::Narrow(mine), true), plain);
        EXPECT_EQ(DecryptText(c.password, mine), c.text);
    }
}

TEST(CspEncryption, PasswordsAgreeingInTheirFirst32BytesGiveTheSameKey)
{
    // Both have 36 characters and differ only from the 33rd on, beyond what the key takes in.
    const std::wstring a = L"0123456789abcdef0123456789abcdefAAAA", b = L"0123456789abcdef0123456789abcdefBBBB";
    EXPECT_EQ(KeyHex(a), KeyHex(b));
    EXPECT_EQ(EncryptText(a, L"value"), EncryptText(b, L"value"));
    // This password has 31 characters, so the last key byte is zero instead of 'f' and the result
    // must differ.
    EXPECT_NE(EncryptText(a, L"value"), EncryptText(L"0123456789abcdef0123456789abcde", L"value"));
    // Two bytes, 61 and 62, are followed by 30 zero bytes, written as 60 digits.
    EXPECT_EQ(KeyHex(L"ab"), "6162" + std::string(60, '0'));
}

TEST(CspEncryption, HexadecimalInput)
{
    const std::wstring hex = EncryptText(L"pw", L"hello");
    std::wstring upper = hex;
    for (wchar_t& c : upper) c = towupper(c);
    EXPECT_EQ(DecryptText(L"pw", upper), L"hello");
    EXPECT_EQ(hex.find_first_of(L"ABCDEF"), std::wstring::npos);
    // An odd last digit is ignored: 31 digits are 15 bytes, which is no whole block.
    const auto code = [](const std::wstring& value) {
        try {
            DecryptText(L"pw", value);
        } catch (HRESULT h) {
            return h;
        }
        return S_OK;
    };
    // 33 digits still make 16 bytes, the complete block.
    EXPECT_EQ(code(hex + L"0"), S_OK);
    EXPECT_EQ(code(hex.substr(0, 31)), E_FAIL);
    // The bad pair is caught in BytesFromHex before the cipher runs, hence E_INVALIDARG and not
    // the cipher's E_FAIL.
    EXPECT_EQ(code(L"zz" + hex.substr(2)), E_INVALIDARG);
    EXPECT_EQ(EncryptText(L"pw", L""), L"");
    EXPECT_EQ(DecryptText(L"pw", L""), L"");
}

} // namespace
