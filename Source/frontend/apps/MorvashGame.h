// The falling-blocks game's rules, apart from its window: pieces of four squares fall down a board twelve cells
// wide and sixteen high; full rows disappear and score. The game calls its owner to draw, to play sounds and to
// arm the countdown of timer ticks to the next fall step; it has no platform calls of its own.
#pragma once

#include <cstdint>

class MorvashGame {
public:
    // What the game needs of the application that shows it.
    class Owner {
    public:
        virtual void DrawBoard(const MorvashGame& game) = 0;
        // The cursor on board cell (x, y), shown while no piece falls.
        virtual void ShowCursorAt(uint32_t x, uint32_t y) = 0;
        virtual void PlaySound(int32_t sound) = 0;
        // The next fall step after `ticks` timer ticks; Disarm cancels a pending one.
        virtual void ArmCountdown(uint32_t ticks) = 0;
        virtual void DisarmCountdown() = 0;

    protected:
        ~Owner() = default;
    };

    // One rotation: four squares (column offset, row offset) from the origin, negative rows above it.
    struct Square {
        int8_t dx, dy;
    };
    typedef Square Shape[4][4];

    static constexpr uint32_t kColumns = 12;
    static constexpr uint32_t kRows = 16;
    static constexpr uint32_t kStartColumn = 6;
    static constexpr uint32_t kStartRow = 2;
    static constexpr uint32_t kPieces = 7;

    explicit MorvashGame(Owner* owner) : m_owner(owner) { Reset(); }

    // All fields 0, drop mode on.
    void Reset();
    // The countdown ran out, or a level key: one step of the fall.
    void FallStep();
    // One internal key code.
    void Key(uint16_t key);

    // The state as the owner draws it and tests read it.
    int32_t GetX() const { return m_x; }
    int32_t GetY() const { return m_y; }
    bool IsFalling() const { return m_falling; }
    int32_t GetCurrentPiece() const;   // 0 to 6, -1 for none
    uint32_t GetRotation() const { return m_rotation; }
    uint16_t GetDelay() const { return m_delay; }
    int32_t GetScore() const { return m_score; }
    int32_t GetLines() const { return m_lines; }
    uint32_t GetBonusSum() const { return m_bonusSum; }
    bool IsDropMode() const { return m_dropMode; }
    bool IsSoundOff() const { return m_soundOff; }
    bool IsFilled(uint32_t x, uint32_t y) const { return x < 16 && y < kRows && m_board[y][x] != 0; }
    bool IsPreviewFilled(uint32_t x, uint32_t y) const { return x < 8 && y < 8 && m_preview[y][x] != 0; }

    // For tests: fill or empty a board cell.
    void SetCell(uint32_t x, uint32_t y, bool filled);

    static const Shape kShapes[kPieces];
    // The delays of the level keys 0 to 9.
    static const uint16_t kDelays[10];

private:
    bool Fits(int32_t x, int32_t y, uint32_t rotation) const;
    void Mark(int32_t x, int32_t y, uint32_t rotation, uint8_t value);
    void Place() { Mark(m_x, m_y, m_rotation, 1); }
    void Erase() { Mark(m_x, m_y, m_rotation, 0); }
    bool TryPlace(int32_t x, int32_t y, uint32_t rotation);
    void ChooseNext();
    uint32_t ClearRows();
    void Rotate();
    void MoveTo(int32_t col, int32_t row);
    void Beep();
    void ShowCursor();
    void Draw();

    Owner* m_owner;
    int16_t m_x = 0, m_y = 0;
    const Shape* m_current = nullptr;
    const Shape* m_next = nullptr;
    bool m_falling = false;
    uint16_t m_rotation = 0, m_nextRotation = 0;
    uint16_t m_delay = 0;
    uint8_t m_board[16][16] = {};
    uint8_t m_preview[8][8] = {};
    int32_t m_score = 0;
    int32_t m_lines = 0;
    uint16_t m_bonusSum = 0;
    uint16_t m_levelLines = 0;
    bool m_dropMode = true;
    bool m_soundOff = false;
};
