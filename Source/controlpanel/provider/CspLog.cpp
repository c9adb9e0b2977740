/*
 * Formats provider messages, appends those within the configured level to a log file in the
 * Windows directory, and can hand the text back to the caller. DebugLogDetail and DebugLogWarning
 * only pack their arguments for DebugLog, which does the work. The level is shared by all callers
 * and read from the registry on the first message; a later change there has no effect until
 * LoadLogLevel runs again.
 */
#include "controlpanel/provider/CspLog.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>

namespace {

constexpr size_t kMessageMax = 260;
constexpr wchar_t kLevelKey[] = L"Software\\OrrimVandelor\\CSP";

int g_level = CSP_LOG_ERROR;
std::once_flag g_levelLoaded;

// The position in the list is the level itself, so the order must agree with the CSP_LOG_
// constants. Case is ignored, and unknown text counts as error.
int LevelFromText(const wchar_t* text)
{
    static const wchar_t* const names[] = {L"none", L"error", L"warning", L"information", L"detail"};
    for (int i = 0; i < 5; ++i)
        if (_wcsicmp(text, names[i]) == 0) return i;
    return CSP_LOG_ERROR;
}

void WriteLine(const std::wstring& message)
{
    const std::wstring name = CspLogFileName();
    // Share mode 0 gives this call the file alone; if another handle has it open, the open fails
    // and the line is dropped silently.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // OPEN_ALWAYS keeps existing content but starts at offset 0, so without this the oldest lines
    // would be overwritten.
    SetFilePointer(file, 0, nullptr, FILE_END);
    SYSTEMTIME now;
    GetSystemTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02u/%02u/%04u %02u:%02u:%02u\t", now.wMonth, now.wDay, now.wYear, now.wHour,
                  now.wMinute, now.wSecond);
    std::string line = stamp;
    const int n = WideCharToMultiByte(CP_ACP, 0, message.data(), int(message.size()), nullptr, 0, nullptr, nullptr);
    if (n > 0) {
        std::string text(size_t(n), '\0');
        WideCharToMultiByte(CP_ACP, 0, message.data(), int(message.size()), text.data(), n, nullptr, nullptr);
        line += text;
    }
    line += "\r\n";
    DWORD written = 0;
    WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
    SetEndOfFile(file);
    CloseHandle(file);
}

} // namespace

std::wstring CspLogFileName()
{
    wchar_t dir[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length, and leaves no usable path in
    // dir.
    std::wstring name = (n > 0 && n < MAX_PATH) ? dir : L"C:\\Windows";
    if (name.back() != L'\\') name += L'\\';
    return name + L"QelCsp.log";
}

void LoadLogLevel()
{
    wchar_t text[20] = {};
    DWORD size = sizeof text - sizeof(wchar_t); // at most 19 characters, always ended
    DWORD type = 0;
    g_level = CSP_LOG_ERROR;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kLevelKey, L"LogLevel", RRF_RT_REG_SZ, &type, text, &size) == ERROR_SUCCESS)
        g_level = LevelFromText(text);
}

void DebugLog(std::wstring* out, int level, const wchar_t* format, va_list args)
{
    std::call_once(g_levelLoaded, LoadLogLevel);
    wchar_t buffer[kMessageMax + 1];
    // A message of 260 characters still fits; a longer one makes vswprintf return a negative value
    // and is replaced by the fixed text.
    const int n = std::vswprintf(buffer, kMessageMax + 1, format, args);
    std::wstring message = (n < 0 || size_t(n) > kMessageMax) ? std::wstring(L"DebugLog: Formatting error.")
                                                              : std::wstring(buffer, size_t(n));
    // Lower levels are more urgent: a threshold of warning lets errors through and holds back
    // detail. The caller's copy below is filled either way.
    if (level <= g_level) WriteLine(message);
    if (out) *out = std::move(message);
}

void DebugLogDetail(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    DebugLog(nullptr, CSP_LOG_DETAIL, format, args);
    va_end(args);
}

void DebugLogWarning(std::wstring* out, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    DebugLog(out, CSP_LOG_WARNING, format, args);
    va_end(args);
}
