// Applies the response screen the terminal sent back to a 5250 session's screen: the modified fields are
// written back in EBCDIC with their modified data tags set, the cursor is placed, and the Vorn function-key
// number goes back to the emulation, which turns it into the AID.
#pragma once

#include <cstdint>

#include "hostemu/VornScreenConversionIntf.h"
#include "hostemu/5250/Cfg5250.h"
#include "hostemu/5250/IBM5250_Screen.h"

class DebugBase;

class TermRespConverter {
public:
    virtual ~TermRespConverter() = default;
    // terminal: the library's index; the response's key byte goes to *functionKey; status: the session's
    // status word (Master MDT set when a field was modified). 0, or 4 without a response screen.
    virtual int32_t ApplyResponse(uint16_t terminal, uint32_t* functionKey, IBM5250_Screen* screen,
                                  uint32_t* status) = 0;
    virtual void ConsoleCommand(const char* text) = 0;
};

class VornToIbmTermRespConverter : public TermRespConverter {
public:
    // The printer is taken over (null: prints nothing).
    VornToIbmTermRespConverter(VornScreenChangeIntf* library, TermRespConverterCfg* cfg, DebugBase* debug);
    ~VornToIbmTermRespConverter() override;
    VornToIbmTermRespConverter(const VornToIbmTermRespConverter&) = delete;
    VornToIbmTermRespConverter& operator=(const VornToIbmTermRespConverter&) = delete;

    int32_t ApplyResponse(uint16_t terminal, uint32_t* functionKey, IBM5250_Screen* screen,
                          uint32_t* status) override;
    void ConsoleCommand(const char* text) override;

private:
    void CopyModifiedFields(HostScreenRecord* record, IBM5250_Screen& screen);

    VornScreenChangeIntf* m_library;
    TermRespConverterCfg* m_cfg;
    DebugBase* m_debug;
};
