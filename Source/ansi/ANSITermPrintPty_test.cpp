// Serial printing and serial input of the ANSI session on real serial lines: socat pty pairs behind COM1 and COM2
// (their far ends COM5 and COM6, read and written by the test as the printer and the device), registered with
// the serial task as a printer and a serial device. Run through serial_pty_rig.sh (the Pty* tests).
#include "ansi/ANSITermTestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/serial/oslSerialTask.h"
#include "foundation/serial/oslSerialTestPeer.h"
#include "foundation/osl/oslMutex.h"

using namespace ansitest;

namespace {

const std::string ESC = "\x1b";

// COM1 and COM2 with the lists they are registered in; the session under test is made after them.
class PtyANSIPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        OLV_NEED_SERIAL_PAIRS(2);
        printer = std::make_unique<oslSerialTestPeer>(1);
        device = std::make_unique<oslSerialTestPeer>(2);
        ASSERT_TRUE(printer->IsOpen());
        ASSERT_TRUE(device->IsOpen());
    }
    void TearDown() override
    {
        s.term.reset();  // the session gives its ports back before the task goes
        if (task != nullptr) {
            task->End();
            delete task;
        }
    }
    // Registers COM1 and COM2 in the lists given and starts the serial task.
    void StartSerialTask(uint32_t listOfCom1, uint32_t listOfCom2)
    {
        oslStatus st = OSL_ERROR;
        task = oslSerialTask::GetInstance(&st);
        ASSERT_EQ(st, OSL_OK);
        for (auto [device, list] : {std::pair<uint32_t, uint32_t>{0, listOfCom1}, {1, listOfCom2}}) {
            oslStatus made = OSL_ERROR;
            oslSerialPort* port = oslSerialPort::Create(device, 8, 2, 0, 0, 0, 50, 500, 2048, 50, 3, 0, 0, &made);
            ASSERT_EQ(made, OSL_OK);
            ASSERT_EQ(task->RegisterPort(port, list, 8, 0), OSL_OK);
        }
        ASSERT_EQ(task->Start(), OSL_OK);
    }
    // What reaches a far end, read until `expect` has arrived (or 15 s went by).
    static std::string Read(oslSerialTestPeer* peer, const std::string& expect)
    {
        std::string got;
        peer->ReadUntil(expect, &got, 15000);
        return got;
    }
    // The port records, read under the session mutex.
    ANSIPrintPort Port(int index)
    {
        oslMutexLock lock(s.term->SessionMutex());
        return s.term->PrintPort(index);
    }

    std::unique_ptr<oslSerialTestPeer> printer, device;
    oslSerialTask* task = nullptr;
    HostedSession s;
};

TEST_F(PtyANSIPrint, TransparentPrintingSendsTheHostBytesToThePrinterAndNotToTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(StartSerialTask(oslSerialTask::kPrinters, oslSerialTask::kSerialDevices));
    ASSERT_TRUE(s.Open('P'));
    // Everything between CSI 5 i and CSI 4 i, controls and sequences included, goes to the printer as it came.
    const std::string job = "Invoice 42\r\n\x1b[1mTOTAL\x1b[0m 9.50\x0c\x01\x7f";
    s.host.Write("before" + ESC + "[5i" + job + ESC + "[4iafter");
    EXPECT_EQ(Read(printer.get(), job), job);
    ASSERT_TRUE(s.WaitForRow(1, "beforeafter")) << s.Row(1);
    EXPECT_EQ(printer->ReadFor(1500, 500), "") << "CSI 4 i ended the printing";
    // The S port (the serial device) prints the same way with CSI 7 i ... CSI 6 i.
    s.host.Write(ESC + "[7iS-port" + ESC + "[6i");
    EXPECT_EQ(Read(device.get(), "S-port"), "S-port");
}

TEST_F(PtyANSIPrint, ThePrintScreenKeyAndMediaCopyPrintThePage)
{
    ASSERT_NO_FATAL_FAILURE(StartSerialTask(oslSerialTask::kPrinters, oslSerialTask::kSerialDevices));
    ASSERT_TRUE(s.Open('Q', [] { PutBool(Key('Q', "ansi.xmitmode.blockmode.gatm").c_str(), true); }));
    s.host.Write("Line one\r\n  Line 2~" + ESC + "[1;1H");
    ASSERT_TRUE(s.WaitForRow(2, "  Line 2~"));
    // Ctrl+P: every row at the page's width, then CR LF; nothing is sent to the host.
    s.Key(16);
    std::string page;
    for (const std::string& row : {std::string("Line one"), std::string("  Line 2~")})
        page += row + std::string(80 - row.size(), ' ') + "\r\n";
    for (int r = 3; r <= 24; ++r)
        page += std::string(80, ' ') + "\r\n";
    EXPECT_EQ(Read(printer.get(), page), page);
    // CSI 0 i: the page through the block transmission towards the printer: the non-blank cells (all of them
    // with GATM), a line feed at every change of row, and HT at each tab stop (every eighth column) that a blank
    // cell comes before.
    s.host.Write(ESC + "[0i");
    const std::string eight(8, '\t'), nine(9, '\t');
    std::string copy = "Lineone" + eight + "\nLine2~" + eight + "\n";
    for (int r = 3; r <= 24; ++r)
        copy += nine + (r < 24 ? "\n" : "");
    EXPECT_EQ(Read(printer.get(), copy), copy);
    s.Key('z');
    EXPECT_EQ(s.host.Take(1), "z") << "the printing sent nothing to the host";
}

TEST_F(PtyANSIPrint, PortsAreAssignedByTheRuleAndThePrinterStatusFollowsIt)
{
    // Both records automatic, with one printer and one serial port: P gets the printer and S the serial port.
    ASSERT_NO_FATAL_FAILURE(StartSerialTask(oslSerialTask::kPrinters, oslSerialTask::kSerialDevices));
    ASSERT_TRUE(s.Open('R'));
    EXPECT_EQ(Port(0).list, oslSerialTask::kPrinters);
    EXPECT_EQ(Port(0).port, 1u);
    EXPECT_EQ(Port(1).list, oslSerialTask::kSerialDevices);
    EXPECT_EQ(Port(1).port, 1u);
    // Ready: P is not on the serial list, and S opens.
    s.host.Write(ESC + "[?15n");
    EXPECT_TRUE(s.host.TakeUntil("?10n"));

    struct Case {
        const char* name;
        uint32_t p, sPort;          // settings of app.<n>.ansi.serial.1 and .2
        uint32_t pList, pNumber, sList, sNumber;
        const char* status;
    };
    const Case cases[] = {
        {"P on serial port 1 (6), S automatic", 6, 1, oslSerialTask::kSerialDevices, 1, oslSerialTask::kPrinters, 1, "?11n"},
        {"P printer 1 (2), S none", 2, 0, oslSerialTask::kPrinters, 1, oslSerialTask::kPrinters, 0, "?11n"},
        {"P printer 1 (2), S serial port 1 (6)", 2, 6, oslSerialTask::kPrinters, 1, oslSerialTask::kSerialDevices, 1, "?10n"},
        {"P none, S printer 5 (not registered)", 0, 5, oslSerialTask::kPrinters, 0, oslSerialTask::kPrinters, 4, "?11n"},
    };
    for (const Case& c : cases) {
        s.term.reset();
        HostedSession t;
        ASSERT_TRUE(t.Open('R', [&] {
            PutUint(Key('R', "ansi.serial.1").c_str(), c.p);
            PutUint(Key('R', "ansi.serial.2").c_str(), c.sPort);
        })) << c.name;
        {
            oslMutexLock lock(t.term->SessionMutex());
            EXPECT_EQ(t.term->PrintPort(0).list, c.pList) << c.name;
            EXPECT_EQ(t.term->PrintPort(0).port, c.pNumber) << c.name;
            EXPECT_EQ(t.term->PrintPort(1).list, c.sList) << c.name;
            EXPECT_EQ(t.term->PrintPort(1).port, c.sNumber) << c.name;
        }
        t.host.Write(ESC + "[?15n");
        std::string before;
        EXPECT_TRUE(t.host.TakeUntil("n", &before)) << c.name;
        EXPECT_EQ(before + "n", "\x1b[" + std::string(c.status)) << c.name;
    }
}

TEST_F(PtyANSIPrint, TwoSerialPortsAndNoPrinterGiveBothRecordsASerialPort)
{
    ASSERT_NO_FATAL_FAILURE(StartSerialTask(oslSerialTask::kSerialDevices, oslSerialTask::kSerialDevices));
    ASSERT_TRUE(s.Open('S'));
    EXPECT_EQ(Port(0).list, oslSerialTask::kSerialDevices);
    EXPECT_EQ(Port(0).port, 1u);
    EXPECT_EQ(Port(1).list, oslSerialTask::kSerialDevices);
    EXPECT_EQ(Port(1).port, 2u);
    // No printer: P uses the serial list, so the status is not ready.
    s.host.Write(ESC + "[?15n");
    EXPECT_TRUE(s.host.TakeUntil("?11n"));
}

TEST_F(PtyANSIPrint, AsynchronousSerialInputReachesTheHostBetweenTheStartAndEndCharacters)
{
    ASSERT_NO_FATAL_FAILURE(StartSerialTask(oslSerialTask::kPrinters, oslSerialTask::kSerialDevices));
    ASSERT_TRUE(s.Open('T', [] {
        PutBool(Key('T', "ansi.serial.asyncin").c_str(), true);
        PutUint(Key('T', "ansi.serial.start").c_str(), 2);
        PutUint(Key('T', "ansi.serial.end").c_str(), 3);
    }));
    ASSERT_TRUE(WaitFor([&] { return Port(0).open && Port(0).input; })) << "P opened for input at start";
    ASSERT_TRUE(printer->Write("SCAN-0042"));
    EXPECT_TRUE(s.host.TakeUntil("\x02SCAN-0042\x03"));
    // Printing on the same port leaves the input open.
    s.host.Write(ESC + "[5ipaper" + ESC + "[4i");
    EXPECT_EQ(Read(printer.get(), "paper"), "paper");
    ASSERT_TRUE(printer->Write("again"));
    EXPECT_TRUE(s.host.TakeUntil("\x02" "again\x03"));
    // Switched off live: the port closes and nothing more reaches the host.
    PutBool(Key('T', "ansi.serial.asyncin").c_str(), false);
    ASSERT_TRUE(WaitFor([&] { return !Port(0).open; }));
    ASSERT_TRUE(printer->Write("lost"));
    s.Key('z');
    std::string before;
    ASSERT_TRUE(s.host.TakeUntil("z", &before));
    EXPECT_EQ(before, "");
}

}  // namespace
