// The applet's reads and writes of the configuration store by key text ("app.%u.name"). Writes go into the
// store's cache; only a page's OK commits them to the registry.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/util/oslStatus.h"

namespace CplStore {

// Starts the store once per process; the applet's store tells no running program of a change.
void Init();

oslStatus GetUint(uint32_t* value, const char* format, ...);
oslStatus PutUint(uint32_t value, const char* format, ...);
// A stored text of at most max characters (cut there).
oslStatus GetText(std::string* value, size_t max, const char* format, ...);
oslStatus PutText(const std::string& value, const char* format, ...);
oslStatus Reset(const char* format, ...);
oslStatus Commit();
oslStatus Rollback();

} // namespace CplStore
