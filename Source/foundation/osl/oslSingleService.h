// The one instance of a single service (X::GetInstance) and its kept creation status. The first call creates the
// object under a lock, so two threads asking at once get the same object; later calls return it with the status
// its constructor gave, also when that was a failure, until the object is deleted. Creating the object never
// starts its thread: whoever runs the service (the start-up table, a test) calls Start.
#pragma once

#include "foundation/util/oslStatus.h"

#include <mutex>

template <class Service>
class oslSingleService {
public:
    constexpr oslSingleService() = default;
    oslSingleService(const oslSingleService&) = delete;
    oslSingleService& operator=(const oslSingleService&) = delete;

    // `make(status)` builds the object (a new with std::nothrow, so it may give null) and sets *status; it runs
    // with the lock held, so it must not ask for this same service. Without memory the status becomes 2 and the
    // next call tries again. Each creation starts from status 0, whatever an earlier, deleted instance kept.
    template <class Make>
    Service* Get(oslStatus* status, Make make)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_instance) {
            oslStatus made = OSL_OK;
            m_instance = make(&made);
            m_status = m_instance ? made : OSL_OUT_OF_MEMORY;
        }
        if (status)
            *status = m_status;
        return m_instance;
    }

    // The instance when it exists; never creates one.
    Service* Existing()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_instance;
    }

    // Called by the service's destructor: a later Get builds a new instance.
    void Forget(const Service* self)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_instance == self)
            m_instance = nullptr;
    }

private:
    std::mutex m_lock;  // guards m_instance and m_status
    Service* m_instance = nullptr;
    oslStatus m_status = OSL_OK;
};
