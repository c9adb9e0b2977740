// The fixture of the session-window tests that need one plain window per test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "sessionwindow/WindowTestSupport.h"

namespace window_test {

// A test with one parent window for its suite and a fresh 24 x 80 session window, fonts fitted, per test.
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartCharacterTables();
        s_parent = new ParentWindow(800, 600);
    }
    static void TearDownTestSuite()
    {
        delete s_parent;
        s_parent = nullptr;
    }
    void SetUp() override
    {
        oslStatus status = OSL_OK;
        w = std::make_unique<RecordingSession>(&status, 1, "Test");
        ASSERT_EQ(status, OSL_OK);
        ASSERT_EQ(w->Create(24, 80), OSL_OK);
        ASSERT_EQ(w->SetVisibleRowCol(24, 80), OSL_OK);
        ASSERT_TRUE(WaitForFonts(*w));
    }
    static inline ParentWindow* s_parent = nullptr;
    std::unique_ptr<RecordingSession> w;
};

}  // namespace window_test
