// Secrets in the configuration store: which keys hold them, and the protected form their values take in the
// registry. The control-panel applet links this same code, so both programs read and write one form.
//
// Protected form of a value's "Data" (and "DataSize" = its total size):
//     the 8 marker bytes CFG_PROTECTED_MARKER ("OLVPROT1", no terminator)
//     followed by the blob of CryptProtectData(plain value bytes, no description, no entropy,
//                                              CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN)
// A secret value that does not begin with the marker was stored in clear (by an earlier version, or by hand)
// and is read as it is; the next commit of that key stores it protected.
#pragma once

#include <cstdint>

#include "foundation/config/cfgKey.h"

constexpr char CFG_PROTECTED_MARKER[8] = {'O', 'L', 'V', 'P', 'R', 'O', 'T', '1'};
constexpr uint32_t CFG_PROTECTED_MARKER_SIZE = sizeof(CFG_PROTECTED_MARKER);

// cfg_isSecretKey (cfgKey.h) tells which keys hold the values below.

// Plain bytes into the protected form; *out is malloc'ed. 0, 2 without memory, 17 when the service refuses.
oslStatus cfg_protectValue(const void* data, uint32_t size, uint8_t** out, uint32_t* outSize);
// Stored bytes back to plain bytes; *out is malloc'ed. A value without the marker is copied unchanged.
// 0, 2 without memory, 9 when a marked value cannot be unprotected (it is then never handed out).
oslStatus cfg_unprotectValue(const void* data, uint32_t size, uint8_t** out, uint32_t* outSize);
