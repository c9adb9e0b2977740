// The session window's own thread: the pool of window procedures, window creation, the window procedure, the
// refresh tick and the hand-over of requests from session threads.
#include "sessionwindow/OlvarenWindowInternal.h"
#include "foundation/osl/oslPlatform.h"

#include <imm.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#define MODEL_LOCK() std::lock_guard<oslRecursiveLock> modelGuard(m_modelLock)

namespace {

// The pool: ten entries, each bound to one fixed window procedure. Taking and returning an entry are each one
// step under g_poolLock; the procedures read their entry without the lock (an entry changes only before its
// window exists and after it is gone, on the window's own thread).
std::mutex g_poolLock;
std::atomic<OlvarenWindow*> g_pool[OlvarenWindow::kPoolSize];
std::atomic<HWND> g_parentOverride{nullptr};

template <int N>
LRESULT CALLBACK PoolProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    OlvarenWindow* owner = g_pool[N].load();
    if (!owner)
        return 0;
    return owner->WindowProc(window, message, wParam, lParam);
}

const WNDPROC g_poolProcs[OlvarenWindow::kPoolSize] = {
    PoolProc<0>, PoolProc<1>, PoolProc<2>, PoolProc<3>, PoolProc<4>,
    PoolProc<5>, PoolProc<6>, PoolProc<7>, PoolProc<8>, PoolProc<9>,
};

WNDPROC AllocWindowProc(OlvarenWindow* window)
{
    std::lock_guard<std::mutex> guard(g_poolLock);
    for (uint32_t i = 0; i < OlvarenWindow::kPoolSize; ++i) {
        if (!g_pool[i].load()) {
            g_pool[i].store(window);
            return g_poolProcs[i];
        }
    }
    return nullptr;
}

void FreeWindowProc(OlvarenWindow* window)
{
    std::lock_guard<std::mutex> guard(g_poolLock);
    for (uint32_t i = 0; i < OlvarenWindow::kPoolSize; ++i)
        if (g_pool[i].load() == window)
            g_pool[i].store(nullptr);
}

// The voice session number, read once by the first window message of any window (0: no session is served).
std::once_flag g_voiceOnce;
std::atomic<uint32_t> g_voiceSession{0};
// The timer after a new screen, on whose expiry the served window attaches the add-on and asks for the field.
constexpr UINT_PTR kVoiceTimer = 2;
constexpr UINT kVoiceDelayMs = 500;

// Whether the window itself is shown (its parent may be hidden for a moment, as when the main window starts).
bool ShownByItsSession(HWND window)
{
    return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

void FormatWide(uint16_t* out, size_t size, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    _vsnwprintf(reinterpret_cast<wchar_t*>(out), size - 1, format, args);
    va_end(args);
    out[size - 1] = 0;
}

}  // namespace

uint32_t OlvarenWindow::GetWindowCount()
{
    std::lock_guard<std::mutex> guard(g_poolLock);
    uint32_t n = 0;
    for (uint32_t i = 0; i < kPoolSize; ++i)
        n += g_pool[i].load() != nullptr;
    return n;
}

void OlvarenWindow::SetParentWindow(void* parent) { g_parentOverride.store(static_cast<HWND>(parent)); }

// ---- construction ----

OlvarenWindow::OlvarenWindow(oslStatus* status, uint32_t slot, const char* name, SessionWindowServices* services)
    : oslReceiver(status), m_slot(slot), m_name(nullptr),
      m_services(services ? services : &SessionWindowServices::BuiltIn())
{
    const char* text = name ? name : "";
    const size_t length = std::strlen(text);
    m_name = new (std::nothrow) char[length + 1];
    if (m_name)
        std::memcpy(m_name, text, length + 1);
    else if (status && *status == OSL_OK)
        *status = OSL_OUT_OF_MEMORY;
    m_paint = new (std::nothrow) PaintState;
    if (!m_paint && status && *status == OSL_OK)
        *status = OSL_OUT_OF_MEMORY;
    m_services->GetDesktopArea(&m_x, &m_y, &m_width, &m_height);
    HWND parent = g_parentOverride.load();
    if (parent && !m_services->MainWindow()) {
        // A parent given in place of the main window: the session area is its whole client area.
        RECT r{};
        GetClientRect(parent, &r);
        m_x = m_y = 0;
        m_width = r.right;
        m_height = r.bottom;
    }
    m_dragPanning.store(m_services->ScreenTapPanning());
    SetTeletypeCharset(0);
    m_windowReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

OlvarenWindow::~OlvarenWindow()
{
    // Normally a no-op: the session closed its window in its End or its own destructor.
    CloseWindowBeforeDestruction();
    if (m_windowReady)
        CloseHandle(static_cast<HANDLE>(m_windowReady));
    {
        MODEL_LOCK();
        FreeCellsLocked();
        FreeStatusLocked();
        ReleaseMeasurerLocked();
    }
    delete m_paint;
    delete[] m_name;
}

void OlvarenWindow::CloseWindowBeforeDestruction()
{
    while (CloseWindow() == OSL_TIMED_OUT) {
    }
}

oslStatus OlvarenWindow::CloseWindow(uint32_t boundMs)
{
    if (!m_thread)
        return OSL_OK;
    if (GetCurrentThreadId() == m_threadId)
        return OSL_SOFTWARE_ERROR;  // the window thread cannot wait for itself
    m_endWindow.store(true);
    // The thread ends its loop and destroys its window. A thread that has no queue yet (still before its
    // window) sees the flag once the window exists; one that never made a window has ended already.
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    char name[140];
    std::snprintf(name, sizeof name, "session window %u (%s)", static_cast<unsigned>(m_slot), m_name ? m_name : "");
    if (!osl_JoinThread(m_thread, boundMs, name))
        return OSL_TIMED_OUT;
    CloseHandle(static_cast<HANDLE>(m_thread));
    m_thread = nullptr;
    return OSL_OK;
}

oslStatus OlvarenWindow::Create(uint32_t rows, uint32_t cols)
{
    FormatWide(m_className, 100, L"Olvaren.%d.%hs", static_cast<int>(m_slot), m_name ? m_name : "");
    FormatWide(m_title, 100, L"%hs", m_name ? m_name : "");
    {
        MODEL_LOCK();
        if (AllocateCellsLocked(rows, cols) != OSL_OK)
            return OSL_OUT_OF_MEMORY;
        m_scrollTop = 0;
        m_scrollBottom = m_rows - 1;
    }
    if (m_thread || !m_paint)
        return OSL_ERROR;
    m_endWindow.store(false);   // a window made again after an earlier one was closed
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(&OlvarenWindow::ThreadEntry),
                                 this, 0, &id);
    if (!thread)
        return OSL_ERROR;
    m_threadId = id;
    m_thread = thread;
    return OSL_OK;
}

uint32_t __stdcall OlvarenWindow::ThreadEntry(void* self)
{
    osl_ThreadStarted("OlvarenWindow");
    return static_cast<OlvarenWindow*>(self)->WindowThreadMain();
}

namespace {
// Under Wine, a session window's thread takes no part in the input-method system. Its input-method code runs on
// every thread's first window and as the thread ends (it starts and ends COM there by itself), and with
// session windows made and ended on many threads at once it damaged the process heap now and then. On Windows
// the input method stays as it is.
void LeaveInputMethodOutUnderWine()
{
    static const bool underWine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (underWine)
        ImmDisableIME(GetCurrentThreadId());
}
}  // namespace

uint32_t OlvarenWindow::WindowThreadMain()
{
    LeaveInputMethodOutUnderWine();
    HANDLE ready = static_cast<HANDLE>(m_windowReady);
    WNDPROC proc = AllocWindowProc(this);
    if (!proc) {
        SetEvent(ready);
        return 0;
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = reinterpret_cast<const wchar_t*>(m_className);
    // A class left over from an earlier window of the same session name would still name that window's pool
    // procedure: replace it.
    UnregisterClassW(wc.lpszClassName, instance);
    if (!RegisterClassW(&wc)) {
        FreeWindowProc(this);
        SetEvent(ready);
        return 0;
    }
    HWND parent = g_parentOverride.load();
    if (!parent)
        parent = m_services->MainWindow();
    HWND window = CreateWindowExW(0, wc.lpszClassName, reinterpret_cast<const wchar_t*>(m_title),
                                  WS_CHILD | WS_CLIPSIBLINGS, m_x, m_y, m_width, m_height, parent, nullptr, instance,
                                  nullptr);
    if (!window) {
        m_window.store(nullptr);
        UnregisterClassW(wc.lpszClassName, instance);
        FreeWindowProc(this);
        SetEvent(ready);
        return 0;
    }
    EnableWindow(window, TRUE);
    UpdateWindow(window);
    OnSize();
    m_fitPending.store(true);
    DoFitFonts();
    SetEvent(ready);
    MSG msg;
    // The queue exists now: an end asked for before it did is seen here, a later one arrives as WM_QUIT.
    while (!m_endWindow.load() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The window may still exist when the loop was ended by a quit message of our own.
    if (m_window.load() && IsWindow(window))
        DestroyWindow(window);
    m_window.store(nullptr);
    UnregisterClassW(wc.lpszClassName, instance);
    FreeWindowProc(this);
    return 0;
}

bool OlvarenWindow::WaitForWindow(uint32_t timeoutMs)
{
    if (!m_windowReady)
        return false;
    WaitForSingleObject(static_cast<HANDLE>(m_windowReady), timeoutMs);
    return m_window.load() != nullptr;
}

bool OlvarenWindow::SyncWithWindowThread(uint32_t timeoutMs)
{
    HWND window = static_cast<HWND>(m_window.load());
    if (!window)
        return false;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!done)
        return false;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), done, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) ||
        !PostMessageW(window, OLV_WM_SYNC, 0, reinterpret_cast<LPARAM>(copy))) {
        if (copy)
            CloseHandle(copy);
        CloseHandle(done);
        return false;
    }
    const bool ok = WaitForSingleObject(done, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(done);
    return ok;
}

void OlvarenWindow::PostToWindow(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    HWND window = static_cast<HWND>(m_window.load());
    if (window)
        PostMessageW(window, message, wParam, lParam);
}

// ---- invalidation ----

void OlvarenWindow::InvalidateAll(bool erase)
{
    HWND window = static_cast<HWND>(m_window.load());
    if (window)
        InvalidateRect(window, nullptr, erase);
}

void OlvarenWindow::InvalidateRow(uint32_t row)
{
    HWND window = static_cast<HWND>(m_window.load());
    const int32_t h = static_cast<int32_t>(m_cellHeight.load());
    if (!window || h == 0)
        return;
    const int32_t y = (static_cast<int32_t>(row) - static_cast<int32_t>(m_viewRow.load())) * h;
    if (y >= 0 && y < static_cast<int32_t>(m_textAreaHeight.load())) {
        RECT r{0, y, static_cast<LONG>(m_clientWidth.load()), y + h};
        InvalidateRect(window, &r, FALSE);
    }
}

void OlvarenWindow::InvalidateStatusRow(uint32_t row)
{
    HWND window = static_cast<HWND>(m_window.load());
    const int32_t h = static_cast<int32_t>(m_cellHeight.load());
    if (!window || h == 0 || !m_status)
        return;
    const int32_t client = static_cast<int32_t>(m_clientHeight.load());
    const int32_t y = client - static_cast<int32_t>(m_status->rows - row) * h;
    if (y >= 0 && y < client) {
        RECT r{0, y, static_cast<LONG>(m_clientWidth.load()), y + h};
        InvalidateRect(window, &r, FALSE);
    }
}

void OlvarenWindow::RefreshStatusArea(bool blinkChanged)
{
    if (!m_status)
        return;
    for (uint32_t r = 0; r < m_status->rows; ++r) {
        if (m_status->dirty[r]) {
            InvalidateStatusRow(r);
            m_status->dirty[r] = 0;
        } else if (blinkChanged) {
            for (uint32_t c = 0; c < m_status->cols; ++c) {
                if (m_status->cell.attrs[r * m_status->cols + c] & OLV_ATTR_BLINK) {
                    InvalidateStatusRow(r);
                    break;
                }
            }
        }
    }
}

void OlvarenWindow::OnRefreshTick()
{
    bool blinkChanged = false;
    const uint32_t tick = m_refreshTicks.fetch_add(1) + 1;
    if (++m_paint->blinkCounter > 2) {
        m_paint->blinkCounter = 0;
        m_blinkChangeTick.store(tick);
        m_blinkPhase.store(m_blinkPhase.load() ? 0 : 1);
        blinkChanged = true;
    }
    HWND window = static_cast<HWND>(m_window.load());
    bool rest = false;
    {
        MODEL_LOCK();
        bool marked = false, blinking = false;
        auto blinks = [](const uint16_t* attrs, uint32_t n) {
            return std::any_of(attrs, attrs + n, [](uint16_t a) { return (a & OLV_ATTR_BLINK) != 0; });
        };
        for (uint32_t r = 0; m_cells && r < m_rows; ++r) {
            marked |= m_cells->dirty[r] != 0;
            const bool rowBlinks = blinks(m_cells->cell.attrs + r * m_cols, m_cols);
            blinking |= rowBlinks;
            if (m_cells->dirty[r]) {
                InvalidateRow(r);
                m_cells->dirty[r] = 0;
            } else if (blinkChanged && rowBlinks) {
                InvalidateRow(r);
            }
        }
        for (uint32_t r = 0; m_status && r < m_status->rows; ++r) {
            marked |= m_status->dirty[r] != 0;
            blinking |= blinks(m_status->cell.attrs + r * m_status->cols, m_status->cols);
        }
        RefreshStatusArea(blinkChanged);
        // Nothing changed and nothing blinks: the tick rests until the next mark (set under the model lock,
        // so no mark can come between the look and the rest unseen).
        if (!marked && !blinking) {
            m_refreshResting.store(true);
            rest = true;
        }
    }
    if (!window)
        return;
    if (rest) {
        KillTimer(window, 1);
        m_restSince = osl_ClockToMs(osl_Clock());
    } else {
        SetTimer(window, 1, kRefreshMs, nullptr);
    }
}

void OlvarenWindow::ResumeRefreshTick()
{
    HWND window = static_cast<HWND>(m_window.load());
    if (!window)
        return;
    m_refreshResting.store(false);
    // The next tick comes when it would have come had the tick not rested.
    const uint32_t since = osl_ClockToMs(osl_Clock()) - m_restSince;
    SetTimer(window, 1, kRefreshMs - since % kRefreshMs, nullptr);
}

// ---- size ----

void OlvarenWindow::OnSize()
{
    HWND window = static_cast<HWND>(m_window.load());
    if (!window)
        return;
    RECT r;
    GetClientRect(window, &r);
    const uint32_t height = static_cast<uint32_t>(std::max<LONG>(0, r.bottom));
    const uint32_t width = static_cast<uint32_t>(std::max<LONG>(0, r.right));
    m_clientHeight.store(height);
    m_clientWidth.store(width);
    const uint32_t statusRows = m_statusShownRows.load();
    const uint32_t ch = m_cellHeight.load(), cw = m_cellWidth.load();
    const uint32_t statusHeight = statusRows * ch;
    m_textAreaHeight.store(height > statusHeight ? height - statusHeight : 0);
    if (ch && cw) {
        const uint32_t visibleRows = height / ch;
        m_visibleCols.store(width / cw);
        m_visibleRows.store(visibleRows);
        m_visibleTextRows.store(visibleRows > statusRows ? visibleRows - statusRows : 0);
    }
}

// ---- window procedure ----

intptr_t OlvarenWindow::WindowProc(void* handle, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    HWND window = static_cast<HWND>(handle);
    std::call_once(g_voiceOnce, [this] { g_voiceSession.store(m_services->VoiceSession()); });
    const bool voiceServed = g_voiceSession.load() != 0 && g_voiceSession.load() == m_slot;
    switch (message) {
    case WM_NCCREATE:
        m_window.store(window);
        break;
    case WM_CREATE:
        SetTimer(window, 1, kRefreshMs, nullptr);
        if (!m_services->KeyboardAvailable()) {
            MessageBoxW(nullptr, L"Keyboard handler failed.", L"ERROR", MB_OK);
            return -1;
        }
        return 0;
    case WM_DESTROY:
        KillTimer(window, 1);
        KillTimer(window, kVoiceTimer);
        if (voiceServed)
            m_services->ReleaseVoice();
        DeleteFonts();
        HideCaret();
        m_window.store(nullptr);
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        m_window.store(nullptr);
        break;
    case WM_SIZE:
        OnSize();
        return 0;
    case WM_SETFOCUS:
        m_active.store(true);
        UpdateCaret();
        // A focus that arrives late (the window hidden meanwhile, or on its way out) makes no session active:
        // keys would go to a session nobody sees, or to one being deleted.
        if (!m_endWindow.load() && ShownByItsSession(window))
            m_services->SetActiveSession(static_cast<int32_t>(m_slot));
        for (uint32_t n = 1; n <= kSoftKeys; ++n) {
            uint16_t label[kSoftKeyChars + 1];
            GetSoftKeyLabel(n, label, kSoftKeyChars + 1);
            m_services->ShowSoftKeyLabel(n, label);
        }
        if (m_fontTuning.load())
            UpdateTuningText();
        ApplyScannerState();
        return 0;
    case WM_KILLFOCUS:
        m_active.store(false);
        HideCaret();
        m_services->SetBarText(nullptr);
        m_services->EnableAllScanners(true);
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_PRINTCLIENT:
        PaintInto(reinterpret_cast<HDC>(wParam), nullptr);
        return 0;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(window, &r);
        r.right += 1;
        r.bottom += 1;
        HBRUSH brush = CreateSolidBrush(GetDefaultBackgroundColour());
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        DeleteObject(brush);
        return 1;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (message == WM_SYSKEYDOWN && wParam == VK_F4) {
            HWND main = m_services->MainWindow();
            if (!main)
                main = GetParent(window);
            if (main)
                PostMessageW(main, WM_CLOSE, VK_F4, lParam);
            return 0;
        }
        if (m_services->OnKeyDown(static_cast<uint32_t>(wParam), (static_cast<uint32_t>(lParam) >> 16) & 0x7F))
            return 0;
        break;
    case WM_CHAR:
        if (m_services->OnChar(static_cast<uint16_t>(wParam)))
            return 0;
        break;
    case WM_TIMER:
        if (wParam == 1) {
            OnRefreshTick();
            return 0;
        }
        if (wParam == kVoiceTimer) {
            KillTimer(window, kVoiceTimer);
            if (voiceServed)
                m_services->AttachVoice(this, GetCursorColumnIndex(), GetCursorRowIndex());
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if ((wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == MK_LBUTTON && m_dragPanning.load())
            DragView(GET_Y_LPARAM(lParam), GET_X_LPARAM(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        if (m_active.load()) {
            PixelToCell(GET_Y_LPARAM(lParam), GET_X_LPARAM(lParam), &m_paint->pressRow, &m_paint->pressCol);
            m_paint->dragged = false;
        } else {
            SetFocus(window);
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_paint->dragged) {
            m_paint->dragged = false;
        } else {
            uint32_t row, col;
            PixelToCell(GET_Y_LPARAM(lParam), GET_X_LPARAM(lParam), &row, &col);
            if (row == m_paint->pressRow && col == m_paint->pressCol) {
                m_frozen.store(false);
                PostTouch(row, col);
            }
        }
        return 0;
    case OLV_WM_TAKE_FOCUS: {
        HWND main = m_services->MainWindow();
        if (!main)
            main = GetParent(window);
        if (GetForegroundWindow() == main && IsWindowEnabled(window) && ShownByItsSession(window) &&
            GetFocus() != window && !m_endWindow.load())
            SetFocus(window);
        return 0;
    }
    case OLV_WM_VOICE:
        // Kind 0: only the cursor's field changed, asked at once; otherwise a new screen, looked at 500 ms later.
        if (voiceServed) {
            if (wParam == 0) {
                m_services->VoiceFieldAt(static_cast<uint32_t>(lParam) >> 16, static_cast<uint32_t>(lParam) & 0xFFFF);
            } else {
                SetTimer(window, kVoiceTimer, kVoiceDelayMs, nullptr);
            }
        }
        return 0;
    case OLV_WM_FIT_FONTS:
        DoFitFonts();
        return 0;
    case OLV_WM_REFRESH:
        ResumeRefreshTick();
        return 0;
    case OLV_WM_WINDOW_KEY:
        OnWindowKey(static_cast<uint16_t>(wParam));
        return 0;
    case OLV_WM_VIEW:
        OnViewOp(static_cast<uint32_t>(wParam), lParam);
        return 0;
    case OLV_WM_SYNC: {
        HANDLE done = reinterpret_cast<HANDLE>(lParam);
        if (done) {
            SetEvent(done);
            CloseHandle(done);
        }
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// ---- drag panning ----

void OlvarenWindow::DragView(int32_t y, int32_t x)
{
    uint32_t row, col;
    PixelToCell(y, x, &row, &col);
    const uint32_t rows = GetRows(), cols = GetColumns();
    const uint32_t visibleText = m_visibleTextRows.load(), visibleCols = m_visibleCols.load();
    const uint32_t viewRow = m_viewRow.load(), viewCol = m_viewCol.load();
    uint32_t newRow = 0, newCol = 0;
    const int64_t r = static_cast<int64_t>(viewRow) + m_paint->pressRow - row;
    if (visibleText < rows && r >= 0)
        newRow = static_cast<uint32_t>(std::min<int64_t>(r, rows - visibleText));
    const int64_t c = static_cast<int64_t>(viewCol) + m_paint->pressCol - col;
    if (visibleCols < cols && c >= 0)
        newCol = static_cast<uint32_t>(std::min<int64_t>(c, cols - visibleCols));
    {
        MODEL_LOCK();
        if (m_status && m_status->savedViewCol > newCol)
            m_status->savedViewCol = newCol;
    }
    if (newRow != viewRow || newCol != viewCol) {
        m_paint->dragged = true;
        m_viewRow.store(newRow);
        m_viewCol.store(newCol);
        m_frozen.store(true);
        InvalidateAll(false);
    }
}
