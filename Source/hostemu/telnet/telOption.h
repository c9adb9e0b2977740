// Telnet option negotiation of the host emulations' telnet engine: the per-session option record, the first
// offers, the answers to WILL/WONT/DO/DONT, the sub-negotiations (TERMINAL-TYPE, NAWS, NEW-ENVIRON device
// names, TN3270E) and the receive parser that splits host bytes into data, replies and a remainder.
// Portable: no platform header, no socket; the engine hands it bytes and sends what it appends.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/util/oslStatus.h"

namespace tel {
// Telnet commands.
enum : uint8_t {
    EOR = 239, SE = 240, NOP = 241, BREAK = 243, IP = 244, SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254,
    IAC = 255,
};
// Options.
enum : uint8_t {
    BINARY = 0, ECHO = 1, SGA = 3, STATUS = 5, TIMING_MARK = 6, TERMINAL_TYPE = 24, END_OF_RECORD = 25, NAWS = 31,
    TERMINAL_SPEED = 32, REMOTE_FLOW = 33, LINEMODE = 34, ENVIRON = 36, NEW_ENVIRON = 39, TN3270E = 40,
};
// Sub-negotiation verbs (TERMINAL-TYPE, NEW-ENVIRON) and NEW-ENVIRON types.
enum : uint8_t { SUB_IS = 0, SUB_SEND = 1, ENV_VAR = 0, ENV_VALUE = 1, ENV_USERVAR = 3 };
// TN3270E commands and function codes.
enum : uint8_t {
    E_ASSOCIATE = 0, E_CONNECT = 1, E_DEVICE_TYPE = 2, E_FUNCTIONS = 3, E_IS = 4, E_REASON = 5, E_REJECT = 6,
    E_REQUEST = 7, E_SEND = 8,
};
enum : uint8_t { E_FN_BIND_IMAGE = 0, E_FN_DATA_STREAM_CTL = 1, E_FN_RESPONSES = 2, E_FN_SCS_CTL = 3, E_FN_SYSREQ = 4 };
}  // namespace tel

// Bits of every option byte.
enum : uint8_t {
    TELOPT_OFFER = 0x01,         // the terminal offers the option (WILL first, answers DO with WILL)
    TELOPT_PERFORMED = 0x02,     // the terminal performs it
    TELOPT_WILL_SENT = 0x04,     // WILL sent first, not answered yet
    TELOPT_ASK = 0x10,           // the terminal asks the host to perform it (DO first, answers WILL with DO)
    TELOPT_HOST_PERFORMS = 0x20, // the host performs it
    TELOPT_DO_SENT = 0x40,       // DO sent first, not answered yet
};

// Bits of the TN3270E functions byte.
enum : uint8_t { TN3270E_BOUND = 0x80, TN3270E_RESPONSES = 0x04 };

// The option state of one session; the telnet host object fills a template that the engine copies into every
// new user session. The texts and tables it points to belong to the telnet host object and outlive the engine.
struct telOption {
    uint8_t echo;             // 1
    uint8_t sga;              // 3
    uint8_t status;           // 5
    uint8_t timingMark;       // 6
    uint8_t terminalTypeOpt;  // 24
    uint8_t naws;             // 31
    uint8_t terminalSpeed;    // 32
    uint8_t remoteFlow;       // 33
    uint8_t linemode;         // 34
    uint8_t environOpt;       // 36 (not "environ": the C library may define that name as a macro)
    uint8_t binary;           // 0
    uint8_t eor;              // 25
    const char* terminalType;     // e.g. "IBM-3278-2-E"; null sends an empty type
    const uint8_t* windowSize;    // columns, rows; null answers NAWS with 80 x 24
    uint8_t newEnviron;           // 39
    const char* virtualDevicePrefix;  // NEW-ENVIRON without a device-name table; may be null
    const char* virtualDeviceName;
    uint8_t tn3270e;              // 40, "telOption.tn3270e"
    uint8_t tn3270eFunctions;     // "tn3270e_functions": TN3270E_BOUND, TN3270E_RESPONSES
    uint8_t deviceNameLetters;        // device names get a session letter
    uint8_t lettersForSingleSession;  // ... also when a terminal may have one user session only
    uint32_t negotiationCount;        // WILL/WONT/DO/DONT received since the last user data
    // Device names: entry 0 the prefix, entry t the name of terminal t (either may be null); null = off.
    const char* const* deviceNames;
    uint32_t deviceNameCount;  // entries in deviceNames (prefix included); terminals beyond have no own name
};

// The option byte of an option, or null for an option the record does not know (it is refused).
uint8_t* telOption_Byte(telOption* options, uint8_t option);

// Where replies are collected: a fixed buffer of the engine. A reply that does not fit whole is dropped (and
// counted), never written past the end.
struct telReplyBuffer {
    uint8_t* data;
    uint32_t length;
    uint32_t capacity;
    uint32_t dropped;  // replies that did not fit
};
// Appends all bytes or none; false when they do not fit.
bool telReply_Append(telReplyBuffer* out, const void* bytes, uint32_t count);

// Per-session device-name state, kept in the session record.
struct telDeviceNameState {
    uint8_t letter;           // 0 none, 1..26 = 'A'..'Z'
    uint32_t refusedLetters;  // bit n: letter n was refused by the host
    uint16_t noNameReported;
    uint8_t nameInUse;        // the host said the name is in use
};

// What the negotiation needs of the engine around it.
class telNegotiationCbIntf {
public:
    // Trace at a level bit of the engine's trace mask (2 functions, 4 details, 16 dumps, 64 telnet events);
    // level 0 = always ("oops" messages).
    virtual void Trace(uint8_t level, const char* format, ...) = 0;
    // telnetInterface::GetDeviceNumberBase of the owner.
    virtual uint16_t DeviceNumberBase() = 0;
    // More than one user session per terminal is allowed.
    virtual bool MultipleSessionsAllowed() = 0;
    // Letters (bit n = letter n) held by the other user sessions of the terminal.
    virtual uint32_t LettersInUse(uint16_t terminal, uint8_t session) = 0;
    // A message on the terminal's control screen status line.
    virtual void MessageToTerminal(uint16_t terminal, const char* text) = 0;

protected:
    ~telNegotiationCbIntf() = default;
};

// The session that a negotiation call works on.
struct telNegotiationSession {
    telOption* options;
    telDeviceNameState* deviceName;
    uint16_t terminal;  // engine terminal index, 1..count
    uint8_t session;
    telNegotiationCbIntf* cb;
    // Parser state kept between blocks: set while an overlong sub-negotiation is skipped up to its IAC SE.
    uint8_t* skippingSub;
};

// Names for traces: telnet commands and options, TN3270E commands and reasons ("UNKNOWN", "UNKNOWN_COMMAND",
// "UNKNOWN_REASON" for the rest).
const char* tel_name(uint8_t value);
const char* tel_tn3270eCommandName(uint8_t value);
const char* tel_tn3270eReasonName(uint8_t value);

// Appends IAC verb option.
void do_opt(uint8_t verb, uint8_t option, telReplyBuffer* out, telNegotiationCbIntf* cb);
// The first offers, for a session whose negotiated flag is clear; sets the flag.
void tel_nego(const telNegotiationSession& s, uint32_t* negotiated, telReplyBuffer* out);
// Answers one WILL, WONT, DO or DONT.
void dowill(uint8_t verb, uint8_t option, telReplyBuffer* out, const telNegotiationSession& s);
// One sub-negotiation starting at IAC SB: the bytes consumed through IAC SE, or 0 when IAC SE has not arrived
// (or the bytes do not begin with IAC SB, or fewer than 5 are there).
uint32_t subOption(const uint8_t* bytes, uint32_t available, telReplyBuffer* out, const telNegotiationSession& s);
// The TN3270E commands: bytes after IAC SB TN3270E, up to and including IAC SE.
void TN_3270E(const uint8_t* bytes, uint32_t length, telReplyBuffer* out, const telNegotiationSession& s);
// Whether TN3270E is in force: option byte 0x01 and functions bit 7.
bool tel_isTN3270e(const telOption& options);

// The receive parser. Reads block[0..length): plain bytes go to userData (room for length bytes), replies to
// out. consumed = the bytes processed; block[consumed..length) is the remainder for the next block.
// Result: OSL_OK, OSL_REACHED_LIMIT (stopped at an EOR with bytes behind it) or OSL_BAD_DATA (never: an
// incomplete sub-negotiation waits in the remainder).
struct telReceiveResult {
    uint32_t userLength;
    uint32_t consumed;
    bool eorSeen;
};
oslStatus rec_telnet(const uint8_t* block, uint32_t length, uint8_t* userData, telReplyBuffer* out,
                     const telNegotiationSession& s, telReceiveResult* result);

// Bound of one sub-negotiation kept waiting for its IAC SE: a longer one is skipped (it cannot be a reply any
// host sends to this terminal) instead of growing the remainder without end.
constexpr uint32_t kTelMaxSubnegotiation = 4096;

