// The console of an emulation's screen and response converters: "d" and a number sets the printer's debug
// level and reports it; anything else prints the converter's help.
#pragma once

#include <cstdlib>

#include "foundation/console/DebugInterface.h"

// levelFormat takes the level (%u); title and rule head the help.
inline void ConverterConsoleCommand(DebugBase* debug, const char* text, const char* levelFormat, const char* title,
                                    const char* rule)
{
    if (text && text[0] == 'd' && text[1]) {
        const unsigned level = static_cast<unsigned>(std::strtoul(text + 1, nullptr, 10));
        debug->SetLevel(level);
        debug->Printf(levelFormat, level);
        return;
    }
    debug->Printf("%s\n", title);
    debug->Printf("%s\n", rule);
    debug->Printf("d   Set (d)ebug level\n");
}
