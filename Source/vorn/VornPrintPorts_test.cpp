// Port set-up and failures of printing and pass-through, over ports in plain memory: which port a setting
// takes, what an unusable port says, a failed write on the serial line, and pass-through remapped between
// character sets.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/charmap/charmapTestSupport.h"
#include "vorn/VornMemoryTerminal.h"

namespace {

char N(int n) { return static_cast<char>(48 + n); }
std::string L(const std::string& s) { return std::string(1, N(static_cast<int>(s.size()))) + s; }

// Ports of two lists with a charset each (0xFFFF: its charset cannot be read); what is written per port.
class MemoryPorts : public VornPortLink {
public:
    std::vector<uint16_t> charsets[2];
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> open;  // handle -> (list, port)
    std::map<std::pair<uint32_t, uint32_t>, std::string> written;
    bool failWrites = false;
    std::vector<uint32_t> sleeps;
    uint32_t next = 1;

    oslStatus GetPortCount(uint32_t list, uint32_t* count) override
    {
        *count = static_cast<uint32_t>(charsets[list].size());
        return OSL_OK;
    }
    oslStatus GetPortCharset(uint32_t list, uint32_t port, uint16_t* charset) override
    {
        if (port < 1 || port > charsets[list].size() || charsets[list][port - 1] == 0xFFFF)
            return OSL_NOT_FOUND;
        *charset = charsets[list][port - 1];
        return OSL_OK;
    }
    oslStatus OpenPort(uint32_t list, uint32_t port, uint32_t access, uint32_t* handle) override
    {
        *handle = next++;
        open[*handle] = {list, port};
        return OSL_OK;
    }
    oslStatus Write(uint32_t handle, const uint8_t* bytes, uint32_t count) override
    {
        if (failWrites || !open.count(handle))
            return OSL_WRITE_FAILED;
        written[open[handle]].append(reinterpret_cast<const char*>(bytes), count);
        return OSL_OK;
    }
    oslStatus ClosePort(uint32_t handle) override { return open.erase(handle) ? OSL_OK : OSL_NOT_FOUND; }
    void Sleep(uint32_t ms) override { sleeps.push_back(ms); }
};

class VornPortsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(charmap_test::Restart(), OSL_OK); }
    static void TearDownTestSuite() { fin_chs(); }
    void Start()
    {
        t.m_portLink = &ports;
        ASSERT_TRUE(t.StartLikeTheSession());
        t.RunHost();
    }
    void Host(const std::string& s)
    {
        t.Host(s);
        t.RunHost();
    }
    MemoryPorts ports;
    VornMemoryTerminal t;
};

TEST_F(VornPortsTest, TheSettingChoosesThePortAndUnusablePortsAreSaid)
{
    ports.charsets[0] = {0xFFFF, 8};   // printer 1 has no readable charset
    Start();
    const struct { uint32_t setting; uint32_t port; const char* log; } cases[] = {
        {1, 2, "couldn't get character set for printer port 1"},   // the first that works
        {3, 2, ""},                                                 // port 2 itself
        {2, 0, "failed! couldn't get character set"},               // port 1 only
        {5, 0, "failed! no printer port"},                          // port 4 does not exist
    };
    for (const auto& c : cases) {
        t.PrintDeInit();
        t.log.clear();
        t.PrintInit(c.setting);
        EXPECT_EQ(t.m_printerPort, c.port) << c.setting;
        if (*c.log)
            EXPECT_NE(t.log.find(c.log), std::string::npos) << c.setting << "\n" << t.log;
    }
    // No printer: printing is a fatal error of the session.
    t.PrintDeInit();
    Host(std::string("p") + N(1) + N(0));
    EXPECT_TRUE(t.IsFatalShown());
    EXPECT_EQ(t.Row(24).substr(0, 17), "RESET: no_printer");
}

TEST_F(VornPortsTest, PassThroughRemapsAndAFailedSerialWriteStartsThePortsAgain)
{
    ports.charsets[0] = {8};
    ports.charsets[1] = {8};
    t.m_cfg.remappassthru = true;
    t.m_cfg.serialIn = true;
    Start();
    t.PrintInit(1);
    t.SerialInit(3, 1);
    ASSERT_EQ(t.m_serialPort, 1u);
    // The session's host set is EBCDIC (9): "AB" arrives as C1 C2 and reaches the printer as Latin-1.
    Host(std::string("$") + L("c9"));
    t.m_cfg.charset = 9;
    Host(std::string("$") + L("c1"));
    Host(std::string(">") + N(0) + N(1) + N(2) + "\xC1\xC2");
    EXPECT_EQ((ports.written[{0, 1}]), "AB\r");
    // Job definitions are checked: too many pages, a page past the count.
    Host(std::string("j") + N(1) + N(17) + std::string(17, N(0)));
    EXPECT_TRUE(t.IsFatalShown());
    EXPECT_NE(t.log.find("bad job 1, too many pages (17)"), std::string::npos) << t.log;

    // A write through the open input handle fails: both ports start again after a pause.
    VornMemoryTerminal u;
    u.m_portLink = &ports;
    u.m_cfg.serialIn = true;
    ASSERT_TRUE(u.StartLikeTheSession());
    u.RunHost();
    u.PrintInit(1);
    u.SerialInit(3, 1);
    ports.failWrites = true;
    u.Host(std::string(">") + N(1) + N(0) + L("x"));
    u.RunHost();
    EXPECT_EQ(ports.sleeps, (std::vector<uint32_t>{2000}));
    EXPECT_NE(u.log.find("failed! couldn't write x"), std::string::npos) << u.log;
    EXPECT_EQ(u.m_serialPort, 1u) << "set up again";
    EXPECT_EQ(u.m_printerPort, 1u);
    u.SerialDeInit();
    t.SerialDeInit();
}

} // namespace
