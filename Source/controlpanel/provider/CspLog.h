// The provider log: a text file in the Windows directory, one time-stamped line per message, written when the
// message's level is at most the level configured in the registry (by default only errors, of which the
// provider has none, so the file stays untouched until a higher level is set).
#pragma once

#include <cstdarg>
#include <string>

enum CspLogLevel : int {
    CSP_LOG_NONE = 0,
    CSP_LOG_ERROR = 1,
    CSP_LOG_WARNING = 2,
    CSP_LOG_INFORMATION = 3,
    CSP_LOG_DETAIL = 4,
};

// Formats the message (printf-style, wide; at most 260 characters, else "DebugLog: Formatting error."), writes
// it when its level is at most the configured one, and hands the formatted text back when out is given.
void DebugLog(std::wstring* out, int level, const wchar_t* format, va_list args);
void DebugLogDetail(const wchar_t* format, ...);
void DebugLogWarning(std::wstring* out, const wchar_t* format, ...);

// Reads "LogLevel" under HKLM\Software\OrrimVandelor\CSP; done once, by the first DebugLog of the process
// (of this load of the library).
void LoadLogLevel();

// The full name of the log file: "QelCsp.log" in the Windows directory.
std::wstring CspLogFileName();
