// What an HP 2392 session asks of the emulation's configuration. The configuration object owns the values; the
// sessions only read them through this interface (nobody deletes through it).
#pragma once

#include <cstdint>

class SessionCfg2392 {
public:
    virtual uint16_t GetFirstTerminal() = 0;
    virtual bool UsesTelnet() = 0;
    virtual int32_t GetColumns() = 0;  // 80
    virtual int32_t GetRows() = 0;     // 25
    // A carriage return follows the sequence of a function key.
    virtual bool SendCrWithFunctionKey() = 0;

protected:
    ~SessionCfg2392() = default;
};
