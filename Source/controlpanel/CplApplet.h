// The applet entry of OlvarenCpl: the applet and tab tables, the applet's answers to the control-panel host,
// and the property sheet with its built-in and registry-added tabs.
#pragma once

#include <windows.h>

#include <cstdint>

// One tab (eight 32-bit words).
struct CplTab {
    uint32_t titleId;
    uint32_t portraitDialogId;
    uint32_t landscapeDialogId;
    const wchar_t* dialogProcName;
    const uint32_t* boldControlIds;
    uint32_t boldControlCount;
    uint32_t reserved[2];
};

struct AppletEntry {
    const wchar_t* name;
    const wchar_t* requiredExport;
    uint32_t reserved;
    uint32_t iconId;
    uint32_t nameStringId;
    uint32_t descriptionStringId;
    uint32_t captionStringId;
    uint32_t builtInTabCount;
    const CplTab* const* tabs;
};

constexpr int kMaxSheetPages = 10;
constexpr int kAppletNameMax = 32;

struct AppletSheet;

struct SheetPage {
    CplTab tab;
    HMODULE library; // null: this library
    DLGPROC dialogProc;
    HWND window;
    AppletSheet* sheet;
};

struct AppletSheet {
    wchar_t keyPath[261] = {};
    DWORD controlClasses = 0;
    LPARAM initArgument = 0;
    SheetPage pages[kMaxSheetPages] = {};
    int pageCount = 0;
    HWND firstPageWindow = nullptr;
    HFONT boldFont = nullptr;

    ~AppletSheet();
};

// The module whose resources and exports the applet uses (set by the library entry).
void CplSetInstance(HINSTANCE instance);
HINSTANCE CplInstance();

// Index 0 gives the one applet; anything else null.
const AppletEntry* CplGetApplet(int index);
// The host's messages (CPL_INIT ... CPL_NEWINQUIRE, and 100 for the applet's name).
LONG CplAppletMessage(HWND host, UINT message, LPARAM parameter1, LPARAM parameter2);
// The tab provider of this library: applet index 0, tabs 0 to 2.
uint32_t CplGetTab(uint32_t appletIndex, uint32_t tabIndex, CplTab* outTab, DWORD* outControlClasses);

// Puts the sheet's pages together (built-in, then registry tabs); -1 without an applet.
int CplCollectPages(AppletSheet* sheet, const AppletEntry* applet, int appletIndex);
// Builds and shows the sheet modally; the answer of the sheet's display, or -1 without an applet.
INT_PTR CplShowSheet(HWND host, int appletIndex, const AppletEntry* applet, int startPage);
