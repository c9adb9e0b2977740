// Telnet layer of the telnet-direct connection: splits host bytes into terminal data and telnet commands,
// answers the host's option negotiation and encodes session data for the host. The parser only ever answers;
// it never opens a negotiation itself. It holds three buffers and hands them to its owner through the pure
// virtual operations. Free of any platform header so it can be tested and fuzzed on its own.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/util/oslStatus.h"

namespace Telnet {
enum : uint8_t {
    SE = 240, NOP = 241, DM = 242, BRK = 243, IP = 244, AO = 245, AYT = 246, EC = 247, EL = 248, GA = 249,
    SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254, IAC = 255,
    CMD_EOF = 236, CMD_SUSP = 237, CMD_ABORT = 238, CMD_EOR = 239,
};
enum : int {
    OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3, OPT_TTYPE = 24, OPT_EOR = 25, OPT_NAWS = 31, OPT_ENVIRON = 36,
    OPT_LAST_KNOWN = 36,
};
}

// Per-connection option table: agreement bits for options 0 to 36, the parse state that lets a command or
// suboption span two receives, the window size and the terminal type.
class TelnetNegOpt {
public:
    enum : uint8_t { WILL_BIT = 0x01, DO_BIT = 0x02 };
    // Parse state bits.
    enum : uint8_t {
        PS_IAC = 0x01,       // an IAC sequence is pending
        PS_VERB = 0x02,      // WILL/WONT/DO/DONT seen, option byte still to come
        PS_SUB = 0x04,       // suboption pending
        PS_SUB_OPT = 0x08,   // suboption's option byte saved
        PS_SUB_CMD = 0x10,   // suboption's sub-command byte saved
        PS_SUB_SKIP = 0x20,  // rest of the suboption is skipped up to IAC SE
        PS_SUB_IAC = 0x40,   // an IAC inside the suboption, its next byte still to come
        PS_SUB_LONG = 0x80,  // the suboption passed its length bound: discarded, no longer counted
    };

    TelnetNegOpt();
    virtual ~TelnetNegOpt();

    virtual const char* GetTerminalType();
    virtual const uint8_t* GetWindowSize();
    virtual const char* GetEnvironment();

    // For each listed option: will bit from bit 0 of verbs, do bit from bit 1 (both set or cleared).
    oslStatus SetOptions(int verbs, int count, ...);
    oslStatus SetOptionState(int option, int verb);
    void SetWindowSize(int rows, int columns);
    oslStatus SetTerminalType(const char* text);

    bool HasWill(int option) const { return option >= 0 && option < 128 && (options[option] & WILL_BIT); }
    bool HasDo(int option) const { return option >= 0 && option < 128 && (options[option] & DO_BIT); }

    uint8_t options[128];
    uint8_t parseState = 0;
    uint8_t savedVerb = 0;
    int32_t savedSubOption = 0;
    int32_t savedSubCommand = 0;
    uint32_t subLength = 0;  // bytes of the current suboption after IAC SB
    uint8_t windowSize[5];
    char terminalType[31];
};

class TelnetParser {
public:
    static constexpr uint32_t BUFFER_SIZE = 8192;
    // Worst case of one encoded send: every byte doubled, plus IAC EOR and IAC GA.
    static constexpr uint32_t HOST_BUFFER_SIZE = 2 * BUFFER_SIZE + 4;
    // Longest suboption the parser accepts. Only IAC SE ends a suboption (a data byte 240 does not). A longer one
    // is reported once (OSL_CORRUPT_DATA, a trace, OverlongSubOptions) and the rest of it is discarded up to its
    // IAC SE without being buffered: none of it ever reaches the session as terminal data.
    static constexpr uint32_t SUBOPTION_MAX = 512;

    TelnetParser();
    virtual ~TelnetParser();

    TelnetParser(const TelnetParser&) = delete;
    TelnetParser& operator=(const TelnetParser&) = delete;

    // Owner's side: send or deliver one of the buffers. The parser empties the buffer afterwards.
    virtual oslStatus SendOutBuffer() = 0;
    virtual oslStatus SendNegBuffer() = 0;
    virtual oslStatus DeliverData() = 0;
    virtual void Trace(const char* format, ...) {}
    virtual void TraceError(const char* format, ...) {}

    virtual oslStatus TN_SubOptionNeg_Start(TelnetNegOpt* opt, const uint8_t** data, uint32_t* remaining);

    // One handler per telnet command; fromHost false sends the command to the host.
    virtual oslStatus OnEOF(bool fromHost);
    virtual oslStatus OnSuspend(bool fromHost);
    virtual oslStatus OnAbort(bool fromHost);
    virtual oslStatus OnEOR(bool fromHost);
    virtual oslStatus OnNop(bool fromHost);
    virtual oslStatus OnDM(bool fromHost);
    virtual oslStatus OnBRK(bool fromHost);
    virtual oslStatus OnIP(bool fromHost);
    virtual oslStatus OnAO(bool fromHost);
    virtual oslStatus OnAYT(bool fromHost);
    virtual oslStatus OnEscChar(bool fromHost);
    virtual oslStatus OnEraseLine(bool fromHost);
    virtual oslStatus OnGA(bool fromHost);
    virtual oslStatus OnUnknownCommand(int command, const uint8_t** data, uint32_t* remaining, bool fromHost);

    // Host bytes in: terminal data to DeliverData, negotiation answers to SendNegBuffer. Returns the first
    // failure of the pass (a command the parser does not support, a malformed suboption, a negotiation send or a
    // delivery that failed), 0 when there was none.
    oslStatus Parse(TelnetNegOpt* opt, const uint8_t* data, uint32_t length);
    // Session bytes out: IAC doubled, IAC EOR / IAC GA as agreed, then SendOutBuffer, whose result it returns.
    oslStatus ConvertDataStreamToTelnet(TelnetNegOpt* opt, const uint8_t* data, uint32_t length);

    oslStatus GenericNegotiationResponse(TelnetNegOpt* opt, int option, int verb);
    oslStatus SendCommand(uint8_t command);

    // Appends text to the terminal buffer (the owner's own screen texts).
    void InsertToTerminal(const uint8_t* data, uint32_t length);

    // Suboptions that passed SUBOPTION_MAX since this parser was made.
    uint32_t OverlongSubOptions() const { return m_overlongSubOptions; }

protected:
    TelnetNegOpt* DefaultOptions() { return m_defaultOptions; }

    uint8_t* m_negBuffer;
    uint32_t m_negLength = 0;
    uint8_t* m_termBuffer;
    uint32_t m_termLength = 0;
    uint8_t* m_hostBuffer;
    uint32_t m_hostLength = 0;

private:
    oslStatus Parse_Telnet(TelnetNegOpt* opt, const uint8_t** data, uint32_t* remaining);
    oslStatus CommandHandler(int command, bool fromHost);
    oslStatus HandleCommand(const char* name, uint8_t code, bool fromHost);
    void CreateReply(int option, int verb);
    void SendWindowSize(TelnetNegOpt* opt);
    void AppendNeg(uint8_t byte);
    void AppendTerm(uint8_t byte);
    void NoteResult(oslStatus r)
    {
        if (m_passResult == OSL_OK)
            m_passResult = r;
    }
    void EndSubOption(TelnetNegOpt* opt);
    uint8_t getCharacterFromData(const uint8_t** data, uint32_t* remaining);

    TelnetNegOpt* m_defaultOptions;
    oslStatus m_passResult = OSL_OK;  // first failure of the running Parse
    uint32_t m_overlongSubOptions = 0;
};
