// Connection settings, read from the configuration store by dotted key text ("app.97.host.port").
#pragma once

#include <cstdint>

#include "foundation/util/oslStatus.h"

oslStatus RmanCfg_GetInt(const char* key, int32_t* value);
oslStatus RmanCfg_GetBool(const char* key, bool* value);
// Copies the text (cut to size - 1 characters); the buffer is always terminated.
oslStatus RmanCfg_GetString(const char* key, char* buffer, uint32_t size);
// 0 when the dotted prefix names a place in the settings tree.
oslStatus RmanCfg_CheckBranch(const char* prefix);
