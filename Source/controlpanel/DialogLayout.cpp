/*
 * Sizes and places dialogs to suit the work area and the on-screen input panel.
 * LayoutDialogInitial fits the size first and then forces one layout pass; later window messages
 * enter through LayoutDialogOnMessage. Both reach LayoutOnMessage, which resizes in portrait and
 * after a rotation, and otherwise centres the window in the space left. Nothing is remembered
 * between calls: work area, window and panel are read afresh.
 */
#include "controlpanel/DialogLayout.h"

#include <algorithm>

#include "controlpanel/CplPlatform.h"

namespace DialogLayout {

namespace {

constexpr UINT kSipSettingChange = 224; // wParam of WM_SETTINGCHANGE when the input panel changed
constexpr WPARAM kRotationReset = 0x3002; // wParam of WM_SETTINGCHANGE after a screen rotation

void MoveTo(HWND window, int x, int y, int width, int height)
{
    SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// Returns whether the area is landscape, not whether the read worked; readable tells a failure
// from portrait. A square area counts as portrait.
bool GetWorkArea(Box* out, bool* readable)
{
    RECT r;
    const bool ok = SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0) != FALSE;
    if (readable) *readable = ok;
    if (!ok) {
        *out = Box{0, 0, 0, 0};
        return false;
    }
    *out = Box{r.left, r.top, r.right - r.left, r.bottom - r.top};
    return out->width > out->height;
}

bool IsLandscape()
{
    Box work;
    return GetWorkArea(&work);
}

bool GetWindowBox(HWND window, Box* out)
{
    RECT r;
    if (!GetWindowRect(window, &r)) return false;
    *out = Box{r.left, r.top, r.right - r.left, r.bottom - r.top};
    return true;
}

// Message 0 forces a query. On false the outputs are untouched, and panel is written only when the
// input panel is on.
bool GetInputPanelState(UINT message, WPARAM wParam, bool* on, Box* panel)
{
    const bool query = message == 0 || (message == WM_ACTIVATE && LOWORD(wParam) != 0) ||
                       (message == WM_SETTINGCHANGE && wParam == kSipSettingChange);
    if (!query) return false;
    CplPlatform::SipInfo info;
    if (!CplPlatform::SipGetInfo(&info)) return false;
    *on = (info.fdwFlags & 1) != 0;
    if (*on) {
        const RECT& r = info.rcSipRect;
        *panel = Box{r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    return true;
}

void CentreInWorkArea(HWND window, const Box& work)
{
    Box box;
    if (!GetWindowBox(window, &box)) return;
    // A window larger than the area would get a negative position; 0 keeps its top left corner in
    // view.
    const int x = std::max((work.width - box.width) / 2, 0);
    const int y = std::max((work.height - box.height) / 2, 0);
    if (x != box.x || y != box.y) SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SizeToWorkArea(HWND window)
{
    Box work, box;
    bool readable;
    const bool landscape = GetWorkArea(&work, &readable);
    if (!readable || !GetWindowBox(window, &box)) return;
    int width = box.width, height = box.height;
    if (landscape) {
        height = std::min(box.height, work.height);
    } else {
        // Portrait fills the area unless it exceeds the window by 10 percent or more: with a width
        // of 240, a window of 220 is widened (242 is more than 240), one of 200 is not.
        if (work.width < box.width * 110 / 100) width = work.width;
        if (work.height < box.height * 110 / 100) height = work.height;
    }
    MoveTo(window, box.x, box.y, width, height);
}

void FitToInputPanel(HWND window, bool on, const Box& panel, const Box& work, bool rotated)
{
    Box box;
    if ((work.width == 0 && work.height == 0) || !GetWindowBox(window, &box)) return; // no work area read
    const bool landscape = work.width > work.height;
    bool fromWork = false;
    int height = box.height;
    if (on && landscape) {
        if (rotated) height = work.height, fromWork = true;
    } else if (on) {
        const int available = work.height - panel.height;
        if (rotated || available < box.height) height = available, fromWork = true;
    } else {
        const int available = work.height;
        // With the panel gone, a window over half the work height takes all of it: at 320, a
        // height of 240 grows and 150 stays.
        if (rotated || available < 2 * box.height) height = available, fromWork = true;
    }
    int width = box.width;
    if (rotated && work.width != box.width) width = work.width, fromWork = true;
    if (fromWork) MoveTo(window, 0, 0, width, height);
    if (!on) CentreInWorkArea(window, work);
}

bool LayoutOnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    const bool rotated = message == WM_SETTINGCHANGE && wParam == kRotationReset;
    bool on = false;
    Box panel{0, 0, 0, 0};
    const bool read = GetInputPanelState(message, wParam, &on, &panel);
    if (!rotated && !read) return false;
    Box work;
    const bool landscape = GetWorkArea(&work);
    if (rotated) {
        on = false;
        // A rotation message is no panel query, so the state is asked for with message 0. If that
        // fails, the panel counts as off.
        GetInputPanelState(0, 0, &on, &panel);
        FitToInputPanel(window, on, panel, work, true);
        return true;
    }
    if (!landscape) {
        FitToInputPanel(window, on, panel, work, false);
        return true;
    }
    Box box;
    if (!GetWindowBox(window, &box)) return true;
    if (on) {
        // Uses the space above the panel if the window fits, else the space beside it. With
        // neither, the zero size makes centring choose 0,0. For example, height 240 less a panel
        // of 80 leaves 160, so a window of 150 gets y = 5.
        if (panel.height + box.height <= work.height) work.height -= panel.height;
        else if (panel.width + box.width <= work.width) work.width -= panel.width;
        else work.width = work.height = 0;
    }
    CentreInWorkArea(window, work);
    return true;
}

void LayoutDialogInitial(HWND sheet)
{
    // Must come first, because the layout pass positions the window by its new size.
    SizeToWorkArea(sheet);
    LayoutOnMessage(sheet, 0, 0, 0);
}

void LayoutDialogOnMessage(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam)
{
    LayoutOnMessage(sheet, message, wParam, lParam);
}

} // namespace DialogLayout
