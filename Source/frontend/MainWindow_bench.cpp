// Time from starting the program to its main window shown, warm (the Wine server running, the files cached):
// one start to warm up, then each start measured from CreateProcess until the main window of that process is
// visible, and the program closed again before the next. Run with OLVAREN_DISPLAY=1 tools/wine-run.sh.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

HWND MainWindowOf(DWORD pid)
{
    for (HWND w = FindWindowExW(nullptr, nullptr, L"Olvaren.Display", nullptr); w;
         w = FindWindowExW(nullptr, w, L"Olvaren.Display", nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid && IsWindowVisible(w))
            return w;
    }
    return nullptr;
}

// Milliseconds to the shown window, or a negative figure when the start failed.
double StartOnce(const std::wstring& program)
{
    LARGE_INTEGER frequency, start, shown;
    QueryPerformanceFrequency(&frequency);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::wstring command = L"\"" + program + L"\"";
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    HWND window = nullptr;
    for (int i = 0; i < 30000 && !(window = MainWindowOf(pi.dwProcessId)); ++i) {
        if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0)
            break;
    }
    QueryPerformanceCounter(&shown);
    double ms = window ? 1000.0 * static_cast<double>(shown.QuadPart - start.QuadPart) / frequency.QuadPart : -2;
    if (window)
        PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self, n);
    dir = dir.substr(0, dir.find_last_of(L"\\/") + 1);
    const std::wstring program = dir + L"..\\Olvaren.exe";

    if (StartOnce(program) < 0) {
        std::printf("start to main window: the program did not show its window\n");
        return 1;
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = StartOnce(program);
        if (ms < 0) {
            std::printf("start to main window: run %d failed\n", i + 1);
            return 1;
        }
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("start to main window shown (warm), %d runs: min %.1f ms, median %.1f ms, max %.1f ms\n", runs,
                times.front(), times[times.size() / 2], times.back());
    return 0;
}
