// The applet's reads and writes of the configuration store by key text ("app.%u.name"). Writes go into the
// store's cache; only a page's OK commits them to the registry.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/config/cfgProperties.h"
#include "foundation/util/oslStatus.h"

namespace CplStore {

// Starts the store once per process; the applet's store tells no running program of a change.
void Init();

oslStatus GetUint(uint32_t* value, const char* format, ...);
oslStatus PutUint(uint32_t value, const char* format, ...);
// A stored text of at most max characters (cut there).
oslStatus GetText(std::string* value, size_t max, const char* format, ...);
oslStatus PutText(const std::string& value, const char* format, ...);
oslStatus GetInt(int32_t* value, const char* format, ...);
oslStatus PutInt(int32_t value, const char* format, ...);
oslStatus GetBool(bool* value, const char* format, ...);
oslStatus PutBool(bool value, const char* format, ...);
// UTF-16 texts; a stored terminator is not part of the value, and none is written.
oslStatus GetUni(std::wstring* value, const char* format, ...);
oslStatus PutUni(const std::wstring& value, const char* format, ...);
// The properties-table entry of a key (type, default, bounds); null when the store does not know the key.
const cfgProperty* PropertyOf(const char* format, ...);
oslStatus Reset(const char* format, ...);
oslStatus Commit();
oslStatus Rollback();

} // namespace CplStore
