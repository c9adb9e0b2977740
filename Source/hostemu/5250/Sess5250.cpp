/*
 * Runs the display side of a 5250 session. Host bytes are queued until an end-of-record status
 * arrives; then the record header is checked and its commands and orders change the screen image.
 * Read commands normally only leave pending bits in the status word, and the next operator key
 * answers them with the cursor position, the key code and field contents. Replies are built in one
 * send queue, with a list of the ranges that hold hidden text so that traces can mask them. The
 * last received header is kept, because replies go out under it.
 */
#include "hostemu/5250/Sess5250.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/console/DebugInterface.h"
#include "foundation/util/Ebcdic.h"
#include "foundation/util/oslStatus.h"

namespace {

// Commands (each after the escape byte).
enum : uint8_t {
    ESC = 0x04,
    CMD_CLEAR_UNIT = 0x40,
    CMD_CLEAR_FORMAT_TABLE = 0x50,
    CMD_WRITE_TO_DISPLAY = 0x11,
    CMD_WRITE_ERROR_CODE = 0x21,
    CMD_READ_INPUT_FIELDS = 0x42,
    CMD_READ_MDT_FIELDS = 0x52,
    CMD_READ_MDT_ALTERNATE = 0x82,
    CMD_READ_IMMEDIATE = 0x72,
    CMD_READ_SCREEN = 0x62,
    CMD_READ_SCREEN_EXTENDED = 0x64,
    CMD_SAVE_SCREEN = 0x02,
    CMD_RESTORE_SCREEN = 0x12,
    CMD_ROLL = 0x23,
    CMD_WRITE_STRUCTURED_FIELD = 0xF3,
    CMD_WRITE_SINGLE_STRUCTURED_FIELD = 0xF4,
};

// Orders (inside Write To Display).
enum : uint8_t {
    // The same byte means different things by position: 0x11 is Write To Display after an escape
    // byte but Set Buffer Address among the orders, and 0x12 is Restore Screen or an extended
    // attribute order. A byte can only be judged by the parser that is reading it.
    ORD_SOH = 0x01,
    ORD_RA = 0x02,
    ORD_EA = 0x03,
    ORD_SO = 0x0E,
    ORD_SI = 0x0F,
    ORD_TD = 0x10,
    ORD_SBA = 0x11,
    ORD_WEA = 0x12,
    ORD_IC = 0x13,
    ORD_MC = 0x14,
    ORD_SF = 0x1D,
};

// Values as the host codes them. The digits run from EBCDIC_ZERO to 0xF9, so the low half of a
// digit byte is its value.
enum : uint8_t { EBCDIC_BLANK = 0x40, EBCDIC_MINUS = 0x60, EBCDIC_ZERO = 0xF0 };

// Attributes fill the range between the order codes and the EBCDIC blank: 0x3F is still an
// attribute, 0x40 is already text. StartField depends on this to tell the attribute from a field
// format word, which begins at 0x40.
bool IsAttributeByte(uint8_t b)
{
    return b >= 0x20 && b <= 0x3F;
}

// Accepts digits with zone F only: 0xF5 passes, while 0xD5, a five that carries a minus, does not.
bool IsDigit(uint8_t b)
{
    return b >= 0xF0 && b <= 0xF9;
}

// The next byte without taking it; -1 at the end.
int Peek(ByteReader& in)
{
    // The int result keeps the end of the data apart from a real 0xFF byte. Callers use this to
    // stop before an escape byte and leave it for command_Parse.
    return in.Has(1) ? *in.Bytes(0) : -1;
}

// The query reply to the 5250 query structured field: cursor row and column 0, AID 0x88, and a 58-byte reply
// of class D9 type 70 naming the device type 5251 and model 011.
const uint8_t kQueryReply[61] = {
    0x00, 0x00, 0x88, 0x00, 0x3A, 0xD9, 0x70, 0x80, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xF5, 0xF2,
    0xF5, 0xF1, 0xF0, 0xF1, 0xF1, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x50, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// Whether the record holds a Restore Screen command (the escape byte and 0x12).
bool ContainsRestore(const uint8_t* data, uint32_t length)
{
    // This is a plain scan, not a parse, so the pair 04 12 inside text also counts; the cost is
    // only a dump left out. Writing i + 1 < length instead of i < length - 1 matters for an empty
    // record, where the subtraction would wrap round.
    for (uint32_t i = 0; i + 1 < length; ++i) {
        if (data[i] == ESC && data[i + 1] == CMD_RESTORE_SCREEN) {
            return true;
        }
    }
    return false;
}

// A status or error record: three 32-bit words (PRC, SRC, type) in the program's own byte order.
bool ReadWords(const uint8_t* record, uint32_t length, uint32_t words[3])
{
    // Twelve bytes are needed. A longer record is accepted and its tail ignored.
    if (!record || length < 3 * sizeof(uint32_t)) {
        return false;
    }
    // Copied rather than read through a cast, since the record may start at an address that is not
    // aligned for 32-bit words.
    std::memcpy(words, record, 3 * sizeof(uint32_t));
    return true;
}

}  // namespace

// The session takes over debug, and makes a DebugBase of its own for null, so m_debug is used
// below without a check. A constructor cannot return a result: m_constructStatus tells whether the
// queues and the screen could be set up. Without a configuration the screen is 80 by 24. The
// keyboard starts locked.
Sess5250::Sess5250(uint16_t terminal, uint16_t session, SessionCfg* cfg, Sess5250Link* link, DebugBase* debug)
    : m_screen(cfg ? cfg->GetColumns() : 80, cfg ? cfg->GetRows() : 24), m_status(ST_LOCKED), m_aid(AID_NONE),
      m_cc1(0), m_cc2(0), m_keySwitches(0), m_sendQueue(nullptr), m_sysReqScreen(false), m_readQueue(nullptr),
      m_terminal(terminal), m_session(session), m_constructStatus(OSL_OK), m_recordTooLong(false), m_cfg(cfg),
      m_link(link), m_debug(debug ? debug : new DebugBase()), m_savedInsertCursor(0)
{
    // An insert cursor equal to the screen size, 1920 on 80 by 24, means that none is set. The
    // tests against Size() throughout rely on this.
    m_savedInsertCursor = m_screen.Size();
    m_sendQueue = ByteBuffer_New(nullptr, 2048);
    if (!m_sendQueue) {
        m_debug->Printf("Error Creating 5250 Session SendQueue\n");
    }
    m_readQueue = ByteBuffer_New(nullptr, 2048);
    if (!m_readQueue) {
        m_debug->Printf("Error Creating Telnet ReadQueue\n");
    }
    if (!m_sendQueue || !m_readQueue || m_screen.status() != OSL_OK) {
        m_constructStatus = OSL_OUT_OF_MEMORY;
    }
}

// The queues and the debug object belong to the session. The configuration and the link are left
// alone, as they are only borrowed.
Sess5250::~Sess5250()
{
    ByteBuffer_Free(m_sendQueue);
    ByteBuffer_Free(m_readQueue);
    delete m_debug;
}

void Sess5250::SetDebugLevel(uint32_t level)
{
    m_debug->SetLevel(level);
}

uint32_t Sess5250::DebugLevel() const
{
    return m_debug->GetLevel();
}

// A message is printed when the debug level is at least its own, so level 3 messages appear at
// levels 3 and up. The check comes first so that nothing is formatted for a message that will not
// be shown.
void Sess5250::Log(uint32_t level, const char* format, ...)
{
    if (m_debug->GetLevel() < level) {
        return;
    }
    va_list args;
    va_start(args, format);
    m_debug->VPrintf(format, args);
    va_end(args);
}

// Expects one status bit at a time. A value that is not listed gives null, which a caller has to
// handle before printing it.
const char* Sess5250::StatusName(uint32_t bit)
{
    switch (bit) {
    case ST_LOCKED: return "Locked";
    case ST_ALARM: return "Alarm";
    case ST_MASTER_MDT: return "Master MDT Set";
    case ST_FORM: return "Form";
    case ST_ALLDATA: return "AllData";
    case ST_PENDING_READ: return "Pending Read";
    case ST_PENDING_WRITE: return "Pending Write";
    case ST_UPDATE: return "Update";
    case ST_PENDING_RM: return "Pending RM";
    default: return nullptr;
    }
}

// ---- the telnet side --------------------------------------------------------------------------------------

int32_t Sess5250::OnHostData(const uint8_t* data, uint32_t length)
{
    // Only queues the bytes. A record may arrive in several pieces, so parsing waits until
    // OnStatus reports its end.
    if (!data || length == 0) {
        return OSL_OK;
    }
    const uint32_t queued = ByteBuffer_Length(m_readQueue);
    // The sum is made in 64 bits because it could wrap in 32: 100 queued bytes plus a length of
    // 0xFFFFFFFF would come out as 99 and pass. Once the mark is set, later pieces are refused as
    // well, or the tail of the long record would be parsed as a record of its own.
    if (m_recordTooLong || queued + static_cast<uint64_t>(length) > kMaxRecord) {
        // Longer than any header can announce: the record is dropped whole at its end.
        if (!m_recordTooLong) {
            m_debug->Oops("OnReceive - record longer than %u bytes dropped\n", kMaxRecord);
        }
        m_recordTooLong = true;
        ByteBuffer_SetLength(m_readQueue, 0);
        return OSL_SOFTWARE_ERROR;
    }
    if (!ByteBuffer_Insert(m_readQueue, queued, data, length)) {
        return OSL_SOFTWARE_ERROR;
    }
    Log(1, "OnReceive - [%u] bytes queued ", length);
    Log(3, "at buffer offset %u.\n", queued);
    return OSL_OK;
}

int32_t Sess5250::OnStatus(const uint8_t* record, uint32_t length)
{
    // Only an end-of-record status does work here: it hands the queued bytes to the parser and
    // then tells the link about a changed screen. Other types are traced and accepted.
    uint32_t words[3];
    if (!ReadWords(record, length, words)) {
        return OSL_BAD_PARAMETER;
    }
    Log(2, "Status Message Received: ");
    Log(3, "Status Message:PRC(%u) SRC(%u) TYPE(%u)\n", words[0], words[1], words[2]);
    if (words[2] == STATUS_NOT_ACTIVE) {
        Log(4, "Session Not Active - Data Not Transmitted to Terminal. ");
        return OSL_OK;
    }
    if (words[2] != STATUS_END_OF_RECORD) {
        return OSL_OK;
    }
    const uint32_t queued = ByteBuffer_Length(m_readQueue);
    Log(3, "OnStatus [Message Ends] - [%u] bytes dequeued\n", queued);
    // These bits must describe this record alone, so the alarm and output-only marks of earlier
    // ones go before parsing. ST_ALLDATA has to be set by then too, since command_Parse tests it
    // before it opens the keyboard.
    m_status &= ~ST_ALARM;
    m_status |= ST_ALLDATA;
    m_status &= ~ST_OUTPUT_ONLY;
    int32_t result = OSL_OK;
    // The queue was emptied when the limit was passed, so there is nothing to parse. The mark is
    // taken back here, at the record's end, so that the next record is accepted again.
    if (m_recordTooLong) {
        m_recordTooLong = false;
        result = OSL_CORRUPT_DATA;
    } else {
        result = ParseHostRecord(ByteBuffer_Data(m_readQueue), queued);
    }
    // Emptied whatever the parser returned, so that the next record starts at offset 0.
    ByteBuffer_SetLength(m_readQueue, 0);
    // The link hears of the record only if some command left ST_UPDATE set. With enhanced error
    // handling the message is already in the screen image, so no separate text is passed;
    // otherwise the text kept by WriteErrorCode goes along.
    if ((m_status & ST_UPDATE) && (m_status & ST_ALLDATA) && m_link) {
        const bool enhanced = m_cfg && m_cfg->IsEnhancedWec();
        const bool text = !enhanced && m_screen.ErrorTextLength() > 0;
        m_link->HostScreenChanged(text ? m_screen.ErrorText() : nullptr, 1);
    }
    // The alarm is dropped only after the link was called, so it is still in the status word
    // during that call but not for the next screen.
    m_status &= ~ST_ALARM;
    return result;
}

int32_t Sess5250::OnError(const uint8_t* record, uint32_t length)
{
    // Traces the three words and nothing more: the queues, the lock and a pending read stay as
    // they are.
    uint32_t words[3];
    if (!ReadWords(record, length, words)) {
        return OSL_BAD_PARAMETER;
    }
    Log(2, "OnError: PRC(%u) SRC(%u) VERB(%u)\n", words[0], words[1], words[2]);
    return OSL_OK;
}

void Sess5250::OnConnected()
{
    Log(3, "OnConnected");
    m_status |= ST_CONNECTED;
}

void Sess5250::OnClose()
{
    Log(3, "OnClose");
    m_status &= ~ST_CONNECTED;
}

void Sess5250::OnRefresh()
{
    Log(4, "Sess3274::OnRefresh - T%u, S%u", m_terminal, m_session);
    // Opens the keyboard and shows the screen again without new host data. The pending read bits
    // are not touched, so the next key can still answer the host.
    m_status &= ~(ST_LOCKED | ST_ALARM);
    if (m_link) {
        m_link->HostScreenChanged(nullptr, 1);
    }
}

int32_t Sess5250::ParseHostRecord(const uint8_t* data, uint32_t length)
{
    // Null is an error, while a record of no bytes is accepted and changes nothing, neither the
    // status word nor the stored header.
    if (!data) {
        return OSL_BAD_PARAMETER;
    }
    if (length == 0) {
        return OSL_OK;
    }
    return command_Parse(data, length);
}

// ---- the record header ------------------------------------------------------------------------------------

int32_t Sess5250::ProcessHeader(ByteReader* in)
{
    // Takes the header off the record and sets the lock state from its opcode before any command
    // runs. Any result other than OSL_OK makes command_Parse give up the whole record.
    if (!in) {
        return OSL_BAD_PARAMETER;
    }
    // Measured before the header is taken, because the announced length is compared with the whole
    // record, header included.
    const size_t available = in->Remaining();
    if (available < GDS_Header::SIZE) {
        return OSL_CORRUPT_DATA;
    }
    // Kept in the member, not in a local, because Send and SendHeaderOnly answer under the header
    // received last.
    m_header.Parse(in->Bytes(GDS_Header::SIZE), GDS_Header::SIZE);
    if (!m_header.IsValid()) {
        // A probable passthrough response counts as handled: with all its bytes skipped and OSL_OK
        // returned, command_Parse finds no commands to run.
        if (m_header.IsProbablePassthrough()) {
            m_debug->Oops("Discarding probable PIP response\n");
            in->Skip(in->Remaining());
            return OSL_OK;
        }
        m_debug->Oops("Invalid GDS Header:");
        m_debug->Oops("Length:%u, Variable Header Len=%u, Opcode:%u\n", m_header.length, m_header.varHeaderLength,
                      m_header.opcode);
        in->Skip(in->Remaining());
        return OSL_BAD_DATA;
    }
    if (m_header.length > available) {
        // A record that claims more than arrived up to its end of record was cut short: none of it is used. (A
        // shorter length is taken as it comes: the end of record bounds the record.)
        m_debug->Oops("GDS length %u is past the record of %u bytes\n", m_header.length,
                      static_cast<uint32_t>(available));
        in->Skip(in->Remaining());
        return OSL_CORRUPT_DATA;
    }
    Log(2, "GDS Length: %u, GDS opcode: 0x%02x\n", m_header.length, m_header.opcode);
    if (m_debug->GetLevel() >= 6) {
        const uint8_t f = m_header.flags1;
        m_debug->Printf("[%s]: ", GDS_Header::OpcodeName(m_header.opcode));
        m_debug->Printf("Flags: %s%s%s%s%s\n", (f & GDS_Header::FLAG_ATTENTION) ? "Attn " : "",
                        (f & GDS_Header::FLAG_SYSREQ) ? "SysRequest " : "",
                        (f & GDS_Header::FLAG_TESTREQ) ? "TestRequest " : "",
                        (f & GDS_Header::FLAG_ERROR) ? "Error " : "", (f & GDS_Header::FLAG_HELP) ? "Help " : "");
    }
    // Invite and put/get open the keyboard, though Cc1 or StartField may lock it again while the
    // commands run. Output-only also sets ST_OUTPUT_ONLY, which stops the final unlock in
    // command_Parse.
    switch (m_header.opcode) {
    case GDS_Header::OP_INVITE:
        if (m_link && m_link->IsActive()) {
            m_link->HostScreenChanged(nullptr, 0);
            Log(3, "GDS opcode GDS_InviteOperation; T%u unlocked.\n", m_terminal);
        }
        m_status &= ~ST_LOCKED;
        break;
    case GDS_Header::OP_PUT_GET:
        m_status &= ~ST_LOCKED;
        break;
    case GDS_Header::OP_OUTPUT_ONLY:
        m_status |= ST_LOCKED | ST_OUTPUT_ONLY;
        break;
    case GDS_Header::OP_CANCEL_INVITE: {
        // Answered at once with the header alone. The flags are cleared and the queue is emptied
        // so that nothing of an earlier reply goes along. The result of sending is also the result
        // of the header, so if the answer fails, the commands behind it are not run.
        m_header.flags1 = 0;
        ByteBuffer_SetLength(m_sendQueue, 0);
        const int32_t sent = m_link ? m_link->SendResponse(m_header, m_sendQueue) : OSL_ERROR;
        ByteBuffer_SetLength(m_sendQueue, 0);
        m_status |= ST_LOCKED | ST_OUTPUT_ONLY;
        return sent;
    }
    case GDS_Header::OP_MSG_LIGHT_ON:
    case GDS_Header::OP_MSG_LIGHT_OFF:
        m_status |= ST_LOCKED | ST_ALARM | ST_OUTPUT_ONLY;
        break;
    case GDS_Header::OP_NO_OPERATION:
    case GDS_Header::OP_SAVE_SCREEN:
    case GDS_Header::OP_RESTORE_SCREEN:
    case GDS_Header::OP_READ_IMMEDIATE:
    case GDS_Header::OP_READ_SCREEN:
        break;
    // An unknown opcode is only traced. The lock state stays as it was and the commands after the
    // header still run.
    default:
        Log(1, "Unknown GDS opcode %x\n", m_header.opcode);
        break;
    }
    return OSL_OK;
}

// ---- the record -------------------------------------------------------------------------------------------

int32_t Sess5250::command_Parse(const uint8_t* data, uint32_t length)
{
    // Works through one whole record: header, commands until the bytes run out, then the checks
    // that need the finished screen. The result of a single command is not passed on: once the
    // header is accepted, OSL_OK is returned.
    Log(1, "command_Parse-Received [%u] bytes\n", length);
    // A restored screen brings back what the operator typed, hidden fields included: it is not dumped.
    const bool restores = ContainsRestore(data, length);
    if (m_debug->GetLevel() >= 7 && !restores) {
        m_debug->HexDump(data, length, true);
    }
    // These bits describe one record and start clear. Commands that change the screen set
    // ST_UPDATE again, and OnStatus reads it afterwards.
    m_status &= ~(ST_UPDATE | ST_FORM | ST_ENHANCED_WEC);
    ByteReader record(data, length);
    if (ProcessHeader(&record) != OSL_OK) {
        m_debug->Oops("Error parsing GDS data");
        return OSL_BAD_DATA;
    }
    ByteReader& in = record;
    Log(10, "Data After GDS parsing\n");
    if (m_debug->GetLevel() >= 10 && !restores) {
        m_debug->HexDump(data + record.Position(), static_cast<uint32_t>(record.Remaining()), true);
    }
    // Each command takes its own parameters, and this loop picks only the command byte. Escape
    // bytes are passed over because order_Parse may have taken the one that ended it or left it
    // unread, so a command is recognised with or without its escape here.
    while (in.Remaining() > 0) {
        const uint8_t b = in.U8();
        if (b == ESC) {
            continue;
        }
        // OSL_NOT_FOUND marks a command byte that RunCommand does not know, whose parameters
        // cannot be measured. Other errors come from known commands, which have already dealt with
        // their bytes, so the loop simply goes on.
        if (RunCommand(b, in) == OSL_NOT_FOUND) {
            m_debug->Oops("Unknown Command 0x%02x <Not Supported>", b);
            m_debug->Oops("Searching for next command in the data");
            SkipToNextCommand(in);
        }
    }
    // Done after all commands, since the test needs the complete screen. The alternate print
    // conversion comes before the test so that a screen it has just converted is recognised within
    // the same record.
    if (m_cfg && m_cfg->IsPassthroughEnabled()) {
        if (m_cfg->IsAltPrintEnabled()) {
            uint32_t startLength = 0;
            uint32_t endLength = 0;
            const uint8_t* start = m_cfg->GetAltPrintStart(&startLength);
            const uint8_t* end = m_cfg->GetAltPrintEnd(&endLength);
            if (m_screen.ConvertAltPrint(m_cfg->GetAltPrintRow(), m_cfg->GetAltPrintColumn(), start, startLength,
                                         end, endLength)) {
                Log(2, "AltPrint translated to Passthrough\n");
            }
        }
        if (m_screen.IsPassthroughScreen()) {
            // A passthrough screen is passed on only while the host waits for modified fields.
            // Otherwise ST_UPDATE is removed, and OnStatus then makes no call to the link.
            const bool update = (m_status & ST_PENDING_READ) && (m_status & ST_PENDING_RM);
            if (update) {
                m_status |= ST_PASSTHRU_UPDATE;
            } else {
                m_status &= ~(ST_PASSTHRU_UPDATE | ST_UPDATE);
            }
            Log(2, "Passthrough: update = %s\n", update ? "True" : "False");
        }
    }
    // This overrules a lock set while the record ran. For example, a Write To Display whose first
    // control character is 0x40 locks the keyboard; if a read command follows in the same record,
    // the keyboard opens here. An output-only record or a new enhanced error message keeps it
    // locked.
    if ((m_status & ST_ALLDATA) && (m_status & ST_PENDING_READ) && !(m_status & ST_OUTPUT_ONLY) &&
        !(m_status & ST_ENHANCED_WEC)) {
        m_status &= ~ST_LOCKED;
    }
    return OSL_OK;
}

// Takes bytes up to and including the next escape, so the caller resumes at the command byte
// behind it. Without an escape the rest of the record is used up.
void Sess5250::SkipToNextCommand(ByteReader& in)
{
    while (in.Remaining() > 0) {
        const uint8_t b = in.U8();
        if (b == ESC) {
            return;
        }
        Log(10, "{0x%02x},", b);
    }
}

int32_t Sess5250::RunCommand(uint8_t command, ByteReader& in)
{
    // Handlers that need parameters receive the reader placed just after the command byte and must
    // leave it behind their last parameter. The default result is what makes command_Parse search
    // for the next escape, so a handler should report unsupported input with another code.
    switch (command) {
    case CMD_CLEAR_UNIT:
        Log(1, "Clear unit\n");
        return ClearUnit();
    case CMD_CLEAR_FORMAT_TABLE:
        Log(1, "Clear format table\n");
        return ClearFormatTable();
    case CMD_WRITE_TO_DISPLAY:
        Log(1, "Command: Write to display\n");
        return WriteToDisplay(in);
    case CMD_WRITE_ERROR_CODE:
        return WriteErrorCode(in);
    case CMD_READ_INPUT_FIELDS:
        Log(1, "Command: Read Input Fields [Pending]\n");
        return ReadCommand(command, in);
    case CMD_READ_MDT_FIELDS:
        Log(1, "Command: Read Modified Fields [Pending]\n");
        return ReadCommand(command, in);
    case CMD_READ_MDT_ALTERNATE:
        Log(1, "Command: Read Modified Fields Alternate [pending]\n");
        return ReadCommand(command, in);
    case CMD_READ_IMMEDIATE:
        Log(1, "Command: Read Immediate\n");
        return ReadImmediate();
    case CMD_READ_SCREEN:
        Log(1, "Command: Read Screen\n");
        return ReadScreen();
    case CMD_READ_SCREEN_EXTENDED:
        Log(1, "Command: Read Screen Extended\n");
        m_status |= ST_FORM;
        return ReadScreen();
    case CMD_SAVE_SCREEN:
        Log(1, "Command: Save\n");
        return SaveScreen();
    case CMD_RESTORE_SCREEN:
        Log(1, "Command: Restore Screen\n");
        return RestoreScreen();
    case CMD_ROLL:
        Log(1, "Command: Roll Screen\n");
        return RollCommand(in);
    case CMD_WRITE_STRUCTURED_FIELD:
        return WriteStructuredField(in);
    case CMD_WRITE_SINGLE_STRUCTURED_FIELD:
        return WriteSingleStructuredField(in);
    default:
        return OSL_NOT_FOUND;
    }
}

// ---- commands ---------------------------------------------------------------------------------------------

int32_t Sess5250::ClearFormatTable()
{
    // Serves as a command, as part of ClearUnit and for the start-of-header order. Master MDT goes
    // with the fields, as process_Modify would otherwise still try to send them. An
    // m_endOfLastField of 0 makes the next field start at the buffer address.
    m_screen.ResetFormatTable();
    m_screen.m_endOfLastField = 0;
    m_status &= ~(ST_FORM | ST_MASTER_MDT);
    m_status |= ST_LOCKED | ST_UPDATE;
    m_aid = 0;
    return OSL_OK;
}

// Puts the screen, its fields, the error text and the stored header values back to the starting
// state. It also withdraws a pending read, so a key pressed afterwards sends no reply until the
// host issues a new read command.
int32_t Sess5250::ClearUnit()
{
    m_screen.ClearFieldList();
    m_screen.Clear();
    m_screen.ClearErrorText();
    m_screen.SetCursor(0);
    m_screen.SetInsertCursor(m_screen.Size());
    m_screen.m_endOfLastField = 0;
    m_screen.m_sohReserved = 0;
    m_screen.m_resequence = 0;
    m_screen.m_highestField = 0;
    // Error rows count from 1, and the default is at most 24: a 12-row screen gets row 12, a
    // 27-row screen row 24.
    m_screen.m_errorRow = static_cast<uint8_t>(m_screen.Rows() < 24 ? m_screen.Rows() : 24);
    m_status &= ~(ST_MASTER_MDT | ST_FORM);
    m_aid = 0;
    ClearFormatTable();
    m_screen.SetBufferAddress(0);
    if (m_screen.CreateAttribute(0, 0, false, false)) {
        // The record stands for the screen's start; its cell shows nothing.
        m_screen.Plane(0)[0] = 0;
    }
    // Cell 0 belongs to the attribute just created, so data and the cursor begin at cell 1. This
    // has to follow CreateAttribute, which needs the address at 0.
    m_screen.SetBufferAddress(1);
    m_screen.SetCursor(1);
    m_screen.SetInsertCursor(m_screen.Size());
    // Set after ClearFormatTable, which takes ST_FORM away.
    m_status |= ST_FORM | ST_UPDATE;
    m_status &= ~ST_PENDING_READ;
    return OSL_OK;
}

// The upper three bits select the actions; a value below 0x20 changes nothing, not even the lock.
// The tests below overlap on purpose of the code: 0xE0 nulls the nonbypass fields and resets every
// MDT, while 0x20 only locks the keyboard and drops the pending key.
void Sess5250::Cc1(uint8_t cc1)
{
    Log(4, "ControlCharacter#1=0x%02x\n", cc1);
    if (cc1 < 0x20) {
        return;
    }
    Log(4, " reset pending aid; lock k/b\n");
    m_status |= ST_LOCKED;
    m_aid = 0;
    const uint8_t top = cc1 & 0xE0;
    if (top == 0xA0 || top == 0xE0) {
        Log(4, "null all nonbypass fields\n");
        m_screen.ClearUnprotectedFields();
    }
    // Has to run before the MDT resets below. For 0xC0 both apply, and once the flags were reset
    // there would be no modified fields left to find.
    if (top == 0x80 || top == 0xC0) {
        Log(4, " null nonbypass fields w/MDT\n");
        m_screen.ClearModifiedUnprotectedFields();
    }
    if (top == 0x60 || top == 0xE0) {
        Log(4, "reset MMDT; reset MDT in all\n");
        m_status &= ~ST_MASTER_MDT;
        m_screen.ResetAllMdt();
    }
    if (top == 0x40 || top == 0xA0 || top == 0xC0) {
        Log(4, "reset MMDT; reset MDT in nonbypass\n");
        m_status &= ~ST_MASTER_MDT;
        m_screen.ResetMdtUnprotected();
    }
}

void Sess5250::Cc2(uint8_t cc2)
{
    Log(4, "ControlCharacter2=0x%02x\n", cc2);
    // The unlock bit acts only on a locked keyboard. If it is already open, neither the pending
    // key nor the cursor is touched.
    if ((cc2 & 0x08) && (m_status & ST_LOCKED)) {
        Log(4, "unlock k/b; reset pending aid\n");
        // While an enhanced error message is showing the keyboard stays locked, but the key code
        // is still dropped and the cursor still placed.
        if (!(m_status & ST_ENHANCED_WEC)) {
            m_status &= ~ST_LOCKED;
        }
        m_aid = 0;
        // The cursor goes to the insert cursor if the host set one, else to the first input field,
        // else to the first cell.
        if (m_screen.InsertCursor() < m_screen.Size()) {
            Log(4, "Inserting cursor at %u\n", m_screen.InsertCursor());
            m_screen.SetCursor(m_screen.InsertCursor());
        } else if (IBM5250_Attr* field = m_screen.FirstInputField()) {
            Log(4, "default cursor addr; 1st field\n");
            // A field's position is its attribute cell, so typing starts one cell later. For a
            // field at 1919 on a 1920-cell screen the next cell does not exist, and the cursor
            // stays on the attribute.
            m_screen.SetCursor(field->position + 1 < m_screen.Size() ? field->position + 1 : field->position);
        } else {
            Log(4, "default cursor addr; 1, 1\n");
            m_screen.SetCursor(0);
        }
    }
    if (cc2 & 0x04) {
        m_status |= ST_ALARM;
    }
}

int32_t Sess5250::WriteToDisplay(ByteReader& in)
{
    m_status |= ST_UPDATE | ST_FORM;
    if (!in.Has(2)) {
        in.Skip(in.Remaining());
        m_debug->Oops("Write To Display: control characters missing\n");
        return OSL_CORRUPT_DATA;
    }
    m_cc1 = in.U8();
    m_cc2 = in.U8();
    // The order matters. The first control character clears old field contents and flags, which
    // must happen before the orders write new ones. The second places the cursor from the insert
    // cursor and the fields, which the orders have only then set up. It runs even if an order
    // failed.
    Cc1(m_cc1);
    const int32_t result = order_Parse(in);
    Cc2(m_cc2);
    return result;
}

int32_t Sess5250::ReadCommand(uint8_t command, ByteReader& in)
{
    // Sends nothing: the bits record that the host is waiting, and process_Modify builds the reply
    // when a key arrives. ST_PENDING_RM separates the reads of modified fields from the read of
    // all input fields.
    m_status |= ST_PENDING_READ | ST_UPDATE | ST_FORM;
    if (command == CMD_READ_INPUT_FIELDS) {
        m_status &= ~ST_PENDING_RM;
    } else {
        m_status |= ST_PENDING_RM;
    }
    if (!in.Has(2)) {
        in.Skip(in.Remaining());
        m_debug->Oops("Read command: control characters missing\n");
        return OSL_CORRUPT_DATA;
    }
    m_cc1 = in.U8();
    m_cc2 = in.U8();
    Cc1(m_cc1);
    Cc2(m_cc2);
    return OSL_OK;
}

int32_t Sess5250::ReadImmediate()
{
    // Answers at once instead of waiting for a key, and leaves the pending read bits as they are.
    // The reply is the cursor position, a zero in place of the key code and, if master MDT is set,
    // the input fields.
    m_status |= ST_UPDATE | ST_FORM;
    ByteBuffer_SetLength(m_sendQueue, 0);
    m_secretRanges.Clear();
    const uint8_t head[3] = {static_cast<uint8_t>(m_screen.CursorRow()), static_cast<uint8_t>(m_screen.CursorColumn()),
                             0x00};
    if (!Append(head, sizeof head)) {
        return OSL_SOFTWARE_ERROR;
    }
    if (m_status & ST_MASTER_MDT) {
        send_InsertFields(CMD_READ_IMMEDIATE);
    }
    return Send("Read Immediate: could not send data to host");
}

int32_t Sess5250::ReadScreen()
{
    ByteBuffer_SetLength(m_sendQueue, 0);
    m_secretRanges.Clear();
    // The text of hidden cells travels to the host like the rest, but never into a trace.
    const uint8_t* plane = m_screen.Plane(0);
    const uint32_t size = m_screen.Size();
    const std::vector<bool> hidden = m_screen.HiddenCells();
    bool ok = true;
    // Cuts the plane into runs of equal visibility, so that each run takes one append. With cells
    // 100 to 107 hidden on a 1920-cell screen there are three, of 100, 8 and 1812 bytes, and only
    // the second is noted as secret. A run holds at least the cell it starts with, so the loop
    // moves on.
    for (uint32_t p = 0; p < size && ok;) {
        uint32_t run = p;
        while (run < size && hidden[run] == hidden[p]) {
            ++run;
        }
        ok = hidden[p] ? AppendSecret(plane + p, run - p) : Append(plane + p, run - p);
        p = run;
    }
    if (!ok) {
        m_debug->Oops("command_ReadScreen: data not inserted");
        ByteBuffer_SetLength(m_sendQueue, 0);
        m_secretRanges.Clear();
        return OSL_SOFTWARE_ERROR;
    }
    return Send("Read Screen: could not send data to host");
}

int32_t Sess5250::RestoreScreen()
{
    // Only the clearing happens here. The bytes that follow in the record are ordinary commands,
    // and command_Parse goes on to run them to rebuild the image.
    m_status |= ST_UPDATE | ST_FORM;
    return ClearUnit();
}

int32_t Sess5250::RollCommand(ByteReader& in)
{
    m_status |= ST_FORM;
    if (!in.Has(3)) {
        in.Skip(in.Remaining());
        m_debug->Oops("Roll: parameters missing\n");
        return OSL_CORRUPT_DATA;
    }
    // The control byte holds the direction in its top bit and the distance in its low five bits:
    // 0x83 means three rows down. Both rows are handed on as they came.
    const uint8_t control = in.U8();
    const uint8_t top = in.U8();
    const uint8_t bottom = in.U8();
    Log(1, "[Roll (%u->%u) %u places %s]\n", top, bottom, control & 0x1Fu, (control & 0x80) ? "Down" : "Up");
    return m_screen.Roll(top, bottom, control);
}

int32_t Sess5250::WriteErrorCode(ByteReader& in)
{
    // Works in one of two ways. Enhanced handling writes the message into the error row of the
    // screen and locks the keyboard until it is reset; otherwise the message is kept as separate
    // text and the keyboard opens.
    m_status |= ST_UPDATE | ST_FORM;
    if (Peek(in) < 0 || Peek(in) == ESC) {
        m_debug->Oops("no order or data following WEC");
        return OSL_BAD_DATA;
    }
    Log(4, "WEC: reset pending aid\n");
    m_aid = 0;
    const uint32_t size = m_screen.Size();
    const uint32_t columns = static_cast<uint32_t>(m_screen.Columns());
    if (m_cfg && m_cfg->IsEnhancedWec()) {
        Log(3, "(Enhanced WEC)\n");
        m_status |= ST_LOCKED | ST_ALARM | ST_ENHANCED_WEC;
        // All three are saved before anything is written. ResetWec puts the line and the cursor
        // back later, while the buffer address returns at the end of this branch.
        m_screen.SaveErrorLine();
        m_screen.SetSavedBufferAddress(m_screen.BufferAddress());
        m_savedInsertCursor = m_screen.InsertCursor();
        Log(3, "(Write Error Code @ line %u)\n", m_screen.m_errorRow);
        // Rows count from 1, offsets from 0. Row 24 of 80 columns runs from 1840 up to but not
        // including 1920, and the message starts at 1841, leaving the first cell of the row alone.
        const uint32_t lineStart = columns * (m_screen.m_errorRow - 1u);
        const uint32_t lineEnd = lineStart + columns;
        const uint32_t first = columns > 1 ? lineStart + 1 : lineStart;
        m_screen.SetCursor(first);
        m_screen.SetBufferAddress(first);
        m_screen.FillRange(EBCDIC_BLANK, first, lineEnd - 1 > first ? lineEnd - 1 : first);
        while (Peek(in) >= 0 && Peek(in) != ESC) {
            const uint8_t b = in.U8();
            // An insert-cursor order may stand inside the message. Its two address bytes are taken
            // here, or they would show up as text.
            if (b == ORD_IC) {
                Log(4, "(Write Error Code: cursor inserted)\n");
                m_screen.SetInsertCursor(ReadAddress(in));
                continue;
            }
            // The message stays on its line: what goes beyond it is dropped.
            if (m_screen.BufferAddress() < first || m_screen.BufferAddress() >= lineEnd) {
                continue;
            }
            // Nulls and attribute bytes become blanks instead of being dropped, so the text after
            // them keeps its column.
            if (b == 0x00) {
                m_screen.PutData(EBCDIC_BLANK, false);
            } else if (b < 0x20) {
                DataCharacter(b);
            } else {
                m_screen.PutData(IsAttributeByte(b) ? static_cast<uint8_t>(EBCDIC_BLANK) : b, false);
            }
        }
        if (m_screen.InsertCursor() < size) {
            m_screen.SetCursor(m_screen.InsertCursor());
            Log(4, "(Write Error Code: cursor set @ %u)\n", m_screen.InsertCursor());
        }
        // The message must not move the place where later data is written.
        m_screen.SetBufferAddress(m_screen.SavedBufferAddress());
        return OSL_OK;
    }
    Log(3, "(Old WEC)\n");
    // From here on the screen plane is not written; the message becomes 8-bit text for the link.
    // It is limited to one line, or to the text buffer less one byte where that is shorter.
    m_screen.ClearErrorText();
    m_status &= ~ST_LOCKED;
    char text[IBM5250_Screen::kErrorTextSize];
    uint32_t used = 0;
    const uint32_t limit = columns < sizeof text - 1 ? columns : static_cast<uint32_t>(sizeof text - 1);
    while (Peek(in) >= 0 && Peek(in) != ESC) {
        const uint8_t b = in.U8();
        if (b == ORD_IC) {
            const uint32_t at = ReadAddress(in);
            m_screen.SetInsertCursor(at);
            m_screen.SetCursor(at);
            continue;
        }
        // Bytes beyond the limit are still read, since command_Parse would otherwise take them for
        // commands.
        if (used >= limit) {
            continue;
        }
        // Nulls and attributes show as a blank. A byte that translates to a control code from 1 to
        // 31 becomes a question mark, so that it cannot upset the terminal line.
        char c = ' ';
        if (b != 0x00 && !IsAttributeByte(b)) {
            const uint8_t ascii = Ebcdic_ToAscii(b);
            if (ascii >= 1 && ascii <= 31) {
                m_debug->Oops("Command: Write Error Code - Invalid ASCII toEBCDIC translation - %02x\n", b);
                c = '?';
            } else {
                c = static_cast<char>(ascii);
            }
        }
        text[used++] = c;
    }
    // Trailing blanks go; at least one character stays.
    while (used > 1 && text[used - 1] == ' ') {
        --used;
    }
    m_screen.SetErrorText(text, used);
    return OSL_OK;
}

int32_t Sess5250::WriteStructuredField(ByteReader& in)
{
    if (!in.Has(5)) {
        in.Skip(in.Remaining());
        m_debug->Oops("Write Structured Field: header missing\n");
        return OSL_CORRUPT_DATA;
    }
    const uint16_t length = in.U16();
    const uint8_t sfClass = in.U8();
    const uint8_t sfType = in.U8();
    in.U8();  // flags
    // The length counts its own two bytes and the class, type and flag bytes, so a length of 12
    // leaves 7 to skip. The field is skipped before it is judged, and so an unknown one still
    // leaves the reader behind it.
    const size_t rest = length > 5 ? length - 5u : 0u;
    in.Skip(rest <= in.Remaining() ? rest : in.Remaining());
    if (sfClass != 0xD9 || sfType != 0x70) {
        m_debug->Oops("Unknown Structured Field received [rejected]");
        return OSL_NOT_SUPPORTED;
    }
    // Set before the reply so that a query does not open the keyboard: with ST_OUTPUT_ONLY set,
    // the unlock at the end of command_Parse is passed over.
    m_status |= ST_LOCKED | ST_OUTPUT_ONLY;
    Log(1, "Command: WSF [Valid WSF received]\n");
    ByteBuffer_SetLength(m_sendQueue, 0);
    m_secretRanges.Clear();
    if (!Append(kQueryReply, sizeof kQueryReply)) {
        m_debug->Oops("WSF: Could not insert into buffer");
        return OSL_SOFTWARE_ERROR;
    }
    return Send("WSF: could not send the query reply");
}

int32_t Sess5250::WriteSingleStructuredField(ByteReader& in)
{
    Log(1, "Write Single Structured Field not supported.\n");
    if (!in.Has(2)) {
        in.Skip(in.Remaining());
        return OSL_NOT_SUPPORTED;
    }
    const uint16_t length = in.U16();
    // The length includes its own two bytes. The contents are skipped so that they are not read as
    // commands, and the result is not OSL_NOT_FOUND, which would start a search for the next
    // escape.
    const size_t rest = length > 2 ? length - 2u : 0u;
    in.Skip(rest <= in.Remaining() ? rest : in.Remaining());
    return OSL_NOT_SUPPORTED;
}

// ---- Save Screen ------------------------------------------------------------------------------------------

bool Sess5250::AppendRowColumn(uint32_t offset)
{
    // The host counts rows and columns from 1: offset 1841 on 80 columns becomes row 24, column 2.
    // ReadAddress turns such a pair back into the offset.
    const uint32_t columns = static_cast<uint32_t>(m_screen.Columns());
    const uint8_t rc[2] = {static_cast<uint8_t>(offset / columns + 1), static_cast<uint8_t>(offset % columns + 1)};
    return Append(rc, 2);
}

int32_t Sess5250::SaveScreen()
{
    // Builds the reply as a data stream of its own: clear the unit, header values, cursor,
    // characters, input fields, address, error text and the waiting read. Played back, it rebuilds
    // the screen, so what is written here must stay readable for RunCommand and order_Parse.
    m_status |= ST_LOCKED | ST_FORM | ST_OUTPUT_ONLY;
    ByteBuffer_SetLength(m_sendQueue, 0);
    m_secretRanges.Clear();
    // The seven bytes after the header length stand in the order in which StartOfHeader stores
    // them, with the key switches last and their highest byte first.
    const uint8_t head[] = {ESC, CMD_CLEAR_UNIT, ESC, CMD_WRITE_TO_DISPLAY, 0x00, 0x00, ORD_SOH, 0x07, 0x00,
                            m_screen.m_sohReserved, m_screen.m_resequence, 0x00,
                            static_cast<uint8_t>(m_keySwitches >> 16), static_cast<uint8_t>(m_keySwitches >> 8),
                            static_cast<uint8_t>(m_keySwitches)};
    bool ok = Append(head, sizeof head);
    const uint32_t size = m_screen.Size();
    if (m_screen.InsertCursor() < size) {
        const uint8_t ic = ORD_IC;
        ok = ok && Append(&ic, 1) && AppendRowColumn(m_screen.InsertCursor());
    }
    const uint8_t sba = ORD_SBA;
    ok = ok && Append(&sba, 1) && AppendRowColumn(0);
    // The character plane: runs of four zeros or more become an address; zeros at the end are left out. The
    // hidden cells are marked secret for the traces.
    const uint8_t* plane = m_screen.Plane(0);
    uint32_t last = size;
    while (last > 0 && plane[last - 1] == 0) {
        --last;
    }
    const std::vector<bool> secret = m_screen.HiddenCells();
    for (uint32_t p = 0; p < last && ok;) {
        if (plane[p] == 0) {
            uint32_t run = p;
            while (run < last && plane[run] == 0) {
                ++run;
            }
            // An address order takes three bytes, so it is shorter only from four nulls on. Seven
            // nulls from offset 10 are replaced by 11 01 12, which is row 1, column 18, the cell
            // after the run. The trailing nulls are already cut off, so the address lies on the
            // screen.
            if (run - p >= 4) {
                ok = Append(&sba, 1) && AppendRowColumn(run);
            } else {
                ok = Append(plane + p, run - p);
            }
            p = run;
            continue;
        }
        // A run ends at a null or where the visibility changes, so that one append never mixes
        // hidden and visible text.
        uint32_t run = p;
        while (run < last && plane[run] != 0 && secret[run] == secret[p]) {
            ++run;
        }
        ok = secret[p] ? AppendSecret(plane + p, run - p) : Append(plane + p, run - p);
        p = run;
    }
    for (IBM5250_Attr* f = m_screen.FirstField(); f && ok; f = f->Next()) {
        if (!f->IsInputField()) {
            continue;
        }
        const uint8_t sf = ORD_SF;
        // The address before each field also matters on playback: it resets m_endOfLastField, and
        // StartField then uses this address instead of continuing after the previous field.
        ok = Append(&sba, 1) && AppendRowColumn(f->position) && Append(&sf, 1);
        // StartField accepts format words only from 0x40 to 0x7F, so a first byte of 0 means that
        // there is none to write. The resequence word depends on it, because StartField looks for
        // control words only after a format word.
        if (ok && f->ffw[0] != 0) {
            ok = Append(f->ffw, 2);
            if (ok && f->resequence != 0) {
                const uint8_t fcw[2] = {0x80, f->resequence};
                ok = Append(fcw, 2);
            }
        }
        const uint8_t tail[3] = {f->attribute, static_cast<uint8_t>(f->length >> 8), static_cast<uint8_t>(f->length)};
        ok = ok && Append(tail, 3);
    }
    // The characters and fields have moved the address, so the one the host was working at is
    // restored after them.
    ok = ok && Append(&sba, 1) && AppendRowColumn(m_screen.BufferAddress());
    const uint32_t textLength = m_screen.ErrorTextLength();
    if (ok && textLength > 0) {
        Log(4, "(Inserting WEC text into buffer)");
        const uint8_t wec[2] = {ESC, CMD_WRITE_ERROR_CODE};
        uint8_t text[IBM5250_Screen::kErrorTextSize];
        const uint32_t n = textLength < static_cast<uint32_t>(m_screen.Columns()) ? textLength
                                                                                 : static_cast<uint32_t>(m_screen.Columns());
        // The error text is kept in 8-bit form and has to be coded back to EBCDIC for the host.
        Ebcdic_FromAsciiBuffer(m_screen.ErrorText(), text, n);
        ok = Append(wec, 2) && Append(text, n);
        if (!ok) {
            m_debug->Oops("Error inserting WEC text into buffer");
        }
    }
    // A read that still waits is written last, after the screen it belongs to. The session's own
    // pending bits stay set, since saving the screen does not answer the read.
    if (ok && (m_status & ST_PENDING_READ)) {
        uint8_t cc2 = (m_status & ST_LOCKED) ? 0x00 : 0x08;
        if (m_status & ST_ALARM) {
            cc2 |= 0x04;
        }
        const uint8_t read[4] = {ESC, static_cast<uint8_t>((m_status & ST_PENDING_RM) ? CMD_READ_MDT_FIELDS
                                                                                       : CMD_READ_INPUT_FIELDS),
                                 0x00, cc2};
        ok = Append(read, 4);
    }
    // A failed append stops the steps after it through ok. The half-built stream is thrown away,
    // as the host could not rebuild a screen from it.
    if (!ok) {
        m_debug->Oops("Save Screen: data not inserted");
        ByteBuffer_SetLength(m_sendQueue, 0);
        m_secretRanges.Clear();
        return OSL_SOFTWARE_ERROR;
    }
    return Send("Save Screen: could not send data to host");
}

// ---- orders -----------------------------------------------------------------------------------------------

uint32_t Sess5250::ReadAddress(ByteReader& in)
{
    // Turns a row and column into a cell offset and bends bad values onto the screen instead of
    // failing. If the two bytes are not there, the rest of the data is dropped and the result is
    // 0, which a caller cannot tell from a real address of the first cell.
    if (!in.Has(2)) {
        in.Skip(in.Remaining());
        return 0;
    }
    int32_t row = in.U8();
    int32_t column = in.U8();
    const int32_t rows = m_screen.Rows();
    const int32_t columns = m_screen.Columns();
    if (row > rows) {
        Log(2, "Row value out of range [%d]\n", row);
        row = rows;
    }
    if (row == 0) {
        Log(2, "Row value is 0 [Row%d, Col%d]\n", row, column);
        row = 1;
    }
    if (column > columns) {
        Log(2, "Column value out of range [%d]\n", column);
        column = columns;
    }
    // Column 0 stands for the cell before the row begins: row 5, column 0 becomes row 4, column 80
    // on an 80-column screen. Row 1 has no row before it, so there column 0 becomes column 1. The
    // row has been corrected first, which this step relies on.
    if (column == 0) {
        if (row == 1) {
            Log(2, "Address (1,0) seen - adjusting to (1,1)");
            column = 1;
        } else {
            --row;
            Log(2, "Column value of 0 seen (adjusting to row %d, col 80)\n", row);
            column = columns;
        }
    }
    // OffsetOf takes the column first, the reverse of the order in the data stream.
    return m_screen.OffsetOf(column, row);
}

int32_t Sess5250::order_Parse(ByteReader& in)
{
    // Runs orders and stores data until an escape or the end of the record. A failed order does
    // not end the loop, except for a repeat whose target cannot be used.
    Log(4, "Parsing Orders-");
    m_screen.m_endOfLastField = 0;
    m_status &= ~ST_SOH;
    if (in.Remaining() == 0) {
        Log(2, "order_Parse: no order following Write To Display Command");
        return OSL_OK;
    }
    // The escape is only looked at here and stays in the reader, while the loop below takes it.
    // command_Parse accepts both.
    if (Peek(in) == ESC) {
        Log(2, "order_Parse: command following Write To Display Command");
        return OSL_OK;
    }
    int32_t result = OSL_OK;
    // Keeps the first failure, so that later orders, good or bad, do not hide it.
    auto note = [&result](int32_t r) {
        if (result == OSL_OK) {
            result = r;
        }
    };
    while (in.Remaining() > 0) {
        const uint8_t order = in.U8();
        if (order == ESC) {
            break;
        }
        // The mark lasts only while a start-of-header was the latest order.
        if (order != ORD_SOH) {
            m_status &= ~ST_SOH;
        }
        switch (order) {
        case ORD_SOH:
            note(StartOfHeader(in));
            break;
        case ORD_RA: {
            const int32_t r = RepeatToAddress(in);
            note(r);
            // After corrupt data the rest of the stream cannot be placed, so parsing ends. A
            // target before the current address gives another code: its bytes were read in full,
            // and only that order is lost.
            if (r == OSL_CORRUPT_DATA) {
                return result;
            }
            break;
        }
        case ORD_EA: {
            ReadAddress(in);
            const uint8_t length = in.Has(1) ? in.U8() : 0;
            // The length byte counts itself, so a length of 3 leaves two attribute types to skip.
            // Everything is read past so that it does not land on the screen as data.
            const size_t skip = length > 0 ? length - 1u : 0u;
            in.Skip(skip <= in.Remaining() ? skip : in.Remaining());
            Log(1, "Erase Attributes to Address not supported\n");
            note(OSL_NOT_SUPPORTED);
            break;
        }
        case ORD_SO:
        case ORD_SI:
            note(ShiftOutIn(order));
            break;
        case ORD_TD:
            note(TransparentData(in));
            break;
        case ORD_SBA:
            m_screen.SetBufferAddress(ReadAddress(in));
            // An explicit address ends the link to the previous field, so a field started next
            // lies exactly here.
            m_screen.m_endOfLastField = 0;
            break;
        case ORD_WEA:
            in.Skip(in.Remaining() < 2 ? in.Remaining() : 2);
            Log(1, "Write Extended Attributes not supported\n");
            note(OSL_NOT_SUPPORTED);
            break;
        case ORD_IC:
        case ORD_MC:
            // Only notes the address. The cursor itself moves in Cc2, and only if that character
            // unlocks the keyboard.
            m_screen.SetInsertCursor(ReadAddress(in));
            break;
        case ORD_SF:
            note(StartField(in));
            break;
        default:
            // Whatever is not an order is data. An unknown code below 0x20 also takes a cell, so
            // the columns after it stay right, but it is reported as unsupported; a null is
            // ordinary data.
            DataCharacter(order);
            if (order != 0x00 && order < 0x20) {
                Log(1, "order_Parse: Unknown order (0x%02x)", order);
                note(OSL_NOT_SUPPORTED);
            }
            break;
        }
    }
    return result;
}

int32_t Sess5250::StartOfHeader(ByteReader& in)
{
    m_status |= ST_SOH;
    // The old fields go before the header is checked, so even a header that turns out short or
    // illegal has cleared them.
    ClearFormatTable();
    if (!in.Has(1)) {
        m_debug->Oops("order SOH: insufficient bytes available (%u).", 0u);
        return OSL_BAD_DATA;
    }
    const uint8_t length = in.U8();
    // An illegal length still tells how far to skip, which keeps the header bytes from being read
    // as orders.
    if (length == 0 || length > 7) {
        in.Skip(length <= in.Remaining() ? length : in.Remaining());
        m_debug->Oops("SOH - illegal length [%u bytes]\n", length);
        return OSL_CORRUPT_DATA;
    }
    if (in.Remaining() < length) {
        const uint32_t have = static_cast<uint32_t>(in.Remaining());
        in.Skip(in.Remaining());
        m_debug->Oops("order SOH: insufficient bytes available (%u).", have);
        return OSL_BAD_DATA;
    }
    Log(4, "Start Of Header: %u\n", length);
    const uint8_t* bytes = in.Bytes(length);
    for (uint32_t i = 1; i <= length; ++i) {
        Log(7, "[SOH byte%u]=%02x\n", i, bytes[i - 1]);
    }
    // Each value is replaced only if the header is long enough to hold it. A header of length 3
    // sets the resequence start and leaves the error row and the key switches as they were.
    if (length >= 2) {
        m_screen.m_sohReserved = bytes[1];
    }
    if (length >= 3) {
        m_screen.m_resequence = bytes[2];
    }
    if (length >= 4) {
        const uint8_t row = bytes[3];
        m_screen.m_errorRow = (row == 0 || row >= m_screen.Rows()) ? static_cast<uint8_t>(m_screen.Rows() < 24
                                                                                              ? m_screen.Rows()
                                                                                              : 24)
                                                                   : row;
    }
    // Bytes 5 to 7 fill the 24-bit switch word from the top: 12 34 56 gives 0x123456. Each byte is
    // cleared and set by itself, so a header of length 5 changes only the highest one.
    for (uint32_t i = 5; i <= 7 && i <= length; ++i) {
        const uint32_t shift = 8 * (7 - i);
        m_keySwitches = (m_keySwitches & ~(0xFFu << shift)) | (static_cast<uint32_t>(bytes[i - 1]) << shift);
    }
    return OSL_OK;
}

int32_t Sess5250::RepeatToAddress(ByteReader& in)
{
    const uint32_t address = ReadAddress(in);
    if (!in.Has(1)) {
        m_debug->Oops("order RA: repeated byte missing\n");
        return OSL_CORRUPT_DATA;
    }
    const uint32_t size = m_screen.Size();
    if (address >= size) {
        m_debug->Oops("order RA: Invalid Address [%u]", address);
        in.Skip(in.Remaining());
        return OSL_CORRUPT_DATA;
    }
    const uint32_t from = m_screen.BufferAddress();
    // The repeat works forwards only. The byte is still taken, so that the next order is read from
    // the right place.
    if (address < from) {
        in.U8();
        m_debug->Oops("end addr of RA < buff addr [%u < %u]\n", address, from);
        return OSL_BAD_DATA;
    }
    uint8_t byte = in.U8();
    // An attribute needs a field record behind it, which repeating plain bytes would not create.
    // The cells are filled with nulls instead.
    if (IsAttributeByte(byte) || byte == ORD_SBA) {
        Log(2, "Repeat attribute %02x\n", byte);
        byte = 0;
    }
    // Records in the range go first, as they would otherwise remain for cells that now hold plain
    // data.
    m_screen.RemoveFieldsInRange(from, address);
    // The target cell belongs to the range, hence the + 1: from 80 to address 159, the fill covers
    // 80 cells.
    m_screen.RepeatTo(&byte, 1, from, address + 1);
    return OSL_OK;
}

int32_t Sess5250::TransparentData(ByteReader& in)
{
    if (!in.Has(2)) {
        in.Skip(in.Remaining());
        return OSL_BAD_DATA;
    }
    // The counted bytes go to the screen without being interpreted, so an 0x04 among them does not
    // end the command. A count larger than what is left is cut to the rest of the record.
    const uint16_t length = in.U16();
    const uint32_t count = length <= in.Remaining() ? length : static_cast<uint32_t>(in.Remaining());
    Log(4, "[copy %u of remaining %u bytes to terminal]\n", count, static_cast<uint32_t>(in.Remaining()));
    const uint8_t* bytes = in.Bytes(count);
    for (uint32_t i = 0; i < count; ++i) {
        // If the cell holds a field's attribute, that field's record has to go before the cell is
        // overwritten.
        if (IBM5250_Attr* f = m_screen.FindFieldAt(m_screen.BufferAddress())) {
            m_screen.RemoveField(f);
        }
        m_screen.PutData(bytes[i], false);
    }
    return OSL_OK;
}

int32_t Sess5250::StartField(ByteReader& in)
{
    // Reads an optional format word, control words, the attribute and a two-byte length. After the
    // order byte, 40 00 20 00 0A makes an input field with attribute 0x20 and length 10, while 20
    // 00 0A makes one without a format word. Starting a field locks the keyboard and drops the
    // pending key.
    Log(4, "Start Field [reset aid, lock k/b]\n");
    m_aid = 0;
    m_status |= ST_LOCKED;
    if (!in.Has(1)) {
        m_debug->Oops("Start Field - no attribute present");
        return OSL_BAD_DATA;
    }
    uint8_t ffw[2] = {0, 0};
    bool input = false;
    uint8_t resequence = 0;
    uint8_t b = in.U8();
    if (b >= 0x40 && b <= 0x7F) {
        input = true;
        ffw[0] = b;
        ffw[1] = in.Has(1) ? in.U8() : 0;
        Log(4, "FFW bytes=(0x%02x, 0x%02x)\n", ffw[0], ffw[1]);
        b = 0;
        // Field control words up to the attribute.
        while (in.Has(1)) {
            const uint8_t w = in.U8();
            // A null also ends the search, but it is no attribute and so is turned down below.
            if (w == 0x00 || IsAttributeByte(w)) {
                b = w;
                break;
            }
            // Control words come in pairs. The second byte is taken even for words that are not
            // used, because a value such as 0x20 there would otherwise be mistaken for the
            // attribute.
            const uint8_t second = in.Has(1) ? in.U8() : 0;
            if (w == 0x80) {
                resequence = second;
                Log(4, "Resequencing FCW bytes=(0x%02x, 0x%02x)\n", w, second);
            }
        }
    }
    if (!IsAttributeByte(b)) {
        m_debug->Oops("Start Field - no attribute present");
        // The two bytes that would be the length are dropped, so that they are not stored as text.
        in.Skip(in.Remaining() < 2 ? in.Remaining() : 2);
        return OSL_BAD_DATA;
    }
    const uint8_t attribute = b;
    if (!in.Has(2)) {
        in.Skip(in.Remaining());
        m_debug->Oops("Start Field - length missing");
        return OSL_CORRUPT_DATA;
    }
    uint16_t length = in.U16();
    if (length == 0) {
        length = 0xFFFF;
    }
    Log(4, "SF: Attribute=(0x%02x) Length=%u \n", attribute, length);
    // Fields sent one after another without an address order in between follow the end of the
    // previous field, not the current buffer address.
    if (m_screen.m_endOfLastField != 0) {
        m_screen.SetBufferAddress(m_screen.m_endOfLastField + 1);
    }
    IBM5250_Attr* field = m_screen.CreateField(m_screen.BufferAddress(), attribute, false, false, length,
                                               input ? ffw : nullptr, resequence);
    if (!field) {
        return OSL_ERROR;
    }
    // A field may arrive already marked as modified. Without the master mark process_Modify would
    // send no field data, and its content would not go back to the host.
    if (field->IsMdt()) {
        m_status |= ST_MASTER_MDT;
    }
    m_status |= ST_FORM;
    Log(4, "End Of Start Field\n");
    return OSL_OK;
}

int32_t Sess5250::ShiftOutIn(uint8_t order)
{
    // On a passthrough screen the shift byte is kept as raw data. Elsewhere it opens a new
    // attribute with the look of the current field, flagged as double-byte for shift out and not
    // for shift in.
    if (m_cfg && m_cfg->IsPassthroughEnabled() && m_screen.IsPassthroughScreen()) {
        if (IBM5250_Attr* f = m_screen.FindFieldAt(m_screen.BufferAddress())) {
            m_screen.RemoveField(f);
        }
        m_screen.PutData(order, false);
        return OSL_OK;
    }
    Log(4, order == ORD_SO ? "[Shift Out->DBCS]:\n" : "[Shift In->Alphanumeric]\n");
    IBM5250_Attr* current = m_screen.FieldCursor();
    const uint32_t at = m_screen.BufferAddress();
    if (!m_screen.CreateAttribute(at, current ? current->attribute : 0, order == ORD_SO, false)) {
        return OSL_ERROR;
    }
    m_screen.Plane(0)[at] = 0x20;
    return OSL_OK;
}

void Sess5250::DataCharacter(uint8_t c)
{
    // Once data is written beyond the end of the last field, the next field no longer follows that
    // end but starts at the buffer address.
    if (m_screen.m_endOfLastField != 0 && m_screen.m_endOfLastField < m_screen.BufferAddress()) {
        m_screen.m_endOfLastField = 0;
    }
    if (IsAttributeByte(c)) {
        m_screen.CreateAttribute(m_screen.BufferAddress(), c, false, false);
        m_status |= ST_FORM;
        return;
    }
    // A cell that held an attribute must stop counting as one before text goes in. Usually its
    // field record is removed; a cell that is marked but has no record only loses the mark.
    if (m_screen.IsAttributeCell(m_screen.BufferAddress())) {
        if (IBM5250_Attr* f = m_screen.FindFieldAt(m_screen.BufferAddress())) {
            m_screen.RemoveField(f);
        } else {
            m_screen.SetAttributeMark(m_screen.BufferAddress(), false);
        }
    }
    m_screen.PutData(c, false);
}

// ---- keys and replies -------------------------------------------------------------------------------------

int32_t Sess5250::OnFromVorn(uint32_t aid, uint32_t functionKey)
{
    // Takes the operator's keys. Attention, system request, test request and reset are dealt with
    // here and need no pending read; the remaining keys go to process_Modify as the answer to a
    // read.
    Log(3, "OnFromVorn ");
    m_aid = aid;
    const bool active = m_link && m_link->IsActive();
    switch (aid) {
    case AID_ATTN:
        Log(1, "Attention Key Pressed\n");
        m_status &= ~ST_LOCKED;
        if (active) {
            m_link->HostScreenChanged(nullptr, 0);
        }
        return m_sysReqScreen ? OSL_OK : SendAttention();
    case AID_SYSREQ:
        Log(1, "System Request Pressed\n");
        m_status &= ~ST_LOCKED;
        // The first press goes to the host and marks the system request screen as showing.
        // Pressing the key again there only unlocks the keyboard and sends nothing, until an
        // ordinary key ends that state.
        if (!m_sysReqScreen) {
            Log(1, "Not on SysReq screen - send sys. req. to host.\n");
            const int32_t sent = SendSystemRequest();
            if (m_link) {
                m_link->HostScreenChanged(nullptr, 0);
            }
            return sent;
        }
        Log(1, "On SysReq screen (Active=%s).\n", active ? "True" : "False");
        if (active) {
            m_link->HostScreenChanged(nullptr, 0);
        }
        return OSL_OK;
    case AID_TESTREQ:
        Log(1, "Test Request Pressed\n");
        if (!m_sysReqScreen) {
            return SendTestRequest();
        }
        m_status &= ~ST_LOCKED;
        if (m_link) {
            m_link->HostScreenChanged(nullptr, 0);
        }
        return OSL_OK;
    case AID_RESET:
        Log(1, "Reset Key Pressed\n");
        m_status &= ~ST_LOCKED;
        if (active) {
            m_link->HostScreenChanged(nullptr, 0);
        }
        return OSL_OK;
    default: {
        const int32_t result = process_Modify(aid, functionKey);
        m_sysReqScreen = false;
        return result;
    }
    }
}

int32_t Sess5250::SendHeaderOnly(uint8_t flag)
{
    // Sends the last received header with one flag and no data. The flag is taken off afterwards
    // because later replies use the same header; the replaced no-operation opcode, however, stays
    // changed.
    m_header.flags1 = flag;
    if (m_header.opcode == GDS_Header::OP_NO_OPERATION) {
        m_header.opcode = GDS_Header::OP_PUT_GET;
    }
    ByteBuffer_SetLength(m_sendQueue, 0);
    const int32_t result = m_link ? m_link->SendResponse(m_header, m_sendQueue) : OSL_ERROR;
    m_header.flags1 &= ~flag;
    ByteBuffer_SetLength(m_sendQueue, 0);
    return result;
}

int32_t Sess5250::SendAttention()
{
    return SendHeaderOnly(GDS_Header::FLAG_ATTENTION);
}

int32_t Sess5250::SendSystemRequest()
{
    m_sysReqScreen = true;
    return SendHeaderOnly(GDS_Header::FLAG_SYSREQ);
}

int32_t Sess5250::SendTestRequest()
{
    return SendHeaderOnly(GDS_Header::FLAG_TESTREQ);
}

void Sess5250::ResetWec()
{
    // Ends an enhanced error message by putting back the line and cursor that WriteErrorCode
    // saved. Since the bit is cleared at the end, a second call does nothing.
    if (!(m_status & ST_ENHANCED_WEC)) {
        return;
    }
    Log(3, "Reset WEC ");
    if (m_cfg && m_cfg->IsEnhancedWec()) {
        m_screen.RestoreErrorLine();
        // A saved value equal to the screen size means that no insert cursor was set. The visible
        // cursor then stays where it is, and the insert cursor goes back to unset.
        if (m_savedInsertCursor < m_screen.Size()) {
            m_screen.SetCursor(m_savedInsertCursor);
        }
        m_screen.SetInsertCursor(m_savedInsertCursor);
        Log(3, "(Enhanced): cursor inserted @ %u\n", m_screen.CursorOffset());
    }
    m_status &= ~(ST_ENHANCED_WEC | ST_ALARM);
}

int32_t Sess5250::process_Modify(uint32_t aid, uint32_t functionKey)
{
    Log(2, "process_Modify: [Aid=0x%02x] [Fkey=0x%02x]\n", aid, functionKey);
    // Without a read from the host there is nobody to answer. The key is dropped, the keyboard
    // opened and the screen shown again.
    if (!(m_status & ST_PENDING_READ)) {
        Log(2, "no pending read\n");
        m_status &= ~ST_LOCKED;
        if (m_link) {
            m_link->HostScreenChanged(nullptr, 1);
        }
        return OSL_OK;
    }
    const bool readMdt = (m_status & ST_PENDING_RM) != 0;
    // Cleared before the reply is built, so that a second key cannot answer the same read again.
    // The kind of read is taken out first, since it is lost with these bits.
    m_status &= ~(ST_PENDING_READ | ST_PENDING_RM);
    ByteBuffer_SetLength(m_sendQueue, 0);
    m_secretRanges.Clear();
    const uint8_t head[3] = {static_cast<uint8_t>(m_screen.CursorRow()), static_cast<uint8_t>(m_screen.CursorColumn()),
                             static_cast<uint8_t>(aid)};
    Log(4, "Insert cursor at [%d,%d] sent [Aid 0x%02x] ", m_screen.CursorRow(), m_screen.CursorColumn(), aid);
    if (!Append(head, sizeof head)) {
        return OSL_SOFTWARE_ERROR;
    }
    // Enter, the roll keys and function keys whose switch bit is clear bring the field data along;
    // other keys send only the cursor and the key code. Key 1 is bit 0, so switches of 0x000004
    // keep the fields back for key 3. The range test also keeps the shift between 0 and 23.
    const bool dataKey = aid == AID_ENTER || aid == AID_ROLL_DOWN || aid == AID_ROLL_UP ||
                         (functionKey >= 1 && functionKey <= 24 && !((m_keySwitches >> (functionKey - 1)) & 1));
    if ((m_status & ST_MASTER_MDT) && dataKey) {
        Log(2, "Master MDT is set & proper aid received\n");
        send_InsertFields(readMdt ? CMD_READ_MDT_FIELDS : CMD_READ_INPUT_FIELDS);
    }
    return Send("process_Modify: could not send data to host");
}

int32_t Sess5250::send_InsertFields(uint8_t command)
{
    Log(3, "Inserting fields into buffer [Command=0x%02x]\n", command);
    int32_t result = OSL_OK;
    // Without a resequence start the input fields go out in screen order. A field that fails does
    // not stop the others; the first error is returned.
    if (m_screen.m_resequence == 0) {
        for (IBM5250_Attr* f = m_screen.FirstField(); f; f = f->Next()) {
            if (f->IsInputField()) {
                const int32_t r = send_InsertData(f, command);
                result = result == OSL_OK ? r : result;
            }
        }
        return result;
    }
    // The marks may still be set from an earlier reply and would end the walk too soon.
    for (IBM5250_Attr* f = m_screen.FirstField(); f; f = f->Next()) {
        f->SetVisited(false);
    }
    IBM5250_Attr* field = m_screen.FindFieldByNumber(m_screen.m_resequence, m_screen.FirstField());
    while (field) {
        // Field links come from the host and can form a circle. If field 2 names 5 and field 5
        // names 2, both are sent once and the walk ends when it meets 2 again.
        if (field->IsVisited()) {
            Log(1, "send_InsertFields: Closed loop detected [F%u]\n", field->number);
            break;
        }
        field->SetVisited(true);
        const int32_t r = send_InsertData(field, command);
        result = result == OSL_OK ? r : result;
        // A field without a link of its own passes on to the field with the next number.
        const uint8_t next = field->resequence != 0 ? field->resequence : static_cast<uint8_t>(field->number + 1);
        IBM5250_Attr* from = field->Next() ? field->Next() : m_screen.FirstField();
        field = m_screen.FindFieldByNumber(next, from);
    }
    return result;
}

bool Sess5250::send_InsertAddress(uint32_t offset)
{
    Log(4, "Sending Address [%u] ", offset);
    const uint8_t sba = ORD_SBA;
    return Append(&sba, 1) && AppendRowColumn(offset);
}

int32_t Sess5250::send_InsertData(IBM5250_Attr* field, uint8_t command)
{
    if (!field) {
        return OSL_BAD_PARAMETER;
    }
    Log(4, "Sending Data for field at [%u], Command = 0x%02x\n", field->position, command);
    // Reading all input fields and the immediate read take every field; the reads of modified
    // fields leave out those the operator did not change.
    if (command != CMD_READ_INPUT_FIELDS && command != CMD_READ_IMMEDIATE && !field->IsMdt()) {
        return OSL_OK;
    }
    // The data begins after the attribute cell and runs up to the next record's cell or the screen
    // end, which is not included. With records at 100 and 111, cells 101 to 110 are sent. Start
    // equal to end is an empty field and is allowed.
    const uint32_t start = field->position + 1;
    uint32_t end = field->Next() ? field->Next()->position : m_screen.Size();
    if (start > end) {
        Log(1, "send_InsertData: field start > field end\n");
        return OSL_CORRUPT_DATA;
    }
    if (field->IsSignedNumeric()) {
        SignedNumericRewrite(field, start, end);
        // The sign cell stays behind: its sign is in the zone of the last digit.
        if (end - start >= 2) {
            --end;
        }
    }
    // Only this reply names each field by its address, which lets it drop trailing nulls. The
    // other reads send the full width, since the host has nothing but the position in the reply to
    // find a field.
    if (command == CMD_READ_MDT_FIELDS) {
        if (!send_InsertAddress(start)) {
            return OSL_SOFTWARE_ERROR;
        }
        while (end > start && m_screen.CharAt(end - 1) == 0) {
            --end;
        }
    }
    if (!send_InsertDataRange(start, end, field->IsMonocase(), field->IsNonDisplay())) {
        return OSL_SOFTWARE_ERROR;
    }
    // In a field of two cells or more, end now points at the sign cell, because the rewrite left
    // no nulls to trim. Digits F1 F2 with a minus go out as F1 D2. If the last cell sent is a
    // blank, there is no digit to carry the sign and it stays as it is.
    if (field->IsSignedNumeric() && end > start && m_screen.CharAt(end) == EBCDIC_MINUS) {
        // The last digit sent carries the minus in its zone.
        uint8_t* queue = ByteBuffer_Data(m_sendQueue);
        uint8_t& last = queue[ByteBuffer_Length(m_sendQueue) - 1];
        if (IsDigit(last)) {
            last = static_cast<uint8_t>(0xD0 | (last & 0x0F));
        }
    }
    return OSL_OK;
}

void Sess5250::SignedNumericRewrite(IBM5250_Attr* field, uint32_t start, uint32_t end)
{
    // Rewrites the screen itself, not just the reply: digits to the right, fill before them, the
    // sign in the last cell. Five cells holding 1, 2, minus and two nulls become two fill bytes,
    // 1, 2 and minus. Start must not lie beyond end, or the difference wraps; send_InsertData
    // checks this beforehand.
    if (end - start < 2) {
        Log(1, "signed-numeric field width < 2\n");
        return;
    }
    uint8_t* plane = m_screen.Plane(0);
    const uint32_t sign = end - 1;
    bool minus = false;
    uint8_t digits[IBM5250_Screen::kErrorTextSize * 32];
    uint32_t count = 0;
    for (uint32_t p = start; p < end; ++p) {
        // A minus counts wherever it stands, the sign cell included. Anything else that is not a
        // digit before the sign cell is dropped.
        if (plane[p] == EBCDIC_MINUS) {
            minus = true;
        } else if (p < sign && IsDigit(plane[p]) && count < sizeof digits) {
            digits[count++] = plane[p];
        }
    }
    const uint8_t fill = field->Fill() == IBM5250_Attr::FILL_ZERO ? EBCDIC_ZERO : EBCDIC_BLANK;
    const uint32_t width = sign - start;
    for (uint32_t i = 0; i < width; ++i) {
        // Counted from the right, so the last digit lands next to the sign cell. With width 4 and
        // two digits, positions 4 and 3 from the end get the fill, 2 and 1 the digits.
        const uint32_t fromEnd = width - i;
        plane[start + i] = fromEnd <= count ? digits[count - fromEnd] : fill;
    }
    plane[sign] = minus ? EBCDIC_MINUS : EBCDIC_BLANK;
}

bool Sess5250::send_InsertDataRange(uint32_t start, uint32_t end, bool monocase, bool secret)
{
    // Converts in a small buffer, 100 cells at a time: 250 cells go out as 100, 100 and 50. Nulls
    // become blanks and single-case text is raised in this copy only, so the screen keeps what was
    // typed. An empty range adds nothing and succeeds.
    uint8_t piece[100];
    for (uint32_t p = start; p < end;) {
        uint32_t n = 0;
        for (; n < sizeof piece && p < end; ++n, ++p) {
            uint8_t c = m_screen.CharAt(p);
            if (c == 0) {
                c = EBCDIC_BLANK;
            } else if (monocase) {
                c = Ebcdic_ToUpper(c);
            }
            piece[n] = c;
        }
        if (!(secret ? AppendSecret(piece, n) : Append(piece, n))) {
            return false;
        }
    }
    return true;
}

// ---- the send queue ---------------------------------------------------------------------------------------

bool Sess5250::Append(const void* data, uint32_t length)
{
    // An empty piece counts as success without touching the queue, so callers need no test of
    // their own.
    if (length == 0) {
        return true;
    }
    return ByteBuffer_Insert(m_sendQueue, ByteBuffer_Length(m_sendQueue), data, length) != 0;
}

bool Sess5250::AppendSecret(const void* data, uint32_t length)
{
    // Taken before the append, which moves the length. The range is noted only once the bytes are
    // in. Ranges are offsets from the start of the queue, so they hold only while data is added at
    // the end, and they must be cleared before a new reply is built.
    const uint32_t start = ByteBuffer_Length(m_sendQueue);
    if (!Append(data, length)) {
        return false;
    }
    m_secretRanges.Add(start, start + length);
    return true;
}

void Sess5250::DumpQueue(uint32_t level, const char* title)
{
    if (m_debug->GetLevel() < level) {
        return;
    }
    const uint8_t* data = ByteBuffer_Data(m_sendQueue);
    const uint32_t length = ByteBuffer_Length(m_sendQueue);
    m_debug->Printf("%s [%u bytes]\n", title, length);
    // Room for sixteen bytes at three characters each and the terminating zero.
    char line[16 * 3 + 1];
    for (uint32_t row = 0; row < length; row += 16) {
        // The last row may be short: 20 bytes give rows 0 to 16 and 16 to 20. The secret ranges do
        // the formatting, since they know which bytes must not be shown.
        m_secretRanges.FormatRow(line, sizeof line, data, row, row + 16 < length ? row + 16 : length);
        m_debug->Printf("%s\n", line);
    }
}

int32_t Sess5250::Send(const char* failure)
{
    // Sends the finished queue under the stored header. The trace comes first, while the queue and
    // its secret ranges still match.
    DumpQueue(8, "Send Queue");
    // The mask lives only as long as this call, and the link receives a pointer into it, or null
    // when the mask is empty.
    const std::vector<uint8_t> mask = m_secretRanges.Mask(ByteBuffer_Length(m_sendQueue));
    int32_t result = OSL_ERROR;
    if (m_link) {
        result = m_link->SendToHost(m_header, m_sendQueue, mask.empty() ? nullptr : mask.data());
    }
    // Whatever the link reports, callers see a single error code, and a session without a link
    // counts as failed too.
    if (result != OSL_OK) {
        m_debug->Oops("%s\n", failure);
        result = OSL_ERROR;
    }
    // Cleared after a failure as well, so an unsent reply cannot end up in front of the next one.
    ByteBuffer_SetLength(m_sendQueue, 0);
    m_secretRanges.Clear();
    return result;
}
