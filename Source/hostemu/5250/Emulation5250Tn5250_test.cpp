// The 5250 emulation against a scripted TN5250 host on loopback: the negotiation of RFC 2877 byte for byte with
// the configured terminal type and device name, the sign-on screen in the Vorn library's host screen, the
// query answered with the fixed reply behind its record header, and damaged records that leave the session
// answering.
#include "hostemu/5250/Emulation5250.h"
#include "hostemu/5250/TerminalCommunicationBuilder5250.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "connections/RmanAPI_Receiver.h"
#include "hostemu/HostemuTestKit.h"
#include "hostemu/emvorn/Vorn.h"
#include "hostemu/5250/Emulation5250TestKit.h"
#include "hostemu/5250/Tn5250HostTestKit.h"

namespace {

using namespace tn5250test;
using emu5250test::PutBool;
using emu5250test::PutString;
using emu5250test::PutUint;

class NullReceiver : public RmanAPI_Receiver {
public:
    void* ToSession(int type, void* buffer, uint32_t length) override
    {
        if (buffer) {
            delete[] static_cast<char*>(buffer);
            return nullptr;
        }
        return (type == 'H' || type == 'B') ? new char[length ? length : 1] : nullptr;
    }
};

// An emulation for application 1, terminal 1, its host on loopback, started and initialised as the radio
// manager does it.
class Running5250 {
public:
    explicit Running5250(uint32_t port)
    {
        PutString("app.1.host.addr", "127.0.0.1");
        PutBool("app.1.host.port.default", false);
        PutUint("app.1.host.port", port);
        emulation = new Emulation5250(53, "5250", 1);
        builder = new TerminalCommunicationBuilderQAV(&receiver, 0);
        built = emulation->BuildTerminalCommunication(builder) == OSL_OK;
        if (!built)
            return;
        std::thread start([&] { emulation->Run(0, nullptr); });
        start.join();
        const char params[8] = {'1', 'u', 'o', '?', 'X', static_cast<char>(0xEC), '@', '/'};
        initialised = builder->GetTransport()->Send(params, sizeof params, 'I') == OSL_OK;
    }
    ~Running5250()
    {
        delete emulation;
        delete builder;
    }
    // The text of the library's host screen of terminal 1, row by row (empty when there is none).
    std::string HostScreenRow(int row)
    {
        emulation->LockLibrary();
        const HostScreenRecord* record = builder->GetLibrary()->GetHostScreen(1);
        std::string text;
        if (record)
            for (int c = 0; c < 80; ++c) {
                const char ch = static_cast<char>(record->text[row * 80 + c]);
                text += ch == 0 ? ' ' : ch;
            }
        emulation->UnlockLibrary();
        return text;
    }

    NullReceiver receiver;
    Emulation5250* emulation = nullptr;
    TerminalCommunicationBuilderQAV* builder = nullptr;
    bool built = false;
    bool initialised = false;
};

class Tn5250 : public cfgtest::CleanStore {};

TEST_F(Tn5250, NegotiationWithTheDeviceNameThenTheSignOnScreen)
{
    const struct {
        uint32_t selector;
        const char* type;
        const char* storedName;  // null: device names off
        const char* sentName;
        uint8_t opcode;          // of the sign-on record
    } cases[] = {
        {0, "IBM-5251-11", "olvdev01", "OLVDEV01", OP_PUT_GET},
        {2, "IBM-3179-2", nullptr, nullptr, OP_INVITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        cfg_rollbackCache(0);
        Tn5250Host host;
        ASSERT_TRUE(host.Listening());
        PutUint("app.1.host.protocol.tcpip.ibm5250.hostport", c.selector);
        if (c.storedName) {
            PutBool("app.1.host.protocol.tcpip.virtualDeviceEnabled", true);
            PutString("app.1.host.protocol.tcpip.virtualDeviceName", c.storedName);
        }
        Running5250 run(host.Port());
        ASSERT_TRUE(run.built && run.initialised);
        ASSERT_TRUE(host.Accept()) << "the emulation did not connect";
        ASSERT_TRUE(host.Negotiate(c.type, c.sentName));

        ASSERT_TRUE(host.Send(Wire(Record(c.opcode, SignOnData()))));
        ASSERT_TRUE(hostemutest::WaitFor([&] { return run.HostScreenRow(0).substr(35, 7) == "Sign On"; }))
            << "[" << run.HostScreenRow(0) << "]";
        EXPECT_EQ(run.HostScreenRow(5).substr(16, 15), "User  . . . . .");
        EXPECT_EQ(run.HostScreenRow(6).substr(16, 15), "Password  . . .");
    }
}

// The 5250 query (Write Structured Field, class D9 type 70) and the fixed 61-byte reply: cursor row and column 0,
// AID 88, a 58-byte query reply naming the device type 5251 and model 011.
const Bytes kQuery = {ESC, WSF, 0x00, 0x05, 0xD9, 0x70, 0x00};
const Bytes kQueryReply = {
    0x00, 0x00, 0x88, 0x00, 0x3A, 0xD9, 0x70, 0x80, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xF5, 0xF2, 0xF5, 0xF1, 0xF0, 0xF1, 0xF1, 0x02,
    0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00};

TEST_F(Tn5250, QueryIsAnsweredWithTheFixedReplyBehindItsHeader)
{
    ASSERT_EQ(kQueryReply.size(), 61u);
    Tn5250Host host;
    Running5250 run(host.Port());
    ASSERT_TRUE(run.built && run.initialised);
    ASSERT_TRUE(host.Accept());
    ASSERT_TRUE(host.Negotiate("IBM-5251-11", nullptr));
    // The byte 0xFF of the reply goes doubled.
    EXPECT_TRUE(host.Exchange(Wire(Record(OP_PUT_GET, kQuery)), Wire(Record(OP_PUT_GET, kQueryReply))));
}

TEST_F(Tn5250, DamagedRecordsLeaveTheSessionAnswering)
{
    Tn5250Host host;
    Running5250 run(host.Port());
    ASSERT_TRUE(run.built && run.initialised);
    ASSERT_TRUE(host.Accept());
    ASSERT_TRUE(host.Negotiate("IBM-5251-11", nullptr));
    const Bytes damaged[] = {
        {0x00, 0x40, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x03, ESC, WTD},  // length past the data
        {0x00, 0x05, 0x12},                                                      // shorter than a header
        Record(OP_PUT_GET, {ESC, WTD, 0x00, 0x08, SBA, 99, 200, SF, 0x40, 0x00, 0x20, 0xFF, 0xFF}),
        Record(OP_PUT_GET, {ESC, 0x99, 0x01, 0x02}),                                           // unknown command
        Record(OP_PUT_GET, {ESC, WTD, 0x00, 0x08, 0x02, 0x18, 0x50, 0xC1, 0x02, 0x01, 0x01}),  // repeat backwards
        Record(0x07, {}),                                                                      // reserved opcode
        Bytes(300, 0xFF),                                                                      // no header at all
    };
    for (const Bytes& record : damaged)
        ASSERT_TRUE(host.Send(Wire(record)));
    // Then random records, half of them behind a valid header, of commands and orders the stream knows
    // mixed with any bytes; none of them is a query, so nothing is answered.
    std::mt19937 random(5250);
    const uint8_t known[] = {ESC, CLEAR_UNIT, WTD, 0x21, 0x42, 0x52, 0x12, 0x23, 0x50, 0xF4, SBA, SF, IC,
                             0x01, 0x02, 0x03, 0x0E, 0x0F, 0x10, 0x14, 0x1D, 0x00, 0x20, 0x3F};
    for (int i = 0; i < 300; ++i) {
        Bytes data(random() % 200);
        for (uint8_t& b : data)
            b = (random() % 2) ? known[random() % sizeof known] : static_cast<uint8_t>(random());
        for (size_t k = 0; k + 1 < data.size(); ++k)
            if (data[k] == WSF || data[k] == 0x62 || data[k] == 0x64 || data[k] == 0x72 || data[k] == 0x02)
                data[k] = 0x40;  // no query, read or save: those answer
        ASSERT_TRUE(host.Send(Wire((random() % 2) ? Record(OP_PUT_GET, data) : data)));
    }
    // Still a session: the query is answered, and nothing was sent before it.
    EXPECT_TRUE(host.Exchange(Wire(Record(OP_PUT_GET, kQuery)), Wire(Record(OP_PUT_GET, kQueryReply))));
}

TEST_F(Tn5250, ConnectionInfoAndTheHostClosingTheSession)
{
    Tn5250Host host;
    Running5250 run(host.Port());
    ASSERT_TRUE(run.built && run.initialised);
    ASSERT_TRUE(host.Accept());
    ASSERT_TRUE(host.Negotiate("IBM-5251-11", nullptr));
    const std::string connected = "Host: 127.0.0.1\r\nPort: " + std::to_string(host.Port()) + "\r\nConnected.\n\r";
    char info[128];
    ASSERT_TRUE(hostemutest::WaitFor([&] {
        run.emulation->GetConnectionInfo(1, info, sizeof info);
        return connected == info;
    })) << info;
    // A buffer too small for the text keeps what fits and ends with a zero.
    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(run.emulation->GetConnectionInfo(1, small, sizeof small), OSL_OK);
    EXPECT_STREQ(small, "Host: 1");
    EXPECT_EQ(run.emulation->GetConnectionInfo(1, nullptr, 10), OSL_BAD_PARAMETER);

    // The host ends the session: the emulation, which connects automatically, starts it again at once.
    host.CloseConnection();
    ASSERT_TRUE(host.Accept()) << "no new connection after the host closed the session";
    EXPECT_TRUE(host.Negotiate("IBM-5251-11", nullptr));
}

}  // namespace
