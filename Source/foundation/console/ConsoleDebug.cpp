/*
 * Sends what DebugInterface formats, dumps included, to a Console; without one the text is dropped
 * and the count is 0.
 */
#include "foundation/console/ConsoleDebug.h"

#include <new>

int ConsoleDebug::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = VPrintf(format, args);
    va_end(args);
    return n;
}

int ConsoleDebug::VPrintf(const char* format, va_list args) { return console_ ? console_->VPrintf(format, args) : 0; }

// The copy prints on the same console, which neither printer owns.
DebugBase* ConsoleDebug::Clone() { return new (std::nothrow) ConsoleDebug(*this); }
