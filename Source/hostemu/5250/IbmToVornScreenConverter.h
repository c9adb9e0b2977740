// Turns a 5250 session's screen into the host screen record the Vorn library matches and sends to the
// terminal: EBCDIC text to 8-bit text, one attribute node per field record with its Vorn attribute word,
// highlight codes and colour, and the session's status word as record flags. The emulation calls
// ConvertHostScreen for host sessions and ConvertControlScreen for the telnet control session.
#pragma once

#include <cstdint>

#include "hostemu/VornScreenConversionIntf.h"
#include "hostemu/5250/Cfg5250.h"
#include "hostemu/5250/IBM5250_Screen.h"

class DebugBase;

class IbmScreenConverter {
public:
    virtual ~IbmScreenConverter() = default;
    // terminal: the library's terminal index (from 1); status: the session's status word (Pending Write and,
    // for a screen without fields, Form are cleared). 0, or 4 when the library has no record for the terminal.
    virtual int32_t ConvertControlScreen(uint16_t terminal, IBM5250_Screen* screen, uint32_t* status) = 0;
    virtual int32_t ConvertHostScreen(uint16_t terminal, IBM5250_Screen* screen, uint32_t* status) = 0;
    virtual void ConsoleCommand(const char* text) = 0;
};

class IbmToVornScreenConverter : public IbmScreenConverter {
public:
    // The printer is taken over (null: prints nothing).
    IbmToVornScreenConverter(VornScreenConversionIntf* library, IbmScreenConverterCfg* cfg, DebugBase* debug);
    ~IbmToVornScreenConverter() override;
    IbmToVornScreenConverter(const IbmToVornScreenConverter&) = delete;
    IbmToVornScreenConverter& operator=(const IbmToVornScreenConverter&) = delete;

    int32_t ConvertControlScreen(uint16_t terminal, IBM5250_Screen* screen, uint32_t* status) override;
    int32_t ConvertHostScreen(uint16_t terminal, IBM5250_Screen* screen, uint32_t* status) override;
    void ConsoleCommand(const char* text) override;

    // The Vorn foreground colour character of a 5250 attribute on the colour terminal.
    static uint8_t ColourOf(uint8_t attribute, bool defaultGreen);
    // The attribute word, the highlight codes (up to two, terminated) and the colour of a field record.
    struct FieldLook {
        uint32_t word;
        char codes[3];
        uint8_t codeCount;
        uint8_t colour;
    };
    FieldLook LookOf(const IBM5250_Attr& field);

private:
    int32_t Convert(uint16_t terminal, IBM5250_Screen* screen, uint32_t* status, bool hostScreen);
    void CopyText(HostScreenRecord* record, IBM5250_Screen& screen);
    void SetStatus(HostScreenRecord* record, uint32_t* status);
    bool CopyAttributes(HostScreenRecord* record, IBM5250_Screen& screen);
    void UnformattedAttributes(HostScreenRecord* record, IBM5250_Screen& screen);

    VornScreenConversionIntf* m_library;
    IbmScreenConverterCfg* m_cfg;
    DebugBase* m_debug;
    bool m_colour;  // the terminal type is the colour terminal
};
