// The radio-statistics session in a real session window: what it writes for the radio manager's open sessions,
// read back through the window's own cell reads. The sessions are real: TCP direct and telnet to loopback
// peers, narrow band, and (in the network namespace of zv_netns.sh, against the project's base station) 802.ZV.
#include "frontend/stats/RmanStatisticsApplication.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connections/ConnectionsTestKit.h"
#include "connections/RmanSession.h"
#include "connections/zv/C802Stack.h"
#include "connections/zv/Cell802Protocol.h"
#include "foundation/osl/oslPowerMessageManager.h"
#include "sessionwindow/WindowTestSupport.h"

namespace {

using namespace conntest;

struct AppDeleter {
    void operator()(RmanStatisticsApplication* app) const { delete app; }
};
using App = std::unique_ptr<RmanStatisticsApplication, AppDeleter>;

std::string RowText(OlvarenWindow* window, uint32_t row)
{
    std::vector<uint16_t> cells(window->GetScreenColumns());
    const uint32_t n = window->ReadChars(row, 0, cells.data(), static_cast<uint32_t>(cells.size()));
    std::string text;
    for (uint32_t i = 0; i < n; ++i)
        text.push_back(cells[i] < 0x80 && cells[i] ? static_cast<char>(cells[i]) : ' ');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The screen's rows, up to the last one with text.
std::vector<std::string> Rows(OlvarenWindow* window)
{
    std::vector<std::string> rows;
    for (uint32_t r = 0; r < window->GetScreenRows(); ++r)
        rows.push_back(RowText(window, r));
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

std::string Join(const std::vector<std::string>& rows)
{
    std::string s;
    for (const std::string& r : rows)
        s += r + "\n";
    return s;
}

// Index of the first row that starts with `text`, or -1.
int Find(const std::vector<std::string>& rows, const std::string& text)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].compare(0, text.size(), text) == 0)
            return static_cast<int>(i);
    return -1;
}

class RadioStatistics : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        window_test::StartCharacterTables();
        s_parent = new window_test::ParentWindow(900, 700);
        ASSERT_NE(StartRadioManager(), nullptr);
    }
    static void TearDownTestSuite()
    {
        delete s_parent;
        s_parent = nullptr;
    }

    App StartApp(const char* title = "Radio Statistics")
    {
        oslStatus status = OSL_ERROR;
        App app(RmanStatisticsApplication::Create(&status, 8, title));
        EXPECT_EQ(status, OSL_OK);
        if (app) {
            EXPECT_EQ(app->Start(), OSL_OK);
        }
        return app;
    }

    // Waits (with a generous bound) for a refresh whose screen satisfies `pred`; the screen is read whole
    // between two refreshes only when the last row is the closing heading or the empty-list line.
    template <class Pred>
    std::vector<std::string> WaitForScreen(RmanStatisticsApplication* app, Pred pred, int ms = 20000)
    {
        std::vector<std::string> rows;
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            rows = Rows(app);
            const bool complete = !rows.empty() && (rows.back() == "--- End of statistics -----------------" ||
                                                    rows.back() == "There are no network connections in use." ||
                                                    rows.back() == "No statistics are available.");
            if (complete && pred(rows))
                return rows;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return rows;
    }

    static inline window_test::ParentWindow* s_parent = nullptr;
};

TEST_F(RadioStatistics, EachSessionIsHeadedByItsApplicationAndConnection)
{
    const struct {
        int32_t app, conn;
        uint16_t terminal;
        const char* line;
    } cases[] = {
        {2, 10, 0, "ANSI #auto 802.ZVv1"},   {1, 1, 5, "VORN #5 Q400t"},
        {2, 2, 12, "ANSI #12 802.ZVv2"},     {7, 11, 310, "RF Modem #310 Narrow Band"},
        {2, 0, 12, "ANSI Telnet"},           {1, 100, 3, "VORN 3274 Telnet"},
        {1, 101, 0, "VORN 5250 Telnet"},     {1, 102, 1, "VORN 2392 Telnet"},
        {2, 103, 7, "ANSI SSH"},             {9, 55, 4, "Unknown #4 Unknown"},
        {3, 1, 0, "Unknown #auto Q400t"},
    };
    for (const auto& c : cases) {
        char line[64];
        RmanStatisticsApplication::FormatSessionLine(line, sizeof line, c.app, c.conn, c.terminal);
        EXPECT_STREQ(line, c.line) << "application " << c.app << ", connection " << c.conn;
    }
}

TEST_F(RadioStatistics, WithoutSessionsTheScreenSaysThatNoConnectionIsInUse)
{
    App app = StartApp("Link Watch");
    ASSERT_TRUE(app);
    const auto rows = WaitForScreen(app.get(), [](const auto& r) {
        return r.size() == 4 && r[3] == "There are no network connections in use.";
    });
    ASSERT_EQ(rows.size(), 4u) << Join(rows);
    EXPECT_EQ(rows[0], "Link Watch");
    // The title row is reversed over 39 cells, and only those.
    uint16_t attributes[41] = {};
    ASSERT_EQ(app->ReadAttributes(0, 0, attributes, 41), 41u);
    for (int i = 0; i < 39; ++i)
        EXPECT_EQ(attributes[i] & OLV_ATTR_REVERSE, OLV_ATTR_REVERSE) << "cell " << i;
    EXPECT_EQ(attributes[39] & OLV_ATTR_REVERSE, 0);
    // "Sat Dec 19 09:20:11 2026": weekday, month, day, time and year in 24 characters.
    char day[4] = {}, month[4] = {};
    int date = 0, h = -1, m = -1, s = -1, year = 0;
    ASSERT_EQ(rows[1].size(), 24u) << rows[1];
    ASSERT_EQ(std::sscanf(rows[1].c_str(), "%3s %3s %d %d:%d:%d %d", day, month, &date, &h, &m, &s, &year), 7)
        << rows[1];
    EXPECT_NE(std::string("SunMonTueWedThuFriSat").find(day), std::string::npos) << rows[1];
    EXPECT_NE(std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(month), std::string::npos) << rows[1];
    EXPECT_GE(year, 2020);
    EXPECT_TRUE(rows[2].empty());

    // z without an 802.ZV stack changes nothing.
    auto* key = new KeyMsg('z');
    ASSERT_EQ(key->Send(static_cast<KeyMsg::Receiver*>(app.get())), OSL_OK);
    const auto again = WaitForScreen(app.get(), [](const auto& r) { return r.size() == 4; });
    EXPECT_EQ(again.size(), 4u) << Join(again);
}

TEST_F(RadioStatistics, OpenSessionsAreListedNewestFirstWithTheirStatusAndTheLinkStatistics)
{
    WinsockUser ws;
    LoopbackPeer controller, telnetHost;
    ASSERT_TRUE(controller.bound && telnetHost.bound);
    // A Vorn session on TCP direct as terminal 5.
    ASSERT_EQ(PutInt(1, "app.%d.host.type", 116), OSL_OK);
    ASSERT_EQ(PutString("127.0.0.1", "app.%d.host.addr", 116), OSL_OK);
    ASSERT_EQ(PutInt(controller.port, "app.%d.host.port", 116), OSL_OK);
    ASSERT_EQ(PutBool(false, "app.%d.host.port.default", 116), OSL_OK);
    ASSERT_EQ(PutInt(5, "app.%d.vorn.termno", 116), OSL_OK);
    // An ANSI session on telnet.
    ASSERT_EQ(PutInt(0, "app.%d.host.type", 98), OSL_OK);
    ASSERT_EQ(PutString("127.0.0.1", "app.%d.host.addr", 98), OSL_OK);
    ASSERT_EQ(PutInt(telnetHost.port, "app.%d.host.port", 98), OSL_OK);
    ASSERT_EQ(PutBool(false, "app.%d.host.port.default", 98), OSL_OK);
    ASSERT_EQ(PutBool(true, "app.%d.host.withoutusersaction", 98), OSL_OK);
    ASSERT_EQ(PutBool(false, "app.%d.host.autologinenable", 98), OSL_OK);
    // An ANSI session on narrow band with its number left to the network.
    ASSERT_EQ(PutInt(11, "app.%d.host.type", 97), OSL_OK);
    ASSERT_EQ(PutBool(true, "app.%d.ansi.autoid.enabled", 97), OSL_OK);

    RecordingReceiver vorn, telnet, narrow;
    RmanSession vornSession, telnetSession, narrowSession;
    for (RmanSession* s : {&vornSession, &telnetSession, &narrowSession})
        s->Init();
    ASSERT_EQ(vornSession.Open(116, RMAN_APP_VORN, 0, &vorn), OSL_OK);
    ASSERT_TRUE(controller.Accept(10000));
    ASSERT_EQ(telnetSession.Open(98, RMAN_APP_ANSI, 0, &telnet), OSL_OK);
    ASSERT_TRUE(telnetHost.Accept(10000));
    ASSERT_EQ(narrowSession.Open(97, RMAN_APP_ANSI, 0, &narrow), OSL_OK);

    App app = StartApp();
    ASSERT_TRUE(app);
    const auto rows = WaitForScreen(app.get(), [](const auto& r) { return Find(r, "VORN #5 Q400t") >= 0; });
    const std::string screen = Join(rows);
    const int narrowStats = Find(rows, "--- Narrow Band Statistics ------------");
    const int sessions = Find(rows, "--- Sessions Connected ----------------");
    const int narrowLine = Find(rows, "ANSI #auto Narrow Band");
    const int telnetLine = Find(rows, "ANSI Telnet");
    const int vornLine = Find(rows, "VORN #5 Q400t");
    ASSERT_GE(narrowStats, 0) << screen;
    EXPECT_EQ(Find(rows, "--- 802.ZV Statistics"), -1) << screen;
    // Narrow band keeps no statistics and has no status text.
    EXPECT_EQ(rows[narrowStats + 1], "No statistics are available.") << screen;
    ASSERT_GT(sessions, narrowStats) << screen;
    EXPECT_EQ(narrowLine, sessions + 1) << screen;
    EXPECT_EQ(rows[narrowLine + 1], "No statistics are available.") << screen;
    // The newest session first; each line is followed by its connection's status text.
    EXPECT_EQ(telnetLine, narrowLine + 2) << screen;
    ASSERT_GT(vornLine, telnetLine) << screen;
    const std::string telnetStatus = Join({rows.begin() + telnetLine + 1, rows.begin() + vornLine});
    EXPECT_NE(telnetStatus.find(std::to_string(telnetHost.port)), std::string::npos) << screen;
    const std::string vornStatus = Join({rows.begin() + vornLine + 1, rows.end()});
    EXPECT_NE(vornStatus.find("127.0.0.1"), std::string::npos) << screen;
    EXPECT_NE(vornStatus.find(std::to_string(controller.port)), std::string::npos) << screen;
    // Session lines and headings are reversed, the texts under them are not.
    uint16_t attributes[2] = {};
    ASSERT_EQ(app->ReadAttributes(static_cast<uint32_t>(vornLine), 0, attributes, 1), 1u);
    ASSERT_EQ(app->ReadAttributes(static_cast<uint32_t>(vornLine + 1), 0, attributes + 1, 1), 1u);
    EXPECT_EQ(attributes[0] & OLV_ATTR_REVERSE, OLV_ATTR_REVERSE);
    EXPECT_EQ(attributes[1] & OLV_ATTR_REVERSE, 0);
    EXPECT_TRUE(rows[rows.size() - 2].empty()) << screen;

    // A closed session leaves the list at the next refresh.
    ASSERT_EQ(telnetSession.Close(), OSL_OK);
    const auto after = WaitForScreen(app.get(), [](const auto& r) { return Find(r, "ANSI Telnet") < 0; });
    EXPECT_EQ(Find(after, "ANSI Telnet"), -1) << Join(after);
    EXPECT_GE(Find(after, "VORN #5 Q400t"), 0) << Join(after);
    app.reset();
    EXPECT_EQ(vornSession.Close(), OSL_OK);
    EXPECT_EQ(narrowSession.Close(), OSL_OK);
}

TEST_F(RadioStatistics, OnlyTheNewestEightSessionsAreListed)
{
    RecordingReceiver receivers[9];
    RmanSession sessions[9];
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(PutInt(11, "app.%d.host.type", 97 + i), OSL_OK);
        ASSERT_EQ(PutInt(i + 1, "app.%d.ansi.termno", 97 + i), OSL_OK);
        ASSERT_EQ(PutBool(false, "app.%d.ansi.autoid.enabled", 97 + i), OSL_OK);
        sessions[i].Init();
        ASSERT_EQ(sessions[i].Open(97 + i, RMAN_APP_ANSI, 0, &receivers[i]), OSL_OK);
    }
    App app = StartApp();
    ASSERT_TRUE(app);
    const auto rows = WaitForScreen(app.get(), [](const auto& r) { return Find(r, "ANSI #9 Narrow Band") >= 0; });
    for (int t = 9; t >= 2; --t)
        EXPECT_GE(Find(rows, "ANSI #" + std::to_string(t) + " Narrow Band"), 0) << t << "\n" << Join(rows);
    EXPECT_EQ(Find(rows, "ANSI #1 Narrow Band"), -1) << "the oldest of nine is left out\n" << Join(rows);
    app.reset();
    for (RmanSession& s : sessions)
        EXPECT_EQ(s.Close(), OSL_OK);
}

}  // namespace

namespace {

using namespace conntest;

// Inside the namespace of zv_netns.sh, against the project's base station: an ANSI session on the radio link
// shows the stack's counters under their labels, and z in the window zeroes them.
TEST_F(RadioStatistics, NetnsTheRadioLinkShowsItsCountersAndZZeroesThem)
{
    ASSERT_NE(std::getenv("ZV_BASE_CONTROL"), nullptr) << "run through zv_netns.sh";
    ASSERT_EQ(PutBool(false, "radio.dot11.cellular802"), OSL_OK);
    ASSERT_EQ(PutBool(true, "udpzv.autoid"), OSL_OK);
    ASSERT_EQ(PutInt(8888, "udpzv.port"), OSL_OK);
    ASSERT_EQ(PutInt(500, "udpzv.startrtt"), OSL_OK);
    cfgKey k;
    cfg_initKey(&k);
    cfg_parseKey(&k, "udpzv.addr");
    const uint8_t group[4] = {239, 255, 10, 10};
    ASSERT_EQ(cfg_put(&k, CFG_TYPE_IP, group, 4), OSL_OK);
    ASSERT_EQ(PutInt(2, "app.%d.host.type", 97), OSL_OK);
    ASSERT_EQ(PutInt(12, "app.%d.ansi.termno", 97), OSL_OK);
    ASSERT_EQ(PutBool(false, "app.%d.ansi.autoid.enabled", 97), OSL_OK);
    const oslStatus made = oslPowerMessageManager::Create();
    ASSERT_TRUE(made == OSL_OK || made == OSL_REACHED_LIMIT);
    ASSERT_EQ(CreateC802StackObject(), OSL_OK);
    Cell802Protocol::Register();

    App app = StartApp();
    ASSERT_TRUE(app);
    RecordingReceiver receiver;
    RmanSession session;
    session.Init();
    ASSERT_EQ(session.Open(97, RMAN_APP_ANSI, 0, &receiver), OSL_OK);
    // A session opened before the link came up is reset by the base's answer; it is opened again.
    std::vector<std::string> rows;
    for (int attempt = 0; attempt < 3; ++attempt) {
        rows = WaitForScreen(app.get(), [&](const auto& r) {
            return receiver.Count('A') > 0 || Join(r).find("tn:12 sts:2") != std::string::npos;
        });
        if (Join(rows).find("tn:12 sts:2") != std::string::npos)
            break;
        ASSERT_EQ(session.Close(), OSL_OK);
        receiver.Clear();
        session.Init();
        ASSERT_EQ(session.Open(97, RMAN_APP_ANSI, 0, &receiver), OSL_OK);
    }
    ASSERT_EQ(session.Send('R', "ping", 4), OSL_OK);
    ASSERT_TRUE(receiver.WaitForText("ping", 15000));

    rows = WaitForScreen(app.get(), [](const auto& r) {
        // The link's session list is read a refresh apart from the counters: the session's line is waited for.
        return Find(r, "rm ") >= 0 && Find(r, "rm     0") < 0 && Find(r, "AP/Controller MAC  02:5A:56:00:00:01") >= 0 &&
               Find(r, "ANSI Tnum   12") >= 0;
    });
    std::string screen = Join(rows);
    const int heading = Find(rows, "--- 802.ZV Statistics -----------------");
    ASSERT_GE(heading, 0) << screen;
    const char* const labels[] = {"AP/Controller MAC  02:5A:56:00:00:01", "Terminal MAC  02:5A:56:00:00:0",
                                  "bootnum: ", "rm ", "rb ", "ra ", "bt ", "rt(avg/lst) "};
    for (size_t i = 0; i < sizeof labels / sizeof labels[0]; ++i)
        EXPECT_EQ(Find(rows, labels[i]), heading + 1 + static_cast<int>(i)) << labels[i] << "\n" << screen;
    EXPECT_NE(screen.find(" xm "), std::string::npos) << screen;
    EXPECT_NE(screen.find("Radio Address "), std::string::npos) << screen;
    EXPECT_GE(Find(rows, "ANSI Tnum   12"), 0) << screen;
    EXPECT_GE(Find(rows, "ANSI #12 802.ZVv2"), 0) << screen;

    // z in the window: the counters start again from 0 (the idle session sends no data frame afterwards).
    auto* key = new KeyMsg('z');
    ASSERT_EQ(key->Send(static_cast<KeyMsg::Receiver*>(app.get())), OSL_OK);
    rows = WaitForScreen(app.get(), [](const auto& r) { return Join(r).find("xm     0") != std::string::npos; });
    screen = Join(rows);
    EXPECT_NE(screen.find("xm     0"), std::string::npos) << screen;
    EXPECT_NE(screen.find("xi     0"), std::string::npos) << screen;

    app.reset();
    ASSERT_EQ(session.Close(), OSL_OK);
    RmanTask::DeleteInstance();
    DestroyC802StackObject();
    oslPowerMessageManager::Destroy();
}

}  // namespace
