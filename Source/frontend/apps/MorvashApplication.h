// The falling-blocks game as a session (session type 3): a session window of 16 rows by 26 columns with its own
// thread and a periodic 17 ms timer whose ticks, like the keys, are handled on that one thread. The rules are
// MorvashGame's; this class draws them with block and box characters and plays their sounds.
#pragma once

#include <cstdint>

#include "foundation/osl/oslNewChecked.h"
#include "foundation/osl/oslThread.h"
#include "foundation/osl/oslTimer.h"
#include "frontend/apps/MorvashGame.h"
#include "frontend/window/OlvarenWindow.h"

class MorvashApplication : public oslTimer::TimeoutMsg::Receiver,
                           public oslThread,
                           public OlvarenWindow,
                           private MorvashGame::Owner {
public:
    enum : uint32_t { kRows = 16, kColumns = 26, kTickMs = 17 };

    // A new game for session slot `index`, or null: status 2 when it cannot be allocated; a construction status
    // other than 0 deletes the object and is passed on.
    static MorvashApplication* Factory(oslStatus* status, int32_t index, const char* name);
    ~MorvashApplication() override;

    // Creates the 16 x 26 screen, lets the window accept messages and starts the thread.
    oslStatus Start() override;
    // Asks the window to shut down, then waits for the thread.
    oslStatus End() override;
    bool HasLiveThreads() const override;
    uint32_t Main() override;

    // Timer ticks join the window's queue, so they are handled on the game's thread between its keys.
    oslStatus QueueMsg(oslMessage* msg) override { return OlvarenWindow::QueueMsg(msg); }
    oslStatus Handle(oslTimer::TimeoutMsg* msg) override;
    using OlvarenWindow::Handle;
    void KeyReceiver(uint16_t key) override;

    // The game's state, for the session's own thread and for tests that have let it settle.
    const MorvashGame& GetGame() const { return m_game; }
    bool IsCountdownArmed() const { return m_countdownArmed; }
    uint32_t GetCountdown() const { return m_countdown; }

private:
    template <class T, class... Args>
    friend T* oslNewChecked(oslStatus* status, Args... args);
    MorvashApplication(oslStatus* status, int32_t index, const char* name);

    void DrawFrame();
    // MorvashGame::Owner
    void DrawBoard(const MorvashGame& game) override;
    void ShowCursorAt(uint32_t x, uint32_t y) override;
    void PlaySound(int32_t sound) override;
    void ArmCountdown(uint32_t ticks) override;
    void DisarmCountdown() override;

    bool m_countdownArmed = false;
    uint32_t m_countdown = 0;
    MorvashGame m_game;
    oslTimer* m_timer = nullptr;
};
