// Test helpers of the connection tests (included by *_test.cpp only): a recording session receiver, a loopback
// TCP peer written directly on Winsock, and settings writers.
#pragma once

#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "connections/RmanAPI_Receiver.h"
#include "connections/RmanDebug.h"
#include "connections/RmanTask.h"
#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"

namespace conntest {

// The radio manager as start-up runs it: creating the task starts no thread, so a test that opens sessions
// starts it first (a second Start of a running task changes nothing).
inline RmanTask* StartRadioManager()
{
    oslStatus status = OSL_ERROR;
    RmanTask* task = RmanTask::GetInstance(&status);
    if (task && status == OSL_OK && !task->IsRunning())
        task->Start();
    return task;
}

// A test program ends the radio manager its tests started before it exits, as start-up does: its threads
// (the poll loop, the settings watch, the debug task) must not run on while the program ends and its statics
// are destroyed (the program faulted there now and then).
class RadioManagerEnd : public ::testing::Environment {
public:
    void TearDown() override { RmanTask::DeleteInstance(); }
};
inline ::testing::Environment* const g_radioManagerEnd = ::testing::AddGlobalTestEnvironment(new RadioManagerEnd);

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// One TCP-direct frame as it travels: the head (terminal number and type), the payload with 0xFF doubled,
// then 0xFF 0xEF.
inline Bytes Frame(const std::string& head, const Bytes& payload = {})
{
    Bytes f = ToBytes(head);
    for (uint8_t b : payload) {
        f.push_back(b);
        if (b == 0xFF)
            f.push_back(0xFF);
    }
    f.push_back(0xFF);
    f.push_back(0xEF);
    return f;
}

// Stands in for a session: records every ToSession call as the two-call contract describes it.
class RecordingReceiver : public RmanAPI_Receiver {
public:
    struct Event {
        int type;
        Bytes data;
    };

    void* ToSession(int type, void* buffer, uint32_t length) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++calls;
        if (type == 'H' || type == 'B') {
            if (!buffer) {
                if (refuseBuffers)
                    return nullptr;
                pendingLength = length;
                return new uint8_t[length ? length : 1];
            }
            uint8_t* p = static_cast<uint8_t*>(buffer);
            if (length != pendingLength)
                ++contractErrors;
            events.push_back({type, Bytes(p, p + length)});
            delete[] p;
            m_cv.notify_all();
            return nullptr;
        }
        if (buffer)
            ++contractErrors;
        events.push_back({type, Bytes()});
        m_cv.notify_all();
        return nullptr;
    }

    // All 'H' (or 'B') data received so far, concatenated.
    std::string Data(int type = 'H')
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string s;
        for (const Event& e : events)
            if (e.type == type)
                s.append(e.data.begin(), e.data.end());
        return s;
    }
    int Count(int type)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const Event& e : events)
            n += e.type == type;
        return n;
    }
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return events;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        events.clear();
    }
    bool WaitForText(const std::string& text, int ms, int type = 'H')
    {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            std::string s;
            for (const Event& e : events)
                if (e.type == type)
                    s.append(e.data.begin(), e.data.end());
            if (s.find(text) != std::string::npos)
                return true;
            if (m_cv.wait_until(lock, until) == std::cv_status::timeout)
                return false;
        }
    }
    bool WaitForCount(int type, int count, int ms)
    {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            int n = 0;
            for (const Event& e : events)
                n += e.type == type;
            if (n >= count)
                return true;
            if (m_cv.wait_until(lock, until) == std::cv_status::timeout)
                return false;
        }
    }

    bool refuseBuffers = false;
    int contractErrors = 0;
    int calls = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Event> events;
    uint32_t pendingLength = 0;
};

// Stands in for a session that can stop taking host data: while closed it reports no room (the connection must
// then leave the host's output in the socket), and it keeps everything it got, in order, with the time each
// event arrived. An 'H' that arrives while it is closed is counted: a connection that respects the room sends
// none (its own prompt texts aside).
class GatedReceiver : public RmanAPI_Receiver {
public:
    void* ToSession(int type, void* buffer, uint32_t length) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (type == 'H' || type == 'B') {
            if (!buffer)
                return new uint8_t[length ? length : 1];
            uint8_t* p = static_cast<uint8_t*>(buffer);
            m_data.append(reinterpret_cast<const char*>(p), length);
            delete[] p;
            if (!m_open)
                m_whileClosed += length;
        } else {
            m_events.push_back({type, m_data.size(), Clock::now()});
        }
        m_cv.notify_all();
        return nullptr;
    }
    uint32_t HostDataRoom() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_open ? UINT32_MAX : 0;
    }
    void SetOpen(bool open)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = open;
    }
    std::string Data()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_data;
    }
    size_t Size()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_data.size();
    }
    size_t BytesWhileClosed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_whileClosed;
    }
    // Waits until the data holds text at or after `from`; its position (npos when it did not come).
    size_t WaitForText(const std::string& text, int ms, size_t from = 0)
    {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock<std::mutex> lock(m_mutex);
        size_t pos = from;
        for (;;) {
            const size_t at = m_data.find(text, pos);
            if (at != std::string::npos)
                return at;
            if (m_data.size() + 1 > pos + text.size())
                pos = m_data.size() + 1 - text.size();  // what was searched need not be searched again
            if (m_cv.wait_until(lock, until) == std::cv_status::timeout)
                return std::string::npos;
        }
    }
    // Waits for an event ('I', 'A', ...) that came after `afterBytes` bytes of data; its arrival time.
    bool WaitForEvent(int type, size_t afterBytes, int ms, Clock::time_point* at)
    {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            for (const Event& e : m_events)
                if (e.type == type && e.dataBefore >= afterBytes) {
                    *at = e.at;
                    return true;
                }
            if (m_cv.wait_until(lock, until) == std::cv_status::timeout)
                return false;
        }
    }

private:
    struct Event {
        int type;
        size_t dataBefore;  // bytes of data received before it
        Clock::time_point at;
    };
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::string m_data;
    std::vector<Event> m_events;
    bool m_open = true;
    size_t m_whileClosed = 0;
};

// What `seq 1 n` prints on a terminal: each number on a line of its own, the pty's line end CR LF.
inline std::string SeqOnTerminal(int n)
{
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += std::to_string(i) + "\r\n";
    return s;
}

// The shell at its prompt (found at offset `prompt` of the receiver's data) writes about a megabyte of `seq`
// output between two marks and exits; send(text) types into the session. Once the burst has begun the receiver
// takes nothing for a while: at most mostWhileClosed bytes still come (a receive that found room just before),
// then nothing, the rest held back in the socket. Checks that the burst then arrives whole and in order and
// returns the offset past its end mark, npos when it never came.
template <class Send>
size_t GatedSeqBurst(GatedReceiver& gated, Send send, size_t prompt, size_t mostWhileClosed)
{
    const int lines = 150000;  // 1,088,895 bytes on a terminal
    const std::string command = "echo BURST_$((1+1)); seq 1 " + std::to_string(lines) + "; echo END_$((2+2)); exit\r";
    EXPECT_EQ(send(command), OSL_OK);
    const size_t begin = gated.WaitForText("BURST_2\r\n", 10000, prompt);
    if (begin == std::string::npos) {
        ADD_FAILURE() << "no burst: " << gated.Data().substr(prompt);
        return std::string::npos;
    }
    gated.SetOpen(false);
    Sleep(300);  // what a receive that found room just before brings is delivered still
    EXPECT_LE(gated.BytesWhileClosed(), mostWhileClosed);
    const size_t held = gated.Size();
    Sleep(1500);  // the host goes on writing; the connection leaves it in the socket
    EXPECT_EQ(gated.Size(), held);
    gated.SetOpen(true);
    const size_t end = gated.WaitForText("END_4\r\n", 120000, begin);
    if (end == std::string::npos) {
        ADD_FAILURE() << "no end of the burst after " << gated.Size() << " bytes";
        return std::string::npos;
    }
    const std::string burst = gated.Data().substr(begin + 9, end - begin - 9);
    const std::string expected = SeqOnTerminal(lines);
    EXPECT_EQ(burst.size(), expected.size());
    EXPECT_TRUE(burst == expected) << "at byte "
                                   << std::mismatch(burst.begin(), burst.end(), expected.begin()).first - burst.begin();
    return end;
}

struct WinsockUser {
    WinsockUser()
    {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
    ~WinsockUser() { WSACleanup(); }
};

// A listening TCP socket on 127.0.0.1 and the one connection accepted from it.
class LoopbackPeer {
public:
    explicit LoopbackPeer(uint16_t port = 0)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        BOOL on = TRUE;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        bound = bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(m_listen, 4) == 0;
        int len = sizeof(a);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        this->port = ntohs(a.sin_port);
    }
    ~LoopbackPeer()
    {
        CloseClient();
        if (m_listen != INVALID_SOCKET)
            closesocket(m_listen);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool Accept(int ms)
    {
        fd_set r;
        FD_ZERO(&r);
        FD_SET(m_listen, &r);
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        if (select(0, &r, nullptr, nullptr, &tv) <= 0)
            return false;
        CloseClient();
        m_client = accept(m_listen, nullptr, nullptr);
        return m_client != INVALID_SOCKET;
    }
    // Drops the accepted connection with a reset (nothing of it lingers), as a host that fails hard does.
    void ResetClient()
    {
        if (m_client != INVALID_SOCKET) {
            linger lg{1, 0};
            setsockopt(m_client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lg), sizeof(lg));
        }
        CloseClient();
    }
    void CloseClient()
    {
        if (m_client != INVALID_SOCKET) {
            closesocket(m_client);
            m_client = INVALID_SOCKET;
        }
    }
    bool Write(const Bytes& b)
    {
        size_t done = 0;
        while (done < b.size()) {
            int n = send(m_client, reinterpret_cast<const char*>(b.data()) + done, static_cast<int>(b.size() - done), 0);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads until at least want bytes are buffered or the time is up; returns what was read (and keeps it).
    Bytes ReadAtLeast(size_t want, int ms)
    {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (m_pending.size() < want && Clock::now() < until) {
            fd_set r;
            FD_ZERO(&r);
            FD_SET(m_client, &r);
            timeval tv{0, 20000};
            if (select(0, &r, nullptr, nullptr, &tv) > 0) {
                char buf[4096];
                int n = recv(m_client, buf, sizeof(buf), 0);
                if (n <= 0)
                    break;
                m_pending.insert(m_pending.end(), buf, buf + n);
                chunks.push_back(static_cast<size_t>(n));
            }
        }
        return m_pending;
    }
    // Takes one frame (up to and including 0xFF 0xEF, with 0xFF 0xFF kept as is) from what was read.
    bool TakeFrame(Bytes* frame, int ms)
    {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            for (size_t i = 0; i + 1 < m_pending.size(); ++i) {
                if (m_pending[i] == 0xFF) {
                    if (m_pending[i + 1] == 0xEF) {
                        frame->assign(m_pending.begin(), m_pending.begin() + i + 2);
                        m_pending.erase(m_pending.begin(), m_pending.begin() + i + 2);
                        return true;
                    }
                    ++i;  // escaped byte pair
                }
            }
            if (Clock::now() >= until)
                return false;
            size_t had = m_pending.size();
            ReadAtLeast(had + 1, 50);
        }
    }
    void Drop() { m_pending.clear(); chunks.clear(); }

    bool bound = false;
    uint16_t port = 0;
    std::vector<size_t> chunks;

private:
    SOCKET m_listen = INVALID_SOCKET;
    SOCKET m_client = INVALID_SOCKET;
    Bytes m_pending;
};

inline cfgKey Key(const char* format, va_list args)
{
    char text[128];
    std::vsnprintf(text, sizeof(text), format, args);
    cfgKey key;
    cfg_initKey(&key);
    cfg_parseKey(&key, text);
    return key;
}
inline oslStatus PutInt(int32_t v, const char* format, ...)
{
    va_list a;
    va_start(a, format);
    cfgKey k = Key(format, a);
    va_end(a);
    oslStatus r = cfg_putInt(&k, v);
    if (r == OSL_BAD_DATA_TYPE && v >= 0)
        r = cfg_putUint(&k, static_cast<uint32_t>(v));  // jx_uint settings
    return r;
}
inline oslStatus PutBool(bool v, const char* format, ...)
{
    va_list a;
    va_start(a, format);
    cfgKey k = Key(format, a);
    va_end(a);
    return cfg_putBool(&k, v ? 1 : 0);
}
inline oslStatus PutString(const char* v, const char* format, ...)
{
    va_list a;
    va_start(a, format);
    cfgKey k = Key(format, a);
    va_end(a);
    return cfg_putString(&k, v);
}

// Collects the radio manager's debug output while it lives.
class TraceRecorder {
public:
    TraceRecorder()
    {
        Active() = this;
        RmanDebug::SetPrintHook(&TraceRecorder::Hook);
    }
    ~TraceRecorder()
    {
        RmanDebug::SetPrintHook(nullptr);
        Active() = nullptr;
    }
    std::string Text()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return m_text;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        m_text.clear();
    }

private:
    static TraceRecorder*& Active()
    {
        static TraceRecorder* p = nullptr;
        return p;
    }
    static std::mutex& Mutex()
    {
        static std::mutex m;
        return m;
    }
    static void Hook(const char* text)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        if (Active())
            Active()->m_text += text;
    }
    std::string m_text;
};

}  // namespace conntest
