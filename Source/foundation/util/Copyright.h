// The copyright line of the About box: "Copyright (C) <start>-<build year> <holder>", or only the build year
// when the two are the same.
#pragma once

#include <cstdint>

// The build date text of this library, as the compiler gives it ("Mmm dd yyyy").
const char* Copyright_BuildDate();

// Year of a build date text in the form "Mmm dd yyyy"; 0 when the text does not have that form.
uint32_t Copyright_BuildYear(const char* buildDate);

// Writes the copyright line (terminated, cut to the buffer) and returns its full length, or -1 for a null
// or empty buffer. buildDate null means this library's build date; holder null leaves the holder out.
int Copyright_FormatLine(char* buffer, uint32_t size, uint32_t startYear, const char* holder,
                         const char* buildDate = nullptr);
