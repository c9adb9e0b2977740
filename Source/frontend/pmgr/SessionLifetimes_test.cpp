// Sessions of every type made and ended two hundred times the way the program makes and ends them: started and
// put into their slots, then ended and deleted by the presentation manager, while their hosts keep sending,
// other threads keep sending them keys, scans, touches, window commands, console commands, configuration
// changes and window messages, and their own timers run. Nothing may reach a session after its end began: no
// thread is left running, every window goes, and the heaps stay whole (the test program runs under the
// platform's heap warnings, and the heaps are validated at the end).
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ansi/ANSITerm.h"
#include "connections/ConnectionsTestKit.h"
#include "frontend/stats/RmanStatisticsApplication.h"
#include "foundation/charmap/charmapTestSupport.h"
#include "foundation/config/oslRepository.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/osl/HeapCheckTestSupport.h"
#include "foundation/osl/oslPlatform.h"
#include "frontend/apps/ConsoleApplication.h"
#include "frontend/apps/MapTestApplication.h"
#include "frontend/apps/MorvashApplication.h"
#include "frontend/keyboard/KeyboardHandler.h"
#include "frontend/pmgr/PmgrTestSupport.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "sessionwindow/WindowTestSupport.h"
#include "vorn/OpenVorn.h"

using pmgrtest::WaitFor;

namespace {

constexpr int kCycles = 200;
constexpr uint8_t kAnsiPid = 'a';    // settings under app.97
constexpr uint8_t kVornPid = '4';    // settings under app.52
constexpr int kVornTerminal = 7;
enum : int32_t { kAnsiSlot = 1, kVornSlot = 2, kGameSlot = 3, kMapSlot = 4, kConsoleSlot = 5, kStatsSlot = 6 };

// A loopback host that writes to every connection it accepts, a chunk every few milliseconds, until the
// connection goes; what the far end sends is read and dropped. One thread serves the listener and every
// connection.
class SendingHost {
public:
    explicit SendingHost(std::function<std::string(uint32_t n)> chunk) : m_chunk(std::move(chunk))
    {
        m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        m_bound = bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(m_listen, 16) == 0;
        int length = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &length);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~SendingHost()
    {
        m_stop = true;
        m_thread.join();
        for (SOCKET s : m_clients)
            closesocket(s);
        closesocket(m_listen);
    }
    bool Bound() const { return m_bound; }
    uint16_t Port() const { return m_port; }
    uint32_t Accepted() const { return m_accepted.load(); }

private:
    void Serve()
    {
        uint32_t n = 0;
        while (!m_stop) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(m_listen, &readable);
            for (SOCKET s : m_clients)
                FD_SET(s, &readable);
            timeval wait{0, 5000};
            if (select(0, &readable, nullptr, nullptr, &wait) < 0)
                continue;
            if (FD_ISSET(m_listen, &readable)) {
                SOCKET s = accept(m_listen, nullptr, nullptr);
                if (s != INVALID_SOCKET) {
                    u_long on = 1;
                    ioctlsocket(s, FIONBIO, &on);
                    m_clients.push_back(s);
                    m_accepted.fetch_add(1);
                }
            }
            const std::string chunk = m_chunk(n++);
            for (size_t i = 0; i < m_clients.size();) {
                SOCKET s = m_clients[i];
                bool gone = false;
                if (FD_ISSET(s, &readable)) {
                    char drop[4096];
                    const int got = recv(s, drop, sizeof drop, 0);
                    gone = got == 0 || (got < 0 && WSAGetLastError() != WSAEWOULDBLOCK);
                }
                if (!gone && send(s, chunk.data(), static_cast<int>(chunk.size()), 0) < 0)
                    gone = WSAGetLastError() != WSAEWOULDBLOCK;
                if (gone) {
                    closesocket(s);
                    m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(i));
                } else {
                    ++i;
                }
            }
        }
    }

    std::function<std::string(uint32_t)> m_chunk;
    SOCKET m_listen = INVALID_SOCKET;
    bool m_bound = false;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<uint32_t> m_accepted{0};
    std::vector<SOCKET> m_clients;   // the serving thread's
    std::thread m_thread;
};

// ANSI host output: text that scrolls, colours, cursor moves and erases.
std::string AnsiChunk(uint32_t n)
{
    char text[160];
    std::snprintf(text, sizeof text, "\x1b[%um line %u of the host \x1b[0m\r\n\x1b[%u;%uH\x1b[K%u", 31 + n % 7, n,
                  1 + n % 24, 1 + n % 70, n);
    return text;
}

// A Vorn screen in a TCP-direct frame (terminal number, 'H', the command stream with 0xFF doubled, 0xFF 0xEF).
std::string VornChunk(uint32_t n)
{
    char line[40];
    const int length = std::snprintf(line, sizeof line, "screen %u", n);
    std::string stream = "lEs0f" + std::string{char(48 + 0), char(48 + 2), char(48 + 2), char(48 + length)} + line +
                         "d0@/o/";
    return std::to_string(kVornTerminal) + "H" + stream + "\xff\xef";
}

void PutInt(const std::string& key, int32_t value)
{
    cfgKey k = pmgrtest::Key(key.c_str());
    oslStatus status = cfg_putInt(&k, value);
    if (status == OSL_BAD_DATA_TYPE)
        status = cfg_putUint(&k, static_cast<uint32_t>(value));
    ASSERT_EQ(status, OSL_OK) << key;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// Other threads' traffic towards whatever sessions exist, for as long as it runs: the manager's views and input,
// console commands, configuration changes, and window messages posted to every session window of the parent.
class Traffic {
public:
    Traffic(PresentationMgr* manager, oslConsoleTask* console, HWND parent)
    {
        m_threads.emplace_back([this, manager] {
            static const uint16_t keys[] = {'x', 0x0D, 0xE073, 0xE074, 0xE001, 0x7F, 0xE0A0};
            uint32_t n = 0;
            while (!m_stop) {
                const int32_t slot = 1 + static_cast<int32_t>(n % 6);
                manager->ShowSession(slot);
                manager->SendKeyToActive(keys[n % 7]);
                manager->ForwardScan(new ScannerMsg(L"0123", 4));
                manager->ForwardTouch(new TouchMsg(static_cast<int32_t>(n % 20), 1));
                if (n % 5 == 0)
                    manager->SetActiveSession(slot);
                if (n % 11 == 0)
                    manager->HideAllSessions();
                ++n;
                Sleep(1);
            }
        });
        m_threads.emplace_back([this, console] {
            static const char* const commands[] = {"ansi", "ansi d0", "vor4 p", "vor4 d0", "mapt", "PMGR",
                                                   "kbrd kab\\u000d", "kbrd k\\ue073\\ue001"};
            uint32_t n = 0;
            while (!m_stop) {
                console->ExecuteCommandLine(commands[n++ % 8]);
                Sleep(2);
            }
        });
        m_threads.emplace_back([this] {
            uint32_t n = 0;
            while (!m_stop) {
                // Both watched by their sessions: each change is a MonitorMsg to them.
                pmgrtest::PutBool("app.97.ansi.anchorview.enabled", n % 2 != 0);
                pmgrtest::PutBool("app.52.vorn.anchorview.enabled", n % 2 == 0);
                ++n;
                Sleep(3);
            }
        });
        m_threads.emplace_back([this, parent] {
            uint32_t n = 0;
            while (!m_stop) {
                std::vector<HWND> windows;
                EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&windows));
                // Typed characters, clicks, focus taken (as a shown window does) and voice requests. Keys
                // themselves travel the keyboard manager's road (kbrd, above): a key-down posted to a window is
                // no key the display ever sends.
                for (HWND w : windows) {
                    PostMessageW(w, WM_CHAR, 'a' + n % 26, 1);
                    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
                    PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
                    PostMessageW(w, 0x0400 + 10, 0, 0);   // take the focus
                    PostMessageW(w, 0x0400 + 12, n % 2, MAKELPARAM(1, 1));   // a voice request
                }
                ++n;
                Sleep(2);
            }
        });
    }
    ~Traffic()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

class SessionLifetimes : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(charmap_test::Restart(), OSL_OK);
        oslStatus status = OSL_OK;
        ASSERT_NE(oslRepository::GetInstance(&status), nullptr);
        s_console = oslConsoleTask::GetInstance(&status);
        ASSERT_NE(s_console, nullptr);
        s_port = new consoletest::CapturePort(&status);
        s_console->End();
        ASSERT_EQ(s_console->SetPort(s_port), OSL_OK);
        ASSERT_EQ(s_console->Start(), OSL_OK);
        s_parent = new window_test::ParentWindow(900, 700);
        ASSERT_NE(KeyboardHandler::GetInstance(), nullptr);
        ASSERT_NE(conntest::StartRadioManager(), nullptr);
        s_mgr = PresentationMgr::GetInstance(&status);
        ASSERT_NE(s_mgr, nullptr);
        ASSERT_EQ(status, OSL_OK);
        if (!s_mgr->IsRunning()) {
            ASSERT_EQ(s_mgr->Start(), OSL_OK);
        }
    }
    static void TearDownTestSuite()
    {
        if (s_mgr != nullptr) {
            s_mgr->End();
            delete s_mgr;
            s_mgr = nullptr;
        }
        delete s_parent;
        s_parent = nullptr;
        // The other suites of the program set the console's port themselves, on a stopped console.
        s_console->End();
    }

    static inline PresentationMgr* s_mgr = nullptr;
    static inline oslConsoleTask* s_console = nullptr;
    static inline consoletest::CapturePort* s_port = nullptr;
    static inline window_test::ParentWindow* s_parent = nullptr;
};

TEST_F(SessionLifetimes, EverySessionTypeIsMadeAndEndedTwoHundredTimesWhileHostsSendAndOthersSendInput)
{
    conntest::WinsockUser winsock;
    SendingHost ansiHost(AnsiChunk);
    SendingHost vornHost(VornChunk);
    ASSERT_TRUE(ansiHost.Bound());
    ASSERT_TRUE(vornHost.Bound());
    // The sessions' own connection settings first: telnet and TCP direct to the loopback hosts.
    PutInt("app.97.host.type", 0);
    pmgrtest::PutText("app.97.host.addr", "127.0.0.1");
    PutInt("app.97.host.port", ansiHost.Port());
    pmgrtest::PutBool("app.97.host.port.default", false);
    pmgrtest::PutBool("app.97.host.withoutusersaction", true);
    pmgrtest::PutBool("app.97.host.autologinenable", false);
    PutInt("app.52.host.type", 1);
    pmgrtest::PutText("app.52.host.addr", "127.0.0.1");
    PutInt("app.52.host.port", vornHost.Port());
    pmgrtest::PutBool("app.52.host.port.default", false);
    PutInt("app.52.vorn.termno", kVornTerminal);

    const uint32_t windowsBefore = OlvarenWindow::GetWindowCount();
    const uint32_t leftBefore = osl_ThreadsLeftRunning();
    uint32_t waitedFor = 0;
    auto traffic = std::make_unique<Traffic>(s_mgr, s_console, s_parent->Handle());
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        oslStatus status = OSL_OK;
        SessionParams ansi{kAnsiPid, "Ansi", kAnsiSlot};
        uint32_t error = 0;
        auto* term = new ANSITerm(&error, &ansi);
        ASSERT_EQ(error, 0u);
        EXPECT_EQ(term->Start(), OSL_OK);
        ASSERT_EQ(s_mgr->AddToSlot(kAnsiSlot, term, SessionReceiversOf(term)), OSL_OK);

        SessionParams vornParams{kVornPid, "Vorn", kVornSlot};
        auto* vorn = new OpenVorn(&status, vornParams);
        ASSERT_EQ(status, OSL_OK);
        EXPECT_EQ(vorn->Start(), OSL_OK);
        ASSERT_EQ(s_mgr->AddToSlot(kVornSlot, vorn, SessionReceiversOf(vorn)), OSL_OK);

        MorvashApplication* game = MorvashApplication::Factory(&status, kGameSlot, "Game");
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->Start(), OSL_OK);
        ASSERT_EQ(s_mgr->AddToSlot(kGameSlot, game, SessionReceiversOf(game)), OSL_OK);

        MapTestApplication::ResetStartedFlagForTests();
        MapTestApplication* maps = MapTestApplication::Factory(&status, kMapSlot, "Maps");
        ASSERT_NE(maps, nullptr);
        EXPECT_EQ(maps->Start(), OSL_OK);
        ASSERT_EQ(s_mgr->AddToSlot(kMapSlot, maps, SessionReceiversOf(maps)), OSL_OK);

        ConsoleApplication::ResetStartedFlagForTests();
        ConsoleApplication* console = ConsoleApplication::Factory(&status, kConsoleSlot, "Console");
        ASSERT_NE(console, nullptr);
        EXPECT_EQ(console->Start(), OSL_OK);
        ASSERT_EQ(s_mgr->AddToSlot(kConsoleSlot, console, SessionReceiversOf(console)), OSL_OK);

        RmanStatisticsApplication* stats = RmanStatisticsApplication::Create(&status, kStatsSlot, "Radio");
        ASSERT_NE(stats, nullptr);
        EXPECT_EQ(stats->Start(), OSL_OK);
        ASSERT_EQ(s_mgr->AddToSlot(kStatsSlot, stats, SessionReceiversOf(stats)), OSL_OK);

        // Every fourth round the sessions live until both hosts' output reached them; the others end at once,
        // anywhere in their start.
        if (cycle % 4 == 3) {
            ++waitedFor;
            EXPECT_TRUE(WaitFor([&] {
                uint16_t cell = 0;
                return term->ReadChars(0, 0, &cell, 1) == 1 && vorn->GetStartCount() > 0 &&
                       ansiHost.Accepted() >= waitedFor && vornHost.Accepted() >= waitedFor;
            }, 30000));
        }
        s_mgr->CloseAllSessions();
        for (int32_t slot = kAnsiSlot; slot <= kStatsSlot; ++slot)
            ASSERT_EQ(s_mgr->GetSlotObject(slot), nullptr);
        ASSERT_EQ(osl_ThreadsLeftRunning(), leftBefore) << "a session's thread did not end";
        ASSERT_EQ(OlvarenWindow::GetWindowCount(), windowsBefore) << "a window outlived its session";
        // Checked every round, so that a write into a freed block is found while the platform still holds the
        // block back (and shows what was written), in the round that made it.
        ASSERT_TRUE(osltest::HeapsAreWhole());
    }
    traffic.reset();
    EXPECT_GE(ansiHost.Accepted(), waitedFor);
    EXPECT_GE(vornHost.Accepted(), waitedFor);
    EXPECT_TRUE(osltest::HeapsAreWhole());
    // The prefix's store outlives the program: the next run's sessions start from the shipped settings.
    for (const char* tree : {"app.97.host", "app.52.host", "app.52.vorn.termno", "app.97.ansi.anchorview.enabled",
                             "app.52.vorn.anchorview.enabled"}) {
        cfgKey k = pmgrtest::Key(tree);
        cfg_resetKey(&k);
    }
}

}  // namespace
