// Size and place of the applet's sheet for the screen's work area and the input panel: once when the sheet
// opens, and again when it is activated, when the input panel changes and when the screen rotates.
#pragma once

#include <windows.h>

namespace DialogLayout {

struct Box {
    int x, y, width, height;
};

bool IsLandscape();
void LayoutDialogInitial(HWND sheet);
void LayoutDialogOnMessage(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam);

// The inner operations, open for the tests.
bool GetWorkArea(Box* out, bool* readable = nullptr);
bool GetWindowBox(HWND window, Box* out);
bool GetInputPanelState(UINT message, WPARAM wParam, bool* on, Box* panel);
void CentreInWorkArea(HWND window, const Box& work);
void SizeToWorkArea(HWND window);
void FitToInputPanel(HWND window, bool on, const Box& panel, const Box& work, bool rotated);
bool LayoutOnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace DialogLayout
