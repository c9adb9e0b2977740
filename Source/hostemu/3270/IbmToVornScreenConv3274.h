// Turns a 3270 session's screen into the host screen record the Vorn library matches and sends to the
// terminal: EBCDIC text to 8-bit text, 3270 field attributes to attribute words, the session status to record
// flags. The emulation converts host screens with HostScreenToVorn and the control session with
// ControlScreenToVorn (the same conversion).
#pragma once

#include <cstdint>

#include "hostemu/VornScreenConversionIntf.h"
#include "hostemu/3270/Cfg3274.h"
#include "hostemu/3270/IBM3274_Screen.h"

class DebugBase;

class IbmScreenConverter3274 {
public:
    virtual ~IbmScreenConverter3274() = default;
    // terminal: the library's terminal index; status: the session's status bits (the formatted bit is cleared
    // for a buffer without attributes). 0, or 2 when the library has no host screen for the terminal.
    virtual int32_t ControlScreenToVorn(uint16_t terminal, IBM3274_Screen* screen, uint32_t* status) = 0;
    virtual int32_t HostScreenToVorn(uint16_t terminal, IBM3274_Screen* screen, uint32_t* status) = 0;
    virtual void ConsoleCommand(const char* text) = 0;
};

class IbmToVornScreenConv3274 : public IbmScreenConverter3274 {
public:
    // The printer is taken over.
    IbmToVornScreenConv3274(VornScreenConversionIntf* library, IbmScreenConverterCfg3274* cfg, DebugBase* debug);
    ~IbmToVornScreenConv3274() override;

    int32_t ControlScreenToVorn(uint16_t terminal, IBM3274_Screen* screen, uint32_t* status) override;
    int32_t HostScreenToVorn(uint16_t terminal, IBM3274_Screen* screen, uint32_t* status) override
    {
        return ControlScreenToVorn(terminal, screen, status);
    }
    void ConsoleCommand(const char* text) override;

    // The attribute word of the field whose attribute sits at position (previous: the word of the field
    // before it, which a double-byte field starts from).
    static uint32_t AttributeWord(IBM3274_Screen& screen, uint32_t position, uint32_t previous);

private:
    void CopyText(HostScreenRecord* record, IBM3274_Screen& screen);
    void SetHostScreenStatus(HostScreenRecord* record, IBM3274_Screen& screen, uint32_t status);
    bool CopyAttributes(HostScreenRecord* record, IBM3274_Screen& screen);
    void UnformattedAttributes(HostScreenRecord* record, IBM3274_Screen& screen);

    VornScreenConversionIntf* m_library;
    IbmScreenConverterCfg3274* m_cfg;
    DebugBase* m_debug;
};
