// What the provider tests share: the applet library behind the project's configuration manager, a clean
// store and log for each test, sessions written the way the Sessions page leaves them, and the `openssl enc`
// command line as the independent peer for encrypted values.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "controlpanel/CplTestSupport.h"
#include "controlpanel/provider/CspConfigManager.h"
#include "controlpanel/provider/CspLog.h"
#include "foundation/config/cfgStore.h"
#include "foundation/osl/UnixCommandTestSupport.h"
#include "foundation/util/TestRunSupport.h"

namespace csptest {

inline const wchar_t* ParamsKey()
{
    return L"Software\\Vandelor\\OpenOlvaren\\Params";
}

inline void SetLogLevel(const wchar_t* level)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\OrrimVandelor\\CSP", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    if (level)
        RegSetValueExW(key, L"LogLevel", 0, REG_SZ, reinterpret_cast<const BYTE*>(level),
                       DWORD((wcslen(level) + 1) * sizeof(wchar_t)));
    else
        RegDeleteValueW(key, L"LogLevel");
    RegCloseKey(key);
}

inline std::string ReadLog()
{
    std::ifstream in(CspLogFileName().c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A session as the Sessions page configures it: its parameter-set number and application type, committed.
inline void PutSession(unsigned session, unsigned pid, unsigned type)
{
    cfg_init();
    char text[64];
    cfgKey key;
    std::snprintf(text, sizeof text, "app.%u.pid", session);
    cfg_parseKey(&key, text);
    ASSERT_EQ(cfg_putUint(&key, pid), OSL_OK);
    std::snprintf(text, sizeof text, "app.%u.type", session);
    cfg_parseKey(&key, text);
    ASSERT_EQ(cfg_putUint(&key, type), OSL_OK);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
}

// What the registry holds for a key, read by this program's own store (its cache stays empty, so every read
// goes to the registry the provider committed to).
inline bool StoredUint(const char* text, uint32_t* value)
{
    cfgKey key;
    cfg_parseKey(&key, text);
    return cfg_getUint(&key, value) == OSL_OK;
}

inline bool Committed(const char* text)
{
    std::string path = text;
    for (char& c : path)
        if (c == '.') c = '\\';
    std::wstring sub(path.begin(), path.end());
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(ParamsKey()) + L"\\" + sub).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Every test starts from no stored settings, no log file and the log level given.
inline void CleanStart(const wchar_t* logLevel = L"detail")
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, ParamsKey());
    DeleteFileW(CspLogFileName().c_str());
    SetLogLevel(logLevel);
}

inline std::wstring Document(const std::wstring& body)
{
    return L"<wap-provisioningdoc><characteristic type=\"Orrim-Olvaren\">" + body +
           L"</characteristic></wap-provisioningdoc>";
}

// A document's text without the line breaks and indentation the DOM writes between elements.
inline std::wstring Compact(const std::wstring& xml)
{
    std::wstring out;
    for (wchar_t c : xml)
        if (c != L'\r' && c != L'\n' && c != L'\t') out += c;
    return out;
}

inline std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

inline std::string Narrow(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s) out += char(c);
    return out;
}

// Runs a shell command line on the build machine and waits for it: Wine gives no end of a Unix process to
// wait for, so the shell leaves a mark file when it is done. The line may hold no double quotes.
inline bool RunOnHost(const std::string& line)
{
    static int calls = 0;
    const std::string mark = testrun::HostTempPath("csp-" + std::to_string(++calls) + ".done");
    std::string markDos = std::string("Z:") + mark;
    for (char& c : markDos)
        if (c == '/') c = '\\';
    std::string command = "/bin/sh -c \"" + line + "; : > " + mark + "\"";
    if (!osltest::StartUnixCommand(command)) return false;
    const bool done = cpltest::WaitFor([&] { return GetFileAttributesA(markDos.c_str()) != INVALID_FILE_ATTRIBUTES; });
    DeleteFileA(markDos.c_str());
    return done;
}

// `openssl enc` over the bytes of input with the key given in hexadecimal and a zero initialisation vector:
// encrypting answers the cipher bytes in lower-case hexadecimal, decrypting the plain bytes ("" when openssl
// refuses them).
inline std::string OpensslEnc(const std::string& cipher, const std::string& keyHex, const std::string& input,
                              bool decrypt)
{
    static int calls = 0;
    const std::string base = testrun::HostTempPath("csp-enc-" + std::to_string(++calls));
    const std::string in = base + ".in", out = base + ".out";
    const auto dos = [](std::string p) {
        for (char& c : p)
            if (c == '/') c = '\\';
        return "Z:" + p;
    };
    {
        std::ofstream f(dos(in).c_str(), std::ios::binary | std::ios::trunc);
        if (decrypt)
            for (size_t i = 0; i + 1 < input.size(); i += 2) f << char(std::stoi(input.substr(i, 2), nullptr, 16));
        else
            f << input;
    }
    DeleteFileA(dos(out).c_str());
    const std::string iv(32, '0');
    std::string line;
    if (decrypt)
        line = "openssl enc -d -" + cipher + " -K " + keyHex + " -iv " + iv + " -in " + in + " -out " + out;
    else
        line = "openssl enc -" + cipher + " -K " + keyHex + " -iv " + iv + " -in " + in +
               " | od -An -v -tx1 | tr -d ' \\n' > " + out;
    EXPECT_TRUE(RunOnHost(line)) << line;
    std::ifstream f(dos(out).c_str(), std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    DeleteFileA(dos(in).c_str());
    DeleteFileA(dos(out).c_str());
    return text.str();
}

// A configuration manager bound to OlvarenCpl.cpl for "Orrim-Olvaren"; each one loads the library afresh once
// the one before it has let it go.
inline CspConfigManager NewManager()
{
    return CspConfigManager(cpltest::AppletPath(), CLSID_TerminalSettingsProvider, L"Orrim-Olvaren");
}

inline std::wstring DosPath(std::string path)
{
    for (char& c : path)
        if (c == '/') c = '\\';
    return Wide("Z:" + path);
}

// One document handed to the provider by the manager program in a process of its own; the result code (or
// the program's failure to run), the error text and the document after processing come back.
inline CspRunResult ProcessInOwnProcess(const std::wstring& xml)
{
    CspRunResult r;
    const char* build = std::getenv("OLVAREN_BUILD_DIR");
    static int calls = 0;
    const std::string base = testrun::HostTempPath("csp-run-" + std::to_string(++calls));
    const std::wstring in = DosPath(base + ".xml"), out = DosPath(base + ".out");
    {
        std::ofstream f(in.c_str(), std::ios::binary | std::ios::trunc);
        f << Narrow(xml);
    }
    DeleteFileW(out.c_str());
    std::wstring line = L"\"" + DosPath(std::string(build ? build : ".") + "/bin/tests/CspProvision.exe") + L"\" \"" +
                        cpltest::AppletPath() + L"\" \"" + in + L"\" \"" + out + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    r.result = E_FAIL;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return r;
    CloseHandle(pi.hThread);
    const bool ended = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0;
    CloseHandle(pi.hProcess);
    std::ifstream f(out.c_str(), std::ios::binary);
    std::string code, errorText, document;
    if (ended && std::getline(f, code) && std::getline(f, errorText)) {
        r.result = HRESULT(std::stoul(code, nullptr, 16));
        r.errorText = Wide(errorText);
        std::stringstream rest;
        rest << f.rdbuf();
        r.document = Wide(rest.str());
    }
    DeleteFileW(in.c_str());
    DeleteFileW(out.c_str());
    return r;
}

} // namespace csptest
