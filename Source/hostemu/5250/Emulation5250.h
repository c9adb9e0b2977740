// The IBM 5250 emulation: serves the terminals of one Vorn session application (host type 101) as 5250
// terminals of a telnet host. For each terminal it keeps its 5250 sessions (session 0 is the telnet control
// session), shows their screens through the Vorn library, turns the terminal's replies into 5250 records and
// frames every record it sends with the 10-byte header. Every entry takes the emulation's host lock under its
// own label.
#pragma once

#include <cstdint>

#include "foundation/util/ByteBuffer.h"
#include "hostemu/HostBase.h"
#include "hostemu/TerminalManagerBase.h"
#include "hostemu/TerminalProtocolIntf.h"
#include "hostemu/5250/Cfg5250.h"
#include "hostemu/5250/GDS_Header.h"
#include "hostemu/5250/IBM5250_Screen.h"

class DebugBase;
class IbmScreenConverter;
class TermRespConverter;
class TerminalCommunicationBuilder;
class Sess5250Telnet;
class ibm5250TelnetHost;
class Emulation5250;

class Emul5250Manager : public TMGRWithLookup {
public:
    Emul5250Manager(Emulation5250* emulation, uint32_t lookupCapacity, uint16_t first, uint16_t count,
                    int8_t maxSessions)
        : TMGRWithLookup(lookupCapacity, first, count, maxSessions, 1, 1), m_emulation(emulation)
    {
    }
    Emulation5250* GetEmulation() const { return m_emulation; }

private:
    Emulation5250* m_emulation;
};

class Emulation5250 : public HostBase, public TerminalProtocolCbIntf {
public:
    Emulation5250(int consoleId, const char* name, uint8_t application);
    ~Emulation5250() override;

    // 0 when the transport, the library and both converters were built and the terminals made.
    oslStatus BuildTerminalCommunication(TerminalCommunicationBuilder* builder);

    // HostBase
    int OnConsole(const char* command, int length) override;
    oslStatus OnHost(uint16_t terminal, int8_t session, HostEvent event, const uint8_t* data, uint32_t length) override;
    void OnMarkTime(int32_t userValue, int32_t eventId) override {}
    // An argument "-d<level>" (or "-D") sets the starting debug level.
    oslStatus Run(int argc, char** argv) override;

    // TerminalProtocolCbIntf
    const char* GetApplicationName() override;
    const char* GetName() override { return "5250"; }
    oslStatus TerminalClosed(uint16_t terminal) override;
    oslStatus TerminalInitialized(uint16_t terminal) override;
    oslStatus GetConnectionInfo(uint16_t terminal, char* buffer, int size) override;
    oslStatus ReceiveFromEmulation(uint16_t index) override;
    oslStatus SendToEmulation(uint16_t index) override;
    oslStatus LockLibrary() override;
    oslStatus UnlockLibrary() override;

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

    Cfg5250_QAV* Configuration() { return m_cfg; }
    uint16_t TerminalBaseNumber() const { return m_terminalBase; }
    // The command of the manual control screen's field, as text (at most 80 characters).
    static void ControlCommand(const IBM5250_Screen& screen, char* out, uint32_t size);

protected:
    SessionBase* CreateTerminalSession(uint16_t terminal) override;
    void SetSessionDebugLevel(SessionBase* session, uint32_t level) override;
    ConnectBase* CreateConnection() override;
    const char* GetConnectionName() override;

private:
    Sess5250Telnet* NewSession(uint16_t terminal, int8_t session, TerminalBase* terminalObject);
    uint16_t LibraryIndex(uint16_t terminal) const { return static_cast<uint16_t>(terminal - m_terminalBase); }
    int32_t Send(uint16_t terminal, int8_t session, const GDS_Header& header, ByteBuffer* queue,
                 const uint8_t* secretMask, bool headerOnly);
    void Timestamp(const char* operation);
    void DebugCommand(const char* text);
    void EmulationCommand(const char* text);
    void SessionCommand(const char* text);
    void SessionStatusCommand(Sess5250Telnet* session, const char* text);
    void ShowBuffer(Sess5250Telnet* session, const char* text);

    uint16_t m_terminalBase = 0;
    Emul5250Manager* m_manager = nullptr;
    DebugBase* m_debug = nullptr;
    TermRespConverter* m_responseConverter = nullptr;
    IbmScreenConverter* m_screenConverter = nullptr;
    TerminalProtocolIntf* m_library = nullptr;
    TerminalTransportIntf* m_transport = nullptr;
    Cfg5250_QAV* m_cfg = nullptr;
    uint8_t m_timestamping = 0;
    ibm5250TelnetHost* m_telnet = nullptr;  // the connection (owned through HostBase)
};
