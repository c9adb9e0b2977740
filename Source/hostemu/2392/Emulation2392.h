// The HP 2392 emulation: serves the terminals of one Vorn session application (host type 102) as HP 2392
// block-mode terminals of a telnet host. For each terminal it keeps its 2392 sessions (session 0 is the telnet
// control session), shows their display through the Vorn library and applies the terminal's replies to the
// session and the host. Unlike the IBM emulations it owns a mark-time service: in character mode a session shows
// its display only when its display timer expires, so a burst of host output is shown once. Every entry takes
// the emulation's host lock under its own label.
#pragma once

#include <cstdint>

#include "hostemu/EmulationFrame.h"
#include "hostemu/2392/Cfg2392.h"
#include "hostemu/2392/HpToVornScreenConv2392.h"
#include "hostemu/2392/Sess2392Telnet.h"
#include "hostemu/2392/TerminalCommunicationBuilder2392.h"
#include "hostemu/2392/VornToHpTermRespConv2392.h"
#include "hostemu/2392/hp2392TelnetHost.h"

class Emulation2392;

using Emul2392Manager = EmulationManager<Emulation2392>;

// The emulation's classes; its texts and how its sessions and telnet host are made are in the .cpp.
using Emulation2392Traits =
    EmulationTraits<Emulation2392, Sess2392Telnet, Emul2392Manager, Cfg2392_QAV,
                    TerminalCommunicationBuilder2392, HpScreenConverter2392, TermRespConverter2392, hp2392TelnetHost>;

// Instantiated in Emulation2392.cpp.
extern template class EmulationFrame<Emulation2392Traits>;

class Emulation2392 : public EmulationFrame<Emulation2392Traits> {
public:
    Emulation2392(int consoleId, const char* name, uint8_t application);
    ~Emulation2392() override;

    // HostBase
    void OnMarkTime(int32_t userValue, int32_t terminal) override;
    // The host lock for the display timer (label "MarkTimeThread"): 0, or 5 when it could not be had.
    virtual oslStatus LockMarkTime();
    virtual void UnlockMarkTime();

    // TerminalProtocolCbIntf
    oslStatus TerminalInitialized(uint16_t terminal) override;
    oslStatus GetConnectionInfo(uint16_t terminal, char* buffer, int size) override;

    // What the sessions and the telnet host ask of the emulation (emulation terminal numbers).
    int32_t SendToHost(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length);
    // Shows the terminal's active display (status text or null; flag as the library takes it).
    void ToKovscan(uint16_t terminal, const char* text, int flag);
    // Schedules the terminal's timed event (the terminal is the event id).
    void SetMarkTime(int32_t userValue, uint16_t terminal, uint32_t delayMs);
    uint32_t DisplayTimeout() const { return m_displayTimeout; }
    bool CommandTrace() const { return m_commandTrace; }

protected:
    oslStatus HostScreenToVorn(uint16_t index) override;
    oslStatus VornReplyToHost(uint16_t index) override;
    void OnTerminalsMade() override;
    void OwnConsole(const char* text, int length) override;

private:
    void EmulationCommand(const char* text);
    void ShowScreenCommand(uint16_t terminal);
    void ShowStatus(uint16_t terminal, bool listing);
    void ShowFunctions(uint16_t terminal);
    void SetModeCommand(uint16_t terminal, const char* words);

    uint32_t m_displayTimeout = Cfg_2392::DEFAULT_DISPLAY_TIMEOUT_MS;
    bool m_commandTrace = false;
};
