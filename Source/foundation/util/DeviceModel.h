// Names of the device models the platform can report. The codes are opaque 8-bit values read from the
// platform; sessions report them to hosts and the console shows the name.
#pragma once

#include <cstdint>

enum : uint8_t {
    DEVICE_MODEL_HANDHELD_A = 89,
    DEVICE_MODEL_HANDHELD_B = 90,
    DEVICE_MODEL_DESKTOP_PC = 206,
};

// Name of the model (at most 8 characters), looked up by the low 8 bits of the code; "Unknown" otherwise.
const char* GetModelName(uint32_t modelCode);
