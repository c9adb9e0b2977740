/*
 * Turns a telnet byte stream from the host into terminal data and negotiation answers, and encodes
 * session data on its way back. Parse walks one receive and hands each IAC sequence to
 * Parse_Telnet, which answers a verb, dispatches a command or enters a suboption; results collect
 * in the terminal and negotiation buffers, and Parse flushes both before it returns. What must
 * survive between receives lives in the TelnetNegOpt, so the same object has to be passed for
 * every receive of a connection. Outgoing data and commands share a third buffer that is filled
 * from its start and sent within one call.
 */
#include "connections/TelnetParser.h"

#include <cstring>
#include <new>

using namespace Telnet;

// With every agreement bit clear, each WILL for a known option is answered DONT and each DO is
// answered WONT until the owner sets bits through SetOptions or SetOptionState.
TelnetNegOpt::TelnetNegOpt()
{
    std::memset(options, 0, sizeof(options));
    SetWindowSize(24, 80);
    // SetWindowSize writes only bytes 0 to 3, so the fifth byte is set here once and stays zero.
    windowSize[4] = 0;
    std::strcpy(terminalType, "VT220");
}

TelnetNegOpt::~TelnetNegOpt() = default;

const char* TelnetNegOpt::GetTerminalType() { return terminalType; }
const uint8_t* TelnetNegOpt::GetWindowSize() { return windowSize; }
// An empty text makes the answer to an environment SEND a bare IAC SB 36 0 IAC SE; a derived class
// can override this to supply content.
const char* TelnetNegOpt::GetEnvironment() { return ""; }

// Overwrites both bits of each listed option: verbs 1 sets the will bit and also clears the do
// bit. The variable arguments must be ints and at least count of them. An option outside 0 to 127
// is skipped and the call still returns OSL_OK.
oslStatus TelnetNegOpt::SetOptions(int verbs, int count, ...)
{
    if (count <= 0)
        return OSL_BAD_PARAMETER;
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        int option = va_arg(args, int);
        if (option < 0 || option >= 128)
            continue;
        uint8_t state = options[option] & ~(WILL_BIT | DO_BIT);
        if (verbs & 1)
            state |= WILL_BIT;
        if (verbs & 2)
            state |= DO_BIT;
        options[option] = state;
    }
    va_end(args);
    return OSL_OK;
}

// Changes one bit and leaves the other alone, unlike SetOptions. The range is narrower too:
// options above OPT_LAST_KNOWN are refused, since GenericNegotiationResponse never consults their
// bits.
oslStatus TelnetNegOpt::SetOptionState(int option, int verb)
{
    if (option < 0 || option > OPT_LAST_KNOWN)
        return OSL_BAD_PARAMETER;
    switch (verb) {
    case WILL: options[option] |= WILL_BIT; break;
    case WONT: options[option] &= ~WILL_BIT; break;
    case DO: options[option] |= DO_BIT; break;
    case DONT: options[option] &= ~DO_BIT; break;
    default: return OSL_BAD_PARAMETER;
    }
    return OSL_OK;
}

void TelnetNegOpt::SetWindowSize(int rows, int columns)
{
    // Columns come before rows, high byte first, because SendWindowSize copies these bytes in this
    // order. 300 columns and 24 rows become 1, 44, 0, 24.
    windowSize[0] = static_cast<uint8_t>((columns >> 8) & 0xFF);
    windowSize[1] = static_cast<uint8_t>(columns & 0xFF);
    windowSize[2] = static_cast<uint8_t>((rows >> 8) & 0xFF);
    windowSize[3] = static_cast<uint8_t>(rows & 0xFF);
}

oslStatus TelnetNegOpt::SetTerminalType(const char* text)
{
    if (!text || !*text)
        return OSL_BAD_PARAMETER;
    size_t len = std::strlen(text);
    // 30 characters and the terminator fill the 31 bytes of terminalType exactly. A refused text
    // leaves the earlier type in place.
    if (len > 30)
        return OSL_BAD_PARAMETER;
    std::memcpy(terminalType, text, len + 1);
    return OSL_OK;
}

// A failed allocation leaves a null pointer instead of throwing, which is why the append and send
// methods test their buffer first and Parse can run without an option table.
TelnetParser::TelnetParser()
    : m_negBuffer(new (std::nothrow) uint8_t[BUFFER_SIZE]),
      m_termBuffer(new (std::nothrow) uint8_t[BUFFER_SIZE]),
      m_hostBuffer(new (std::nothrow) uint8_t[HOST_BUFFER_SIZE]),
      m_defaultOptions(new (std::nothrow) TelnetNegOpt())
{
}

TelnetParser::~TelnetParser()
{
    delete[] m_negBuffer;
    delete[] m_termBuffer;
    delete[] m_hostBuffer;
    delete m_defaultOptions;
}

// Flushes a full buffer before storing the byte, so one answer may be spread over two
// SendNegBuffer calls, with its bytes still in order.
void TelnetParser::AppendNeg(uint8_t byte)
{
    if (!m_negBuffer)
        return;
    if (m_negLength >= BUFFER_SIZE) {
        NoteResult(SendNegBuffer());
        // Reset even when the send failed: the bytes are dropped, not retried, and the failure
        // survives only in m_passResult.
        m_negLength = 0;
    }
    m_negBuffer[m_negLength++] = byte;
}

void TelnetParser::AppendTerm(uint8_t byte)
{
    if (!m_termBuffer)
        return;
    if (m_termLength >= BUFFER_SIZE) {
        // A receive never holds this much, but a caller may pass any length: deliver what is full and go on.
        NoteResult(DeliverData());
        m_termLength = 0;
    }
    m_termBuffer[m_termLength++] = byte;
}

// Nothing is delivered here unless the buffer fills up. The text otherwise waits for the end of
// the next Parse, ahead of that receive's own data; a Parse with non-null data and length 0 is
// enough to deliver it.
void TelnetParser::InsertToTerminal(const uint8_t* data, uint32_t length)
{
    Trace("Insert to Outbuffer: Length %04x", length);
    for (uint32_t i = 0; i < length; ++i)
        AppendTerm(data[i]);
}

// Moves the caller's cursor and count together, so all parsing levels share one position. With no
// bytes left it returns 0 and moves nothing, which a caller can't tell from a real zero byte.
uint8_t TelnetParser::getCharacterFromData(const uint8_t** data, uint32_t* remaining)
{
    if (*remaining == 0) {
        TraceError("getCharacterFromData Error: dataLen is zero");
        return 0;
    }
    uint8_t c = **data;
    ++*data;
    --*remaining;
    return c;
}

// Alternates between plain bytes and IAC sequences, with PS_IAC as the switch. For 41 FF FD 18 42
// with the will bit of option 24 clear, 41 and 42 go to the terminal buffer and FF FC 18 to the
// negotiation buffer. A failure inside the loop is noted but doesn't stop the pass.
oslStatus TelnetParser::Parse(TelnetNegOpt* opt, const uint8_t* data, uint32_t length)
{
    if (!data)
        return OSL_BAD_PARAMETER;
    // The default table keeps its parse state between calls as well. If it could not be allocated
    // either, opt stays null and IAC is passed on as ordinary data.
    if (!opt)
        opt = m_defaultOptions;
    Trace("Parse - Length %04x", length);
    m_passResult = OSL_OK;
    const uint8_t* cursor = data;
    uint32_t remaining = length;
    while (remaining > 0) {
        if (opt && (opt->parseState & TelnetNegOpt::PS_IAC)) {
            // Cleared before the call, because Parse_Telnet sets it again when the receive ends in
            // mid-sequence. The loop condition guarantees it at least one byte to read.
            opt->parseState &= ~TelnetNegOpt::PS_IAC;
            NoteResult(Parse_Telnet(opt, &cursor, &remaining));
            continue;
        }
        uint8_t c = getCharacterFromData(&cursor, &remaining);
        if (c == IAC && opt)
            opt->parseState |= TelnetNegOpt::PS_IAC;
        else
            AppendTerm(c);
    }
    // The data is delivered even when the answers could not be sent: what arrived is shown.
    if (m_negLength > 0)
        NoteResult(SendNegBuffer());
    if (m_termLength > 0)
        NoteResult(DeliverData());
    // Both buffers are emptied whatever the owner returned, so a failed send or delivery is not
    // repeated by the next Parse.
    m_negLength = 0;
    m_termLength = 0;
    return m_passResult;
}

// Reads what follows an IAC. A pending PS_VERB or PS_SUB means the sequence began in an earlier
// receive, so no command byte is read and control drops to the matching block below.
oslStatus TelnetParser::Parse_Telnet(TelnetNegOpt* opt, const uint8_t** data, uint32_t* remaining)
{
    Trace("Parse_Telnet");
    int verb = 0;
    if (opt->parseState & TelnetNegOpt::PS_VERB) {
        verb = opt->savedVerb;
    } else if (!(opt->parseState & TelnetNegOpt::PS_SUB)) {
        uint8_t c = getCharacterFromData(data, remaining);
        if (c >= WILL && c <= DONT) {
            Trace("Negotiation Found");
            opt->parseState |= TelnetNegOpt::PS_VERB;
            // The receive ended between verb and option, as in FF FD | 18. PS_VERB stays set and
            // PS_IAC is raised again, so the next Parse comes back here and takes the verb from
            // savedVerb.
            if (*remaining == 0) {
                opt->savedVerb = c;
                opt->parseState |= TelnetNegOpt::PS_IAC;
                return OSL_OK;
            }
            verb = c;
        } else if (c == IAC) {
            // A doubled IAC stands for one data byte 255.
            AppendTerm(IAC);
            return OSL_OK;
        } else if (c == SB) {
            opt->parseState |= TelnetNegOpt::PS_SUB;
            opt->subLength = 0;
            Trace("Suboption Start");
            // PS_SUB stays set, so the next receive goes straight to TN_SubOptionNeg_Start instead
            // of reading a command byte.
            if (*remaining == 0) {
                opt->parseState |= TelnetNegOpt::PS_IAC;
                return OSL_OK;
            }
        } else if ((c >= CMD_EOF && c <= CMD_EOR) || (c >= NOP && c <= GA)) {
            Trace("Command Found");
            // The base handlers return OSL_NOT_SUPPORTED for a command from the host, so even a
            // NOP makes Parse report a failure, although the rest of the data is still parsed.
            return CommandHandler(c, true);
        } else {
            Trace("Unknown Command - %02x", c);
            return OnUnknownCommand(c, data, remaining, true);
        }
    }

    if (opt->parseState & TelnetNegOpt::PS_VERB) {
        opt->parseState &= ~TelnetNegOpt::PS_VERB;
        // Option codes are taken as signed: 128 and above are refused without an answer.
        int option = static_cast<int8_t>(getCharacterFromData(data, remaining));
        oslStatus r = GenericNegotiationResponse(opt, option, verb);
        switch (r) {
        case OSL_OK: break;
        case OSL_ERROR: Trace("Problem With Negotiation - general failure"); break;
        case OSL_BAD_PARAMETER: Trace("Problem With Negotiation - bad parameter"); break;
        case OSL_CORRUPT_DATA: Trace("Problem With Negotiation - corrupt data"); break;
        default: Trace("Unknown negotiation error"); break;
        }
        return r;
    }
    if (opt->parseState & TelnetNegOpt::PS_SUB) {
        // TN_SubOptionNeg_Start sets this bit again if the suboption does not end within the
        // receive.
        opt->parseState &= ~TelnetNegOpt::PS_SUB;
        return TN_SubOptionNeg_Start(opt, data, remaining);
    }
    return OSL_OK;
}

// WILL and WONT are answered with DO or DONT, and DO and DONT with WILL or WONT. The table bits
// act as the owner's permission: the host's requests can clear them but never set them.
oslStatus TelnetParser::GenericNegotiationResponse(TelnetNegOpt* opt, int option, int verb)
{
    Trace("Generic Negotiation Response: (Opt:%02x, Neg:%02x)", option & 0xFF, verb & 0xFF);
    if (!opt)
        return OSL_CORRUPT_DATA;
    if (option < 0)
        return OSL_BAD_PARAMETER;
    if (verb < WILL || verb > DONT)
        return OSL_BAD_PARAMETER;
    int answer;
    if (option > Telnet::OPT_LAST_KNOWN) {
        // Options 37 to 127 are always refused: WILL 39 gets DONT 39, and DO 39 gets WONT 39.
        answer = (verb == WILL || verb == WONT) ? DONT : WONT;
    } else {
        // WONT and DONT clear the matching bit, so a later WILL or DO for that option is refused
        // until the owner sets the bit again.
        switch (verb) {
        case WILL: answer = opt->HasDo(option) ? DO : DONT; break;
        case WONT: opt->options[option] &= ~TelnetNegOpt::DO_BIT; answer = DONT; break;
        case DO: answer = opt->HasWill(option) ? WILL : WONT; break;
        default: opt->options[option] &= ~TelnetNegOpt::WILL_BIT; answer = WONT; break;
        }
    }
    CreateReply(option, answer);
    // The size follows directly behind the WILL in the same buffer. This is the only place that
    // sends it, so a later SetWindowSize reaches the host only with the next DO for this option.
    if (answer == WILL && option == OPT_NAWS)
        SendWindowSize(opt);
    return OSL_OK;
}

void TelnetParser::CreateReply(int option, int verb)
{
    Trace("Create reply (Opt:%02x Verb:%02x", option, verb);
    AppendNeg(IAC);
    AppendNeg(static_cast<uint8_t>(verb));
    AppendNeg(static_cast<uint8_t>(option));
}

// For 80 columns and 24 rows the bytes are FF FA 1F 00 50 00 18 FF F0.
void TelnetParser::SendWindowSize(TelnetNegOpt* opt)
{
    Trace("Suboption Negotiation: Send Window Size");
    const uint8_t* size = opt->GetWindowSize();
    AppendNeg(IAC);
    AppendNeg(SB);
    AppendNeg(OPT_NAWS);
    for (int i = 0; i < 4; ++i) {
        AppendNeg(size[i]);
        if (size[i] == IAC)
            AppendNeg(IAC);  // a data byte of 255 inside a suboption is doubled
    }
    AppendNeg(IAC);
    AppendNeg(SE);
}

// Clears every parse bit except PS_VERB. The saved option and sub-command may keep old values,
// since they are read only while PS_SUB_OPT or PS_SUB_CMD is set.
void TelnetParser::EndSubOption(TelnetNegOpt* opt)
{
    opt->parseState &= ~(TelnetNegOpt::PS_IAC | TelnetNegOpt::PS_SUB | TelnetNegOpt::PS_SUB_SKIP |
                         TelnetNegOpt::PS_SUB_OPT | TelnetNegOpt::PS_SUB_CMD | TelnetNegOpt::PS_SUB_IAC |
                         TelnetNegOpt::PS_SUB_LONG);
    opt->subLength = 0;
}

// Works in two stages: first the option and, for two options, the sub-command, which may trigger
// an answer; then everything up to IAC SE is skipped. Each stage can stop at the end of a receive
// and resume from the parse bits.
oslStatus TelnetParser::TN_SubOptionNeg_Start(TelnetNegOpt* opt, const uint8_t** data, uint32_t* remaining)
{
    Trace("TN_SubOptionNeg_Start");
    if (!opt)
        return OSL_CORRUPT_DATA;
    if (!(opt->parseState & TelnetNegOpt::PS_SUB_SKIP)) {
        int option;
        if (opt->parseState & TelnetNegOpt::PS_SUB_OPT) {
            option = opt->savedSubOption;
        } else {
            option = getCharacterFromData(data, remaining);
            ++opt->subLength;
            if (option == IAC) {
                // IAC straight after SB: no option byte, the IAC begins the end (or a broken suboption).
                opt->parseState |= TelnetNegOpt::PS_SUB_SKIP | TelnetNegOpt::PS_SUB_IAC;
                // Matches no option below, so no sub-command is read and the skipping loop decides
                // what the pending IAC means.
                option = -1;
            } else if (*remaining == 0) {
                opt->savedSubOption = option;
                opt->parseState |= TelnetNegOpt::PS_IAC | TelnetNegOpt::PS_SUB | TelnetNegOpt::PS_SUB_OPT;
                return OSL_OK;
            }
        }
        if (option >= 0)
            Trace("Suboption Negotiation: Length %04x, Type:%02x", *remaining, option);
        // Only these two options carry a sub-command that gets an answer; the content of any other
        // suboption is skipped.
        if (option == OPT_TTYPE || option == OPT_ENVIRON) {
            int command;
            if (opt->parseState & TelnetNegOpt::PS_SUB_CMD) {
                command = opt->savedSubCommand;
            } else {
                command = getCharacterFromData(data, remaining);
                ++opt->subLength;
                if (command == IAC) {
                    opt->parseState |= TelnetNegOpt::PS_SUB_IAC;
                } else if (*remaining == 0) {
                    // Returning before the SEND test puts the answer off until another byte
                    // arrives. The next call takes both saved values and answers then, so the
                    // reply is still written once.
                    opt->savedSubOption = option;
                    opt->savedSubCommand = command;
                    opt->parseState |= TelnetNegOpt::PS_IAC | TelnetNegOpt::PS_SUB | TelnetNegOpt::PS_SUB_OPT |
                                       TelnetNegOpt::PS_SUB_CMD;
                    return OSL_OK;
                }
            }
            // The answer is written before the end of the request is seen. FF FA 18 01 FF F0 with
            // the default type yields FF FA 18 00, the letters VT220, then FF F0.
            if (command == 1) {  // SEND
                const char* text = option == OPT_TTYPE ? opt->GetTerminalType() : opt->GetEnvironment();
                AppendNeg(IAC);
                AppendNeg(SB);
                AppendNeg(static_cast<uint8_t>(option));
                AppendNeg(0);  // IS
                for (const char* p = text; p && *p; ++p) {
                    AppendNeg(static_cast<uint8_t>(*p));
                    if (static_cast<uint8_t>(*p) == IAC)
                        AppendNeg(IAC);
                }
                AppendNeg(IAC);
                AppendNeg(SE);
            }
        }
        // Marks the first stage as finished. Without it, a suboption resumed in a later receive
        // would have its next byte taken as an option.
        opt->parseState |= TelnetNegOpt::PS_SUB_SKIP;
    }
    // The rest of the suboption, up to IAC SE. IAC IAC is a data byte 255, and a lone 240 is data too.
    oslStatus result = OSL_OK;
    while (*remaining > 0) {
        uint8_t c = getCharacterFromData(data, remaining);
        // The bit lives in opt, so an IAC at the end of one receive is still paired with the first
        // byte of the next.
        if (opt->parseState & TelnetNegOpt::PS_SUB_IAC) {
            opt->parseState &= ~TelnetNegOpt::PS_SUB_IAC;
            if (c == SE) {
                EndSubOption(opt);
                return result;
            }
            if (c != IAC) {
                // IAC and a command inside a suboption: it was never ended. The command is read as one.
                TraceError("Suboption not ended by IAC SE: command %02x follows", c);
                EndSubOption(opt);
                // Gives back the byte just read, which came from this same receive, so
                // Parse_Telnet sees it as the command. In FF FA 1F 05 FF FD 18 the FD is returned
                // and DO 24 is then negotiated normally.
                --*data;
                ++*remaining;
                opt->parseState |= TelnetNegOpt::PS_IAC;
                return OSL_CORRUPT_DATA;
            }
        } else if (c == IAC) {
            opt->parseState |= TelnetNegOpt::PS_SUB_IAC;
        }
        // The option and sub-command bytes, both halves of a doubled IAC and the closing IAC all
        // count, but the final SE does not. A count of 512 passes and the 513th byte trips the
        // bound; PS_SUB_LONG then stops the counting, so the report comes once.
        if (!(opt->parseState & TelnetNegOpt::PS_SUB_LONG) && ++opt->subLength > SUBOPTION_MAX) {
            TraceError("Suboption longer than %u bytes: discarded up to its IAC SE",
                       static_cast<unsigned>(SUBOPTION_MAX));
            ++m_overlongSubOptions;
            opt->parseState |= TelnetNegOpt::PS_SUB_LONG;
            // Kept in a local, so only the receive that crosses the bound reports it; later
            // receives that skip the remainder return OSL_OK from here.
            result = OSL_CORRUPT_DATA;
        }
    }
    // The suboption goes on in the next receive.
    opt->parseState |= TelnetNegOpt::PS_IAC | TelnetNegOpt::PS_SUB;
    return result;
}

// The length limit is what lets the loop write without bounds checks: 8192 bytes of 255 double to
// 16384, and two trailing commands bring that to HOST_BUFFER_SIZE. Longer data must be split by
// the caller, and each piece then gets its own trailing commands.
oslStatus TelnetParser::ConvertDataStreamToTelnet(TelnetNegOpt* opt, const uint8_t* data, uint32_t length)
{
    if (!data || length == 0 || length > BUFFER_SIZE)
        return OSL_BAD_PARAMETER;
    if (!m_hostBuffer)
        return OSL_OUT_OF_MEMORY;
    if (!opt)
        opt = m_defaultOptions;
    Trace("\nConvertDataStreamToTelnet - length:%04x", length);
    m_hostLength = 0;
    for (uint32_t i = 0; i < length; ++i) {
        m_hostBuffer[m_hostLength++] = data[i];
        if (data[i] == IAC)
            m_hostBuffer[m_hostLength++] = IAC;
    }
    // With neither will bit set, 41 FF is sent as 41 FF FF FF F9. With both EOR and SGA set it
    // becomes 41 FF FF FF EF.
    if (opt && opt->HasWill(OPT_EOR)) {
        Trace("\nConvertDataStreamToTelnet - Added EOR");
        m_hostBuffer[m_hostLength++] = IAC;
        m_hostBuffer[m_hostLength++] = CMD_EOR;
    }
    if (!opt || !opt->HasWill(OPT_SGA)) {
        Trace("\nConvertDataStreamToTelnet - Added GoAhead");
        m_hostBuffer[m_hostLength++] = IAC;
        m_hostBuffer[m_hostLength++] = GA;
    }
    // The send's own result is passed on: a session must learn that its keys never left.
    oslStatus r = SendOutBuffer();
    // SendOutBuffer has to take the bytes during the call, because the next send overwrites the
    // buffer from its start.
    m_hostLength = 0;
    return r;
}

// Sends IAC and the command at once, without the negotiation buffer. The command value is not
// checked.
oslStatus TelnetParser::SendCommand(uint8_t command)
{
    if (!m_hostBuffer)
        return OSL_OUT_OF_MEMORY;
    m_hostLength = 0;
    m_hostBuffer[m_hostLength++] = IAC;
    m_hostBuffer[m_hostLength++] = command;
    oslStatus r = SendOutBuffer();
    m_hostLength = 0;
    return r;
}

// Shared base behaviour of the On... handlers: toward the host the code is sent, while from the
// host it is only traced and refused. A derived class that wants to act on a host command
// overrides the handler concerned.
oslStatus TelnetParser::HandleCommand(const char* name, uint8_t code, bool fromHost)
{
    Trace("Command: %s %s", name, fromHost ? "from host" : "to host");
    if (fromHost)
        return OSL_NOT_SUPPORTED;
    return SendCommand(code);
}

// Calls the virtual handlers, so overrides take effect for host commands. The cases cover exactly
// the codes Parse_Telnet passes in, 236 to 239 and 241 to 249.
oslStatus TelnetParser::CommandHandler(int command, bool fromHost)
{
    switch (command) {
    case CMD_EOF: return OnEOF(fromHost);
    case CMD_SUSP: return OnSuspend(fromHost);
    case CMD_ABORT: return OnAbort(fromHost);
    case CMD_EOR: return OnEOR(fromHost);
    case NOP: return OnNop(fromHost);
    case DM: return OnDM(fromHost);
    case BRK: return OnBRK(fromHost);
    case IP: return OnIP(fromHost);
    case AO: return OnAO(fromHost);
    case AYT: return OnAYT(fromHost);
    case EC: return OnEscChar(fromHost);
    case EL: return OnEraseLine(fromHost);
    case GA: return OnGA(fromHost);
    default: return OSL_NOT_SUPPORTED;
    }
}

// These handlers differ only in the trace name and the code they pass on; OnAYT(false), for
// example, sends FF F6.
oslStatus TelnetParser::OnEOF(bool fromHost) { return HandleCommand("EOF", CMD_EOF, fromHost); }
oslStatus TelnetParser::OnSuspend(bool fromHost) { return HandleCommand("Suspend", CMD_SUSP, fromHost); }
oslStatus TelnetParser::OnAbort(bool fromHost) { return HandleCommand("Abort", CMD_ABORT, fromHost); }
oslStatus TelnetParser::OnEOR(bool fromHost) { return HandleCommand("EOR", CMD_EOR, fromHost); }
oslStatus TelnetParser::OnNop(bool fromHost) { return HandleCommand("No-op", NOP, fromHost); }
oslStatus TelnetParser::OnDM(bool fromHost) { return HandleCommand("DM", DM, fromHost); }
oslStatus TelnetParser::OnBRK(bool fromHost) { return HandleCommand("BRK", BRK, fromHost); }
oslStatus TelnetParser::OnIP(bool fromHost) { return HandleCommand("IP", IP, fromHost); }
oslStatus TelnetParser::OnAO(bool fromHost) { return HandleCommand("AO", AO, fromHost); }
oslStatus TelnetParser::OnAYT(bool fromHost) { return HandleCommand("AYT", AYT, fromHost); }
oslStatus TelnetParser::OnEscChar(bool fromHost) { return HandleCommand("EscChar", EC, fromHost); }
oslStatus TelnetParser::OnEraseLine(bool fromHost) { return HandleCommand("EraseLine", EL, fromHost); }
oslStatus TelnetParser::OnGA(bool fromHost) { return HandleCommand("GA", GA, fromHost); }

// Receives the cursor and count so that an override can consume bytes belonging to the command.
// The base version leaves them alone: after FF F0 41 outside a suboption, 41 is delivered as
// terminal data.
oslStatus TelnetParser::OnUnknownCommand(int command, const uint8_t** data, uint32_t* remaining, bool fromHost)
{
    Trace("Command: Unknown %s: (Len:%04x, Comm:%02x)", fromHost ? "from host" : "to host", *remaining, command);
    return OSL_NOT_SUPPORTED;
}
