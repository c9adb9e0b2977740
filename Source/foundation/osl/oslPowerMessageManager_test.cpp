/*
 * Checks the life of the single power manager and its one receiver slot: refusals without a
 * manager, refusal of a second receiver, and release of the slot by Unregister, Destroy or the
 * receiver's destructor. Counter stands in for the real receiver and shows whether a notice
 * reached it. A separate last test covers the back light stub.
 */
#include "foundation/osl/oslBackLight.h"
#include "foundation/osl/oslPowerMessageManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
struct Counter : oslPowerMessageManager::Receiver {
    oslStatus Resume() override
    {
        ++resumes;
        return OSL_OK;
    }
    int resumes = 0;
};

class PowerTest : public ::testing::Test {
protected:
    // The manager is global to the process. A test that an ASSERT ends early would otherwise leave
    // it behind, and the next Create would answer OSL_REACHED_LIMIT. Destroy does nothing when the
    // test has already removed it.
    void TearDown() override { oslPowerMessageManager::Destroy(); }
};
}  // namespace

TEST_F(PowerTest, NotifyResumeNeedsAManager)
{
    EXPECT_EQ(OSL_SERVICE_UNAVAILABLE, oslPowerMessageManager::NotifyResume());
    ASSERT_EQ(OSL_OK, oslPowerMessageManager::Create());
    EXPECT_EQ(OSL_REACHED_LIMIT, oslPowerMessageManager::Create());
    EXPECT_EQ(OSL_OK, oslPowerMessageManager::NotifyResume()) << "no receiver: nobody is called";
    oslPowerMessageManager::Destroy();
    EXPECT_EQ(OSL_SERVICE_UNAVAILABLE, oslPowerMessageManager::NotifyResume());
}

TEST_F(PowerTest, OneReceiverAtATime)
{
    Counter first, second;
    EXPECT_EQ(OSL_SERVICE_UNAVAILABLE, first.Register()) << "no manager yet";
    ASSERT_EQ(OSL_OK, oslPowerMessageManager::Create());
    EXPECT_EQ(OSL_SERVICE_UNAVAILABLE, first.Unregister()) << "not registered";
    ASSERT_EQ(OSL_OK, first.Register());
    EXPECT_EQ(OSL_REACHED_LIMIT, first.Register());
    EXPECT_EQ(OSL_REACHED_LIMIT, second.Register());
    EXPECT_EQ(OSL_OK, oslPowerMessageManager::NotifyResume());
    EXPECT_EQ(1, first.resumes);
    EXPECT_EQ(0, second.resumes);
    EXPECT_EQ(OSL_OK, first.Unregister());
    EXPECT_EQ(OSL_OK, second.Register());
    oslPowerMessageManager::NotifyResume();
    EXPECT_EQ(1, second.resumes);
    // Destroyed while second is still registered, so its later destructor must find no manager
    // pointer to follow.
    oslPowerMessageManager::Destroy();
    EXPECT_FALSE(second.IsRegistered()) << "Destroy unregisters the receiver";
}

TEST_F(PowerTest, DeletedReceiverLeavesManagerWithoutReceiver)
{
    ASSERT_EQ(OSL_OK, oslPowerMessageManager::Create());
    {
        // The inner scope runs the destructor with the receiver still registered; a pointer left
        // in the manager would make the next NotifyResume call a dead object.
        Counter gone;
        ASSERT_EQ(OSL_OK, gone.Register());
    }
    EXPECT_EQ(OSL_OK, oslPowerMessageManager::NotifyResume());
    Counter next;
    EXPECT_EQ(OSL_OK, next.Register()) << "the slot is free again";
    oslPowerMessageManager::NotifyResume();
    EXPECT_EQ(1, next.resumes);
}

TEST(oslBackLight, StubTurnsOnQuietly)
{
    std::unique_ptr<oslBackLight> light(oslBackLight::Create());
    ASSERT_NE(nullptr, light);
    light->TurnOn();
    // Checks the concrete class that the factory chose, not just that it returned something.
    EXPECT_NE(nullptr, dynamic_cast<BackLightStub*>(light.get()));
}
