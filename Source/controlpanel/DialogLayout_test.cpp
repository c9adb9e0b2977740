/*
 * Runs the layout functions on real windows: each table case creates a popup at 30,40, makes one
 * layout call on it and compares the window's new place and size as text. As the start lies off
 * the origin, a result of 30,40 shows that the window was not moved. The last test goes through
 * the message entry point instead and needs a desktop with a readable work area and no input
 * panel.
 */
#include "controlpanel/DialogLayout.h"

#include <gtest/gtest.h>

using DialogLayout::Box;

namespace {

// A plain top-level window of a given size, placed away from the origin.
class LayoutWindow {
public:
    LayoutWindow(int width, int height)
    {
        m_window = CreateWindowExW(0, L"STATIC", L"layout", WS_POPUP, 30, 40, width, height, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    }
    ~LayoutWindow() { DestroyWindow(m_window); }
    HWND Get() const { return m_window; }
    Box Now() const
    {
        Box box{};
        DialogLayout::GetWindowBox(m_window, &box);
        return box;
    }

private:
    HWND m_window;
};

// A single string such as 30,40 200x100 lets a failed check show all four values.
std::string Text(const Box& b)
{
    return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
           std::to_string(b.height);
}

TEST(DialogLayoutTest, FitToInputPanelForTheWorkArea)
{
    struct Case {
        const char* what;
        int width, height;
        Box work;
        bool on;
        int panelHeight;
        bool rotated;
        const char* expected;
    };
    // The panel's height comes off the work area's: 294 - 80 = 214 in portrait. A sheet 294 high
    // is cut to that, while one 100 high already fits and keeps even its place unless rotated is
    // set.
    const Box portrait{0, 0, 240, 294}, landscape{0, 0, 320, 214};
    for (const Case& c : {
             Case{"portrait, panel off: to the origin, same size", 240, 294, portrait, false, 0, false, "0,0 240x294"},
             Case{"portrait, panel on: less the panel", 240, 294, portrait, true, 80, false, "0,0 240x214"},
             Case{"portrait, panel on, short sheet stays", 200, 100, portrait, true, 80, false, "30,40 200x100"},
             Case{"rotated: fills the work area", 200, 100, landscape, false, 0, true, "0,0 320x214"},
             Case{"rotated, panel on in portrait", 200, 100, portrait, true, 80, true, "0,0 240x214"},
             Case{"landscape, panel on, not rotated: kept", 200, 100, landscape, true, 80, false, "30,40 200x100"},
             Case{"no work area: nothing changes", 200, 100, Box{0, 0, 0, 0}, false, 0, true, "30,40 200x100"},
         }) {
        SCOPED_TRACE(c.what);
        LayoutWindow w(c.width, c.height);
        ASSERT_NE(w.Get(), nullptr);
        DialogLayout::FitToInputPanel(w.Get(), c.on, Box{0, 0, 240, c.panelHeight}, c.work, c.rotated);
        EXPECT_EQ(Text(w.Now()), c.expected);
    }
}

TEST(DialogLayoutTest, CentreInWorkAreaIgnoresTheAreasOrigin)
{
    struct Case {
        int width, height;
        Box work;
        const char* expected;
    };
    // Half the free space goes before the window: (300 - 100) / 2 = 100. An odd rest is rounded
    // down, (300 - 101) / 2 = 99, and a window larger than the area goes to 0 instead of a
    // negative place.
    for (const Case& c : {Case{100, 50, Box{0, 0, 300, 250}, "100,100 100x50"},
                          Case{100, 50, Box{500, 500, 300, 250}, "100,100 100x50"},
                          Case{400, 300, Box{0, 0, 300, 250}, "0,0 400x300"}, Case{101, 51, Box{0, 0, 300, 250}, "99,99 101x51"}}) {
        LayoutWindow w(c.width, c.height);
        DialogLayout::CentreInWorkArea(w.Get(), c.work);
        EXPECT_EQ(Text(w.Now()), c.expected);
    }
}

TEST(DialogLayoutTest, WithoutAnInputPanelActivationChangesNothing)
{
    // The desktop has no input panel: activating the sheet cannot read one, and only a rotation acts.
    bool on = true;
    Box panel{};
    EXPECT_FALSE(DialogLayout::GetInputPanelState(0, 0, &on, &panel));
    LayoutWindow w(200, 100);
    EXPECT_FALSE(DialogLayout::LayoutOnMessage(w.Get(), WM_ACTIVATE, WA_ACTIVE, 0));
    EXPECT_FALSE(DialogLayout::LayoutOnMessage(w.Get(), WM_SETTINGCHANGE, 224, 0));
    EXPECT_EQ(Text(w.Now()), "30,40 200x100");
    Box work{};
    bool readable = false;
    DialogLayout::GetWorkArea(&work, &readable);
    ASSERT_TRUE(readable);
    // The same message with 224 left the window alone; with 0x3002 it must take the work area's
    // size, placed at 0,0 wherever that area begins.
    EXPECT_TRUE(DialogLayout::LayoutOnMessage(w.Get(), WM_SETTINGCHANGE, 0x3002, 0));
    EXPECT_EQ(Text(w.Now()), Text(Box{0, 0, work.width, work.height}));
}

} // namespace
