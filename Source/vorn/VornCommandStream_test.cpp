// The command stream, its queues and procedures, the replies and the transmit queue, on a terminal in
// plain memory (no window, no thread): what the host sends in, what goes out on the connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/VornMemoryTerminal.h"

namespace {

using Radio = VornMemoryTerminal::Radio;

// A started terminal (24 x 80, 16 pages, appparameter -1) with its start stream parsed.
struct Started {
    Started()
    {
        t.m_cfg.appparameter = -1;
        t.m_cfg.modelDigit = '7';
        EXPECT_TRUE(t.StartLikeTheSession());
        t.RunHost();  // the start stream; no host data yet
        t.sent.clear();
        t.log.clear();
    }
    VornMemoryTerminal t;
};

std::string Hex(const std::string& s)
{
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

}  // namespace

TEST(VornCommandStream, IdentificationReplyCarriesTheScreenAndFeatures)
{
    Started s;
    s.t.Host("!");
    s.t.RunHost();
    ASSERT_EQ(s.t.sent.size(), 1u);
    // mode bits: 0, 3 always; 1 fields.video; 2 queueing; 5 lclprocess -> 0x2F
    const std::string expected = std::string("!7uo") + char(48 + 0x2F) + char(48 + 40) + char(0xEC) + '@' + '/';
    EXPECT_EQ(s.t.sent[0], expected) << Hex(s.t.sent[0]);
}

// The font-size command is visible from outside (the window's font): it shows which commands ran.
TEST(VornCommandStream, ASplitAtAnyByteGivesTheSameResultAsTheWholeStream)
{
    // A long-length inject that carries a font command, an 'M' message, a lock and two fonts, and an 'i'
    // whose length takes the '!' extension, around the commands that show.
    // ('I' data is parsed before the next host message, so a cut may move what it carries: it carries
    // only 'K', which has no effect.)
    const std::string longI = std::string("I!") + char(48 + 1) + char(48 + 2) + std::string(210, 'K');
    const std::string stream = "F3" + std::string("M") + char(48 + 3) + "abc" + longI + "T1234F5!" + "mF6";
    // Reference: whole.
    Started whole;
    whole.t.Host(stream);
    whole.t.RunHost();
    ASSERT_FALSE(whole.t.fontSizes.empty());
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        Started s;
        s.t.Host(stream.substr(0, cut));
        s.t.Host(stream.substr(cut));
        s.t.RunHost();
        EXPECT_EQ(s.t.fontSizes, whole.t.fontSizes) << "cut at " << cut;
        EXPECT_EQ(s.t.sent, whole.t.sent) << "cut at " << cut;
    }
    EXPECT_EQ(whole.t.fontSizes, (std::vector<uint32_t>{3, 5, 6}));
    EXPECT_EQ(whole.t.sent.size(), 2u);
}

TEST(VornCommandStream, OfTwoLockLedScreensInOneMessageOnlyTheSecondRuns)
{
    Started s;
    s.t.Host("lF1F2lF3");
    s.t.RunHost();
    EXPECT_EQ(s.t.fontSizes, (std::vector<uint32_t>{3}));
    EXPECT_EQ(s.t.m_mainQueue.lockCount, 0);
    EXPECT_EQ(s.t.GetLock(), VORN_LOCK_B);
}

TEST(VornCommandStream, BoundsOfNumbersLengthsLettersAndProcedures)
{
    struct Case {
        const char* what;
        std::string stream;
        const char* logged;   // a line the log must hold ("" for none)
        size_t sent;          // replies that went out
    };
    const Case cases[] = {
        {"unknown letter", "J", "VORN: invalid command: J", 0},
        {"invalid byte after g", std::string("g0") + char(0x05) + "x", "VORN: invalid command: g0", 0},
        {"field number 207, no such field", std::string("r") + char(0xFF), "Bad field: 207", 0},
        {"field number none", "r/", "Illegal field number: -1", 0},
        {"procedure id below '/'", "X.", "Bad procedure number: 46", 0},
        {"largest long length", std::string("I!") + char(0xFF) + char(0xFF) + std::string(43263, 'K') + "!", "", 1},
        {"supervisory data past the scratch area", std::string("$!") + char(48 + 1) + char(48) + "L01" + std::string(205, 'x'), "", 0},
        {"supervisory unknown", std::string("$") + char(48 + 1) + "Z", "Illegal supervisory command: Z", 0},
        {"auto-reply key out of range", std::string("$") + char(48 + 3) + "a\xFF" "1", "Illegal auto-reply test", 0},
    };
    for (const Case& c : cases) {
        Started s;
        s.t.Host(c.stream);
        s.t.RunHost();
        if (*c.logged) {
            EXPECT_NE(s.t.log.find(c.logged), std::string::npos) << c.what << "\n" << s.t.log;
        }
        EXPECT_EQ(s.t.sent.size(), c.sent) << c.what;
        EXPECT_FALSE(s.t.IsFatalShown()) << c.what;
    }
}

TEST(VornCommandStream, AnInvalidLetterDiscardsTheRestOfItsMessageWhenQueueing)
{
    for (bool queueing : {true, false}) {
        VornMemoryTerminal t;
        t.m_cfg.queueing = queueing;
        ASSERT_TRUE(t.StartLikeTheSession());
        t.Host("F1JF2");
        t.Host("F3");
        t.RunHost();
        const std::vector<uint32_t> expected = queueing ? std::vector<uint32_t>{1, 3} : std::vector<uint32_t>{1, 2, 3};
        EXPECT_EQ(t.fontSizes, expected);
    }
}

TEST(VornCommandStream, SupervisoryKeyboardLockAndCharset)
{
    Started s;
    s.t.Host(std::string("$") + char(48 + 3) + "L01");
    s.t.RunHost();
    EXPECT_EQ(s.t.m_kbdLockValue, 1);
    s.t.Host(std::string("$") + char(48 + 3) + "lff");
    s.t.RunHost();
    EXPECT_EQ(s.t.m_kbdLockValue, 0xFF);
    s.t.Host(std::string("$") + char(48 + 3) + "L00");
    s.t.RunHost();
    EXPECT_EQ(s.t.m_kbdLockValue, 0);
    s.t.m_cfg.charset = 123;
    s.t.Host(std::string("%") + char(48 + 2) + "c1");
    s.t.RunHost();
    EXPECT_EQ(s.t.GetSecondCharset(), 123);
    s.t.Host(std::string("%") + char(48 + 2) + "c0");
    s.t.RunHost();
    EXPECT_EQ(s.t.GetFirstCharset(), 8);
    EXPECT_EQ(s.t.GetSecondCharset(), VORN_CHARSET_NONE);
}

// A host screen is complete once what arrived has run and the session waits for more; each such screen is told
// to the voice add-on once, nothing else is.
TEST(VornCommandStream, EachCompleteHostScreenIsToldOnce)
{
    struct Message {
        std::string bytes;
        int type;
    };
    struct Case {
        const char* what;
        std::vector<Message> messages;
        uint32_t notices;
    };
    const Case cases[] = {
        {"a screen in one message", {{"lEs0f0235Hello@/o/", 'H'}}, 1},
        {"two lock-led screens in one message", {{"lF1lF2", 'H'}}, 1},
        {"a screen cut inside a command, told when its rest arrived", {{"lEs0f023", 'H'}, {"5Hello@/", 'H'}}, 1},
        {"two messages, two screens", {{"F1", 'H'}, {"F2", 'H'}}, 2},
        {"the connection's confirmation alone", {{"", 'R'}}, 0},
        {"an empty message", {{"", 'H'}}, 0},
    };
    for (const Case& c : cases) {
        Started s;
        EXPECT_EQ(s.t.screenNotices, 1u) << "the start screen";
        s.t.screenNotices = 0;
        for (const Message& m : c.messages)
            s.t.Host(m.bytes, m.type);
        s.t.RunHost();
        EXPECT_EQ(s.t.screenNotices, c.notices) << c.what;
    }
}

// ---- batches, the Q queue, procedures, milestones ---------------------------------------------------------

TEST(VornCommandStream, ABatchHoldsLaterCommandsUntilTheSessionLocks)
{
    Started s;
    s.t.Host("F1oxB");  // 'o' is not built here: the batch end is what counts
    s.t.SetLock(VORN_UNLOCKED);
    s.t.Host("F2");
    s.t.RunHost();
    // F1 ran; after 'B' the host thread waits for a lock: F2 is parsed but not run while unlocked.
    EXPECT_EQ(s.t.fontSizes, (std::vector<uint32_t>{1}));
    s.t.SetLock(VORN_LOCK_B);
    s.t.RunHost();
    EXPECT_EQ(s.t.fontSizes, (std::vector<uint32_t>{1, 2}));
}

TEST(VornCommandStream, AProcedureRunsWholeWithEachExecute)
{
    Started s;
    s.t.Host("P5F4F5BX5X5");
    s.t.RunHost();
    EXPECT_EQ(s.t.fontSizes, (std::vector<uint32_t>{4, 5, 4, 5}));
    EXPECT_FALSE(s.t.IsFatalShown());
}

TEST(VornCommandStream, ScopeAndDisabledCommandsAreFatal)
{
    struct Case {
        bool queueing;
        std::string stream;
        const char* fatal;
    };
    const Case cases[] = {
        {true, "P5QF1B", "RESET: que-scope: Q"},
        {true, "P5P6B", "RESET: que-scope: P6"},
        {false, "Q", "RESET: disabled-cmd: Q"},
        {false, "B", "RESET: disabled-cmd: B"},
        {false, std::string("A") + char(48 + 2) + "hi", "RESET: disabled-cmd: A2hi"},
    };
    for (const Case& c : cases) {
        VornMemoryTerminal t;
        t.m_cfg.queueing = c.queueing;
        ASSERT_TRUE(t.StartLikeTheSession());
        t.Host(c.stream);
        t.Host("F9");  // discarded while the fatal error is shown
        t.RunHost();
        EXPECT_TRUE(t.IsFatalShown()) << c.stream;
        EXPECT_STREQ(t.m_fatalText, c.fatal);
        EXPECT_EQ(t.GetLock(), VORN_LOCK_B);
        EXPECT_TRUE(t.timers[VORN_TIMER_RESET]);
        EXPECT_EQ(t.timerMs[VORN_TIMER_RESET], VORN_RESET_MS);
        EXPECT_TRUE(t.fontSizes.empty()) << c.stream;
        // A second fatal error while the first is shown asks for the restart.
        t.Fatal("again");
        EXPECT_NE(t.log.find("(recursive)"), std::string::npos);
        EXPECT_EQ(t.restarts, 1u);
    }
}

TEST(VornCommandStream, ExecutingTheRunningProcedureIsFatal)
{
    Started s;
    s.t.Host("P7F1X7BX7");
    s.t.RunHost();
    EXPECT_TRUE(s.t.IsFatalShown());
    EXPECT_STREQ(s.t.m_fatalText, "RESET: p-call");
}

// Procedures that each call the next twice would run 2^20 times their commands: the host's one call may run
// a bounded number of commands, then the session resets.
TEST(VornCommandStream, ProceduresCallingEachOtherCannotKeepTheSessionBusy)
{
    Started s;
    std::string stream;
    for (int id = 0; id < 20; ++id)
        stream += std::string("P") + char('A' + id) + "X" + char('A' + id + 1) + "X" + char('A' + id + 1) + "B";
    stream += std::string("P") + char('A' + 20) + "K0B" + "XA";
    s.t.Host(stream);
    s.t.RunHost();
    EXPECT_TRUE(s.t.IsFatalShown());
    EXPECT_STREQ(s.t.m_fatalText, "RESET: p-call");
}

TEST(VornCommandStream, AMilestoneSkipsCommandsUntilItsAcknowledgement)
{
    Started s;
    s.t.m_cfg.sendmile = true;
    s.t.SendHeyYouAnswer(reinterpret_cast<const uint8_t*>("42"), 2);
    ASSERT_EQ(s.t.sent.size(), 1u);
    EXPECT_EQ(s.t.sent[0], std::string("?") + char(48 + 2) + "42=/1E");
    s.t.deliverAcks = false;
    s.t.Host(std::string("F1N") + char(48 + 1) + "XF2N" + char(48 + 1) + "EF3");
    s.t.RunHost();
    EXPECT_EQ(s.t.fontSizes, (std::vector<uint32_t>{3}));
    EXPECT_EQ(s.t.m_milestone, 0);
}

// ---- replies and the transmit queue ----------------------------------------------------------------------

TEST(VornTransmitQueue, TheSecondReplyGoesOutOnlyAfterTheFirstIsConfirmed)
{
    Started s;
    s.t.deliverAcks = false;
    s.t.Host("!!");
    s.t.RunHost();
    ASSERT_EQ(s.t.sent.size(), 1u);
    EXPECT_EQ(VornPacketHandler::ListCount(s.t.GetTransmitHead()), 2u);
    s.t.deliverAcks = true;
    s.t.RunHost();  // the confirmation of the first
    EXPECT_EQ(s.t.sent.size(), 2u);
    EXPECT_EQ(s.t.sent[0], s.t.sent[1]);
}

TEST(VornTransmitQueue, AFailedSendStaysQueuedUntilItGoesOut)
{
    Started s;
    s.t.radio = Radio::ConfirmingButFailing;  // the connection confirms even what it could not send
    s.t.SendKeyReply(3, 'F');
    ASSERT_EQ(s.t.sendAttempts.size(), 1u);
    EXPECT_TRUE(s.t.sent.empty());
    EXPECT_NE(s.t.log.find("RMAN Failure 25"), std::string::npos);
    s.t.Host("", 'R');  // that confirmation arrives: it confirms nothing
    s.t.RunHost();
    ASSERT_NE(s.t.GetTransmitHead(), nullptr);
    const std::string packet(reinterpret_cast<const char*>(s.t.GetTransmitHead()->bytes), s.t.GetTransmitHead()->length);
    EXPECT_EQ(packet, std::string("F3/"));
    // The connection works again: the next wake of the host thread sends it.
    s.t.radio = Radio::Confirming;
    s.t.Host("", 'I');
    s.t.RunHost();
    ASSERT_EQ(s.t.sent.size(), 1u);
    EXPECT_EQ(s.t.sent[0], "F3/");
    EXPECT_EQ(s.t.GetTransmitHead(), nullptr);
}

TEST(VornTransmitQueue, AConnectionThatNeverConfirmsDoesNotStallTheQueue)
{
    Started s;
    s.t.radio = Radio::Silent;
    s.t.Host("!!!");
    s.t.RunHost();
    EXPECT_EQ(s.t.sent.size(), 3u);
    EXPECT_EQ(s.t.GetTransmitHead(), nullptr);
}

TEST(VornTransmitQueue, KeyRepliesLockAndNextXUnlocksAfterTwoSeconds)
{
    struct Case {
        bool nextx;
        int32_t afterSend;
        int32_t afterAck;
    };
    for (const Case& c : {Case{false, VORN_LOCK_B, VORN_LOCK_H}, Case{true, VORN_NEXT_B, VORN_NEXT_B}}) {
        VornMemoryTerminal t;
        t.m_cfg.nextx = c.nextx;
        ASSERT_TRUE(t.StartLikeTheSession());
        t.SetLock(VORN_UNLOCKED);
        t.deliverAcks = false;
        t.SendKeyReply(0, 'F');
        EXPECT_EQ(t.GetLock(), c.afterSend);
        t.Host("", 'R');
        t.RunHost();
        EXPECT_EQ(t.GetLock(), c.afterAck);
        EXPECT_EQ(t.timers[VORN_TIMER_NEXT], c.nextx);
        if (c.nextx) {
            EXPECT_EQ(t.timerMs[VORN_TIMER_NEXT], 2000u);
            t.clockMs += 2000;
            t.OnTimer(VORN_TIMER_NEXT);
            EXPECT_EQ(t.GetLock(), VORN_UNLOCKED);
        }
    }
}

TEST(VornTransmitQueue, TheHostsMessageGoesOutOnceWithTheNextKeyReply)
{
    Started s;
    s.t.Host(std::string("M") + char(48 + 2) + "hi");
    s.t.RunHost();
    s.t.SendKeyReply(5, 'F');
    s.t.RunHost();
    s.t.SendKeyReply(6, 'F');
    ASSERT_EQ(s.t.sent.size(), 2u);
    EXPECT_EQ(s.t.sent[0], std::string("N") + char(48 + 2) + "hiF5/");
    EXPECT_EQ(s.t.sent[1], "F6/");
}

// ---- start values and the status line ---------------------------------------------------------------------

TEST(VornSession, ScreenSizesOutsideTheLimitsAreRefusedAtStart)
{
    struct Case {
        uint32_t rows, columns, pages, termno;
        bool starts;
        const char* logged;
    };
    const Case cases[] = {
        {24, 80, 16, 1, true, ""},
        {31, 132, 1, 3840, true, ""},
        {32, 80, 16, 1, false, "Screen of 32 rows refused"},
        {60, 80, 16, 1, false, "Screen of 60 rows refused"},
        {3, 80, 16, 1, false, "Invalid configuration"},
        {24, 19, 16, 1, false, "Invalid configuration"},
        {24, 80, 17, 1, false, "Invalid configuration"},
        {24, 80, 16, 0, false, "Invalid configuration"},
    };
    for (const Case& c : cases) {
        VornMemoryTerminal t;
        t.m_cfg.rownum = c.rows;
        t.m_cfg.colnum = c.columns;
        t.m_cfg.pagessaved = c.pages;
        t.m_cfg.termno = c.termno;
        EXPECT_EQ(t.CheckConfiguration(), c.starts) << c.rows << "x" << c.columns;
        if (*c.logged) {
            EXPECT_NE(t.log.find(c.logged), std::string::npos) << t.log;
        }
    }
}

TEST(VornSession, StatusLineShowsTheLockResponseTimeEditModeAndVersion)
{
    Started s;
    EXPECT_EQ(s.t.Row(24).substr(0, 22), "LOCK-B  0.0 fld  V6.9 ");
    s.t.SetLock(VORN_LOCK_H);
    EXPECT_EQ(s.t.Row(24).substr(0, 21), "LOCK-H  0.0 fld  V6.9");
    s.t.SetLock(VORN_LOCK_B);
    EXPECT_EQ(s.t.attrs[24 * 80], 1u);   // the state in bold
    EXPECT_EQ(s.t.attrs[24 * 80 + 6], 0u);
    s.t.clockMs += 2345;
    s.t.OnTimer(VORN_TIMER_RESPONSE);
    EXPECT_EQ(s.t.Row(24).substr(0, 12), "LOCK-B  2.3 ");
    s.t.m_testDisplay = true;
    s.t.m_editMode = 2;
    s.t.m_cfg.editModeEnhanced = true;
    s.t.RedrawStatusLine();
    EXPECT_EQ(s.t.Row(24).substr(0, 26), "LOCK-B  2.3 ins  Enh T0001");
    // Unlocked after a slow answer: the line goes at once.
    s.t.SetLock(VORN_UNLOCKED);
    EXPECT_FALSE(s.t.statusShown);
}

TEST(VornSession, AutoReplyPeriodCoversTheWholeFactorRange)
{
    VornMemoryTerminal t;
    t.m_cfg.autorepto = 255;
    ASSERT_TRUE(t.StartLikeTheSession());
    t.randomValue = 400000;  // beyond 15 bits: a 15-bit generator could never give it
    t.SetLock(VORN_UNLOCKED);
    EXPECT_EQ(t.timerMs[VORN_TIMER_AUTOREPLY], 400000u);
    t.SetLock(VORN_LOCK_H);
    t.m_fixedAutoReplyMs = 500;
    t.SetLock(VORN_UNLOCKED);
    EXPECT_EQ(t.timerMs[VORN_TIMER_AUTOREPLY], 500u);
    t.SetLock(VORN_LOCK_H);
    t.m_fixedAutoReplyMs = 0;
    t.randomValue = 10;
    t.SetLock(VORN_UNLOCKED);
    EXPECT_EQ(t.timerMs[VORN_TIMER_AUTOREPLY], 33u);
}

TEST(VornSession, ConsoleCommandsUnescapeAndParseAsHostData)
{
    Started s;
    s.t.OnConsoleCommand("cmd F\\x34");  // parsed at once, run in its turn
    s.t.OnConsoleCommand("i\\u4635");    // "F5" queued as injected data, parsed by the host thread
    EXPECT_TRUE(s.t.fontSizes.empty());
    s.t.RunHost();
    EXPECT_EQ(s.t.fontSizes, (std::vector<uint32_t>{4, 5}));
    s.t.OnConsoleCommand("d2");
    EXPECT_NE(s.t.console.find("debug level set to '2'(50)"), std::string::npos);
    s.t.OnConsoleCommand("R.500");
    EXPECT_EQ(s.t.m_fixedAutoReplyMs, 500u);
    s.t.OnConsoleCommand("R 7");
    EXPECT_EQ(s.t.m_cfg.autorepto, 7u);
    s.t.OnConsoleCommand("?");
    EXPECT_NE(s.t.console.find("cmd [str] insert vorn packet fragment\n"), std::string::npos);
    EXPECT_NE(s.t.console.find("   and \\u?" "?!! is short for \\x?" "?\\x!!\n"), std::string::npos);
    EXPECT_EQ(s.t.wakes, 6u);
}
