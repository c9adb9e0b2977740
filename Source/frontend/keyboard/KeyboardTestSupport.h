// For the keyboard test programs: a receiver that takes every key and touch at once, in order, and the
// keyboard manager created fresh for one test.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "foundation/osl/Messages.h"
#include "frontend/keyboard/KeyboardMgr.h"

namespace keytest {

class RecordingReceiver : public KeyMsg::Receiver, public TouchMsg::Receiver {
public:
    // refuse: the QueueMsg result for every message (0 takes it).
    explicit RecordingReceiver(oslStatus refuse = OSL_OK) : m_refuse(refuse) {}

    oslStatus QueueMsg(oslMessage* msg) override
    {
        if (m_refuse != OSL_OK)
            return m_refuse;
        return msg->Dispatch();
    }
    oslStatus Handle(KeyMsg* msg) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_keys.push_back(msg->GetKey());
        delete msg;
        return OSL_OK;
    }
    oslStatus Handle(TouchMsg* msg) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_touches.emplace_back(msg->GetX(), msg->GetY());
        delete msg;
        return OSL_OK;
    }

    std::vector<uint16_t> Keys()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_keys;
    }
    std::vector<std::pair<int32_t, int32_t>> Touches()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_touches;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_keys.clear();
        m_touches.clear();
    }

private:
    oslStatus m_refuse;
    std::mutex m_lock;
    std::vector<uint16_t> m_keys;
    std::vector<std::pair<int32_t, int32_t>> m_touches;
};

// A keyboard manager of its own for one test, deleted at the end.
class FreshManager {
public:
    FreshManager()
    {
        delete KeyboardMgr::Peek();
        oslStatus status = OSL_ERROR;
        m_manager = KeyboardMgr::GetInstance(&status);
        EXPECT_EQ(status, OSL_OK);
    }
    ~FreshManager() { delete m_manager; }
    FreshManager(const FreshManager&) = delete;
    FreshManager& operator=(const FreshManager&) = delete;
    KeyboardMgr* operator->() const { return m_manager; }
    KeyboardMgr* get() const { return m_manager; }

private:
    KeyboardMgr* m_manager = nullptr;
};

}  // namespace keytest
