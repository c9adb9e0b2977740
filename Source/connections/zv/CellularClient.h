// The session layer of the 802.ZV radio stack: up to 15 host sessions over one link to a base. It brings the
// link up (cold or warm), numbers its frames modulo 16 both ways with a send and an acknowledgement window, cuts
// long messages into segments and joins received ones, opens and closes sessions with control messages and
// hands each received message to the session's application.
//
// No lock of its own: the stack serialises every entry (polls, session calls and the timer threads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

class Cellular802Timer;

namespace zv {

struct MSEG {
    uint16_t adr = 0;
    uint8_t mode = 0;
    uint8_t lck = 0;
    uint16_t size = 0;
    uint16_t off = 0;
    const uint8_t* buf = nullptr;
    uint8_t num = 0;
    uint8_t own[32];  // data of segments that own it (length segments, link initialisations)
};

struct CMSG {
    bool ready = true;
    uint16_t adr = 0;
    uint8_t type = 0;
    uint8_t sts = 0;
    std::vector<uint8_t> data;
    uint16_t off = 0;
    std::list<MSEG*> segs;
};

enum : uint8_t {
    MSG_LINK_ACK = 0x01,   // the last segment asks for a link acknowledgement
    MSG_LENGTH_SENT = 0x02,
    MSG_CONTROL = 0x04,
    MSG_NUMBERED = 0x08,
    MSG_COMPLETE = 0x10,
};

enum : uint8_t {
    MM_INIT = 0x80,
    MM_COLD = 0x40,
    MM_OWN = 0x20,
    MM_NO_ACK = 0x10,
    MM_NUMBERED = 0x08,
    MM_CONTROL = 0x04,
    MM_DATA = 0x02,
    MM_MORE = 0x01,
};

enum LinkState : int { UNLINKED = 0, COLD_DUE, COLD_SENT, WARM_DUE, WARM_SENT, LINKED };
enum SessionState : int { FREE = 0, OPENING, OPEN, CLOSING, ABORTED };

// Requests to the link and events from it.
struct LinkRecord {
    uint32_t code = 0;
    uint16_t room = 0;
    uint16_t address = 0;
    MSEG* segment = nullptr;          // request: the segment to send
    const uint8_t* message = nullptr;  // event: a received client message (header and data)
    int messageLength = 0;
};

enum : uint32_t { REQ_OPPORTUNITY = 1, REQ_SEND = 2, REQ_SEND_NUMBERED = 3, REQ_SEND_OUT_OF_ORDER = 4 };
enum : uint32_t { EV_LINK_ACK = 5, EV_RECEIVED = 6, EV_RESET = 8 };

class CellRmsgReceiver {
public:
    virtual ~CellRmsgReceiver() = default;
    virtual int LinkRequest(LinkRecord* request) = 0;
};

struct DeliveryRecord {
    uint8_t slot;
    uint8_t type;      // 'H' data, 'A' reset, 0 another notification
    uint8_t pending;   // the notification bits
    const uint8_t* data;
    uint16_t size;
};
typedef int (*DeliverFn)(const DeliveryRecord& record);

struct ClientConfig {
    uint32_t linkInitTimeoutMs = 10000;
    uint8_t ackWindow = 4;
    uint8_t sendWindow = 8;  // frames
    uint16_t radioAddress = 0;
};

enum : uint8_t { PEND_RESET = 0x01, PEND_LINK_ACK = 0x02, PEND_BROADCAST = 0x10 };
enum : uint8_t { OPT_CONFIRM = 0x02, OPT_BROADCAST = 0x10 };

class CellularClient {
public:
    static constexpr int SLOTS = 16;
    static constexpr int LINKINIT_SLOT = 1;

    CellularClient();
    virtual ~CellularClient();
    CellularClient(const CellularClient&) = delete;
    CellularClient& operator=(const CellularClient&) = delete;

    virtual MSEG* MakeLinkInit(uint8_t fmid);
    virtual void HandleControl(int slot, const uint8_t* message, int length);
    virtual int Attach(const ClientConfig& config, CellRmsgReceiver* link);

    // The timer service whose LinkInit slot the client starts and stops (none: no LinkInit timeouts).
    void SetTimer(Cellular802Timer* timer) { m_timer = timer; }
    // The device model code; the link initialisations carry it plus 0x30.
    void SetModel(uint8_t model) { m_model = static_cast<uint8_t>(model + 0x30); }
    int SetDeliverCallback(DeliverFn fn);
    int SetLinkAddress(uint8_t type, const uint8_t* bytes, uint8_t length);

    int OpenSession(uint16_t terminal, uint8_t group, uint8_t appType, uint8_t options, int* slot);
    int CloseSession(int slot);
    int Send(int slot, const uint8_t* data, uint32_t length);
    int SetScreenSession(int slot);
    int LinkEvent(const LinkRecord& event);
    void LinkInitTimeout();

    bool FirstSession(bool* open, uint16_t* terminal, uint8_t* type);
    bool NextSession(bool* open, uint16_t* terminal, uint8_t* type);
    int DumpSession(char* buffer, int size, int slot);

    // State, for the statistics and the tests.
    uint16_t RadioAddress() const { return m_radio; }
    int State() const { return m_state; }
    bool InitPending() const { return m_state == COLD_SENT || m_state == WARM_SENT; }
    int SessionState(int slot) const { return slot >= 0 && slot < SLOTS ? m_sessions[slot].state : -1; }
    uint16_t SessionTerminal(int slot) const { return slot >= 0 && slot < SLOTS ? m_sessions[slot].terminal : 0; }
    size_t Queued() const { return m_queue.size(); }
    uint8_t Fr() const { return m_fr; }
    uint8_t Ar() const { return m_ar; }
    uint8_t Fh() const { return m_fh; }
    uint8_t Ah() const { return m_ah; }

protected:
    struct Received {
        std::vector<uint8_t> data;
        bool complete;
    };
    struct Session {
        uint16_t terminal = 0xFFFF;
        uint8_t group = 0;
        uint16_t address = 0;
        uint8_t confirmed = 0;
        int state = FREE;
        uint8_t options = 0;
        uint8_t pending = 0;
        uint8_t type = 0;
        std::list<Received> received;
        bool screen = false;
    };
    struct Broadcast {
        uint8_t type;
        std::vector<uint8_t> data;
    };

    void ResetLink();
    void SetAddresses();
    void FreeQueue();
    void RequestOpportunity();
    MSEG* NextTransmission(uint16_t room);
    MSEG* NextSegment(CMSG* message, uint16_t room);
    int ReceiveMessage(const uint8_t* message, int length);
    void BaseStatus(uint8_t serial, uint8_t identity);
    int ProcessAck(uint8_t ackno);
    void HandleReturned(const uint8_t* message, int length);
    int LinkAck(uint16_t address);
    int AppendReceived(int slot, const uint8_t* message, int length);
    void DeliverPending();
    void Deliver(int slot, const uint8_t* data, uint16_t size);
    int QueueControl(int slot, const uint8_t* data, int length);
    int ColdReply(uint16_t newRadio, bool automatic);
    void WarmReply();
    void StartLinkInitTimer();
    void StopLinkInitTimer();
    bool AtOrAfterTqh(std::list<CMSG*>::iterator it);
    static void FreeMessage(CMSG* m);

    uint16_t m_radio = 0;
    uint8_t m_model = 0x30;
    bool m_attached = false;
    bool m_busy = false;
    int m_state = UNLINKED;
    uint32_t m_linkInitMs = 10000;
    uint8_t m_warmSerial = 0;
    uint8_t m_fh = 0, m_ah = 0, m_fr = 0, m_ar = 0;
    uint8_t m_ackWindow = 4;
    uint8_t m_sendWindow = 0x80;
    Session m_sessions[SLOTS];
    std::list<Broadcast> m_broadcasts;
    std::list<CMSG*> m_queue;
    std::list<CMSG*>::iterator m_tqh;
    DeliverFn m_deliver = nullptr;
    CellRmsgReceiver* m_link = nullptr;
    Cellular802Timer* m_timer = nullptr;
    bool m_statusSeen = false;
    uint8_t m_lastSerial = 0, m_lastIdentity = 0;
    int m_iterator = 0;
    bool m_linkAddressPresent = true;
    uint8_t m_linkAddressType = 0;
    uint8_t m_linkAddress[12] = {};
    uint8_t m_linkAddressLength = 0;
};

// Asks the base for its radio address (FM_AINIT), naming itself by its link address, and re-attaches with
// FM_SWITCH.
class AutoCellularClient : public CellularClient {
public:
    AutoCellularClient();
    MSEG* MakeLinkInit(uint8_t fmid) override;
    void HandleControl(int slot, const uint8_t* message, int length) override;
    int Attach(const ClientConfig& config, CellRmsgReceiver* link) override;
};

}  // namespace zv
