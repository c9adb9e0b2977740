// The RF-modem bridge between a device on a real serial line (a socat pty pair behind COM2, its far end COM6
// written and read by the test as the device) and a loopback TCP-direct host that reads the framed messages.
// Run through serial_pty_rig.sh (the Pty* tests).
#include "ansi/RfModem.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ansi/SerialServicesTestSupport.h"
#include "foundation/osl/oslPlatform.h"
#include "foundation/serial/oslSerialTestPeer.h"

using namespace ansitest;
using namespace servicetest;
using conntest::Frame;

namespace {

struct BridgeDeleter {
    void operator()(RfModem* bridge) const
    {
        if (bridge != nullptr) {
            bridge->End();
            delete bridge;
        }
    }
};

class PtyRfModem : public ::testing::Test {
protected:
    void SetUp() override
    {
        OLV_NEED_SERIAL_PAIRS(2);
        device = std::make_unique<oslSerialTestPeer>(2);
        ASSERT_TRUE(device->IsOpen());
        ASSERT_TRUE(host.bound);
    }
    void TearDown() override { bridge.reset(); }
    // A bridge on serial port 2 to the TCP-direct host, settings written first; the host sees its 'I'.
    void StartBridge(uint32_t count, uint32_t wait)
    {
        SerialSettings(2, 0, 2000, 5, 2048);
        PutUint("serial.2.rfmodem.host.type", 1);
        PutText("serial.2.rfmodem.host.addr", "127.0.0.1");
        PutUint("serial.2.rfmodem.host.port", host.port);
        PutUint("serial.2.rfmodem.termno", 7);
        PutUint("serial.2.rfmodem.xmitcount", count);
        PutUint("serial.2.rfmodem.xmitwait", wait);
        uint32_t error = 1;
        bridge.reset(RfModem::Create(&error, 2));
        ASSERT_EQ(error, 0u);
        ASSERT_NE(bridge, nullptr);
        EXPECT_EQ(bridge->XmitCount(), count);
        EXPECT_EQ(bridge->XmitWait(), wait);
        ASSERT_EQ(bridge->Start(), OSL_OK);
        ASSERT_TRUE(host.Accept(20000)) << "the bridge never connected";
        conntest::Bytes f;
        ASSERT_TRUE(host.TakeFrame(&f, 20000));
        EXPECT_EQ(f, Frame("7I"));
    }
    // The next frame that is not the protocol's acknowledgement of host data.
    conntest::Bytes NextMessage(int ms = 20000)
    {
        conntest::Bytes f;
        for (;;) {
            if (!host.TakeFrame(&f, ms))
                return {};
            if (f != Frame("7H"))
                return f;
        }
    }

    conntest::WinsockUser ws;
    std::unique_ptr<oslSerialTestPeer> device;
    conntest::LoopbackPeer host;
    std::unique_ptr<RfModem, BridgeDeleter> bridge;
};

TEST_F(PtyRfModem, DeviceBytesReachTheHostInBatchesByCountAndByTime)
{
    ASSERT_NO_FATAL_FAILURE(StartBridge(100, 100));
    std::string bytes;
    for (int i = 0; i < 250; ++i)
        bytes.push_back(static_cast<char>('A' + i % 26));
    ASSERT_TRUE(device->Write(bytes));
    // 100 and 100 at once, the last 50 after the batch time.
    for (const auto& [from, n] : {std::pair<size_t, size_t>{0, 100}, {100, 100}, {200, 50}}) {
        const conntest::Bytes f = NextMessage();
        EXPECT_EQ(f, Frame("7R", conntest::ToBytes(bytes.substr(from, n)))) << "batch from " << from;
    }
    // A short scan goes as one message once the batch time is over.
    ASSERT_TRUE(device->Write("SCAN-1234567"));
    EXPECT_EQ(NextMessage(), Frame("7R", conntest::ToBytes("SCAN-1234567")));
}

TEST_F(PtyRfModem, HostDataGoesToTheDeviceAndTheAnnouncementIsAnsweredForIt)
{
    ASSERT_NO_FATAL_FAILURE(StartBridge(100, 100));
    ASSERT_TRUE(host.Write(Frame("7HDISPLAY 12.50\r")));
    EXPECT_EQ(device->ReadFor(10000, 500), "DISPLAY 12.50\r");

    ASSERT_TRUE(host.Write(Frame("7HEf000ABase Initializing!")));
    std::string answer = "!";
    answer.push_back(static_cast<char>(static_cast<uint8_t>('0' + osl_GetDeviceModel())));
    answer += "??0X<40";
    answer.push_back('\0');  // the answer is ten bytes: its text and the zero that ends it
    EXPECT_EQ(NextMessage(), Frame("7R", conntest::ToBytes(answer)));
    // The announcement together with other bytes is plain host data: the device gets it, nothing is answered.
    ASSERT_TRUE(host.Write(Frame("7HxEf000ABase Initializing!")));
    EXPECT_EQ(device->ReadFor(10000, 500), "xEf000ABase Initializing!");
    EXPECT_EQ(device->ReadFor(1000, 500), "") << "the device never sees the announcement itself";

    // The host's reset: the bridge closes its session and opens it again.
    ASSERT_TRUE(host.Write(Frame("7A")));
    ASSERT_TRUE(host.Accept(20000)) << "no new connection after the reset";
    conntest::Bytes f;
    ASSERT_TRUE(host.TakeFrame(&f, 20000));
    EXPECT_EQ(f, Frame("7I"));
    ASSERT_TRUE(device->Write("after reset"));
    EXPECT_EQ(NextMessage(), Frame("7R", conntest::ToBytes("after reset")));
    EXPECT_EQ(bridge->RefusedBatches(), 0u);
    EXPECT_EQ(bridge->End(), OSL_OK);
}

TEST_F(PtyRfModem, WithoutABatchTimeBytesWaitForTheCount)
{
    ASSERT_NO_FATAL_FAILURE(StartBridge(20, 0));
    ASSERT_TRUE(device->Write("123456789012"));
    conntest::Bytes f;
    EXPECT_FALSE(host.TakeFrame(&f, 3000)) << "12 of 20 bytes must stay in the batch";
    ASSERT_TRUE(device->Write("ABCDEFGH"));
    EXPECT_EQ(NextMessage(), Frame("7R", conntest::ToBytes("123456789012ABCDEFGH")));
}

TEST_F(PtyRfModem, AHostThatCannotBeReachedIsReportedAndBatchesAreCountedAsRefused)
{
    SerialSettings(2, 0, 2000, 5, 2048);
    PutUint("serial.2.rfmodem.host.type", 1);
    PutText("serial.2.rfmodem.host.addr", "127.0.0.1");
    PutUint("serial.2.rfmodem.host.port", FreePort());  // nothing listens there
    PutUint("serial.2.rfmodem.xmitcount", 5);
    uint32_t error = 1;
    bridge.reset(RfModem::Create(&error, 2));
    ASSERT_NE(bridge, nullptr);
    ASSERT_EQ(bridge->Start(), OSL_OK);
    ASSERT_TRUE(device->Write("12345"));
    EXPECT_TRUE(WaitFor([&] { return bridge->RefusedBatches() >= 1; }, 30000)) << "a refused batch went unnoticed";
    EXPECT_EQ(bridge->End(), OSL_OK);
}

}  // namespace
