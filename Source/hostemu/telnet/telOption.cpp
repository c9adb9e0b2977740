/*
 * Turns raw host bytes into user data and telnet replies, keeping the negotiation state in the
 * session's option record. rec_telnet walks a block and passes WILL, WONT, DO and DONT to dowill
 * and sub-negotiations to subOption, which hands the TN3270E ones to TN_3270E. tel_nego makes the
 * opening offers from the same option bytes that dowill later updates. Replies collect in one
 * telReplyBuffer, which takes a reply whole or not at all. Bytes of an unfinished command are left
 * unconsumed, so the caller must present them again in front of the next block.
 */
#include "hostemu/telnet/telOption.h"

#include <cstdio>
#include <cstring>

using namespace tel;

namespace {

// Bytes of a sub-negotiation reply are built here before they go to the reply buffer whole.
struct Builder {
    // Once a byte has not fitted, overflow stays set and Flush discards the reply, so a truncated
    // sub-negotiation is never sent.
    uint8_t bytes[512];
    uint32_t length = 0;
    bool overflow = false;
    void Put(uint8_t b)
    {
        if (length < sizeof bytes)
            bytes[length++] = b;
        else
            overflow = true;
    }
    // Text inside a sub-negotiation: an IAC in it is doubled so it cannot end the reply early.
    void Text(const char* text, uint32_t max = 0xFFFFFFFFu)
    {
        // A null text adds nothing. The limit max counts source characters, so a doubled IAC uses
        // up one of them although it takes two bytes.
        for (uint32_t i = 0; text && text[i] && i < max; ++i) {
            Put(static_cast<uint8_t>(text[i]));
            if (static_cast<uint8_t>(text[i]) == IAC)
                Put(IAC);
        }
    }
};

bool Flush(const Builder& b, telReplyBuffer* out)
{
    // Leaves the reply buffer untouched when the builder ran full, because a reply cut before its
    // IAC SE would make the host read what follows as part of it.
    if (b.overflow)
        return false;
    if (!telReply_Append(out, b.bytes, b.length)) {
        return false;
    }
    return true;
}

}  // namespace

bool telReply_Append(telReplyBuffer* out, const void* bytes, uint32_t count)
{
    if (!out || !out->data)
        return false;
    // Comparing with the room left avoids the wrap that length + count could have. It relies on
    // length never exceeding capacity, which holds as long as length grows only through this
    // function.
    if (count > out->capacity - out->length) {
        ++out->dropped;
        return false;
    }
    std::memcpy(out->data + out->length, bytes, count);
    out->length += count;
    return true;
}

uint8_t* telOption_Byte(telOption* o, uint8_t option)
{
    // The result points into the record, so callers change the negotiation flags in place. Numbers
    // between the known options, such as 2 or 4, give null: tel_nego skips them and dowill refuses
    // them.
    switch (option) {
    case BINARY: return &o->binary;
    case ECHO: return &o->echo;
    case SGA: return &o->sga;
    case STATUS: return &o->status;
    case TIMING_MARK: return &o->timingMark;
    case TERMINAL_TYPE: return &o->terminalTypeOpt;
    case END_OF_RECORD: return &o->eor;
    case NAWS: return &o->naws;
    case TERMINAL_SPEED: return &o->terminalSpeed;
    case REMOTE_FLOW: return &o->remoteFlow;
    case LINEMODE: return &o->linemode;
    case ENVIRON: return &o->environOpt;
    case NEW_ENVIRON: return &o->newEnviron;
    case TN3270E: return &o->tn3270e;
    default: return nullptr;
    }
}

const char* tel_name(uint8_t v)
{
    // Options, sub-negotiation verbs and commands share one table, which is why 0 and 1 carry two
    // meanings in their text.
    switch (v) {
    case 0: return "Transmit Binary Mode/IS verb";
    case 1: return "Transmit Echo Mode/SB Send verb";
    case 3: return "transmit suppress goahead";
    case 5: return "transmit status";
    case 6: return "transmit Timing Mark";
    case 23: return "transmit location";
    case 24: return "transmit terminal type";
    case 25: return "End of Record";
    case 28: return "telnet terminal location number";
    case 29: return "3270 data stream";
    case 31: return "window size";
    case 32: return "term speed";
    case 33: return "remote flow control";
    case 34: return "linemode";
    case 36: return "environment";
    case 39: return "transmit new environment";
    case 40: return "TN3270E";
    case 236: return "opt-EOF";
    case 237: return "opt-suspend";
    case 238: return "opt-abort";
    case 239: return "IAC_EOR";
    case 240: return "end sub-negotiation";
    case 241: return "opt-nop";
    case 242: return "opt-data mark";
    case 243: return "opt-break";
    case 244: return "opt-ip";
    case 245: return "opt-abort operation";
    case 246: return "opt-are you there";
    case 247: return "opt-ec";
    case 248: return "opt-el";
    case 249: return "opt-ga";
    case 250: return "start sub-negotiation";
    case 251: return "WILL";
    case 252: return "WONT";
    case 253: return "DO";
    case 254: return "DONT";
    case 255: return "IAC";
    default: return "UNKNOWN";
    }
}

const char* tel_tn3270eCommandName(uint8_t v)
{
    static const char* const names[] = {"ASSOCIATE", "CONNECT", "DEVICE_TYPE", "FUNCTIONS", "IS",
                                        "REASON",    "REJECT",  "REQUEST",     "SEND"};
    // The bound must match the table's nine entries, since v can come straight from the host.
    return v < 9 ? names[v] : "UNKNOWN_COMMAND";
}

const char* tel_tn3270eReasonName(uint8_t v)
{
    static const char* const names[] = {"CONN_PARTNER", "DEVICE_IN_USE",   "INV_ASSOCIATE", "INV_NAME",
                                        "INV_DEVICE_TYPE", "TYPE_NAME_ERROR", "UNKNOWN_ERROR", "UNSUPPORTE_REQ"};
    return v < 8 ? names[v] : "UNKNOWN_REASON";
}

void do_opt(uint8_t verb, uint8_t option, telReplyBuffer* out, telNegotiationCbIntf* cb)
{
    // The three bytes go in as one append, so a full buffer cannot leave half a command behind.
    const uint8_t bytes[3] = {IAC, verb, option};
    telReply_Append(out, bytes, 3);
    if (cb)
        cb->Trace(64, "do_opt send IAC %s %s\n", tel_name(verb), tel_name(option));
}

bool tel_isTN3270e(const telOption& o)
{
    // The offer bit alone is not enough: the bound bit is set only in TN_3270E, once the host has
    // accepted the device type or confirmed the RESPONSES function.
    return (o.tn3270e & TELOPT_OFFER) && (o.tn3270eFunctions & TN3270E_BOUND);
}

void tel_nego(const telNegotiationSession& s, uint32_t* negotiated, telReplyBuffer* out)
{
    telOption* o = s.options;
    uint8_t last = NEW_ENVIRON;
    // TN3270E is option 40, one past NEW_ENVIRON, so the loop reaches it only when its option byte
    // is non-zero.
    if (o->tn3270e) {
        last = TN3270E;
        s.cb->Trace(64, "tel_nego: TN_3270E enabled; REQUIR_HOST_DO & REQUIR_TERM_DO are set.\n");
    }
    for (uint32_t opt = 0; opt <= last; ++opt) {
        uint8_t* b = telOption_Byte(o, static_cast<uint8_t>(opt));
        if (!b)
            continue;
        // The sent and performed bits make repeated calls harmless. An option byte of 0x11 (offer
        // and ask) sends WILL and DO and becomes 0x55; a second call then sends nothing for it.
        if ((*b & TELOPT_OFFER) && !(*b & (TELOPT_PERFORMED | TELOPT_WILL_SENT))) {
            do_opt(WILL, static_cast<uint8_t>(opt), out, s.cb);
            *b |= TELOPT_WILL_SENT;
        }
        if ((*b & TELOPT_ASK) && !(*b & (TELOPT_HOST_PERFORMS | TELOPT_DO_SENT))) {
            do_opt(DO, static_cast<uint8_t>(opt), out, s.cb);
            *b |= TELOPT_DO_SENT;
        }
    }
    if (negotiated)
        *negotiated = 1;
}

void dowill(uint8_t verb, uint8_t option, telReplyBuffer* out, const telNegotiationSession& s)
{
    telOption* o = s.options;
    // Each verb is answered even when it changes no state, so two ends could go on answering each
    // other; this limit ends that. The test uses the value before the increment: counting from 0,
    // 26 verbs are handled and the 27th is only traced.
    if (o->negotiationCount++ > 25) {
        s.cb->Trace(0, "Maximum Negotiation Count exceeded");
        return;
    }
    uint8_t* b = telOption_Byte(o, option);
    if (!b) {
        s.cb->Trace(64, "dowill(): Unknown option: %s %s\n", tel_name(verb), tel_name(option));
        // Refuses in the matching direction: WILL and WONT speak of the host's side and get DONT,
        // DO and DONT speak of the terminal's side and get WONT.
        do_opt((verb == WILL || verb == WONT) ? DONT : WONT, option, out, s.cb);
        return;
    }
    switch (verb) {
    case WILL:
        // Agreement depends on the ask bit, which this function never changes, so the host can
        // turn the option off and on again. The pending DO mark is cleared on both paths because
        // the host has now answered.
        if (*b & TELOPT_ASK) {
            *b &= static_cast<uint8_t>(~TELOPT_DO_SENT);
            do_opt(DO, option, out, s.cb);
            *b |= TELOPT_HOST_PERFORMS;
        } else {
            do_opt(DONT, option, out, s.cb);
            *b &= static_cast<uint8_t>(~TELOPT_DO_SENT);
        }
        break;
    case WONT:
        do_opt(DONT, option, out, s.cb);
        *b &= static_cast<uint8_t>(~(TELOPT_HOST_PERFORMS | TELOPT_DO_SENT));
        break;
    case DO:
        // The offer bit decides here as the ask bit does for WILL; the performed bit records that
        // the terminal's side is on.
        if (*b & TELOPT_OFFER) {
            *b &= static_cast<uint8_t>(~TELOPT_WILL_SENT);
            do_opt(WILL, option, out, s.cb);
            *b |= TELOPT_PERFORMED;
            // The window size follows the WILL at once, without a further request from the host.
            if (option == NAWS) {
                uint8_t columns = o->windowSize ? o->windowSize[0] : 80;
                uint8_t rows = o->windowSize ? o->windowSize[1] : 24;
                Builder r;
                // Each dimension is sent as 16 bits with a high byte of 0, as the source values
                // are single bytes. For 80 x 24 the reply is FF FA 1F 00 50 00 18 FF F0.
                r.Put(IAC), r.Put(SB), r.Put(NAWS);
                r.Put(0), r.Put(columns);
                // A width of 255 equals IAC and must be doubled, or the host would take it for the
                // start of a command. The same goes for the rows below.
                if (columns == IAC)
                    r.Put(IAC);
                r.Put(0), r.Put(rows);
                if (rows == IAC)
                    r.Put(IAC);
                r.Put(IAC), r.Put(SE);
                Flush(r, out);
            }
        } else {
            do_opt(WONT, option, out, s.cb);
            *b &= static_cast<uint8_t>(~TELOPT_WILL_SENT);
        }
        break;
    case DONT:
        do_opt(WONT, option, out, s.cb);
        *b &= static_cast<uint8_t>(~(TELOPT_PERFORMED | TELOPT_WILL_SENT));
        break;
    default:
        break;
    }
}

namespace {

// The terminal's own device-name table entry (entry t), or null.
const char* TableEntry(const telOption& o, uint16_t terminal)
{
    // Entry 0 holds the prefix, so terminal 0 has no name of its own. An empty entry counts as
    // missing, which lets callers fall back to the prefix.
    if (!o.deviceNames || terminal == 0 || terminal >= o.deviceNameCount)
        return nullptr;
    const char* e = o.deviceNames[terminal];
    return (e && *e) ? e : nullptr;
}

const char* TablePrefix(const telOption& o)
{
    if (!o.deviceNames || o.deviceNameCount == 0)
        return nullptr;
    const char* p = o.deviceNames[0];
    return (p && *p) ? p : nullptr;
}

// Length of a text up to its first blank.
int WordLength(const char* text)
{
    int n = 0;
    while (text[n] && text[n] != ' ')
        ++n;
    return n;
}

// The name for TERMINAL-TYPE and TN3270E CONNECT: the terminal's entry cut to max, else prefix + number.
void TableName(const telNegotiationSession& s, uint32_t max, char* name, size_t size)
{
    // An empty name tells the callers to leave the device name out. This is the result when there
    // is neither an own entry nor a prefix.
    name[0] = 0;
    const char* own = TableEntry(*s.options, s.terminal);
    if (own) {
        std::snprintf(name, size, "%.*s", static_cast<int>(max), own);
        return;
    }
    const char* prefix = TablePrefix(*s.options);
    if (prefix) {
        unsigned number = static_cast<unsigned>(s.cb->DeviceNumberBase()) + s.terminal;
        // At most five prefix characters and a number padded to five digits: prefix "LU", base 0
        // and terminal 7 give "LU00007". The line below then cuts the result to max without
        // leaving the buffer.
        std::snprintf(name, size, "%-.5s%05u", prefix, number);
        name[max < size ? max : size - 1] = 0;
    }
}

// The NEW-ENVIRON device name of the session being negotiated, with its letter when letters are on.
void NewEnvironName(const telNegotiationSession& s, bool inUseRequest, char* name, size_t size)
{
    telOption& o = *s.options;
    telDeviceNameState& d = *s.deviceName;
    name[0] = 0;
    uint8_t letter = 0;
    if (o.deviceNameLetters && (s.cb->MultipleSessionsAllowed() || o.lettersForSingleSession)) {
        // A plain SEND starts a new round, so letters offered in earlier rounds become available
        // again. An in-use request keeps them excluded.
        if (!inUseRequest)
            d.refusedLetters = 0;
        uint32_t used = s.cb->LettersInUse(s.terminal, s.session);
        // The letter this session already holds is ruled out too, next to those of the terminal's
        // other sessions. Holding A sets bit 1, so the search goes on to B if that is free.
        if (d.letter)
            used |= 1u << d.letter;
        for (uint8_t l = 1; l <= 26; ++l) {
            uint32_t bit = 1u << l;
            if (!(used & bit) && !(d.refusedLetters & bit)) {
                letter = l;
                break;
            }
        }
        if (letter) {
            d.letter = letter;
            // The letter is marked when it is offered, before the host has judged it. Repeated
            // in-use requests therefore move through the alphabet without offering a letter twice
            // in the same round.
            d.refusedLetters |= 1u << letter;
            d.noNameReported = 0;
        } else {
            // With no letter left, the code below builds a name without one. The terminal user is
            // told only for a plain SEND, not for each in-use retry.
            d.letter = 0;
            d.noNameReported = 1;
            if (!inUseRequest)
                s.cb->MessageToTerminal(s.terminal, "No device name not available\n");
        }
    }
    char letterChar = letter ? static_cast<char>('A' + letter - 1) : 0;
    unsigned number = static_cast<unsigned>(s.cb->DeviceNumberBase()) + s.terminal;
    // A device-name table takes precedence: when one is set, the virtual name and prefix are not
    // consulted, even if the table yields no name.
    if (o.deviceNames) {
        const char* own = TableEntry(o, s.terminal);
        const char* prefix = TablePrefix(o);
        // A terminal's own entry is used only without a letter. With one, the name is built from
        // the prefix, and the number shrinks to four digits to make room: "LU", 7 and B give
        // "LU0007B".
        if (own && !letter)
            std::snprintf(name, size, "%s", own);
        else if (prefix && letter)
            std::snprintf(name, size, "%-.5s%04u%c", prefix, number, letterChar);
        else if (prefix)
            std::snprintf(name, size, "%-.5s%05u", prefix, number);
        // Names are held to ten characters. Five of prefix, four digits and a letter just fit, but
        // an own table entry may be longer.
        if (std::strlen(name) > 10)
            name[10] = 0;
    } else if (o.virtualDeviceName && *o.virtualDeviceName) {
        // Only the text before the first blank counts. Nine characters are kept when a letter
        // follows and ten otherwise, so the total stays within ten.
        int n = WordLength(o.virtualDeviceName);
        if (letter)
            std::snprintf(name, size, "%-.*s%c", n < 9 ? n : 9, o.virtualDeviceName, letterChar);
        else
            std::snprintf(name, size, "%-.*s", n < 10 ? n : 10, o.virtualDeviceName);
        s.cb->Trace(4, "User specified virtual device name = %s\n", name);
    } else if (o.virtualDevicePrefix && *o.virtualDevicePrefix) {
        int n = WordLength(o.virtualDevicePrefix);
        // The number has four digits with or without a letter here, unlike the table's prefix
        // form, which uses five when there is no letter.
        if (letter)
            std::snprintf(name, size, "%-.*s%04u%c", n < 5 ? n : 5, o.virtualDevicePrefix, number,
                          letterChar);
        else
            std::snprintf(name, size, "%-.*s%04u", n < 5 ? n : 5, o.virtualDevicePrefix, number);
        s.cb->Trace(4, "User specified virtual device prefix = %s\n", name);
    }
    if (name[0])
        s.cb->Trace(64, "New-Environ: devname created is %s\n", name);
}

void TerminalTypeReply(const telNegotiationSession& s, bool withDeviceName, telReplyBuffer* out)
{
    const telOption& o = *s.options;
    Builder r;
    r.Put(IAC), r.Put(SB), r.Put(TERMINAL_TYPE), r.Put(SUB_IS);
    r.Text(o.terminalType);
    // The name is added only for types that begin with "IBM-32" and only when a table exists. With
    // "IBM-3278-2-E" and the name "LU00007" the host receives "IBM-3278-2-E@LU00007".
    if (withDeviceName && o.terminalType && std::strncmp(o.terminalType, "IBM-32", 6) == 0 && o.deviceNames) {
        char name[32];
        TableName(s, 10, name, sizeof name);
        if (name[0]) {
            r.Put('@');
            r.Text(name);
            s.cb->Trace(64, "Sent: SB TERMTYPE @ DEV_NAME: %s @ %s\n", o.terminalType, name);
        }
    }
    r.Put(IAC), r.Put(SE);
    Flush(r, out);
}

}  // namespace

uint32_t subOption(const uint8_t* bytes, uint32_t available, telReplyBuffer* out, const telNegotiationSession& s)
{
    // Five bytes is the shortest complete form: IAC SB, the option, IAC SE.
    if (!bytes || available < 5 || bytes[0] != IAC || bytes[1] != SB)
        return 0;
    // IAC SE from the fourth byte on; a doubled IAC inside is data, not the end.
    uint32_t end = 0;
    for (uint32_t i = 3; i + 1 < available; ++i) {
        if (bytes[i] == IAC) {
            if (bytes[i + 1] == SE) {
                end = i;
                break;
            }
            // Without this skip, the data bytes FF FF F0 would be misread: the second FF and the
            // F0 would look like IAC SE.
            ++i;  // IAC IAC or another command inside: skip its second byte
        }
    }
    // Zero can stand for "not found" because the search starts at index 3.
    if (end == 0)
        return 0;
    // For FF FA 18 01 FF F0, end is 4, so the body is the single byte 01 and six bytes are
    // consumed. An unsupported option is consumed as well, so the parser moves past it.
    uint32_t consumed = end + 2;
    uint8_t option = bytes[2];
    const uint8_t* body = bytes + 3;   // after the option byte
    uint32_t bodyLength = end - 3;     // up to IAC SE
    switch (option) {
    case TERMINAL_TYPE:
        if (bodyLength >= 1 && body[0] == SUB_SEND)
            TerminalTypeReply(s, true, out);
        break;
    case NEW_ENVIRON:
        if (bodyLength >= 1 && body[0] == SUB_SEND) {
            // SEND USERVAR "DEVNAME": the name sent before is in use at the host.
            bool inUse = bodyLength >= 9 && body[1] == ENV_USERVAR && std::memcmp(body + 2, "DEVNAME", 7) == 0;
            if (inUse) {
                s.cb->Trace(64, "Device name is in use at host\n");
                s.deviceName->nameInUse = 1;
            } else {
                s.cb->Trace(64, "Received: SB New-Environ Send\n");
            }
            char name[32];
            NewEnvironName(s, inUse, name, sizeof name);
            Builder r;
            r.Put(IAC), r.Put(SB), r.Put(NEW_ENVIRON), r.Put(SUB_IS);
            // Without a name the reply still goes out, as an empty IS, so the host's request does
            // not stay unanswered.
            if (name[0]) {
                r.Put(ENV_USERVAR);
                r.Text("DEVNAME");
                r.Put(ENV_VALUE);
                r.Text(name);
            } else {
                s.cb->Trace(0, "Virtual Device Prefix or Name missing or misconfigured.");
            }
            r.Put(IAC), r.Put(SE);
            Flush(r, out);
            // The terminal type follows without a device name, whatever the table holds.
            TerminalTypeReply(s, false, out);
        }
        break;
    case TN3270E:
        if (bodyLength >= 2)  // a command and its verb at the least
            TN_3270E(body, bodyLength + 2, out, s);
        else
            s.cb->Trace(0, "TN_3270E Command less then 2 bytes long: rejected!\n");
        break;
    default:
        s.cb->Trace(64, "Suboption is not supported!\n");
        break;
    }
    return consumed;
}

void TN_3270E(const uint8_t* b, uint32_t length, telReplyBuffer* out, const telNegotiationSession& s)
{
    telOption& o = *s.options;
    // length counts through IAC SE; the command bytes are those before it.
    uint32_t n = length >= 2 ? length - 2 : 0;
    if (n < 1) {
        s.cb->Trace(0, "TN_3270E Command less then 2 bytes long: rejected!\n");
        return;
    }
    uint8_t command = b[0];
    uint8_t second = n >= 2 ? b[1] : 0;
    switch (command) {
    case E_DEVICE_TYPE:
        if (second == E_REJECT) {
            // A reject without a reason byte gets 0xFF, which lies outside the reason table and is
            // traced as UNKNOWN_REASON.
            uint8_t reason = (n >= 4 && b[2] == E_REASON) ? b[3] : 0xFF;
            s.cb->Trace(0, "TN_3270E DEVICE-TYPE %s rejected: %s\n", o.terminalType ? o.terminalType : "",
                        tel_tn3270eReasonName(reason));
        } else if (second == E_IS) {
            s.cb->Trace(64, "TN_3270E DEVICE-TYPE and DEVIC-NAME Accepted; Ready to send/rcv data!\n");
            o.tn3270eFunctions |= TN3270E_BOUND;
            // Accepting the device type puts binary mode and end-of-record in force both ways
            // without separate WILL and DO exchanges. The whole byte becomes 0x22, so the offer
            // and ask bits are gone and tel_nego sends nothing for these options.
            o.binary = TELOPT_PERFORMED | TELOPT_HOST_PERFORMS;
            o.eor = TELOPT_PERFORMED | TELOPT_HOST_PERFORMS;
            const uint8_t request[] = {IAC, SB, TN3270E, E_FUNCTIONS, E_REQUEST, E_FN_RESPONSES, IAC, SE};
            telReply_Append(out, request, sizeof request);
            s.cb->Trace(64, "TN_3270E FUNCTIONS REQUEST RESPONSES Sent.\n");
        }
        break;
    case E_SEND:
        if (second == E_DEVICE_TYPE) {
            Builder r;
            r.Put(IAC), r.Put(SB), r.Put(TN3270E), r.Put(E_DEVICE_TYPE), r.Put(E_REQUEST);
            r.Text(o.terminalType);
            s.cb->Trace(64, "TN_3270E DEVICE_TYPE REQUEST <%s>", o.terminalType ? o.terminalType : "");
            // CONNECT and a name are added only when the table yields one; otherwise the request
            // carries the type alone. Names are cut to eight characters here, against ten in the
            // TERMINAL-TYPE reply.
            if (o.deviceNames) {
                char name[32];
                TableName(s, 8, name, sizeof name);
                if (name[0]) {
                    r.Put(E_CONNECT);
                    r.Text(name);
                    s.cb->Trace(64, " CONNECT <%s>", name);
                }
            }
            r.Put(IAC), r.Put(SE);
            s.cb->Trace(64, " IAC SE\n");
            Flush(r, out);
        } else {
            s.cb->Trace(0, "TN_3270E SEND: Unexpected command: %02X %02X\n", command, second);
        }
        break;
    case E_FUNCTIONS: {
        s.cb->Trace(64, "TN_3270E: Received functions list:");
        uint8_t set = 0;
        // The codes start after the command and its verb. Each one becomes a bit, so the list 02
        // 04 gives 0x14, and the mask keeps the shift within one byte.
        for (uint32_t i = 2; i < n; ++i) {
            s.cb->Trace(64, " %02X", b[i]);
            set |= static_cast<uint8_t>(1u << (b[i] & 7));
        }
        s.cb->Trace(64, " End of FUNCTIONS list");
        s.cb->Trace(64, "TN_3270E: Received functions flags: %02X\n", set);
        const uint8_t responses = static_cast<uint8_t>(1u << E_FN_RESPONSES);
        // RESPONSES is code 2, hence bit 0x04, the same value as TN3270E_RESPONSES. Confirming it
        // also sets the bound bit, as accepting the device type does.
        if (second == E_IS && (set & responses)) {
            o.tn3270eFunctions |= TN3270E_BOUND | TN3270E_RESPONSES;
            s.cb->Trace(64, "TN_3270E: Confirmed RESPONSES function!\n");
        } else if (second == E_IS || second == E_REQUEST) {
            // Any function besides RESPONSES is countered with a request for RESPONSES alone. A
            // set of 0x15 leaves 0x11 after masking, so the counter-request is sent.
            if (set & static_cast<uint8_t>(~responses)) {
                s.cb->Trace(0, "TN_3270E FUNCTIONS List 0x%02X not supported!\n", set);
                const uint8_t request[] = {IAC, SB, TN3270E, E_FUNCTIONS, E_REQUEST, E_FN_RESPONSES, IAC, SE};
                telReply_Append(out, request, sizeof request);
            }
        } else {
            s.cb->Trace(0, "TN_3270E FUNCTIONS %s not supported\n", tel_tn3270eCommandName(second));
        }
        break;
    }
    default:
        s.cb->Trace(0, "TN_3270E: Unexpected sequence: SB TN3270E %02X %02X %02X\n", command, second,
                    n >= 3 ? b[2] : 0);
        break;
    }
}

oslStatus rec_telnet(const uint8_t* block, uint32_t length, uint8_t* userData, telReplyBuffer* out,
                     const telNegotiationSession& s, telReceiveResult* result)
{
    result->userLength = 0;
    result->consumed = 0;
    result->eorSeen = false;
    uint32_t i = 0;
    uint32_t user = 0;
    // A break from this loop means that the sequence at i is incomplete; i has not moved past it,
    // so consumed leaves it for the next block. At least one input byte is used for each byte
    // stored, so userData never needs more than length bytes.
    while (i < length) {
        // The flag outlives the call, so an overlong sub-negotiation can be skipped across many
        // blocks. Null means that skipping is not available.
        if (s.skippingSub && *s.skippingSub) {
            // An overlong sub-negotiation: drop everything up to its IAC SE.
            if (block[i] == IAC) {
                if (i + 1 >= length)
                    break;  // the IAC waits for its partner
                if (block[i + 1] == SE)
                    *s.skippingSub = 0;
                // Stepping over both bytes keeps a doubled IAC from being paired wrongly with a
                // following SE byte.
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        uint8_t c = block[i];
        if (c != IAC) {
            userData[user++] = c;
            ++i;
            continue;
        }
        if (i + 1 >= length)
            break;  // a lone IAC: the remainder
        uint8_t cmd = block[i + 1];
        if (cmd == IAC) {
            userData[user++] = IAC;
            i += 2;
        } else if (cmd == EOR) {
            i += 2;
            result->eorSeen = true;
            // Stops at the record's end so the caller can handle it before passing the rest in
            // again. For 41 FF FF 42 FF EF 43, three user bytes (41 FF 42) are stored, six are
            // consumed and 43 remains. An EOR at the very end of the block returns OSL_OK with
            // eorSeen set.
            if (i < length) {
                result->userLength = user;
                result->consumed = i;
                return OSL_REACHED_LIMIT;
            }
        } else if (cmd == SB) {
            uint32_t used = subOption(block + i, length - i, out, s);
            if (used == 0) {
                // Zero normally means that IAC SE has not arrived. Waiting is limited to 4096
                // bytes, since the remainder would otherwise grow with each block.
                if (length - i > kTelMaxSubnegotiation && s.skippingSub) {
                    s.cb->Trace(0, "Sub-negotiation longer than %u bytes skipped\n", kTelMaxSubnegotiation);
                    *s.skippingSub = 1;
                    i += 3;  // IAC SB and the option byte: its IAC SE is looked for from there, as above
                    continue;
                }
                break;  // waits for its IAC SE in the remainder
            }
            // The verbs WILL to DONT are the consecutive values 251 to 254, so a range test covers
            // all four.
            i += used;
        } else if (cmd >= WILL && cmd <= DONT) {
            // FF FD at the end of a block is held back whole, so dowill never runs without its
            // option byte.
            if (i + 2 >= length)
                break;  // IAC verb: the option byte comes with the next block
            dowill(cmd, block[i + 2], out, s);
            i += 3;
        } else {
            // Other commands, such as NOP or BREAK, are two bytes long; they are traced and
            // dropped without reaching the user data.
            s.cb->Trace(0, "Unsupported Telnet Command %s\n", tel_name(cmd));
            i += 2;
        }
    }
    result->userLength = user;
    result->consumed = i;
    return OSL_OK;
}
