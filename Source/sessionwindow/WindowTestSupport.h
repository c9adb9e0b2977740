// Helpers of the session-window tests: a top-level window that stands in for the main window, a session that
// records what reaches its hooks, and captures of a window's painting through PrintWindow.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/charmap/charmapTestSupport.h"
#include "sessionwindow/OlvarenWindow.h"

namespace window_test {

// The character tables the windows use (widths, the teletype's charset 0). Once per program.
inline void StartCharacterTables()
{
    static std::once_flag once;
    std::call_once(once, [] { charmap_test::Restart(charmap_test::ShippedFile()); });
}

// A visible top-level window served by a thread of its own, made the parent of new session windows.
class ParentWindow {
public:
    explicit ParentWindow(int width = 800, int height = 600)
    {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([this, width, height, ready] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"OlvarenTestParent";
            RegisterClassW(&wc);
            RECT r{0, 0, width, height};
            AdjustWindowRect(&r, WS_POPUP, FALSE);
            m_window = CreateWindowExW(0, wc.lpszClassName, L"Olvaren window test", WS_POPUP | WS_VISIBLE, 0, 0,
                                       r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
            m_threadId = GetCurrentThreadId();
            SetEvent(ready);
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (IsWindow(m_window))
                DestroyWindow(m_window);
        });
        WaitForSingleObject(ready, 10000);
        CloseHandle(ready);
        OlvarenWindow::SetParentWindow(m_window);
    }
    ~ParentWindow()
    {
        OlvarenWindow::SetParentWindow(nullptr);
        PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }
    HWND Handle() const { return m_window; }

private:
    std::thread m_thread;
    HWND m_window = nullptr;
    DWORD m_threadId = 0;
};

// A session that records the input its window hands it; its window is made with the services given (null: the
// built-in ones).
class RecordingSession : public OlvarenWindow {
public:
    RecordingSession(oslStatus* status, uint32_t slot, const char* name, SessionWindowServices* services = nullptr)
        : OlvarenWindow(status, slot, name, services)
    {
    }
    void KeyReceiver(uint16_t key) override
    {
        std::lock_guard<std::mutex> guard(lock);
        keys.push_back(key);
    }
    void TouchReceiver(uint32_t row, uint32_t col) override
    {
        std::lock_guard<std::mutex> guard(lock);
        touches.push_back({row, col});
    }
    void SaveVisibleRowCol(uint32_t rows, uint32_t cols) override { saves.fetch_add(1); }
    std::vector<uint16_t> Keys()
    {
        std::lock_guard<std::mutex> guard(lock);
        return keys;
    }
    std::vector<std::pair<uint32_t, uint32_t>> Touches()
    {
        std::lock_guard<std::mutex> guard(lock);
        return touches;
    }
    std::atomic<int> saves{0};

private:
    std::mutex lock;
    std::vector<uint16_t> keys;
    std::vector<std::pair<uint32_t, uint32_t>> touches;
};

// The session's own thread: enables messages and runs the loop until a shutdown.
class SessionThread {
public:
    explicit SessionThread(OlvarenWindow* window) : m_window(window)
    {
        m_window->EnableMessages();
        m_thread = std::thread([this] { m_window->RunMessageLoop(); });
    }
    ~SessionThread()
    {
        m_window->RequestShutdown();
        m_thread.join();
    }

private:
    OlvarenWindow* m_window;
    std::thread m_thread;
};

// Waits until the window exists and its fonts are fitted.
inline bool WaitForFonts(OlvarenWindow& window, uint32_t timeoutMs = 10000)
{
    if (!window.WaitForWindow(timeoutMs))
        return false;
    for (uint32_t waited = 0; waited < timeoutMs; waited += 10) {
        window.SyncWithWindowThread();
        if (window.HasFonts())
            return true;
        Sleep(10);
    }
    return false;
}

// A 32-bit picture of the window's client area, painted by the window itself through PrintWindow.
class Capture {
public:
    explicit Capture(OlvarenWindow& window)
    {
        HWND hwnd = static_cast<HWND>(window.GetWindowHandle());
        RECT r{};
        GetClientRect(hwnd, &r);
        m_width = r.right;
        m_height = r.bottom;
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = m_width;
        info.bmiHeader.biHeight = -m_height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, bitmap);
        PrintWindow(hwnd, memory, PW_CLIENTONLY);
        GdiFlush();
        m_pixels.assign(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + m_width * m_height);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }
    // The pixel as a colour 0x00BBGGRR.
    uint32_t At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return 0xFFFFFFFF;
        const uint32_t p = m_pixels[static_cast<size_t>(y) * m_width + x];
        return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
    // How many pixels of the rectangle have the colour.
    int Count(int x0, int y0, int x1, int y1, uint32_t colour) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += At(x, y) == colour;
        return n;
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    int m_width = 0, m_height = 0;
    std::vector<uint32_t> m_pixels;
};

inline std::vector<PaintRun> RunsOfRow(OlvarenWindow& window, uint32_t row)
{
    std::vector<PaintRun> all(window.GetLastPaintRuns(nullptr, 0) + 16);
    all.resize(window.GetLastPaintRuns(all.data(), static_cast<uint32_t>(all.size())));
    std::vector<PaintRun> rows;
    for (const PaintRun& run : all)
        if (run.row == row)
            rows.push_back(run);
    return rows;
}

inline std::u16string Text(const char* ascii)
{
    std::u16string s;
    for (; *ascii; ++ascii)
        s.push_back(static_cast<char16_t>(static_cast<unsigned char>(*ascii)));
    return s;
}

}  // namespace window_test
