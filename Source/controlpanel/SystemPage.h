// The System tab: the device-wide settings, and Clean All, which erases the whole stored configuration.
#pragma once

#include "controlpanel/PageBase.h"
#include "foundation/util/oslStatus.h"

class SystemPage : public PageBase {
public:
    BOOL OnInitDialog() override;
    INT_PTR OnCommand(int id, int code, HWND control) override;
    // The page's dialog procedure: notifications go to the settings tree, the rest as for every page.
    static INT_PTR DialogProc(SystemPage* page, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Resets what Default resets: every group but the audio method itself and the voice add-on's.
    static void DefaultSystemSettings();

private:
    HWND m_tree = nullptr;
};

// Empties the store's cache and its pending writes and deletes the registry tree of the store. 0, or 1 when
// the tree could not be deleted.
oslStatus EraseConfiguration();
