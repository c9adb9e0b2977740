// Applies the response screen the terminal sent back to an HP 2392 session: the modified fields go into the
// model's display memory, the cursor is placed, and the key becomes what the 2392 would do (Enter transmits
// at once in character mode and after the host's DC1 handshake in block mode, the function keys send their
// strings, reset, help). On the control session the typed text becomes the command line for the telnet engine.
#pragma once

#include <cstdint>

#include "hostemu/VornScreenConversionIntf.h"
#include "hostemu/2392/Cfg2392.h"

class DebugBase;
class Old2392Interface;
class Term2392;

class TermRespConverter2392 {
public:
    virtual ~TermRespConverter2392() = default;
    // terminal: the library's terminal index; the response's key goes to *key. 0, or 4 without a response.
    virtual int32_t ToHost(uint16_t terminal, uint32_t* key, Term2392* model, Old2392Interface* session,
                           bool controlSession) = 0;
    virtual void ConsoleCommand(const char* text) = 0;
    // The key of the response being handed over, without acting on it; 4 without a response.
    virtual int32_t ResponseKey(uint32_t* key) = 0;
};

class VornToHpTermRespConv2392 : public TermRespConverter2392 {
public:
    // Keys of a response that the emulation and the converter act on.
    enum : uint32_t {
        KEY_ENTER = 0,
        KEY_ESC_I = 9,
        KEY_ESC_V = 10,
        KEY_RESET = 15,
        KEY_SESSION = 16,
        KEY_HELP_SHOWN = 18,
        KEY_HELP = 30,
    };

    // The printer is taken over.
    VornToHpTermRespConv2392(VornScreenChangeIntf* library, TermRespConverterCfg2392* cfg, DebugBase* debug);
    ~VornToHpTermRespConv2392() override;

    int32_t ToHost(uint16_t terminal, uint32_t* key, Term2392* model, Old2392Interface* session,
                   bool controlSession) override;
    void ConsoleCommand(const char* text) override;
    int32_t ResponseKey(uint32_t* key) override;

private:
    void CopyInput(HostScreenRecord* record, Term2392& model);
    void SendCharacterForm(HostScreenRecord* record, Term2392& model);

    VornScreenChangeIntf* m_library;
    TermRespConverterCfg2392* m_cfg;
    DebugBase* m_debug;
};
