#include "connections/zv/Cell802ReTx.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Timeouts for retry counts 0 to 10 while no acknowledgement updates the estimate.
TEST(Cell802ReTx, BackOffTablesPerLink)
{
    struct Case {
        const char* link;
        uint32_t start;
        std::vector<uint32_t> timeouts;
    };
    const Case cases[] = {
        {"driver", 100, {100, 100, 200, 200, 200, 400, 600, 800, 1000, 1200, 1200}},
        {"udp", 100, {100, 100, 100, 100, 200, 400, 800, 1600, 3200, 5000, 5000}},
        {"udp", 1000, {1000, 1000, 1000, 1000, 2000, 4000, 5000, 5000, 5000, 5000, 5000}},
        {"driver", 0, {50, 50, 100, 100, 100, 200, 300, 400, 500, 600, 600}},  // the minimum holds
    };
    for (const Case& c : cases) {
        Cell802ReTx_802ZV ndis;
        Cell802ReTx_UDPZV udp;
        Cell802ReTx& e = std::string(c.link) == "udp" ? static_cast<Cell802ReTx&>(udp) : ndis;
        e.Reset(c.start);
        for (size_t retry = 0; retry < c.timeouts.size(); ++retry)
            EXPECT_EQ(e.Timeout(static_cast<uint8_t>(retry)), c.timeouts[retry])
                << c.link << " start " << c.start << " retry " << retry;
        EXPECT_EQ(e.Timeout(200), c.timeouts.back()) << "the back-off stays at the table's last value";
    }
}

TEST(Cell802ReTx, UpdatesFollowTheSamples)
{
    struct Step {
        uint16_t rtt;
        bool retried;
        uint16_t srtt, rttvar, last;
        uint32_t timeout0;
    };
    struct Case {
        uint32_t start;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // 180 ms from srtt 100: err 80, srtt 110, rttvar 20; timeout (110 + 80) x 1.
        {100, {{180, false, 110, 20, 180, 190}}},
        // After a repeat the sample is 2 x rttvar + srtt: nothing moves while rttvar is 0, srtt grows after.
        {100, {{0, true, 100, 0, 100, 100}}},
        {100, {{180, false, 110, 20, 180, 190}, {0, true, 115, 25, 150, 215}}},
        // A faster link: srtt falls, never below 50 ms; rttvar moves a quarter of the way.
        {100, {{10, false, 88, 22, 10, 176}, {10, false, 78, 36, 10, 222}, {10, false, 69, 44, 10, 245}}},
        {60, {{0, false, 52, 15, 0, 112}, {0, false, 50, 24, 0, 146}}},
    };
    for (const Case& c : cases) {
        Cell802ReTx_802ZV e;
        e.Reset(c.start);
        int n = 0;
        for (const Step& s : c.steps) {
            e.Update(s.rtt, s.retried);
            EXPECT_EQ(e.Srtt(), s.srtt) << "start " << c.start << " step " << n;
            EXPECT_EQ(e.RttVar(), s.rttvar) << "start " << c.start << " step " << n;
            EXPECT_EQ(e.LastSample(), s.last) << "start " << c.start << " step " << n;
            EXPECT_EQ(e.Timeout(0), s.timeout0) << "start " << c.start << " step " << n;
            ++n;
        }
    }
}

TEST(Cell802ReTx, CapsAtFiveSeconds)
{
    Cell802ReTx_UDPZV e;
    e.Reset(1000);
    // Drive rttvar up to 500: big samples after a 1000 ms start.
    for (int i = 0; i < 40 && e.RttVar() < 500; ++i)
        e.Update(static_cast<uint16_t>(e.Srtt() + 2000), false);
    ASSERT_GE(e.RttVar(), 500);
    EXPECT_EQ(e.Timeout(6), 5000u);
    EXPECT_EQ(e.Timeout(0), std::min<uint32_t>(5000, e.Srtt() + 4u * e.RttVar()));
}

}  // namespace
