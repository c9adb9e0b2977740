#include "foundation/util/Trace.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "foundation/util/SecureWipe.h"

namespace {

std::atomic<TraceOutput> s_output{nullptr};

struct Secret {
    size_t length;  // 0: free slot
    char value[kTraceSecretMax];
};

std::mutex s_secretLock;  // guards s_secrets
Secret s_secrets[kTraceSecretSlots];

}  // namespace

void Trace_SetOutput(TraceOutput output) { s_output.store(output); }

bool Trace_AddSecret(const char* value, size_t length)
{
    if (!value || length == 0)
        return true;
    if (length > kTraceSecretMax)
        length = kTraceSecretMax;
    std::lock_guard<std::mutex> guard(s_secretLock);
    Secret* free = nullptr;
    for (Secret& s : s_secrets) {
        if (s.length == length && std::memcmp(s.value, value, length) == 0)
            return true;
        if (s.length == 0 && !free)
            free = &s;
    }
    if (!free)
        return false;
    std::memcpy(free->value, value, length);
    free->length = length;
    return true;
}

void Trace_ForgetSecrets()
{
    std::lock_guard<std::mutex> guard(s_secretLock);
    for (Secret& s : s_secrets) {
        SecureWipe(s.value, sizeof s.value);
        s.length = 0;
    }
}

void Trace_MaskSecrets(char* text)
{
    if (!text)
        return;
    const size_t n = std::strlen(text);
    // Secrets are looked for in the text as it came: masking one first must not hide an overlapping one.
    std::string original(text, n);
    std::lock_guard<std::mutex> guard(s_secretLock);
    for (const Secret& s : s_secrets) {
        if (s.length == 0 || s.length > n)
            continue;
        for (size_t i = 0; i + s.length <= n; ++i) {
            if (std::memcmp(original.data() + i, s.value, s.length) == 0)
                std::memset(text + i, '*', s.length);
        }
    }
    SecureWipe(original.data(), original.size());
}

size_t Trace_Format(char* line, size_t size, const char* format, va_list args)
{
    if (!line || size == 0)
        return 0;
    line[0] = 0;
    if (!format)
        return 0;
    // Formatted with room for one more secret behind the cut and masked before it is cut, so a secret that
    // runs across the end of the line is not left half in clear.
    const size_t wide = size + kTraceSecretMax;
    char local[kTraceLineMax + kTraceSecretMax];
    char* text = wide <= sizeof local ? local : static_cast<char*>(std::malloc(wide));
    if (!text)
        return 0;
    std::vsnprintf(text, wide, format, args);
    Trace_MaskSecrets(text);
    const size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(line, text, length);
    line[length] = 0;
    SecureWipe(text, wide);
    if (text != local)
        std::free(text);
    return length;
}

void TraceV(const char* module, int level, const char* format, va_list args)
{
    TraceOutput output = s_output.load();
    if (!output)
        return;
    char line[kTraceLineMax];
    Trace_Format(line, sizeof line, format, args);
    output(module ? module : "", level, line);
    SecureWipe(line, sizeof line);  // it may have held a secret the sink does not know
}

void Trace(const char* module, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceV(module, level, format, args);
    va_end(args);
}

void Trace_Write(const char* module, int level, const char* text)
{
    Trace(module, level, "%s", text ? text : "");
}
