// Fuzz target: host bytes through the telnet host engine's receive step (parser, answers, sub-negotiations,
// TN3270E), cut into receives as the network brings them. The first bytes choose the option template, device
// names and letters. Properties: no reply buffer passes its size, user data never exceeds the bytes received,
// the kept remainder stays bounded, and the user data does not depend on how the stream was cut.
#include "hostemu/telnet/telOption.h"

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class QuietEngine : public telNegotiationCbIntf {
public:
    void Trace(uint8_t, const char*, ...) override {}
    uint16_t DeviceNumberBase() override { return base; }
    bool MultipleSessionsAllowed() override { return multiple; }
    uint32_t LettersInUse(uint16_t, uint8_t) override { return letters; }
    void MessageToTerminal(uint16_t, const char*) override {}
    uint16_t base = 0;
    bool multiple = true;
    uint32_t letters = 0;
};

struct Run {
    telOption options;
    telDeviceNameState names{};
    uint8_t skipping = 0;
    QuietEngine engine;
    uint8_t replies[4096];
    telReplyBuffer out{replies, 0, sizeof replies, 0};
    Bytes user;
    Bytes remainder;

    Run(const telOption& o, const QuietEngine& e) : options(o), engine(e) {}

    // The engine's receive step for one read.
    void Receive(const uint8_t* bytes, size_t length)
    {
        remainder.insert(remainder.end(), bytes, bytes + length);
        telNegotiationSession s{&options, &names, 1, 1, &engine, &skipping};
        while (true) {
            Bytes data(remainder.size() + 1);
            telReceiveResult r{};
            oslStatus st = rec_telnet(remainder.data(), static_cast<uint32_t>(remainder.size()), data.data(), &out, s, &r);
            FUZZ_CHECK(st == OSL_OK || st == OSL_REACHED_LIMIT);
            FUZZ_CHECK(r.consumed <= remainder.size());
            FUZZ_CHECK(r.userLength <= r.consumed);
            FUZZ_CHECK(out.length <= out.capacity);
            user.insert(user.end(), data.begin(), data.begin() + r.userLength);
            remainder.erase(remainder.begin(), remainder.begin() + r.consumed);
            out.length = 0;  // sent
            if (r.userLength || r.eorSeen)
                options.negotiationCount = 0;
            if (st != OSL_REACHED_LIMIT)
                break;
        }
        // What is kept waits for a sub-negotiation's end, a verb's option or an IAC's partner: bounded.
        FUZZ_CHECK(remainder.size() <= kTelMaxSubnegotiation);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    static const uint8_t window[2] = {80, 24};
    static const char* const table[] = {"DEVPFX", "LU00000001XYZ", nullptr, "X"};
    telOption o{};
    o.echo = in.ConsumeIntegral<uint8_t>() & 0x11;
    o.sga = in.ConsumeIntegral<uint8_t>() & 0x11;
    o.terminalTypeOpt = o.naws = 0x01;
    o.binary = o.eor = 0x11;
    o.newEnviron = in.ConsumeIntegral<uint8_t>() & 0x11;
    o.tn3270e = in.ConsumeBool() ? 0x11 : 0;
    o.terminalType = in.ConsumeBool() ? "IBM-3278-2-E" : "IBM-3179-2";
    o.windowSize = window;
    o.deviceNameLetters = in.ConsumeBool();
    o.lettersForSingleSession = in.ConsumeBool();
    if (in.ConsumeBool()) {
        o.deviceNames = table;
        o.deviceNameCount = 4;
    } else {
        o.virtualDevicePrefix = in.ConsumeBool() ? "VPFX tail" : nullptr;
        o.virtualDeviceName = in.ConsumeBool() ? "VNAME1234567" : nullptr;
    }
    QuietEngine e;
    e.base = in.ConsumeIntegral<uint16_t>();
    e.multiple = in.ConsumeBool();
    e.letters = in.ConsumeIntegral<uint32_t>() & 0x7FFFFFEu;
    const uint32_t seed = in.ConsumeIntegral<uint32_t>();
    const Bytes stream = in.ConsumeRemainingBytes<uint8_t>();

    Run whole(o, e);
    whole.Receive(stream.data(), stream.size());
    Run split(o, e);
    FuzzReceives cuts(seed, 4096);
    for (size_t at = 0; at < stream.size();) {
        size_t n = cuts.Next(stream.size() - at);
        split.Receive(stream.data() + at, n);
        at += n;
    }
    FUZZ_CHECK(whole.user.size() <= stream.size());
    FUZZ_CHECK(whole.user == split.user);
    return 0;
}
