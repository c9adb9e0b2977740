// Fuzz target: host streams through the telnet parser. The terminal data must be what a plain byte-by-byte
// reading of the telnet rules leaves; the same stream parsed in one receive and in random splits must give the
// same terminal data and the same negotiation answers; no buffer may pass its size; and session data encoded
// for the host must decode back to itself.
#include "connections/TelnetParser.h"

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"

#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class CollectingParser : public TelnetParser {
public:
    oslStatus SendOutBuffer() override
    {
        FUZZ_CHECK(m_hostLength <= HOST_BUFFER_SIZE);
        toHost.insert(toHost.end(), m_hostBuffer, m_hostBuffer + m_hostLength);
        return OSL_OK;
    }
    oslStatus SendNegBuffer() override
    {
        FUZZ_CHECK(m_negLength <= BUFFER_SIZE);
        negotiation.insert(negotiation.end(), m_negBuffer, m_negBuffer + m_negLength);
        return OSL_OK;
    }
    oslStatus DeliverData() override
    {
        FUZZ_CHECK(m_termLength <= BUFFER_SIZE);
        terminal.insert(terminal.end(), m_termBuffer, m_termBuffer + m_termLength);
        return OSL_OK;
    }
    Bytes toHost, negotiation, terminal;
};

void Configure(TelnetNegOpt& opt, uint8_t will, uint8_t doo, uint8_t rows, uint8_t columns)
{
    const int options[] = {Telnet::OPT_BINARY, Telnet::OPT_ECHO, Telnet::OPT_SGA, Telnet::OPT_TTYPE,
                           Telnet::OPT_EOR, Telnet::OPT_NAWS, Telnet::OPT_ENVIRON};
    for (int i = 0; i < 7; ++i) {
        if (will & (1 << i))
            opt.SetOptionState(options[i], Telnet::WILL);
        if (doo & (1 << i))
            opt.SetOptionState(options[i], Telnet::DO);
    }
    opt.SetWindowSize(rows, columns);  // 255 tests the doubled IAC of the window size
}

// The terminal data of a host stream read one byte at a time: IAC IAC is a data byte 255; IAC and a verb take
// one option byte; a suboption runs to IAC SE (IAC IAC inside it is data, IAC and any other command ends it
// and that command is read as one), however long it is; any other command is one byte.
Bytes ReferenceTerminal(const Bytes& stream)
{
    enum { DATA, COMMAND, VERB, SUB_OPTION, SUB_COMMAND, SUB_BODY } state = DATA;
    bool subIac = false;
    Bytes terminal;
    for (size_t i = 0; i < stream.size(); ++i) {
        const uint8_t c = stream[i];
        switch (state) {
        case DATA:
            if (c == Telnet::IAC)
                state = COMMAND;
            else
                terminal.push_back(c);
            break;
        case COMMAND:
            if (c == Telnet::IAC) {
                terminal.push_back(c);
                state = DATA;
            } else if (c >= Telnet::WILL && c <= Telnet::DONT) {
                state = VERB;
            } else if (c == Telnet::SB) {
                state = SUB_OPTION;
                subIac = false;
            } else {
                state = DATA;
            }
            break;
        case VERB:
            state = DATA;
            break;
        case SUB_OPTION:
        case SUB_COMMAND:
            if (c == Telnet::IAC) {
                subIac = true;
                state = SUB_BODY;
            } else {
                state = state == SUB_OPTION && (c == Telnet::OPT_TTYPE || c == Telnet::OPT_ENVIRON) ? SUB_COMMAND
                                                                                                     : SUB_BODY;
            }
            break;
        case SUB_BODY:
            if (subIac) {
                subIac = false;
                if (c == Telnet::SE) {
                    state = DATA;
                    break;
                }
                if (c != Telnet::IAC) {
                    state = COMMAND;
                    --i;  // read again as the command after IAC
                    break;
                }
            } else if (c == Telnet::IAC) {
                subIac = true;
            }
            break;
        }
    }
    return terminal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const uint8_t will = in.ConsumeIntegral<uint8_t>();
    const uint8_t doo = in.ConsumeIntegral<uint8_t>();
    const uint8_t rows = in.ConsumeIntegral<uint8_t>();
    const uint8_t columns = in.ConsumeIntegral<uint8_t>();
    FuzzReceives receives(in.ConsumeIntegral<uint32_t>(), 9);
    const Bytes stream = in.ConsumeRemainingBytes<uint8_t>();

    TelnetNegOpt wholeOptions, splitOptions;
    Configure(wholeOptions, will, doo, rows, columns);
    Configure(splitOptions, will, doo, rows, columns);

    CollectingParser whole;
    whole.Parse(&wholeOptions, stream.data(), static_cast<uint32_t>(stream.size()));

    CollectingParser pieces;
    size_t at = 0;
    while (at < stream.size()) {
        const size_t length = receives.Next(stream.size() - at);
        pieces.Parse(&splitOptions, stream.data() + at, static_cast<uint32_t>(length));
        at += length;
    }
    FUZZ_CHECK(whole.terminal == ReferenceTerminal(stream));
    FUZZ_CHECK(whole.terminal == pieces.terminal);
    FUZZ_CHECK(whole.negotiation == pieces.negotiation);

    // Session data out: every IAC doubled, then IAC EOR and IAC GA as agreed.
    if (!stream.empty() && stream.size() <= TelnetParser::BUFFER_SIZE) {
        CollectingParser encoder;
        if (encoder.ConvertDataStreamToTelnet(&wholeOptions, stream.data(), static_cast<uint32_t>(stream.size())) ==
            OSL_OK) {
            Bytes decoded;
            const Bytes& out = encoder.toHost;
            size_t i = 0;
            for (; i < out.size(); ++i) {
                if (out[i] != Telnet::IAC) {
                    decoded.push_back(out[i]);
                } else if (i + 1 < out.size() && out[i + 1] == Telnet::IAC) {
                    decoded.push_back(Telnet::IAC);
                    ++i;
                } else {
                    break;  // the first command ends the data
                }
            }
            FUZZ_CHECK(decoded == stream);
            Bytes tail(out.begin() + i, out.end());
            Bytes expected;
            if (wholeOptions.HasWill(Telnet::OPT_EOR))
                expected.insert(expected.end(), {Telnet::IAC, Telnet::CMD_EOR});
            if (!wholeOptions.HasWill(Telnet::OPT_SGA))
                expected.insert(expected.end(), {Telnet::IAC, Telnet::GA});
            FUZZ_CHECK(tail == expected);
        }
    }
    return 0;
}
