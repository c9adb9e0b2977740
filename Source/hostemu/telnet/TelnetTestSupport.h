// Helpers of the telnet engine tests: a scripted telnet host on a loopback port (it accepts connections and
// sends and reads what a test tells it, with bounded waits), and a telnet host object that records the events
// the engine hands the emulation. The control screens are plain text here (no EBCDIC) so tests read them.
#pragma once

#include "foundation/osl/oslLockOrder.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/console/Console.h"
#include "hostemu/netsock/netsock.h"
#include "hostemu/telnet/TelnetHostBase.h"
#include "hostemu/telnet/TelnetModule.h"

namespace teltest {

using Bytes = std::vector<uint8_t>;
// Every wait of these tests: generous, a condition ends it long before on any machine.
constexpr int kWaitMs = 15000;

inline Bytes B(std::initializer_list<int> v)
{
    Bytes b;
    for (int x : v)
        b.push_back(static_cast<uint8_t>(x));
    return b;
}
inline Bytes T(const char* text) { return Bytes(text, text + std::strlen(text)); }
inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline bool WaitFor(const std::function<bool()>& condition, int ms = kWaitMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A TCP listener on 127.0.0.1 and the connections it accepted. All calls come from the test thread; reads
// wait with select, bounded.
class ScriptedHost {
public:
    ScriptedHost()
    {
        netsock_startup();
        std::random_device rd;
        for (int attempt = 0; attempt < 200 && !m_listener; ++attempt) {
            uint32_t port = 20000 + rd() % 12000;
            int32_t s = 0;
            if (netsock_socket(&s, 0) != 0)
                continue;
            uint8_t address[NETSOCK_SOCKADDR_LENGTH];
            uint32_t loopback = 0, length = 0;
            netsock_inet_addr("127.0.0.1", &loopback, &length);
            if (netsock_make_sockaddr(loopback, 4, port, address, sizeof address) == 0 &&
                netsock_bind(s, address, sizeof address) == 0 && netsock_listen(s, 8) == 0) {
                m_listener = s;
                m_port = port;
            } else {
                netsock_close(s);
            }
        }
    }
    ~ScriptedHost()
    {
        for (int32_t c : m_connections)
            if (c)
                netsock_close(c);
        if (m_listener)
            netsock_close(m_listener);
    }
    uint32_t Port() const { return m_port; }
    bool Listening() const { return m_listener != 0; }

    // Waits for the next connection; its index, or -1.
    int Accept(int ms = kWaitMs)
    {
        if (!Readable(m_listener, ms))
            return -1;
        uint8_t peer[NETSOCK_SOCKADDR_LENGTH];
        uint32_t length = sizeof peer;
        int32_t c = 0;
        if (netsock_accept(m_listener, peer, &length, &c) != 0 || c == 0)
            return -1;
        m_connections.push_back(c);
        m_received.emplace_back();
        return static_cast<int>(m_connections.size()) - 1;
    }
    bool Send(int connection, const Bytes& bytes)
    {
        uint32_t done = 0;
        while (done < bytes.size()) {
            uint32_t sent = 0;
            if (netsock_send(m_connections[connection], bytes.data() + done,
                             static_cast<uint32_t>(bytes.size()) - done, 0, &sent) != 0)
                return false;
            done += sent;
        }
        return true;
    }
    // Reads until the bytes received (since the last Take) end with / contain `what`, or the wait ends.
    bool ReadUntil(int connection, const Bytes& what, int ms = kWaitMs)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!Contains(m_received[connection], what)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            if (!ReadSome(connection, static_cast<int>(left.count() < 200 ? left.count() : 200)) && m_closed)
                return false;
        }
        return true;
    }
    // Reads until at least `size` bytes were received (since the last Take), or the wait ends.
    bool ReadAtLeast(int connection, size_t size, int ms = kWaitMs)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_received[connection].size() < size) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            if (!ReadSome(connection, static_cast<int>(left.count() < 200 ? left.count() : 200)) && m_closed)
                return false;
        }
        return true;
    }
    // Reads until the peer closes; true when it did within the wait.
    bool ReadUntilClosed(int connection, int ms = kWaitMs)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        m_closed = false;
        while (!m_closed) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            ReadSome(connection, 200);
        }
        return true;
    }
    // What was received since the last Take, and forget it.
    Bytes Take(int connection)
    {
        Bytes b;
        b.swap(m_received[connection]);
        return b;
    }
    const Bytes& Received(int connection) const { return m_received[connection]; }
    void Close(int connection)
    {
        netsock_close(m_connections[connection]);
        m_connections[connection] = 0;
    }

    static bool Contains(const Bytes& hay, const Bytes& needle)
    {
        if (needle.empty())
            return true;
        for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
            if (std::memcmp(hay.data() + i, needle.data(), needle.size()) == 0)
                return true;
        return false;
    }

private:
    static bool Readable(int32_t s, int ms)
    {
        uint32_t flags = NETSOCK_READ, ready = 0;
        return netsock_select(&s, &flags, 1, static_cast<uint32_t>(ms), &ready) == 0 && ready == 1;
    }
    bool ReadSome(int connection, int ms)
    {
        int32_t c = m_connections[connection];
        if (!c || !Readable(c, ms))
            return false;
        uint8_t buffer[4096];
        uint32_t count = 0;
        if (netsock_recv(c, buffer, sizeof buffer, 0, &count) != 0 || count == 0) {
            m_closed = true;  // readable and nothing: the peer closed
            return false;
        }
        m_received[connection].insert(m_received[connection].end(), buffer, buffer + count);
        return true;
    }

    int32_t m_listener = 0;
    uint32_t m_port = 0;
    std::vector<int32_t> m_connections;
    std::vector<Bytes> m_received;
    bool m_closed = false;
};

// Collects what the engine prints.
class CaptureConsole : public Console {
public:
    oslStatus Register() override { return OSL_OK; }
    oslStatus Unregister() override { return OSL_OK; }
    bool IsRegistered() override { return true; }
    int Printf(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        int n = VPrintf(format, args);
        va_end(args);
        return n;
    }
    int VPrintf(const char* format, va_list args) override
    {
        char line[2048];
        int n = std::vsnprintf(line, sizeof line, format, args);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text += line;
        return n;
    }
    std::string Text()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text.clear();
    }

private:
    std::mutex m_mutex;
    std::string m_text;
};

struct HostEvent {
    uint16_t terminal;
    uint8_t session;
    int event;
    Bytes data;
    uint32_t status;
};

// A telnet host object as an emulation has one, recording every event. Its control screens are text:
// "[MANUAL]" or "[AUTO]", then "|IN:" input line, "|ST:" status line and "|Ln:" before text lines 4 to 14.
class RecordingHost : public TelnetHostBase {
public:
    explicit RecordingHost(uint16_t terminalBase = 0, uint32_t negotiateFirst = 0)
        : TelnetHostBase(1, 2, 3, negotiateFirst, terminalBase)
    {
        static const uint8_t window[2] = {80, 24};
        telOption& o = OptionTemplate();
        o.echo = o.sga = TELOPT_ASK;
        o.terminalTypeOpt = o.naws = TELOPT_OFFER;
        o.binary = o.eor = TELOPT_OFFER | TELOPT_ASK;
        o.windowSize = window;
        SetType("IBM-3278-2");
        Fill(m_manual, "[MANUAL]");
        Fill(m_automatic, "[AUTO]");
        SetOutput(&console);
    }
    ~RecordingHost() override { Destroy(); }

    void SetType(const char* type)
    {
        m_type = type;
        OptionTemplate().terminalType = m_type.c_str();
        OptionTemplate().tn3270e = m_type == "IBM-3278-2-E" ? (TELOPT_OFFER | TELOPT_ASK) : 0;
    }
    void Start(uint16_t count, int8_t sessions, bool controlSessions, uint32_t listenPortBase = 0)
    {
        SetupEngine(count, sessions, listenPortBase, 0, 0, 23, 0, controlSessions);
        StartNetworkThread();
    }

    // The emulation's side of an input: under the host lock, as the emulation calls in.
    oslStatus Input(uint16_t terminal, const char* text)
    {
        std::lock_guard<oslOrderedRecursiveMutex> lock(m_lock);
        return DataFromTerminal(terminal, 0, text);
    }
    oslStatus Send(uint16_t terminal, uint8_t session, const Bytes& data, const uint8_t* mask = nullptr)
    {
        std::lock_guard<oslOrderedRecursiveMutex> lock(m_lock);
        return SendToHost(ToEngine(terminal), session, data.data(), static_cast<uint32_t>(data.size()), mask);
    }
    template <typename F> auto Locked(F f)
    {
        std::lock_guard<oslOrderedRecursiveMutex> lock(m_lock);
        return f();
    }

    std::vector<HostEvent> Events()
    {
        std::lock_guard<std::mutex> lock(m_eventsMutex);
        return m_events;
    }
    void ClearEvents()
    {
        std::lock_guard<std::mutex> lock(m_eventsMutex);
        m_events.clear();
    }
    bool WaitEvent(int event, uint8_t session, int ms = kWaitMs)
    {
        return WaitFor([&] {
            for (const HostEvent& e : Events())
                if (e.event == event && e.session == session)
                    return true;
            return false;
        }, ms);
    }
    // User data of a session, all data events concatenated.
    Bytes Data(uint8_t session)
    {
        Bytes all;
        for (const HostEvent& e : Events())
            if (e.event == EVENT_DATA && e.session == session)
                all.insert(all.end(), e.data.begin(), e.data.end());
        return all;
    }
    // The last control screen shown, as text.
    std::string LastControlScreen()
    {
        std::string last;
        for (const HostEvent& e : Events())
            if (e.event == EVENT_DATA && e.session == 0)
                last.assign(e.data.begin(), e.data.end());
        return last;
    }
    // Its status line.
    std::string Status()
    {
        std::string s = LastControlScreen();
        size_t a = s.find("|ST:");
        size_t b = s.find("|L4:");
        return a == std::string::npos || b == std::string::npos ? std::string() : s.substr(a + 4, b - a - 4);
    }
    bool WaitStatus(const std::string& text, int ms = kWaitMs)
    {
        return WaitFor([&] { return Status() == text; }, ms);
    }

    std::string hostAddress = "127.0.0.1";
    bool autoConnect = true;
    CaptureConsole console;
    std::vector<std::string> lockLabels;

protected:
    void OnHostEvent(uint16_t terminal, uint8_t session, int event, const uint8_t* data, uint32_t length,
                     uint32_t status) override
    {
        std::lock_guard<std::mutex> lock(m_eventsMutex);
        m_events.push_back({terminal, session, event, data ? Bytes(data, data + length) : Bytes(), status});
    }
    void WaitUntilRunning() override {}
    const char* ConfiguredHostAddress() override { return hostAddress.c_str(); }
    bool AutoConnect() override { return autoConnect; }
    const telControlScreenTemplate* ManualTemplate() override { return &m_manual; }
    const telControlScreenTemplate* AutomaticTemplate() override { return &m_automatic; }
    bool ConvertControlText() override { return false; }
    bool TakeHostLock(const char* owner) override
    {
        ++lockTakes;
        m_lock.lock();
        if (lockLabels.size() < 64 && (lockLabels.empty() || lockLabels.back() != owner))
            lockLabels.push_back(owner);
        return true;
    }
    void GiveHostLock(const char*) override { m_lock.unlock(); }

private:
    static void Fill(telControlScreenTemplate& t, const char* title)
    {
        std::memset(&t, 0, sizeof t);
        auto piece = [&](int i, const std::string& text) {
            std::memcpy(t.pieces[i], text.data(), text.size());
            t.lengths[i] = static_cast<uint8_t>(text.size());
        };
        piece(0, title);
        piece(2, "|IN:");
        piece(3, "|ST:");
        for (int i = 4; i <= 14; ++i)
            piece(i, "|L" + std::to_string(i) + ":");
        piece(15, "|END");
    }

    std::string m_type;
    telControlScreenTemplate m_manual;
    telControlScreenTemplate m_automatic;
    oslOrderedRecursiveMutex m_lock{OSL_LOCK_HOST, "test host lock"};

public:
    std::atomic<int> lockTakes{0};  // takes of the host lock begun (a thread may be waiting in the last)
    std::mutex m_eventsMutex;
    std::vector<HostEvent> m_events;
};

}  // namespace teltest
