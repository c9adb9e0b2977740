// For the presentation manager's tests: a console port that keeps what the console prints, settings written
// through the store, and a small session task that runs its own queue and keeps the input it was given.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/osl/Messages.h"
#include "foundation/osl/oslReceiver.h"
#include "foundation/osl/oslThread.h"
#include "foundation/serial/oslSerialPort.h"
#include "foundation/charmap/WStr.h"
#include "foundation/util/ByteBuffer.h"

namespace pmgrtest {

// Waits until the condition holds, checking every 10 ms, at most `ms` milliseconds; true when it held. Used to
// wait for work of other threads, never to measure it.
inline bool WaitFor(const std::function<bool()>& condition, int ms = 10000)
{
    for (int waited = 0; waited < ms; waited += 10) {
        if (condition())
            return true;
        Sleep(10);
    }
    return condition();
}

inline cfgKey Key(const char* text)
{
    cfgKey key;
    cfg_parseKey(&key, text);
    return key;
}

inline void PutUint(const char* key, uint32_t value)
{
    cfgKey k = Key(key);
    ASSERT_EQ(cfg_putUint(&k, value), OSL_OK) << key;
}

inline void PutBool(const char* key, bool value)
{
    cfgKey k = Key(key);
    ASSERT_EQ(cfg_putBool(&k, value ? 1 : 0), OSL_OK) << key;
}

inline void PutText(const char* key, const char* value)
{
    cfgKey k = Key(key);
    ASSERT_EQ(cfg_putString(&k, value), OSL_OK) << key;
}

inline void PutUniText(const char* key, const char* value)
{
    cfgKey k = Key(key);
    ByteBuffer* text = WStr_FromAscii(nullptr, value);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(cfg_putUniString(&k, text), OSL_OK) << key;
    ByteBuffer_Free(text);
}

// A session as the manager sees one: a task with its own queue and thread that takes window commands, keys,
// touches, scans and serial input, and keeps them in arrival order.
class RecordingSession : public oslThread,
                         public oslReceiver,
                         public ShutdownMsg::Receiver,
                         public WindowingMsg::Receiver,
                         public KeyMsg::Receiver,
                         public TouchMsg::Receiver,
                         public ScannerMsg::Receiver,
                         public SerialInputMsg::Receiver {
public:
    struct Command {
        int32_t command, x, y, width, height;
        bool operator==(const Command&) const = default;
    };

    // Live sessions: a message queued to a session that is no longer alive is a fault the tests look for.
    static std::atomic<int>& LateMessages()
    {
        static std::atomic<int> count{0};
        return count;
    }

    explicit RecordingSession(oslStatus* status) : oslThread(PriorityNormal, 0, "RecordingSession"), oslReceiver(status)
    {
        m_alive = kAlive;
    }
    ~RecordingSession() override
    {
        End();
        m_alive = 0;
    }

    // The memory of a deleted session is kept: a message sent to it afterwards meets a dead object (and stops
    // the test) instead of memory that someone else may already use.
    static void operator delete(void*) {}

    oslStatus Start() override { return StartTask(&m_stop); }
    oslStatus End() override { return EndTask(this); }
    uint32_t Main() override
    {
        while (!m_stop)
            ProcessNextMsg();
        return 0;
    }

    oslStatus QueueMsg(oslMessage* msg) override
    {
        if (m_alive != kAlive) {
            ++LateMessages();
            return OSL_MESSAGE_UNDELIVERABLE;
        }
        return oslReceiver::QueueMsg(msg);
    }
    oslStatus Handle(ShutdownMsg* msg) override
    {
        m_stop = true;
        delete msg;
        return OSL_OK;
    }
    oslStatus Handle(WindowingMsg* msg) override
    {
        Record([&] { m_commands.push_back({msg->GetCommand(), msg->GetX(), msg->GetY(), msg->GetWidth(), msg->GetHeight()}); });
        delete msg;
        return OSL_OK;
    }
    oslStatus Handle(KeyMsg* msg) override
    {
        Record([&] { m_keys.push_back(msg->GetKey()); });
        delete msg;
        return OSL_OK;
    }
    oslStatus Handle(TouchMsg* msg) override
    {
        Record([&] { ++m_touches; });
        delete msg;
        return OSL_OK;
    }
    oslStatus Handle(ScannerMsg* msg) override
    {
        Record([&] { ++m_scans; });
        delete msg;
        return OSL_OK;
    }
    oslStatus Handle(SerialInputMsg* msg) override
    {
        Record([&] { ++m_serial; });
        delete msg;
        return OSL_OK;
    }

    // Password mode or a hidden field, as a session window reports it.
    void SetSecretInput(bool on) { m_secretInput = on; }
    bool IsSecretInput() const { return m_secretInput; }

    // Waits until every message queued so far has been handled.
    void Drain()
    {
        WaitFor([&] { return GetMsgCount() == 0; });
        // The last message taken may still be in its handler: one more round through the queue settles it.
        auto* marker = new WindowingMsg(-1);
        if (marker->Send(static_cast<WindowingMsg::Receiver*>(this)) != OSL_OK) {
            delete marker;
            return;
        }
        WaitFor([&] {
            std::lock_guard<std::mutex> hold(m_lock);
            return !m_commands.empty() && m_commands.back().command == -1;
        });
        std::lock_guard<std::mutex> hold(m_lock);
        m_commands.pop_back();
    }
    std::vector<Command> Commands()
    {
        Drain();
        std::lock_guard<std::mutex> hold(m_lock);
        return m_commands;
    }
    std::vector<uint16_t> Keys()
    {
        Drain();
        std::lock_guard<std::mutex> hold(m_lock);
        return m_keys;
    }
    int Touches() { Drain(); std::lock_guard<std::mutex> hold(m_lock); return m_touches; }
    int Scans() { Drain(); std::lock_guard<std::mutex> hold(m_lock); return m_scans; }
    int SerialInputs() { Drain(); std::lock_guard<std::mutex> hold(m_lock); return m_serial; }
    void Forget()
    {
        Drain();
        std::lock_guard<std::mutex> hold(m_lock);
        m_commands.clear();
        m_keys.clear();
        m_touches = m_scans = m_serial = 0;
    }

private:
    static constexpr uint32_t kAlive = 0x5E55104E;
    template <class F>
    void Record(F f)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        f();
    }

    std::atomic<uint32_t> m_alive{0};
    bool m_stop = true;
    std::atomic<bool> m_secretInput{false};
    std::mutex m_lock;
    std::vector<Command> m_commands;
    std::vector<uint16_t> m_keys;
    int m_touches = 0, m_scans = 0, m_serial = 0;
};

}  // namespace pmgrtest
