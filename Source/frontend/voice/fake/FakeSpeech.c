/* Stand-in for the speech library, built by the tests under the library's own file name beside the test
 * program: each call is recorded in the file named by OLVAREN_FAKE_VOICE_LOG. */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

static void Log(const wchar_t* what, const wchar_t* text)
{
    wchar_t path[MAX_PATH];
    if (!GetEnvironmentVariableW(L"OLVAREN_FAKE_VOICE_LOG", path, MAX_PATH)) return;
    FILE* f = _wfopen(path, L"a");
    if (!f) return;
    fwprintf(f, L"%ls(%ls)\n", what, text ? text : L"(null)");
    fclose(f);
}

__declspec(dllexport) int WINAPI VVSayStringW(const wchar_t* text) { Log(L"VVSayStringW", text); return 0; }
__declspec(dllexport) int WINAPI VVCopyString(const wchar_t* text) { Log(L"VVCopyString", text); return 0; }
