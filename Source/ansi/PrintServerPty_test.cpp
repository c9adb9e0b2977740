// The print server on a real serial line (a socat pty pair behind COM1, its far end COM5 read by the test as
// the printer) with real print clients: socat on the build machine sends files to the server's loopback port.
// Run through serial_pty_rig.sh (the Pty* tests).
#include "ansi/PrintServer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ansi/SerialServicesTestSupport.h"
#include "foundation/serial/oslSerialTestPeer.h"

using namespace ansitest;
using namespace servicetest;

namespace {

struct ServerDeleter {
    void operator()(PrintServer* server) const
    {
        if (server != nullptr) {
            server->End();
            delete server;
        }
    }
};

class PtyPrintServer : public ::testing::Test {
protected:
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
        server.reset();
        oslSerialTask::SetLinks(nullptr);
    }
    // A server for serial port 1 with the settings written first.
    void StartServer(uint32_t flowControl, uint32_t outputTimeout, uint32_t retries, uint32_t buffer)
    {
        SerialSettings(1, flowControl, outputTimeout, retries, buffer);
        PutUint("serial.1.printer.port", tcpPort);
        uint32_t error = 1;
        server.reset(PrintServer::Create(&error, 1));
        ASSERT_EQ(error, 0u);
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(server->GetTcpPort(), tcpPort);
        ASSERT_EQ(server->Start(), OSL_OK);
        ASSERT_TRUE(WaitFor([&] { return server->Listening(); })) << "the listener never listened";
    }
    // A print client sends the file; with wait, until it is done.
    bool Send(const std::string& job, const std::string& name, bool wait = true)
    {
        const std::string path = testrun::HostTempPath("print-" + name);
        return WriteUnixFile(path, job) &&
               RunShell("socat -u OPEN:" + path + " TCP:127.0.0.1:" + std::to_string(tcpPort) + "; rm -f " + path, wait);
    }
    std::string Read(size_t n, DWORD ms = 30000)
    {
        std::string got;
        const DWORD start = GetTickCount();
        while (got.size() < n && GetTickCount() - start < ms)
            got += printer->ReadFor(500, 200);
        return got;
    }

    std::unique_ptr<oslSerialTestPeer> printer;
    QuestionLinks links;
    uint16_t tcpPort = 0;
    std::unique_ptr<PrintServer, ServerDeleter> server;
};

std::string Pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
    return s;
}

TEST_F(PtyPrintServer, AJobLargerThanTheBufferArrivesByteExactInBlocksOfTheBufferSize)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(0, 2000, 5, 512));
    const std::string job = Pattern(20000, 3);
    ASSERT_TRUE(Send(job, "big"));
    const std::string got = Read(job.size());
    ASSERT_EQ(got.size(), job.size());
    EXPECT_TRUE(got == job) << "the printer got other bytes than the client sent";
    ASSERT_TRUE(WaitFor([&] { return server->BytesPrinted() == job.size(); }));
    EXPECT_LE(server->LargestBlock(), 512u);
    EXPECT_GE(server->BlocksPrinted(), 20000u / 512u);
    EXPECT_EQ(server->FailedBlocks(), 0u);

    // Two clients at once: the first stays connected a while after its job, the second connects meanwhile and
    // is served once the first has gone; the jobs never mix.
    const std::string first = Pattern(6000, 11), second = std::string(3000, 'B');
    const std::string path = testrun::HostTempPath("print-first");
    ASSERT_TRUE(WriteUnixFile(path, first));
    ASSERT_TRUE(RunShell("(cat " + path + "; sleep 3) | socat -u STDIN TCP:127.0.0.1:" + std::to_string(tcpPort) +
                         "; rm -f " + path, false));
    ASSERT_TRUE(WaitFor([&] { return server->ClientConnected(); }));
    ASSERT_TRUE(Send(second, "two"));
    const std::string both = Read(first.size() + second.size());
    EXPECT_TRUE(both == first + second) << both.size() << " bytes";
}

TEST_F(PtyPrintServer, APrinterThatStopsReadingGetsTheQuestionAndRetryPrintsTheRest)
{
    // XON/XOFF towards the printer, a short output timeout and three tries per write.
    ASSERT_NO_FATAL_FAILURE(StartServer(2, 300, 3, 1024));
    ASSERT_TRUE(printer->Write("\x13"));  // the printer stops the line
    const std::string job = std::string(200000, 'r') + "END-OF-JOB";
    ASSERT_TRUE(Send(job, "stall", false));
    ASSERT_TRUE(links.WaitForQuestions(1)) << "no question after the tries";
    EXPECT_EQ(links.Questions()[0], "Error writing to serial port./0");
    EXPECT_LT(server->BytesPrinted(), job.size());
    for (int i = 0; i < 4; ++i)
        links.Answer(OSL_OK);  // retry, also when the line is still stopped at the next try
    // The printer reads again; whatever its driver still held when the port was closed, the job goes on to its end.
    std::string got;
    for (DWORD start = GetTickCount(); got.find("END-OF-JOB") == std::string::npos && GetTickCount() - start < 60000;) {
        printer->Write("\x11");
        got += printer->ReadFor(400, 200);
    }
    EXPECT_NE(got.find("END-OF-JOB"), std::string::npos);
    EXPECT_EQ(server->FailedBlocks(), 0u);
}

TEST_F(PtyPrintServer, ACancelledBlockIsDroppedAndNeverCountedAsPrinted)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(2, 300, 3, 1024));
    ASSERT_TRUE(printer->Write("\x13"));  // the printer stops the line
    // The block in the question is dropped, counted and never reported as printed; the blocks after it print.
    const std::string second = std::string(200000, 'c') + "TAIL";
    ASSERT_TRUE(Send(second, "cancel", false));
    ASSERT_TRUE(links.WaitForQuestions(1));
    links.Answer(OSL_OPERATION_CANCELLED);
    for (int i = 0; i < 4; ++i)
        links.Answer(OSL_OK);
    ASSERT_TRUE(WaitFor([&] { return server->FailedBlocks() == 1; }));
    std::string got;
    for (DWORD start = GetTickCount(); got.find("TAIL") == std::string::npos && GetTickCount() - start < 60000;) {
        printer->Write("\x11");
        got += printer->ReadFor(400, 200);
    }
    EXPECT_NE(got.find("TAIL"), std::string::npos) << "the job went on after the cancelled block";
    EXPECT_LT(got.size(), second.size()) << "the cancelled block was dropped";
    EXPECT_EQ(server->FailedBlocks(), 1u);
}

TEST_F(PtyPrintServer, EndCompletesWithAnIdleClientConnected)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(0, 2000, 5, 2048));
    // A client that connects and never sends (its input stays open for 30 s).
    ASSERT_TRUE(RunShell("sleep 30 | timeout 40 socat -u STDIN TCP:127.0.0.1:" + std::to_string(tcpPort), false));
    ASSERT_TRUE(WaitFor([&] { return server->ClientConnected(); }));
    EXPECT_EQ(server->End(), OSL_OK) << "the listener did not end while its client was idle";
    EXPECT_FALSE(server->IsRunning());
}

TEST_F(PtyPrintServer, ThePresentationManagerRunsTheServerOfAModeFivePortAndEndsItWithItsClient)
{
    SerialSettings(1, 0, 2000, 5, 2048);
    PutUint("serial.1.mode", 5);
    PutUint("serial.1.printer.port", tcpPort);
    oslStatus status = OSL_ERROR;
    PresentationMgr* mgr = PresentationMgr::GetInstance(&status);
    ASSERT_NE(mgr, nullptr);
    ASSERT_EQ(mgr->Start(), OSL_OK);
    // The manager's thread makes the services once it runs.
    PrintServer* running = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (running = dynamic_cast<PrintServer*>(mgr->GetSlotObject(21))) != nullptr; }))
        << "serial port 1's service is held in slot 21";
    if (running == nullptr) {
        mgr->End();
        delete mgr;
        FAIL();
    }
    ASSERT_TRUE(WaitFor([&] { return running->Listening(); }));
    ASSERT_TRUE(Send("job from the network\f", "pm"));
    std::string got;
    EXPECT_TRUE(printer->ReadUntil("job from the network\f", &got, 20000)) << got;
    // Shut-down ends the server while a client stays connected without sending.
    ASSERT_TRUE(RunShell("sleep 30 | timeout 40 socat -u STDIN TCP:127.0.0.1:" + std::to_string(tcpPort), false));
    ASSERT_TRUE(WaitFor([&] { return running->ClientConnected(); }));
    EXPECT_EQ(mgr->End(), OSL_OK);
    delete mgr;
    cfgKey k;
    cfg_parseKey(&k, "serial.1.mode");
    cfg_resetKey(&k);
}

}  // namespace
