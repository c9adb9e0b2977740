// The one trace sink of the program. Every trace function (the radio manager's modules, the store's debug
// printer, the character maps, the thread layer) gates by its own levels and then hands its line here: the
// sink formats it, masks every known secret in it, and passes it to the output the debug console installs.
// Masking happens here and nowhere else, so no trace can leave a password in clear. Portable: no platform
// headers.
#pragma once

#include <cstdarg>
#include <cstddef>

// Where masked lines go; null drops them (before the console exists, after it is gone). The output may be
// called from any thread.
using TraceOutput = void (*)(const char* module, int level, const char* text);
void Trace_SetOutput(TraceOutput output);

// Formats (printf rules, cut at kTraceLineMax - 1 bytes), masks and writes one trace line.
void Trace(const char* module, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void TraceV(const char* module, int level, const char* format, va_list args);
// Masks and writes a line that is already text (never used as a format).
void Trace_Write(const char* module, int level, const char* text);
// Formats and masks into line (size bytes, terminated) without writing it; for callers with an extra
// recorder of their own. Returns the length of the masked line.
size_t Trace_Format(char* line, size_t size, const char* format, va_list args);

// Secret values the sink masks wherever they appear in a line: a password or login answer the program
// holds. Adding a value that is already known does nothing; values longer than kTraceSecretMax are masked by
// their first kTraceSecretMax bytes. The sink keeps its copies until Trace_ForgetSecrets, which wipes them.
// Returns false when the table of secrets is full (the value is then not masked).
bool Trace_AddSecret(const char* value, size_t length);
void Trace_ForgetSecrets();
// Replaces every occurrence of a known secret in the terminated text by asterisks of the same length.
void Trace_MaskSecrets(char* text);

inline constexpr size_t kTraceLineMax = 1024;
inline constexpr size_t kTraceSecretMax = 128;
inline constexpr size_t kTraceSecretSlots = 64;
