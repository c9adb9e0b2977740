/*
 * Hosts a falling-block game in a session window, with the rules kept in m_game. Keys and timer
 * ticks arrive through the message loop that Main runs, and are handed to the game. The game holds
 * a pointer to this object, which offers it drawing, sound and a countdown. The periodic timer
 * runs for as long as the loop does; the countdown decides which tick makes the piece fall.
 */
#include "frontend/apps/MorvashApplication.h"

#include "frontend/window/SessionApplication.h"

#include <cstdio>
#include <new>

#include "foundation/audio/WinAudioTask.h"

namespace {

constexpr uint16_t kBox = 0x2502;     // the board's side walls
constexpr uint16_t kBlock = 0x2588;   // a filled cell
// Cursor calls count from 1 and raw cell writes from 0, so the same column is 8 for SetCursor and
// 7 for WriteChars.
constexpr uint32_t kBoardColumn = 8;  // screen column (1-based) of board column 0

}  // namespace

MorvashApplication* MorvashApplication::Factory(oslStatus* status, int32_t index, const char* name)
{
    return oslNewChecked<MorvashApplication>(status, index, name);
}

MorvashApplication::MorvashApplication(oslStatus* status, int32_t index, const char* name)
    : oslThread(oslThread::PriorityNormal, 0, "Morvash"),
      OlvarenWindow(status, static_cast<uint32_t>(index), name),
      m_game(this)
{
    if (*status != OSL_OK)
        return;
    if (GetControl() == nullptr) {
        *status = OSL_OUT_OF_MEMORY;
        return;
    }
    oslStatus timerStatus = OSL_OK;
    // A timer that was allocated but reports an error stays in m_timer, and the destructor deletes
    // it.
    m_timer = new (std::nothrow) oslTimer(&timerStatus, this, oslTimer::Periodic, kTickMs);
    if (m_timer == nullptr)
        *status = OSL_OUT_OF_MEMORY;
    else if (timerStatus != OSL_OK)
        *status = timerStatus;
}

MorvashApplication::~MorvashApplication()
{
    // The session ends before the timer is deleted, since Main and the timeout handler both use
    // m_timer.
    End();
    delete m_timer;
}

oslStatus MorvashApplication::Start()
{
    oslStatus status = OlvarenWindow::Create(kRows, kColumns);
    if (status != OSL_OK)
        return status;
    status = EnableMessages();
    if (status != OSL_OK)
        return status;
    return GetControl()->Start(this);
}

oslStatus MorvashApplication::End()
{
    return EndSessionApplication(this);
}

bool MorvashApplication::HasLiveThreads() const
{
    return SessionThreadsLive(this);
}

uint32_t MorvashApplication::Main()
{
    SetVisibleRowCol(kRows, kColumns);
    SetTeletypeControls(0xBF);
    DrawFrame();
    // The countdown is cleared before the game is reset, so that one armed during the reset is
    // kept.
    m_countdownArmed = false;
    m_countdown = 0;
    m_game.Reset();
    if (m_timer)
        m_timer->Start();
    RunMessageLoop();
    if (m_timer)
        m_timer->Stop();
    return 0;
}

oslStatus MorvashApplication::Handle(oslTimer::TimeoutMsg* msg)
{
    // The sender is checked before the message is deleted; ticks from another timer are discarded
    // without touching the countdown.
    const bool ours = msg && msg->IsFrom(m_timer);
    delete msg;
    // With a countdown of 3, the third tick calls FallStep. The count then stays at 0 and nothing
    // more falls until ArmCountdown is called again, which FallStep may do because the count is
    // already updated.
    if (ours && m_countdownArmed && m_countdown > 0 && --m_countdown == 0)
        m_game.FallStep();
    return OSL_OK;
}

void MorvashApplication::KeyReceiver(uint16_t key)
{
    m_game.Key(key);
}

// ---- drawing (raw cell writes: row and column from 0) ----

void MorvashApplication::DrawFrame()
{
    ClearCells();
    for (uint32_t row = 0; row < kRows; ++row) {
        // Column 6 lies directly left of the board, whose first cell is raw column 7.
        WriteChars(row, 6, &kBox, 1);
        WriteChars(row, 19, &kBox, 1);
    }
    auto text = [this](uint32_t row, uint32_t col, const char* s) {
        uint16_t cells[16];
        uint32_t n = 0;
        // The cast to uint8_t keeps a character above 0x7F from being sign-extended into a wrong
        // cell value.
        for (; s[n] && n < 16; ++n)
            cells[n] = static_cast<uint8_t>(s[n]);
        WriteChars(row, col, cells, n);
    };
    text(0, 1, "Next");
    text(8, 0, "Score");
    text(11, 0, "Lines");
}

void MorvashApplication::DrawBoard(const MorvashGame& game)
{
    for (uint32_t y = 0; y < MorvashGame::kRows; ++y) {
        uint16_t cells[MorvashGame::kColumns];
        for (uint32_t x = 0; x < MorvashGame::kColumns; ++x)
            cells[x] = game.IsFilled(x, y) ? kBlock : u' ';
        WriteChars(y, kBoardColumn - 1, cells, MorvashGame::kColumns);
    }
    for (uint32_t y = 0; y < 5; ++y) {
        uint16_t cells[5];
        for (uint32_t x = 0; x < 5; ++x)
            cells[x] = game.IsPreviewFilled(x, y) ? kBlock : u' ';
        // The 5 by 5 preview starts at row 1, beneath the "Next" label, and blanks are written
        // too, so the previous piece is erased.
        WriteChars(y + 1, 0, cells, 5);
    }
    auto number = [this](uint32_t row, int32_t value) {
        char text[16];
        // Padding to five places overwrites the digits of a longer earlier value: 42 is written as
        // three spaces and "42".
        const int n = std::snprintf(text, sizeof text, "%5d", static_cast<int>(value));
        uint16_t cells[16];
        for (int i = 0; i < n && i < 16; ++i)
            cells[i] = static_cast<uint8_t>(text[i]);
        WriteChars(row, 0, cells, static_cast<uint32_t>(n < 16 ? n : 16));
    };
    number(9, game.GetScore());
    number(12, game.GetLines());
    // Parks the cursor in the corner, so ShowCursorAt has to come after DrawBoard to have an
    // effect that lasts.
    SetCursor(1, 1);
}

void MorvashApplication::ShowCursorAt(uint32_t x, uint32_t y)
{
    // Board cell (0, 0) becomes column 8, row 1, which is raw row 0, column 7.
    SetCursor(x + kBoardColumn, y + 1);
}

void MorvashApplication::PlaySound(int32_t sound)
{
    oslStatus status = OSL_OK;
    // Sound is optional: without a working audio task the request is dropped and the game goes on.
    if (WinAudioTask* audio = WinAudioTask::GetInstance(&status); audio && status == OSL_OK)
        audio->Play(sound);
}

void MorvashApplication::ArmCountdown(uint32_t ticks)
{
    // Arming again replaces what was left of an earlier countdown. Zero ticks never fire, because
    // the handler requires a count above 0.
    m_countdown = ticks;
    m_countdownArmed = true;
}

void MorvashApplication::DisarmCountdown()
{
    // The count is left as it is; the handler ignores it while disarmed, and the next ArmCountdown
    // overwrites it.
    m_countdownArmed = false;
}
