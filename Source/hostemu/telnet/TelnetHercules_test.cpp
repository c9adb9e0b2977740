// The engine against a real TN3270 host: hercules on a loopback port (the 3270 tests' fixture starts it and
// writes its port). Run by its own ctest entry, which has the fixture; the plain run of this program leaves
// these tests out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/config/cfgStore.h"
#include "foundation/util/Ebcdic.h"
#include "hostemu/telnet/TelnetTestSupport.h"

using namespace teltest;
using namespace tel;

namespace {

uint32_t HerculesPort()
{
    const char* dir = std::getenv("OLVAREN_HERCULES_DIR");
    if (!dir)
        return 0;
    std::ifstream in(std::string(dir) + "/port");
    uint32_t port = 0;
    in >> port;
    return port;
}

TEST(HerculesTelnet, TheEngineNegotiatesTn3270AndReceivesTheLogoRecord)
{
    ASSERT_EQ(cfg_init(), OSL_OK);
    const uint32_t port = HerculesPort();
    ASSERT_NE(port, 0u) << "OLVAREN_HERCULES_DIR/port is missing";
    RecordingHost host;
    host.Start(1, 1, false);
    host.ConsoleCommand("d 64", 4);
    const std::string co = "co 127.0.0.1 " + std::to_string(port);
    ASSERT_EQ(host.Input(1, co.c_str()), OSL_OK) << host.Status();
    ASSERT_TRUE(host.WaitEvent(TelnetHostBase::EVENT_ATTACH, 1)) << host.Status();
    // The logo screen: one record, ended by EOR, that a 3270 write command starts.
    ASSERT_TRUE(WaitFor([&] {
        for (const HostEvent& e : host.Events())
            if (e.session == 1 && e.event == TelnetHostBase::EVENT_STATUS &&
                e.status == TelnetHostBase::STATUS_END_OF_RECORD)
                return true;
        return false;
    })) << host.console.Text();
    Bytes record = host.Data(1);
    ASSERT_FALSE(record.empty());
    const uint8_t command = record[0];
    EXPECT_TRUE(command == 0xF5 || command == 0x05 || command == 0xF1 || command == 0x01 || command == 0x7E)
        << static_cast<int>(command);
    std::string text;
    for (uint8_t b : record)
        text += static_cast<char>(Ebcdic_ToAscii(b));
    EXPECT_NE(text.find("Hercules"), std::string::npos) << text;
    // Binary and EOR were agreed both ways, as the host asked and the template offers.
    TcpSession* s = host.Locked([&] { return host.Engine()->FindSession(1, 1); });
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.Locked([&] { return (s->options.eor & TELOPT_PERFORMED) && (s->options.binary & TELOPT_PERFORMED); }));
    EXPECT_FALSE(host.Locked([&] { return host.IsTN3270E(1, 1, nullptr); }));

    // ENTER with no fields changed goes back as an exact inbound record: AID, cursor address, IAC EOR.
    EXPECT_EQ(host.Send(1, 1, B({0x7D, 0x40, 0x40})), OSL_OK);
    // The host is still there: the session stays up through the reply.
    EXPECT_FALSE(WaitFor([&] { return host.Locked([&] { return !host.IsSessionActive(1); }); }, 1000));
    EXPECT_EQ(host.Input(1, "switch_to_telnet_sess"), OSL_OK);
    EXPECT_EQ(host.Input(1, "close 1"), OSL_OK);
    EXPECT_TRUE(host.WaitStatus("[Session closed]"));
}

}  // namespace
