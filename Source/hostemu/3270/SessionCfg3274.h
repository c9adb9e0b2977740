// What a 3270 session asks of the emulation's configuration. The configuration object owns the values; the
// sessions only read them through this interface (nobody deletes through it).
#pragma once

#include <cstdint>

class SessionCfg3274 {
public:
    virtual uint16_t GetFirstTerminal() = 0;
    virtual bool UseIpForSysReq() = 0;
    virtual bool UseBrkForAttn() = 0;
    virtual bool IsFujitsu() = 0;
    virtual bool UsesTelnet() = 0;
    virtual bool IgnoreNop() = 0;
    virtual int32_t GetColumns() = 0;
    virtual int32_t GetRows() = 0;

protected:
    ~SessionCfg3274() = default;
};
