// One IBM 3270 host session: interprets the host's records (commands, orders, the write control character,
// structured fields, queries) into its IBM3274_Screen, answers the host's read commands and queries, and
// builds the inbound record when the operator presses an attention key. Host bytes are collected up to the
// telnet end of record; with TN3270E the record's header is taken off and answered when the host asks for a
// response. Everything it sends goes through its link (the emulation's send to the telnet engine, which adds
// the TN3270E data header, doubles byte 255 and appends IAC EOR). Portable: no platform headers, so the data
// stream can be tested and fuzzed on its own.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/util/ByteBuffer.h"
#include "foundation/util/ByteReader.h"
#include "hostemu/3270/IBM3274_Screen.h"
#include "hostemu/3270/SessionCfg3274.h"
#include "hostemu/ibmscreen/SecretRanges.h"

// What the session needs of its owner.
class Sess3274Link {
public:
    // The emulation's send of session data to the host: 0 sent, 1 failed. secretMask: null, or one byte per
    // byte of data, non-zero where the byte was typed into a non-display field (never to be traced).
    virtual int32_t SendToHost(const uint8_t* data, uint32_t length, const uint8_t* secretMask) = 0;
    // Tell the terminal of a new host screen; only when this session is the terminal's active one, unless
    // always is set.
    virtual void ReportNewScreen(bool always) = 0;
    // IAC and the telnet command (BREAK for Attn, IP for SysReq): 0 sent.
    virtual int32_t SendTelnetCommand(uint8_t command) = 0;
    // Whether TN3270E is in force for this session; the functions byte goes to *functions.
    virtual bool IsTN3270E(uint8_t* functions) = 0;

protected:
    ~Sess3274Link() = default;
};

class Sess3274 {
public:
    // Status bits.
    enum : uint32_t {
        ST_LOCKED = 0x001,
        ST_ALARM = 0x004,
        ST_MODIFIED = 0x008,
        ST_FORMATTED = 0x010,
        ST_SCS = 0x020,
        ST_CONNECTED = 0x040,
        ST_RESPONSE_MARK = 0x080,  // copied from the response screen's flag 0x02
        ST_PRESS_ENTER = 0x100,
    };
    // Write control character.
    enum : uint8_t { WCC_RESET_MDT = 0x01, WCC_RESTORE = 0x02, WCC_ALARM = 0x04, WCC_PRINTER = 0x08 };
    enum : uint8_t {
        AID_NONE = 0x60,
        AID_ENTER = 0x7D,
        AID_SELECTOR = 0x7E,
        AID_SYSREQ = 0xF0,
        AID_STRUCTURED_FIELD = 0x88,
        AID_NOTHING_SET = 0xFE,
        // Codes of the emulation itself, never sent to a host.
        AID_SESSION_KEY = 0x01,
        AID_ATTN = 0x02,
        AID_RESET = 0x06,
    };
    // A status record (three 32-bit words) of type 12 ends a record; 14 marks data queued for a session that is
    // not the active one.
    enum : uint32_t { STATUS_END_OF_RECORD = 12, STATUS_QUEUED_INACTIVE = 14 };
    // Bytes of one host record the session holds until its end of record: a record that grows past it is
    // thrown away whole at its end (a 24 x 80 screen with every order fits many times over).
    static constexpr uint32_t kMaxRecord = 32768;
    // Outbound 3270 data streams nested in structured fields deeper than this are refused.
    static constexpr int kMaxNesting = 4;

    Sess3274(uint16_t terminal, uint16_t session, SessionCfg3274* cfg, Sess3274Link* link);
    virtual ~Sess3274();
    Sess3274(const Sess3274&) = delete;
    Sess3274& operator=(const Sess3274&) = delete;

    // 0, or 2 when the screen or a queue could not be made (the session is then unusable).
    int32_t Status() const { return m_constructStatus; }

    // The telnet side: the bytes of the record being received are queued; the end of record parses them.
    int32_t OnData(const uint8_t* data, uint32_t length);
    int32_t OnStatus(const uint8_t* record, uint32_t size);
    int32_t OnEndOfRecord();
    void OnClose();
    void OnConnected(const uint8_t* data, uint32_t size);
    int32_t OnError(const uint8_t* record, uint32_t size);
    void OnRefresh();
    // The key from the terminal, as its AID (the configuration's key table).
    int32_t OnFromVorn(uint32_t aid);
    int32_t SysReq();
    int32_t Attn();
    // Read Modified with the stored AID.
    int32_t SendRead();

    // One record: a command byte, its data, and so on to the end. The first failure is the result: 12 for an
    // unknown command, 9 for a damaged order, 8 for a structured field longer than the record.
    int32_t Command_Parse(const uint8_t* data, uint32_t length);
    int32_t Command_ReadBuffer();
    // The reply to Read Modified (All) and to an attention key.
    int32_t ReadModified(bool all);
    int32_t WSF_Parse(ByteReader& in, int depth);
    // A buffer offset as the two bytes of a 12-bit address (each six bits through the 3270 code table).
    static void EncodeAddress(uint32_t offset, uint8_t out[2]);
    // Appends a 12-bit buffer address to the send queue.
    int32_t SendAddress(uint32_t offset);
    // The TN3270E response to a received header (nothing when the header does not ask for one); 0 when none
    // was due or it was sent.
    int32_t Send3270eResponse(int32_t parseResult, const uint8_t header[5]);
    // Builds the six response bytes for a header and a parse result; false when no response is due.
    static bool Build3270eResponse(int32_t parseResult, const uint8_t header[5], uint8_t out[6]);

    void SetDebugLevel(int level) { m_debugLevel = level; }
    int DebugLevel() const { return m_debugLevel; }
    void SetActive(bool active) { m_active = active; }
    bool IsActive() const { return m_active; }
    uint16_t Terminal() const { return m_terminal; }
    uint16_t Session() const { return m_session; }

    IBM3274_Screen m_screen;
    uint32_t m_aid;
    uint8_t m_wcc;
    uint32_t m_status;
    uint32_t m_writePending;
    uint32_t m_shiftOut;
    uint32_t m_nullFillOff;
    ByteBuffer* m_sendQueue;
    uint32_t m_writeCount;
    uint8_t m_ignoreEmptyEraseWrite;
    ByteBuffer* m_readQueue;

private:
    int32_t ParseRecord(ByteReader& in, int depth);
    int32_t Write(ByteReader& in, uint32_t remaining);
    int32_t EraseWrite(ByteReader& in, uint32_t remaining, bool alternate);
    int32_t EraseAllUnprotected();
    int32_t ParseOrders(ByteReader& in, bool fujitsu);
    int32_t StartFieldExtended(ByteReader& in);
    int32_t ModifyField(ByteReader& in);
    int32_t SetAttribute(ByteReader& in);
    void SetHighlight(uint32_t at, uint8_t value);
    void ProgramTab();
    int32_t EraseUnprotectedToAddress(ByteReader& in);
    int32_t RepeatToAddress(ByteReader& in);
    int32_t ReadPartition(ByteReader& in);
    int32_t SelectorPen();
    bool ReadAddress(ByteReader& in, uint32_t* address);
    void WriteCharacter(uint8_t byte);
    void WriteFormatControl(uint8_t byte);
    void RecomputeStatus();
    bool Append(const void* data, uint32_t length);
    // Appends the non-null characters of [from, to) (to may wrap past the end); with secret set their place in
    // the queue is remembered so a dump can mask them.
    bool AppendText(uint32_t from, uint32_t to, bool secret);
    int32_t Flush(const char* failure);
    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void DumpQueue(int level, const char* title);

    uint16_t m_terminal;
    uint16_t m_session;
    bool m_active;
    int m_debugLevel;
    bool m_recordTooLong;
    int32_t m_constructStatus;
    SessionCfg3274* m_cfg;
    Sess3274Link* m_link;
    // Places of the send queue that hold the text of non-display fields (masked in dumps).
    SecretRanges m_secretRanges;
};
