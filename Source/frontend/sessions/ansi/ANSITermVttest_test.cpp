// vttest, the VT100 test program, run in a shell of the real hosts (the loopback telnetd and the private sshd)
// in an ANSI session under the presentation manager: its menus are driven by keys typed on the display and
// sent with the console's kbrd, and each screen is read back through the session window.
#include "ansi/ANSITermTestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "frontend/GuiTestSupport.h"
#include "frontend/pmgr/PresentationMgr.h"

using namespace ansitest;

namespace {

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// One session slot of the presentation manager running a shell on a real host.
class VttestSlot {
public:
    static constexpr int kSlot = 18;

    ~VttestSlot() { Stop(); }

    // Nothing starts when the host settings could not be written: the shipped connection is the radio link.
    bool Start(int n, const std::function<bool()>& hostSettings)
    {
        ResetSettings(n);
        if (!hostSettings())
            return false;
        PutUint(Key(n, "ansi.kbdmode.echomode").c_str(), 1);  // what is shown comes from the host
        PutUint(Slot("type").c_str(), 1);
        PutText(Slot("name").c_str(), "vttest");
        PutUint(Slot("pid").c_str(), static_cast<uint32_t>(n));
        PutUint("system.security.current", 0);
        oslStatus status = OSL_ERROR;
        m_mgr = PresentationMgr::GetInstance(&status);
        EXPECT_NE(m_mgr, nullptr) << status;
        if (m_mgr == nullptr)
            return false;
        EXPECT_EQ(status = m_mgr->Start(), OSL_OK);
        if (status != OSL_OK)
            return false;
        // The manager's thread starts the sessions.
        WaitFor([&] { return (m_term = dynamic_cast<ANSITerm*>(m_mgr->GetSlotObject(kSlot))) != nullptr; });
        EXPECT_NE(m_term, nullptr) << "no session in slot " << kSlot;
        if (m_term == nullptr || !m_term->WaitForWindow(10000))
            return false;
        EXPECT_EQ(status = m_mgr->ShowSessionFull(kSlot), OSL_OK);
        return status == OSL_OK && WaitFor([&] { return m_mgr->GetActiveSession() == kSlot; });
    }
    void Stop()
    {
        if (m_mgr != nullptr) {
            EXPECT_EQ(m_mgr->End(), OSL_OK);
            delete m_mgr;
            m_mgr = nullptr;
            m_term = nullptr;
            cfgKey k;
            cfg_parseKey(&k, Slot("type").c_str());
            cfg_resetKey(&k);
        }
    }

    // Keys through the console's kbrd: the text as typed, with \uXXXX for any other key code.
    void Kbrd(const std::string& keys) { Services::s_console->ExecuteCommandLine(("kbrd k" + keys).c_str()); }
    // Keys typed on the X display into the program's window (xdotool key names).
    void Typed(const std::string& keys)
    {
        guitest::TypeInto(Services::s_parent->Handle(), keys);
    }

    uint32_t Columns() { return m_term->GetScreenColumns(); }
    std::u16string Units(uint32_t row)
    {
        // The width is read once: vttest switches between 80 and 132 columns while the screen is being read.
        const uint32_t columns = Columns();
        std::u16string cells(columns, u' ');
        if (columns == 0)
            return cells;
        const uint32_t n = m_term->ReadChars(row - 1, 0, reinterpret_cast<uint16_t*>(&cells[0]), columns);
        cells.resize(std::min(n, columns));
        for (char16_t& c : cells)
            if (c == 0)
                c = u' ';
        return cells;
    }
    // Row (1-based) as text, trailing blanks cut; characters outside ASCII as '?'.
    std::string Row(uint32_t row)
    {
        std::string text;
        for (char16_t c : Units(row))
            text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }
    std::string Screen()
    {
        std::string text;
        for (uint32_t row = 1; row <= m_term->GetScreenRows(); ++row)
            text += Row(row) + "\n";
        return text;
    }
    bool Shows(const std::string& text, int ms = 30000)
    {
        return WaitFor([&] { return Screen().find(text) != std::string::npos; }, ms);
    }
    // A screen of vttest is drawn once its title is up and its closing prompt has followed it.
    bool ScreenDrawn(const std::string& title, const std::string& prompt = "Push <RETURN>")
    {
        return WaitFor([&] {
            const std::string s = Screen();
            const size_t at = s.find(title);
            return at != std::string::npos && s.find(prompt, at) != std::string::npos;
        }, 30000);
    }

private:
    std::string Slot(const char* rest) { return "app." + std::to_string(kSlot) + "." + rest; }

    PresentationMgr* m_mgr = nullptr;
    ANSITerm* m_term = nullptr;
};

const char* const kMainMenu = "Enter choice number (0 - 12):";

// The screens of test 1: the box drawn with cursor movements and erasures at 80 and at 132 columns, autowrap,
// controls inside sequences, leading zeros.
void CursorMovements(VttestSlot& s, const std::string& where)
{
    s.Kbrd("1\\u000d");
    for (const uint32_t width : {80u, 132u}) {
        const std::string at = where + " " + std::to_string(width) + " columns";
        ASSERT_TRUE(WaitFor([&] { return s.Columns() == width && s.Row(1) == Repeat('*', width); }, 30000))
            << at << "\n" << s.Screen();
        const uint32_t text = 13 + (width - 80) / 2;  // where the explanation starts
        ASSERT_TRUE(s.ScreenDrawn("The screen should be cleared")) << at << "\n" << s.Screen();
        EXPECT_EQ(s.Row(1), Repeat('*', width)) << at;
        EXPECT_EQ(s.Row(2), "*" + Repeat('+', width - 2) + "*") << at;
        EXPECT_EQ(s.Row(23), "*" + Repeat('+', width - 2) + "*") << at;
        EXPECT_EQ(s.Row(24), Repeat('*', width)) << at;
        for (uint32_t row = 3; row <= 22; ++row) {
            const std::string r = s.Row(row);
            ASSERT_EQ(r.size(), width) << at << " row " << row << "\n" << s.Screen();
            EXPECT_EQ(r.substr(0, 2), "*+") << at << " row " << row;
            EXPECT_EQ(r.substr(width - 2), "+*") << at << " row " << row;
        }
        EXPECT_EQ(s.Row(11).substr(text - 1, 56), "The screen should be cleared,  and have an unbroken bor-") << at;
        EXPECT_EQ(s.Row(12).substr(text - 1, 56), "der of *'s and +'s around the edge,   and exactly in the") << at;
        EXPECT_EQ(s.Row(13).substr(text - 1, 56), "middle  there should be a frame of E's around this  text") << at;
        EXPECT_EQ(s.Row(14).substr(text - 1, 38), "with  one (1) free position around it.") << at;
        // The frame of E's comes from the alignment display (ESC # 8), which this terminal does not have:
        // everything inside the border that the text does not cover is blank.
        for (uint32_t row = 3; row <= 22; ++row) {
            const std::string inside = s.Row(row).substr(2, width - 4);
            if (row < 11 || row > 14) {
                EXPECT_EQ(inside, Repeat(' ', width - 4)) << at << " row " << row;
            }
        }
        s.Typed("Return");
    }
    // The autowrap screen places its letters relative to the margins in origin mode (DECOM), which this
    // terminal does not have: only the screen itself is looked at.
    for (const uint32_t width : {80u, 132u}) {
        const std::string at = where + " autowrap " + std::to_string(width);
        ASSERT_TRUE(WaitFor([&] { return s.Columns() == width; })) << at;
        ASSERT_TRUE(s.ScreenDrawn("Test of autowrap, mixing control and print characters.")) << at << "\n" << s.Screen();
        EXPECT_EQ(s.Row(2), "The left/right margins should have letters in order:") << at;
        s.Kbrd("\\u000d");
    }
    // A control character inside a control sequence is taken as its final byte, then performed: the lines
    // show what that gives rather than four copies of the first.
    ASSERT_TRUE(s.ScreenDrawn("Test of cursor-control characters inside ESC sequences.")) << where << "\n" << s.Screen();
    const char* const controls[] = {"A B C D E F G H I", "CCCCCCCCC", "16CI", "A AB AC AD AE AF AG AH AI A"};
    for (uint32_t row = 4; row <= 7; ++row)
        EXPECT_EQ(s.Row(row), controls[row - 4]) << where << " row " << row << "\n" << s.Screen();
    s.Kbrd("\\u000d");
    ASSERT_TRUE(s.ScreenDrawn("Test of leading zeros in ESC sequences.")) << where << "\n" << s.Screen();
    EXPECT_EQ(s.Row(4), "This is a correct sentence") << where << "\n" << s.Screen();
    s.Typed("Return");
    ASSERT_TRUE(s.Shows(kMainMenu)) << where << "\n" << s.Screen();
}

// The DEC supplemental (multinational) set for a byte 0xA0-0xFE, the user-preferred set G2 and G3 start with;
// its undefined positions show as the replacement character.
char16_t DecMultinational(uint8_t b)
{
    switch (b) {
    case 0xA0: case 0xA4: case 0xA6: case 0xAC: case 0xAD: case 0xAE: case 0xAF: case 0xB4: case 0xB8:
    case 0xBE: case 0xD0: case 0xDE: case 0xF0: case 0xFE:
        return 0xFFFD;
    case 0xA8: return 0x00A4;
    case 0xD7: return 0x0152;
    case 0xDD: return 0x0178;
    case 0xF7: return 0x0153;
    case 0xFD: return 0x00FF;
    default: return b;
    }
}

// DEC special graphics for 0x5F-0x7E, the VT100's line-drawing set.
const std::u16string kDecGraphics = u"\u00a0\u25c6\u2592\u2409\u240c\u240d\u240a\u00b0\u00b1\u2424\u240b\u2518\u2510"
                                    u"\u250c\u2514\u253c\u23ba\u23bb\u2500\u23bc\u23bd\u251c\u2524\u2534\u252c\u2502"
                                    u"\u2264\u2265\u03c0\u2260\u00a3\u00b7";

// What a set shows for each byte 0x20-0x7E.
char16_t AsciiGlyph(uint8_t b) { return b; }
char16_t BritishGlyph(uint8_t b) { return b == 0x23 ? u'\u00a3' : b == 0x7E ? u'\u203e' : b; }
char16_t DecGraphicsGlyph(uint8_t b) { return b >= 0x5F ? kDecGraphics[b - 0x5F] : b; }
char16_t MultinationalGlyph(uint8_t b) { return DecMultinational(static_cast<uint8_t>(b | 0x80)); }

// The character-set screens: the sets and shifts of this terminal as vttest shows them.
void CharacterSets(VttestSlot& s, const std::string& where)
{
    s.Kbrd("3\\u000d");
    ASSERT_TRUE(s.ScreenDrawn("Menu 3: Character-Set Tests", "Enter choice number (0 - 13):")) << where << "\n" << s.Screen();
    auto cells = [&](uint32_t row, uint32_t column, size_t n) { return s.Units(row).substr(column - 1, n); };
    // vttest shows a set as three rows: 0x20-0x3F, 0x40-0x5F and 0x60-0x7E.
    auto expectSet = [&](const char* name, uint32_t row, uint32_t column, char16_t (*glyph)(uint8_t)) {
        for (unsigned part = 0; part < 3; ++part) {
            std::u16string want;
            for (unsigned b = 0x20 + 32 * part; b < 0x40 + 32 * part && b < 0x7F; ++b)
                want.push_back(glyph(static_cast<uint8_t>(b)));
            EXPECT_TRUE(cells(row + part, column, want.size()) == want) << where << " " << name << " row " << row + part;
        }
    };

    // The VT100 sets, each shown through SI (G0, column 10) and SO (G1, column 48).
    s.Kbrd("8\\u000d");
    ASSERT_TRUE(s.ScreenDrawn("Selected as G0 (with SI)", "These are the installed character sets.")) << where << "\n" << s.Screen();
    for (uint32_t column : {10u, 48u}) {
        expectSet("US ASCII", 4, column, AsciiGlyph);
        // A national set, designated while national replacement mode is on.
        expectSet("British", 8, column, BritishGlyph);
        expectSet("DEC special graphics", 12, column, DecGraphicsGlyph);
        // The alternate character ROM sets ('1', '2') are not designators of this terminal: ASCII stays.
        expectSet("alternate ROM", 16, column, AsciiGlyph);
        expectSet("alternate ROM graphics", 20, column, AsciiGlyph);
    }
    s.Kbrd("\\u000d");

    // SI and SO: G1 is designated with a 94-character final 'A', the British national set, which without
    // national replacement mode is only remembered, so SO shows ASCII as well.
    ASSERT_TRUE(s.ScreenDrawn("Menu 3: Character-Set Tests", "Enter choice number (0 - 13):")) << where << "\n" << s.Screen();
    s.Kbrd("9\\u000d");
    ASSERT_TRUE(s.ScreenDrawn("These are the G0 and G1 character sets.")) << where << "\n" << s.Screen();
    expectSet("SI", 4, 10, AsciiGlyph);
    expectSet("SO", 8, 10, AsciiGlyph);
    s.Typed("Return");

    // Locking shifts: G2 and G3 hold the user-preferred supplemental set (DEC multinational) from the start;
    // LS2 and LS3 show it in GL, LS2R and LS3R in GR; G1 (ASCII) in GR shows ASCII.
    ASSERT_TRUE(s.ScreenDrawn("Menu 3: Character-Set Tests", "Enter choice number (0 - 13):")) << where << "\n" << s.Screen();
    s.Kbrd("10\\u000d");
    ASSERT_TRUE(s.ScreenDrawn("Locking shifts, with NRC disabled:")) << where << "\n" << s.Screen();
    expectSet("LS1R", 4, 40, AsciiGlyph);
    expectSet("LS2", 8, 5, MultinationalGlyph);
    expectSet("LS2R", 12, 40, MultinationalGlyph);
    expectSet("LS3", 16, 5, MultinationalGlyph);
    expectSet("LS3R", 20, 40, MultinationalGlyph);
    s.Kbrd("\\u000d");

    // Single shifts: each code between parentheses is shown from G2 (then G3) for that one character.
    ASSERT_TRUE(s.ScreenDrawn("Menu 3: Character-Set Tests", "Enter choice number (0 - 13):")) << where << "\n" << s.Screen();
    s.Kbrd("11\\u000d");
    for (const char* title : {"Testing single-shift G2 into GL (SS2)", "Testing single-shift G3 into GL (SS3)"}) {
        ASSERT_TRUE(s.ScreenDrawn(title)) << where << "\n" << s.Screen();
        for (unsigned code = 32; code < 127; ++code) {
            const uint32_t row = 5 + (code - 32) % 16;
            const std::string label = std::to_string(code) + ": (";
            const size_t at = s.Row(row).find(label);
            ASSERT_NE(at, std::string::npos) << where << " " << title << " " << code << "\n" << s.Screen();
            EXPECT_EQ(static_cast<unsigned>(s.Units(row)[at + label.size()]),
                      static_cast<unsigned>(MultinationalGlyph(static_cast<uint8_t>(code))))
                << where << " " << title << " code " << code;
        }
        s.Kbrd("\\u000d");
    }
    ASSERT_TRUE(s.ScreenDrawn("Menu 3: Character-Set Tests", "Enter choice number (0 - 13):")) << where << "\n" << s.Screen();
    s.Kbrd("0\\u000d");
    ASSERT_TRUE(s.Shows(kMainMenu)) << where << "\n" << s.Screen();
}

// Selective erasure: a box written protected (DECSCA 1), stars around it unprotected, then every form of
// DECSED and DECSEL; only the box stays.
void ProtectedAreas(VttestSlot& s, const std::string& where)
{
    const struct { const char* keys; const char* menu; } path[] = {
        {"11", "Menu 11: Non-VT100 Tests"},
        {"1", "Menu 11.1: VT220 Tests"},
        {"2", "Menu 11.1.2: VT220 Screen-Display Tests"},
    };
    for (const auto& step : path) {
        s.Kbrd(std::string(step.keys) + "\\u000d");
        ASSERT_TRUE(s.ScreenDrawn(step.menu, "Enter choice number")) << where << "\n" << s.Screen();
    }
    s.Kbrd("4\\u000d");
    ASSERT_TRUE(s.ScreenDrawn("If your terminal supports DEC protected areas")) << where << "\n" << s.Screen();
    for (uint32_t row = 1; row <= 20; ++row) {
        const std::string want = row >= 5 && row <= 17 ? Repeat(' ', 20) + Repeat('*', 41) : "";
        EXPECT_EQ(s.Row(row), want) << where << " row " << row << "\n" << s.Screen();
    }
    EXPECT_EQ(s.Row(22), "there will be an solid box made of *'s in the middle of the screen.") << where;
    s.Typed("Return");
    // Its further screens (EL and ED, then ECH, ICH and DCH over protected cells) are only passed through.
    for (const char* title : {"(DECSCA, ignoring EL/ED)", "(DECSCA, ignoring ECH/ICH/DCH)"}) {
        ASSERT_TRUE(s.ScreenDrawn(title)) << where << "\n" << s.Screen();
        s.Kbrd("\\u000d");
    }
    for (const char* menu : {"Menu 11.1.2: VT220 Screen-Display Tests", "Menu 11.1: VT220 Tests", "Menu 11: Non-VT100 Tests"}) {
        ASSERT_TRUE(s.ScreenDrawn(menu, "Enter choice number")) << where << "\n" << s.Screen();
        s.Kbrd("0\\u000d");
    }
    ASSERT_TRUE(s.Shows(kMainMenu)) << where << "\n" << s.Screen();
}

void RunVttest(VttestSlot& s, const std::string& where)
{
    ASSERT_TRUE(s.Shows("\n$\n", 30000)) << where << "\n" << s.Screen();
    s.Kbrd("PS1='[vt]'; clear; vttest 24x80.132\\u000d");
    ASSERT_TRUE(s.Shows(kMainMenu)) << where << "\n" << s.Screen();
    EXPECT_NE(s.Screen().find("1. Test of cursor movements"), std::string::npos) << s.Screen();
    CursorMovements(s, where);
    CharacterSets(s, where);
    ProtectedAreas(s, where);
    s.Kbrd("0\\u000d");
    ASSERT_TRUE(s.Shows("\n[vt]\n")) << where << "\n" << s.Screen();
}

TEST(ANSITermVttest, OverTelnet)
{
    const int n = 'v';
    std::string password;
    VttestSlot s;
    ASSERT_TRUE(s.Start(n, [&] { return TelnetFixtureSettings(n, &password); }));
    RunVttest(s, "telnet");
}

TEST(ANSITermVttest, OverSsh)
{
    const int n = 'w';
    std::string password;
    VttestSlot s;
    ASSERT_TRUE(s.Start(n, [&] { return SshFixtureSettings(n, "known_hosts_vttest", &password); }));
    ASSERT_TRUE(s.Shows("[Press ENTER to connect]")) << s.Screen();
    s.Typed("Return");
    RunVttest(s, "ssh");
}

}  // namespace
