// Fuzz target: trace lines around the secrets the sink knows. Whatever a line holds, and however it is cut to
// the line limit, no known secret may leave the sink in clear, not even the part of one that the cut leaves;
// a line with no secret leaves unchanged.
#include "foundation/util/Trace.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

std::string g_written;

void Record(const char* module, int level, const char* text) { g_written = text ? text : ""; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Trace_SetOutput(Record);
    Trace_ForgetSecrets();
    std::vector<std::string> secrets;
    const int count = in.ConsumeIntegralInRange<int>(1, 4);
    for (int i = 0; i < count; ++i) {
        std::string secret = in.ConsumeRandomLengthString(kTraceSecretMax);
        if (secret.empty() || secret.find('*') != std::string::npos || secret.find('\0') != std::string::npos)
            continue;  // asterisks are the mask itself
        FUZZ_CHECK(Trace_AddSecret(secret.data(), secret.size()));
        secrets.push_back(secret);
    }
    // A line built from pieces of text and the secrets, long enough at times to be cut.
    std::string line;
    while (in.remaining_bytes() > 0 && line.size() < 2 * kTraceLineMax) {
        if (!secrets.empty() && in.ConsumeBool())
            line += secrets[in.ConsumeIntegralInRange<size_t>(0, secrets.size() - 1)];
        else
            line += in.ConsumeRandomLengthString(300);
    }
    const std::string text(line.c_str());  // as a C string: up to an embedded 0

    g_written = "(nothing)";
    Trace_Write("fz", 1, text.c_str());
    const std::string viaWrite = g_written;
    g_written = "(nothing)";
    Trace("fz", 1, "%s", text.c_str());
    FUZZ_CHECK(g_written == viaWrite);
    FUZZ_CHECK(viaWrite.size() < kTraceLineMax);
    bool any = false;
    for (const std::string& secret : secrets) {
        FUZZ_CHECK(viaWrite.find(secret) == std::string::npos);
        any |= text.find(secret) != std::string::npos;
    }
    if (!any && text.size() < kTraceLineMax)
        FUZZ_CHECK(viaWrite == text);
    // A secret that runs across the cut: the part the line keeps is masked too.
    const size_t cut = kTraceLineMax - 1;
    for (const std::string& secret : secrets) {
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1)) {
            if (at >= cut || at + secret.size() <= cut)
                continue;
            for (size_t i = at; i < cut && i < viaWrite.size(); ++i)
                FUZZ_CHECK(viaWrite[i] == '*');
        }
    }
    Trace_ForgetSecrets();
    Trace_SetOutput(nullptr);
    return 0;
}
