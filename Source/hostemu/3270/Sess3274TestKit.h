// What the 3270 session's tests, fuzz target and benchmark share: a session configuration of fixed values and
// a link that records what the session sends.
#pragma once

#include <cstdint>
#include <vector>

#include "hostemu/3270/Sess3274.h"

class FixedSessionCfg3274 : public SessionCfg3274 {
public:
    uint16_t GetFirstTerminal() override { return 1; }
    bool UseIpForSysReq() override { return ipForSysReq; }
    bool UseBrkForAttn() override { return brkForAttn; }
    bool IsFujitsu() override { return fujitsu; }
    bool UsesTelnet() override { return true; }
    bool IgnoreNop() override { return ignoreNop; }
    int32_t GetColumns() override { return 80; }
    int32_t GetRows() override { return 24; }

    bool ipForSysReq = false, brkForAttn = false, fujitsu = false, ignoreNop = true;
};

class RecordingLink3274 : public Sess3274Link {
public:
    int32_t SendToHost(const uint8_t* data, uint32_t length, const uint8_t* secretMask) override
    {
        if (keep) {
            sent.emplace_back(data, data + length);
            masks.emplace_back(secretMask ? std::vector<uint8_t>(secretMask, secretMask + length) : std::vector<uint8_t>());
        }
        bytes += length;
        return sendResult;
    }
    void ReportNewScreen(bool) override { ++screens; }
    int32_t SendTelnetCommand(uint8_t command) override
    {
        commands.push_back(command);
        return 0;
    }
    bool IsTN3270E(uint8_t* functions) override
    {
        *functions = this->functions;
        return tn3270e;
    }

    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::vector<uint8_t>> masks;  // per send: empty without secrets
    std::vector<uint8_t> commands;
    uint64_t bytes = 0;
    int screens = 0;
    int32_t sendResult = 0;
    bool keep = true;  // off: only the byte count (benchmarks)
    bool tn3270e = false;
    uint8_t functions = 0;
};
