// A bound for a call that could loop for ever: when the guarded scope has not ended within its time, the test
// program prints what hung and ends with a failure. A thread spinning in a loop (perhaps holding a host lock)
// cannot be stopped, so ending the run is the only way a regression fails instead of hanging the suite.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class HangGuard {
public:
    HangGuard(std::string what, int ms) : m_what(std::move(what)), m_watch([this, ms] { Watch(ms); }) {}
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_finished = true;
        }
        m_changed.notify_all();
        m_watch.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    void Watch(int ms)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        if (!m_changed.wait_for(hold, std::chrono::milliseconds(ms), [this] { return m_finished; })) {
            std::fprintf(stderr, "\nFAILED: %s did not come back within %d ms\n", m_what.c_str(), ms);
            std::fflush(stderr);
            std::fflush(stdout);
            std::_Exit(3);
        }
    }

    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_finished = false;
    std::thread m_watch;  // last: it starts once the members above exist
};
