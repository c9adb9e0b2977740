// The Vorn session in its window under Xvfb, against a scripted TCP-direct host controller on a loopback
// port: the radio manager carries the session's replies to the host and the host's command stream to the
// session; the screen is read back through the window's own read operations.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>
#include <memory>
#include <string>
#include <thread>

#include "connections/ConnectionsTestKit.h"
#include "foundation/charmap/WStr.h"
#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/util/ByteBuffer.h"
#include "sessionwindow/WindowTestSupport.h"
#include "vorn/OpenVorn.h"
#include "vorn/VornSessionTestKit.h"
#include "vorn/VornTypingTestSupport.h"

using namespace vorntest;

// Fields keep the cells each character took when it arrived; the host's first screen may come before the window
// has measured its fonts (it answers 0 cells for everything until then), so the session answers the cells itself.
TEST_F(VornSessionTest, BeforeItsWindowHasFontsACharacterStillTakesItsCells)
{
    SessionParams params{kPid, "Vorn", 3};
    oslStatus status = OSL_OK;
    OpenVorn unstarted(&status, params);
    ASSERT_EQ(status, OSL_OK);
    ASSERT_EQ(unstarted.GetCharCellWidth(u'A'), 0u) << "the window has no fonts yet";
    EXPECT_EQ(unstarted.CharCellWidth(u'A'), 1u);
    EXPECT_EQ(unstarted.CharCellWidth(u'~'), 1u);
    EXPECT_EQ(unstarted.CharCellWidth(0x00E9), 1u);
    EXPECT_EQ(unstarted.CharCellWidth(0x4E00), 2u);
    EXPECT_EQ(unstarted.CharCellWidth(0xFEFF), 0u) << "the filler behind a wide character takes none";
}

TEST_F(VornSessionTest, StatusLineReadsLockBAndTheVersionAfterStart)
{
    Open();
    EXPECT_STREQ(session->GetConsoleName(), "vor3");
    ASSERT_TRUE(WaitFor([&] { return StatusText(*session, 21) == "LOCK-B  0.0 fld  V6.9"; }))
        << "[" << StatusText(*session, 40) << "]";
    EXPECT_TRUE(session->IsStatusAreaShown());
}

TEST_F(VornSessionTest, IdentificationAndFieldRepliesReachTheHostOnePacketAtATime)
{
    Open();
    HostSends("!!");
    // 24 x 80, 16 pages, application parameter 0; the model digit is the device model's code.
    const std::string ident = std::string("!") + char('0' + 206) + "uo" + char(48 + 0x2F) + "X" + char(0xEC) + "@0";
    EXPECT_EQ(NextReply(), ident);
    // TCP direct confirms inside the send: the second goes out after the first's confirmation.
    EXPECT_EQ(NextReply(), ident);
    HostSends("m");
    EXPECT_EQ(NextReply(), "M");
}

// The settings under app.<pid>.vorn shape the identification reply: screen size, pages, application parameter
// and the feature bits. A pid of 0 is the session 't', whose settings are app.116.
TEST_F(VornSessionTest, SettingsFromTheStoreShapeTheIdentification)
{
    struct Setting {
        const char* key;
        int32_t value;
    };
    struct Case {
        uint8_t pid;
        std::vector<Setting> settings;
        std::string ident;   // after '!' and the model digit
    };
    const Case cases[] = {
        {kPid, {{"screen.colnum", 132}, {"screen.pagessaved", 4}, {"screen.appparameter", -1}, {"fields.video", 0}},
         std::string("uo") + char(48 + 0x2D) + char(48 + 66) + char(0xEC) + "4/"},
        {kPid, {{"screen.rownum", 12}, {"screen.colnum", 40}, {"screen.pagessaved", 1}, {"screen.appparameter", 79},
                {"features.lclprocess", 0}, {"features.kbdlocked", 1}},
         std::string("uo") + char(48 + 0x1F) + "D" + char(48 + 6 + 176) + "1" + char(48 + 79)},
        {0, {{"screen.appparameter", 7}}, std::string("uo") + char(48 + 0x2F) + "X" + char(0xEC) + "@7"},
    };
    for (const Case& c : cases) {
        const int root = c.pid ? c.pid : 't';
        if (c.pid == 0) {
            ASSERT_EQ(PutInt(1, "app.%d.host.type", root), OSL_OK);
            ASSERT_EQ(PutString("127.0.0.1", "app.%d.host.addr", root), OSL_OK);
            ASSERT_EQ(PutInt(peer->port, "app.%d.host.port", root), OSL_OK);
            ASSERT_EQ(PutBool(false, "app.%d.host.port.default", root), OSL_OK);
            ASSERT_EQ(PutInt(kTerminal, "app.%d.vorn.termno", root), OSL_OK);
        }
        for (const Setting& v : c.settings) {
            const bool flag = std::strncmp(v.key, "fields.", 7) == 0 || std::strncmp(v.key, "features.", 9) == 0;
            ASSERT_EQ(flag ? PutBool(v.value != 0, "app.%d.vorn.%s", root, v.key) : PutInt(v.value, "app.%d.vorn.%s", root, v.key),
                      OSL_OK) << v.key;
        }
        Open(c.pid);
        EXPECT_STREQ(session->GetConsoleName(), c.pid ? "vor3" : "vorn");
        HostSends("!");
        const std::string reply = NextReply();
        EXPECT_EQ(reply.substr(2), c.ident) << c.ident.size();
        session->End();
        session.reset();
        for (const Setting& v : c.settings) {
            char text[96];
            std::snprintf(text, sizeof text, "app.%d.vorn.%s", root, v.key);
            cfgKey k;
            cfg_initKey(&k);
            cfg_parseKey(&k, text);
            cfg_resetKey(&k);
        }
    }
}

// The operator's window changes are written back under the session's settings.
TEST_F(VornSessionTest, WindowChangesAreWrittenToTheSessionsSettings)
{
    Open();
    session->SaveVisibleRowCol(12, 40);
    session->SaveNormalFontWeight(400);
    session->SaveBoldFontWeight(800);
    const uint16_t face[] = {'C', 'o', 'u', 'r', 'i', 'e', 'r', 0};
    session->SaveFontName(face, 7);
    session->SaveFontName(face, 0);  // an empty name is refused and changes nothing
    struct Expect {
        const char* key;
        uint32_t value;
    };
    for (const Expect& e : {Expect{"screen.fontsize.rownum", 12}, Expect{"screen.fontsize.colnum", 40},
                            Expect{"screen.fontsize.weight.normal", 400}, Expect{"screen.fontsize.weight.bold", 800}}) {
        char text[96];
        std::snprintf(text, sizeof text, "app.%d.vorn.%s", kPid, e.key);
        cfgKey k;
        cfg_initKey(&k);
        cfg_parseKey(&k, text);
        uint32_t v = 0;
        EXPECT_EQ(cfg_getUint(&k, &v), OSL_OK) << e.key;
        EXPECT_EQ(v, e.value) << e.key;
        cfg_resetKey(&k);
    }
    char text[96];
    std::snprintf(text, sizeof text, "app.%d.vorn.screen.fontsize.name", kPid);
    cfgKey k;
    cfg_initKey(&k);
    cfg_parseKey(&k, text);
    ByteBuffer* name = nullptr;
    ASSERT_EQ(cfg_getUniString(&k, &name), OSL_OK);
    ASSERT_GE(ByteBuffer_Length(name), 14u);
    EXPECT_EQ(std::memcmp(ByteBuffer_Data(name), "C\0o\0u\0r\0i\0e\0r\0", 14), 0);
    ByteBuffer_Free(name);
    cfg_resetKey(&k);
    EXPECT_NE(Log().find("3>SaveFontName: Found empty font name."), std::string::npos) << Log();
}

// The store tells its watchers of a change on the writer's thread: a session that has ended is told nothing.
TEST_F(VornSessionTest, AnEndedSessionIsNoLongerToldOfSettingChanges)
{
    Open();
    session->End();
    session.reset();
    for (int factor : {3, 0}) {
        cfgKey k;
        cfg_initKey(&k);
        char text[64];
        std::snprintf(text, sizeof text, "app.%d.vorn.tests.autorepto", kPid);
        cfg_parseKey(&k, text);
        EXPECT_EQ(cfg_putUint(&k, static_cast<uint32_t>(factor)), OSL_OK);
        if (factor == 0)
            cfg_resetKey(&k);
    }
    // A new session takes the watches over and is told.
    Open();
    ASSERT_EQ(PutBool(true, "app.%d.vorn.anchorview.enabled", kPid), OSL_OK);
    ASSERT_EQ(PutBool(false, "app.%d.vorn.anchorview.enabled", kPid), OSL_OK);
}

// The start screen carries the device model's name as its format gives it; of two screens that each begin
// with 'l' in one message, only the second is drawn.
TEST_F(VornSessionTest, OfTwoLockLedScreensInOneMessageOnlyTheSecondIsDrawn)
{
    Open();
    ASSERT_TRUE(WaitFor([&] { return ScreenText(*session, 2, 3, 14) == "  PC VORN V6.9"; }))
        << "[" << ScreenText(*session, 2, 0, 40) << "]";
    HostSends("l" + Fixed(5, 5, 10, "First screen") + "l" + Fixed(6, 6, 10, "Second screen") + "!");
    EXPECT_EQ(NextReply().substr(0, 1), "!");  // everything before it has been parsed
    ASSERT_TRUE(WaitFor([&] { return ScreenText(*session, 6, 10, 13) == "Second screen"; }))
        << "[" << ScreenText(*session, 6, 0, 40) << "]";
    EXPECT_EQ(ScreenText(*session, 5, 10, 12), std::string(12, ' '));
    EXPECT_EQ(ScreenText(*session, 2, 3, 14), std::string(14, ' '));
}
