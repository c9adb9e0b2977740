// The falling-blocks game: its rules driven key by key with an owner that records what the game asks of it, and
// the game as a session window for real, its screen read back through the window's own cell reads.
#include "frontend/apps/MorvashApplication.h"
#include "frontend/apps/MorvashGame.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/charmap/charmapTestSupport.h"

namespace {

// Keeps what the game asked for: sounds, the countdown, the cursor, the number of draws.
class RecordingOwner : public MorvashGame::Owner {
public:
    void DrawBoard(const MorvashGame&) override { ++draws; }
    void ShowCursorAt(uint32_t x, uint32_t y) override { cursor = {static_cast<int32_t>(x), static_cast<int32_t>(y)}; }
    void PlaySound(int32_t sound) override { sounds.push_back(sound); }
    void ArmCountdown(uint32_t ticks) override { countdown = static_cast<int32_t>(ticks); }
    void DisarmCountdown() override { countdown = -1; }

    int draws = 0;
    std::pair<int32_t, int32_t> cursor = {-1, -1};
    std::vector<int32_t> sounds;
    int32_t countdown = -1;
};

constexpr uint16_t kLeft = 0xE073, kRight = 0xE074, kUp = 0xE075, kDown = 0xE076, kF1 = 0xE001;

void Keys(MorvashGame& game, std::initializer_list<uint16_t> keys)
{
    for (uint16_t k : keys)
        game.Key(k);
}

TEST(MorvashRules, TheFirstLevelKeyBringsAPieceToColumnSixRowTwoAndScoresOne)
{
    RecordingOwner owner;
    MorvashGame game(&owner);
    EXPECT_FALSE(game.IsFalling());
    EXPECT_TRUE(game.IsDropMode());
    game.Key('1');
    EXPECT_TRUE(game.IsFalling());
    EXPECT_EQ(game.GetX(), 6);
    EXPECT_EQ(game.GetY(), 2);
    EXPECT_TRUE(game.IsFilled(6, 2));   // every piece holds its origin
    EXPECT_EQ(game.GetScore(), 1);
    EXPECT_EQ(game.GetDelay(), 60);
    EXPECT_EQ(owner.countdown, 60);      // one fall step every 60 ticks of 17 ms
    EXPECT_EQ(owner.sounds, std::vector<int32_t>{0});
    int filled = 0;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 12; ++x)
            filled += game.IsFilled(x, y) ? 1 : 0;
    EXPECT_EQ(filled, 4);

    // A fall step moves it down one row with the key click.
    owner.sounds.clear();
    game.FallStep();
    EXPECT_EQ(game.GetY(), 3);
    EXPECT_EQ(owner.sounds, std::vector<int32_t>{2});
    EXPECT_EQ(owner.countdown, 60);
}

TEST(MorvashRules, TheDelaysOfTheLevelKeys)
{
    const uint16_t expected[10] = {0, 60, 45, 34, 26, 20, 15, 11, 8, 6};
    for (int level = 0; level <= 9; ++level) {
        RecordingOwner owner;
        MorvashGame game(&owner);
        game.Key(static_cast<uint16_t>('0' + level));
        EXPECT_EQ(game.GetDelay(), expected[level]) << level;
        EXPECT_EQ(game.IsFalling(), level != 0) << level;   // level 0 (and p) pauses: nothing comes into play
    }
}

// Rows 12 to 15 full but for column 1; a bar stood upright in column 1 and dropped clears all four at once.
TEST(MorvashRules, FourRowsAtOnceScore128AndCountFourLines)
{
    RecordingOwner owner;
    MorvashGame game(&owner);
    for (uint32_t y = 12; y < 16; ++y)
        for (uint32_t x = 0; x < 12; ++x)
            game.SetCell(x, y, x != 1);
    // The bar, placed lying at the cursor (1, 11) and let fall; turned upright; dropped.
    game.Key('a');
    Keys(game, {kRight});
    for (int i = 0; i < 11; ++i)
        game.Key(kDown);
    EXPECT_EQ(game.GetX(), 1);
    EXPECT_EQ(game.GetY(), 11);
    game.Key(0x0A);
    ASSERT_TRUE(game.IsFalling());
    game.Key('.');
    EXPECT_EQ(game.GetRotation(), 1u);
    EXPECT_EQ(game.GetScore(), 0);       // a turn takes 1 from a positive score only
    game.Key(kDown);                     // drop mode: down drops as far as it fits, 2 points a row
    EXPECT_EQ(game.GetY(), 14);
    EXPECT_EQ(game.GetScore(), 6);
    EXPECT_TRUE(game.IsFalling());       // it lands at the next fall step
    owner.sounds.clear();
    game.FallStep();
    EXPECT_FALSE(game.IsFalling());
    EXPECT_EQ(game.GetLines(), 4);
    EXPECT_EQ(game.GetScore(), 6 + 128);
    EXPECT_EQ(game.GetBonusSum(), 16u);
    EXPECT_EQ(owner.sounds, std::vector<int32_t>{3});   // rows cleared: the scan-accept sound
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 12; ++x)
            EXPECT_FALSE(game.IsFilled(x, y)) << x << "," << y;
}

TEST(MorvashRules, MovesTurnsAndTheKeysThatOnlyBeep)
{
    RecordingOwner owner;
    MorvashGame game(&owner);
    game.Key('1');
    ASSERT_TRUE(game.IsFalling());
    const int32_t piece = game.GetCurrentPiece();

    // A successful sideways move takes 1 from a positive score, never below 0.
    game.Key(kRight);
    EXPECT_EQ(game.GetScore(), 0);
    EXPECT_EQ(game.GetX(), 7);
    game.Key(kLeft);
    EXPECT_EQ(game.GetScore(), 0);
    EXPECT_EQ(game.GetX(), 6);

    // a to g while a piece falls: a beep and nothing else.
    owner.sounds.clear();
    game.Key('c');
    EXPECT_EQ(game.GetCurrentPiece(), piece);
    EXPECT_EQ(owner.sounds, std::vector<int32_t>{0});

    // z while a piece falls beeps; an unknown key beeps.
    owner.sounds.clear();
    Keys(game, {'z', 'q'});
    EXPECT_EQ(owner.sounds, (std::vector<int32_t>{0, 0}));
    EXPECT_TRUE(game.IsFalling());

    // s toggles the sound and acts as a move to where the piece is: 1 from a positive score.
    game.Key(kDown);   // dropped to the bottom, 2 points a row
    EXPECT_GT(game.GetScore(), 0);
    game.Key(kF1);     // F1 stops the piece where it is; the next level key brings a new one and 1 point
    EXPECT_FALSE(game.IsFalling());
    game.Key('1');
    ASSERT_TRUE(game.IsFalling());
    const int32_t score = game.GetScore();
    ASSERT_GT(score, 0);
    game.Key('s');
    EXPECT_TRUE(game.IsSoundOff());
    EXPECT_EQ(game.GetScore(), score - 1);

    // Without drop mode up moves a row up instead of turning.
    game.Key('T');
    const int32_t y = game.GetY();
    game.Key(kUp);
    EXPECT_EQ(game.GetY(), y - 1);
    EXPECT_FALSE(game.IsDropMode());
}

TEST(MorvashRules, AMoveIntoFilledCellsBeepsAndLeavesThePiece)
{
    RecordingOwner owner;
    MorvashGame game(&owner);
    game.Key('1');
    ASSERT_TRUE(game.IsFalling());
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 12; ++x)
            if (!game.IsFilled(x, y))
                game.SetCell(x, y, true);   // everything but the piece itself
    for (uint16_t key : {kLeft, kRight}) {
        owner.sounds.clear();
        game.Key(key);
        EXPECT_EQ(game.GetX(), 6) << key;
        EXPECT_EQ(game.GetY(), 2) << key;
        EXPECT_EQ(owner.sounds, std::vector<int32_t>{0}) << key;
    }
}

TEST(MorvashRules, ZAtRestClearsTheBoardAndTheScore)
{
    RecordingOwner owner;
    MorvashGame game(&owner);
    game.Key('1');
    game.Key(kF1);
    ASSERT_FALSE(game.IsFalling());
    game.SetCell(3, 15, true);
    game.Key('z');
    EXPECT_EQ(game.GetScore(), 0);
    EXPECT_EQ(game.GetLines(), 0);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 12; ++x)
            EXPECT_FALSE(game.IsFilled(x, y));
    EXPECT_NE(owner.cursor.first, -1);
}

// ---- the game as a session window ----

std::u16string RowText(OlvarenWindow* window, uint32_t row, uint32_t col, uint32_t count)
{
    std::u16string text(count, u' ');
    window->ReadChars(row, col, reinterpret_cast<uint16_t*>(text.data()), count);
    return text;
}

// Waits for the window's thread: a condition on its screen, with a generous bound.
template <class Pred>
bool WaitFor(Pred done, DWORD boundMs = 10000)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > boundMs)
            return false;
        Sleep(10);
    }
    return true;
}

TEST(MorvashSession, TheFirstPieceAppearsAtColumnSixRowTwoAndTheScoreCounts)
{
    static const oslStatus maps = charmap_test::Restart();
    ASSERT_EQ(maps, OSL_OK);
    oslStatus status = OSL_ERROR;
    std::unique_ptr<MorvashApplication> app(MorvashApplication::Factory(&status, 3, "Morvash"));
    ASSERT_EQ(status, OSL_OK);
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->Start(), OSL_OK);

    // The frame: the walls in columns 7 and 20, the captions.
    ASSERT_TRUE(WaitFor([&] { return RowText(app.get(), 8, 0, 5) == u"Score"; }));
    EXPECT_EQ(RowText(app.get(), 0, 1, 4), u"Next");
    EXPECT_EQ(RowText(app.get(), 11, 0, 5), u"Lines");
    for (uint32_t row = 0; row < 16; ++row) {
        EXPECT_EQ(RowText(app.get(), row, 6, 1), u"\u2502") << row;
        EXPECT_EQ(RowText(app.get(), row, 19, 1), u"\u2502") << row;
    }

    // The level key 1, as the session gets its keys: the piece at board cell (6, 2), screen column 14 row 3.
    auto* key = new KeyMsg('1');
    ASSERT_EQ(key->Send(static_cast<KeyMsg::Receiver*>(app.get())), OSL_OK);
    ASSERT_TRUE(WaitFor([&] { return RowText(app.get(), 9, 0, 5) == u"    1"; }));
    EXPECT_EQ(RowText(app.get(), 2, 13, 1), u"\u2588");
    EXPECT_EQ(RowText(app.get(), 12, 0, 5), u"    0");
    int blocks = 0;
    for (uint32_t row = 0; row < 16; ++row)
        for (char16_t c : RowText(app.get(), row, 7, 12))
            blocks += c == u'\u2588';
    EXPECT_EQ(blocks, 4);
    int preview = 0;
    for (uint32_t row = 1; row <= 5; ++row)
        for (char16_t c : RowText(app.get(), row, 0, 5))
            preview += c == u'\u2588';
    EXPECT_EQ(preview, 4);   // the next piece

    // The timer brings the fall: the piece leaves row 2 (about a second later).
    EXPECT_TRUE(WaitFor([&] { return RowText(app.get(), 3, 13, 1) == u"\u2588" && app->GetGame().GetY() >= 3; }));
    EXPECT_EQ(app->End(), OSL_OK);
}

}  // namespace
