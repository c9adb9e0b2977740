// Applies the response screen the terminal sent back to a 3270 session's screen: the key becomes an AID
// through the configuration, the cursor is placed, and the modified fields are copied back in EBCDIC with their
// modified data tags set, ready for the session's Read Modified.
#pragma once

#include <cstdint>

#include "hostemu/VornScreenConversionIntf.h"
#include "hostemu/3270/Cfg3274.h"
#include "hostemu/3270/IBM3274_Screen.h"

class DebugBase;

class TermRespConverter3274 {
public:
    virtual ~TermRespConverter3274() = default;
    // The response's key index goes to *key; status: the session's status bits. 0, or 4 without a response.
    virtual int32_t VornReplyToScreen(uint16_t terminal, uint32_t* key, IBM3274_Screen* screen, uint32_t* status) = 0;
    virtual void ConsoleCommand(const char* text) = 0;
};

class VornToIbmTermRespConv3274 : public TermRespConverter3274 {
public:
    // The printer is taken over.
    VornToIbmTermRespConv3274(VornScreenChangeIntf* library, TermRespConverterCfg3274* cfg, DebugBase* debug);
    ~VornToIbmTermRespConv3274() override;

    int32_t VornReplyToScreen(uint16_t terminal, uint32_t* key, IBM3274_Screen* screen, uint32_t* status) override;
    void ConsoleCommand(const char* text) override;

private:
    void CopyModifiedFields(HostScreenRecord* record, IBM3274_Screen& screen);

    VornScreenChangeIntf* m_library;
    TermRespConverterCfg3274* m_cfg;
    DebugBase* m_debug;
};
