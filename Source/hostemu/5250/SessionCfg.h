// What a 5250 session asks of the emulation's configuration. The configuration object owns the values; the
// sessions only read them through this interface (nobody deletes through it).
#pragma once

#include <cstdint>

class SessionCfg {
public:
    virtual uint16_t GetFirstTerminal() = 0;
    virtual bool IsTelnet() = 0;
    // Pass-through screens are recognised.
    virtual bool IsPassthroughEnabled() = 0;
    // Alternate-print screens become pass-through screens; the four values below matter only then.
    virtual bool IsAltPrintEnabled() = 0;
    // 0-based row and column of the start marker.
    virtual int32_t GetAltPrintRow() = 0;
    virtual int32_t GetAltPrintColumn() = 0;
    // Markers as raw host bytes (EBCDIC), up to 8 each; *length gets their length.
    virtual const uint8_t* GetAltPrintStart(uint32_t* length) = 0;
    virtual const uint8_t* GetAltPrintEnd(uint32_t* length) = 0;
    // Write Error Code saves the error line and shows the message on the screen (else as an advisory text).
    virtual bool IsEnhancedWec() = 0;
    virtual int32_t GetColumns() = 0;
    virtual int32_t GetRows() = 0;

protected:
    ~SessionCfg() = default;
};
