/* Stand-in for the terminal-emulation voice interface library, built by the tests under the library's own file
 * name and placed beside the test program. It records each call (one line a call) in the file named by the
 * environment value OLVAREN_FAKE_VOICE_LOG, reports the fields a test gave it, and sends events and screen
 * questions to the callbacks on a thread of its own, as a real recogniser would. */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

typedef struct { const wchar_t* first; const wchar_t* second; } VoiceEventStrings;
typedef int (WINAPI* ScreenMatchFn)(const wchar_t* text, int column, int row);
typedef int (WINAPI* SemanticFn)(int code, VoiceEventStrings* strings, void* unused);

static ScreenMatchFn g_match;
static SemanticFn g_semantic;
static struct { int column, row, length; } g_fields[16];

void FakeLog(const wchar_t* format, ...)
{
    wchar_t path[MAX_PATH];
    if (!GetEnvironmentVariableW(L"OLVAREN_FAKE_VOICE_LOG", path, MAX_PATH)) return;
    FILE* f = _wfopen(path, L"a");
    if (!f) return;
    va_list args;
    va_start(args, format);
    vfwprintf(f, format, args);
    va_end(args);
    fputwc(L'\n', f);
    fclose(f);
}

/* Answers the number in OLVAREN_FAKE_VOICE_INIT (0, initialised, when it is not set). */
__declspec(dllexport) int WINAPI VVTEInit(const wchar_t* path)
{
    wchar_t result[16];
    FakeLog(L"VVTEInit(%ls)", path ? path : L"(null)");
    return GetEnvironmentVariableW(L"OLVAREN_FAKE_VOICE_INIT", result, 16) ? _wtoi(result) : 0;
}
__declspec(dllexport) int WINAPI VVTEClose(void) { FakeLog(L"VVTEClose"); g_semantic = 0; g_match = 0; return 0; }
__declspec(dllexport) int WINAPI VVTEFindScreen(ScreenMatchFn callback) { FakeLog(L"VVTEFindScreen"); g_match = callback; return 0; }
__declspec(dllexport) int WINAPI VVTEFindField(int column, int row) { FakeLog(L"VVTEFindField(%d,%d)", column, row); return 0; }
__declspec(dllexport) int WINAPI VVTEGetFieldLoc(int field, int* column, int* row, int* length)
{
    FakeLog(L"VVTEGetFieldLoc(%d)", field);
    if (field < 0 || field >= 16) return 1;
    *column = g_fields[field].column;
    *row = g_fields[field].row;
    *length = g_fields[field].length;
    return 0;
}
__declspec(dllexport) int WINAPI VVTERegisterSemanticCallbackW(SemanticFn callback) { FakeLog(L"VVTERegisterSemanticCallbackW"); g_semantic = callback; return 0; }

/* ---- what the tests drive ---- */

__declspec(dllexport) void WINAPI FakeVoice_SetField(int field, int column, int row, int length)
{
    if (field < 0 || field >= 16) return;
    g_fields[field].column = column;
    g_fields[field].row = row;
    g_fields[field].length = length;
}

typedef struct {
    int kind; /* 0 event, 1 screen question */
    int code, column, row;
    const wchar_t* first;
    const wchar_t* second;
    int result;
} Call;

static DWORD WINAPI CallThread(void* context)
{
    Call* call = (Call*)context;
    if (call->kind == 0) {
        VoiceEventStrings strings = {call->first, call->second};
        call->result = g_semantic ? g_semantic(call->code, &strings, 0) : -1;
    } else {
        call->result = g_match ? g_match(call->first, call->column, call->row) : -1;
    }
    return 0;
}

static int RunOnOwnThread(Call* call)
{
    HANDLE thread = CreateThread(0, 0, CallThread, call, 0, 0);
    if (!thread) return -2;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return call->result;
}

/* -1 when no callback is registered. */
__declspec(dllexport) int WINAPI FakeVoice_SendEvent(int code, const wchar_t* first, const wchar_t* second)
{
    Call call = {0, code, 0, 0, first, second, 0};
    return RunOnOwnThread(&call);
}
__declspec(dllexport) int WINAPI FakeVoice_MatchScreen(const wchar_t* text, int column, int row)
{
    Call call = {1, 0, column, row, text, 0, 0};
    return RunOnOwnThread(&call);
}
