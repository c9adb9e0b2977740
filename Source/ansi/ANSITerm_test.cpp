// The ANSI session against a loopback telnet host that records what the session sends: keys as the host
// receives them, host output through the character source, local echo and type-ahead, the configuration
// followed live, the console command and the traces.
#include "ansi/ANSITermTestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>


using namespace ansitest;

namespace {

::testing::Environment* const g_services = ::testing::AddGlobalTestEnvironment(new Services);

const std::string ESC = "\x1b";

// A console command as the console task hands it over (text allocated with new[]).
ConsoleCommandMsg* Command(const char* text)
{
    char* copy = new char[strlen(text) + 1];
    strcpy(copy, text);
    return new ConsoleCommandMsg(copy);
}

// The session thread's requests to its host thread carry their values.
TEST(ANSIMessages, StartAndStopRequestsCarryTheirValues)
{
    ANSIShutdownMsg stop(2);
    EXPECT_EQ(2, stop.GetReason());
    EXPECT_EQ(0, ANSIStartupMsg().GetValue());
}

// ---- keys -----------------------------------------------------------------------------------------------------

struct KeyCase {
    const char* name;
    uint16_t key;
    std::string sent;  // empty: the key sends nothing
};

// Sends each key, then a sentinel 'z', and checks that the host got exactly the key's bytes before the 'z'.
void ExpectKeys(HostedSession& s, const std::vector<KeyCase>& cases, const char* settings)
{
    for (const KeyCase& c : cases) {
        s.Key(c.key);
        s.Key('z');
        std::string before;
        ASSERT_TRUE(s.host.TakeUntil("z", &before)) << settings << ": " << c.name << " never reached the host";
        EXPECT_EQ(before, c.sent) << settings << ": " << c.name;
    }
}

TEST(ANSITermKeys, EncodingsReachTheHostByteExactInEveryMode)
{
    const std::vector<KeyCase> defaults = {
        {"Up", 0xE075, ESC + "[A"},       {"Down", 0xE076, ESC + "[B"},     {"Right", 0xE074, ESC + "[C"},
        {"Left", 0xE073, ESC + "[D"},     {"Home", 0xE0AB, ESC + "[28~"},   {"End", 0xE0AE, ESC + "[29~"},
        {"Insert", 0xE0AF, ESC + "[2~"},  {"Page Up", 0xE0AD, ESC + "[5~"}, {"Page Down", 0xE0AC, ESC + "[6~"},
        {"F1", 0xE001, ESC + "OP"},       {"F2", 0xE002, ESC + "OQ"},       {"F3", 0xE003, ESC + "OR"},
        {"F4", 0xE004, ESC + "OS"},       {"F5", 0xE005, ESC + "[16~"},     {"F6", 0xE006, ESC + "[17~"},
        {"F7", 0xE007, ESC + "[18~"},     {"F8", 0xE008, ESC + "[19~"},     {"F9", 0xE009, ESC + "[20~"},
        {"F10", 0xE00A, ESC + "[21~"},    {"F11", 0xE00B, ESC + "[23~"},    {"F12", 0xE00C, ESC + "[24~"},
        {"F13", 0xE00D, ESC + "[25~"},    {"F14", 0xE00E, ESC + "[26~"},    {"F15", 0xE00F, ESC + "[28~"},
        {"F16", 0xE010, ESC + "[29~"},    {"F17", 0xE011, ESC + "[31~"},    {"F18", 0xE012, ESC + "[32~"},
        {"F19", 0xE013, ESC + "[33~"},    {"F20", 0xE014, ESC + "[34~"},    {"F21", 0xE015, ESC + "[1~"},
        {"F22", 0xE016, ESC + "[2~"},     {"F23", 0xE017, ESC + "[3~"},     {"F24", 0xE018, ESC + "[4~"},
        {"F25", 0xE019, ESC + "[5~"},     {"F26", 0xE01A, ESC + "[6~"},     {"F27", 0xE01B, ESC + "[41~"},
        {"F28", 0xE01C, ESC + "[42~"},    {"F29", 0xE01D, ESC + "[43~"},    {"F30", 0xE01E, ESC + "[44~"},
        {"Backspace", 0x7F, "\x08"},      {"Delete", 0xE07B, "\x7f"},       {"Tab", 0xE0A0, "\t"},
        {"Shift+Tab", 0xE0B1, ""},        {"Ctrl+P (print screen)", 16, ""}, {"soft key 1 (F1)", 0xE0B2, ESC + "OP"},
        {"e acute", 0xE9, "\xe9"},        {"Ctrl+C", 3, "\x03"},            {"Enter", 13, "\r"},
    };
    HostedSession plain;
    ASSERT_TRUE(plain.Open('c'));
    ExpectKeys(plain, defaults, "defaults");

    // Application cursor keys from the configuration, 8-bit controls, other Backspace and Delete values.
    HostedSession modes;
    ASSERT_TRUE(modes.Open('d', [] {
        PutUint(Key('d', "ansi.kbdmode.decckm").c_str(), 5);
        PutBool(Key('d', "ansi.xmitmode._7bit").c_str(), false);
        PutUint(Key('d', "ansi.kbdmode.bkspkey").c_str(), 127);
        PutUint(Key('d', "ansi.kbdmode.delkey").c_str(), 8);
        PutBool(Key('d', "ansi.kbdmode.newline").c_str(), true);
    }));
    ExpectKeys(modes,
               {{"Up", 0xE075, "\x8f" "A"},
                {"Left", 0xE073, "\x8f" "D"},
                {"Home", 0xE0AB, "\x9b" "28~"},
                {"F1", 0xE001, "\x8f" "P"},
                {"F5", 0xE005, "\x9b" "16~"},
                {"Backspace", 0x7F, "\x7f"},
                {"Delete", 0xE07B, "\x08"},
                {"Enter with LNM", 13, "\r\n"}},
               "DECCKM, 8-bit, keys swapped");

    // Remaps: the function keys' own strings, the arrows' (an empty one sends nothing); Home keeps its sequence.
    HostedSession remapped;
    ASSERT_TRUE(remapped.Open('e', [] {
        PutBool(Key('e', "host.fkremapenable").c_str(), true);
        PutText(Key('e', "host.fkremapstrings.1").c_str(), "<F1>");
        PutText(Key('e', "host.fkremapstrings.30").c_str(), "#30");
        PutBool(Key('e', "host.akremapenable").c_str(), true);
        PutText(Key('e', "host.akremapstrings.arrowup").c_str(), "^U");
        PutText(Key('e', "host.akremapstrings.arrowleft").c_str(), "");
    }));
    ExpectKeys(remapped,
               {{"F1", 0xE001, "<F1>"},
                {"F30", 0xE01E, "#30"},
                {"F2 (default string)", 0xE002, ESC + "OQ"},
                {"Up", 0xE075, "^U"},
                {"Left (empty)", 0xE073, ""},
                {"Down (default string)", 0xE076, ESC + "[B"},
                {"Home", 0xE0AB, ESC + "[28~"},
                {"Shift+Tab", 0xE0B1, ""}},
               "remaps");
}

TEST(ANSITermKeys, CharactersWaitForTheTransmitCountOrTheTimer)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('f', [] {
        PutUint(Key('f', "ansi.xmitmode.xmitcount").c_str(), 5);
        PutUint(Key('f', "ansi.xmitmode.xmitwait").c_str(), 0);  // no timer: only the count sends
        PutUint(Key('f', "ansi.kbdmode.echomode").c_str(), 1);
    }));
    s.Keys(u"abcd");
    s.Key(0xE075);  // a special key flushes what is buffered with its own sequence
    EXPECT_EQ(s.host.Take(7), "abcd" + ESC + "[A");
    s.Keys(u"vwxyz");  // the fifth character sends all five at once
    EXPECT_EQ(s.host.Take(5), "vwxyz");
}

// A host that never stops writing keeps the host thread busy with queued data and the session mutex in its
// hands; keys and the transmit wait's expiry still get their turn between batches, so each typed character
// leaves once its wait is over while the host is writing, and the session still reads the host to its end.
TEST(ANSITermKeys, CharactersLeaveAfterTheTransmitWaitWhileTheHostKeepsWriting)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('u', [] {
        PutUint(Key('u', "ansi.xmitmode.xmitcount").c_str(), 100);
        PutUint(Key('u', "ansi.xmitmode.xmitwait").c_str(), 50);
        PutUint(Key('u', "ansi.kbdmode.echomode").c_str(), 1);
    }));
    std::atomic<bool> writing{true};
    std::atomic<uint32_t> blocks{0};
    std::string block;
    for (int line = 0; line < 200; ++line)
        block += "host output line " + std::to_string(line) + " of a host that does not pause\r\n";
    std::thread writer([&] {
        while (writing.load() && s.host.Write(block))
            ++blocks;
    });
    std::string typed;
    for (char c = 'a'; c <= 'h'; ++c) {
        s.Key(static_cast<uint16_t>(c));
        typed += s.host.Take(1);
    }
    const uint32_t writtenMeanwhile = blocks.load();
    writing.store(false);
    writer.join();
    EXPECT_EQ(typed, "abcdefgh");
    EXPECT_GT(writtenMeanwhile, 0u) << "the host was not writing while the keys were typed";
    // What the host wrote after the flood is shown once the flood is parsed.
    s.host.Write("\x1b[2J\x1b[Hend of output");
    EXPECT_TRUE(s.WaitForRow(1, "end of output")) << s.Row(1);
}

TEST(ANSITermKeys, PasswordModeEchoesStarsSendsTheTextAndNeverTracesIt)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('g', [] { PutUint(Key('g', "ansi.kbdmode.echomode").c_str(), 0); }));
    ConsoleCommandMsg* debug = Command("d3");
    ASSERT_EQ(debug->Send(s.term.get()), OSL_OK);
    ASSERT_TRUE(WaitFor([&] { return s.term->DebugFlags() == 3; }));
    Services::ClearConsole();
    s.Key(0xE088);
    s.Keys(u"s3cr3tW0rd");
    ASSERT_TRUE(s.WaitForRow(1, "**********")) << s.Row(1);
    EXPECT_TRUE(s.term->IsSecretInput());
    s.Key(13);  // Enter sends and ends password mode
    EXPECT_EQ(s.host.Take(11), "s3cr3tW0rd\r");
    ASSERT_TRUE(WaitFor([&] { return !s.term->IsSecretInput(); }));
    s.Keys(u"ok\r");
    EXPECT_EQ(s.host.Take(3), "ok\r");
    ASSERT_TRUE(WaitFor([] { return Services::ConsoleText().find("'ok(0d)'") != std::string::npos; }))
        << Services::ConsoleText();
    EXPECT_EQ(Services::ConsoleText().find("s3cr3t"), std::string::npos) << Services::ConsoleText();
    EXPECT_NE(Services::ConsoleText().find("(masked)"), std::string::npos) << Services::ConsoleText();
}

}  // namespace

namespace {

// ---- host output through the character source -----------------------------------------------------------------

TEST(ANSITermHostSource, RepetitionDisplayControlsAndTheAnnouncement)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('h', [] { PutUint(Key('h', "ansi.kbdmode.echomode").c_str(), 1); }));
    // Repetition never reaches the parser: CSI 5 b repeats the last character five times, CSI 0 b once.
    s.host.Write("x" + ESC + "[5b" + "\r\ny" + ESC + "[0b" + ESC + "[2b");
    ASSERT_TRUE(s.WaitForRow(1, "xxxxxx")) << s.Row(1);
    ASSERT_TRUE(s.WaitForRow(2, "yyyy")) << s.Row(2);
    // A repeat count past the page is cut to what the page holds: the session stays responsive.
    s.host.Write("\r\n\r\nz" + ESC + "[65535b" + ESC + "[H" + "done");
    ASSERT_TRUE(s.WaitForRow(1, "donexx")) << s.Row(1);

    // The base-station announcement is answered with the device identification; doubled first letter: no.
    s.host.Skip();
    s.host.Write("Ef000ABase Initializing!");
    const std::string reply = s.host.Take(9);
    ASSERT_EQ(reply.size(), 9u);
    EXPECT_EQ(reply[0], '!');
    EXPECT_EQ(static_cast<uint8_t>(reply[1]), static_cast<uint8_t>('0' + 206));  // a desktop PC
    EXPECT_EQ(reply.substr(2), "??0X<40");
    s.host.Write("EEf000ABase Initializing!" + ESC + "[c");
    std::string before;
    ASSERT_TRUE(s.host.TakeUntil(ESC + "[?62;1;2;6c", &before));
    EXPECT_EQ(before, "");
}

TEST(ANSITermHostSource, DisplayControlsShowControlNamesUntilTheModeIsReset)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('i', [] { PutUint(Key('i', "ansi.kbdmode.echomode").c_str(), 1); }));
    PutBool(Key('i', "ansi.editmode.dispcontrols").c_str(), true);  // a live setting: the current page takes it
    ASSERT_TRUE(WaitFor([&] {
        oslMutexLock lock(s.term->SessionMutex());
        return (s.term->CurrentPage()->config.modeA & ANSI_MODE_CRM) != 0;
    }));
    s.host.Write("A\r\n");
    ASSERT_TRUE(s.WaitForRow(1, "ACRLF")) << s.Row(1);
    uint16_t attributes = 0;
    ASSERT_EQ(s.term->GetCellAttributes(2, 1, &attributes), OSL_OK);
    EXPECT_EQ(attributes & OLV_ATTR_REVERSE, OLV_ATTR_REVERSE);
    ASSERT_EQ(s.term->GetCellAttributes(1, 1, &attributes), OSL_OK);
    EXPECT_EQ(attributes & OLV_ATTR_REVERSE, 0);
    s.host.Write(ESC + "[3l\rB");  // shown, then the mode ends and CR works again
    ASSERT_TRUE(s.WaitForRow(1, "BCRLFESC[3l")) << s.Row(1);
}

TEST(ANSITermHostSource, Utf8IsDecodedAndAStrayByteBecomesAReplacement)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('j', [] {
        PutUint(Key('j', "ansi.kbdmode.echomode").c_str(), 1);
        PutUint(Key('j', "ansi.host.charset").c_str(), 99);
    }));
    s.host.Write("caf\xc3\xa9 \xff\xff!");  // a data byte 0xFF travels doubled over telnet
    ASSERT_TRUE(WaitFor([&] {
        std::vector<uint16_t> cells(8);
        s.term->ReadChars(0, 0, cells.data(), 8);
        return cells[3] == 0xE9 && cells[5] == 0xFFFD && cells[6] == '!';
    })) << s.Row(1) << " display charset " << s.term->DisplayCharset();
}

// ---- local echo and type-ahead ----------------------------------------------------------------------------------

TEST(ANSITermEcho, TypedKeysShowAtOnceAndAreUndoneWhenTheHostSaysOtherwise)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('k'));  // echo setting 2 by default: local echo with type-ahead matching
    s.host.Write("$ ");
    ASSERT_TRUE(s.WaitForRow(1, "$"));
    s.Keys(u"ab");
    ASSERT_TRUE(s.WaitForRow(1, "$ ab")) << s.Row(1);
    EXPECT_EQ(s.host.Take(2), "ab");
    s.host.Write("ab");  // the host's echo is swallowed
    s.Keys(u"cd");
    ASSERT_TRUE(s.WaitForRow(1, "$ abcd")) << s.Row(1);
    EXPECT_EQ(s.host.Take(2), "cd");
    s.host.Write("X");  // not the echo: c and d are undone and X is shown where c was
    ASSERT_TRUE(s.WaitForRow(1, "$ abX")) << s.Row(1);
    s.host.Write("!");
    ASSERT_TRUE(s.WaitForRow(1, "$ abX!")) << s.Row(1);
}

TEST(ANSITermEcho, TheHostsDropStringForgetsPendingKeys)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('l'));
    s.Keys(u"qr");
    ASSERT_TRUE(s.WaitForRow(1, "qr")) << s.Row(1);
    EXPECT_EQ(s.host.Take(2), "qr");
    // DCS s 2 ST: the host will not echo them; what it sends next is shown after them.
    s.host.Write("\x90s2\x9c" "Z");
    ASSERT_TRUE(s.WaitForRow(1, "qrZ")) << s.Row(1);
}

// ---- configuration while the session runs ---------------------------------------------------------------------

TEST(ANSITermConfiguration, LiveSettingsTakeEffectAndPageSettingsWaitForANewPage)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('m', [] { PutUint(Key('m', "ansi.kbdmode.echomode").c_str(), 1); }));
    ExpectKeys(s, {{"Delete", 0xE07B, "\x7f"}, {"Backspace", 0x7F, "\x08"}, {"Up", 0xE075, ESC + "[A"}}, "before");
    PutUint(Key('m', "ansi.kbdmode.delkey").c_str(), 4);     // live: the current page takes it
    PutUint(Key('m', "ansi.kbdmode.bkspkey").c_str(), 127);  // the next page only
    PutBool(Key('m', "ansi.xmitmode._7bit").c_str(), false);
    ASSERT_TRUE(WaitFor([&] {
        oslMutexLock lock(s.term->SessionMutex());
        return s.term->CurrentPage()->config.delKey == 4;
    }));
    ExpectKeys(s, {{"Delete", 0xE07B, "\x04"}, {"Backspace", 0x7F, "\x08"}, {"Up", 0xE075, "\x9b" "A"}}, "live");
    // A reset from the host (RIS) makes a new page from the template: now Backspace changes too.
    s.host.Write(ESC + "c");
    ASSERT_TRUE(WaitFor([&] {
        oslMutexLock lock(s.term->SessionMutex());
        return s.term->CurrentPage()->config.bkspKey == 127;
    }));
    ExpectKeys(s, {{"Backspace", 0x7F, "\x7f"}}, "new page");
}

TEST(ANSITermConfiguration, AnEmptyStoreGivesTheDefaultsOfTheKeyTable)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('n'));
    oslMutexLock lock(s.term->SessionMutex());
    const ANSITemplate& t = s.term->Template();
    EXPECT_EQ(t.termNo, 1);
    EXPECT_EQ(t.screensPerPage, 4);
    EXPECT_EQ(t.rows, 24);
    EXPECT_EQ(t.columns, 80);
    EXPECT_EQ(t.xmitCount, 100);
    EXPECT_EQ(t.xmitWait, 100);
    EXPECT_EQ(t.delKey, 127);
    EXPECT_EQ(t.bkspKey, 8);
    EXPECT_STREQ(t.devAttr, "\x1b[?62;1;2;6c");
    EXPECT_EQ(t.modeA, ANSI_MODE_7BIT | ANSI_MODE_SATM | ANSI_MODE_TTM);
    EXPECT_EQ(t.modeB, ANSI_MODEB_XMITENTER);
    EXPECT_EQ(t.visibleRows, 10);
    EXPECT_EQ(t.visibleColumns, 26);
    EXPECT_EQ(t.videoBold, 1);
    EXPECT_EQ(t.videoBlink, 64);
    EXPECT_EQ(t.videoReverse, 32);
    EXPECT_EQ(t.videoUnderline, 128);
    EXPECT_EQ(t.printScreenKey, 16);
    EXPECT_EQ(t.kamMode, 3u);
    EXPECT_EQ(t.normalWeight, 500u);
    EXPECT_EQ(t.boldWeight, 700u);
    EXPECT_EQ(t.hostCharset, 97);
    EXPECT_EQ(t.upperCharset, 1);
    EXPECT_EQ(t.defaultBackground, 0xFFFFFFu);
    EXPECT_EQ(t.hostColours[1], 0x0000FFu);
    EXPECT_EQ(t.softKeyValues[0], 0xE001);
    EXPECT_EQ(t.softKeyValues[23], 0xE018);
    EXPECT_EQ(t.bidiOn, 1);
    EXPECT_EQ(t.fieldOverlap, 1);
    EXPECT_EQ(t.echoMode, 2);
    EXPECT_EQ(t.editExtent, 2);
    EXPECT_FALSE(s.term->Remaps().functionKeysOn);
}

TEST(ANSITermConfiguration, TextSettingsKeepTheirSlotSizes)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('o', [] {
        PutUnicode(Key('o', "ansi.softkeys.label.3").c_str(), u"0123456789abcdefghijKLMNOPQRSTUVWXYZ!!!!");
        PutUnicode(Key('o', "ansi.xmitmode.autoanswer").c_str(), u"0123456789012345678901234567890123456789");
    }));
    oslMutexLock lock(s.term->SessionMutex());
    const ANSITemplate& t = s.term->Template();
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(t.softKeyLabels[2])), u"0123456789abcdefghij");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(t.answerback)), u"012345678901234567890123456789");
}

// ---- console command and life cycle ---------------------------------------------------------------------------

TEST(ANSITermSession, TheConsoleCommandSetsTheDebugFlagsOrPrintsTheHelp)
{
    HostedSession s;
    ASSERT_TRUE(s.Open('b'));
    Services::ClearConsole();
    oslConsoleTask* console = Services::s_console;
    console->ExecuteCommandLine("ansb d3");
    ASSERT_TRUE(WaitFor([&] { return s.term->DebugFlags() == 3; }));
    console->ExecuteCommandLine("ansb help");
    ASSERT_TRUE(WaitFor([] { return Services::ConsoleText().find("Set debugging level(3)") != std::string::npos; }))
        << Services::ConsoleText();
    EXPECT_NE(Services::ConsoleText().find("16  : Debug invalid ansi commmands"), std::string::npos);
}

}  // namespace

namespace {

// ---- the receiver queue ---------------------------------------------------------------------------------------

TEST(ANSITermReceiver, InjectedValuesComeFirstDeliveriesKeepTheirOrderAndTheQueueIsBounded)
{
    SessionParams params{};
    params.pid = 'R';
    snprintf(params.name, sizeof params.name, "Queue");
    params.slot = 1;
    uint32_t error = 1;
    ANSITerm term(&error, &params);  // not started: its receiver is used on its own
    ASSERT_EQ(error, 0u);
    oslStatus status = OSL_ERROR;
    ANSITerm::ANSIRmanReceiver receiver(&status, &term);
    ASSERT_EQ(status, OSL_OK);

    ASSERT_TRUE(RmanDeliver(&receiver, 'H', "ab", 2));
    ASSERT_TRUE(RmanDeliver(&receiver, 'H', "cd", 2));
    ASSERT_EQ(receiver.InjectChar(ANSI_RECV_TIMER_MARKER), OSL_OK);
    for (int expected : {ANSI_RECV_TIMER_MARKER, int('a'), int('b'), int('c'), int('d')})
        EXPECT_EQ(receiver.GetNextChar(), expected);
    EXPECT_FALSE(receiver.HasQueued());

    // The host thread's runs of bytes: across deliveries and within the bound it asks for, an injected
    // character among them, never past a timer marker (which stays queued, and is no host data).
    const auto take = [&](uint32_t max) {
        uint8_t out[16];
        return std::string(reinterpret_cast<char*>(out), receiver.TakeBytes(out, std::min<uint32_t>(max, 16)));
    };
    ASSERT_EQ(receiver.InjectChar(ANSI_RECV_TIMER_MARKER), OSL_OK);
    EXPECT_FALSE(receiver.HasHostData());
    ASSERT_TRUE(RmanDeliver(&receiver, 'H', "gh", 2));
    ASSERT_TRUE(RmanDeliver(&receiver, 'H', "ij", 2));
    EXPECT_TRUE(receiver.HasHostData());
    EXPECT_EQ(take(16), "");
    EXPECT_EQ(receiver.GetNextChar(), ANSI_RECV_TIMER_MARKER);
    ASSERT_EQ(receiver.InjectChar('f'), OSL_OK);
    EXPECT_EQ(take(4), "fghi");
    EXPECT_EQ(take(16), "j");
    EXPECT_FALSE(receiver.HasQueued());

    // A host thread that stops reading: the room the connections ask for shrinks to nothing at the bound; what a
    // connection already received is still taken; only past the refusal bound is a delivery refused (and
    // counted).
    using Receiver = ANSITerm::ANSIRmanReceiver;
    EXPECT_EQ(receiver.HostDataRoom(), Receiver::kMaxQueued);
    const std::vector<uint8_t> chunk(64 * 1024, 'x');
    for (uint32_t queued = 0; queued < Receiver::kMaxQueued; queued += chunk.size()) {
        EXPECT_EQ(receiver.HostDataRoom(), Receiver::kMaxQueued - queued);
        ASSERT_TRUE(RmanDeliver(&receiver, 'H', chunk.data(), static_cast<uint32_t>(chunk.size())));
    }
    EXPECT_EQ(receiver.HostDataRoom(), 0u);
    ASSERT_TRUE(RmanDeliver(&receiver, 'H', "y", 1));
    EXPECT_EQ(receiver.DroppedBytes(), 0u);
    for (uint32_t queued = Receiver::kMaxQueued + 1; queued + chunk.size() <= Receiver::kRefusedBeyond;
         queued += chunk.size())
        ASSERT_TRUE(RmanDeliver(&receiver, 'H', chunk.data(), static_cast<uint32_t>(chunk.size())));
    EXPECT_EQ(receiver.DroppedBytes(), 0u);
    EXPECT_FALSE(RmanDeliver(&receiver, 'H', chunk.data(), static_cast<uint32_t>(chunk.size())));
    EXPECT_EQ(receiver.DroppedBytes(), chunk.size());
    EXPECT_EQ(receiver.GetNextChar(), 'x');
    EXPECT_EQ(receiver.HostDataRoom(), 0u);
}

}  // namespace
namespace {

}  // namespace

namespace {

// ---- block transmission -----------------------------------------------------------------------------------------

TEST(ANSITermBlockTransmission, EnterInASelectedAreaSendsTheSelectedCellsOfThePage)
{
    struct Case {
        const char* name;
        std::function<void(int)> settings;
        std::string sent;
    };
    // Each tab stop (columns 9, 17, ... 73) that follows a blank cell sends an HT; each new row a line feed.
    std::string page = "abcde" + std::string(8, '\t');
    for (int row = 2; row <= 24; ++row)
        page += "\n" + std::string(9, '\t');
    const std::vector<Case> cases = {
        // Whole page up to its end (the defaults): every selected non-blank cell, LF between rows.
        {"SATM TTM", [](int) {}, page},
        // No tabs or line separators; the key that ended the input follows, then the end-of-block characters.
        {"FETM, key and end-of-block", [](int n) {
             PutBool(Key(n, "ansi.xmitmode.blockmode.fetm").c_str(), true);
             PutBool(Key(n, "ansi.xmitmode.blockmode.xmitkey").c_str(), true);
             PutUnicode(Key(n, "ansi.xmitmode.blockmode.eobchars").c_str(), u"\r");
         }, "abcde\r\r"},
        // Guarded area transfer: unselected cells too.
        {"GATM, FETM", [](int n) {
             PutBool(Key(n, "ansi.xmitmode.blockmode.gatm").c_str(), true);
             PutBool(Key(n, "ansi.xmitmode.blockmode.fetm").c_str(), true);
         }, "A:abcB:de"},
    };
    int n = 'B';
    for (const Case& c : cases) {
        HostedSession s;
        ASSERT_TRUE(s.Open(n, [&] {
            PutUint(Key(n, "ansi.kbdmode.echomode").c_str(), 1);
            c.settings(n);
        })) << c.name;
        // Two selected areas (SSA .. ESA) on row 1, the cursor put into the first.
        s.host.Write("A:" + ESC + "Fabc" + ESC + "G  B:" + ESC + "Fde" + ESC + "G" + ESC + "[1;4H");
        ASSERT_TRUE(s.WaitForRow(1, "A:abc  B:de")) << c.name << ": " << s.Row(1);
        s.host.Skip();
        s.Key(13);
        EXPECT_EQ(s.host.Take(c.sent.size()), c.sent) << c.name;
        // Nothing more: the next thing the host gets is the answer to its device-attributes request.
        s.host.Write(ESC + "[c");
        std::string more;
        ASSERT_TRUE(s.host.TakeUntil(ESC + "[?62;1;2;6c", &more)) << c.name;
        EXPECT_EQ(more, "") << c.name;
        ++n;
    }
}

}  // namespace

