// The 802.ZV stack's timer service: numbered slots, each served by a thread of its own that calls the slot's
// callback or receiver every period until the slot is stopped or started again. Also the stack's millisecond
// tick and sleep.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class TimerReceiver {
public:
    virtual void Timeout(int slot) = 0;
    virtual ~TimerReceiver() = default;
};

class Cellular802Timer {
public:
    virtual ~Cellular802Timer() = default;
    virtual void Init(int count) = 0;
    virtual void SetReceiver(int slot, TimerReceiver* receiver) = 0;
    virtual void SetCallback(int slot, void (*callback)(int slot)) = 0;
    virtual void Stop(int slot) = 0;
    virtual uint32_t GetTick() = 0;
    virtual void Start(int slot, uint32_t ms) = 0;
    virtual void Fire(int slot) = 0;
    virtual void Sleep(uint32_t ms) = 0;
};

class oslCellular802Timer;

// One slot's thread and its periodic timer.
class C802TimerControl {
public:
    C802TimerControl(oslCellular802Timer* owner, int slot);
    // Ends the thread (End) when its owner has not; only a control whose thread has ended may be deleted.
    ~C802TimerControl();
    C802TimerControl(const C802TimerControl&) = delete;
    C802TimerControl& operator=(const C802TimerControl&) = delete;

    // Restarts the period from now.
    void Start(uint32_t ms);
    void Stop();
    bool Armed();

    enum class Ending {
        Ended,    // the thread has ended: the control may be deleted
        OnItsOwn, // called from the slot's own thread (a target that ends the service): it ends as soon as that
                  // target returns, and still uses the control until then
        Left,     // the thread did not end within the bound: reported and left running
    };
    // Stops the timer and asks the thread to end, waiting at most END_WAIT_MS: no target of this slot starts
    // afterwards. The thread is never ended by force.
    Ending End(uint32_t boundMs = END_WAIT_MS);
    static constexpr uint32_t END_WAIT_MS = 5000;

private:
    void Main();

    oslCellular802Timer* m_owner;
    int m_slot;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = true;
    bool m_armed = false;
    uint32_t m_period = 1000;
    std::chrono::steady_clock::time_point m_due;
    uint64_t m_generation = 0;  // bumped by every Start and Stop
    bool m_done = false;        // the thread has left Main
    Ending m_ending = Ending::Left;
    bool m_endAsked = false;
    std::thread m_thread;
};

class oslCellular802Timer : public Cellular802Timer {
public:
    static oslCellular802Timer* Create();
    // End, then the table. A slot thread that did not end keeps its control (and what its target uses).
    ~oslCellular802Timer() override;
    // Ends every slot's thread, each with a bound. False when one did not end: it was reported and left
    // running, and what its target uses (the stack's layers) must not be freed.
    bool End(uint32_t boundMs = C802TimerControl::END_WAIT_MS);

    void Init(int count) override;
    void SetReceiver(int slot, TimerReceiver* receiver) override;
    void SetCallback(int slot, void (*callback)(int slot)) override;
    void Stop(int slot) override;
    uint32_t GetTick() override;
    void Start(int slot, uint32_t ms) override;
    void Fire(int slot) override;
    void Sleep(uint32_t ms) override;
    // For tests and the statistics: whether the slot's timer runs.
    bool Armed(int slot);

private:
    struct Slot {
        void (*callback)(int) = nullptr;
        TimerReceiver* receiver = nullptr;
        C802TimerControl* control = nullptr;
    };
    void Use(int slot);

    std::mutex m_mutex;  // the slot table
    Slot* m_slots = nullptr;
    int m_count = 0;
};

// The tick of the stack (milliseconds since an arbitrary start; wraps).
uint32_t Cell802Tick();
