// The seam between an emulation's terminal transport and the Vorn library. The transport carries the Vorn
// session's messages: what the session sends arrives at the library through TerminalTransportCbIntf, and the
// library's records leave through TerminalTransportIntf. Terminal numbers on both sides are absolute (the
// emulation's first .. last terminal); the library converts them to its own numbering from 1.
#pragma once

#include <cstdint>

#include "foundation/util/oslStatus.h"

// windows.h maps SendMessage to SendMessageW; the transport's operation keeps its own name (a file that needs
// both includes windows.h first).
#ifdef SendMessage
#undef SendMessage
#endif

class TerminalTransportCbIntf;

class TerminalTransportIntf {
public:
    virtual ~TerminalTransportIntf() = default;
    virtual oslStatus RegisterCallback(TerminalTransportCbIntf* callback) = 0;
    virtual oslStatus UnregisterCallback() = 0;
    // 0 once the terminal side is there.
    virtual oslStatus Connect() = 0;
    virtual oslStatus Disconnect() = 0;
    virtual const char* GetName() = 0;
    virtual oslStatus Abort(uint16_t terminal) = 0;
    // Tells the terminal that its connection has (re)started ('I').
    virtual oslStatus Initialize(uint16_t terminal) = 0;
    // Hands one record (a Vorn command stream) to the terminal ('H'); 2 when the terminal gives no buffer.
    virtual oslStatus SendMessage(uint16_t terminal, const uint8_t* data, uint32_t length) = 0;
    virtual void ConsoleCommand(const char* text) = 0;
};

// Implemented by the Vorn library.
class TerminalTransportCbIntf {
public:
    virtual ~TerminalTransportCbIntf() = default;
    virtual const char* GetApplicationName() = 0;
    // The terminal was reset ('A').
    virtual oslStatus TerminalReset(uint16_t terminal, const uint8_t* data, uint32_t length) = 0;
    // The terminal (re)initialised ('I'), with its parameters.
    virtual oslStatus TerminalInit(uint16_t terminal, const uint8_t* data, uint32_t length) = 0;
    // A reply from the terminal ('R').
    virtual oslStatus TerminalData(uint16_t terminal, const uint8_t* data, uint32_t length) = 0;
    // The connection status text of the terminal.
    virtual oslStatus GetStatusText(uint16_t terminal, char* buffer, int size) { return OSL_NOT_SUPPORTED; }
};
