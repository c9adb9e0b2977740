/*
 * Tests the keyboard manager in three areas: reading a key-map file, passing keys and touches to
 * registered receivers, and the console command kbrd. A FreshManager deletes any existing manager
 * and makes a new one, so no rules or receivers carry over between cases. Key-map text goes
 * through a real temporary file, because ReadKeyMapFile takes a path. The recording receiver
 * dispatches a message the moment it is queued, so a test can compare the recorded input straight
 * after SendKey or SendTouch. The fixture's lamp record, the level in the settings store and the
 * supervisor query outlive a manager, so SetUp resets them.
 */
#include "frontend/keyboard/KeyboardMgr.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "foundation/console/oslConsoleTask.h"
#include "sessionwindow/KeyCodes.h"
#include "frontend/keyboard/KeyboardTestSupport.h"

namespace {

using keytest::FreshManager;
using keytest::RecordingReceiver;

// A key-map file with the given bytes, in the temporary directory, removed with the object.
class KeyMapFile {
public:
    // Objects with the default name share one path: a second one alive at the same time would
    // overwrite the first, and the first destructor to run would delete the file for both. The
    // tests keep one alive at a time.
    explicit KeyMapFile(const std::string& bytes, const char* name = "olv_keymap_test.txt")
    {
        char dir[MAX_PATH];
        GetTempPathA(sizeof dir, dir);
        m_path = std::string(dir) + name;
        // Binary mode writes the bytes as given. Text mode on Windows would turn "\n" into CR LF,
        // which would change the line-length cases and the case that has its own CR LF.
        FILE* f = fopen(m_path.c_str(), "wb");
        if (f) {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        m_wide.assign(m_path.begin(), m_path.end());
    }
    ~KeyMapFile() { DeleteFileA(m_path.c_str()); }
    const wchar_t* Path() const { return m_wide.c_str(); }

private:
    std::string m_path;
    std::wstring m_wide;
};

// The code each keyboard key becomes after the rules of a file.
std::vector<uint16_t> MapAll(KeyboardMgr* manager, const std::vector<uint16_t>& keys)
{
    std::vector<uint16_t> out;
    for (uint16_t k : keys)
        out.push_back(manager->MapKey(k));
    return out;
}

// The field rules counts the accepted rule lines, including a second rule for a key that already
// has one. The vectors keys and mapped belong together index by index, so they need the same
// length.
struct FileCase {
    const char* name;
    std::string text;
    uint32_t rules;
    bool toggleAllowed;
    std::vector<uint16_t> keys;    // keyboard keys ...
    std::vector<uint16_t> mapped;  // ... and what the rules make of them
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// A rule line of exactly n characters (line end not counted) mapping 'x' to 'y'.
std::string RuleOfLength(size_t n)
{
    // The rule itself takes 7 characters, so n must be at least 7; a smaller n would wrap the
    // unsigned subtraction below. For n = 125, 118 blanks are added.
    std::string line = "120 121";
    return line + Repeat(' ', n - line.size());
}

// The length cases pin down one limit of 126 bytes, line end included: 125 characters plus "\n"
// are read and 126 plus "\n" are not, while a last line without "\n" may have 126 characters but
// not 127.
const std::vector<FileCase>& FileCases()
{
    // In the first case 97 is 0x61 again, so its rule is counted but loses to the earlier one, and
    // 'a' stops at 'b' instead of going on to 'c'. Numbers keep 16 bits: 4294967395 is 2^32 + 99
    // and so means 99, 'c', and -1 becomes 0xFFFF. Octal 0104 is 68, 'D'. The two texts that
    // contain a NUL are given with their lengths, 24 and 16, because a plain literal would end at
    // the NUL.
    static const std::vector<FileCase> cases = {
        {"first rule wins, one pass", "0x61 0x62\n97 99\n0x62 0x63\n", 3, false, {'a', 'b', 'c'}, {'b', 'c', 'c'}},
        {"decimal, hex, octal and signs", "65 0x42\n0x43 0104\n-1 69\n+70 0X47\n", 4, false,
         {'A', 'C', 0xFFFF, 'F'}, {'B', 'D', 'E', 'G'}},
        {"values keep their low 16 bits", "0x10061 0x20062\n4294967395 100\n", 2, false, {'a', 'c'}, {'b', 'd'}},
        {"leading blanks and trailing text", "   0x31\t0x32 maps one to two\n", 1, false, {'1'}, {'2'}},
        {"special keys", "0xE001 0xE0B2\n0xE073 0xE07E\n", 2, false, {0xE001, 0xE073}, {0xE0B2, 0xE07E}},
        {"one number is a word line", "97\n98 x\n", 0, false, {'a', 'b'}, {'a', 'b'}},
        {"comments and unknown words", "# 97 98\n#ToggleOn\nhello 97 98\n\n", 0, false, {'a'}, {'a'}},
        {"ToggleOn in any case", "tOgGlEoN\n", 0, true, {}, {}},
        {"ToggleOff after ToggleOn", "ToggleOn\nTOGGLEOFF\n", 0, false, {}, {}},
        {"indicator words change nothing", "OnIndicator\nOffIndicator\n0x61 0x62\n", 1, false, {'a'}, {'b'}},
        {"CR LF line ends", "0x61 0x62\r\nToggleOn\r\n", 1, true, {'a'}, {'b'}},
        {"last line without line end", "0x61 0x62\n0x63 0x64", 2, false, {'a', 'c'}, {'b', 'd'}},
        {"line of 125 characters is read", RuleOfLength(125) + "\n", 1, false, {'x'}, {'y'}},
        {"line of 126 characters is skipped, the next is read", RuleOfLength(126) + "\n0x61 0x62\n", 1, false,
         {'x', 'a'}, {'x', 'b'}},
        {"line of 400 characters is skipped", RuleOfLength(400) + "\nToggleOn\n", 0, true, {'x'}, {'x'}},
        {"last line of 126 characters without line end is read", "0x61 0x62\n" + RuleOfLength(126), 2, false,
         {'a', 'x'}, {'b', 'y'}},
        {"last line of 127 characters without line end is skipped", "0x61 0x62\n" + RuleOfLength(127), 1, false,
         {'a', 'x'}, {'b', 'x'}},
        {"empty file", "", 0, false, {'a'}, {'a'}},
        {"binary damage", std::string("\x00\xff\xfe 97 98\n\x01\x02\x03\n0x61 0x7a\n", 24), 1, false, {'a'}, {'z'}},
        {"a NUL ends the text of its line only", std::string("\x00junk\n0x61 0x62\n", 16), 1, false, {'a'}, {'b'}},
        {"numbers without digits", "0x 0x\n- +\n", 0, false, {0}, {0}},
    };
    return cases;
}

TEST(KeyMapFile, StatementsOfTheFile)
{
    for (const FileCase& c : FileCases()) {
        // A new manager for each case, so that the rules or the toggle permission of one file
        // cannot show up in the results of the next.
        FreshManager manager;
        KeyMapFile file(c.text);
        const KeyboardMgr::KeyMapFileResult r = manager->ReadKeyMapFile(file.Path());
        EXPECT_TRUE(r.opened) << c.name;
        EXPECT_EQ(r.rules, c.rules) << c.name;
        EXPECT_EQ(manager->GetRuleCount(), c.rules) << c.name;
        EXPECT_EQ(r.toggleAllowed, c.toggleAllowed) << c.name;
        EXPECT_EQ(manager->IsToggleAllowed(), c.toggleAllowed) << c.name;
        EXPECT_TRUE(manager->IsMappingActive()) << c.name << ": a file that opens switches mapping on";
        EXPECT_EQ(MapAll(manager.get(), c.keys), c.mapped) << c.name;
    }
}

TEST(KeyMapFile, MissingFileLeavesMappingOff)
{
    FreshManager manager;
    const KeyboardMgr::KeyMapFileResult r = manager->ReadKeyMapFile(L"C:\\no such dir\\OpenJXMap.txt");
    EXPECT_FALSE(r.opened);
    EXPECT_FALSE(manager->IsMappingActive());
    // A null path gets the same answer as a file that cannot be opened.
    EXPECT_EQ(manager->ReadKeyMapFile(nullptr).opened, false);
}

TEST(KeyMapFile, PathIsBesideTheProgram)
{
    const wchar_t* path = KeyboardMgr::GetKeyMapPath();
    ASSERT_NE(path, nullptr);
    wchar_t module[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    ASSERT_GT(n, 0u);
    std::wstring expected(module, n);
    expected.resize(expected.find_last_of(L"\\/") + 1);
    expected += L"OpenJXMap.txt";
    EXPECT_EQ(std::wstring(path), expected);
}

// A rules file, then keys sent through the manager to two receivers.
class KeyboardMgrTest : public ::testing::Test {
protected:
    // With no supervisor query installed, the level in the settings store decides, so level 0
    // makes each test start with an ordinary user.
    void SetUp() override
    {
        KeyboardMgr::SetSupervisorQuery(nullptr);
        KeyboardMgr::SetKeyMapLampHook(&LampHook);
        lamps().clear();
        SetLevel(0);
    }
    void TearDown() override
    {
        KeyboardMgr::SetKeyMapLampHook(nullptr);
        KeyboardMgr::SetSupervisorQuery(nullptr);
    }

    // The hook is a plain static function without an object to write to, so the record of lamp
    // states is static too and has to be cleared by whoever compares it.
    static std::vector<bool>& lamps()
    {
        static std::vector<bool> v;
        return v;
    }
    static void LampHook(bool on) { lamps().push_back(on); }
    // The level stays in the store after the test that wrote it, beyond the life of any manager.
    static void SetLevel(uint32_t level)
    {
        cfgKey* key = cfg_newKey();
        ASSERT_NE(key, nullptr);
        ASSERT_NE(cfg_parseKey(key, "system.security.current"), nullptr);
        ASSERT_EQ(cfg_putUint(key, level), OSL_OK);
        cfg_freeKey(key);
    }
};

TEST_F(KeyboardMgrTest, RulesApplyToKeyboardKeysOnly)
{
    FreshManager manager;
    KeyMapFile file("0x61 0x62\n0x62 0x63\n0xE001 0xE07E\n");
    manager->ReadKeyMapFile(file.Path());
    RecordingReceiver first, second;
    ASSERT_EQ(manager->RegisterReceiver(&first, nullptr), OSL_OK);
    ASSERT_EQ(manager->RegisterReceiver(&second, &second), OSL_OK);

    EXPECT_EQ(manager->SendKey('a', true), OSL_OK);
    EXPECT_EQ(manager->SendKey('a', false), OSL_OK) << "menu, soft keys, calculator, kbrd";
    EXPECT_EQ(manager->SendKey(0xE001, true), OSL_OK) << "a rule to the toggle code sends it as a plain code";
    EXPECT_EQ(manager->SendKey(0xE001, false), OSL_OK);
    // The keyboard 'a' becomes 'b' and is not mapped again by the rule for 0x62. With the second
    // argument false the rules are passed over, so 'a' and 0xE001 arrive unchanged.
    const std::vector<uint16_t> expected{'b', 'a', 0xE07E, 0xE001};
    EXPECT_EQ(first.Keys(), expected);
    EXPECT_EQ(second.Keys(), expected);
    EXPECT_TRUE(manager->IsMappingActive()) << "the mapped 0xE07E did not toggle";
}

TEST_F(KeyboardMgrTest, ToggleNeedsToggleOnOrTheSupervisorLevel)
{
    struct Case {
        const char* name;
        const char* file;
        uint32_t level;
        bool toggles;
    };
    const Case cases[] = {
        {"user level, no ToggleOn", "0x61 0x62\n", 0, false},
        {"supervisor level, no ToggleOn", "0x61 0x62\n", 35, true},
        {"any level other than 0 is supervisor", "0x61 0x62\n", 7, true},
        {"user level with ToggleOn", "toggleon\n0x61 0x62\n", 0, true},
    };
    for (const Case& c : cases) {
        FreshManager manager;
        KeyMapFile file(c.file);
        manager->ReadKeyMapFile(file.Path());
        RecordingReceiver receiver;
        manager->RegisterReceiver(&receiver, &receiver);
        // Set after the manager was created and the file was read: the toggle key has to work with
        // the level in force when it is pressed.
        SetLevel(c.level);
        // Reading the file has already reported a lamp state, which must not count among the
        // toggles below.
        lamps().clear();

        // The toggle key works from either source, while the rules apply to keyboard keys alone.
        // Each round toggles, sends 'a', toggles back and sends 'a' again, so two rounds give four
        // keys.
        for (bool keyboard : {true, false}) {
            EXPECT_EQ(manager->SendKey(IKEY_KEYMAP_TOGGLE, keyboard), OSL_OK) << c.name;
            EXPECT_EQ(manager->IsMappingActive(), !c.toggles) << c.name;
            EXPECT_EQ(manager->SendKey('a', true), OSL_OK);
            EXPECT_EQ(manager->SendKey(IKEY_KEYMAP_TOGGLE, keyboard), OSL_OK) << c.name;
            EXPECT_TRUE(manager->IsMappingActive()) << c.name;
            EXPECT_EQ(manager->SendKey('a', true), OSL_OK);
        }
        // Where toggling is allowed, the first 'a' of a round meets mapping switched off and stays
        // 'a', and the second becomes 'b'. Where it is not, mapping stays on and the four keys
        // arrive as 'b'.
        const std::vector<uint16_t> off{'a', 'b', 'a', 'b'}, on{'b', 'b', 'b', 'b'};
        EXPECT_EQ(receiver.Keys(), c.toggles ? off : on) << c.name << ": 0xE07E never reaches a receiver";
        EXPECT_EQ(lamps(), c.toggles ? (std::vector<bool>{false, true, false, true}) : std::vector<bool>{}) << c.name;
    }
    SetLevel(0);
}

TEST_F(KeyboardMgrTest, WithoutAFileTheSupervisorCanSwitchTheEmptyMappingOn)
{
    FreshManager manager;
    EXPECT_FALSE(manager->IsMappingActive());
    // The store says level 0 here, so the toggle succeeds through the installed query, which takes
    // the place of the stored level.
    KeyboardMgr::SetSupervisorQuery([] { return true; });
    EXPECT_EQ(manager->SendKey(IKEY_KEYMAP_TOGGLE, true), OSL_OK);
    EXPECT_TRUE(manager->IsMappingActive());
    EXPECT_EQ(lamps(), std::vector<bool>{true});
    KeyboardMgr::SetSupervisorQuery([] { return false; });
    EXPECT_EQ(manager->SendKey(IKEY_KEYMAP_TOGGLE, true), OSL_OK);
    EXPECT_TRUE(manager->IsMappingActive()) << "the installed level question said user";
}

TEST_F(KeyboardMgrTest, ReadingAFileShowsTheLamp)
{
    FreshManager manager;
    KeyMapFile file("ToggleOn\n");
    manager->ReadKeyMapFile(file.Path());
    EXPECT_EQ(lamps(), std::vector<bool>{true});
}

TEST_F(KeyboardMgrTest, ReceiversInOrderAndTheFirstFailureStopsTheBroadcast)
{
    FreshManager manager;
    RecordingReceiver a, refusing(OSL_MESSAGE_UNDELIVERABLE), c;
    ASSERT_EQ(manager->RegisterReceiver(&a, &a), OSL_OK);
    ASSERT_EQ(manager->RegisterReceiver(&refusing, &refusing), OSL_OK);
    // The receiver c is registered as two separate items, one for keys and one for touches, placed
    // after the refusing one so that a stopped broadcast shows as nothing recorded.
    ASSERT_EQ(manager->RegisterReceiver(&c, nullptr), OSL_OK);
    ASSERT_EQ(manager->RegisterReceiver(nullptr, &c), OSL_OK);

    EXPECT_EQ(manager->SendKey('x', true), OSL_MESSAGE_UNDELIVERABLE);
    EXPECT_EQ(manager->SendTouch(3, 4), OSL_MESSAGE_UNDELIVERABLE);
    EXPECT_EQ(a.Keys(), std::vector<uint16_t>{'x'});
    EXPECT_TRUE(c.Keys().empty());
    EXPECT_TRUE(c.Touches().empty());

    EXPECT_EQ(manager->DeregisterReceiver(&refusing), OSL_OK);
    EXPECT_EQ(manager->DeregisterReceiver(&refusing), OSL_NOT_FOUND);
    EXPECT_EQ(manager->SendKey('y', true), OSL_OK);
    EXPECT_EQ(manager->SendTouch(5, 6), OSL_OK);
    EXPECT_EQ(a.Keys(), (std::vector<uint16_t>{'x', 'y'}));
    EXPECT_EQ(c.Keys(), std::vector<uint16_t>{'y'});
    EXPECT_EQ(c.Touches(), (std::vector<std::pair<int32_t, int32_t>>{{5, 6}})) << "the touch-only item";
    EXPECT_EQ(a.Touches(), (std::vector<std::pair<int32_t, int32_t>>{{3, 4}, {5, 6}}));

    // An item is looked up by its key receiver, so nullptr matches the touch-only item. The next
    // touch then no longer reaches c, whose count stays at 1.
    EXPECT_EQ(manager->DeregisterReceiver(nullptr), OSL_OK) << "the item with no key receiver";
    EXPECT_EQ(manager->SendTouch(7, 8), OSL_OK);
    EXPECT_EQ(c.Touches().size(), 1u);
}

TEST_F(KeyboardMgrTest, NoReceiversIsNoFailure)
{
    FreshManager manager;
    EXPECT_EQ(manager->SendKey('a', true), OSL_OK);
    EXPECT_EQ(manager->SendTouch(1, 1), OSL_OK);
    EXPECT_EQ(manager->DeregisterReceiver(nullptr), OSL_NOT_FOUND);
}

TEST_F(KeyboardMgrTest, KeysFromManyThreadsAllArrive)
{
    FreshManager manager;
    RecordingReceiver receiver;
    manager->RegisterReceiver(&receiver, &receiver);
    constexpr int kThreads = 4, kKeys = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&manager, t] {
            // The codes run from 0x100 to 0x4FF, well away from the toggle code 0xE07E, which
            // would not reach the receiver and would spoil the count. No file is read, so the
            // alternating keyboard flag changes no code.
            for (int i = 0; i < kKeys; ++i)
                manager->SendKey(static_cast<uint16_t>(0x100 * (t + 1) + (i & 0xFF)), i & 1);
        });
    }
    // Joined before counting, so that the 4 * 500 = 2000 keys have been sent. The order between
    // threads is not fixed, so the number is what gets compared.
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(receiver.Keys().size(), static_cast<size_t>(kThreads * kKeys));
}

// The console command kbrd, entered on the console as an operator would type it.
TEST_F(KeyboardMgrTest, KbrdInjectsKeysAndTouchesWithoutTheRules)
{
    oslStatus status = OSL_ERROR;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    ASSERT_EQ(status, OSL_OK);
    FreshManager manager;
    // Both rules would turn a typed character of the first command into 'z' (0x7A). That 'A' and
    // 'b' arrive unchanged shows that kbrd passes the rules over.
    KeyMapFile file("0x62 0x7A\n0x41 0x7A\n");
    manager->ReadKeyMapFile(file.Path());
    RecordingReceiver receiver;
    manager->RegisterReceiver(&receiver, &receiver);

    console->ExecuteCommandLine("kbrd k\\u0041b");
    console->ExecuteCommandLine("KBRD Kx\\u00e9\\uE0A1");
    console->ExecuteCommandLine("kbrd k\\u12");  // an unfinished escape is plain text
    console->ExecuteCommandLine("kbrd t10,20");
    // The letter works in either case, and the third number is ignored: the touch recorded is 7,
    // 8.
    console->ExecuteCommandLine("kbrd T7,8,9");
    console->ExecuteCommandLine("kbrd t10");      // help only
    console->ExecuteCommandLine("kbrd");          // help only
    console->ExecuteCommandLine("kbrd q");        // help only
    EXPECT_EQ(receiver.Keys(), (std::vector<uint16_t>{0x41, 'b', 'x', 0xE9, 0xE0A1, '\\', 'u', '1', '2'}));
    EXPECT_EQ(receiver.Touches(), (std::vector<std::pair<int32_t, int32_t>>{{10, 20}, {7, 8}}));
}

TEST_F(KeyboardMgrTest, DeletedManagerLeavesTheConsoleCommand)
{
    oslStatus status = OSL_ERROR;
    oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
    ASSERT_EQ(status, OSL_OK);
    {
        FreshManager manager;
        // The command is accepted although no receiver is registered, since a broadcast to nobody
        // counts as OK.
        EXPECT_EQ(console->SendToApplication("kbrd", "kq"), OSL_OK);
    }
    // The end of the block has deleted the manager. The console must have lost the command with
    // it, or the next call would reach a deleted object.
    EXPECT_EQ(KeyboardMgr::Peek(), nullptr);
    EXPECT_EQ(console->SendToApplication("kbrd", "kq"), OSL_NOT_FOUND);
}

}  // namespace
