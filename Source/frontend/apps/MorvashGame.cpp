/*
 * Runs the board as a small state machine fed by Key and by FallStep, which the level keys also
 * call directly. The falling piece has no layer of its own: its four squares are filled cells of
 * m_board, so a move erases them, tests the new position, and then marks either the new cells or
 * the old ones again. While m_falling is set, m_x and m_y are the piece's origin; at rest they are
 * the cursor. An m_delay of 0 means no countdown and no new piece. Nothing here locks, so calls
 * must come from one thread at a time.
 */
#include "frontend/apps/MorvashGame.h"

#include <cstdlib>
#include <cstring>

#include "foundation/audio/oslAudioTask.h"
#include "sessionwindow/KeyCodes.h"

// Indexed by piece, rotation, then square. The offset (0, 0) is in every rotation, and offsets
// stay within -2 to 2, which ChooseNext relies on for the preview.
const MorvashGame::Shape MorvashGame::kShapes[kPieces] = {
    // 0, the bar
    {{{-1, 0}, {0, 0}, {1, 0}, {2, 0}}, {{0, 1}, {0, 0}, {0, -1}, {0, -2}},
     {{-2, 0}, {-1, 0}, {0, 0}, {1, 0}}, {{0, 2}, {0, 1}, {0, 0}, {0, -1}}},
    // 1
    {{{-1, -1}, {0, -1}, {0, 0}, {1, 0}}, {{1, -1}, {1, 0}, {0, 0}, {0, 1}},
     {{1, 1}, {0, 1}, {0, 0}, {-1, 0}}, {{-1, 1}, {-1, 0}, {0, 0}, {0, -1}}},
    // 2, the tee
    {{{-1, 0}, {0, 0}, {1, 0}, {0, -1}}, {{0, -1}, {0, 0}, {0, 1}, {1, 0}},
     {{1, 0}, {0, 0}, {-1, 0}, {0, 1}}, {{0, 1}, {0, 0}, {0, -1}, {-1, 0}}},
    // 3, the square
    {{{0, -1}, {0, 0}, {1, -1}, {1, 0}}, {{0, -1}, {0, 0}, {1, -1}, {1, 0}},
     {{0, -1}, {0, 0}, {1, -1}, {1, 0}}, {{0, -1}, {0, 0}, {1, -1}, {1, 0}}},
    // 4
    {{{-1, 0}, {0, 0}, {0, -1}, {1, -1}}, {{0, -1}, {0, 0}, {1, 0}, {1, 1}},
     {{1, 0}, {0, 0}, {0, 1}, {-1, 1}}, {{0, 1}, {0, 0}, {-1, 0}, {-1, -1}}},
    // 5
    {{{0, -1}, {0, 0}, {1, 0}, {2, 0}}, {{1, 0}, {0, 0}, {0, 1}, {0, 2}},
     {{0, 1}, {0, 0}, {-1, 0}, {-2, 0}}, {{-1, 0}, {0, 0}, {0, -1}, {0, -2}}},
    // 6
    {{{0, -1}, {0, 0}, {-1, 0}, {-2, 0}}, {{1, 0}, {0, 0}, {0, -1}, {0, -2}},
     {{0, 1}, {0, 0}, {1, 0}, {2, 0}}, {{-1, 0}, {0, 0}, {0, 1}, {0, 2}}},
};

const uint16_t MorvashGame::kDelays[10] = {0, 60, 45, 34, 26, 20, 15, 11, 8, 6};

namespace {

// The piece a number modulo 10 picks: the bar, the tee and the square come twice as often.
constexpr uint8_t kPieceOfNumber[10] = {0, 0, 1, 2, 2, 3, 3, 4, 5, 6};
// Indexed by the rows cleared in one step; the score gets eight times the entry, so four rows give
// 8 * 16 = 128.
constexpr uint16_t kBonus[5] = {0, 1, 4, 8, 16};

}  // namespace

// Called from the constructor, so it calls nothing on the owner, which may itself still be under
// construction.
void MorvashGame::Reset()
{
    m_x = m_y = 0;
    m_current = m_next = nullptr;
    m_falling = false;
    m_rotation = m_nextRotation = 0;
    m_delay = 0;
    std::memset(m_board, 0, sizeof m_board);
    std::memset(m_preview, 0, sizeof m_preview);
    m_score = m_lines = 0;
    m_bonusSum = m_levelLines = 0;
    m_dropMode = true;
    m_soundOff = false;
}

int32_t MorvashGame::GetCurrentPiece() const
{
    return m_current ? static_cast<int32_t>(m_current - kShapes) : -1;
}

void MorvashGame::SetCell(uint32_t x, uint32_t y, bool filled)
{
    if (x < kColumns && y < kRows)
        m_board[y][x] = filled ? 1 : 0;
}

// A piece already on the board must be erased first, or its own squares would count as obstacles.
bool MorvashGame::Fits(int32_t x, int32_t y, uint32_t rotation) const
{
    if (!m_current)
        return false;
    for (const Square& s : (*m_current)[rotation & 3]) {
        // Compared as unsigned: a negative position is out of the board too.
        const uint32_t cx = static_cast<uint32_t>(x + s.dx), cy = static_cast<uint32_t>(y + s.dy);
        if (cx >= kColumns || cy >= kRows || m_board[cy][cx] != 0)
            return false;
    }
    return true;
}

// Squares outside the board are skipped. Value 0 empties a cell whoever filled it, so erase only a
// position the piece really occupies.
void MorvashGame::Mark(int32_t x, int32_t y, uint32_t rotation, uint8_t value)
{
    if (!m_current)
        return;
    for (const Square& s : (*m_current)[rotation & 3]) {
        const uint32_t cx = static_cast<uint32_t>(x + s.dx), cy = static_cast<uint32_t>(y + s.dy);
        if (cx < kColumns && cy < kRows)
            m_board[cy][cx] = value;
    }
}

// Marks all four squares or none. It leaves m_x, m_y and m_rotation alone: the caller updates them
// on success, and on failure puts back a piece it erased.
bool MorvashGame::TryPlace(int32_t x, int32_t y, uint32_t rotation)
{
    if (!Fits(x, y, rotation))
        return false;
    Mark(x, y, rotation, 1);
    return true;
}

void MorvashGame::ChooseNext()
{
    m_next = &kShapes[kPieceOfNumber[std::rand() % 10]];
    m_nextRotation = static_cast<uint16_t>(std::rand() & 3);
    std::memset(m_preview, 0, sizeof m_preview);
    // With the origin at cell (2, 2), offsets of -2 to 2 land in cells 0 to 4 of the 8 x 8
    // preview.
    for (const Square& s : (*m_next)[m_nextRotation])
        m_preview[2 + s.dy][2 + s.dx] = 1;
}

uint32_t MorvashGame::ClearRows()
{
    uint32_t removed = 0;
    for (int32_t row = kRows - 1; row >= 0;) {
        bool full = true;
        for (uint32_t x = 0; x < kColumns && full; ++x)
            full = m_board[row][x] != 0;
        if (!full) {
            --row;
            continue;
        }
        // Working from the bottom up, everything above moves down one row. With rows 14 and 15
        // full, the old row 14 arrives in row 15 and is removed on the next pass, giving 2.
        for (int32_t r = row; r > 0; --r)
            std::memcpy(m_board[r], m_board[r - 1], sizeof m_board[r]);
        std::memset(m_board[0], 0, sizeof m_board[0]);
        ++removed;   // the same row index is examined again
    }
    return removed;
}

// One step can land a piece, clear rows and bring in the next piece, in that order, so the new
// piece meets the board already collapsed.
void MorvashGame::FallStep()
{
    // A level key can arrive while a countdown is pending; cancelling it first keeps that one from
    // adding a second step.
    m_owner->DisarmCountdown();
    if (m_falling) {
        if (m_y + 1 < static_cast<int32_t>(kRows)) {
            Erase();
            if (TryPlace(m_x, m_y + 1, m_rotation)) {
                ++m_y;
            } else {
                Place();
                m_falling = false;
            }
        } else {
            m_falling = false;
        }
    }
    int32_t sound = OSL_SOUND_KEYCLICK;
    if (!m_falling) {
        const uint32_t n = ClearRows();
        if (n > 0) {
            m_levelLines = static_cast<uint16_t>(m_levelLines + n);
            m_lines += static_cast<int32_t>(n);
            // SetCell can prepare more than four full rows, so the index is capped at the table's
            // last entry.
            const uint16_t bonus = kBonus[n <= 4 ? n : 4];
            m_bonusSum = static_cast<uint16_t>(m_bonusSum + bonus);
            m_score += 8 * bonus;
            // Every eight lines take one tick off the delay and the remainder carries over: 7
            // lines plus 4 make 11, leaving 3 and turning a delay of 60 into 59.
            while (m_levelLines >= 8) {
                m_levelLines = static_cast<uint16_t>(m_levelLines - 8);
                --m_delay;
            }
        }
        sound = n > 0 ? OSL_SOUND_SCAN_ACCEPT : OSL_SOUND_NORMAL;
        // A delay run below 6 (or past 0 into negative numbers) by the speed-ups stops at 6.
        if (m_delay != 0 && static_cast<int16_t>(m_delay) < 6)
            m_delay = 6;
        if (m_delay != 0) {
            ++m_score;
            // m_next is null before the first piece and after the z key.
            if (!m_next)
                ChooseNext();
            // Copy the piece and its rotation before ChooseNext overwrites both.
            m_current = m_next;
            m_rotation = m_nextRotation;
            ChooseNext();
            m_x = kStartColumn;
            m_y = kStartRow;
            // If the start cells are taken, nothing is marked and m_falling stays false, so no
            // countdown is armed and play stops.
            m_falling = TryPlace(m_x, m_y, m_rotation);
        }
    }
    Draw();
    if (!m_soundOff)
        m_owner->PlaySound(sound);
    if (m_falling && m_delay != 0)
        m_owner->ArmCountdown(m_delay);
    else
        ShowCursor();
}

void MorvashGame::Rotate()
{
    if (!m_falling)
        return;
    Erase();
    const uint16_t next = static_cast<uint16_t>((m_rotation + 1) % 4);
    if (TryPlace(m_x, m_y, next)) {
        m_rotation = next;
        // A turn costs a point in drop mode only, and the score is not taken below 0.
        if (m_dropMode && m_score > 0)
            --m_score;
        Draw();
    } else {
        Place();
        Beep();
    }
}

void MorvashGame::MoveTo(int32_t col, int32_t row)
{
    // The cast turns -1 into a huge number, so one comparison covers both ends. This returns
    // before Erase, leaving the board untouched; Fits then holds a falling piece to the twelve
    // columns.
    if (static_cast<uint32_t>(col) > 15 || static_cast<uint32_t>(row) > 15) {
        Beep();
        return;
    }
    if (!m_falling) {
        m_x = static_cast<int16_t>(col);
        m_y = static_cast<int16_t>(row);
        ShowCursor();
        return;
    }
    Erase();
    // Here the requested row only gives the direction: the piece drops in its own column as far as
    // it fits. From row 11 to 14 is 3 rows, or 6 points. It is still falling afterwards and lands
    // at a later FallStep.
    if (m_dropMode && row > m_y) {
        int32_t r = m_y;
        while (r + 1 < static_cast<int32_t>(kRows) && Fits(m_x, r + 1, m_rotation))
            ++r;
        const int32_t moved = r - m_y;
        if (moved >= 1) {
            m_y = static_cast<int16_t>(r);
            Place();
            m_score += 2 * moved;
            Draw();
        } else {
            Place();
            Beep();
        }
        return;
    }
    if (TryPlace(col, row, m_rotation)) {
        m_x = static_cast<int16_t>(col);
        m_y = static_cast<int16_t>(row);
        if (m_score > 0)
            --m_score;
        Draw();
    } else {
        Place();
        Beep();
    }
}

void MorvashGame::Key(uint16_t key)
{
    if (key >= '0' && key <= '9') {
        // The fall step runs at once, so a level key also starts play from rest.
        m_delay = kDelays[key - '0'];
        FallStep();
        return;
    }
    switch (key) {
    case 'p':
        m_delay = kDelays[0];
        FallStep();
        return;
    case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g':
        if (m_falling) {
            Beep();
            return;
        }
        m_current = &kShapes[key - 'a'];
        return;
    case 0x0A:
        // The m_falling test comes first, so Enter cannot mark a second piece while one is
        // falling. The chosen piece appears at the cursor in whatever rotation m_rotation holds.
        if (!m_falling && m_current && TryPlace(m_x, m_y, m_rotation)) {
            m_falling = true;
            Draw();
            if (m_delay != 0)
                m_owner->ArmCountdown(m_delay);
        } else {
            Beep();
        }
        return;
    case '.':
    case IKEY_Function(6):
        Rotate();
        return;
    case 'G':
        m_dropMode = true;
        return;
    case 'T':
        m_dropMode = false;
        return;
    case 's':
        m_soundOff = !m_soundOff;
        // Moving to the same place is not a drop, so with a piece falling it costs a point like
        // any other move; at rest it just shows the cursor.
        MoveTo(m_x, m_y);
        return;
    case 'z':
        if (m_falling) {
            Beep();
            return;
        }
        std::memset(m_board, 0, sizeof m_board);
        std::memset(m_preview, 0, sizeof m_preview);
        m_score = m_lines = 0;
        m_bonusSum = 0;
        // The preview was just wiped, so the next piece is drawn afresh rather than one the player
        // can no longer see.
        m_next = nullptr;
        Draw();
        ShowCursor();
        return;
    case IKEY_F1:
        // The piece's squares stay on the board as ordinary filled cells.
        m_falling = false;
        ShowCursor();
        return;
    case IKEY_LEFT:
        MoveTo(m_x - 1, m_y);
        return;
    case IKEY_RIGHT:
        MoveTo(m_x + 1, m_y);
        return;
    case IKEY_UP:
        if (m_dropMode)
            Rotate();
        else
            MoveTo(m_x, m_y - 1);
        return;
    case IKEY_DOWN:
        MoveTo(m_x, m_y + 1);
        return;
    default:
        Beep();
        return;
    }
}

// Does not look at m_soundOff, which silences only the sounds of fall steps.
void MorvashGame::Beep()
{
    m_owner->PlaySound(OSL_SOUND_NORMAL);
}

void MorvashGame::ShowCursor()
{
    m_owner->ShowCursorAt(static_cast<uint32_t>(m_x), static_cast<uint32_t>(m_y));
}

void MorvashGame::Draw()
{
    m_owner->DrawBoard(*this);
}
