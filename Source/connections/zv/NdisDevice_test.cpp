/*
 * Checks the binding search and the frame filter against a scripted device, so no driver is
 * needed. The tests fill macs before Bind; the device then logs the names asked for and counts
 * opens and closes, and the last test feeds frames through Read and captures the length passed to
 * Write.
 */
#include "connections/zv/NdisDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A device with scripted bindings: records what the common algorithm asks of it.
class ScriptedDevice : public NdisDevice {
public:
    std::vector<std::vector<uint8_t>> macs;  // one per binding
    std::vector<uint8_t> frame;
    std::string log;
    int opens = 0, closes = 0;

    bool OpenFile() override
    {
        ++opens;
        return true;
    }
    // The first index without a MAC gives 4, the code for running out of bindings. The index is
    // kept because GetSrcMac is not given one.
    int GetDeviceName(int index) override
    {
        if (index >= static_cast<int>(macs.size()))
            return 4;
        m_index = index;
        std::snprintf(m_binding, sizeof(m_binding), "bind%d", index);
        log += std::string(m_binding) + " ";
        return 0;
    }
    bool OpenNdisDevice() override { return true; }
    bool GetSrcMac(uint8_t mac[6]) override
    {
        std::memcpy(mac, macs[static_cast<size_t>(m_index)].data(), 6);
        return true;
    }
    void Close() override { ++closes; }
    // Stays 0 until a frame gets past the size check in Write, which tells a refusal from a
    // forwarded frame.
    int written = 0;

protected:
    int ReadFrame(uint8_t* buffer, int size, int* length) override
    {
        std::memcpy(buffer, frame.data(), frame.size());
        *length = static_cast<int>(frame.size());
        return size >= static_cast<int>(frame.size()) ? 0 : 1;
    }
    int WriteFrame(const uint8_t*, int length) override
    {
        written = length;
        return 0;
    }
    const char* Path() const override { return "scripted"; }

private:
    int m_index = 0;
};

TEST(NdisDevice, BindsTheBindingOfTheAdaptersMac)
{
    // The last byte equals the binding index, so this MAC matches on the fourth round: four opens,
    // and no close for the round that matched.
    const uint8_t wanted[6] = {2, 0x5a, 0x56, 0, 0, 3};
    ScriptedDevice d;
    for (int i = 0; i < 5; ++i)
        d.macs.push_back({2, 0x5a, 0x56, 0, 0, static_cast<uint8_t>(i)});
    EXPECT_EQ(d.Bind(0x0999, wanted), 0);
    EXPECT_EQ(d.log, "bind0 bind1 bind2 bind3 ");
    EXPECT_EQ(d.opens, 4);
    EXPECT_EQ(d.closes, 3) << "bindings 0 to 2 were opened and closed again";
    EXPECT_STREQ(d.BindingName(), "bind3");

    ScriptedDevice none;
    none.macs.push_back({1, 1, 1, 1, 1, 1});
    EXPECT_EQ(none.Bind(0x0999, wanted), 4) << "past the last binding";

    ScriptedDevice many;
    for (int i = 0; i < 20; ++i)
        many.macs.push_back({9, 9, 9, 9, 9, static_cast<uint8_t>(i)});
    // Index 15 lies beyond 11, the last one tried, so Bind runs out of rounds and returns 1 rather
    // than 4.
    many.macs[15] = {2, 0x5a, 0x56, 0, 0, 3};
    EXPECT_EQ(many.Bind(0x0999, wanted), 1) << "only the first 12 bindings can be chosen";
}

TEST(NdisDevice, ReadsOnlyFramesOfItsTypeAndRefusesOversizedWrites)
{
    const uint8_t mac[6] = {2, 0, 0, 0, 0, 1};
    ScriptedDevice d;
    d.macs.push_back({2, 0, 0, 0, 0, 1});
    ASSERT_EQ(d.Bind(0x0999, mac), 0);
    // The right type, a foreign type, and a frame too short to hold the 14-byte Ethernet header
    // with its type field.
    struct Case {
        uint16_t type;
        size_t size;
        int expected;
    } cases[] = {{0x0999, 60, 60}, {0x0800, 60, 0}, {0x0999, 10, 0}};
    for (const Case& c : cases) {
        d.frame.assign(c.size, 0);
        if (c.size >= 14) {
            d.frame[12] = static_cast<uint8_t>(c.type >> 8);
            d.frame[13] = static_cast<uint8_t>(c.type);
        }
        uint8_t buffer[2048];
        int n = -1;
        EXPECT_EQ(d.Read(buffer, sizeof(buffer), &n), 0);
        EXPECT_EQ(n, c.expected) << "type " << c.type << " size " << c.size;
    }
    std::vector<uint8_t> big(2049);
    EXPECT_EQ(d.Write(big.data(), 2049), 20);
    EXPECT_EQ(d.written, 0);
    EXPECT_EQ(d.Write(big.data(), 2048), 0);
    EXPECT_EQ(d.written, 2048);
}

}  // namespace
