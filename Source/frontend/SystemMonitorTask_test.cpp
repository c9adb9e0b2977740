// The serial task's low-memory protection as the front end connects it: the serial ports set up by start-up ask
// the system monitor, whose memory load comes from the test; at 95 % and more the serial task refuses writes
// and drops the writes already queued and the data the ports read.
#include "frontend/SystemMonitorTask.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "foundation/config/cfgKey.h"
#include "foundation/config/cfgStore.h"
#include "foundation/console/ConsoleTestSupport.h"
#include "foundation/console/oslConsoleTask.h"
#include "foundation/osl/oslMutex.h"
#include "foundation/serial/oslSerialPort.h"
#include "foundation/serial/oslSerialTask.h"
#include "frontend/Startup.h"

namespace {

std::atomic<uint32_t> g_load{0};
uint32_t TestLoad() { return g_load.load(); }

template <class Pred>
bool WaitFor(Pred done, int ms = 5000)
{
    for (int waited = 0; waited <= ms; waited += 10) {
        if (done())
            return true;
        Sleep(10);
    }
    return false;
}

// A serial device without hardware: what the serial task writes is kept, and the test makes it read data.
class MemoryTestPort : public oslSerialPort {
public:
    MemoryTestPort(oslStatus* status, uint32_t id, uint32_t bufferTime)
        : oslSerialPort(id, 12, 2, 0, 0, 0, 0, 0, 64, bufferTime, 1, 0, 0, status)
    {
    }
    oslStatus Open(uint32_t access) override
    {
        m_access.store(access);
        m_open.store(true);
        return OSL_OK;
    }
    void Close() override
    {
        m_open.store(false);
        if (m_pendingCloses.load() > 0)
            --m_pendingCloses;
    }
    oslStatus Write(const uint8_t* bytes, uint32_t length, uint32_t* written) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_written.append(reinterpret_cast<const char*>(bytes), length);
        *written = length;
        return OSL_OK;
    }
    std::string Written()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_written;
    }
    // As the reader thread of a real port hands its data over.
    void Read(const std::string& text)
    {
        uint8_t* data = new uint8_t[text.size()];
        std::memcpy(data, text.data(), text.size());
        auto* msg = new SerialPortInputMsg(this, data, static_cast<uint32_t>(text.size()));
        oslMutexLock lock(m_mutex);
        if (!m_receiver || msg->Send(m_receiver) != OSL_OK)
            delete msg;
    }

private:
    std::mutex m_lock;  // guards m_written
    std::string m_written;
};

// The session that opened the device for reading.
class Reader : public SerialInputMsg::Receiver {
public:
    oslStatus QueueMsg(oslMessage* msg) override { return msg->Dispatch(); }
    oslStatus Handle(SerialInputMsg* msg) override
    {
        uint8_t* data = nullptr;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (msg->GetData(&data, false) == OSL_OK)
                m_text.append(reinterpret_cast<char*>(data), msg->GetLength());
        }
        delete msg;
        return OSL_OK;
    }
    std::string Text()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_text;
    }

private:
    std::mutex m_lock;  // guards m_text
    std::string m_text;
};

class SystemMonitorLowMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemMonitorTask::SetMemoryLoadSource(&TestLoad);
        g_load.store(0);
        // No configured port of the machine joins in: the serial task gets the test's two devices only.
        for (uint32_t i = 1; i <= oslSerialPort::GetDeviceCount() && i <= 9; ++i) {
            cfgKey key;
            char name[32];
            std::snprintf(name, sizeof name, "serial.%u.mode", i);
            ASSERT_TRUE(cfg_parseKey(&key, name));
            ASSERT_EQ(cfg_putUint(&key, SERIAL_MODE_DISABLED), OSL_OK);
        }
        oslStatus status = OSL_OK;
        console = oslConsoleTask::GetInstance(&status);
        ASSERT_NE(console, nullptr);
        consoleLine = new consoletest::CapturePort(&status);
        ASSERT_EQ(console->SetPort(consoleLine), OSL_OK);   // the console owns it from here on
        serial = oslSerialTask::GetInstance(&status);
        ASSERT_EQ(status, OSL_OK);
        // Device 1 sends what it is given at once; device 2 keeps it until its handle is closed.
        device = new MemoryTestPort(&status, 91, 20);
        ASSERT_EQ(serial->RegisterPort(device, oslSerialTask::kSerialDevices, 8, 0), OSL_OK);
        holding = new MemoryTestPort(&status, 92, 600000);
        ASSERT_EQ(serial->RegisterPort(holding, oslSerialTask::kSerialDevices, 8, 0), OSL_OK);
        // As at start-up: the front end's links, then the console and serial tasks, then the monitor.
        SetupSerialPorts();
        ASSERT_TRUE(serial->IsRunning());
        monitor = SystemMonitorTask::GetInstance(&status);
        ASSERT_NE(monitor, nullptr);
        ASSERT_EQ(monitor->Start(), OSL_OK);
    }
    void TearDown() override
    {
        if (serial) {
            serial->End();
            delete serial;
        }
        delete monitor;
        ReleaseConsoleTask();
        oslSerialTask::SetLinks(nullptr);
        SystemMonitorTask::SetMemoryLoadSource(nullptr);
    }
    oslStatus WriteText(uint32_t handle, const std::string& text)
    {
        return serial->Write(handle, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    }

    oslConsoleTask* console = nullptr;
    consoletest::CapturePort* consoleLine = nullptr;
    oslSerialTask* serial = nullptr;
    SystemMonitorTask* monitor = nullptr;
    MemoryTestPort* device = nullptr;    // owned by the serial task
    MemoryTestPort* holding = nullptr;   // owned by the serial task
};

TEST_F(SystemMonitorLowMemory, From95PercentTheSerialTaskRefusesWritesAndDropsWhatItReads)
{
    Reader reader;
    uint32_t handle = 0;
    ASSERT_EQ(serial->OpenPort(oslSerialTask::kSerialDevices, 1, OSL_SERIAL_READ_WRITE, &handle, &reader), OSL_OK);
    ASSERT_TRUE(WaitFor([&] { return device->IsOpen(); }));

    struct Case {
        uint32_t load;
        bool low;
        oslStatus write;
    };
    const Case cases[] = {
        {94, false, OSL_OK},
        {95, true, OSL_OUT_OF_MEMORY},
        {100, true, OSL_OUT_OF_MEMORY},
        {94, false, OSL_OK},
    };
    std::string sent, read;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("load " + std::to_string(c.load));
        const std::string tag = std::to_string(++n);
        g_load.store(c.load);
        consoleLine->Clear();
        serial->CheckLowMemory();   // as the serial task's 2000 ms timer does
        EXPECT_EQ(serial->IsLowMemoryFlagSet(), c.low);
        EXPECT_EQ(WriteText(handle, "w" + tag), c.write);
        const uint32_t droppedBefore = serial->GetDroppedBytes();
        device->Read("r" + tag);
        if (c.low) {
            EXPECT_TRUE(WaitFor([&] { return serial->GetDroppedBytes() == droppedBefore + 2; }))
                << "the data read is dropped";
            EXPECT_TRUE(consoleLine->WaitForText("s>LOW MEMORY! " + std::to_string(c.load) + "% load"))
                << consoleLine->Text();
        } else {
            sent += "w" + tag;
            read += "r" + tag;
            EXPECT_TRUE(WaitFor([&] { return device->Written() == sent && reader.Text() == read; }))
                << "device got '" << device->Written() << "', the reader '" << reader.Text() << "'";
            EXPECT_EQ(consoleLine->Text().find("LOW MEMORY"), std::string::npos) << consoleLine->Text();
        }
    }
    EXPECT_EQ(device->Written(), sent) << "nothing written while memory was low";
    EXPECT_EQ(reader.Text(), read);
    EXPECT_EQ(serial->ClosePort(handle), OSL_OK);
}

TEST_F(SystemMonitorLowMemory, AWriteQueuedBeforeMemoryRanLowIsDropped)
{
    uint32_t handle = 0;
    ASSERT_EQ(serial->OpenPort(oslSerialTask::kSerialDevices, 2, OSL_SERIAL_WRITE, &handle, nullptr), OSL_OK);
    ASSERT_TRUE(WaitFor([&] { return holding->IsOpen(); }));
    g_load.store(94);
    serial->CheckLowMemory();
    ASSERT_EQ(WriteText(handle, "held"), OSL_OK);   // kept in the device's buffer

    g_load.store(95);
    serial->CheckLowMemory();
    ASSERT_TRUE(serial->IsLowMemoryFlagSet());
    const uint32_t droppedBefore = serial->GetDroppedBytes();
    // The close queues the buffered bytes as a write, which the task's thread meets while memory is low.
    ASSERT_EQ(serial->ClosePort(handle), OSL_OK);
    EXPECT_TRUE(WaitFor([&] { return serial->GetDroppedBytes() == droppedBefore + 4; }));
    EXPECT_TRUE(WaitFor([&] { return !holding->IsOpen(); }));
    EXPECT_EQ(holding->Written(), "");
}

// Without a monitor the serial task's question has no answer, and its flag stays as it was.
TEST_F(SystemMonitorLowMemory, WithoutAMonitorTheFlagStays)
{
    g_load.store(99);
    delete monitor;
    monitor = nullptr;
    bool low = false;
    EXPECT_EQ(SystemMonitorTask::TestLowMemory(&low), OSL_SERVICE_UNAVAILABLE);
    serial->CheckLowMemory();
    EXPECT_FALSE(serial->IsLowMemoryFlagSet());
}

}  // namespace
