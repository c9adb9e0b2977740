// For test programs only: the call log that the stand-ins of the two voice libraries write (their build puts
// them beside the test programs), and the stand-in's own control functions.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace voicetest {

// The stand-ins' call log, one call a line, in a file of this process's own.
class CallLog {
public:
    CallLog()
    {
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        m_path = std::wstring(dir) + L"olvaren-fake-voice-" + std::to_wstring(GetCurrentProcessId()) + L".log";
        SetEnvironmentVariableW(L"OLVAREN_FAKE_VOICE_LOG", m_path.c_str());
        Clear();
    }
    ~CallLog() { DeleteFileW(m_path.c_str()); }
    void Clear() { DeleteFileW(m_path.c_str()); }
    // The calls as narrow text (the tests use ASCII only).
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> lines;
        FILE* f = _wfopen(m_path.c_str(), L"r, ccs=UNICODE");
        if (!f)
            return lines;
        wchar_t buffer[512];
        while (fgetws(buffer, 512, f)) {
            std::string line;
            for (const wchar_t* p = buffer; *p && *p != L'\n'; ++p)
                line.push_back(static_cast<char>(*p));
            lines.push_back(line);
        }
        fclose(f);
        return lines;
    }
    bool Has(const std::string& call) const
    {
        for (const std::string& line : Calls())
            if (line == call)
                return true;
        return false;
    }

private:
    std::wstring m_path;
};

// A control function of the voice interface stand-in, from the copy the add-on loaded (null while none is).
template <class Fn>
Fn Control(const char* name)
{
    HMODULE library = GetModuleHandleW(L"VVDesktopTEInterface.dll");
    return library ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name))) : nullptr;
}

}  // namespace voicetest
