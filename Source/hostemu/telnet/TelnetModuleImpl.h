// The engine's state behind TelnetModule, shared by its source files (the engine and its control session).
// Everything here is touched only under the owner's host lock, except the flags marked atomic.
#pragma once

#include <atomic>
#include <cstring>

#include "foundation/osl/oslPlatform.h"
#include "hostemu/telnet/TelnetModule.h"

class HostTable;
class DnsLookupBase;
class CfgHostTableBase;

// The first line of a text (up to a line feed or carriage return), cut to max characters, terminated.
inline void CopyTextLine(char* line, const char* text, size_t max)
{
    size_t n = 0;
    while (text && text[n] && text[n] != '\n' && text[n] != '\r' && n < max)
        ++n;
    if (n)
        std::memcpy(line, text, n);
    line[n] = 0;
}

struct TelnetModule::Impl {
    explicit Impl(TelnetModule* module) : m(module) {}

    TelnetModule* m;
    SocketLookupTable* lookup = nullptr;
    uint8_t* recv = nullptr;
    uint32_t recvLength = 0;
    uint8_t* user = nullptr;    // user data of one block
    uint8_t* send = nullptr;
    uint32_t sendLength = 0;
    uint32_t sendCapacity = 0;
    uint8_t* neg = nullptr;
    telReplyBuffer negOut{};
    uint32_t* interest = nullptr;
    uint32_t* kinds = nullptr;
    int32_t* sockets = nullptr;
    int32_t lowest = 2147483647;
    int32_t highest = 0;
    std::atomic<bool> ready{false};
    osl_Handle thread = nullptr;
    std::atomic<bool> threadRunning{false};
    std::atomic<bool> stop{false};
    HostTable* hosts = nullptr;
    DnsLookupBase* resolver = nullptr;
    CfgHostTableBase* hostConfig = nullptr;
    uint8_t localOnly = 0;
    uint32_t listenPortBase = 0;
    uint32_t defaultRemotePort = 23;
    uint32_t localPortBase = 0;
    uint32_t localAddress = 0;
    telOption optionTemplate{};
    uint8_t hostNumber = 0;
    TcpSession** terminals = nullptr;
    int8_t maxSessions = 127;
    uint32_t negotiateFirst = 0;
    char screens[3][kScreenLines][kLineLength] = {};
    std::atomic<int> screenInUse[3] = {};
    char threadName[16] = {};

    // Text
    void Print(const char* format, ...);
    void VPrint(const char* format, va_list args);
    // An allocation failure: printed as a fatal error. It ends what it happened in (the engine's start, one
    // session, one send), never the program.
    void Fatal(const char* format, ...);
    bool failed = false;  // the engine could not be set up: every operation refuses
    void FailStart(const char* format, ...);
    bool Traced(uint8_t level, uint16_t terminal) const
    {
        return (m->m_traceMask & level) || (terminal != 0 && terminal == m->m_traceTerminal);
    }
    void Dump(const uint8_t* bytes, uint32_t length);

    // Slots
    int32_t AddSlot(int32_t socket, uint32_t kind);
    int32_t SlotOf(int32_t socket) const;
    void FreeSlot(int32_t index);
    void tcp_close_connection(int32_t socket);

    // Sessions
    bool ValidTerminal(uint16_t terminal) const
    {
        return !failed && terminals && terminal >= 1 && terminal <= m->m_terminalCount;
    }
    TcpSession* Own(uint16_t terminal) const { return ValidTerminal(terminal) ? terminals[terminal - 1] : nullptr; }
    TcpSession* NewRecord(uint16_t terminal, uint8_t session);
    void FreeRecord(TcpSession* s);
    uint8_t LowestFreeSession(uint16_t terminal) const;
    TcpSession* init_sess(uint16_t terminal, uint8_t session);
    void Unlink(TcpSession* s);
    void Insert(TcpSession* s);
    void sess_set(TcpSession* s, uint16_t state);
    void sess_on(TcpSession* s);
    TcpSession* Find(uint16_t terminal, uint8_t session);
    TcpSession* Active(uint16_t terminal);

    // Network
    static unsigned long __stdcall NetComEntry(void* parameter);
    void NetCom();
    void PollConnects();
    void CompleteConnect(TcpSession* s, int32_t slot);
    void Accept(uint16_t terminal, int32_t slot);
    void process_recv(TcpSession* s);
    // Sends a whole block to the host or keeps what the socket cannot take now: 0, or 1 when it was refused
    // (nothing of it goes out) or the socket failed.
    int tcp_send_data(TcpSession* s, const uint8_t* data, uint32_t length);
    // Sends on what waits for the sessions' sockets; closes a session whose host takes nothing for too long.
    void FlushPending();
    uint32_t pendingSessions = 0;  // sessions whose pending queue is not empty
    uint32_t brokenSessions = 0;   // sessions whose stream broke in a send (sendBroken)
    uint32_t sendStallMs = TelnetModule::SEND_STALL_MS;
    TcpSession* SendTarget(uint16_t terminal, uint8_t session, const char* operation, const char* ownRecordText,
                           int ownRecordResult, int* result);
    bool AppendSend(uint8_t byte);
    void OpenListener(uint16_t terminal);

    // Control session
    bool TakeScreen(int* index);
    void ReleaseScreen(int index) { screenInUse[index].store(0); }
    oslStatus create_tel(uint16_t terminal, int screen);
    oslStatus to_tel(uint16_t terminal, const char* text);
    bool from_tel(uint16_t terminal, const char* text);
    bool Command(uint16_t terminal, const char* line);
    bool p_conn(uint16_t terminal, const char* argument);
    bool p_close(uint16_t terminal, const char* argument);
    bool p_sess(uint16_t terminal, const char* argument);
    bool p_show(uint16_t terminal);
    bool Help(uint16_t terminal);
    TcpSession* Select(uint16_t terminal, const char* argument);

    telNegotiationSession Negotiation(TcpSession* s)
    {
        return {&s->options, &s->deviceName, s->terminal, s->session, m, &s->skippingSub};
    }
};

