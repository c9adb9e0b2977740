// The configuration store's two console applications: "cfg", the store's command line, and "cfgf", the
// registry back end's debug switch; and the conversion of a setting to and from display text.
#pragma once

#include <cstdint>

#include "foundation/util/oslStatus.h"

struct ByteBuffer;

// Runs one "cfg" command (the text after the application name); output goes to the console.
oslStatus cfg_command(const char* text);
// Runs one "cfgf" command.
oslStatus cfgF_command(const char* text, int length);

// The value of a key as display text in a new UTF-16 ByteBuffer (the caller frees it). radix 8, 10 or 16.
oslStatus cfg_getUIString(const char* keyText, ByteBuffer** out, int size, int radix, int width);
// Sets a key from UTF-16 display text through the store's typed writes.
oslStatus cfg_putUIString(const char* keyText, const ByteBuffer* text, int size);

// Whether the console may change settings: only at supervisor level (`system.security.current` 35 or
// above). Reads are always granted; secret values are masked where they are shown.
bool cfg_consoleMayChange();
