// The Sessions tab: the configured sessions (at most 8) under app.<n>, added, renamed, given a connection type
// and deleted here.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "controlpanel/PageBase.h"

constexpr int kMaxSessions = 8;

struct ConnectionChoice {
    UINT labelId; // 0: the label is given as text
    const wchar_t* label;
    uint32_t value;
};

class AppsPage : public PageBase {
public:
    BOOL OnInitDialog() override;
    INT_PTR OnCommand(int id, int code, HWND control) override;
    INT_PTR OnNotify(NMHDR* header) override;

    // The parameter-set number a new session of the type gets: 97-116 for ANSI, 116-135 for Vorn, else 0.
    static uint32_t AllocateParameterSet(uint32_t type);
    // The icon index of an application type in the list's image list, -1 for none.
    static int IconIndexOf(uint32_t type);

private:
    void Add();
    void Edit();
    void Delete();
    void DeleteAll();
    void UpdateButtons();
    int InsertItem(int session, const char* name, uint32_t type);
    static INT_PTR CALLBACK AddProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK EditProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_list = nullptr;
    HIMAGELIST m_images = nullptr;
    bool m_used[kMaxSessions] = {};
    int m_editSession = 0; // session number of the open Edit dialog
};

// Set by the System page's Clean All; the Sessions page empties its list when it becomes active next.
extern bool g_cleanAllFlag;
