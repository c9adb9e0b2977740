// The serial services as the presentation manager runs them, on a real serial line (a socat pty pair behind COM1,
// its far end COM5 read by the test as the printer) with a real print client. Run through serial_pty_rig.sh (the
// Pty* tests).
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/config/oslRepository.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/serial/oslSerialTestPeer.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "serialservices/PrintServer.h"
#include "serialservices/SerialServicesTestSupport.h"

using namespace servicetest;

namespace {

class PtyPresentedServices : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        oslStatus status = OSL_OK;
        ASSERT_NE(oslRepository::GetInstance(&status), nullptr);
        oslConsoleTask* console = oslConsoleTask::GetInstance(&status);
        ASSERT_NE(console, nullptr);
        s_port = new consoletest::CapturePort(&status);
        ASSERT_EQ(console->SetPort(s_port), OSL_OK);
        ASSERT_EQ(console->Start(), OSL_OK);
    }
    void SetUp() override
    {
        OLV_NEED_SERIAL_PAIRS(1);
        printer = std::make_unique<oslSerialTestPeer>(1);
        ASSERT_TRUE(printer->IsOpen());
        tcpPort = FreePort();
        oslSerialTask::SetLinks(&links);
    }
    void TearDown() override
    {
        if (mgr != nullptr) {
            EXPECT_EQ(mgr->End(), OSL_OK);
            delete mgr;
        }
        oslSerialTask::SetLinks(nullptr);
        for (const char* key : {"serial.1.mode", "serial.1.printer.port"}) {
            cfgKey k;
            cfg_parseKey(&k, key);
            cfg_resetKey(&k);
        }
    }
    // A print client sends the job to the server's port, and is done.
    bool Send(const std::string& job, const std::string& name)
    {
        const std::string path = testrun::HostTempPath("print-" + name);
        return WriteUnixFile(path, job) &&
               RunShell("socat -u OPEN:" + path + " TCP:127.0.0.1:" + std::to_string(tcpPort) + "; rm -f " + path, true);
    }

    static inline consoletest::CapturePort* s_port = nullptr;
    conntest::WinsockUser winsock;  // the loopback ports of the server and of FreePort
    std::unique_ptr<oslSerialTestPeer> printer;
    QuestionLinks links;
    uint16_t tcpPort = 0;
    PresentationMgr* mgr = nullptr;
};

TEST_F(PtyPresentedServices, ThePresentationManagerRunsTheServerOfAModeFivePortAndEndsItWithItsClient)
{
    SerialSettings(1, 0, 2000, 5, 2048);
    PutUint("serial.1.mode", 5);
    PutUint("serial.1.printer.port", tcpPort);
    oslStatus status = OSL_ERROR;
    mgr = PresentationMgr::GetInstance(&status);
    ASSERT_NE(mgr, nullptr);
    ASSERT_EQ(mgr->Start(), OSL_OK);
    // The manager's thread makes the services once it runs.
    PrintServer* running = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (running = dynamic_cast<PrintServer*>(mgr->GetSlotObject(21))) != nullptr; }))
        << "serial port 1's service is held in slot 21\n" << s_port->Text();
    ASSERT_TRUE(WaitFor([&] { return running->Listening(); }));
    ASSERT_TRUE(Send("job from the network\f", "pm"));
    std::string got;
    EXPECT_TRUE(printer->ReadUntil("job from the network\f", &got, 20000)) << got;
    // Shut-down ends the server while a client stays connected without sending.
    ASSERT_TRUE(RunShell("sleep 30 | timeout 40 socat -u STDIN TCP:127.0.0.1:" + std::to_string(tcpPort), false));
    ASSERT_TRUE(WaitFor([&] { return running->ClientConnected(); }));
    EXPECT_EQ(mgr->End(), OSL_OK);
    delete mgr;
    mgr = nullptr;
}

}  // namespace
