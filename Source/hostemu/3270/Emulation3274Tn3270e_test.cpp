// The 3270 emulation against a scripted TN3270E host on loopback (RFC 2355): the host asks for TN3270E, the
// device type and the RESPONSES function; a record that asks for ALWAYS-RESPONSE is answered; the sign-on screen
// reaches the Vorn library; Read Buffer, Query and Query List are answered byte for byte, each reply with its
// TN3270E data header and IAC EOR as the telnet engine sends it.
#include "hostemu/3270/Tn3270HostTestKit.h"

#include "hostemu/3270/Emulation3274.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "connections/RmanAPI_Receiver.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/3270/Emulation3274TestKit.h"
#include "hostemu/3270/Sess3274TestKit.h"
#include "hostemu/3270/TerminalCommunicationBuilder3274.h"

namespace {

using emu3274test::SessionReceiver;
using namespace tn3270test;
using emu3274test::PutBool;
using emu3274test::PutString;
using emu3274test::PutUint;

// What a 3270 session answers to a record on that screen, from the data stream alone.
Bytes LocalReply(const Bytes& command)
{
    FixedSessionCfg3274 cfg;
    RecordingLink3274 link;
    Sess3274 sess(1, 1, &cfg, &link);
    sess.Command_Parse(kSignOn.data(), static_cast<uint32_t>(kSignOn.size()));
    sess.Command_Parse(command.data(), static_cast<uint32_t>(command.size()));
    return link.sent.empty() ? Bytes() : link.sent.back();
}

class Tn3270eHost : public cfgtest::CleanStore {
protected:
    void SetUp() override
    {
        cfgtest::CleanStore::SetUp();
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override
    {
        WSACleanup();
        cfgtest::CleanStore::TearDown();
    }
};

TEST_F(Tn3270eHost, NegotiationResponsesScreenAndReadRepliesByteForByte)
{
    ScriptedHost host;
    ASSERT_NE(host.port, 0);
    PutString("app.1.host.addr", "127.0.0.1");
    PutBool("app.1.host.port.default", false);
    PutUint("app.1.host.port", host.port);
    PutUint("app.1.host.protocol.tcpip.ibm3274.hostport", 1);  // IBM-3278-2-E: TN3270E

    SessionReceiver receiver;
    Emulation3274 emulation(52, "3274", 1);
    TerminalCommunicationBuilder3274_QAV builder(&receiver, 0);
    ASSERT_EQ(emulation.BuildTerminalCommunication(&builder), OSL_OK);
    std::thread start([&] { emulation.Run(0, nullptr); });
    start.join();
    const char params[8] = {'1', 'u', 'o', '?', 'X', static_cast<char>(0xEC), '@', '/'};
    ASSERT_EQ(builder.GetTransport()->Send(params, sizeof params, 'I'), OSL_OK);
    ASSERT_TRUE(host.Accept(std::chrono::seconds(30))) << "the emulation did not connect";

    ASSERT_TRUE(BindTn3270e(host, "IBM-3278-2-E", "TCP00001"));

    // The sign-on screen, asking for ALWAYS-RESPONSE with sequence number 7: a positive response.
    host.Send(Wire(Cat({{0x00, 0x00, 0x02, 0x00, 0x07}, kSignOn})));
    ASSERT_TRUE(host.Expect(Wire({0x02, 0x00, 0x00, 0x00, 0x07, 0x00})));
    // An unknown command with ERROR-RESPONSE: a negative response, command reject.
    host.Send(Wire({0x00, 0x00, 0x01, 0x00, 0x08, 0x99}));
    ASSERT_TRUE(host.Expect(Wire({0x02, 0x00, 0x01, 0x00, 0x08, 0x00})));

    // The sign-on screen is the library's host screen.
    Vorn* library = builder.GetLibrary();
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        emulation.LockLibrary();
        const HostScreenRecord* record = library->GetHostScreen(1);
        shown = record && std::string(reinterpret_cast<const char*>(record->text) + 1, 7) == "SIGN ON";
        emulation.UnlockLibrary();
        if (!shown) {
            Sleep(100);
        }
    }
    EXPECT_TRUE(shown);

    // Read Buffer, Query and Query List: each reply behind the 3270-DATA header 00 00 00 00 00.
    const struct {
        Bytes command;
        size_t minimum;
    } reads[] = {
        {{0xF2}, 3 + 1920},
        {{0xF3, 0x00, 0x05, 0x01, 0xFF, 0x02}, 24},
        {{0xF3, 0x00, 0x06, 0x01, 0xFF, 0x03, 0x80}, 150},
    };
    uint8_t sequence = 9;
    for (const auto& r : reads) {
        const Bytes reply = LocalReply(r.command);
        ASSERT_GE(reply.size(), r.minimum);
        host.Send(Wire(Cat({{0x00, 0x00, 0x00, 0x00, sequence++}, r.command})));
        EXPECT_TRUE(host.Expect(Wire(Cat({{0x00, 0x00, 0x00, 0x00, 0x00}, reply})))) << "reply to " << std::hex
                                                                                    << int(r.command[0]);
    }
}

}  // namespace
