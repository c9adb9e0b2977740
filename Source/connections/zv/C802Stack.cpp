/*
 * Keeps the program's single 802.ZV stack: builds its layers, hands received messages to sessions,
 * reports statistics and tears everything down. CreateC802StackObject reads the configuration and
 * registers for power messages; the layers themselves come later, from InitCellularStack. The
 * client then passes its records to Deliver, which finds the session in the receiver table by
 * slot. The state lives in g_stack, whose lock the build, the statistics and the power resume
 * take. Shutdown ends the timer threads before it frees the layers they reach.
 */
#include "connections/zv/C802Stack.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "connections/RmanConfig.h"
#include "connections/RmanDebug.h"
#include "connections/zv/Cell802Frame.h"
#include "connections/zv/Cell802ReTx.h"
#include "connections/zv/Cell802Socket.h"
#include "connections/zv/CellClientInterface.h"
#include "connections/zv/CellularClient.h"
#include "connections/zv/Cellular802Timer.h"
#include "connections/zv/Retransmission.h"
#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgProperties.h"
#include "foundation/config/cfgStore.h"
#include "foundation/osl/oslPlatform.h"

#define ZLOG(level, ...) RmanLog(RMAN_MOD_CELLULAR802, level, __VA_ARGS__)

using namespace zv;

namespace {
C802Stack g_stack;
C802StackObject* g_object = nullptr;

// Joins root and word into one key, so "udpzv" and "port" read "udpzv.port". A key that cannot be
// read gives 0, which callers cannot tell from a configured 0.
uint32_t ReadUint(const char* root, const char* word)
{
    char key[48];
    std::snprintf(key, sizeof(key), "%s.%s", root, word);
    int32_t v = 0;
    if (RmanCfg_GetInt(key, &v) != OSL_OK)
        return 0;
    return static_cast<uint32_t>(v);
}

int Deliver(const DeliveryRecord& r)
{
    RmanAPI_Receiver* receiver = r.slot < 16 ? g_stack.receivers[r.slot] : nullptr;
    if (!receiver)
        return 3;
    void* buffer = receiver->ToSession(r.type, nullptr, r.size);
    if (buffer) {
        // A record without data skips the copy but still makes the second call, so a bare message
        // type reaches the session.
        if (r.size && r.data)
            std::memcpy(buffer, r.data, r.size);
        receiver->ToSession(r.type, buffer, r.size);
    }
    return 0;
}
}  // namespace

C802Stack& Cell802State() { return g_stack; }

oslStatus ReadCellularConfig(Cell802Config* c)
{
    if (!c)
        return OSL_BAD_PARAMETER;
    *c = Cell802Config();
    bool ndis = false;
    // The one mandatory key: its failure is returned. The keys read after it are optional and
    // leave their fields at the defaults set above.
    oslStatus r = RmanCfg_GetBool("radio.dot11.cellular802", &ndis);
    if (r != OSL_OK)
        return r;
    c->ndisLink = ndis;
    // The link kind picks the key family for the common settings; group address and port are read
    // for the UDP link alone.
    const char* root = ndis ? "cellular802" : "udpzv";
    if (!ndis) {
        cfgKey key;
        cfg_initKey(&key);
        cfg_parseKey(&key, "udpzv.addr");
        uint8_t bytes[4] = {};
        void* p = bytes;
        if (cfg_get(&key, CFG_TYPE_IP, &p, 4) == OSL_OK)
            std::memcpy(&c->group, bytes, 4);  // the four bytes in wire order
        c->port = ReadUint("udpzv", "port");
    }
    char key[48];
    std::snprintf(key, sizeof(key), "%s.autoid", root);
    bool autoid = false;
    if (RmanCfg_GetBool(key, &autoid) == OSL_OK)
        c->autoid = autoid;
    c->radioAddress = ReadUint(root, "radioaddr");
    c->startRtt = ReadUint(root, "startrtt");
    c->protocolType = ReadUint(root, "protocoltype");
    return OSL_OK;
}

oslStatus InitCellularStack()
{
    C802Stack& st = g_stack;
    std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
    // A repeated call on a built stack changes nothing and succeeds.
    if (st.initialised)
        return OSL_OK;
    if (ReadCellularConfig(&st.config) != OSL_OK) {
        ZLOG(1, "C> Cannot obtain 802.ZV configuration\n");
        return OSL_NOT_CONFIGURED;
    }
    // Narrowed to the 16 bits of an Ethernet type: a configured 2457 becomes 0x0999.
    st.protocolType = static_cast<uint16_t>(st.config.protocolType);
    st.timer = oslCellular802Timer::Create();
    if (!st.timer) {
        ZLOG(1, "C> Cannot create timer class\n");
        return OSL_OUT_OF_MEMORY;
    }
    st.timer->Init(3);
    const char* failure = nullptr;
    // The allocation steps up to the retransmission object rely on this value. Its Init overwrites
    // result, with OSL_OK on success, so the allocations after it must set the code again.
    oslStatus result = OSL_OUT_OF_MEMORY;
    // Runs once; the loop exists so that a failing step can break to the common cleanup with its
    // message in failure.
    do {
        st.client = st.config.autoid ? new (std::nothrow) AutoCellularClient() : new (std::nothrow) CellularClient();
        if (!st.client) {
            failure = "C> Cannot allocate cellular client";
            break;
        }
        st.client->SetModel(osl_GetDeviceModel());
        st.client->SetTimer(st.timer);
        if (st.client->SetDeliverCallback(&Deliver) != 0) {
            failure = "C> Cannot connect to cellular client.";
            break;
        }
        st.cci = new (std::nothrow) CellClientInterface();
        if (!st.cci) {
            failure = "C> Cannot allocate cellular client interface.";
            break;
        }
        if (st.cci->Init(static_cast<uint16_t>(st.config.radioAddress)) != 0) {
            failure = "C> Cannot initialize cellular client interface.";
            result = OSL_ERROR;
            break;
        }
        st.retransmission = new (std::nothrow) Retransmission();
        if (!st.retransmission) {
            failure = "C> Cannot allocate retransmission object.";
            break;
        }
        if ((result = static_cast<oslStatus>(st.retransmission->Init())) != OSL_OK) {
            failure = "C> Cannot initialize retransmission interface.";
            break;
        }
        st.stats = new (std::nothrow) Cell802Statistics();
        if (!st.stats) {
            failure = "C> Cannot allocate statistics object.";
            result = OSL_OUT_OF_MEMORY;
            break;
        }
        // The retransmission calculator has to match the link chosen by the configuration.
        if (st.config.ndisLink)
            st.retx = new (std::nothrow) Cell802ReTx_802ZV();
        else
            st.retx = new (std::nothrow) Cell802ReTx_UDPZV();
        if (!st.retx) {
            failure = "C> Cannot allocate retransmission calculator object.";
            result = OSL_OUT_OF_MEMORY;
            break;
        }
        st.retx->Reset(st.config.startRtt);
    } while (false);
    if (failure) {
        ZLOG(1, "%s\n", failure);
        ShutdownCellularStack();
        // Guards against reporting success for a failed build.
        return result == OSL_OK ? OSL_ERROR : result;
    }
    // Set last, after every layer exists, since Cell802StatisticsText takes this flag as leave to
    // read them.
    st.initialised = true;
    return OSL_OK;
}

// Works on a partly built or empty stack too, as the deletes accept null. It takes the lock twice:
// first to detach the timer, then, once the timer threads were told to end, to free and clear the
// rest.
void ShutdownCellularStack()
{
    C802Stack& st = g_stack;
    oslCellular802Timer* timer;
    {
        std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
        // Only InitCellularStack sets the timer, always with the service it made.
        timer = static_cast<oslCellular802Timer*>(st.timer);
        // Both references to the timer go under the lock, so the client cannot reach the service
        // while it is being ended.
        st.timer = nullptr;
        if (st.client)
            st.client->SetTimer(nullptr);
    }
    // The slot threads take the stack lock: they are stopped without it. A slot thread that does not end keeps
    // the timer service and the layers its target reaches: they are left in memory, not freed under it.
    const bool ended = !timer || timer->End();
    if (ended)
        delete timer;
    std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
    if (ended) {
        delete st.retx;
        delete st.retransmission;
        delete st.cci;
        delete st.client;
        delete st.stats;
    } else {
        ZLOG(1, "C>An 802 timer thread did not end: the stack's layers are left in memory\n");
    }
    // Cleared whether or not the layers were freed, so that a later InitCellularStack starts from
    // nothing.
    st.retx = nullptr;
    st.retransmission = nullptr;
    // The link socket is forgotten here, not deleted.
    st.linkSocket = nullptr;
    st.cci = nullptr;
    st.client = nullptr;
    st.stats = nullptr;
    st.linkUp = false;
    st.initialised = false;
    // With the table empty, Deliver answers 3 for any slot.
    std::memset(st.receivers, 0, sizeof(st.receivers));
}

const char* Cell802TypeName(int type)
{
    static const char* const names[] = {"Ctrl", "VORN", "ANSI", "Trans.", "ether", "Socket", "SNMP", "RFModem"};
    if (type >= 0 && type < 8)
        return names[type];
    // A type outside 0 to 7 is written as its number, 9 as "(9)", into a buffer shared by the
    // whole stack. The text lasts until the next such call, so use it at once.
    std::snprintf(g_stack.typeName, sizeof(g_stack.typeName), "(%i)", type);
    return g_stack.typeName;
}

oslStatus Cell802StatisticsText(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return OSL_BAD_PARAMETER;
    C802Stack& st = g_stack;
    std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
    if (!st.initialised || !st.stats) {
        buffer[0] = 0;
        return OSL_SERVICE_UNAVAILABLE;
    }
    Cell802Statistics& s = *st.stats;
    const uint8_t* b = s.baseMac;
    const uint8_t* t = s.terminalMac;
    int n = std::snprintf(s.text, sizeof(s.text),
                          "AP/Controller MAC  %02X:%02X:%02X:%02X:%02X:%02X\r\nTerminal MAC  "
                          "%02X:%02X:%02X:%02X:%02X:%02X\r\nbootnum: %02x%02x\r\nrm %5u xm %5u\r\nrb %5u xi "
                          "%5u\r\nra %5u xa %5u\r\nbt %5u xr %5u\r\nrt(avg/lst) %5u:%5u\r\n",
                          b[0], b[1], b[2], b[3], b[4], b[5], t[0], t[1], t[2], t[3], t[4], t[5], s.bootnum[0],
                          s.bootnum[1], s.rm, s.xm, s.rb, s.xi, s.ra, s.xa, s.bt, s.xr, st.retx ? st.retx->Srtt() : 0,
                          st.retx ? st.retx->LastSample() : 0);
    // Here n counts the characters wanted, not those stored. With n at 500, a line of 30 stores 11
    // and a null and moves n to 530; later calls then see n past the 512 bytes and write nothing.
    auto append = [&](const char* format, auto... args) {
        if (n >= 0 && n < static_cast<int>(sizeof(s.text)))
            n += std::snprintf(s.text + n, sizeof(s.text) - static_cast<size_t>(n), format, args...);
    };
    append("\r\nRadio Address %d", st.client ? st.client->RadioAddress() : 0);
    bool open = false;
    uint16_t terminal = 0;
    uint8_t type = 0;
    if (st.client && st.client->FirstSession(&open, &terminal, &type)) {
        do {
            // Closed sessions and those numbered 0xFFFF are left out. The number is padded to four
            // places, so 101 prints as "ANSI Tnum  101".
            if (open && terminal != 0xFFFF)
                append("\r\n%s Tnum %4d", Cell802TypeName(type), static_cast<int>(terminal));
        } while (st.client->NextSession(&open, &terminal, &type));
    }
    // Measured afresh because n can exceed what was stored.
    const int used = static_cast<int>(std::strlen(s.text));
    ZLOG(15, "GetProtocolStats buf use local=%d/%d bytes ext=%d/%d bytes", used, 512, used, size);
    // Leaves room for the null: 300 characters into a buffer of 128 copy 127. A shortened text
    // still returns OSL_OK.
    const int copy = used < size - 1 ? used : size - 1;
    std::memcpy(buffer, s.text, static_cast<size_t>(copy));
    buffer[copy] = 0;
    return OSL_OK;
}

void Cell802ResetStatistics()
{
    std::lock_guard<oslOrderedRecursiveMutex> lock(g_stack.lock);
    // Assigning a fresh object clears the MAC addresses and boot number along with the counters.
    // The round-trip times are kept by the calculator, not here, and survive.
    if (g_stack.stats)
        *g_stack.stats = Cell802Statistics();
}

oslStatus Cell802SessionStatus(int slot, char* buffer, int size)
{
    std::lock_guard<oslOrderedRecursiveMutex> lock(g_stack.lock);
    // Without a client there is no session to describe; otherwise the client's own code is passed
    // on.
    if (!g_stack.client)
        return OSL_SERVICE_UNAVAILABLE;
    return static_cast<oslStatus>(g_stack.client->DumpSession(buffer, size, slot));
}

void Cell802PowerResume()
{
    C802Stack& st = g_stack;
    std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
    if (!st.cci)
        return;
    // The same road as a link reset: beacon timer stopped, link down, retransmission reset, the client told.
    st.cci->Reset();
}

C802StackObject::C802StackObject()
{
    std::memset(g_stack.receivers, 0, sizeof(g_stack.receivers));
    g_stack.linkUp = false;
    // A constructor cannot return a status, so both results are kept for CreateC802StackObject.
    // Without a configuration no registration is tried.
    m_config = ReadCellularConfig(&g_stack.config);
    if (m_config != OSL_OK) {
        ZLOG(1, "C> Cannot obtain 802.ZV configuration\n");
        return;
    }
    g_stack.protocolType = static_cast<uint16_t>(g_stack.config.protocolType);
    m_registered = Register();
}

C802StackObject::~C802StackObject()
{
    // Each step is undone only if it succeeded, and registration, made last, goes first.
    if (m_registered == OSL_OK)
        Unregister();
    if (m_config == OSL_OK)
        ShutdownCellularStack();
}

oslStatus C802StackObject::Resume()
{
    Cell802PowerResume();
    return OSL_OK;
}

oslStatus CreateC802StackObject()
{
    // There is one stack, so a second object is refused until the first is destroyed.
    if (g_object)
        return OSL_REACHED_LIMIT;
    g_object = new (std::nothrow) C802StackObject();
    if (!g_object)
        return OSL_OUT_OF_MEMORY;
    // The configuration result is asked first: when it failed, the registration result is just its
    // initial OSL_ERROR and would hide the cause.
    const oslStatus r = g_object->ConfigResult() != OSL_OK ? g_object->ConfigResult() : g_object->RegisterResult();
    if (r != OSL_OK) {
        delete g_object;
        g_object = nullptr;
        return r;
    }
    return OSL_OK;
}

void DestroyC802StackObject()
{
    // Harmless when nothing was created. Clearing the pointer lets a later create succeed.
    delete g_object;
    g_object = nullptr;
}
