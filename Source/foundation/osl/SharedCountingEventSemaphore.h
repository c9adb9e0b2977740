// Event semaphore that wakes every waiter until its count is taken; used by the timed-event threads.
#pragma once

#include "foundation/util/oslStatus.h"

#include <cstdint>

class CountingEventSemaphoreIntf {
public:
    virtual ~CountingEventSemaphoreIntf() = default;
    virtual bool IsValid() = 0;
    virtual uint32_t GetLastError() = 0;
    virtual const char* GetErrorText() = 0;
    virtual oslStatus Signal() = 0;
    // 0 with the count (then cleared) when it was positive; 1 otherwise, the out-parameter untouched.
    virtual oslStatus TakeCount(int32_t* count) = 0;
    virtual oslStatus Reset() = 0;
    // Waits up to ms (0xFFFFFFFF: no limit); 0 when signalled, 1 otherwise.
    virtual oslStatus Wait(uint32_t ms) = 0;
};

class SharedCountingEventSemaphore : public CountingEventSemaphoreIntf {
public:
    explicit SharedCountingEventSemaphore(bool initiallySignalled);
    ~SharedCountingEventSemaphore() override;
    SharedCountingEventSemaphore(const SharedCountingEventSemaphore&) = delete;
    SharedCountingEventSemaphore& operator=(const SharedCountingEventSemaphore&) = delete;

    bool IsValid() override { return m_event != nullptr; }
    uint32_t GetLastError() override { return m_lastError; }
    const char* GetErrorText() override;
    oslStatus Signal() override;
    oslStatus TakeCount(int32_t* count) override;
    oslStatus Reset() override;
    oslStatus Wait(uint32_t ms) override;

private:
    void* m_event;        // manual-reset event
    void* m_mutex;        // Win32 mutex over the count and the event's state
    int32_t* m_countPtr;  // set to &m_count once the event exists
    int32_t m_count;
    uint32_t m_lastError;
    char* m_errorText;  // 257 bytes
};
