/*
 * Runs one thread per used slot and calls the slot's target whenever its period runs out.
 * SetReceiver or SetCallback creates the thread unarmed, Start arms it, and Main waits for the due
 * time and calls Fire, which looks up the target. Start and Stop take the table lock first and the
 * control's lock second; Main releases its own lock before Fire takes the table's. Init has to
 * come first, since slots outside the table are ignored.
 */
#include "connections/zv/Cellular802Timer.h"

#include <chrono>
#include <new>

#include "foundation/osl/oslPlatform.h"

// Cutting to 32 bits makes the tick wrap after about 49.7 days, so take differences in unsigned
// arithmetic: from 0xFFFFFFFB to 5 is 10 ms.
uint32_t Cell802Tick()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The thread starts here and uses the other members at once, so m_thread has to stay the last
// member declared.
C802TimerControl::C802TimerControl(oslCellular802Timer* owner, int slot)
    : m_owner(owner), m_slot(slot), m_thread([this] { Main(); })
{
}

C802TimerControl::~C802TimerControl()
{
    if (!m_endAsked)
        End();
}

C802TimerControl::Ending C802TimerControl::End(uint32_t boundMs)
{
    if (m_endAsked)
        return m_ending;
    m_endAsked = true;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_running = false;
    m_armed = false;
    m_wake.notify_all();
    if (!m_thread.joinable())
        return m_ending = Ending::Ended;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // A target that ends the service: its own thread ends after it returns.
        m_thread.detach();
        return m_ending = Ending::OnItsOwn;
    }
    if (!m_wake.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return m_done; })) {
        lock.unlock();
        osl_ReportThreadLeft("C802TimerControl", boundMs);
        m_thread.detach();
        return m_ending = Ending::Left;
    }
    lock.unlock();
    // Main sets m_done while it still holds m_mutex; the join makes sure the mutex is released
    // before the control is deleted.
    m_thread.join();
    return m_ending = Ending::Ended;
}

void C802TimerControl::Start(uint32_t ms)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A zero period would leave Main firing without a pause.
        m_period = ms ? ms : 1;
        m_due = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_period);
        m_armed = true;
        ++m_generation;
    }
    m_wake.notify_all();
}

void C802TimerControl::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
        ++m_generation;
    }
    m_wake.notify_all();
}

bool C802TimerControl::Armed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_armed;
}

void C802TimerControl::Main()
{
    osl_ThreadStarted("Cellular802Timer");
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_running) {
        if (!m_armed) {
            m_wake.wait(lock);
            continue;
        }
        // wait_until can report a timeout although Start or Stop got the mutex first; a changed
        // generation shows this, and the old expiry is dropped.
        const uint64_t generation = m_generation;
        if (m_wake.wait_until(lock, m_due) != std::cv_status::timeout || generation != m_generation || !m_armed)
            continue;
        // Periodic: the next expiry counts from this one.
        m_due += std::chrono::milliseconds(m_period);
        // With a 100 ms period and a target that ran from 1000 to 1350, the due time has only
        // reached 1200, so the next becomes 1450: missed expiries are not made up in a burst.
        if (m_due < std::chrono::steady_clock::now())
            m_due = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_period);
        // The target may call Start or Stop on its own slot, and both need this mutex.
        lock.unlock();
        m_owner->Fire(m_slot);
        lock.lock();
    }
    m_done = true;
    m_wake.notify_all();
}

oslCellular802Timer* oslCellular802Timer::Create() { return new (std::nothrow) oslCellular802Timer(); }

oslCellular802Timer::~oslCellular802Timer()
{
    End();
    delete[] m_slots;
}

// The bound counts for each slot in turn, so three stuck slots take up to three times boundMs.
bool oslCellular802Timer::End(uint32_t boundMs)
{
    // Controls are ended without the table lock: a target running on a slot thread may still call Start.
    bool all = true;
    for (int i = 0; i < m_count; ++i) {
        C802TimerControl* c;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            c = m_slots[i].control;
            m_slots[i].control = nullptr;
        }
        if (!c)
            continue;
        // A control whose thread still runs is kept: the thread uses it until it ends.
        switch (c->End(boundMs)) {
        case C802TimerControl::Ending::Ended:
            delete c;
            break;
        case C802TimerControl::Ending::OnItsOwn:
            break;
        case C802TimerControl::Ending::Left:
            all = false;
            break;
        }
    }
    return all;
}

void oslCellular802Timer::Init(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_slots || count <= 0)
        return;
    m_slots = new (std::nothrow) Slot[count];
    // When the allocation fails the count stays 0, and the range checks then turn away each slot
    // number.
    m_count = m_slots ? count : 0;
}

// The caller holds m_mutex and has checked the slot number.
void oslCellular802Timer::Use(int slot)
{
    if (!m_slots[slot].control)
        m_slots[slot].control = new (std::nothrow) C802TimerControl(this, slot);
}

void oslCellular802Timer::SetReceiver(int slot, TimerReceiver* receiver)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot < 0 || slot >= m_count)
        return;
    m_slots[slot].receiver = receiver;
    m_slots[slot].callback = nullptr;
    Use(slot);
}

void oslCellular802Timer::SetCallback(int slot, void (*callback)(int))
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot < 0 || slot >= m_count)
        return;
    m_slots[slot].callback = callback;
    m_slots[slot].receiver = nullptr;
    Use(slot);
}

void oslCellular802Timer::Stop(int slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot >= 0 && slot < m_count && m_slots[slot].control)
        m_slots[slot].control->Stop();
}

void oslCellular802Timer::Start(int slot, uint32_t ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot >= 0 && slot < m_count && m_slots[slot].control)
        m_slots[slot].control->Start(ms);
}

bool oslCellular802Timer::Armed(int slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return slot >= 0 && slot < m_count && m_slots[slot].control && m_slots[slot].control->Armed();
}

uint32_t oslCellular802Timer::GetTick() { return Cell802Tick(); }

void oslCellular802Timer::Fire(int slot)
{
    void (*callback)(int) = nullptr;
    TimerReceiver* receiver = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (slot < 0 || slot >= m_count)
            return;
        callback = m_slots[slot].callback;
        receiver = m_slots[slot].receiver;
    }
    // Called without the table lock, so that the target can start, stop or redirect slots.
    if (callback)
        callback(slot);
    else if (receiver)
        receiver->Timeout(slot);
}

void oslCellular802Timer::Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
