/*
 * Converts provisioning values between plain text and hexadecimal AES-256 output. EncryptText
 * passes the password through Utf8FromText and KeyFromPassword, the text through Utf8FromText and
 * EncryptBytes, and the result through HexFromBytes; DecryptText takes the value back through
 * BytesFromHex, DecryptBytes and TextFromUtf8. Both directions meet in RunCipher, which turns the
 * cipher's negative result codes into a thrown HRESULT. The functions share no state between
 * calls. Each WipeOnExit guard directly follows the buffer it covers, so a throw from a later step
 * still wipes it.
 */
#include "controlpanel/provider/CspEncryption.h"

#include "controlpanel/provider/AesCipher.h"
#include "foundation/util/SecureWipe.h"

namespace CspEncryption {

namespace {

constexpr size_t kKeySize = 32;

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

std::vector<uint8_t> RunCipher(int direction, const std::vector<uint8_t>& key, const uint8_t* data, size_t size)
{
    // The cipher takes and returns sizes as int; the margin keeps the padded length within that
    // range as well.
    if (size > size_t(INT32_MAX - 32)) throw HRESULT(E_FAIL);
    AesCipher cipher;
    // A key of any other length is passed as null, so Init answers NoKey and the call ends in
    // E_FAIL instead of reading past a short buffer.
    int r = cipher.Init(AesCipher::CBC, direction, key.size() == kKeySize ? key.data() : nullptr, AesCipher::Key256,
                        nullptr);
    // Padding adds at most one block: 16 bytes in become 32 out.
    std::vector<uint8_t> out(size + 16);
    if (r == 0)
        r = direction == AesCipher::Encrypt ? cipher.PadEncrypt(data, int(size), out.data())
                                            : cipher.PadDecrypt(data, int(size), out.data());
    if (r < 0) {
        Wipe(out);
        throw HRESULT(E_FAIL);
    }
    // Must come before resize, which only moves the end and would leave old bytes in the capacity.
    // Decrypting 32 bytes to 20 wipes the other 28 of 48.
    SecureWipe(out.data() + r, out.size() - size_t(r));
    out.resize(size_t(r));
    return out;
}

} // namespace

void Wipe(std::string& s)
{
    SecureWipe(s.data(), s.capacity() + 1);
}

void Wipe(std::wstring& s)
{
    SecureWipe(s.data(), (s.capacity() + 1) * sizeof(wchar_t));
}

void Wipe(std::vector<uint8_t>& v)
{
    SecureWipe(v.data(), v.capacity());
}

std::vector<uint8_t> KeyFromPassword(const std::string& utf8Password)
{
    std::vector<uint8_t> key(kKeySize, 0);
    // Counts bytes, not characters, so the cut can fall inside a multi-byte character.
    for (size_t i = 0; i < kKeySize && i < utf8Password.size(); ++i) key[i] = uint8_t(utf8Password[i]);
    return key;
}

std::string Utf8FromText(const std::wstring& text)
{
    // A zero length makes the conversion return 0, which the check below would take for a failure.
    if (text.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) throw HRESULT(E_INVALIDARG);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring TextFromUtf8(const std::string& utf8)
{
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n <= 0) throw HRESULT(E_INVALIDARG);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::wstring HexFromBytes(const std::vector<uint8_t>& bytes)
{
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::vector<uint8_t> BytesFromHex(const std::wstring& text)
{
    std::vector<uint8_t> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) throw HRESULT(E_INVALIDARG);
        bytes[i] = uint8_t(high << 4 | low);
    }
    return bytes;
}

std::vector<uint8_t> EncryptBytes(const std::vector<uint8_t>& key, const std::string& bytes)
{
    return RunCipher(AesCipher::Encrypt, key, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string DecryptBytes(const std::vector<uint8_t>& key, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> plain = RunCipher(AesCipher::Decrypt, key, bytes.data(), bytes.size());
    // Covers only the vector; wiping the returned string is up to the caller, as DecryptText does.
    WipeOnExit<std::vector<uint8_t>> wipePlain(plain);
    return std::string(plain.begin(), plain.end());
}

std::wstring EncryptText(const std::wstring& password, const std::wstring& text)
{
    std::string utf8Password = Utf8FromText(password);
    WipeOnExit<std::string> wipePassword(utf8Password);
    std::vector<uint8_t> key = KeyFromPassword(utf8Password);
    WipeOnExit<std::vector<uint8_t>> wipeKey(key);
    std::string plain = Utf8FromText(text);
    WipeOnExit<std::string> wipePlain(plain);
    return HexFromBytes(EncryptBytes(key, plain));
}

std::wstring DecryptText(const std::wstring& password, const std::wstring& hex)
{
    std::string utf8Password = Utf8FromText(password);
    WipeOnExit<std::string> wipePassword(utf8Password);
    std::vector<uint8_t> key = KeyFromPassword(utf8Password);
    WipeOnExit<std::vector<uint8_t>> wipeKey(key);
    const std::vector<uint8_t> cipher = BytesFromHex(hex);
    std::string plain = DecryptBytes(key, cipher);
    WipeOnExit<std::string> wipePlain(plain);
    return TextFromUtf8(plain);
}

} // namespace CspEncryption
