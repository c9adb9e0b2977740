// Program entry. The main window and the sessions are not part of this build yet: the program takes the
// single-instance mutex, checks for its data file, starts the services in their fixed order and runs the
// thread's message loop until it is asked to quit (a close or Ctrl+C from a console, or the system ending the
// session); then it stops the services in reverse order.
#include <windows.h>

#include "foundation/charmap/DataFile.h"
#include "foundation/osl/oslPowerMessageManager.h"
#include "frontend/Startup.h"

namespace {

DWORD g_mainThreadId = 0;

BOOL WINAPI OnConsoleControl(DWORD)
{
    PostThreadMessageW(g_mainThreadId, WM_QUIT, 0, 0);
    return TRUE;
}

bool DataFilePresent()
{
    char path[MAX_PATH];
    if (!DataFile_DefaultPath(path, sizeof path))
        return false;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    HANDLE instanceMutex = CreateMutexW(nullptr, TRUE, L"Open Olvaren Instance Mutex");
    const DWORD error = GetLastError();
    if (!instanceMutex)
        return static_cast<int>(error);
    if (error != 0) {
        HWND running = FindWindowW(L"Olvaren.Display", L"Orrim Olvaren");
        if (running)
            SetForegroundWindow(running);
        CloseHandle(instanceMutex);
        return static_cast<int>(error);
    }
    if (!DataFilePresent()) {
        MessageBoxW(nullptr,
                    L"Could not find KovData.bin!\r\n\r\nAn essential program file is missing.  Please reinstall "
                    L"Olvaren or contact Orrim Customer Support.",
                    nullptr, MB_ICONERROR);
        CloseHandle(instanceMutex);
        return 0;
    }

    g_mainThreadId = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue exists from here on
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);

    oslPowerMessageManager::Create();
    CreateTasks();

    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    StopTasks();
    oslPowerMessageManager::Destroy();
    ReleaseConsoleTask();
    CloseHandle(instanceMutex);
    return static_cast<int>(msg.wParam);
}
