// Turns the visible window of an HP 2392 session's terminal model into the host screen record the Vorn library
// matches and sends to the terminal: the characters of the window's lines, the marks of the model as attribute
// runs (unprotected runs, enhancements, security, numeric and modified fields), the keyboard lock and bell as
// record flags; or, while the model shows its function-key help, the labels of the eight user keys.
#pragma once

#include <cstdint>

#include "hostemu/VornScreenConversionIntf.h"
#include "hostemu/2392/Cfg2392.h"

class DebugBase;
class Term2392;

class HpScreenConverter2392 {
public:
    virtual ~HpScreenConverter2392() = default;
    // terminal: the library's terminal index. 0, or 2 without a host screen record or a model.
    virtual int32_t ConvertControlScreen(uint16_t terminal, Term2392* model) = 0;
    virtual int32_t ConvertHostScreen(uint16_t terminal, Term2392* model) = 0;
    virtual void ConsoleCommand(const char* text) = 0;
};

class HpToVornScreenConv2392 : public HpScreenConverter2392 {
public:
    // The printer is taken over.
    HpToVornScreenConv2392(VornScreenConversionIntf* library, HpScreenConverterCfg2392* cfg, DebugBase* debug);
    ~HpToVornScreenConv2392() override;

    int32_t ConvertControlScreen(uint16_t terminal, Term2392* model) override;
    int32_t ConvertHostScreen(uint16_t terminal, Term2392* model) override;
    void ConsoleCommand(const char* text) override;

private:
    int32_t Convert(uint16_t terminal, Term2392* model, bool withHelp);
    void HelpScreen(HostScreenRecord* record, Term2392& model);

    VornScreenConversionIntf* m_library;
    HpScreenConverterCfg2392* m_cfg;
    DebugBase* m_debug;
};
