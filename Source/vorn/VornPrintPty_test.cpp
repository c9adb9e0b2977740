// Printing and serial pass-through on real serial lines: socat pty pairs behind COM1 (the printer) and COM2
// (the serial device), their far ends COM5 and COM6 read and written by the test as the printer and the
// device would. Run through serial_pty_rig.sh (the Pty* tests); without the rig they are skipped.
#include <gtest/gtest.h>

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/charmap/charmapTestSupport.h"
#include "foundation/serial/oslSerialTask.h"
#include "foundation/serial/oslSerialTestPeer.h"
#include "foundation/util/Crc16.h"
#include "vorn/VornMemoryTerminal.h"
#include "vorn/VornSerialTaskLink.h"

namespace {

char N(int n) { return static_cast<char>(48 + n); }
std::string L(const std::string& s) { return std::string(1, N(static_cast<int>(s.size()))) + s; }

// The session window's part: serial input messages kept until the test hands them to the terminal.
class InputQueue : public SerialInputMsg::Receiver {
public:
    oslStatus QueueMsg(oslMessage* msg) override { return msg->Dispatch(); }
    oslStatus Handle(SerialInputMsg* msg) override
    {
        uint8_t* data = nullptr;
        std::lock_guard<std::mutex> g(lock);
        if (msg->GetData(&data, false) == OSL_OK)
            bytes.append(reinterpret_cast<char*>(data), msg->GetLength());
        delete msg;
        return OSL_OK;
    }
    // Waits until `n` bytes came, then takes them all.
    bool Take(size_t n, std::string* out, DWORD ms = 10000)
    {
        DWORD start = GetTickCount();
        for (;;) {
            {
                std::lock_guard<std::mutex> g(lock);
                if (bytes.size() >= n) {
                    out->swap(bytes);
                    bytes.clear();
                    return true;
                }
            }
            if (GetTickCount() - start > ms)
                return false;
            Sleep(5);
        }
    }
    std::mutex lock;
    std::string bytes;
};

class PtyVornPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        OLV_NEED_SERIAL_PAIRS(2);
        ASSERT_EQ(charmap_test::Restart(), OSL_OK);
        printer = std::make_unique<oslSerialTestPeer>(1);
        device = std::make_unique<oslSerialTestPeer>(2);
        ASSERT_TRUE(printer->IsOpen());
        ASSERT_TRUE(device->IsOpen());
        oslStatus st = OSL_ERROR;
        task = oslSerialTask::GetInstance(&st);
        ASSERT_EQ(st, OSL_OK);
        Register(oslSerialTask::kPrinters, 0);
        Register(oslSerialTask::kSerialDevices, 1);
        ASSERT_EQ(task->Start(), OSL_OK);
        link = std::make_unique<VornSerialTaskLink>(task, &input);

        t.m_cfg.serialIn = true;
        t.m_cfg.serialSiMode = 1;       // host mode
        t.m_cfg.serialSiCrc = true;
        t.m_cfg.serialSoCrc = true;     // the output prefix stays one line feed
        t.m_portLink = link.get();
        ASSERT_TRUE(t.StartLikeTheSession());
        t.RunHost();
        t.PrintInit(t.m_cfg.printer);
        t.SerialInit(3, t.m_cfg.serialPort);
        ASSERT_EQ(t.m_printerPort, 1u);
        ASSERT_EQ(t.m_serialPort, 1u);
        t.m_runState = 1;
        t.sent.clear();
    }
    void TearDown() override
    {
        t.SerialDeInit();
        t.m_portLink = nullptr;
        if (task) {
            task->End();
            delete task;
        }
        fin_chs();
    }
    void Register(uint32_t list, uint32_t device)
    {
        oslStatus st = OSL_ERROR;
        oslSerialPort* port = oslSerialPort::Create(device, 8, 2, 0, 0, 0, 50, 500, 2048, 50, 3, 0, 0, &st);
        ASSERT_EQ(st, OSL_OK);
        ASSERT_EQ(task->RegisterPort(port, list, 8, 0), OSL_OK);
    }
    void Host(const std::string& s)
    {
        t.Host(s);
        t.RunHost();
    }
    // What reaches the far end, read until `expect` has arrived (or 10 s went by).
    static std::string Read(oslSerialTestPeer* peer, const std::string& expect)
    {
        std::string got;
        peer->ReadUntil(expect, &got, 10000);
        return got;
    }

    std::unique_ptr<oslSerialTestPeer> printer, device;
    oslSerialTask* task = nullptr;
    InputQueue input;
    std::unique_ptr<VornSerialTaskLink> link;
    VornMemoryTerminal t;
};

std::string Fixed(int n, int row, int col, const std::string& text)
{
    return std::string("f") + N(n) + N(row) + N(col) + L(text);
}

TEST_F(PtyVornPrint, PagePrintJobAndPassThroughGiveTheExactBytes)
{
    // Page 0: two fields on row 0 and one on row 2; page 1: one field.
    Host("$" + L("c0") + "s0d0" + Fixed(0, 0, 2, "Qty") + Fixed(1, 0, 8, "12") + Fixed(2, 2, 1, "End") + "s1" +
         Fixed(0, 1, 0, "P1") + "s0");
    Host(std::string("p") + N(3) + N(1));
    const std::string page0 = "\n  Qty   12\r\n\n End\r\n\n";
    EXPECT_EQ(Read(printer.get(), page0), page0);

    // Job 2 with pages 0 and 1, printed at the screen's height with no extra lines.
    Host(std::string("j") + N(2) + N(2) + N(0) + N(1) + "j" + N(8 + 2) + N(0));
    std::string job = "\n  Qty   12\r\n\n End\r" + std::string(22, '\n') + "\n\r\nP1\r" + std::string(23, '\n');
    EXPECT_EQ(Read(printer.get(), job), job);
    t.console.clear();
    t.DumpJobs(2);
    EXPECT_EQ(t.console, "[2:0:0]\n") << "flags 8 + 2 with no pages prints, then clears the job";

    // Pass-through in each format.
    Host(std::string(">") + N(0) + N(0) + L("raw") + ">" + N(0) + N(1) + L("cr") + ">" + N(0) + N(2) + L("lfcr"));
    const std::string thru = "raw" "cr\r" "\nlfcr\r";
    EXPECT_EQ(Read(printer.get(), thru), thru);
}

TEST_F(PtyVornPrint, SerialFieldsGoOutFramedAndInputReachesTheHost)
{
    // A fixed serial field (E bit 0) with a line feed in its text: with the CRC on it goes out as DLE 0xF5.
    const std::string text = "A\nB";
    Host("$" + L("c0") + "s0d0" + Fixed(3, 4, 0, text) + "b" + N(3) + char(0x01));
    uint16_t crc = Crc16_Compute(nullptr, text.data(), 3);
    std::string expect = std::string("\nA\x10\xF5" "B");
    for (uint8_t b : {(uint8_t)(crc & 0xFF), (uint8_t)(crc >> 8)}) {
        if (b == 0x10 || b == '\n')
            expect += std::string("\x10") + char(~b);
        else
            expect += char(b);
    }
    EXPECT_EQ(Read(device.get(), expect), expect);

    // A block from the device: prefix, data, CRC (escaped), suffix; it reaches the host as '<' '1' len data.
    const std::string data = "SCALE 12.5kg";
    uint16_t c = Crc16_Compute(nullptr, data.data(), (uint32_t)data.size());
    std::string block = "\n" + data + char(c & 0xFF) + char(c >> 8);
    std::string wire;
    wire += '\n';
    for (size_t i = 1; i < block.size(); ++i) {
        uint8_t b = (uint8_t)block[i];
        if (b == 0x10 || b == '\n' || b == '\r')
            wire += std::string("\x10") + char(~b);
        else
            wire += char(b);
    }
    wire += '\r';
    ASSERT_TRUE(device->Write(wire));
    std::string got;
    ASSERT_TRUE(input.Take(wire.size(), &got));
    t.SerialHandler((const uint8_t*)got.data(), (uint32_t)got.size());
    t.RunHost();
    ASSERT_EQ(t.sent.size(), 1u);
    EXPECT_EQ(t.sent[0], "<1" + L(data));

    // The same block with one byte damaged changes nothing.
    t.sent.clear();
    std::string bad = wire;
    bad[3] ^= 0x01;
    ASSERT_TRUE(device->Write(bad));
    got.clear();
    ASSERT_TRUE(input.Take(bad.size(), &got));
    t.SerialHandler((const uint8_t*)got.data(), (uint32_t)got.size());
    t.RunHost();
    EXPECT_TRUE(t.sent.empty());
}

} // namespace
