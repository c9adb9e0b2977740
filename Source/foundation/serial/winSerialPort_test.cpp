/*
 * Exercises the Win32 serial port end to end: a test makes a port with oslSerialPort::Create,
 * opens it, and a peer at the other end of the line sends bytes or reads what the port wrote.
 * Input travels from the port's reader thread through a message into a collector, where the test
 * thread waits for it under a lock. The first two tests look only at the device list and at
 * refused names, so they use no peer. Much of the rest depends on time: pauses and limits are
 * chosen against the port's timeouts, so changing one number can empty a test of its meaning.
 */
#include "foundation/serial/winSerialPort.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/serial/oslSerialDevice.h"
#include "foundation/serial/oslSerialTestPeer.h"

namespace {

// Collects what a port's reader delivers, on the reader's thread (as a queue would accept it).
class InputCollector : public oslSerialPort::SerialPortInputMsg::Receiver {
public:
    // Dispatching at once instead of queueing makes Handle run inside the reader loop's Send call,
    // so a slow Handle would hold up reading.
    oslStatus QueueMsg(oslMessage* msg) override { return msg->Dispatch(); }
    // Takes ownership of the message: it is deleted here and OSL_OK returned, because the reader
    // loop deletes a message whose Send did not return OSL_OK, and a failure reported after the
    // delete could free it twice.
    oslStatus Handle(oslSerialPort::SerialPortInputMsg* msg) override {
        uint8_t* data = nullptr;
        std::lock_guard<std::mutex> g(lock_);
        if (msg->GetData(&data, false) == OSL_OK) received_.append(reinterpret_cast<char*>(data), msg->GetLength());
        ports_.push_back(msg->GetPort());
        delete msg;
        cv_.notify_all();
        return OSL_OK;
    }
    // Counts all bytes since the collector was made, not new ones, and accepts more than asked
    // for; false means the time ran out. Three parts of 3 bytes are awaited with 9.
    bool WaitFor(size_t bytes, int ms = 3000) {
        std::unique_lock<std::mutex> g(lock_);
        return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return received_.size() >= bytes; });
    }
    // Returns a copy made under the lock, so the test can compare it while the reader's thread
    // appends more.
    std::string Received() {
        std::lock_guard<std::mutex> g(lock_);
        return received_;
    }
    std::vector<oslSerialPort*> Ports() {
        std::lock_guard<std::mutex> g(lock_);
        return ports_;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::string received_;
    std::vector<oslSerialPort*> ports_;
};

// The line settings are codes, not plain values: by the table in the setup test, baud 8 is 19200
// and dataBits 2 is 8 bits. A test changes just the fields it is about.
struct PortSettings {
    uint32_t baud = 8, dataBits = 2, parity = 0, stopBits = 0, flow = 0;
    uint32_t inputTmo = 200, outputTmo = 500, buffer = 2048, bufferTime = 500, retries = 5, reprint = 0, shared = 0;
};

// The port comes back even when the status is a failure, so the caller must delete it in that case
// too.
oslSerialPort* MakePort(uint32_t id, const PortSettings& s, oslStatus* status) {
    return oslSerialPort::Create(id, s.baud, s.dataBits, s.parity, s.stopBits, s.flow, s.inputTmo, s.outputTmo,
                                 s.buffer, s.bufferTime, s.retries, s.reprint, s.shared, status);
}

// Device id of COM<n> is n - 1.
constexpr uint32_t kCom1 = 0;

class PtySerialPort : public ::testing::Test {
protected:
    void SetUp() override {
        OLV_NEED_SERIAL_PAIRS(1);
        peer_ = std::make_unique<oslSerialTestPeer>(1);
        ASSERT_TRUE(peer_->IsOpen());
    }
    // Belongs to the fixture, so it outlives the ports a test body holds in local variables.
    std::unique_ptr<oslSerialTestPeer> peer_;
};

}  // namespace

TEST(SerialDevice, UnknownDevicesAreRefused) {
    void* h = nullptr;
    EXPECT_EQ(osl_OpenSerialDevice(L"\\\\.\\OlvarenNoSuchDevice", GENERIC_READ, true, &h), OSL_NOT_FOUND);
    oslStatus st = OSL_OK;
    PortSettings s;
    // The lookup in the constructor finds no entry for this id. The object exists all the same and
    // is deleted below; having no reader and no handle, its Close has nothing to end.
    oslSerialPort* port = MakePort(77, s, &st);
    EXPECT_EQ(st, OSL_NOT_CONFIGURED);
    delete port;
}

TEST(SerialDevice, CustomDevicesCloseTheList) {
    uint32_t count = oslSerialPort::GetDeviceCount();
    // The count is unsigned: with fewer than two entries, count - 2 would wrap round to a huge
    // index.
    ASSERT_GE(count, 2u);
    EXPECT_EQ(oslSerialPort::GetDeviceId(count - 2), 301u);
    EXPECT_EQ(oslSerialPort::GetDeviceId(count - 1), 302u);
    EXPECT_EQ(oslSerialPort::GetDeviceId(count), 0u);
    EXPECT_STREQ(osl_GetSerialDeviceAt(count - 1)->displayName, L"Custom 2");
    // No name is configured for the custom devices, so no port can be made for them.
    oslStatus st = OSL_OK;
    PortSettings s;
    delete MakePort(301, s, &st);
    EXPECT_EQ(st, OSL_NOT_CONFIGURED);
    // The fixed devices come first, in probe order.
    for (uint32_t i = 1; i + 2 < count; ++i) EXPECT_LT(oslSerialPort::GetDeviceId(i - 1), oslSerialPort::GetDeviceId(i));
}

TEST_F(PtySerialPort, ProbeFindsBothEndsOfTheLine) {
    EXPECT_NE(osl_FindSerialDevice(0), nullptr);  // COM1:
    EXPECT_NE(osl_FindSerialDevice(4), nullptr);  // COM5:
    EXPECT_STREQ(osl_FindSerialDevice(0)->deviceName, L"COM1:");
}

TEST_F(PtySerialPort, SetupAppliesEveryCodeAndRefusesUnknownOnes) {
    void* h = nullptr;
    ASSERT_EQ(osl_OpenSerialDevice(L"COM1:", GENERIC_READ | GENERIC_WRITE, true, &h), OSL_OK);
    // Stop bits come before parity here, as osl_SetupSerialDevice takes them, while MakePort
    // passes parity first. Flow 1 expects CTS, 2 expects XON/XOFF and 3 both. Refused rows carry
    // zeros that are not compared.
    struct Case {
        uint32_t baud, bits, stop, parity, flow;
        oslStatus result;
        DWORD rate;
        BYTE byteSize, parityValue, stopValue;
        bool cts, outx;
    } cases[] = {
        {8, 2, 0, 0, 0, OSL_OK, 19200, 8, NOPARITY, ONESTOPBIT, false, false},
        {12, 1, 2, 2, 1, OSL_OK, 115200, 7, EVENPARITY, TWOSTOPBITS, true, false},
        {14, 0, 0, 1, 2, OSL_OK, 256000, 6, ODDPARITY, ONESTOPBIT, false, true},
        {1, 2, 0, 0, 3, OSL_OK, 300, 8, NOPARITY, ONESTOPBIT, true, true},
        {10, 2, 0, 0, 0, OSL_BAD_PARAMETER, 0, 0, 0, 0, false, false},
        {15, 2, 0, 0, 0, OSL_BAD_PARAMETER, 0, 0, 0, 0, false, false},
        {8, 3, 0, 0, 0, OSL_BAD_PARAMETER, 0, 0, 0, 0, false, false},
        {8, 2, 3, 0, 0, OSL_BAD_PARAMETER, 0, 0, 0, 0, false, false},
        {8, 2, 0, 5, 0, OSL_BAD_PARAMETER, 0, 0, 0, 0, false, false},
        {8, 2, 0, 0, 4, OSL_BAD_PARAMETER, 0, 0, 0, 0, false, false},
    };
    // All rows go through one handle, so flags must also be cleared: the third row expects CTS off
    // after the second switched it on. That third row, at 256000 with 6 bits and odd parity, has
    // only its timeouts, flow flags and XON/XOFF characters compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "baud " << c.baud << " flow " << c.flow);
        EXPECT_EQ(osl_SetupSerialDevice(c.baud, c.bits, c.stop, c.parity, c.flow, 321, 654, h), c.result);
        COMMTIMEOUTS t = {};
        ASSERT_TRUE(GetCommTimeouts(h, &t));
        EXPECT_EQ(t.ReadIntervalTimeout, 321u);  // also after a refused code
        EXPECT_EQ(t.WriteTotalTimeoutConstant, 654u);
        if (c.result != OSL_OK) continue;
        DCB d = {};
        d.DCBlength = sizeof d;
        ASSERT_TRUE(GetCommState(h, &d));
        // A pty line takes rates up to 115200; the platform accepts a higher one but the line keeps its own.
        if (c.rate <= 115200) {
            EXPECT_EQ(d.BaudRate, c.rate);
        }
        // A pty line carries only 8 data bits without parity: other framings are accepted by the
        // platform but read back as 8N1, so only the plain framing is compared.
        if (c.byteSize == 8 && c.parityValue == NOPARITY) {
            EXPECT_EQ(d.ByteSize, c.byteSize);
            EXPECT_EQ(d.Parity, c.parityValue);
            EXPECT_EQ(d.StopBits, c.stopValue);
        }
        EXPECT_EQ(d.fOutxCtsFlow != 0, c.cts);
        EXPECT_EQ(d.fOutX != 0, c.outx);
        if (c.outx) {
            EXPECT_EQ(d.XonChar, 0x11);
            EXPECT_EQ(d.XoffChar, 0x13);
        }
    }
    CloseHandle(h);
}

TEST_F(PtySerialPort, ReadsAndWritesThroughTheLine) {
    oslStatus st = OSL_ERROR;
    PortSettings s;
    s.flow = OSL_FLOW_BOTH;
    s.baud = 12;
    std::unique_ptr<oslSerialPort> port(MakePort(kCom1, s, &st));
    ASSERT_EQ(st, OSL_OK);
    InputCollector input;
    port->SetReceiver(&input);
    ASSERT_EQ(port->Open(OSL_SERIAL_READ_WRITE), OSL_OK);
    EXPECT_TRUE(port->IsOpen());

    // Starts at a value none of the getters should give, so a getter that left it alone would be
    // noticed. Code 12 is set as 115200 and must be turned back into 12.
    uint32_t v = 99;
    EXPECT_EQ(port->GetBaud(&v), OSL_OK);
    EXPECT_EQ(v, 12u);
    EXPECT_EQ(port->GetFlowControl(&v), OSL_OK);
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(port->GetInputTimeout(&v), OSL_OK);
    EXPECT_EQ(v, 200u);
    EXPECT_EQ(port->GetBufferSize(&v), OSL_OK);
    EXPECT_EQ(v, 2048u);

    ASSERT_TRUE(peer_->Write("from the far end"));
    ASSERT_TRUE(input.WaitFor(16));
    EXPECT_EQ(input.Received(), "from the far end");
    EXPECT_EQ(input.Ports().front(), port.get());

    uint32_t written = 0;
    EXPECT_EQ(port->Write(reinterpret_cast<const uint8_t*>("to the far end"), 14, &written), OSL_OK);
    EXPECT_EQ(written, 14u);
    EXPECT_EQ(port->WriteByte('!'), OSL_OK);
    EXPECT_EQ(peer_->ReadFor(2000), "to the far end!");

    DWORD start = GetTickCount();
    // Ends the reader before the collector, declared after the port and so destroyed first, goes
    // away. The 3000 ms limit is below one 5000 ms waiting round of Close, so the reader must end
    // when asked, not after a wait has run out.
    port->Close();
    EXPECT_LT(GetTickCount() - start, 3000u);
    EXPECT_FALSE(port->IsOpen());
    EXPECT_EQ(port->Write(reinterpret_cast<const uint8_t*>("x"), 1, &written), OSL_SERVICE_UNAVAILABLE);
    EXPECT_EQ(port->GetBaud(&v), OSL_SERVICE_UNAVAILABLE);
}

TEST_F(PtySerialPort, WriteNeedsWriteAccess) {
    oslStatus st = OSL_ERROR;
    PortSettings s;
    std::unique_ptr<oslSerialPort> port(MakePort(kCom1, s, &st));
    ASSERT_EQ(st, OSL_OK);
    // The port has to be open, since Write tests that first and would otherwise answer
    // OSL_SERVICE_UNAVAILABLE. The refusal comes from the access given to Open, not from the
    // device.
    ASSERT_EQ(port->Open(OSL_SERIAL_READ), OSL_OK);
    uint32_t written = 7;
    EXPECT_EQ(port->Write(reinterpret_cast<const uint8_t*>("x"), 1, &written), OSL_ACCESS_DENIED);
}

TEST_F(PtySerialPort, ReopeningChecksSharing) {
    for (uint32_t shared : {0u, 1u}) {
        SCOPED_TRACE(shared);
        oslStatus st = OSL_ERROR;
        PortSettings s;
        s.shared = shared;
        std::unique_ptr<oslSerialPort> port(MakePort(kCom1, s, &st));
        ASSERT_EQ(st, OSL_OK);
        ASSERT_EQ(port->Open(OSL_SERIAL_READ_WRITE), OSL_OK);
        EXPECT_EQ(port->Open(OSL_SERIAL_READ), shared ? OSL_OK : OSL_ACCESS_DENIED);
        // Open keeps no count of sharers, so one Close ends the port even after two successful
        // opens.
        port->Close();
        ASSERT_EQ(port->Open(OSL_SERIAL_WRITE), OSL_OK);
        EXPECT_EQ(port->Open(OSL_SERIAL_READ), OSL_ACCESS_DENIED);  // beyond the open access
    }
}

TEST_F(PtySerialPort, RefusedSettingsLeaveThePortClosed) {
    oslStatus st = OSL_ERROR;
    PortSettings s;
    s.baud = 10;
    std::unique_ptr<oslSerialPort> port(MakePort(kCom1, s, &st));
    ASSERT_EQ(st, OSL_OK);
    // The unknown baud code is noticed only here: Open has already opened the device when the
    // settings are refused, and must close it again.
    EXPECT_EQ(port->Open(OSL_SERIAL_READ_WRITE), OSL_BAD_PARAMETER);
    EXPECT_FALSE(port->IsOpen());
    s.baud = 8;
    std::unique_ptr<oslSerialPort> other(MakePort(kCom1, s, &st));
    EXPECT_EQ(other->Open(OSL_SERIAL_READ_WRITE), OSL_OK);  // the device was closed again
    // The access range is checked before the device is touched, so it does not matter that the
    // other port holds it now.
    EXPECT_EQ(port->Open(0), OSL_BAD_PARAMETER);
}

TEST_F(PtySerialPort, AReaderWithoutItsBufferLeavesThePortClosed) {
    oslStatus st = OSL_ERROR;
    PortSettings s;
    s.buffer = 0xFFFFFFF0u;  // more than a 32-bit process can ever allocate
    std::unique_ptr<oslSerialPort> port(MakePort(kCom1, s, &st));
    ASSERT_EQ(st, OSL_OK);
    // The buffer is allocated by the reader thread, which is why making the port succeeded. The
    // thread ends without reporting that it runs; Open sees this, closes the device and leaves the
    // port reusable.
    EXPECT_EQ(port->Open(OSL_SERIAL_READ), OSL_OUT_OF_MEMORY);
    EXPECT_FALSE(port->IsOpen());
    // Writing needs no reader, so no read buffer either.
    EXPECT_EQ(port->Open(OSL_SERIAL_WRITE), OSL_OK);
    uint32_t written = 0;
    EXPECT_EQ(port->Write(reinterpret_cast<const uint8_t*>("w"), 1, &written), OSL_OK);
    EXPECT_EQ(peer_->ReadFor(1000), "w");
}

TEST_F(PtySerialPort, DataWithoutReceiverIsDropped) {
    oslStatus st = OSL_ERROR;
    PortSettings s;
    std::unique_ptr<oslSerialPort> port(MakePort(kCom1, s, &st));
    ASSERT_EQ(port->Open(OSL_SERIAL_READ), OSL_OK);
    ASSERT_TRUE(peer_->Write("lost"));
    // Gives the reader time to take and drop the bytes before a receiver is set. Even four
    // one-byte reads would use 4 of the 5 retries, at 100 ms each, so the device is not reopened
    // meanwhile.
    Sleep(600);
    InputCollector input;
    port->SetReceiver(&input);
    ASSERT_TRUE(peer_->Write("kept"));
    ASSERT_TRUE(input.WaitFor(4));
    // WaitFor is content with four bytes; the pause lets any surplus arrive, so that the exact
    // comparison can catch it.
    Sleep(200);
    EXPECT_EQ(input.Received(), "kept");
    // The collector is destroyed before the port, whose reader still runs, so it is detached
    // first.
    port->SetReceiver(nullptr);
}

TEST_F(PtySerialPort, AWriteHeldUpByXoffEndsAfterTheOutputTimeout) {
    oslStatus st = OSL_ERROR;
    PortSettings s;
    s.flow = OSL_FLOW_XONXOFF;
    s.outputTmo = 500;
    std::unique_ptr<oslSerialPort> port(MakePort(kCom1, s, &st));
    ASSERT_EQ(st, OSL_OK);
    ASSERT_EQ(port->Open(OSL_SERIAL_WRITE), OSL_OK);
    ASSERT_TRUE(peer_->Write("\x13"));  // XOFF: the far end cannot take more
    Sleep(200);
    std::vector<uint8_t> block(256 * 1024, 'x');
    uint32_t written = 0;
    DWORD start = GetTickCount();
    oslStatus result = port->Write(block.data(), static_cast<uint32_t>(block.size()), &written);
    DWORD took = GetTickCount() - start;
    // Write reports this both when the device ends the write with a timeout error and when the
    // write completes with fewer bytes than asked for.
    EXPECT_EQ(result, OSL_TIMED_OUT);
    EXPECT_LT(written, block.size());
    EXPECT_LT(took, 5000u);
    // The line is released and what it still held is read off and discarded, so that it does not
    // turn up in a later test.
    ASSERT_TRUE(peer_->Write("\x11"));  // XON lets the rest go
    peer_->ReadFor(1000, 300);
}

// A write the far end holds up must neither stall the reader nor keep Close waiting until the write gives up.
TEST_F(PtySerialPort, AHeldUpWriteLetsTheReaderAndCloseGoOn) {
    oslStatus st = OSL_ERROR;
    PortSettings s;
    s.flow = OSL_FLOW_XONXOFF;
    // Must stay well above the limit for Close below. The write has been held for at most about
    // 500 + 900 + 2000 = 3400 ms when Close starts, leaving some 4600 ms, so a Close that waited
    // for it would exceed 4000 ms.
    s.outputTmo = 8000;
    std::unique_ptr<oslSerialPort> port(MakePort(kCom1, s, &st));
    ASSERT_EQ(st, OSL_OK);
    InputCollector input;
    port->SetReceiver(&input);
    ASSERT_EQ(port->Open(OSL_SERIAL_READ_WRITE), OSL_OK);
    ASSERT_TRUE(peer_->Write("\x13"));  // XOFF
    Sleep(200);
    std::vector<uint8_t> block(256 * 1024, 'x');
    oslStatus writeResult = OSL_OK;
    std::thread writer([&] {
        uint32_t written = 0;
        writeResult = port->Write(block.data(), static_cast<uint32_t>(block.size()), &written);
    });
    Sleep(500);  // the write is held by now
    for (const char* part : {"one", "two", "six"}) {
        ASSERT_TRUE(peer_->Write(part));
        // Longer than the 200 ms input timeout, so a read can end between two parts.
        Sleep(300);
    }
    EXPECT_TRUE(input.WaitFor(9, 2000)) << "got only \"" << input.Received() << "\" while the write was held";
    DWORD start = GetTickCount();
    port->Close();
    EXPECT_LT(GetTickCount() - start, 4000u) << "Close waited for the held write";
    // writeResult is a plain variable set on the other thread; it may be read only after the join.
    writer.join();
    EXPECT_NE(writeResult, OSL_OK) << "the write never got all its bytes out";
    port->SetReceiver(nullptr);
    ASSERT_TRUE(peer_->Write("\x11"));  // XON: let what is left drain
    peer_->ReadFor(1000, 300);
}

TEST_F(PtySerialPort, AReaderThatKeepsFailingReopensTheDevice) {
    oslStatus st = OSL_ERROR;
    PortSettings s;
    // With one retry, "a" uses it up and "b" triggers the reopening. Single bytes are sent so that
    // each makes exactly one read.
    s.retries = 1;
    std::unique_ptr<oslSerialPort> port(MakePort(kCom1, s, &st));
    ASSERT_EQ(port->Open(OSL_SERIAL_READ_WRITE), OSL_OK);
    // Without a receiver every read counts as failed: the first is retried after a pause, the second
    // closes the device, waits and opens it again.
    ASSERT_TRUE(peer_->Write("a"));
    Sleep(300);
    EXPECT_TRUE(port->IsOpen());
    ASSERT_TRUE(peer_->Write("b"));
    bool sawClosed = false;
    DWORD start = GetTickCount();
    // The port is closed for about 500 ms, so polling every 5 ms sees both the closing and the
    // reopening within the window.
    while (GetTickCount() - start < 1500) {
        if (!port->IsOpen()) sawClosed = true;
        if (sawClosed && port->IsOpen()) break;
        Sleep(5);
    }
    EXPECT_TRUE(sawClosed);
    ASSERT_TRUE(port->IsOpen());
    InputCollector input;
    port->SetReceiver(&input);
    ASSERT_TRUE(peer_->Write("after"));
    ASSERT_TRUE(input.WaitFor(5));
    EXPECT_EQ(input.Received(), "after");
    uint32_t written = 0;
    // The reader went on with the new handle; this shows that writing uses it as well.
    EXPECT_EQ(port->Write(reinterpret_cast<const uint8_t*>("ok"), 2, &written), OSL_OK);
    EXPECT_EQ(peer_->ReadFor(1000, 200), "ok");
    port->SetReceiver(nullptr);
}
