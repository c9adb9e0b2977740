// Benchmark of one 802.ZV session over the UDP link against the base station: the round trip of a short
// message and the bulk rate of an echoed stream, for several poll periods. Run it in the namespace:
//   bash Source/connections/zv/zv_netns.sh $PWD/build $PWD/build/bin/bench/olv_conn_zv_bench.exe
// Each poll takes at most one frame off the link, and the link carries one frame at a time (stop and wait), so a
// message needs about a poll per frame each way: the figures follow the poll period.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connections/RmanAPI_Receiver.h"
#include "connections/zv/C802Stack.h"
#include "connections/zv/Cell802Protocol.h"
#include "connections/zv/CellularClient.h"
#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgProperties.h"
#include "foundation/config/cfgStore.h"

namespace {

using Clock = std::chrono::steady_clock;

class Counter : public RmanAPI_Receiver {
public:
    void* ToSession(int type, void* buffer, uint32_t length) override
    {
        if (type != 'H')
            return nullptr;
        if (!buffer)
            return new uint8_t[length ? length : 1];
        std::lock_guard<std::mutex> lock(m_mutex);
        bytes += length;
        delete[] static_cast<uint8_t*>(buffer);
        return nullptr;
    }
    size_t Bytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return bytes;
    }

private:
    std::mutex m_mutex;
    size_t bytes = 0;
};

bool Put(const char* text, cfgType type, const void* value, uint32_t size)
{
    cfgKey k;
    cfg_initKey(&k);
    cfg_parseKey(&k, text);
    return cfg_put(&k, type, value, size) == OSL_OK;
}

bool Open(Cell802Protocol*& p, Counter& receiver)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        p = new Cell802Protocol(0, 1, 2, 0, &receiver);
        const auto until = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < until) {
            p->Poll();
            C802Stack& st = Cell802State();
            std::lock_guard<oslOrderedRecursiveMutex> lock(st.lock);
            const int state = st.client ? st.client->SessionState(p->SessionId()) : -1;
            if (state == zv::OPEN)
                return true;
            if (state == zv::ABORTED)
                break;
        }
        delete p;
        p = nullptr;
    }
    return false;
}

// Polls every period until the receiver holds the bytes; false after the limit.
bool Await(Cell802Protocol* p, Counter& receiver, size_t bytes, int periodMs, int limitMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
    while (receiver.Bytes() < bytes) {
        if (Clock::now() > until)
            return false;
        p->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
    }
    return true;
}

}  // namespace

int main()
{
    const uint32_t zero = 0, one = 1, port = 8888, rtt = 500;
    const uint8_t group[4] = {239, 255, 10, 10};
    if (!Put("radio.dot11.cellular802", CFG_TYPE_BOOL, &zero, 4) || !Put("udpzv.autoid", CFG_TYPE_BOOL, &one, 4) ||
        !Put("udpzv.port", CFG_TYPE_JX_UINT, &port, 4) || !Put("udpzv.startrtt", CFG_TYPE_JX_UINT, &rtt, 4) ||
        !Put("udpzv.addr", CFG_TYPE_IP, group, 4)) {
        std::printf("cannot write the 802.ZV settings\n");
        return 1;
    }
    Counter receiver;
    Cell802Protocol* p = nullptr;
    if (!Open(p, receiver)) {
        std::printf("no session: is the base station running (zv_netns.sh)?\n");
        return 1;
    }
    std::printf("%-10s %16s %16s\n", "poll (ms)", "round trip (ms)", "bulk (bytes/s)");
    for (int period : {100, 20, 5, 1}) {
        // Round trip: 10 short messages, one after the other.
        const int rounds = period >= 100 ? 5 : 10;
        const auto start = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            const size_t before = receiver.Bytes();
            p->Send("0123456789", 10, 'R');
            if (!Await(p, receiver, before + 10, period, 20000)) {
                std::printf("%-10d no echo\n", period);
                return 1;
            }
        }
        const double roundTrip =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count() / rounds;
        // Bulk: 32 messages of 1400 bytes queued at once, all echoed.
        std::vector<char> block(1400, 'b');
        const size_t before = receiver.Bytes();
        const auto bulkStart = Clock::now();
        for (int i = 0; i < 32; ++i)
            p->Send(block.data(), static_cast<int>(block.size()), 'R');
        if (!Await(p, receiver, before + 32 * block.size(), period, 120000)) {
            std::printf("%-10d bulk incomplete\n", period);
            return 1;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - bulkStart).count();
        std::printf("%-10d %16.1f %16.0f\n", period, roundTrip, 32 * block.size() / seconds);
    }
    delete p;
    ShutdownCellularStack();
    return 0;
}
