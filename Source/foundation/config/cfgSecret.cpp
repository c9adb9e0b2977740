/*
 * Encrypts configuration values with the Windows data protection API and recovers them. A
 * protected value is a fixed marker followed by the encrypted blob, and the marker alone decides
 * whether reading decrypts or just copies. On success the caller owns a malloc buffer; on failure
 * the outputs stay null and 0.
 */
#include "foundation/config/cfgSecret.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <cstring>

#include "foundation/util/SecureWipe.h"

oslStatus cfg_protectValue(const void* data, uint32_t size, uint8_t** out, uint32_t* outSize)
{
    *out = nullptr;
    *outSize = 0;
    DATA_BLOB in;
    in.pbData = static_cast<BYTE*>(const_cast<void*>(data));
    in.cbData = size;
    DATA_BLOB blob = {0, nullptr};
    // The machine scope lets other accounts on this computer decrypt the value; UI_FORBIDDEN makes
    // the call fail rather than prompt.
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr,
                          CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &blob)) {
        return OSL_SERVICE_UNAVAILABLE;
    }
    const uint32_t total = CFG_PROTECTED_MARKER_SIZE + blob.cbData;
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(total));
    if (!bytes) {
        LocalFree(blob.pbData);
        return OSL_OUT_OF_MEMORY;
    }
    std::memcpy(bytes, CFG_PROTECTED_MARKER, CFG_PROTECTED_MARKER_SIZE);
    std::memcpy(bytes + CFG_PROTECTED_MARKER_SIZE, blob.pbData, blob.cbData);
    SecureWipe(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    *out = bytes;
    *outSize = total;
    return OSL_OK;
}

oslStatus cfg_unprotectValue(const void* data, uint32_t size, uint8_t** out, uint32_t* outSize)
{
    *out = nullptr;
    *outSize = 0;
    // The size test comes first so that memcmp does not read past a short value.
    const bool marked = size >= CFG_PROTECTED_MARKER_SIZE &&
                        std::memcmp(data, CFG_PROTECTED_MARKER, CFG_PROTECTED_MARKER_SIZE) == 0;
    if (!marked) {
        // Asks for at least one byte, since malloc(0) may return null and would look like
        // exhausted memory.
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
        if (!copy) return OSL_OUT_OF_MEMORY;
        if (size) std::memcpy(copy, data, size);
        *out = copy;
        *outSize = size;
        return OSL_OK;
    }
    DATA_BLOB in;
    in.pbData = const_cast<BYTE*>(static_cast<const BYTE*>(data) + CFG_PROTECTED_MARKER_SIZE);
    in.cbData = size - CFG_PROTECTED_MARKER_SIZE;
    DATA_BLOB plain = {0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain)) {
        return OSL_BAD_DATA;
    }
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(plain.cbData ? plain.cbData : 1));
    if (copy && plain.cbData) std::memcpy(copy, plain.pbData, plain.cbData);
    // Runs before the null check on copy, so the plaintext is wiped and released even when malloc
    // failed.
    SecureWipe(plain.pbData, plain.cbData);
    LocalFree(plain.pbData);
    if (!copy) return OSL_OUT_OF_MEMORY;
    *out = copy;
    *outSize = plain.cbData;
    return OSL_OK;
}
