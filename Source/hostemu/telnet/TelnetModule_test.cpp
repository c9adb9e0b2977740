#include "hostemu/telnet/TelnetModule.h"

#include <gtest/gtest.h>

#include "foundation/config/cfgStore.h"
#include "foundation/util/Trace.h"
#include "hostemu/HostemuTestKit.h"

#include <mutex>
#include <string>
#include "hostemu/telnet/TelnetTestSupport.h"

using namespace teltest;
using namespace tel;

namespace {

class TelnetEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(cfg_init(), OSL_OK); }
    void SetUp() override { ASSERT_TRUE(peer.Listening()); }

    std::string Co() { return "co 127.0.0.1 " + std::to_string(peer.Port()); }
    // Opens a user session from the control session and accepts it at the peer; the peer's connection index.
    int Connect(RecordingHost& host, uint16_t terminal = 1)
    {
        // A shown user session takes the input as its own: bring the control session forward first.
        if (host.Locked([&] { return host.IsSessionActive(terminal); })) {
            EXPECT_EQ(host.Input(terminal, "switch_to_telnet_sess"), OSL_OK);
        }
        EXPECT_EQ(host.Input(terminal, Co().c_str()), OSL_OK);
        int c = peer.Accept();
        EXPECT_GE(c, 0);
        return c;
    }

    ScriptedHost peer;
};

TEST_F(TelnetEngineTest, ConnectFromTheControlSessionNegotiatesAndRoundTripsRecords)
{
    RecordingHost host;
    host.Start(2, 4, false);
    int c = Connect(host);
    ASSERT_GE(c, 0);
    ASSERT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_ATTACH, 1));
    EXPECT_EQ(host.Locked([&] { return host.IsSessionActive(1); }), 1);

    // The host's offers, answered one by one as the 3270 template says (the engine makes no offers itself).
    peer.Send(c, Cat({B({IAC, DO, TERMINAL_TYPE}), B({IAC, SB, TERMINAL_TYPE, SUB_SEND, IAC, SE}),
                      B({IAC, DO, END_OF_RECORD, IAC, WILL, END_OF_RECORD, IAC, DO, BINARY, IAC, WILL, BINARY}),
                      B({IAC, DO, NAWS, IAC, WILL, ECHO, IAC, DO, NEW_ENVIRON, IAC, DO, TN3270E})}));
    const Bytes want = Cat({B({IAC, WILL, TERMINAL_TYPE, IAC, SB, TERMINAL_TYPE, SUB_IS}), T("IBM-3278-2"),
                            B({IAC, SE, IAC, WILL, END_OF_RECORD, IAC, DO, END_OF_RECORD, IAC, WILL, BINARY, IAC, DO,
                               BINARY, IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE, IAC, DO, ECHO, IAC,
                               WONT, NEW_ENVIRON, IAC, WONT, TN3270E})});
    ASSERT_TRUE(peer.ReadUntil(c, want));
    EXPECT_EQ(peer.Take(c), want);

    // A record with a data byte 255 and the EOR, and a second record in the same segment.
    peer.Send(c, B({0xF5, 0xC3, IAC, IAC, 0x40, IAC, EOR, 0xF1, IAC, EOR}));
    ASSERT_TRUE(WaitFor([&] { return host.Data(1).size() == 5; }));
    EXPECT_EQ(host.Data(1), B({0xF5, 0xC3, 0xFF, 0x40, 0xF1}));
    int eors = 0;
    for (const HostEvent& e : host.Events())
        if (e.session == 1 && e.event == TelnetHostBase::EVENT_STATUS &&
            e.status == TelnetHostBase::STATUS_END_OF_RECORD)
            ++eors;
    EXPECT_EQ(eors, 2);

    // Terminal data goes out with 255 doubled and IAC EOR behind it (EOR agreed).
    EXPECT_EQ(host.Send(1, 1, B({0x7D, 0xFF, 0x40})), OSL_OK);
    ASSERT_TRUE(peer.ReadUntil(c, B({0x7D, IAC, IAC, 0x40, IAC, EOR})));
    EXPECT_EQ(peer.Take(c), B({0x7D, IAC, IAC, 0x40, IAC, EOR}));
    // Attn goes as IAC BREAK.
    EXPECT_EQ(host.Locked([&] { return host.SendNegotiationToHost(1, 1, BREAK); }), OSL_OK);
    ASSERT_TRUE(peer.ReadUntil(c, B({IAC, BREAK})));

    // The host closes: the terminal is back on its control session with the message.
    peer.Close(c);
    ASSERT_TRUE(host.WaitStatus("[Host closed session]"));
    ASSERT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_DETACH, 1));
    EXPECT_EQ(host.Locked([&] { return host.IsSessionActive(1); }), 0);
    // A send to the closed session reports the failure.
    EXPECT_EQ(host.Send(1, 1, B({0x7D})), OSL_ERROR);
}

TEST_F(TelnetEngineTest, ANegotiationSplitAcrossSegmentsWaitsAndTheSessionStays)
{
    RecordingHost host;
    host.Start(1, 2, false);
    int c = Connect(host);
    ASSERT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_ATTACH, 1));
    // The sub-negotiation's end comes two seconds later: the session waits for it.
    peer.Send(c, B({IAC, SB, TERMINAL_TYPE, SUB_SEND}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    peer.Send(c, B({IAC}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    peer.Send(c, B({SE, 0xC1, IAC}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    peer.Send(c, B({DO}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    peer.Send(c, B({TERMINAL_TYPE, 0xC2}));
    const Bytes want = Cat({B({IAC, SB, TERMINAL_TYPE, SUB_IS}), T("IBM-3278-2"), B({IAC, SE}),
                            B({IAC, WILL, TERMINAL_TYPE})});
    ASSERT_TRUE(peer.ReadUntil(c, want));
    ASSERT_TRUE(WaitFor([&] { return host.Data(1).size() == 2; }));
    EXPECT_EQ(host.Data(1), B({0xC1, 0xC2}));
    EXPECT_EQ(host.Locked([&] { return host.IsSessionActive(1); }), 1);
}

TEST_F(TelnetEngineTest, Tn3270eBindsWithDeviceTypeFunctionsAndResponses)
{
    RecordingHost host;
    static const char* const names[] = {"LUPFX", "LU3270A1"};
    host.SetType("IBM-3278-2-E");
    host.OptionTemplate().deviceNames = names;
    host.OptionTemplate().deviceNameCount = 2;
    host.Start(1, 2, false);
    host.ConsoleCommand("d 64", 4);
    int c = Connect(host);
    ASSERT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_ATTACH, 1));

    // The RFC 2355 exchange as a TN3270E server runs it.
    peer.Send(c, B({IAC, DO, TN3270E}));
    ASSERT_TRUE(peer.ReadUntil(c, B({IAC, WILL, TN3270E})));
    peer.Take(c);
    peer.Send(c, B({IAC, SB, TN3270E, E_SEND, E_DEVICE_TYPE, IAC, SE}));
    const Bytes request = Cat({B({IAC, SB, TN3270E, E_DEVICE_TYPE, E_REQUEST}), T("IBM-3278-2-E"), B({E_CONNECT}),
                               T("LU3270A1"), B({IAC, SE})});
    ASSERT_TRUE(peer.ReadUntil(c, request));
    EXPECT_EQ(peer.Take(c), request);
    uint8_t functions = 0xAA;
    EXPECT_FALSE(host.Locked([&] { return host.IsTN3270E(1, 1, &functions); }));

    peer.Send(c, Cat({B({IAC, SB, TN3270E, E_DEVICE_TYPE, E_IS}), T("IBM-3278-2-E"), B({E_CONNECT}),
                      T("LU3270A1"), B({IAC, SE})}));
    const Bytes functionsRequest = B({IAC, SB, TN3270E, E_FUNCTIONS, E_REQUEST, E_FN_RESPONSES, IAC, SE});
    ASSERT_TRUE(peer.ReadUntil(c, functionsRequest));
    EXPECT_EQ(peer.Take(c), functionsRequest);
    peer.Send(c, B({IAC, SB, TN3270E, E_FUNCTIONS, E_IS, E_FN_RESPONSES, IAC, SE}));
    ASSERT_TRUE(WaitFor([&] {
        return host.Locked([&] { return host.IsTN3270E(1, 1, &functions) && (functions & TN3270E_RESPONSES); });
    })) << host.console.Text();
    EXPECT_EQ(functions, TN3270E_BOUND | TN3270E_RESPONSES);

    // A record from the host keeps its TN3270E header (the data stream reads it).
    const Bytes record = B({0, 0, 2, 0, 7, 0xF5, 0xC3, IAC, EOR});  // 3270-DATA, ALWAYS-RESPONSE, seq 7
    peer.Send(c, record);
    ASSERT_TRUE(WaitFor([&] { return host.Data(1).size() == 7; }));
    EXPECT_EQ(host.Data(1), B({0, 0, 2, 0, 7, 0xF5, 0xC3}));

    // Terminal records get the 5-byte header; a RESPONSE the caller built keeps its own.
    host.Send(1, 1, B({0x7D, 0x40, 0x40}));
    ASSERT_TRUE(peer.ReadUntil(c, B({0, 0, 0, 0, 0, 0x7D, 0x40, 0x40, IAC, EOR}))) << ::testing::PrintToString(peer.Received(c));
    EXPECT_EQ(peer.Take(c), B({0, 0, 0, 0, 0, 0x7D, 0x40, 0x40, IAC, EOR}));
    host.Send(1, 1, B({2, 0, 0, 0, 7, 0}));  // positive response to sequence 7
    ASSERT_TRUE(peer.ReadUntil(c, B({2, 0, 0, 0, 7, 0, IAC, EOR})));
    EXPECT_EQ(peer.Take(c), B({2, 0, 0, 0, 7, 0, IAC, EOR}));
}

TEST_F(TelnetEngineTest, ControlSessionCommands)
{
    RecordingHost host;
    host.Start(1, 3, false);
    struct Case {
        const char* input;
        oslStatus result;
        const char* status;     // expected status line (null: not checked)
        const char* screenHas;  // a text the control screen must hold
    } cases[] = {
        {"co", OSL_ERROR, "Specify host. Type 'h' for help.", "|IN:co|"},
        {"help", OSL_OK, nullptr, "  co[nn]   [IP|name] open host session"},
        {"?", OSL_OK, nullptr, "Available commands:"},
        {"te 1.2.3.4", OSL_ERROR, nullptr, "  tel[net] [IP|name] open host session"},
        {"close 9", OSL_ERROR, " session is unknown. Type 'sh' for sessions", nullptr},
        {"se 4", OSL_ERROR, " Unknown session. Type 'sh' for sessions.", nullptr},
    };
    for (const Case& k : cases) {
        host.ClearEvents();
        EXPECT_EQ(host.Input(1, k.input), k.result) << k.input;
        if (k.status) {
            EXPECT_EQ(host.Status(), k.status) << k.input;
        }
        if (k.screenHas) {
            EXPECT_NE(host.LastControlScreen().find(k.screenHas), std::string::npos) << k.input << ": "
                                                                                    << host.LastControlScreen();
        }
    }

    // Three sessions (the maximum), session numbers reused, show, activate, close.
    int c1 = Connect(host);
    int c2 = Connect(host);
    int c3 = Connect(host);
    ASSERT_GE(c3, 0);
    ASSERT_TRUE(WaitFor([&] { return host.Locked([&] { return host.Engine()->FindSession(1, 3) != nullptr; }); }));
    EXPECT_EQ(host.Input(1, Co().c_str()), OSL_OK);  // the control screen is not shown: input is not a command
    // Back to the control session with the switch request.
    EXPECT_EQ(host.Input(1, "switch_to_telnet_sess"), OSL_OK);
    EXPECT_EQ(host.Locked([&] { return host.IsSessionActive(1); }), 0);
    EXPECT_EQ(host.Input(1, Co().c_str()), OSL_ERROR);
    EXPECT_EQ(host.Status(), "Maximum Sessions Exceeded");
    EXPECT_EQ(host.Input(1, "CLOSE 2"), OSL_OK);
    EXPECT_TRUE(peer.ReadUntilClosed(c2));
    EXPECT_EQ(host.Input(1, Co().c_str()), OSL_OK);
    int c4 = peer.Accept();
    ASSERT_GE(c4, 0);
    ASSERT_TRUE(WaitFor([&] {
        return host.Locked([&] {
            TcpSession* s = host.Engine()->FindSession(1, 2);
            return s && s->state != TEL_STATE_CONN;
        });
    }));
    EXPECT_EQ(host.Input(1, "switch_to_telnet_sess"), OSL_OK);
    host.ClearEvents();
    EXPECT_EQ(host.Input(1, "sh"), OSL_OK);
    std::string screen = host.LastControlScreen();
    char header[96];
    std::snprintf(header, sizeof header, "%2s %-15s %-15s %5s %5s", "#", "Host Name", "IP Addr", "Port", "State");
    EXPECT_NE(screen.find(header), std::string::npos) << screen;
    char row[96];
    std::snprintf(row, sizeof row, "%2d %-15s %-15s %5d %5s", 2, "", "127.0.0.1", static_cast<int>(peer.Port()),
                  "Estab");
    EXPECT_NE(screen.find(row), std::string::npos) << screen;
    // Newest first: 2 (reused), then 3, then 1.
    EXPECT_LT(screen.find("|L5: 2"), screen.find("|L6: 3"));
    EXPECT_LT(screen.find("|L6: 3"), screen.find("|L7: 1"));

    host.ClearEvents();
    EXPECT_EQ(host.Input(1, "se 3"), OSL_OK);
    EXPECT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_REFRESH, 3));
    EXPECT_EQ(host.Locked([&] { return host.Engine()->ActiveSession(1)->session; }), 3);
    (void)c1;
    (void)c4;
}

TEST_F(TelnetEngineTest, AnAutomaticSessionThatTheHostClosesStartsAgainAtOnce)
{
    RecordingHost host;
    host.hostAddress = "127.0.0.1 " + std::to_string(peer.Port());
    host.Start(1, 1, true);
    // With control sessions on, every terminal starts waiting for ENTER on the automatic screen.
    EXPECT_EQ(host.ControlState(1), TelnetHostBase::CONTROL_WAIT_ENTER);
    EXPECT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_DETACH, 0));
    EXPECT_EQ(host.Input(1, ""), OSL_OK);
    EXPECT_EQ(host.ControlState(1), TelnetHostBase::CONTROL_STARTING);
    EXPECT_NE(host.LastControlScreen().find("[AUTO]"), std::string::npos);
    int c = peer.Accept();
    ASSERT_GE(c, 0);
    ASSERT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_ATTACH, 1));
    EXPECT_EQ(host.Locked([&] { return host.GetTerminalFlag(1); }), 1);

    host.ClearEvents();
    peer.Close(c);
    // The close reaches the emulation first, then the new start.
    int again = peer.Accept();
    ASSERT_GE(again, 0);
    ASSERT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_ATTACH, 1));
    std::vector<HostEvent> events = host.Events();
    size_t detach = events.size(), attach = events.size();
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].event == TelnetHostBase::EVENT_DETACH && detach == events.size())
            detach = i;
        if (events[i].event == TelnetHostBase::EVENT_ATTACH && attach == events.size())
            attach = i;
    }
    EXPECT_LT(detach, attach);
    EXPECT_EQ(host.ControlState(1), TelnetHostBase::CONTROL_STARTING);
}

TEST_F(TelnetEngineTest, AStartThatNeverConnectedDropsTheNextStartOnce)
{
    uint32_t deadPort = 0;
    {
        ScriptedHost gone;  // a loopback port nobody listens on once this is closed
        deadPort = gone.Port();
    }
    RecordingHost host;
    host.hostAddress = "127.0.0.1 " + std::to_string(deadPort);
    host.Start(1, 1, true);
    EXPECT_EQ(host.Input(1, ""), OSL_OK);
    EXPECT_EQ(host.Status(), "[Starting Session]");
    EXPECT_EQ(host.ControlState(1), TelnetHostBase::CONTROL_STARTING);
    EXPECT_EQ(host.StartCounter(1), 1u);
    // Closed before it ever connected: the close goes back to waiting, and the start it would make is dropped.
    host.ConsoleCommand("c 1 1", 5);
    EXPECT_EQ(host.ControlState(1), TelnetHostBase::CONTROL_WAIT_ENTER);
    EXPECT_EQ(host.StartCounter(1), 0u);
    EXPECT_EQ(host.Locked([&] { return host.Engine()->FindSession(1, 1); }), nullptr);
    // The next key starts again.
    EXPECT_EQ(host.Input(1, ""), OSL_OK);
    EXPECT_EQ(host.StartCounter(1), 1u);
    EXPECT_NE(host.Locked([&] { return host.Engine()->FindSession(1, 1); }), nullptr);
    host.ConsoleCommand("c 1 1", 5);
}

TEST_F(TelnetEngineTest, HostInitiatedConnectionsOnTheTerminalListenPort)
{
    RecordingHost host;
    // Listen port base = peer port + 100 - 1: terminal 1 listens on peer port + 100.
    uint32_t base = peer.Port() + 99;
    host.Start(1, 1, false, base);
    int32_t s = 0;
    ASSERT_EQ(netsock_socket(&s, 0), 0);
    uint8_t address[NETSOCK_SOCKADDR_LENGTH];
    uint32_t loopback = 0, length = 0;
    netsock_inet_addr("127.0.0.1", &loopback, &length);
    netsock_make_sockaddr(loopback, 4, base + 1, address, sizeof address);
    ASSERT_EQ(netsock_connect(s, address, sizeof address), 0);
    ASSERT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_ATTACH, 1));
    // A second one is over the maximum of one session: refused and closed.
    int32_t s2 = 0;
    ASSERT_EQ(netsock_socket(&s2, 0), 0);
    ASSERT_EQ(netsock_connect(s2, address, sizeof address), 0);
    ASSERT_TRUE(host.WaitStatus("Maximum Number of Sessions Exceeded"));
    netsock_close(s2);
    uint32_t sent = 0;
    const uint8_t data[] = {0xC1, IAC, EOR};
    netsock_send(s, data, 3, 0, &sent);
    ASSERT_TRUE(WaitFor([&] { return host.Data(1).size() == 1; }));
    netsock_close(s);
    ASSERT_TRUE(host.WaitStatus("[Host closed session]"));
}

TEST_F(TelnetEngineTest, ConsoleAndTracesNeverShowNonDisplayBytes)
{
    RecordingHost host;
    host.Start(2, 0, false);
    host.ConsoleCommand("m", 1);
    std::string m = host.console.Text();
    EXPECT_NE(m.find("host_terms = 2\n"), std::string::npos) << m;
    EXPECT_NE(m.find("Maximum Terminal Sessions = 127\n"), std::string::npos) << m;  // 0 means 127
    EXPECT_NE(m.find("Default Remote Telnet Port = 23\n"), std::string::npos) << m;
    host.console.Clear();
    host.ConsoleCommand("d 16", 4);
    host.ConsoleCommand("D", 1);
    EXPECT_NE(host.console.Text().find("Debug Level = 16\n"), std::string::npos);
    host.console.Clear();
    host.ConsoleCommand("h", 1);
    std::string help = host.console.Text();
    EXPECT_NE(help.find(" [16]  5 - Toggle To Host Data Flow Information\n"), std::string::npos);
    EXPECT_NE(help.find("\nDebugging Information On - 5\n"), std::string::npos) << help;

    int c = Connect(host);
    ASSERT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_ATTACH, 1));
    host.console.Clear();
    // A Read Modified with a password field: its bytes are marked and never printed.
    const Bytes record = B({0x7D, 0x40, 0x40, 0x11, 0x40, 0x50, 0xD7, 0xC1, 0xE2, 0xE2});
    const uint8_t mask[] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(host.Send(1, 1, record, mask), OSL_OK);
    ASSERT_TRUE(peer.ReadUntil(c, B({0xD7, 0xC1, 0xE2, 0xE2})));
    std::string trace = host.console.Text();
    EXPECT_NE(trace.find(" '7d,40,40,11,40,50,**,**,**,**'\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("d7"), std::string::npos) << trace;

    host.console.Clear();
    host.ConsoleCommand("s 1", 3);
    std::string s = host.console.Text();
    EXPECT_NE(s.find("Terminal:1    Sess [IP Address/Name] Port\n"), std::string::npos) << s;
    EXPECT_NE(s.find("Last=0 "), std::string::npos) << s;
    EXPECT_NE(s.find("      127.0.0.1:"), std::string::npos) << s;
    EXPECT_NE(s.find(" Active\n"), std::string::npos) << s;
    host.ConsoleCommand("c 1 1", 5);
    EXPECT_TRUE(peer.ReadUntilClosed(c));
    EXPECT_TRUE(host.WaitStatus("[Session closed]"));
}

TEST_F(TelnetEngineTest, WhatAHostDoesNotTakeWaitsInOrderAndASendThatDoesNotFitIsRefusedWhole)
{
    RecordingHost host;
    host.Start(1, 1, false);
    int c = Connect(host);
    ASSERT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_ATTACH, 1));
    // The peer does not read for now: the socket's buffers fill, then the session's pending queue; no send
    // waits for the host (the host lock is never held for a stalled socket), and the one that does not fit
    // beside what is pending is refused whole.
    Bytes all;
    oslStatus result = OSL_OK;
    uint32_t pending = 0;
    int sends = 0;
    for (; result == OSL_OK && sends < 2000; ++sends) {
        Bytes record(65536, static_cast<uint8_t>('A' + sends % 26));
        record[0] = static_cast<uint8_t>(sends);  // never 255: nothing is doubled
        // The send and the look at what waits under one hold of the host lock: the network thread may send
        // pending bytes on between two holds.
        host.Locked([&] {
            result = host.Send(1, 1, record);
            pending = host.Engine()->PendingBytes(1, 1);
            return 0;
        });
        if (result == OSL_OK)
            all.insert(all.end(), record.begin(), record.end());
    }
    EXPECT_EQ(result, OSL_ERROR) << sends << " sends";
    EXPECT_NE(host.console.Text().find("bytes do not fit beside the"), std::string::npos) << host.console.Text();
    EXPECT_GT(pending + 65536u, 256u * 1024u) << "refused only when it did not fit beside what waits";
    EXPECT_LE(pending, 256u * 1024u);
    // The session is still there: a send that fits still goes behind the others.
    const Bytes tail = {'E', 'N', 'D'};
    ASSERT_EQ(host.Send(1, 1, tail), OSL_OK);
    all.insert(all.end(), tail.begin(), tail.end());
    // Once the host reads, the network thread sends everything on, oldest first.
    ASSERT_TRUE(peer.ReadAtLeast(c, all.size(), 60000)) << peer.Received(c).size() << " of " << all.size();
    EXPECT_TRUE(peer.Received(c) == all) << "the bytes arrived out of order";
    EXPECT_TRUE(WaitFor([&] { return host.Locked([&] { return host.Engine()->PendingBytes(1, 1); }) == 0u; }));
}

TEST_F(TelnetEngineTest, AHostThatTakesNothingForTheStallLimitLosesItsSession)
{
    RecordingHost host;
    host.Start(1, 1, false);
    host.Locked([&] {
        host.Engine()->SetSendStallLimit(500);
        return 0;
    });
    int c = Connect(host);
    ASSERT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_ATTACH, 1));
    // The session goes on sending (refused sends included): the socket's buffers, however far they grow, fill,
    // and then nothing is taken from the pending queue: the session is closed as one the host gave up.
    const Bytes record(65536, 0x40);
    EXPECT_TRUE(WaitFor(
        [&] {
            host.Send(1, 1, record);
            return host.Status() == "[Host closed session]";
        },
        60000));
    EXPECT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_DETACH, 1));
    EXPECT_NE(host.console.Text().find("the host is not reading"), std::string::npos) << host.console.Text();
    EXPECT_EQ(host.Send(1, 1, record), OSL_ERROR) << "no session left to send on";
    EXPECT_TRUE(peer.ReadUntilClosed(c, 60000));
}

TEST_F(TelnetEngineTest, ANetworkThreadThatDoesNotEndInTimeIsReportedAndLeftRunningNotKilled)
{
    static std::mutex traceLock;
    static std::string traced;
    Trace_SetOutput([](const char*, int, const char* text) {
        std::lock_guard<std::mutex> hold(traceLock);
        traced += text;
    });
    RecordingHost host;
    host.Start(1, 1, false);
    // The network thread is kept waiting for the host lock: it cannot end within its bound.
    const bool ended = host.Locked([&] {
        const int takes = host.lockTakes.load();
        EXPECT_TRUE(WaitFor([&] { return host.lockTakes.load() > takes; }));
        return host.Engine()->EndNetworkThread();
    });
    Trace_SetOutput(nullptr);
    EXPECT_FALSE(ended);
    {
        std::lock_guard<std::mutex> hold(traceLock);
        EXPECT_NE(traced.find("thread \"NetComT0\" did not end within 2000 ms; left running"), std::string::npos)
            << traced;
    }
    // It was left, not ended: once it gets the lock it finishes its pass, sees the stop and ends by itself, and
    // the engine it used is still there.
    EXPECT_TRUE(host.Engine()->EndNetworkThread());
    EXPECT_TRUE(host.Engine()->IsReady());
}

TEST_F(TelnetEngineTest, EngineIndexesAreTheEmulationsTerminalsMinusItsBase)
{
    // An emulation whose first terminal is 5: engine index 1 is its terminal 5, device numbers start at 5.
    RecordingHost host(4);
    static const char* const names[] = {"DEV", nullptr};
    host.OptionTemplate().deviceNames = names;
    host.OptionTemplate().deviceNameCount = 2;
    host.Start(1, 1, false);
    EXPECT_EQ(host.GetDeviceNumberBase(), 4);
    EXPECT_EQ(host.Input(5, Co().c_str()), OSL_OK);
    int c = peer.Accept();
    ASSERT_GE(c, 0);
    ASSERT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_ATTACH, 1));
    for (const HostEvent& e : host.Events())
        EXPECT_EQ(e.terminal, 5) << e.event;
    peer.Send(c, B({IAC, DO, TERMINAL_TYPE, IAC, SB, TERMINAL_TYPE, SUB_SEND, IAC, SE}));
    const Bytes want = Cat({B({IAC, WILL, TERMINAL_TYPE, IAC, SB, TERMINAL_TYPE, SUB_IS}), T("IBM-3278-2@DEV00005"),
                            B({IAC, SE})});
    ASSERT_TRUE(peer.ReadUntil(c, want));
    EXPECT_EQ(peer.Take(c), want);
    // A status message of two lines shows its first.
    EXPECT_EQ(host.Locked([&] { return host.MessageToTerminal(1, "first line\nsecond line"); }), OSL_OK);
    EXPECT_EQ(host.Status(), "first line");
}

// The host table behind the connect command, on loopback: with local-only on, an address must be in the table
// (it starts empty: the configured entries have no settings to be read from) and a name is never looked up;
// without the name service a name is unknown; with it, localhost is found. A refused connect opens no session
// and leaves the automatic variant nothing to do.
TEST_F(TelnetEngineTest, LocalOnlyRefusalsAndUnknownHostsOpenNothing)
{
    const char* const kLocalOnly = "protocols.tcpip.localOnly";
    const char* const kNameServer = "protocols.tcpip.dns.useNameServer";
    const struct {
        const char* name;
        bool localOnly;
        bool nameServer;
        const char* host;
        const char* status;  // the status line of a refusal; null: the session opens
        const char* trace;   // the engine's trace of the attempt
    } cases[] = {
        {"AddressNotInTheTable", true, true, "127.0.0.1", "Connection failed: IP Address not in Table",
         "Connection Failed-IP Address (127.0.0.1) not in table"},
        {"NameWithLocalOnly", true, true, "localhost", "Connection failed: Unknown Host",
         "Connection Failed-Unknown host (localhost)"},
        {"NameWithoutNameServer", false, false, "localhost", "Connection failed: Unknown Host",
         "Connection Failed-Unknown host (localhost)"},
        {"AddressWithoutNameServer", false, false, "127.0.0.1", nullptr, "Connecting to ipAddress (127.0.0.1)"},
        {"NameFromTheNameServer", false, true, "localhost", nullptr, "Connecting to hostName (localhost)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(hostemutest::PutBool(kLocalOnly, c.localOnly), OSL_OK);
        ASSERT_EQ(hostemutest::PutBool(kNameServer, c.nameServer), OSL_OK);
        RecordingHost host;
        host.Start(1, 3, false);  // the settings are read as the engine starts
        ASSERT_EQ(host.ConsoleCommand("d64", 3), OSL_OK);  // connection traces
        host.ClearEvents();
        const std::string command = std::string("co ") + c.host + " " + std::to_string(peer.Port());
        if (c.status) {
            EXPECT_EQ(host.Input(1, command.c_str()), OSL_ERROR);
            EXPECT_EQ(host.Status(), c.status);
            EXPECT_NE(host.LastControlScreen().find("|IN:" + command + "|"), std::string::npos)
                << "the command stays in the input line\n" << host.LastControlScreen();
            EXPECT_EQ(host.Locked([&] { return host.Engine()->FindSession(1, 1); }), nullptr);
            EXPECT_EQ(host.Locked([&] { return host.IsSessionActive(1); }), 0);
        } else {
            EXPECT_EQ(host.Input(1, command.c_str()), OSL_OK);
            ASSERT_GE(peer.Accept(), 0) << "the session did not connect";
            ASSERT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_ATTACH, 1));
            const std::string name = host.Locked([&] {
                TcpSession* s = host.Engine()->FindSession(1, 1);
                return std::string(s && s->hostName ? s->hostName : "");
            });
            EXPECT_EQ(name, std::string(c.host) == "localhost" ? "localhost" : "") << "the name typed is kept";
        }
        EXPECT_NE(host.console.Text().find(c.trace), std::string::npos) << host.console.Text();
    }
    hostemutest::ResetKey(kLocalOnly);
    hostemutest::ResetKey(kNameServer);
}

TEST(SocketLookupTable, CollidingSocketsAreAllFoundAndRemoved)
{
    SocketLookupTable table(4096);
    ASSERT_TRUE(table.Valid());
    // Sockets whose first positions coincide.
    std::vector<uint32_t> same;
    uint32_t p = table.Position1(100);
    for (uint32_t k = 100; same.size() < 4 && k < 2000000; ++k)
        if (table.Position1(k) == p)
            same.push_back(k);
    ASSERT_EQ(same.size(), 4u);
    for (size_t i = 0; i < same.size(); ++i)
        ASSERT_EQ(table.Insert(same[i], static_cast<uint16_t>(i + 1), static_cast<uint8_t>(i)), 0);
    for (size_t i = 0; i < same.size(); ++i) {
        uint16_t terminal = 0;
        uint8_t session = 0;
        ASSERT_EQ(table.Lookup(same[i], &terminal, &session), 0) << i;
        EXPECT_EQ(terminal, i + 1);
        EXPECT_EQ(session, i);
    }
    EXPECT_EQ(table.Remove(same[1]), 0);
    uint16_t t = 0;
    uint8_t s = 0;
    EXPECT_EQ(table.Lookup(same[1], &t, &s), -1);
    EXPECT_EQ(table.Lookup(same[3], &t, &s), 0);
    EXPECT_EQ(t, 4);

    SocketLookupTable small(3);
    EXPECT_EQ(small.Insert(5, 1, 1), 0);
    EXPECT_EQ(small.Insert(6, 1, 2), 0);
    EXPECT_EQ(small.Insert(7, 1, 3), 0);
    EXPECT_EQ(small.Insert(8, 1, 4), -2);
    EXPECT_EQ(SocketLookupTable(-5).Size(), 32767u);
    EXPECT_EQ(SocketLookupTable(40000).Size(), 32767u);
}

TEST(TelnetNamesAndErrors, StateAndSocketErrorTexts)
{
    EXPECT_STREQ(tel_stateName(TEL_STATE_HCLOSE), "HClose");
    EXPECT_STREQ(tel_stateName(17), "Estab");
    EXPECT_STREQ(tel_stateName(99), "");
    EXPECT_STREQ(tel_socketErrorText(10061), "Connection refused");
    EXPECT_STREQ(tel_socketErrorText(10063), "unknown error");
}

}  // namespace
