// The real Setup.exe in a Wine prefix made fresh for this run (setup_fresh_prefix.sh): a first run installs with
// the platform's installer, a second repairs from the cached package, msiexec uninstalls; and a repair that the
// installer refuses shows the failure. Setup's message boxes are read and answered like a user would.
#include "setup/SetupBootstrapper.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const wchar_t kInstallDir[] = L"C:\\Program Files\\Orrim\\Olvaren\\";

std::wstring BuildBin()
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    p = p.substr(0, p.find_last_of(L"\\/"));       // bin\tests
    return p.substr(0, p.find_last_of(L"\\/") + 1);  // the bin folder
}

struct Box {
    std::wstring caption, text;
};

struct Search {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectBoxes(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t cls[32] = {};
    GetClassNameW(window, cls, 32);
    if (pid == search->pid && IsWindowVisible(window) && std::wstring(cls) == L"#32770")
        search->found.push_back(window);
    return TRUE;
}

BOOL CALLBACK LongestStatic(HWND child, LPARAM param)
{
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (std::wstring(cls) == L"Static") {
        wchar_t text[1024] = {};
        GetWindowTextW(child, text, 1024);
        auto* best = reinterpret_cast<std::wstring*>(param);
        if (wcslen(text) > best->size())
            *best = text;
    }
    return TRUE;
}

// Runs Setup.exe; every message box it shows is read and answered with OK. Its exit code, or -1 when it did not
// end within the generous bound (then it is ended).
long RunSetup(std::vector<Box>* boxes)
{
    uint32_t pid = 0;
    void* process = SetupBootstrapper::StartProgram(BuildBin() + L"Setup.exe", L"", &pid);
    if (!process)
        return -2;
    std::vector<HWND> answered;
    const DWORD deadline = GetTickCount() + 300000;
    uint32_t code = 0;
    while (!SetupBootstrapper::WaitForProgram(process, 100, &code)) {
        if (static_cast<LONG>(GetTickCount() - deadline) > 0) {
            TerminateProcess(static_cast<HANDLE>(process), 1);
            SetupBootstrapper::WaitForProgram(process, 10000, &code);
            return -1;
        }
        Search search{pid, {}};
        EnumWindows(CollectBoxes, reinterpret_cast<LPARAM>(&search));
        for (HWND box : search.found) {
            wchar_t caption[256] = {};
            GetWindowTextW(box, caption, 256);
            if (std::wstring(caption) == L"Orrim Olvaren Installer")
                continue;   // the note shown while the package is written
            bool seen = false;
            for (HWND a : answered)
                seen = seen || a == box;
            if (seen)
                continue;
            Box b{caption, L""};
            EnumChildWindows(box, LongestStatic, reinterpret_cast<LPARAM>(&b.text));
            boxes->push_back(b);
            answered.push_back(box);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    }
    return static_cast<long>(code);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

long long FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &d))
        return -1;
    return (static_cast<long long>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

std::wstring ReadValue(HKEY root, const wchar_t* key, const wchar_t* name)
{
    wchar_t value[1024] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"<none>";
    return value;
}

std::wstring Folder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, path)) ? std::wstring(path) + L"\\" : L"";
}

// The Start-menu shortcut, in the machine's or the user's program menu.
bool ShortcutExists()
{
    for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS})
        if (Exists(Folder(csidl) + L"Orrim\\Olvaren\\Olvaren.lnk"))
            return true;
    return false;
}

long RunMsiexec(const std::wstring& args)
{
    void* process = SetupBootstrapper::StartProgram(Folder(CSIDL_SYSTEM) + L"msiexec.exe", args, nullptr);
    uint32_t code = 0;
    if (!process || !SetupBootstrapper::WaitForProgram(process, 300000, &code))
        return -1;
    return static_cast<long>(code);
}

TEST(InstallSetup, InstallsIntoACleanSystemRepairsWhenRunAgainAndUninstalls)
{
    SetupBootstrapper setup;
    std::wstring package, source;
    ASSERT_EQ(setup.FindInstalledProduct(L"Orrim Olvaren", &package, &source), 8u) << "the prefix is not fresh";

    // First run: a new installation.
    std::vector<Box> boxes;
    ASSERT_EQ(RunSetup(&boxes), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Olvaren Install Complete");
    EXPECT_EQ(boxes[0].caption, L"");
    const std::wstring dir = kInstallDir;
    EXPECT_EQ(FileSize(dir + L"Olvaren.exe"), FileSize(BuildBin() + L"Olvaren.exe"));
    EXPECT_EQ(FileSize(dir + L"KovData.bin"), FileSize(BuildBin() + L"KovData.bin"));
    EXPECT_TRUE(Exists(dir + L"ZVv1prot.inf"));
    EXPECT_FALSE(Exists(dir + L"ZVv1prot.sys")) << "no driver binary is shipped";
    const std::wstring fonts = Folder(CSIDL_FONTS);
    EXPECT_TRUE(Exists(fonts + L"DejaVuSansMono.ttf"));
    EXPECT_TRUE(Exists(fonts + L"DejaVuSansMono-Bold.ttf"));
    EXPECT_TRUE(ShortcutExists());
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, L"Software\\Vandelor\\WinOlvaren", L"InstallDir"), dir);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers",
                        (dir + L"Olvaren.exe").c_str()),
              L"WINXPSP3");
    // Registered, with the package cached in a folder of its own under the temporary folder.
    ASSERT_EQ(setup.FindInstalledProduct(L"Orrim Olvaren", &package, &source), 0u);
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    EXPECT_EQ(source.compare(0, wcslen(temp), temp), 0) << std::string(source.begin(), source.end());
    EXPECT_NE(source, std::wstring(temp));
    EXPECT_TRUE(Exists(source + package));
    EXPECT_TRUE(Exists(SetupBootstrapper::LogPath(source + package)));

    // Second run: a repair from the cached package brings back what went missing.
    ASSERT_TRUE(DeleteFileW((dir + L"KovData.bin").c_str()));
    boxes.clear();
    ASSERT_EQ(RunSetup(&boxes), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Olvaren Install Complete");
    EXPECT_EQ(FileSize(dir + L"KovData.bin"), FileSize(BuildBin() + L"KovData.bin")) << "repaired";
    std::wstring repairedPackage, repairedSource;
    ASSERT_EQ(setup.FindInstalledProduct(L"Orrim Olvaren", &repairedPackage, &repairedSource), 0u);
    EXPECT_EQ(repairedSource, source);

    // The platform's installer removes it all again.
    EXPECT_EQ(RunMsiexec(L"/x \"" + source + package + L"\" /qn"), 0);
    EXPECT_EQ(setup.FindInstalledProduct(L"Orrim Olvaren", &repairedPackage, &repairedSource), 8u);
    for (const wchar_t* file : {L"Olvaren.exe", L"KovData.bin", L"ZVv1prot.inf"})
        EXPECT_FALSE(Exists(dir + file)) << std::string(file, file + wcslen(file));
    EXPECT_FALSE(Exists(fonts + L"DejaVuSansMono.ttf"));
    EXPECT_FALSE(ShortcutExists());
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, L"Software\\Vandelor\\WinOlvaren", L"InstallDir"), L"<none>");
}

// A product registration left behind (the product itself is gone): Setup tries the repair, the installer refuses
// it, and Setup says so with the installer's code and its log, and ends with a non-zero code.
TEST(InstallSetup, AnInstallationThatFailsIsReportedWithTheInstallersCodeAndLog)
{
    const wchar_t key[] = L"Software\\Classes\\Installer\\Products\\F00DF00DF00DF00DF00DF00DF00DF00D";
    HKEY product = nullptr, sources = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &product, nullptr),
              ERROR_SUCCESS);
    const wchar_t name[] = L"Orrim Olvaren";
    RegSetValueExW(product, L"ProductName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name);
    ASSERT_EQ(RegCreateKeyExW(product, L"SourceList", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sources, nullptr),
              ERROR_SUCCESS);
    const wchar_t cached[] = L"stale.msi";
    const wchar_t last[] = L"n;1;C:\\StaleSource\\";
    RegSetValueExW(sources, L"PackageName", 0, REG_SZ, reinterpret_cast<const BYTE*>(cached), sizeof cached);
    RegSetValueExW(sources, L"LastUsedSource", 0, REG_SZ, reinterpret_cast<const BYTE*>(last), sizeof last);
    RegCloseKey(sources);
    RegCloseKey(product);

    std::vector<Box> boxes;
    const long code = RunSetup(&boxes);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key);
    EXPECT_EQ(code, 9);
    ASSERT_EQ(boxes.size(), 1u);
    const std::wstring& text = boxes[0].text;
    EXPECT_EQ(text.rfind(L"The installation failed (installer exit code ", 0), 0u)
        << std::string(text.begin(), text.end());
    EXPECT_EQ(text.find(L"installer exit code 0)"), std::wstring::npos);
    EXPECT_NE(text.find(L"C:\\StaleSource\\stale.log"), std::wstring::npos) << std::string(text.begin(), text.end());
    EXPECT_NE(boxes[0].caption, L"") << "the system's own caption for an error box";
    EXPECT_TRUE(Exists(L"C:\\StaleSource\\stale.msi")) << "written back where the installer cached it";
}

}  // namespace
