// One setting of the configuration store read by its dotted name, for the front end's services. A setting that
// cannot be read (unknown name, no memory) gives the fallback.
#pragma once

#include <cstdint>

uint32_t Settings_ReadUint(const char* name, uint32_t fallback);
bool Settings_ReadBool(const char* name, bool fallback);
