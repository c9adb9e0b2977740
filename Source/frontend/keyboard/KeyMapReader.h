// The statements of a key-map file (OpenJXMap.txt), read line by line: "from to" rules (two "%i" numbers, each
// kept as its low 16 bits), the words ToggleOn and ToggleOff (any letter case), comments and everything else
// ignored, and lines of 126 characters or more skipped whole. Portable: no platform headers, so the reader
// can be tested and fuzzed on its own; the keyboard manager opens the file and keeps the rules.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct KeyMapRule {
    uint16_t from;
    uint16_t to;
};

struct KeyMapStatements {
    std::vector<KeyMapRule> rules;  // in file order
    bool toggleAllowed = false;     // as the last ToggleOn or ToggleOff left it
    uint32_t skippedLines = 0;      // lines of 126 or more characters
};

// The line buffer of the reader: a line of 126 characters or more (line end not counted) does not end within
// it.
inline constexpr int kKeyMapLineBuffer = 127;

// Reads an open file to its end; toggle allowed starts as given (what an earlier file left).
KeyMapStatements KeyMap_ReadStatements(FILE* file, bool toggleAllowed);
