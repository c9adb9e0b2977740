/*
 * Hands a tab page's dialog messages to the page's virtual methods and ties the pages to the
 * configuration store: constructing one initialises the store, OK commits it and Cancel rolls it
 * back.
 */
#include "controlpanel/PageBase.h"

#include <commctrl.h>

#include "controlpanel/CplApplet.h"
#include "controlpanel/CplStore.h"

PageBase::PageBase()
{
    CplStore::Init();
}

BOOL PageBase::OnOK()
{
    return CplStore::Commit() == OSL_OK;
}

INT_PTR PageBase::OnCommand(int, int, HWND)
{
    return 0;
}

INT_PTR PageBase::OnNotify(NMHDR*)
{
    return 0;
}

INT_PTR PageBase::DialogProc(PageBase* page, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY:
        return page->OnNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_INITDIALOG:
        // Set before OnInitDialog runs, because an override such as the one in PortsPage looks up
        // its controls through m_window.
        page->m_window = window;
        // Posted, not sent, so that the close is handled only after this message has returned.
        if (!page->OnInitDialog()) PostMessageW(window, WM_CLOSE, 0, 0);
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            // The sheet reads the answer: non-zero lets the apply go through.
            return page->OnOK() ? 1 : 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            // Nothing edited in this run may reach the registry with a later commit.
            CplStore::Rollback();
            return 1;
        }
        return page->OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    default:
        return 0;
    }
}

bool CplConfirm(HWND owner, UINT textId, UINT titleId)
{
    // Zeroed, so a text that cannot be loaded shows as empty.
    wchar_t text[261] = {}, title[261] = {};
    LoadStringW(CplInstance(), textId, text, 261);
    LoadStringW(CplInstance(), titleId, title, 261);
    return MessageBoxW(owner, text, title, MB_OKCANCEL) == IDOK;
}

void CplInitTreeControls()
{
    INITCOMMONCONTROLSEX init = {sizeof init, ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
}
