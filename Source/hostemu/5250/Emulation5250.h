// The IBM 5250 emulation: serves the terminals of one Vorn session application (host type 101) as 5250
// terminals of a telnet host. For each terminal it keeps its 5250 sessions (session 0 is the telnet control
// session), shows their screens through the Vorn library, turns the terminal's replies into 5250 records and
// frames every record it sends with the 10-byte header. Every entry takes the emulation's host lock under its
// own label.
#pragma once

#include <cstdint>

#include "foundation/util/ByteBuffer.h"
#include "hostemu/EmulationFrame.h"
#include "hostemu/5250/Cfg5250.h"
#include "hostemu/5250/GDS_Header.h"
#include "hostemu/5250/IBM5250_Screen.h"
#include "hostemu/5250/IbmToVornScreenConverter.h"
#include "hostemu/5250/Sess5250Telnet.h"
#include "hostemu/5250/TerminalCommunicationBuilder5250.h"
#include "hostemu/5250/VornToIbmTermRespConverter.h"
#include "hostemu/5250/ibm5250TelnetHost.h"

class Emulation5250;

using Emul5250Manager = EmulationManager<Emulation5250>;

// The emulation's classes; its texts and how its sessions and telnet host are made are in the .cpp.
using Emulation5250Traits =
    EmulationTraits<Emulation5250, Sess5250Telnet, Emul5250Manager, Cfg5250_QAV,
                    TerminalCommunicationBuilder, IbmScreenConverter, TermRespConverter, ibm5250TelnetHost>;

// Instantiated in Emulation5250.cpp.
extern template class EmulationFrame<Emulation5250Traits>;

class Emulation5250 : public EmulationFrame<Emulation5250Traits> {
public:
    Emulation5250(int consoleId, const char* name, uint8_t application);
    ~Emulation5250() override;

    // HostBase::Run: an argument "-d<level>" (or "-D") sets the starting debug level.
    oslStatus Run(int argc, char** argv) override;

    // TerminalProtocolCbIntf
    oslStatus TerminalInitialized(uint16_t terminal) override;
    oslStatus GetConnectionInfo(uint16_t terminal, char* buffer, int size) override;

    // The record senders of the sessions (emulation terminal numbers). The header is the session's, with the
    // length recomputed; SendToHost puts it in front of the queue, SendResponse sends it alone. 0 sent, 1 the
    // connection failed, 9 without a queue. secretMask: null or one byte per queue byte (non-zero: never traced).
    int32_t SendToHost(uint16_t terminal, int8_t session, const GDS_Header& header, ByteBuffer* queue,
                       const uint8_t* secretMask);
    int32_t SendResponse(uint16_t terminal, int8_t session, const GDS_Header& header, ByteBuffer* queue);
    // Only a telnet connection exists here: 12.
    int32_t SendConnect(uint16_t terminal, int8_t session);
    int32_t SendClose(uint16_t terminal, int8_t session);
    // The library's HostScreenChanged for the terminal.
    void HostScreenChanged(uint16_t terminal, const char* status, int online);

    // The command of the manual control screen's field, as text (at most 80 characters).
    static void ControlCommand(const IBM5250_Screen& screen, char* out, uint32_t size);

protected:
    oslStatus HostScreenToVorn(uint16_t index) override;
    oslStatus VornReplyToHost(uint16_t index) override;
    void OnTerminalsMade() override;
    void OwnConsole(const char* text, int length) override;

private:
    int32_t Send(uint16_t terminal, int8_t session, const GDS_Header& header, ByteBuffer* queue,
                 const uint8_t* secretMask, bool headerOnly);
    void DebugCommand(const char* text);
    void EmulationCommand(const char* text);
    void SessionCommand(const char* text);
    void SessionStatusCommand(Sess5250Telnet* session, const char* text);
    void ShowBuffer(Sess5250Telnet* session, const char* text);
};
