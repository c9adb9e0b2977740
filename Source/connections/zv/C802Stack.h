// The one 802.ZV radio stack of the program: its configuration, its shared state and lock, the statistics, the
// receiver table through which the client's messages reach the sessions, its construction by the first 802.ZV
// session and its teardown.
//
// Lock order: the stack lock is taken under an 802.ZV session's protocol lock (polls, sends) and by the 802
// timer threads; nothing that holds the stack lock waits for the network or sleeps.
#pragma once

#include <cstdint>
#include <mutex>

#include "connections/RmanAPI_Receiver.h"
#include "foundation/osl/oslLockOrder.h"
#include "foundation/osl/oslPowerMessageManager.h"
#include "foundation/util/oslStatus.h"

class Cellular802Timer;
class Cell802ReTx;
class Cell802Socket;
class Retransmission;
namespace zv {
class CellularClient;
class CellClientInterface;
}  // namespace zv

struct Cell802Config {
    uint32_t ndisLink = 0;
    uint32_t autoid = 0;
    uint32_t radioAddress = 0;
    uint32_t startRtt = 0;
    uint32_t protocolType = 0;
    uint32_t group = 0;  // network byte order
    uint32_t port = 0;
};

oslStatus ReadCellularConfig(Cell802Config* config);

struct Cell802Statistics {
    uint8_t baseMac[6] = {};
    uint8_t terminalMac[6] = {};
    uint8_t bootnum[2] = {};
    uint16_t bt = 0, xm = 0, xi = 0, xr = 0, xa = 0, rm = 0, ra = 0, rb = 0;
    // Frames that failed the checks and were dropped.
    uint16_t bad = 0;
    char text[512] = {};
};

struct C802Stack {
    oslOrderedRecursiveMutex lock{OSL_LOCK_ZV_STACK, "802.ZV stack"};
    Cellular802Timer* timer = nullptr;  // the timer service, by its interface (the stack makes an oslCellular802Timer)
    zv::CellClientInterface* cci = nullptr;
    RmanAPI_Receiver* receivers[16] = {};
    Cell802Statistics* stats = nullptr;
    bool linkUp = false;
    Cell802ReTx* retx = nullptr;
    Retransmission* retransmission = nullptr;
    zv::CellularClient* client = nullptr;
    uint16_t protocolType = 0;
    bool initialised = false;
    char typeName[16] = {};
    Cell802Socket* linkSocket = nullptr;
    Cell802Config config;
};

C802Stack& Cell802State();

// Builds the stack unless it is built. 0, or the failing step's code (nothing is left half built).
oslStatus InitCellularStack();
void ShutdownCellularStack();

// The statistics text; 17 (and an empty buffer) while the stack is not built.
oslStatus Cell802StatisticsText(char* buffer, int size);
void Cell802ResetStatistics();
oslStatus Cell802SessionStatus(int slot, char* buffer, int size);
// The device resumed: the link is reset and initialised again.
void Cell802PowerResume();
const char* Cell802TypeName(int type);

// Reacts to the device resuming from suspend. The front end creates it at start-up and deletes it at
// shut-down, which tears the stack down.
class C802StackObject : public oslPowerMessageManager::Receiver {
public:
    C802StackObject();
    ~C802StackObject() override;
    oslStatus Resume() override;
    oslStatus ConfigResult() const { return m_config; }
    oslStatus RegisterResult() const { return m_registered; }

private:
    oslStatus m_config = OSL_ERROR;
    oslStatus m_registered = OSL_ERROR;
};

oslStatus CreateC802StackObject();
void DestroyC802StackObject();
