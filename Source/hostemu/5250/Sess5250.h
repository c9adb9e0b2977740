// One IBM 5250 host session of a terminal: receives the host's TN5250 records (a 10-byte GDS header, then 5250
// commands each introduced by the escape byte 0x04), interprets the commands and orders into its
// IBM5250_Screen, answers the read, save and query commands with records of its own, and turns the operator's
// key (as a 5250 AID) into the 5250 reply. Host bytes are collected up to the telnet end of record (a status
// record of type 12) and then parsed whole. Everything it sends goes through its link: the emulation frames
// the send queue with the header and hands it to the telnet engine. Portable: no platform headers, so the data
// stream can be tested and fuzzed on its own.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/util/ByteBuffer.h"
#include "foundation/util/ByteReader.h"
#include "hostemu/5250/GDS_Header.h"
#include "hostemu/5250/IBM5250_Screen.h"
#include "hostemu/5250/SessionCfg.h"
#include "hostemu/ibmscreen/SecretRanges.h"

class DebugBase;

// What the session needs of its owner.
class Sess5250Link {
public:
    // The queue framed with the header (its length recomputed) and sent: 0 sent, 1 failed. secretMask: null, or
    // one byte per byte of the queue, non-zero where the byte was typed into a non-display field (never to be
    // traced).
    virtual int32_t SendToHost(const GDS_Header& header, ByteBuffer* queue, const uint8_t* secretMask) = 0;
    // The header alone (attention, system request, test request, the cancel-invite answer): 0, 1, or 9.
    virtual int32_t SendResponse(const GDS_Header& header, ByteBuffer* queue) = 0;
    // The Vorn library's HostScreenChanged for this session's terminal (status text null for none).
    virtual void HostScreenChanged(const char* status, int online) = 0;
    // Whether this session is its terminal's active one.
    virtual bool IsActive() = 0;

protected:
    ~Sess5250Link() = default;
};

class Sess5250 {
public:
    // Status word.
    enum : uint32_t {
        ST_LOCKED = 0x00001,
        ST_ALARM = 0x00004,
        ST_MASTER_MDT = 0x00008,
        ST_FORM = 0x00010,
        ST_CONNECTED = 0x00020,
        ST_ALLDATA = 0x00080,
        ST_ENHANCED_WEC = 0x00100,
        ST_PENDING_READ = 0x00400,
        ST_PENDING_WRITE = 0x00800,
        ST_UPDATE = 0x01000,
        ST_PENDING_RM = 0x02000,
        ST_SOH = 0x04000,
        ST_OUTPUT_ONLY = 0x08000,
        ST_PASSTHRU_UPDATE = 0x10000,
    };
    // AIDs of the keys the session itself acts on (codes below 0x10 are local functions, never sent).
    enum : uint8_t {
        AID_DISABLED = 0x00,
        AID_SESS = 0x01,
        AID_ATTN = 0x02,
        AID_SYSREQ = 0x03,
        AID_TESTREQ = 0x04,
        AID_HSTRST = 0x05,
        AID_RESET = 0x06,
        AID_NONE = 0x60,
        AID_QUERY_REPLY = 0x88,
        AID_ENTER = 0xF1,
        AID_ROLL_DOWN = 0xF4,
        AID_ROLL_UP = 0xF5,
    };
    // A status record (three 32-bit words: PRC, SRC, type) of type 12 ends a record; 14 marks data for a
    // session that is not the terminal's active one.
    enum : uint32_t { STATUS_END_OF_RECORD = 12, STATUS_NOT_ACTIVE = 14 };
    // Bytes of one host record held until its end: the header's length is 16 bits, so a longer record is
    // damaged; it is thrown away whole at its end.
    static constexpr uint32_t kMaxRecord = 65535;

    // The debug printer is taken over (null: prints nothing).
    Sess5250(uint16_t terminal, uint16_t session, SessionCfg* cfg, Sess5250Link* link, DebugBase* debug);
    virtual ~Sess5250();
    Sess5250(const Sess5250&) = delete;
    Sess5250& operator=(const Sess5250&) = delete;

    // 0, or 2 when the screen or a queue could not be made (the session is then unusable).
    int32_t Status() const { return m_constructStatus; }

    // The record header: 3 without a reader, 8 for fewer than 10 bytes or a length past the record's bytes, 9
    // for an invalid header; a probable pass-through response gives 0 with the rest of the record skipped.
    virtual int32_t ProcessHeader(ByteReader* in);
    // Header-only records with flags 1 = 0x40, 0x04 or 0x02.
    virtual int32_t SendAttention();
    // The reply to a pending read for the operator's key.
    virtual int32_t process_Modify(uint32_t aid, uint32_t functionKey);
    virtual int32_t SendSystemRequest();
    virtual int32_t SendTestRequest();
    virtual void OnClose();
    virtual void OnConnected();
    virtual int32_t OnError(const uint8_t* record, uint32_t length);
    // Host bytes of the record being received, queued up to its end: 13 when the queue cannot grow.
    virtual int32_t OnHostData(const uint8_t* data, uint32_t length);
    // Status records; type 12 parses the queued record.
    virtual int32_t OnStatus(const uint8_t* record, uint32_t length);
    virtual void OnRefresh();
    // The operator's key as its AID, with the Vorn function-key number it came from.
    virtual int32_t OnFromVorn(uint32_t aid, uint32_t functionKey);

    // One whole record (header, commands): 3 for no data, 0 for length 0, else the parse's result.
    int32_t ParseHostRecord(const uint8_t* data, uint32_t length);
    // The commands of a record; the result is the header's (9 on a bad header), else 0: a failing command does
    // not stop the parse of the rest.
    int32_t command_Parse(const uint8_t* data, uint32_t length);
    // Ends an enhanced Write Error Code display when the operator answers.
    void ResetWec();

    // The reply helpers, public for the console and the tests.
    int32_t send_InsertFields(uint8_t command);
    int32_t send_InsertData(IBM5250_Attr* field, uint8_t command);
    // A 1-based row and column pair of the offset.
    bool send_InsertAddress(uint32_t offset);

    void SetDebugLevel(uint32_t level);
    uint32_t DebugLevel() const;
    DebugBase* Debug() { return m_debug; }
    uint16_t Terminal() const { return m_terminal; }
    uint16_t Session() const { return m_session; }
    // The status word's bit names as the console shows them (null for a bit without one).
    static const char* StatusName(uint32_t bit);

    IBM5250_Screen m_screen;
    uint32_t m_status;
    uint32_t m_aid;
    uint8_t m_cc1;
    uint8_t m_cc2;
    GDS_Header m_header;
    uint32_t m_keySwitches;  // 24 bits, from the last Start of Header
    ByteBuffer* m_sendQueue;
    bool m_sysReqScreen;
    ByteBuffer* m_readQueue;  // the record being received

private:
    int32_t RunCommand(uint8_t command, ByteReader& in);
    int32_t ClearUnit();
    int32_t ClearFormatTable();
    int32_t WriteToDisplay(ByteReader& in);
    int32_t ReadCommand(uint8_t command, ByteReader& in);
    int32_t ReadImmediate();
    int32_t ReadScreen();
    int32_t SaveScreen();
    int32_t RestoreScreen();
    int32_t RollCommand(ByteReader& in);
    int32_t WriteErrorCode(ByteReader& in);
    int32_t WriteStructuredField(ByteReader& in);
    int32_t WriteSingleStructuredField(ByteReader& in);
    void Cc1(uint8_t cc1);
    void Cc2(uint8_t cc2);
    int32_t order_Parse(ByteReader& in);
    int32_t StartOfHeader(ByteReader& in);
    int32_t RepeatToAddress(ByteReader& in);
    int32_t TransparentData(ByteReader& in);
    int32_t StartField(ByteReader& in);
    int32_t ShiftOutIn(uint8_t order);
    void DataCharacter(uint8_t c);
    // A two-byte row/column address with the corrections for out-of-range values.
    uint32_t ReadAddress(ByteReader& in);
    // Skips to just after the next escape byte (or the end).
    void SkipToNextCommand(ByteReader& in);
    void SignedNumericRewrite(IBM5250_Attr* field, uint32_t start, uint32_t end);
    bool send_InsertDataRange(uint32_t start, uint32_t end, bool monocase, bool secret);
    bool Append(const void* data, uint32_t length);
    bool AppendSecret(const void* data, uint32_t length);
    bool AppendRowColumn(uint32_t offset);
    int32_t Send(const char* failure);
    int32_t SendHeaderOnly(uint8_t flag);
    void DumpQueue(uint32_t level, const char* title);
    void Log(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    uint16_t m_terminal;
    uint16_t m_session;
    int32_t m_constructStatus;
    bool m_recordTooLong;
    SessionCfg* m_cfg;
    Sess5250Link* m_link;
    DebugBase* m_debug;
    uint32_t m_savedInsertCursor;  // the insert cursor an enhanced WEC display put aside
    // Places of the send queue that hold the text of non-display fields (masked in dumps and traces).
    SecretRanges m_secretRanges;
};
