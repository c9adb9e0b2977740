// The presentation manager with one emulation's Vorn session in its slot, for the emulation window tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "frontend/pmgr/PmgrTestSupport.h"
#include "frontend/pmgr/PresentationMgr.h"
#include "vorn/OpenVorn.h"

namespace emuslottest {

// Starts the manager and shows the slot's session full and active, so kbrd reaches it by the program's own road.
inline void StartShownInSlot(int32_t slot, PresentationMgr*& mgr, OpenVorn*& vorn)
{
    oslStatus status = OSL_ERROR;
    mgr = PresentationMgr::GetInstance(&status);
    ASSERT_NE(mgr, nullptr);
    ASSERT_EQ(mgr->Start(), OSL_OK);
    ASSERT_TRUE(pmgrtest::WaitFor(
        [&] { return (vorn = dynamic_cast<OpenVorn*>(mgr->GetSlotObject(slot))) != nullptr; }, 20000));
    ASSERT_TRUE(vorn->WaitForWindow(10000));
    ASSERT_EQ(mgr->ShowSessionFull(slot), OSL_OK);
    ASSERT_TRUE(pmgrtest::WaitFor([&] { return mgr->GetActiveSession() == slot; }, 20000));
}

// Ends and deletes the manager with its sessions, when it was started.
inline void EndManager(PresentationMgr*& mgr, OpenVorn*& vorn)
{
    if (mgr) {
        EXPECT_EQ(mgr->End(), OSL_OK);
        delete mgr;
        mgr = nullptr;
        vorn = nullptr;
    }
}

}  // namespace emuslottest
