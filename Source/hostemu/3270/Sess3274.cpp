/*
 * Parses the host's 3270 data stream into m_screen and builds the replies to the host's reads and
 * the operator's keys. OnData gathers the pieces of a record in m_readQueue; OnStatus, on the end
 * of the record, has it parsed by Command_Parse, whose orders write at the screen's buffer
 * address. Read and query replies are built in m_sendQueue, with m_secretRanges noting which bytes
 * come from non-display fields, and leave through Flush, which empties both. A key enters at
 * OnFromVorn, which stores it in m_aid before the same read code runs.
 */
#include "hostemu/3270/Sess3274.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/util/Trace.h"
#include "foundation/util/oslStatus.h"

namespace {

// Commands.
enum : uint8_t {
    // Where a command has two codes, ParseRecord accepts either one and treats them alike.
    CMD_WRITE = 0x01, CMD_WRITE_E = 0xF1,
    CMD_ERASE_WRITE = 0x05, CMD_ERASE_WRITE_E = 0xF5,
    CMD_ERASE_WRITE_ALT = 0x0D, CMD_ERASE_WRITE_ALT_E = 0x7E,
    CMD_WSF = 0x11, CMD_WSF_E = 0xF3,
    CMD_READ_BUFFER = 0x02, CMD_READ_BUFFER_E = 0xF2,
    CMD_READ_MODIFIED = 0x06, CMD_READ_MODIFIED_E = 0xF6,
    CMD_READ_MODIFIED_ALL = 0x6E,
    CMD_ERASE_ALL_UNPROTECTED = 0x0F, CMD_ERASE_ALL_UNPROTECTED_E = 0x6F,
    CMD_COPY = 0xF7,
    CMD_IGNORED = 0x04,
};

// Orders.
enum : uint8_t {
    // With the Fujitsu setting ParseOrders reads several of these codes differently: 0x0E and 0x0F
    // become Set Attribute and Start Field Extended, 0x28 and 0x29 become the shifts, and 0x1B
    // starts a field.
    ORD_END = 0x04, ORD_PT = 0x05, ORD_GE = 0x08, ORD_SO = 0x0E, ORD_SI = 0x0F, ORD_SBA = 0x11, ORD_EUA = 0x12,
    ORD_IC = 0x13, ORD_FUJITSU_SF = 0x1B, ORD_SF = 0x1D, ORD_SA = 0x28, ORD_SFE = 0x29, ORD_MF = 0x2C,
    ORD_RA = 0x3C,
};

enum : uint8_t {
    EBCDIC_BLANK = 0x40, EBCDIC_ASTERISK = 0x5C, EBCDIC_SEMICOLON = 0x5E, EBCDIC_AMPERSAND = 0x50,
    EBCDIC_QUESTION = 0x6F, EBCDIC_GREATER = 0x6E, EBCDIC_PERCENT = 0x6C, EBCDIC_SLASH = 0x61,
    FC_DUP = 0x1C, FC_FM = 0x1E,
    SOH = 0x01, STX = 0x02, ETX = 0x03,
};

// Format controls take a screen position like data but are stored by WriteFormatControl.
// ParseOrders tests for them before its order switch, so a code added here would no longer reach
// that switch.
bool IsFormatControl(uint8_t b)
{
    switch (b) {
    case 0x0C: case 0x0D: case 0x15: case 0x19: case 0x1C: case 0x1E: case 0x3F: case 0xFF:
        return true;
    default:
        return false;
    }
}

// After one of these keys a read sends the aid alone, without cursor address or fields.
bool IsShortReadAid(uint32_t aid)
{
    return aid >= 0x6B && aid <= 0x6E;
}

// The query replies, in the order they are sent; shared by every session and only read.
struct QueryReply {
    // Compared with the codes of the host's query list in ReadPartition; it is not sent itself.
    uint8_t key;
    uint8_t length;
    // Sent as it stands, for length bytes; the rest of the array is zero filler that must not go
    // out. A reply longer than 36 bytes needs a larger array.
    uint8_t bytes[36];
};
const QueryReply kQueryReplies[] = {
    {0x99, 6, {0x00, 0x06, 0x81, 0x99, 0x00, 0x00}},
    {0x85, 35, {0x00, 0x23, 0x81, 0x85, 0x06, 0x00, 0x08, 0x10, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x00, 0x00, 0x65, 0x00, 0x25, 0x80, 0x20, 0xF8, 0x10, 0x10, 0x41, 0x7F, 0x01,
                0x72, 0x01, 0x2C}},
    {0x86, 22, {0x00, 0x16, 0x81, 0x86, 0x00, 0x08, 0x00, 0xF4, 0xF1, 0xF1, 0xF2, 0xF2, 0xF3, 0xF3, 0xF4, 0xF4,
                0xF5, 0xF5, 0xF6, 0xF6, 0xF7, 0xF7}},
    {0x91, 11, {0x00, 0x0B, 0x81, 0x91, 0x00, 0x03, 0x01, 0x80, 0x03, 0x02, 0x01}},
    {0x87, 13, {0x00, 0x0D, 0x81, 0x87, 0x04, 0x00, 0xF0, 0xF1, 0xF1, 0xF2, 0xF2, 0xF4, 0xF4}},
    {0x84, 8, {0x00, 0x08, 0x81, 0x84, 0x00, 0x0A, 0x00, 0x04}},
    {0x01, 17, {0x00, 0x11, 0x81, 0xA6, 0x00, 0x00, 0x0B, 0x01, 0x00, 0x00, 0x50, 0x00, 0x18, 0x00, 0x50, 0x00,
                0x18}},
    {0x88, 7, {0x00, 0x07, 0x81, 0x88, 0x00, 0x01, 0x00}},
    {0x80, 9, {0x00, 0x09, 0x81, 0x80, 0x80, 0x81, 0x85, 0x88, 0x91}},
    {0x81, 23, {0x00, 0x17, 0x81, 0x81, 0x21, 0x00, 0x00, 0x50, 0x00, 0x18, 0x00, 0x00, 0x02, 0x00, 0x89, 0x00,
                0x02, 0x00, 0x85, 0x09, 0x10, 0x07, 0x80}},
    {0xFF, 4, {0x00, 0x04, 0x81, 0xFF}},
};
constexpr size_t kQueryCount = sizeof kQueryReplies / sizeof kQueryReplies[0];
constexpr uint8_t kUsableAreaKey = 0x81;

// Serves the log only: WSF_Parse skips the fields named here and treats null as an unknown type.
// Types 0x01 and 0x40 are handled before this is asked.
const char* StructuredFieldName(uint8_t id)
{
    switch (id) {
    case 0x00: return "Reset Partition";
    case 0x03: return "Erase/Reset";
    case 0x06: return "Load Symbols";
    case 0x09: return "Set Reply Mode";
    case 0x0B: return "Set Window Origin";
    case 0x0C: return "Create Partition";
    case 0x0D: return "Destroy Partition";
    case 0x0E: return "Activate Partition";
    case 0x0F: return "Input/Output";
    case 0x10: return "Control Information";
    case 0x41: return "SCS Data";
    case 0x4A: return "Select Format Group";
    case 0x4B: return "Present Absolute Format";
    case 0x4C: return "Present Relative Format";
    default: return nullptr;
    }
}

// Attribute pair types.
enum : uint8_t {
    // Shared by Start Field Extended, Modify Field and Set Attribute, each of which reads type and
    // value as one pair.
    XT_RESET = 0x00, XT_HIGHLIGHT = 0x41, XT_HIGHLIGHT_ALT = 0x51, XT_COLOUR = 0x42, XT_TRANSPARENCY = 0x46,
    XT_VALIDATION = 0xC1, XT_CHARSET = 0x43, XT_FIELD = 0xC0,
};
constexpr uint8_t kCharsetDbcs = 0xF8;

}  // namespace

// Works without a configuration: the screen is then 80 x 24 and empty Erase/Writes do not erase.
// The session starts with the keyboard locked, no aid and null-fill off, until a Write, Erase All
// Unprotected or refresh unlocks it.
Sess3274::Sess3274(uint16_t terminal, uint16_t session, SessionCfg3274* cfg, Sess3274Link* link)
    : m_screen(cfg ? cfg->GetColumns() : 80, cfg ? cfg->GetRows() : 24), m_aid(AID_NONE), m_wcc(0),
      m_status(ST_LOCKED), m_writePending(0), m_shiftOut(0), m_nullFillOff(1), m_sendQueue(nullptr),
      m_writeCount(0), m_ignoreEmptyEraseWrite(cfg ? cfg->IgnoreNop() : 1), m_readQueue(nullptr),
      m_terminal(terminal), m_session(session), m_active(false), m_debugLevel(0), m_recordTooLong(false),
      m_constructStatus(OSL_OK), m_cfg(cfg), m_link(link)
{
    m_sendQueue = ByteBuffer_New(nullptr, 2048);
    if (!m_sendQueue) {
        Trace("3274", 0, "Error Creating 3274 Session SendQueue\n");
    }
    m_readQueue = ByteBuffer_New(nullptr, 2048);
    if (!m_readQueue) {
        Trace("3274", 0, "Error Creating Telnet ReadQueue\n");
    }
    // A constructor has no result, so a missing queue or a failed screen is kept in
    // m_constructStatus.
    if (!m_sendQueue || !m_readQueue || m_screen.status() != OSL_OK) {
        m_constructStatus = OSL_OUT_OF_MEMORY;
    }
}

Sess3274::~Sess3274()
{
    ByteBuffer_Free(m_sendQueue);
    ByteBuffer_Free(m_readQueue);
}

// Drops messages above the session's debug level before formatting them. Failures that have to be
// seen at every level go to Trace directly instead.
void Sess3274::Log(int level, const char* format, ...)
{
    if (m_debugLevel < level) {
        return;
    }
    va_list args;
    va_start(args, format);
    TraceV("3274", level, format, args);
    va_end(args);
}

// ---- receiving a record ----------------------------------------------------------------------------------

int32_t Sess3274::OnData(const uint8_t* data, uint32_t length)
{
    // An empty piece is accepted without touching the queue.
    if (!data || length == 0) {
        return OSL_OK;
    }
    const uint32_t queued = ByteBuffer_Length(m_readQueue);
    // The sum is taken in 64 bits because a huge length would wrap in 32 bits: 10 queued bytes
    // plus 0xFFFFFFFF would come out as 9 and pass the limit.
    if (m_recordTooLong || queued + static_cast<uint64_t>(length) > kMaxRecord) {
        // The record is dropped whole at its end; nothing of it is parsed.
        if (!m_recordTooLong) {
            Trace("3274", 0, "OnReceive - record longer than %u bytes dropped\n", kMaxRecord);
        }
        // The flag outlives this call, so the remaining pieces of the same record are refused too,
        // even small ones that would fit the emptied queue. OnEndOfRecord takes it back.
        m_recordTooLong = true;
        ByteBuffer_SetLength(m_readQueue, 0);
        return OSL_OUT_OF_SPACE;
    }
    // Inserting at the queued length appends, which keeps the pieces in the order they came.
    if (!ByteBuffer_Insert(m_readQueue, queued, data, length)) {
        return OSL_SOFTWARE_ERROR;
    }
    Log(5, "OnReceive - [%u] bytes queued at buffer offset %u.\n", length, queued);
    return OSL_OK;
}

namespace {
// A status or error record: three 32-bit words in the program's own byte order.
bool ReadWords(const uint8_t* record, uint32_t size, uint32_t words[3])
{
    if (!record || size < 3 * sizeof(uint32_t)) {
        return false;
    }
    // Copied instead of read through a cast pointer, since the bytes need not be aligned for
    // 32-bit access. Anything after the first 12 bytes is ignored.
    std::memcpy(words, record, 3 * sizeof(uint32_t));
    return true;
}
}  // namespace

// The third word decides: an end of record starts the parse of everything OnData has queued, and
// other values are logged and answered with OSL_OK.
int32_t Sess3274::OnStatus(const uint8_t* record, uint32_t size)
{
    uint32_t words[3];
    if (!ReadWords(record, size, words)) {
        return OSL_BAD_PARAMETER;
    }
    if (words[2] == STATUS_QUEUED_INACTIVE) {
        Log(3, "Session Not Active - Data Queued. ");
        return OSL_OK;
    }
    if (words[2] != STATUS_END_OF_RECORD) {
        Log(3, "OnStatus: PRC(%u) SRC(%u) VERB(%u)\n", words[0], words[1], words[2]);
        return OSL_OK;
    }
    return OnEndOfRecord();
}

// Parses the queued record and always leaves the queue empty for the next one, on the error paths
// as well. A TN3270E record has its five-byte header taken off first, and the answer to the host
// is built from that header and the parse result.
int32_t Sess3274::OnEndOfRecord()
{
    const uint32_t length = ByteBuffer_Length(m_readQueue);
    Log(3, "OnStatus [Message Ends] - [%u] bytes dequeued\n", length);
    m_status &= ~ST_ALARM;
    // The dropped record ends here, so the flag is reset and the next record is accepted again.
    // The screen has not changed, so nothing is reported.
    if (m_recordTooLong) {
        m_recordTooLong = false;
        ByteBuffer_SetLength(m_readQueue, 0);
        return OSL_OUT_OF_SPACE;
    }
    const uint8_t* data = ByteBuffer_Data(m_readQueue);
    uint32_t offset = 0;
    uint8_t functions = 0;
    uint8_t header[5] = {0, 0, 0, 0, 0};
    // Without a link the record is taken as a plain 3270 data stream with no header.
    const bool tn3270e = m_link && m_link->IsTN3270E(&functions);
    int32_t result = OSL_OK;
    if (tn3270e) {
        // Checked before the copy, and it also keeps length - offset below from wrapping around.
        if (length < sizeof header) {
            ByteBuffer_SetLength(m_readQueue, 0);
            return OSL_BAD_DATA;
        }
        std::memcpy(header, data, sizeof header);
        offset = sizeof header;
        Log(5, "Process [TN3270E_Header]: %02X %02X %02X %02X %02X\n", header[0], header[1], header[2], header[3],
            header[4]);
    }
    // Only 3270 and SCS records hold a data stream; the other TN3270E data types are not ours to parse.
    if (tn3270e && header[0] > 1) {
        Log(1, "Process [TN3270E_Header]: data type %u ignored\n", header[0]);
    } else {
        m_status &= ~ST_ALARM;
        // A cleared flag left by an earlier record must not be taken for this one.
        m_screen.SetCleared(0);
        result = Command_Parse(data + offset, length - offset);
        // A response goes out only when both function bits are set; whether this record wants one
        // is then decided from its header.
        if (tn3270e && (functions & 0x80) && (functions & 0x04)) {
            Send3270eResponse(result, header);
        }
    }
    // data points into this queue, so it may be emptied only once the parse is over.
    ByteBuffer_SetLength(m_readQueue, 0);
    // Reported even when the parse failed, because the orders before the bad one have already
    // changed the screen.
    if (m_link) {
        m_link->ReportNewScreen(false);
    }
    // The alarm lasts for one report: it is still set while ReportNewScreen runs and is dropped
    // here, so that a later conversion does not sound it again.
    m_status &= ~ST_ALARM;
    return result;
}

// Fills out and returns true only when the record wants an answer: for every outcome, or for
// failures alone. With header 00 00 01 00 05 a good parse gives no response, while
// OSL_NOT_SUPPORTED gives 02 00 01 00 05 00 and another failure ends in 02 instead.
bool Sess3274::Build3270eResponse(int32_t parseResult, const uint8_t header[5], uint8_t out[6])
{
    enum : uint8_t { DT_3270 = 0, DT_SCS = 1, DT_RESPONSE = 2, ERROR_RESPONSE = 1, ALWAYS_RESPONSE = 2 };
    if (header[0] != DT_3270 && header[0] != DT_SCS) {
        return false;
    }
    const bool failed = parseResult != OSL_OK;
    if (!(header[2] == ALWAYS_RESPONSE || (header[2] == ERROR_RESPONSE && failed))) {
        return false;
    }
    out[0] = DT_RESPONSE;
    out[1] = 0x00;
    out[2] = failed ? 0x01 : 0x00;
    // The sequence number goes back unchanged, so that the host can match the response to its
    // record.
    out[3] = header[3];
    out[4] = header[4];
    // Device end for a positive response; command reject or operation check for a negative one.
    out[5] = !failed ? 0x00 : (parseResult == OSL_NOT_SUPPORTED ? 0x00 : 0x02);
    return true;
}

// Returns OSL_OK when no response is due. It goes straight to the link without m_sendQueue, and
// the null mask says that no byte is secret.
int32_t Sess3274::Send3270eResponse(int32_t parseResult, const uint8_t header[5])
{
    Log(3, "Process [Sess_Send3270eResponse]: Rcv Header: %02X %02X %02X %02X %02X\n", header[0], header[1],
        header[2], header[3], header[4]);
    uint8_t response[6];
    if (!Build3270eResponse(parseResult, header, response)) {
        return OSL_OK;
    }
    if (!m_link || m_link->SendToHost(response, sizeof response, nullptr) != OSL_OK) {
        Trace("3274", 0, "Process [TN3270E_Responses]: Can't sent to the Host\n");
        return OSL_ERROR;
    }
    Log(3, "Process [TN3270E_Responses]: Response sent to the Host\n");
    return OSL_OK;
}

// Drops the connected bit alone; the screen, the keyboard lock and the aid stay as they were.
void Sess3274::OnClose()
{
    Log(3, "OnClose\n");
    m_status &= ~ST_CONNECTED;
}

void Sess3274::OnConnected(const uint8_t* data, uint32_t size)
{
    m_status |= ST_CONNECTED;
    // A four-byte block holding 1 in the program's own byte order marks an SCS session, which
    // changes what ReadModified sends. Other sizes and values are ignored.
    if (data && size == 4) {
        uint32_t word = 0;
        std::memcpy(&word, data, sizeof word);
        if (word == 1) {
            m_status |= ST_SCS;
        }
    }
}

// Only logs the error; the session's state and queues are left alone.
int32_t Sess3274::OnError(const uint8_t* record, uint32_t size)
{
    uint32_t words[3];
    if (!ReadWords(record, size, words)) {
        return OSL_BAD_PARAMETER;
    }
    Trace("3274", 0, "OnError: PRC(%u) SRC(%u) VERB(%u)\n", words[0], words[1], words[2]);
    return OSL_OK;
}

// Unlocks the keyboard and has the present screen reported again, with true where a parsed record
// passes false.
void Sess3274::OnRefresh()
{
    Log(3, "Sess3274::OnRefresh - T%u, S%u", m_terminal, m_session);
    m_status &= ~(ST_LOCKED | ST_ALARM);
    if (m_link) {
        m_link->ReportNewScreen(true);
    }
}

// ---- commands ---------------------------------------------------------------------------------------------

int32_t Sess3274::Command_Parse(const uint8_t* data, uint32_t length)
{
    // Counts the writes of this one record, so it restarts with each call.
    m_writeCount = 0;
    Log(3, "Command_Parse-Received [%u] bytes\n", length);
    ByteReader in(data, length);
    const int32_t result = ParseRecord(in, 0);
    // Run after a failed parse too, since fields may have been started or modified before the bad
    // order.
    RecomputeStatus();
    Log(3, "Leaving Command_Parse\n");
    return result;
}

// Derives both bits from the planes instead of tracking each order. One attribute makes the screen
// formatted, and one attribute with its MDT on makes it modified.
void Sess3274::RecomputeStatus()
{
    bool formatted = false, modified = false;
    for (int32_t p = 0; p < static_cast<int32_t>(m_screen.Size()); ++p) {
        if (m_screen.Plane(1)[p] & IBM3274_Screen::XA_ATTRIBUTE) {
            formatted = true;
            modified = modified || (m_screen.Plane(0)[p] & IBM3274_Screen::FA_MDT);
        }
    }
    m_status = formatted ? (m_status | ST_FORMATTED) : (m_status & ~ST_FORMATTED);
    m_status = modified ? (m_status | ST_MODIFIED) : (m_status & ~ST_MODIFIED);
}

// Runs the commands of a record, or of a structured field at depth above 0. The writes and Write
// Structured Field use up the rest of the input and return, while the reads and Erase All
// Unprotected take their command byte alone and let the loop go on. The first failure of those is
// the one returned, though later commands still run.
int32_t Sess3274::ParseRecord(ByteReader& in, int depth)
{
    int32_t result = OSL_OK;
    while (in.Remaining() > 0) {
        // Counted with the command byte: a Write of a WCC alone has two.
        const uint32_t remaining = static_cast<uint32_t>(in.Remaining());
        const uint8_t command = in.U8();
        int32_t step = OSL_OK;
        switch (command) {
        case CMD_WRITE:
        case CMD_WRITE_E:
            // A write without an address order starts at the cursor, not where the previous record
            // stopped.
            m_screen.SetBufferAddress(m_screen.CursorOffset());
            return Write(in, remaining);
        case CMD_ERASE_WRITE:
        case CMD_ERASE_WRITE_E:
            m_screen.SetBufferAddress(m_screen.CursorOffset());
            return EraseWrite(in, remaining, false);
        case CMD_ERASE_WRITE_ALT:
        case CMD_ERASE_WRITE_ALT_E:
            m_screen.SetBufferAddress(m_screen.CursorOffset());
            return EraseWrite(in, remaining, true);
        case CMD_WSF:
        case CMD_WSF_E:
            m_screen.SetBufferAddress(m_screen.CursorOffset());
            // The depth is handed through, because a structured field may hold commands again and
            // WSF_Parse limits how far that goes.
            return WSF_Parse(in, depth);
        case CMD_READ_BUFFER:
        case CMD_READ_BUFFER_E:
            step = Command_ReadBuffer();
            break;
        case CMD_READ_MODIFIED:
        case CMD_READ_MODIFIED_E:
            Log(3, "Command: Read Modified\n");
            step = ReadModified(false);
            break;
        case CMD_READ_MODIFIED_ALL:
            step = ReadModified(true);
            break;
        case CMD_ERASE_ALL_UNPROTECTED:
        case CMD_ERASE_ALL_UNPROTECTED_E:
            step = EraseAllUnprotected();
            break;
        case CMD_COPY:
            Log(1, "Unimplemented command [Copy Command]");
            return OSL_NOT_SUPPORTED;
        case CMD_IGNORED:
            break;
        default:
            Log(1, "Unknown Command 0x%02x", command);
            return OSL_NOT_SUPPORTED;
        }
        if (result == OSL_OK) {
            result = step;
        }
    }
    return result;
}

// Reads the write control character, applies the orders and then acts on the alarm and keyboard
// bits. remaining still counts the command byte: F1 C3 is 2 and carries no data, F1 C3 C1 is 3 and
// counts as a write.
int32_t Sess3274::Write(ByteReader& in, uint32_t remaining)
{
    Log(3, "Command: Write\n");
    if (!in.Has(1)) {
        return OSL_BAD_DATA;
    }
    uint8_t wcc = in.U8();
    // A zero control character is replaced by 0x0F, and the tests below work on that value.
    m_wcc = wcc == 0 ? 0x0F : wcc;
    if (remaining > 2) {
        ++m_writeCount;
    }
    // Has to come before the orders: a field that this same record starts with its MDT on must
    // keep it.
    if (m_wcc & WCC_RESET_MDT) {
        Log(5, "WCC[Is MDT]-");
        for (int32_t p = 0; p < static_cast<int32_t>(m_screen.Size()); ++p) {
            if (m_screen.Plane(1)[p] & IBM3274_Screen::XA_ATTRIBUTE) {
                m_screen.Plane(0)[p] &= ~IBM3274_Screen::FA_MDT;
            }
        }
    }
    const int32_t result = ParseOrders(in, m_cfg && m_cfg->IsFujitsu());
    // Alarm and keyboard follow the orders, so the operator is let in after the screen is written.
    // Both are handled even if an order failed.
    if (m_wcc & WCC_ALARM) {
        Log(5, "WCC[Is ALM]-");
        m_status |= ST_ALARM;
    }
    if (m_wcc & WCC_RESTORE) {
        Log(5, "WCC[Is RKB]-");
        m_status &= ~ST_LOCKED;
        // With the keyboard restored the last key is dealt with; a host read from now on finds no
        // aid and sends none.
        m_aid = AID_NONE;
    } else {
        Log(5, "WCC[No RKB]-");
    }
    return result;
}

// Erases and then runs Write on the same input, which reads the control character.
int32_t Sess3274::EraseWrite(ByteReader& in, uint32_t remaining, bool alternate)
{
    if (alternate) {
        Log(3, "Command: Erase Write Alternate\n");
    } else {
        Log(3, "Command: Erase Write\n");
    }
    // F5 C3 alone has remaining 2 and leaves the screen standing when the setting says so; with
    // one data byte, as in F5 C3 40, it is 3 and the screen is cleared. The alternate form clears
    // in either case.
    if (!alternate && remaining < 3 && m_ignoreEmptyEraseWrite) {
        Log(3, "Erase Write command without Data: do not erase, but parse WCC\n");
    } else {
        m_status &= ~ST_FORMATTED;
        m_screen.ClearAll();
    }
    return Write(in, remaining);
}

// Empties the unprotected fields, turns their MDT off and unlocks the keyboard. With an
// unprotected attribute at 10 and the next attribute at 20, positions 11 to 19 are emptied and the
// cursor goes to 11.
int32_t Sess3274::EraseAllUnprotected()
{
    Log(3, "Command: Erase All Unprotected\n");
    const uint32_t size = m_screen.Size();
    uint32_t first = size;
    for (uint32_t a = m_screen.NextAttribute(0); a < size; a = m_screen.NextAttribute(a + 1)) {
        if (m_screen.IsProtected(a)) {
            continue;
        }
        m_screen.SetMdt(a, false);
        const uint32_t next = m_screen.NextAttribute(a + 1);
        uint32_t end = next;
        if (next == size) {
            // The last field wraps around to the first attribute.
            end = m_screen.NextAttribute(0);
            // An attribute in the last cell has nothing after it, so this range shrinks to 0..0
            // and the field lies wholly at the start of the buffer, up to the first attribute.
            m_screen.FillRange(0, a + 1 < size ? a + 1 : 0, a + 1 < size ? size : 0);
            m_screen.FillRange(0, 0, end);
        } else {
            m_screen.FillRange(0, a + 1, end);
        }
        // The modulo puts the cursor at 0 when the field's attribute is the last cell: 1920 %
        // 1920.
        if (first == size) {
            first = (a + 1) % size;
        }
        if (next == size) {
            break;
        }
    }
    // No unprotected field was found, which covers a buffer without attributes as well: the whole
    // screen is cleared and the cursor goes home.
    if (first == size) {
        m_status &= ~ST_FORMATTED;
        m_screen.ClearAll();
        m_screen.SetCursor(0);
    } else {
        m_screen.SetCursor(first);
    }
    ++m_writeCount;
    m_status &= ~ST_LOCKED;
    return OSL_OK;
}

// ---- orders -----------------------------------------------------------------------------------------------

bool Sess3274::ReadAddress(ByteReader& in, uint32_t* address)
{
    // Both bytes are read before the one test, since the reader remembers a failure. The bytes 5D
    // 7F decode to 29 * 64 + 63 = 1919, the last cell of a 24 x 80 screen; 1920 is already
    // refused. On false the address must not be used.
    const uint8_t b1 = in.U8();
    const uint8_t b2 = in.U8();
    if (in.Failed()) {
        return false;
    }
    *address = IBM3274_Screen::DecodeAddress(b1, b2);
    if (*address >= m_screen.Size()) {
        Log(1, "Bad buffer address %u\n", *address);
        return false;
    }
    return true;
}

// Stores a data byte and moves on by one. Writing over an attribute takes its mark away, so the
// field it started merges into the one before it; the highlight and extended bits of the cell
// stay.
void Sess3274::WriteCharacter(uint8_t byte)
{
    const uint32_t at = m_screen.BufferAddress();
    m_screen.SetAttributeMark(at, false);
    m_screen.Plane(0)[at] = byte;
    m_screen.AdvanceBufferAddress(1);
}

// Stores a control as a visible or raw byte: DUP shows as an asterisk, FM as a semicolon, and the
// others keep their code. A cell with the extended mark and no highlight keeps its attribute mark.
void Sess3274::WriteFormatControl(uint8_t byte)
{
    Log(7, "<FCC:0x%02x> ", byte);
    const uint32_t at = m_screen.BufferAddress();
    const uint8_t plane1 = m_screen.Plane1(at);
    const bool plainExtendedMark = (plane1 & IBM3274_Screen::XA_EXTENDED) && !(plane1 & IBM3274_Screen::XA_HIGHLIGHT);
    if (!plainExtendedMark) {
        m_screen.SetAttributeMark(at, false);
    }
    uint8_t shown = byte;
    if (byte == FC_DUP) {
        shown = EBCDIC_ASTERISK;
    } else if (byte == FC_FM) {
        shown = EBCDIC_SEMICOLON;
    }
    m_screen.Plane(0)[at] = shown;
    m_screen.AdvanceBufferAddress(1);
}

// Walks the record byte by byte: data first, then format controls, then the orders with their
// operands. Each write goes to the current buffer address, which the orders move. Running out of
// operands ends the record with an error, but what was written before it stays.
int32_t Sess3274::ParseOrders(ByteReader& in, bool fujitsu)
{
    Log(5, fujitsu ? "Parse Fujitsu Data\n" : "Parse Non-Fujitsu Data\n");
    Log(5, "Parsing %u bytes\n", static_cast<uint32_t>(in.Remaining()));
    int32_t result = OSL_OK;
    while (in.Remaining() > 0) {
        const uint8_t b = in.U8();
        int32_t step = OSL_OK;
        bool order = true;  // every order but data, format controls, PT, GE and SO/SI turns null-fill off
        if (b == 0x00 || (b >= 0x40 && b <= 0xFE)) {
            const uint32_t at = m_screen.BufferAddress();
            const uint8_t plane1 = m_screen.Plane1(at);
            // In the Fujitsu stream such a cell was marked by a shift, so the byte is stored
            // without touching the marks that WriteCharacter would clear.
            if (fujitsu && (plane1 & IBM3274_Screen::XA_EXTENDED) && !(plane1 & IBM3274_Screen::XA_HIGHLIGHT)) {
                m_screen.Plane(0)[at] = b;
                m_screen.AdvanceBufferAddress(1);
            } else {
                WriteCharacter(b);
            }
            // After data a Program Tab empties the rest of the field, so null-fill is switched on
            // here.
            m_nullFillOff = 0;
            continue;
        }
        if (IsFormatControl(b)) {
            WriteFormatControl(b);
            continue;
        }
        switch (b) {
        case ORD_END:
            // Ends the data stream; bytes after it are not looked at.
            return result;
        case ORD_PT:
            ProgramTab();
            order = false;
            break;
        case ORD_GE: {
            if (!fujitsu) {
                Log(5, "[Graphic Escape: not supported]");
            }
            const uint8_t c = in.U8();
            if (in.Failed()) {
                return OSL_BAD_DATA;
            }
            WriteCharacter(c);
            order = false;
            break;
        }
        case ORD_SO:
        case ORD_SI: {
            if (fujitsu) {
                // Set Attribute (0x0E) and Start Field Extended (0x0F) in the Fujitsu table.
                step = b == ORD_SO ? SetAttribute(in) : StartFieldExtended(in);
                break;
            }
            const uint32_t at = m_screen.BufferAddress();
            Log(7, b == ORD_SO ? "<SO> " : "<SI>");
            // A shift takes a position of its own and acts as a protected attribute: the text
            // after SO belongs to a double-byte field, the text after SI to a single-byte one.
            m_screen.SetAttributeMark(at, true);
            m_screen.SetDbcs(at, b == ORD_SO);
            m_screen.SetProtected(at, true);
            m_shiftOut = b == ORD_SO;
            m_screen.AdvanceBufferAddress(1);
            order = false;
            break;
        }
        case ORD_SBA: {
            uint32_t address = 0;
            if (!ReadAddress(in, &address)) {
                return OSL_BAD_DATA;
            }
            Log(7, "[Set Buffer Address (%u)] ", address);
            m_screen.SetBufferAddress(address);
            break;
        }
        case ORD_EUA:
            step = EraseUnprotectedToAddress(in);
            break;
        case ORD_IC:
            Log(7, "[Insert Cursor] ");
            // Takes the current buffer address as the cursor and leaves that address alone, so
            // data that follows starts under the cursor.
            m_screen.SetCursor(m_screen.BufferAddress());
            break;
        case ORD_SF: {
            const uint8_t attribute = in.U8();
            if (in.Failed()) {
                return OSL_BAD_DATA;
            }
            const uint32_t at = m_screen.BufferAddress();
            Log(7, "[Start Field (0x%02x @ %u)] ", attribute, at);
            // Both planes are reset first because SetFieldAttribute keeps the two high bits of the
            // cell. The order 1D 60 leaves 0x20 (protected) in plane 0 and the attribute mark
            // alone in plane 1.
            m_screen.Plane(0)[at] = 0;
            m_screen.Plane(1)[at] = IBM3274_Screen::XA_ATTRIBUTE;
            m_screen.SetFieldAttribute(attribute, at);
            m_screen.AdvanceBufferAddress(1);
            break;
        }
        case ORD_SA:
            if (fujitsu) {
                // Shift Out in the Fujitsu table: marks the position as extended without advancing.
                m_shiftOut = 1;
                m_screen.SetExtendedMark(m_screen.BufferAddress(), true);
                order = false;
                break;
            }
            step = SetAttribute(in);
            break;
        case ORD_SFE:
            if (fujitsu) {
                // Shift In, ignored unless a shift-out is active.
                if (m_shiftOut) {
                    m_shiftOut = 0;
                    m_screen.SetExtendedMark(m_screen.BufferAddress(), true);
                }
                order = false;
                break;
            }
            step = StartFieldExtended(in);
            break;
        case ORD_MF:
            step = ModifyField(in);
            break;
        case ORD_RA:
            step = RepeatToAddress(in);
            break;
        case ORD_FUJITSU_SF:
            if (fujitsu) {
                const uint8_t attribute = in.U8();
                const uint8_t extended = in.U8();
                if (in.Failed()) {
                    return OSL_BAD_DATA;
                }
                const uint32_t at = m_screen.BufferAddress();
                Log(7, "[SFE/F (Fujitsu)] [Attributes: 0x%02x, 0x%02x]\n", attribute, extended);
                m_screen.Plane(0)[at] = 0;
                m_screen.Plane(1)[at] = IBM3274_Screen::XA_ATTRIBUTE;
                m_screen.SetExtendedAttribute(attribute, extended, at);
                m_screen.AdvanceBufferAddress(1);
                break;
            }
            [[fallthrough]];
        default:
            Log(3, "Unknown Order/Character 0x%02x\n", b);
            // The unknown byte still takes one position, shown as a blank.
            WriteCharacter(EBCDIC_BLANK);
            break;
        }
        if (order) {
            m_nullFillOff = 1;
        }
        // A damaged order (short operands, a bad address or count) ends the record; a missing attribute for
        // Modify Field is reported but the data goes on.
        if (step == OSL_BAD_DATA || step == OSL_BAD_PARAMETER) {
            return step;
        }
        // Errors that do not end the record are kept for the return value, the first one winning.
        if (result == OSL_OK) {
            result = step;
        }
    }
    return result;
}

// Starts a field from a counted list of pairs. For 29 02 C0 40 41 F4 the first pair gives an
// unprotected field of normal display and the second adds the underscore, so plane 0 ends as 0x00
// and plane 1 as 0x84.
int32_t Sess3274::StartFieldExtended(ByteReader& in)
{
    const uint8_t count = in.U8();
    if (in.Failed() || count == 0) {
        return OSL_BAD_DATA;
    }
    Log(7, "Attribute Count: %u-", count);
    const uint32_t at = m_screen.BufferAddress();
    m_screen.Plane(0)[at] = 0;
    // The attribute mark is left out here and is set below by the first pair that is accepted.
    m_screen.Plane(1)[at] = IBM3274_Screen::XA_EXTENDED;
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t type = in.U8();
        const uint8_t value = in.U8();
        if (in.Failed()) {
            return OSL_BAD_DATA;
        }
        bool mark = true;
        switch (type) {
        case XT_RESET:
            if (value != 0) {
                Log(1, "SFE: unknown attribute type (%x, %x)\n", type, value);
                mark = false;
                break;
            }
            // A reset wipes the results of the pairs before it, so the order of the pairs matters.
            m_screen.Plane(0)[at] = 0;
            m_screen.Plane(1)[at] = 0;
            break;
        case XT_HIGHLIGHT:
        case XT_HIGHLIGHT_ALT:
            SetHighlight(at, value);
            break;
        case XT_COLOUR:
        case XT_TRANSPARENCY:
        case XT_VALIDATION:
            Log(5, "SFE: Unsupported Extended Attribute code (%x, %x)\n", type, value);
            mark = false;
            break;
        case XT_CHARSET:
            m_screen.SetExtendedMark(at, false);
            if (value == kCharsetDbcs) {
                m_screen.SetDbcs(at, true);
            } else if (value == 0) {
                m_screen.SetDbcs(at, false);
            } else {
                Log(1, "SFE: Bad character set value %x\n", value);
            }
            break;
        case XT_FIELD:
            m_screen.SetExtendedMark(at, false);
            // The mask lets through the protected, numeric, display and MDT bits and drops the
            // reserved bit 0x02 with the two high ones.
            m_screen.SetFieldAttribute(value & 0x3D, at);
            break;
        default:
            Log(1, "SFE: unknown attribute type (%x, %x)\n", type, value);
            mark = false;
            break;
        }
        if (type == XT_RESET && mark) {
            m_screen.SetExtendedMark(at, false);
        }
        if (mark) {
            m_screen.SetAttributeMark(at, true);
        }
    }
    m_screen.AdvanceBufferAddress(1);
    return OSL_OK;
}

// Changes the attribute at the buffer address in place and then steps past it; unlike Start Field
// Extended it does not reset the cell first.
int32_t Sess3274::ModifyField(ByteReader& in)
{
    const uint8_t count = in.U8();
    if (in.Failed() || count == 0) {
        return OSL_BAD_DATA;
    }
    const uint32_t at = m_screen.BufferAddress();
    if (!m_screen.IsAttribute(at)) {
        Log(1, "Modify Field: No attribute in buffer at location [%u]", at);
        // The pairs are skipped so that the next order is read from the right place: a count of 2
        // skips 4 bytes. ParseOrders carries on after OSL_NOT_FOUND.
        if (!in.Skip(2u * count)) {
            return OSL_BAD_DATA;
        }
        m_screen.AdvanceBufferAddress(1);
        return OSL_NOT_FOUND;
    }
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t type = in.U8();
        const uint8_t value = in.U8();
        if (in.Failed()) {
            return OSL_BAD_DATA;
        }
        switch (type) {
        case XT_RESET:
            if (value == 0) {
                // The six attribute bits go to 0, but the position remains an attribute and keeps
                // its highlight.
                m_screen.SetFieldAttribute(0, at);
            }
            break;
        case XT_HIGHLIGHT:
        case XT_HIGHLIGHT_ALT:
            m_screen.SetExtendedMark(at, true);
            SetHighlight(at, value);
            m_screen.SetAttributeMark(at, true);
            break;
        case XT_CHARSET:
            if (value == kCharsetDbcs || value == 0) {
                m_screen.SetDbcs(at, value == kCharsetDbcs);
            } else {
                Log(1, "MF: bad character set value %x\n", value);
            }
            m_screen.SetAttributeMark(at, true);
            break;
        case XT_FIELD:
            m_screen.Attr(at) |= value & 0x3D;
            m_screen.SetAttributeMark(at, true);
            break;
        case XT_COLOUR:
        case XT_TRANSPARENCY:
        case XT_VALIDATION:
            Log(5, "MF: Unsupported Extended Attribute code\n");
            break;
        default:
            Log(1, "MF: unknown type %x\n", type);
            break;
        }
    }
    m_screen.AdvanceBufferAddress(1);
    return OSL_OK;
}

// Applies one pair at the buffer address without advancing. A character that follows lands in the
// same cell, where WriteCharacter takes the attribute mark off again and leaves the highlight and
// extended bits. Missing operands end the record.
int32_t Sess3274::SetAttribute(ByteReader& in)
{
    const uint8_t type = in.U8();
    const uint8_t value = in.U8();
    if (in.Failed()) {
        Log(1, "Bad Parameter(s) found.");
        return OSL_BAD_PARAMETER;
    }
    const uint32_t at = m_screen.BufferAddress();
    switch (type) {
    case XT_RESET:
        if (value == 0) {
            m_screen.Plane1(at) &= ~(IBM3274_Screen::XA_ATTRIBUTE | IBM3274_Screen::XA_HIGHLIGHT);
        }
        break;
    case XT_HIGHLIGHT:
    case XT_HIGHLIGHT_ALT:
        SetHighlight(at, value);
        m_screen.SetAttributeMark(at, true);
        m_screen.SetExtendedMark(at, true);
        break;
    case XT_CHARSET:
        if (value == kCharsetDbcs || value == 0) {
            m_screen.SetDbcs(at, value == kCharsetDbcs);
        } else {
            Log(1, "SA: Bad character set value %x\n", value);
        }
        m_screen.SetAttributeMark(at, true);
        m_screen.SetExtendedMark(at, true);
        break;
    case XT_COLOUR:
    case XT_TRANSPARENCY:
        Log(5, "SA: Unsupported Extended Attribute code\n");
        break;
    default:
        Log(1, "SA: Unknown attribute code (0x%02x, 0x%02x)\n", type, value);
        break;
    }
    return OSL_OK;
}

// Sets all three bits from the value, so a new highlight replaces the old one: 0xF1 blinks, 0xF2
// reverses, 0xF4 underscores, and 0xF0 turns all three off.
void Sess3274::SetHighlight(uint32_t at, uint8_t value)
{
    m_screen.SetReverse(at, value & 0x02);
    m_screen.SetBlink(at, value & 0x01);
    m_screen.SetUnderscore(at, value & 0x04);
}

// Moves to the first position of the next unprotected field, the search starting at the buffer
// address itself. With null-fill on, the cells up to the next attribute are emptied on the way:
// from 14 with an unprotected attribute at 20, cells 14 to 19 become null and the address becomes
// 21.
void Sess3274::ProgramTab()
{
    Log(7, "[Program Tab] ");
    const uint32_t size = m_screen.Size();
    for (uint32_t p = m_screen.BufferAddress(); p < size; ++p) {
        if (m_screen.IsAttribute(p)) {
            // The attribute ends the field being filled, so the cells beyond it are passed over
            // unchanged.
            m_nullFillOff = 1;
            if (!m_screen.IsProtected(p)) {
                Log(7, "PT: Unprotected Field found @ %u\n", p);
                m_screen.SetBufferAddress(p + 1 < size ? p + 1 : 0);
                // Null-fill stays on, so a second tab straight after this one empties the field
                // just reached.
                m_nullFillOff = 0;
                return;
            }
        } else if (!m_nullFillOff) {
            m_screen.Plane(0)[p] = 0;
        }
    }
    // No unprotected field up to the end: the address returns to 0, and the flag stays as the walk
    // left it.
    m_screen.SetBufferAddress(0);
}

int32_t Sess3274::EraseUnprotectedToAddress(ByteReader& in)
{
    uint32_t stop = 0;
    if (!ReadAddress(in, &stop)) {
        return OSL_BAD_DATA;
    }
    const uint32_t size = m_screen.Size();
    const uint32_t from = m_screen.BufferAddress();
    Log(7, "[Erase Unprotected To Address (%u->%u)] ", from, stop);
    m_nullFillOff = 1;
    // The stop address is exclusive, and one below the start means wrapping: from 1900 to 10 the
    // end is 1930, which covers 1900 to 1919 and then 0 to 9.
    const uint32_t end = stop < from ? stop + size : stop;
    uint32_t owner = m_screen.FieldAttributeOf(from);
    // The result size means that there is no attribute at all. It has to be tested before
    // IsProtected, which would fold it to the buffer address and read an unrelated cell.
    if (owner == size) {
        std::memset(m_screen.Plane(0), 0, size);
        std::memset(m_screen.Plane(1), 0, size);
    } else {
        // The start may lie inside a field, so its owner decides until the walk meets the next
        // attribute. Attribute cells themselves are not erased.
        bool unprotected = !m_screen.IsProtected(owner);
        for (uint32_t i = from; i < end; ++i) {
            const uint32_t p = i % size;
            if (m_screen.IsAttribute(p)) {
                unprotected = !m_screen.IsProtected(p);
            } else if (unprotected) {
                m_screen.Plane(0)[p] = 0;
            }
        }
    }
    m_screen.SetBufferAddress(stop % size);
    return OSL_OK;
}

int32_t Sess3274::RepeatToAddress(ByteReader& in)
{
    uint32_t stop = 0;
    if (!ReadAddress(in, &stop)) {
        return OSL_BAD_DATA;
    }
    Log(7, "[RepeatToAddress] ");
    const uint32_t from = m_screen.BufferAddress();
    bool dbcs = false;
    // Looks back for the attribute before the start, without wrapping, because a double-byte field
    // repeats a pair of bytes and the operand is then two bytes long. Reading the wrong number
    // would shift every later order.
    for (uint32_t p = from + 1; p-- > 0;) {
        if (m_screen.IsAttribute(p)) {
            dbcs = m_screen.IsDbcs(p);
            break;
        }
    }
    uint8_t pattern[2] = {0, 0};
    const uint32_t length = dbcs ? 2 : 1;
    if (!in.Copy(pattern, length)) {
        return OSL_BAD_DATA;
    }
    if (dbcs) {
        Log(7, "[RepeatTo: %u -RepeatData:0x%02x 0x%02x]", stop, pattern[0], pattern[1]);
    } else {
        Log(7, "[RepeatTo: %u -RepeatData:0x%02x]", stop, pattern[0]);
    }
    // A pair that does not fit evenly before the stop is logged and not treated as an error; the
    // address moves to the stop all the same.
    if (m_screen.RepeatTo(pattern, length, from, stop) == OSL_OUT_OF_SPACE) {
        Log(3, "RepeatToAddress: Data did not fit evenly into buffer");
    }
    m_screen.SetBufferAddress(stop);
    return OSL_OK;
}

// ---- structured fields --------------------------------------------------------------------------------------

int32_t Sess3274::WSF_Parse(ByteReader& in, int depth)
{
    // Splits the input into fields of a two-byte length, a type and a body. In 00 05 01 FF 02 the
    // length 5 counts itself and the type, leaving a body of two bytes for ReadPartition.
    Log(3, "Command: Write Structured Field\n");
    if (in.Remaining() < 3) {
        return OSL_BAD_PARAMETER;
    }
    int32_t result = OSL_OK;
    while (in.Remaining() > 0) {
        const size_t available = in.Remaining();
        if (available < 3) {
            Log(1, "WSF_Parse: Bad WSF Length [%u]", static_cast<uint32_t>(available));
            break;
        }
        uint32_t length = in.U16();
        // A zero length stands for everything that is left, so such a field is the last one.
        if (length == 0) {
            length = static_cast<uint32_t>(available);
        }
        // A field claiming more than there is would read past the record, so parsing stops with an
        // error; the fields before it have already taken effect.
        if (length > available) {
            result = OSL_CORRUPT_DATA;
            break;
        }
        // Lengths 1 and 2 cannot hold the header, and length - 3 below would wrap to a huge
        // number.
        if (length < 3) {
            Log(1, "WSF_Parse: Bad WSF Length [%u]", length);
            break;
        }
        const uint8_t id = in.U8();
        // The body gets a reader of its own, so a handler cannot read into the next field, and one
        // that stops early does not upset where that field starts.
        ByteReader field(in.Bytes(length - 3), length - 3);
        int32_t step = OSL_OK;
        if (id == 0x01) {
            step = ReadPartition(field);
        } else if (id == 0x40) {
            const uint8_t partition = field.U8();
            Log(5, "Partition ID: %u\n", partition);
            // ParseRecord and this method call each other, and the host chooses how deep its
            // fields nest. The limit keeps that recursion from exhausting the stack.
            if (depth + 1 > kMaxNesting) {
                step = OSL_BAD_DATA;
            } else {
                step = ParseRecord(field, depth + 1);
            }
            if (step != OSL_OK) {
                Log(1, "Error Parsing WSF Data Stream\n");
            }
        } else if (const char* name = StructuredFieldName(id)) {
            Log(5, "WSF: %s [%u bytes] skipped\n", name, length);
        } else {
            Log(1, "WSF_Parse: Unknown WSF Type 0x%02x", id);
        }
        if (result == OSL_OK) {
            result = step;
        }
    }
    // The read and query replies flush themselves; this sends whatever is still queued after the
    // last field.
    if (ByteBuffer_Length(m_sendQueue) > 0) {
        const int32_t sent = Flush("Command_WSF: Could not send data to host");
        if (result == OSL_OK) {
            result = sent;
        }
    }
    return result;
}

// Answers a query by choosing entries of kQueryReplies and sending them in table order. Request
// 0x80 takes them all and 0x40 takes the usable area entry; type 0x03 adds the codes the host
// lists after the request. Other types are logged and left without a reply.
int32_t Sess3274::ReadPartition(ByteReader& in)
{
    Log(3, "WSF: Read Partition Response\n");
    in.Skip(1);
    const uint8_t type = in.U8();
    if (in.Failed()) {
        return OSL_BAD_DATA;
    }
    // Type 0x02 has no request byte and is handled as 0x40.
    uint8_t request = 0x40;
    if (type == 0x03) {
        request = in.U8();
        if (in.Failed()) {
            return OSL_BAD_DATA;
        }
    }
    if (request == 0xC0) {
        Log(1, "WSF: ReadPartition Reserved QList Type\n");
        return OSL_OK;
    }
    if (type != 0x02 && type != 0x03) {
        Log(1, "Read Partition Response: Unsupported Type:0x%02x\n", type);
        return OSL_OK;
    }
    bool selected[kQueryCount] = {};
    for (size_t i = 0; i < kQueryCount; ++i) {
        selected[i] = request == 0x80 || (request == 0x40 && kQueryReplies[i].key == kUsableAreaKey);
    }
    if (type == 0x03) {
        while (in.Remaining() > 0) {
            const uint8_t code = in.U8();
            for (size_t i = 0; i < kQueryCount; ++i) {
                // ORed in, so a code listed twice is still sent once, and a code without an entry
                // adds nothing.
                selected[i] = selected[i] || kQueryReplies[i].key == code;
            }
        }
    }
    ByteBuffer_SetLength(m_sendQueue, 0);
    m_secretRanges.Clear();
    const uint8_t aid = AID_STRUCTURED_FIELD;
    bool ok = Append(&aid, 1);
    for (size_t i = 0; i < kQueryCount; ++i) {
        if (selected[i]) {
            ok = ok && Append(kQueryReplies[i].bytes, kQueryReplies[i].length);
        }
    }
    // A partly built reply is thrown away instead of being sent short.
    if (!ok) {
        ByteBuffer_SetLength(m_sendQueue, 0);
        return OSL_OUT_OF_MEMORY;
    }
    return Flush("Command_WSF: Could not send data to host");
}

// ---- replies ------------------------------------------------------------------------------------------------

bool Sess3274::Append(const void* data, uint32_t length)
{
    // Adds at the end of the send queue. Callers combine the results and drop the whole reply when
    // one addition fails.
    return ByteBuffer_Insert(m_sendQueue, ByteBuffer_Length(m_sendQueue), data, length) != 0;
}

// Packs a 12-bit offset into two printable EBCDIC codes of six bits each, the form DecodeAddress
// reads back. Offset 80 splits into 1 and 0x10, which become C1 50; 1919 becomes 5D 7F. The two
// top bits are chosen per value, since 3270 codes come from both the 0x40 and the 0xC0 range.
void Sess3274::EncodeAddress(uint32_t offset, uint8_t out[2])
{
    auto code = [](uint32_t v) -> uint8_t {
        v &= 0x3F;
        const bool low = v == 0x00 || v == 0x10 || v == 0x20 || v == 0x21 || (v & 0x0F) > 9;
        return static_cast<uint8_t>(low ? (v | 0x40) : (v | 0xC0));
    };
    out[0] = code(offset >> 6);
    out[1] = code(offset);
}

// Queues the two address bytes; nothing leaves before Flush.
int32_t Sess3274::SendAddress(uint32_t offset)
{
    uint8_t bytes[2];
    EncodeAddress(offset, bytes);
    Log(7, "Address Sent:[%u->(%u,%u)]\n", offset, bytes[0], bytes[1]);
    if (!Append(&bytes[0], 1)) {
        Trace("3274", 0, "SendAddress: Insert1 failed");
        return OSL_OUT_OF_MEMORY;
    }
    if (!Append(&bytes[1], 1)) {
        Trace("3274", 0, "SendAddress: Insert2 failed");
        return OSL_OUT_OF_MEMORY;
    }
    return OSL_OK;
}

// Queues the characters from from up to but not including to, wrapping when to is the smaller.
// Nulls are left out, so cells C1 00 C2 go as C1 C2, and equal bounds queue nothing.
bool Sess3274::AppendText(uint32_t from, uint32_t to, bool secret)
{
    const uint32_t size = m_screen.Size();
    const uint32_t start = ByteBuffer_Length(m_sendQueue);
    const uint32_t end = to < from ? to + size : to;
    for (uint32_t i = from; i < end; ++i) {
        const uint8_t c = m_screen.Plane(0)[i % size];
        if (c != 0 && !Append(&c, 1)) {
            return false;
        }
    }
    // The range is measured in the queue and not on the screen, because the dropped nulls make the
    // two differ.
    if (secret && ByteBuffer_Length(m_sendQueue) > start) {
        m_secretRanges.Add(start, ByteBuffer_Length(m_sendQueue));
    }
    return true;
}

// Rows are formatted through m_secretRanges because the queue may hold text from non-display
// fields. The line buffer has three characters for each of 16 bytes and the final null.
void Sess3274::DumpQueue(int level, const char* title)
{
    if (m_debugLevel < level) {
        return;
    }
    const uint8_t* data = ByteBuffer_Data(m_sendQueue);
    const uint32_t length = ByteBuffer_Length(m_sendQueue);
    char line[16 * 3 + 1];
    Trace("3274", level, "%s [%u bytes]\n", title, length);
    for (uint32_t row = 0; row < length; row += 16) {
        m_secretRanges.FormatRow(line, sizeof line, data, row, row + 16 < length ? row + 16 : length);
        Trace("3274", level, "%s\n", line);
    }
}

// Sends the queue with a mask of its secret bytes, or a null mask when there are none. Queue and
// ranges are emptied even when sending fails, so a reply is not tried again and its ranges cannot
// be applied to the next one. Every failure, a missing link included, comes back as OSL_ERROR.
int32_t Sess3274::Flush(const char* failure)
{
    DumpQueue(8, "Send Queue");
    const uint32_t length = ByteBuffer_Length(m_sendQueue);
    const std::vector<uint8_t> mask = m_secretRanges.Mask(length);
    int32_t result = OSL_ERROR;
    if (m_link) {
        result = m_link->SendToHost(ByteBuffer_Data(m_sendQueue), length, mask.empty() ? nullptr : mask.data());
    }
    if (result != OSL_OK) {
        Trace("3274", 0, "%s", failure);
        result = OSL_ERROR;
    }
    ByteBuffer_SetLength(m_sendQueue, 0);
    m_secretRanges.Clear();
    return result;
}

// Sends the whole buffer: the aid, the cursor address, then each cell in order with its nulls, an
// attribute going out as the Start Field code and its plane 0 byte.
int32_t Sess3274::Command_ReadBuffer()
{
    Log(3, "Command: Read Buffer\n");
    Log(5, "Aid Character=0x%02x - ", m_aid);
    ++m_writeCount;
    ByteBuffer_SetLength(m_sendQueue, 0);
    m_secretRanges.Clear();
    const uint8_t aid = static_cast<uint8_t>(m_aid);
    if (!Append(&aid, 1) || SendAddress(m_screen.CursorOffset()) != OSL_OK) {
        ByteBuffer_SetLength(m_sendQueue, 0);
        return OSL_ERROR;
    }
    const uint32_t size = m_screen.Size();
    // The characters before the first attribute belong to the last field, which wraps around the end of the
    // buffer: they are secret when that field is non-display.
    bool secret = m_screen.IsFormatted() && m_screen.IsNonDisplay(m_screen.LastAttribute());
    uint32_t secretStart = ByteBuffer_Length(m_sendQueue);
    for (uint32_t p = 0; p < size; ++p) {
        const uint8_t c = m_screen.Plane(0)[p];
        if (m_screen.IsAttribute(p)) {
            // An attribute ends the field before it, so a secret range is closed before the Start
            // Field code is queued. The attribute itself is not part of the range.
            if (secret) {
                m_secretRanges.Add(secretStart, ByteBuffer_Length(m_sendQueue));
            }
            const uint8_t sf = ORD_SF;
            Log(9, "Sending Attribute @%u [0x%02x] ", p, c);
            if (!Append(&sf, 1)) {
                Trace("3274", 0, "Command_ReadBuffer: SF not inserted!");
                ByteBuffer_SetLength(m_sendQueue, 0);
                return OSL_ERROR;
            }
            if (!Append(&c, 1)) {
                Trace("3274", 0, "Command_ReadBuffer: attribute not inserted!");
                ByteBuffer_SetLength(m_sendQueue, 0);
                return OSL_ERROR;
            }
            secret = m_screen.IsNonDisplay(p);
            // Taken after the two attribute bytes, so a new range begins at the field's first
            // character.
            secretStart = ByteBuffer_Length(m_sendQueue);
        } else if (!Append(&c, 1)) {
            Trace("3274", 0, "Command_ReadBuffer: character not inserted [@%u].", p);
            ByteBuffer_SetLength(m_sendQueue, 0);
            return OSL_ERROR;
        }
    }
    // The last field has no attribute behind it to close its range.
    if (secret) {
        m_secretRanges.Add(secretStart, ByteBuffer_Length(m_sendQueue));
    }
    return Flush("Command_ReadBuffer: could not send data to host");
}

// Builds the reply to a host read or an operator key. An ordinary key sends the aid and the cursor
// address, then for each modified field an SBA order, the address of its first character and its
// text without nulls. An unformatted screen sends all its text, and a formatted one without
// changes stops after the cursor address.
int32_t Sess3274::ReadModified(bool all)
{
    Log(3, all ? "Command: Read Modified All\n" : "Command: Read Modified\n");
    m_screen.SetBufferAddress(0);
    ++m_writeCount;
    ByteBuffer_SetLength(m_sendQueue, 0);
    m_secretRanges.Clear();
    const uint32_t size = m_screen.Size();
    const bool testRequest = m_aid == AID_SYSREQ;
    const bool formatted = m_screen.IsFormatted();
    bool modified = false;
    for (uint32_t a = m_screen.NextAttribute(0); a < size; a = m_screen.NextAttribute(a + 1)) {
        modified = modified || m_screen.IsMdt(a);
    }
    bool ok = true;
    // A system request is framed as a message instead: SOH, two characters and STX in front, ETX
    // behind, with neither aid nor cursor address. On a formatted screen without changes the first
    // three bytes are the whole reply.
    if (testRequest) {
        const uint8_t soh[3] = {SOH, EBCDIC_PERCENT, EBCDIC_SLASH};
        ok = Append(soh, sizeof soh);
        if (formatted && !modified) {
            return ok ? Flush("Read Modified: could not send data to host") : OSL_OUT_OF_MEMORY;
        }
        const uint8_t stx = STX;
        ok = ok && Append(&stx, 1);
    }
    if (m_status & ST_SCS) {
        Log(5, "Sending SCS Text-");
        const uint32_t from = m_screen.CursorOffset();
        // At most 256 positions from the cursor, stopping at the end of the buffer: from 1800 that
        // is 120.
        const uint32_t to = from + 256 < size ? from + 256 : size;
        ok = ok && AppendText(from, to, false);
    } else {
        Log(5, "Sending Std Text-");
        if (m_aid != AID_NONE && !testRequest) {
            const uint8_t aid = static_cast<uint8_t>(m_aid);
            ok = ok && Append(&aid, 1);
        } else {
            Log(5, "No Aid Sent-");
        }
        const bool shortRead = IsShortReadAid(m_aid);
        if (!shortRead) {
            if (m_aid != AID_NONE && !testRequest) {
                ok = ok && SendAddress(m_screen.CursorOffset()) == OSL_OK;
            } else {
                Log(5, "No CBA Sent-");
            }
            if (formatted && modified) {
                const uint32_t first = m_screen.NextAttribute(0);
                for (uint32_t a = first; a < size && ok; a = m_screen.NextAttribute(a + 1)) {
                    if (!m_screen.IsMdt(a)) {
                        continue;
                    }
                    const uint32_t next = m_screen.NextAttribute(a + 1);
                    const uint8_t sba = ORD_SBA;
                    // The address names the cell after the attribute, and the modulo brings it to
                    // 0 when the attribute is the last cell.
                    ok = Append(&sba, 1) && SendAddress((a + 1) % size) == OSL_OK;
                    const bool secret = m_screen.IsNonDisplay(a);
                    if (next < size) {
                        ok = ok && AppendText(a + 1, next, secret);
                    } else {
                        // The last field wraps around the end of the buffer to the first attribute.
                        ok = ok && AppendText(a + 1, size, secret) && AppendText(0, first, secret);
                    }
                }
            } else if (!formatted) {
                ok = ok && AppendText(0, size, false);
            }
        }
    }
    if (testRequest) {
        const uint8_t etx = ETX;
        ok = ok && Append(&etx, 1);
    }
    // A failed addition anywhere drops the reply and its secret ranges together, so they cannot
    // mark bytes of a later one.
    if (!ok) {
        ByteBuffer_SetLength(m_sendQueue, 0);
        m_secretRanges.Clear();
        return OSL_OUT_OF_MEMORY;
    }
    // With no aid and a formatted screen without changes there is nothing to say, and no empty
    // record is sent.
    if (ByteBuffer_Length(m_sendQueue) == 0) {
        return OSL_OK;
    }
    return Flush("Read Modified: could not send data to host");
}

// ---- keys from the terminal -----------------------------------------------------------------------------------

int32_t Sess3274::SendRead()
{
    // A key press is answered like a host's Read Modified, with m_aid set by the caller.
    return ReadModified(false);
}

// Stores the key in m_aid first, because the read code takes it from there. Reset and an
// unassigned key are settled here without sending; attention, system request and selector may
// replace m_aid before the read.
int32_t Sess3274::OnFromVorn(uint32_t aid)
{
    Log(3, "OnFromVorn ");
    m_aid = aid;
    switch (aid) {
    case AID_ATTN:
        Log(3, "Attention Key Pressed\n");
        return Attn();
    case AID_RESET:
        Log(3, "Reset Key Pressed\n");
        m_status &= ~ST_LOCKED;
        if (m_link) {
            m_link->ReportNewScreen(false);
        }
        return OSL_OK;
    case AID_SELECTOR: {
        Log(3, "Start select [selector field]\n");
        const int32_t result = SelectorPen();
        if (result != 0) {
            Log(3, "Send aid=0x%02x to host\n", result);
            // The pen's answer replaces the key, since a field may ask for ENTER instead of the
            // selector aid.
            m_aid = static_cast<uint32_t>(result);
            return SendRead();
        }
        return OSL_OK;
    }
    case AID_SYSREQ:
        Log(3, "System Request Pressed\n");
        return SysReq();
    case AID_NOTHING_SET:
        Log(3, "No Function Key Set - Nothing Sent To Host!\n");
        return OSL_OK;
    default:
        return SendRead();
    }
}

// Acts on the character right after the attribute of the cursor's field and returns the aid to
// send, or 0 when the host is not to be told. A blank or null sends the selector aid and an
// ampersand sends ENTER, while a question mark and a greater-than sign change into each other on
// the screen.
int32_t Sess3274::SelectorPen()
{
    const uint32_t size = m_screen.Size();
    const uint32_t cursor = m_screen.CursorOffset();
    if (cursor >= size) {
        Log(1, "invalid selector function\n");
        return 0;
    }
    // The field holding the cursor; before the first attribute that is the last field, which wraps.
    const uint32_t field = m_screen.FieldAttributeOf(cursor);
    if (field == size) {
        Log(1, "invalid selector function\n");
        return 0;
    }
    // Wraps to 0 when the attribute is in the last cell. c is a reference into plane 0, so
    // assigning to it changes the screen.
    const uint32_t designator = (field + 1) % size;
    uint8_t& c = m_screen.Plane(0)[designator];
    Log(5, "selectF desChar=%x,at %u\n", c, designator);
    int32_t result = 0;
    if (c == 0 || c == EBCDIC_BLANK) {
        m_screen.SetMdt(field, true);
        result = AID_SELECTOR;
    } else if (c == EBCDIC_AMPERSAND) {
        m_screen.SetMdt(field, true);
        Log(5, "send A4_ENTER\n");
        result = AID_ENTER;
    } else if (c == EBCDIC_QUESTION) {
        c = EBCDIC_GREATER;
        m_screen.SetMdt(field, true);
    } else if (c == EBCDIC_GREATER) {
        c = EBCDIC_QUESTION;
        m_screen.SetMdt(field, true);
    }
    // Nothing goes to the host, so no Write will unlock the keyboard: it is unlocked here and the
    // changed screen reported.
    if (result == 0) {
        m_status &= ~ST_LOCKED;
        if (m_link) {
            m_link->ReportNewScreen(false);
        }
    }
    return result;
}

// Sends Telnet's Break (243) when so configured, which leaves the screen out of it; otherwise
// attention goes to the host as an ENTER read.
int32_t Sess3274::Attn()
{
    Log(3, "Process [Attn]\n");
    if (m_cfg && m_cfg->UseBrkForAttn()) {
        return m_link ? m_link->SendTelnetCommand(243) : OSL_ERROR;
    }
    m_aid = AID_ENTER;
    return SendRead();
}

// Sends Telnet's Interrupt Process (244) when so configured; otherwise the aid set here makes
// ReadModified use the system request framing.
int32_t Sess3274::SysReq()
{
    Log(3, "Process [SysReq]\n");
    if (m_cfg && m_cfg->UseIpForSysReq()) {
        return m_link ? m_link->SendTelnetCommand(244) : OSL_ERROR;
    }
    m_aid = AID_SYSREQ;
    return SendRead();
}
