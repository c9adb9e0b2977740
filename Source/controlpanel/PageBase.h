// The tab pages' common interface: the page's window, its initialisation, OK (which commits every pending
// change of the configuration store), commands and notifications.
#pragma once

#include <windows.h>

class PageBase {
public:
    PageBase();
    virtual ~PageBase() = default;
    virtual BOOL OnInitDialog() = 0;
    virtual BOOL OnOK();
    virtual INT_PTR OnCommand(int id, int code, HWND control);
    virtual INT_PTR OnNotify(NMHDR* header);

    static INT_PTR DialogProc(PageBase* page, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    HWND m_window = nullptr;
};

// Asks "This will default this parameter group." (or the Clean All question); true for OK.
bool CplConfirm(HWND owner, UINT textId, UINT titleId);
// Common controls for list and tree views.
void CplInitTreeControls();
