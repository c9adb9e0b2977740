// Starting Unix commands from a test program leaves every handle of the program as it was. The thread handle
// Wine hands back for a Unix program is whatever its stack held there, often the number of a live handle of
// the caller's: a helper that closed it closed that handle under its owner (the event of a contended lock, whose
// waiters then failed with "Invalid argument"; a thread's handle, whose join then failed at once and let its
// owner free memory the thread still used).
#include "foundation/osl/UnixCommandTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Leaves the handle's number in the stack below the caller, where the next calls' frames will lie.
__attribute__((noinline)) void LeaveOnTheStack(HANDLE handle)
{
    volatile HANDLE fill[4096];
    for (volatile HANDLE& slot : fill)
        slot = handle;
}

}  // namespace

TEST(UnixCommand, StartingACommandClosesNoHandleOfTheProgram)
{
    char mark[96];
    std::snprintf(mark, sizeof mark, "/tmp/olv-unixcommand-%lu", GetCurrentProcessId());
    std::string markDos = std::string("Z:") + mark;
    for (char& c : markDos)
        if (c == '/')
            c = '\\';
    for (int round = 0; round < 3; ++round) {
        DeleteFileA(markDos.c_str());
        HANDLE live = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        ASSERT_NE(live, nullptr);
        LeaveOnTheStack(live);
        ASSERT_TRUE(osltest::StartUnixCommand("/bin/sh -c \": > " + std::string(mark) + "\"")) << round;
        EXPECT_EQ(WaitForSingleObject(live, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "the event was closed";
        CloseHandle(live);
        for (int waited = 0; waited < 30000 && GetFileAttributesA(markDos.c_str()) == INVALID_FILE_ATTRIBUTES;
             waited += 10)
            Sleep(10);
        EXPECT_NE(GetFileAttributesA(markDos.c_str()), INVALID_FILE_ATTRIBUTES) << "the command ran";
    }
    DeleteFileA(markDos.c_str());
}
