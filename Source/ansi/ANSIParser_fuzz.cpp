// Fuzz target: host streams through the ANSI parser. The parser must return at the end of every stream; no
// printable run, kept device control string or parameter list may pass its bound and no parameter its limit;
// the same stream cut into random receives must give the same calls (runs may only break differently); and a
// stream without controls must be printed exactly as it came.
#include "ansi/ANSIParser.h"

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"

#include <string>
#include <vector>

namespace {

using Units = std::vector<uint16_t>;

// Keeps the calls as tagged values; text of adjacent runs is merged, since where a run breaks depends on how
// the stream arrived.
class Collector : public ANSIControlFunctions {
public:
    explicit Collector(bool c1) : m_c1(c1) {}

    void PrintRun(const uint8_t* bytes, size_t count) override
    {
        FUZZ_CHECK(count >= 1 && count <= ANSI_RUN_MAX);
        if (calls.empty() || calls.back().tag != 'T')
            calls.push_back({'T', {}});
        calls.back().values.insert(calls.back().values.end(), bytes, bytes + count);
        text.insert(text.end(), bytes, bytes + count);
    }
    void PrintUnit(uint16_t unit) override
    {
        FUZZ_CHECK(unit >= 0x20 && !(unit >= 0x7F && unit <= 0x9F && m_c1) && unit != 0x7F);
        Add('U', {unit});
        text.push_back(unit);
    }
    void Execute(int control) override
    {
        FUZZ_CHECK((control >= 0 && control < 0x20) || (control >= 0x80 && control <= 0x9F));
        Add('X', {control});
    }
    void EscDispatch(int intermediate, int final) override { Add('E', {intermediate, final}); }
    void Designate(const ANSIDesignation& d) override { Add('S', {d.introducer, d.intermediate, d.final, d.second}); }
    void CsiDispatch(const ANSIControlSequence& s) override
    {
        FUZZ_CHECK(s.count >= 1 && s.count <= ANSI_MAX_PARAMETERS);
        Call call{'C', {s.leader, s.intermediate, s.final}};
        for (int i = 0; i < s.count; ++i) {
            FUZZ_CHECK(s.params[i] >= 0 && s.params[i] <= ANSI_PARAMETER_MAX);
            call.values.push_back(s.params[i]);
        }
        calls.push_back(call);
    }
    void DeviceControl(ANSIDeviceControl kind, const uint16_t* body, size_t length) override
    {
        FUZZ_CHECK(length < ANSI_DCS_MAX);
        Call call{'D', {static_cast<int>(kind)}};
        call.values.insert(call.values.end(), body, body + length);
        calls.push_back(call);
    }
    void SetScanner(bool enabled) override { Add('N', {enabled}); }
    bool C1ControlsRecognised() const override { return m_c1; }
    unsigned DebugFlags() const override { return ANSI_DEBUG_UNKNOWN; }
    void Trace(const char* operation, const char* line) override
    {
        FUZZ_CHECK(operation && line && line[0]);
        Add('R', {static_cast<int>(std::string(line).size())});
    }

    struct Call {
        char tag;
        std::vector<int> values;
        bool operator==(const Call& other) const { return tag == other.tag && values == other.values; }
    };
    std::vector<Call> calls;
    Units text;

private:
    void Add(char tag, std::vector<int> values) { calls.push_back({tag, std::move(values)}); }
    bool m_c1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const uint8_t mode = in.ConsumeIntegral<uint8_t>();
    const bool c1 = mode & 1;
    const bool units = mode & 2;  // a decoding source: each two bytes of the stream are one UTF-16 unit
    FuzzReceives receives(in.ConsumeIntegral<uint32_t>(), 17);
    const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();

    Units stream;
    if (units) {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            stream.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    } else {
        stream.assign(bytes.begin(), bytes.end());
    }

    Collector whole(c1);
    ANSIBufferSource wholeSource({stream}, units);
    ANSIParser(wholeSource, whole).process();

    std::vector<Units> pieces;
    for (size_t at = 0; at < stream.size();) {
        const size_t length = receives.Next(stream.size() - at);
        pieces.emplace_back(stream.begin() + at, stream.begin() + at + length);
        at += length;
    }
    Collector split(c1);
    ANSIBufferSource splitSource(pieces, units);
    ANSIParser(splitSource, split).process();
    FUZZ_CHECK(whole.calls == split.calls);

    bool plain = true;
    for (uint16_t c : stream)
        plain = plain && c >= 0x20 && c != 0x7F && !(c1 && c >= 0x80 && c <= 0x9F);
    if (plain)
        FUZZ_CHECK(whole.text == stream);
    return 0;
}
