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

/* With OLVAREN_FAKE_SPEECH_HOLD naming an event, speaking signals the event of that name with ".entered"
 * added and then waits until the named event is set: a test holds a call inside the library that way. */
static void Hold(void)
{
    wchar_t name[64], entered[80];
    if (!GetEnvironmentVariableW(L"OLVAREN_FAKE_SPEECH_HOLD", name, 64)) return;
    swprintf(entered, 80, L"%ls.entered", name);
    HANDLE in = OpenEventW(EVENT_MODIFY_STATE, FALSE, entered);
    HANDLE hold = OpenEventW(SYNCHRONIZE, FALSE, name);
    if (in) { SetEvent(in); CloseHandle(in); }
    if (hold) { WaitForSingleObject(hold, INFINITE); CloseHandle(hold); }
}

__declspec(dllexport) int WINAPI VVSayStringW(const wchar_t* text) { Log(L"VVSayStringW", text); Hold(); return 0; }
__declspec(dllexport) int WINAPI VVCopyString(const wchar_t* text) { Log(L"VVCopyString", text); return 0; }
