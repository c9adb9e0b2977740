// The exports of OlvarenCpl.cpl: the control-panel entry, the tab provider, the pages' dialog procedures and
// the library entry point.
#include <windows.h>

#include <cstdint>

#include "controlpanel/AppsPage.h"
#include "controlpanel/CplApplet.h"
#include "controlpanel/PortsPage.h"
#include "controlpanel/SystemPage.h"

#define CPL_EXPORT extern "C" __declspec(dllexport)

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        CplSetInstance(instance);
    }
    return TRUE;
}

CPL_EXPORT LONG WINAPI CPlApplet(HWND host, UINT message, LPARAM parameter1, LPARAM parameter2)
{
    return CplAppletMessage(host, message, parameter1, parameter2);
}

CPL_EXPORT uint32_t WINAPI CplTab_GetTab(uint32_t appletIndex, uint32_t tabIndex, CplTab* outTab, DWORD* outClasses)
{
    return CplGetTab(appletIndex, tabIndex, outTab, outClasses);
}

// The page objects live from the first message of their procedure until the library is unloaded.
CPL_EXPORT INT_PTR WINAPI DialogProcAppsPage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    static AppsPage page;
    return PageBase::DialogProc(&page, window, message, wParam, lParam);
}

CPL_EXPORT INT_PTR WINAPI DialogProcPortsPage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    static PortsPage page;
    return PageBase::DialogProc(&page, window, message, wParam, lParam);
}

CPL_EXPORT INT_PTR WINAPI DialogProcSystemPage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    static SystemPage page;
    return SystemPage::DialogProc(&page, window, message, wParam, lParam);
}

CPL_EXPORT INT_PTR WINAPI DialogProcTranslationsPage(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

CPL_EXPORT HRESULT WINAPI DllRegisterServer()
{
    return 0;
}
