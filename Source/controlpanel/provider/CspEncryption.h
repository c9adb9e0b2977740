// The encrypted form of provisioning values: UTF-8 bytes, AES-256 in CBC mode with a zero initialisation vector
// and PKCS#7 padding, written as lower-case hexadecimal. The key is the provisioning password's UTF-8 bytes, cut
// after 32 bytes or filled up with zero bytes to 32. The conversions raise an HRESULT on failure. Every
// intermediate that held key material or plain text is wiped before its memory is given back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace CspEncryption {

std::vector<uint8_t> KeyFromPassword(const std::string& utf8Password);
std::string Utf8FromText(const std::wstring& text);
std::wstring TextFromUtf8(const std::string& utf8);
std::wstring HexFromBytes(const std::vector<uint8_t>& bytes);
// length / 2 bytes (an odd last character is ignored); a pair that is not hexadecimal raises E_INVALIDARG.
std::vector<uint8_t> BytesFromHex(const std::wstring& text);
// A negative answer of the cipher raises E_FAIL.
std::vector<uint8_t> EncryptBytes(const std::vector<uint8_t>& key, const std::string& bytes);
std::string DecryptBytes(const std::vector<uint8_t>& key, const std::vector<uint8_t>& bytes);

// The answer of an "encrypt_" query and the value of an "encrypted_" parm.
std::wstring EncryptText(const std::wstring& password, const std::wstring& text);
std::wstring DecryptText(const std::wstring& password, const std::wstring& hex);

// Wipes a buffer's whole capacity (the terminator of a string included).
void Wipe(std::string& s);
void Wipe(std::wstring& s);
void Wipe(std::vector<uint8_t>& v);

// Wipes its buffer when the scope ends, however it ends.
template <class Buffer>
class WipeOnExit {
public:
    explicit WipeOnExit(Buffer& buffer) : m_buffer(buffer) {}
    ~WipeOnExit() { Wipe(m_buffer); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    Buffer& m_buffer;
};

} // namespace CspEncryption
