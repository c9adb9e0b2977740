// The seam between an emulation and the Vorn library: the emulation drives the library through
// TerminalProtocolIntf (new host screens, terminal aborts, start) and the library calls the emulation back
// through TerminalProtocolCbIntf (terminal events, screen and response conversion, the host lock).
// Terminal numbers: the library counts its terminals from 1 (index = terminal - first terminal + 1). The
// TerminalProtocolIntf slots and ReceiveFromEmulation / SendToEmulation take that index; TerminalClosed,
// TerminalInitialized, TerminalParameters and GetConnectionInfo take the absolute terminal number.
#pragma once

#include <cstdint>

#include "foundation/util/oslStatus.h"

class TerminalProtocolCbIntf;

// Implemented by the Vorn library (class Vorn adds its own slots after these).
class TerminalProtocolIntf {
public:
    virtual ~TerminalProtocolIntf() = default;
    virtual const char* GetApplicationName() = 0;
    virtual oslStatus RegisterCallback(TerminalProtocolCbIntf* callback) = 0;
    virtual oslStatus UnregisterCallback() = 0;
    // The emulation has a new host screen for the terminal; the library asks for it through
    // TerminalProtocolCbIntf::ReceiveFromEmulation. online: the host reported the screen.
    virtual oslStatus HostScreenChanged(uint16_t terminal, const char* statusText, int32_t online) = 0;
    // Resets the terminal's state and aborts it.
    virtual oslStatus AbortTerminal(uint16_t terminal) = 0;
    virtual oslStatus TakeTerminalOffline(uint16_t terminal) = 0;
    // Starts the library with the waiting screen's title and status text.
    virtual oslStatus Initialize(const char* title, const char* statusText) = 0;
    virtual oslStatus WakeTerminal(uint16_t terminal) = 0;
    virtual void ConsoleCommand(const char* text) = 0;
};

// Implemented by each emulation. Its entries are called with the host lock held (the library takes it through
// LockLibrary before it touches terminal state), except LockLibrary itself.
class TerminalProtocolCbIntf {
public:
    virtual ~TerminalProtocolCbIntf() = default;
    // The application's configured name.
    virtual const char* GetApplicationName() = 0;
    // The emulation's short name: "2392", "3274" or "5250".
    virtual const char* GetName() = 0;
    // Closes the terminal's host sessions.
    virtual oslStatus TerminalClosed(uint16_t terminal) = 0;
    // The terminal is ready: open its host session.
    virtual oslStatus TerminalInitialized(uint16_t terminal) = 0;
    virtual oslStatus GetConnectionInfo(uint16_t terminal, char* buffer, int size) { return OSL_NOT_SUPPORTED; }
    // Host to Vorn: the library asks for the emulation's screen of the terminal; the emulation's screen
    // converter fills the library's host screen record (VornScreenConversionIntf::GetHostScreen) from it.
    virtual oslStatus ReceiveFromEmulation(uint16_t terminal) = 0;
    // Vorn to host: the library hands over the terminal's reply; the emulation's response converter applies
    // the library's response screen (VornScreenChangeIntf::GetResponseScreen) to the host session: modified
    // fields, key and cursor.
    virtual oslStatus SendToEmulation(uint16_t terminal) = 0;
    virtual oslStatus TerminalParameters(uint16_t terminal, int32_t type, int32_t rows, int32_t columns)
    {
        return OSL_NOT_SUPPORTED;
    }
    // The emulation's host lock under the label "TerminalProtocolLibrary".
    virtual oslStatus LockLibrary() = 0;
    virtual oslStatus UnlockLibrary() = 0;
};
