// The IBM 3270 emulation: serves the terminals of one Vorn session application (host type 100) as 3270
// terminals of a telnet host. For each terminal it keeps its 3270 sessions (session 0 is the telnet control
// session), shows their screens through the Vorn library and turns the terminal's replies into 3270 inbound
// records. Every entry takes the emulation's host lock under its own label.
#pragma once

#include <cstdint>

#include "hostemu/EmulationFrame.h"
#include "hostemu/3270/Cfg3274.h"
#include "hostemu/3270/IbmToVornScreenConv3274.h"
#include "hostemu/3270/Sess3274Telnet.h"
#include "hostemu/3270/TerminalCommunicationBuilder3274.h"
#include "hostemu/3270/VornToIbmTermRespConv3274.h"
#include "hostemu/3270/ibm3274TelnetHost.h"

class Emulation3274;

using Emul3274Manager = EmulationManager<Emulation3274>;

// The emulation's classes; its texts and how its sessions and telnet host are made are in the .cpp.
using Emulation3274Traits =
    EmulationTraits<Emulation3274, Sess3274Telnet, Emul3274Manager, Cfg3274_QAV,
                    TerminalCommunicationBuilder3274, IbmScreenConverter3274, TermRespConverter3274, ibm3274TelnetHost>;

// Instantiated in Emulation3274.cpp.
extern template class EmulationFrame<Emulation3274Traits>;

class Emulation3274 : public EmulationFrame<Emulation3274Traits> {
public:
    Emulation3274(int consoleId, const char* name, uint8_t application);
    ~Emulation3274() override;

    // TerminalProtocolCbIntf
    oslStatus TerminalInitialized(uint16_t terminal) override;
    oslStatus GetConnectionInfo(uint16_t terminal, char* buffer, int size) override;

    // What the sessions and the telnet host ask of the emulation (emulation terminal numbers).
    int32_t SendToHost(uint16_t terminal, int8_t session, const uint8_t* data, uint32_t length,
                       const uint8_t* secretMask);
    int32_t SendTelnetCommand(uint16_t terminal, int8_t session, uint8_t command);
    bool IsTN3270E(uint16_t terminal, int8_t session, uint8_t* functions);
    void ReportNewScreen(uint16_t terminal);

protected:
    oslStatus HostScreenToVorn(uint16_t index) override;
    oslStatus VornReplyToHost(uint16_t index) override;
    void OnTerminalsMade() override;
    void OwnConsole(const char* text, int length) override;

private:
    void EmulationCommand(const char* text);
    void DebugLevelCommand(bool terminals, const char* text);
    // The console's session commands: s<terminal>s<session> and a command letter.
    void SessionCommand(const char* text);
    bool SetSessionStatus(Sess3274& stream, const char* letters);
    void ShowAttributes(IBM3274_Screen& screen);
    void ShowSessionInformation(Sess3274& stream, long terminal, long session);
    void ShowBuffer(IBM3274_Screen& screen, int32_t firstColumn);
    void SessionHelp();
};
