#include "foundation/osl/oslTimer.h"

#include <mutex>
#include <new>
#include <unordered_map>

namespace {
// Live timers by address, with the serial of the timer living there now. An expiry message looks its timer
// up here before it ever follows the pointer.
struct TimerRegistry {
    std::mutex lock;
    std::unordered_map<const oslTimer*, uint32_t> live;
};

TimerRegistry& Registry()
{
    static TimerRegistry registry;
    return registry;
}

std::atomic<uint32_t> g_nextSerial{1};
}  // namespace

oslStatus oslTimer::TimeoutMsg::Receiver::Handle(TimeoutMsg* msg)
{
    oslTimer* timer = msg ? msg->GetTimer() : nullptr;
    delete msg;
    // The receiving thread owns the timer and deletes it only on this thread, so it is alive for the call.
    return timer ? timer->Expired() : OSL_NOT_FOUND;
}

oslTimer::TimeoutMsg::TimeoutMsg(oslTimer* timer)
    : m_timer(timer), m_receiver(nullptr), m_serial(timer ? timer->GetSerial() : 0), m_run(timer ? timer->CurrentRun() : 0)
{
}

oslTimer::TimeoutMsg::TimeoutMsg(oslTimer* timer, uint32_t run)
    : m_timer(timer), m_receiver(nullptr), m_serial(timer ? timer->GetSerial() : 0), m_run(run)
{
}

oslStatus oslTimer::TimeoutMsg::Send(Receiver* receiver)
{
    if (receiver == nullptr)
        return OSL_BAD_PARAMETER;
    m_receiver = receiver;
    return receiver->QueueMsg(this);
}

oslStatus oslTimer::TimeoutMsg::Dispatch()
{
    if (m_receiver == nullptr) {
        delete this;
        return OSL_SOFTWARE_ERROR;
    }
    return m_receiver->Handle(this);
}

oslTimer* oslTimer::TimeoutMsg::GetTimer() const
{
    if (m_timer == nullptr)
        return nullptr;
    TimerRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.lock);
    auto found = registry.live.find(m_timer);
    if (found == registry.live.end() || found->second != m_serial)
        return nullptr;  // deleted, or another timer now lives at this address
    // Safe to read: a timer leaves the registry (under this lock) before its memory goes.
    if (m_timer->CurrentRun() != m_run)
        return nullptr;  // an expiry of a run that was stopped since
    return m_timer;
}

oslTimer::oslTimer(oslStatus* status, TimeoutMsg::Receiver* receiver, int32_t mode, uint32_t periodMs)
    : m_control(nullptr), m_period(periodMs), m_mode(mode), m_receiver(receiver), m_serial(g_nextSerial.fetch_add(1)),
      m_run(0)
{
    {
        TimerRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.lock);
        registry.live[this] = m_serial;
    }
    oslStatus result = OSL_OK;
    m_control = TimerControl::Create(&result, this);
    if (status != nullptr)
        *status = result;
}

oslTimer::~oslTimer()
{
    {
        TimerRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.lock);
        registry.live.erase(this);
    }
    delete m_control;
}

oslStatus oslTimer::Expired()
{
    return OSL_NOT_SUPPORTED;
}

oslStatus oslTimer::Start()
{
    return m_control ? m_control->Start() : OSL_OUT_OF_MEMORY;
}

oslStatus oslTimer::Stop()
{
    return m_control ? m_control->Stop() : OSL_TIMED_OUT;
}

bool oslTimer::IsRunning()
{
    return m_control != nullptr && m_control->IsRunning();
}

oslStatus oslTimer::SetPeriod(uint32_t periodMs)
{
    if (IsRunning())
        return OSL_SERVICE_UNAVAILABLE;
    if (periodMs == 0)
        return OSL_BAD_PARAMETER;
    m_period.store(periodMs);
    return OSL_OK;
}

void oslTimer::SendTimeoutMsg(uint32_t run)
{
    if (m_receiver == nullptr)
        return;
    TimeoutMsg* msg = new (std::nothrow) TimeoutMsg(this, run);
    if (msg == nullptr)
        return;  // this expiry is lost; the timer goes on
    if (msg->Send(m_receiver) != OSL_OK)
        delete msg;
}
