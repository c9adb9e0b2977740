// The one UDP link of the 802.ZV stack: built once, also when several threads ask for it at once.
#include "connections/zv/Cell802Socket.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/config/cfgStore.h"

namespace {

TEST(Cell802UDPSocket, ThreadsAskingAtOnceGetTheOneLink)
{
    ASSERT_EQ(cfg_init(), OSL_OK);
    std::vector<Cell802UDPSocket*> got(8, nullptr);
    std::vector<std::thread> askers;
    for (size_t i = 0; i < got.size(); ++i)
        askers.emplace_back([&got, i] { got[i] = Cell802UDPSocket::GetInstance(); });
    for (std::thread& t : askers)
        t.join();
    ASSERT_NE(got[0], nullptr);
    for (Cell802UDPSocket* s : got)
        EXPECT_EQ(s, got[0]);
    EXPECT_EQ(Cell802UDPSocket::GetInstance(), got[0]);
}

}  // namespace
