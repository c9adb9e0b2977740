// The internal key codes the ANSI session's key handling takes, besides the front end's (sessionwindow/KeyCodes.h):
// the marks the session puts around the text of a scan it hands to its key handling.
#pragma once

#include <cstdint>

#include "sessionwindow/KeyCodes.h"

enum : uint16_t {
    ANSI_KEY_SCAN_START = 0xE041,
    ANSI_KEY_SCAN_END = 0xE042,
};
