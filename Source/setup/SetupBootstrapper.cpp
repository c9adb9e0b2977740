/*
 * Carries an installer package as a resource of the running program, writes it to disk and has
 * Windows Installer install or repair it. ExtractInstaller returns the path together with an open
 * handle that guards the file; the handle has to stay open while RunInstaller works on that path
 * and is then given to CloseInstaller. RunInstaller builds the command line, starts msiexec and
 * waits for it through StartProgram and WaitForProgram, then judges its exit code.
 * FindInstalledProduct is a separate lookup in the registry for the package name and source folder
 * of a product already installed. Results are numeric codes that ErrorText turns into messages.
 */
#include "setup/SetupBootstrapper.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// Under this key of the current user, a value named after a program's full path holds the
// compatibility layer for that program.
constexpr const wchar_t* kLayersKey = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
constexpr const wchar_t* kProgramKey = L"Software\\Vandelor\\WinOlvaren";

// A REG_SZ value of at most 260 characters; false when it cannot be read (the text is then left alone).
bool ReadText(HKEY key, const wchar_t* name, std::wstring* out)
{
    // One element more than the query may fill, because a registry string can be stored without
    // its closing zero.
    wchar_t buffer[SetupBootstrapper::kTextSize + 1] = {};
    DWORD type = 0;
    // Counted in bytes, both as the limit passed in and as the length returned. A longer value
    // makes the query fail, so a text is never cut short.
    DWORD size = SetupBootstrapper::kTextSize * sizeof(wchar_t);
    // A REG_EXPAND_SZ text is taken as it stands, with its %variables% not replaced.
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // "abc" stored with its zero has 8 bytes, so length is 4 and the zero goes behind the stored
    // one; stored without it, 6 bytes put the zero at index 3. Both give "abc", and the largest
    // index used is kTextSize, the last element.
    const size_t length = size / sizeof(wchar_t);
    buffer[length < SetupBootstrapper::kTextSize ? length : static_cast<size_t>(SetupBootstrapper::kTextSize)] = 0;
    *out = buffer;
    return true;
}

// True for files and folders alike. A path whose attributes cannot be read, for whatever reason,
// counts as absent.
bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// False means that the program did not start, and exitCode is then left alone. The process handle
// is closed by WaitForProgram, not here.
bool RunAndWait(const std::wstring& program, const std::wstring& arguments, DWORD* exitCode)
{
    void* process = SetupBootstrapper::StartProgram(program, arguments, nullptr);
    if (!process)
        return false;
    // Stands as a failure if the program ends but its exit code cannot be read.
    uint32_t code = ERROR_INSTALL_FAILURE;
    SetupBootstrapper::WaitForProgram(process, INFINITE, &code);
    *exitCode = code;
    return true;
}

// Whether the product the package installs is installed on this machine.
bool PackageProductInstalled(const std::wstring& packagePath)
{
    // Zero marks a handle that was never opened, which the clean-up below relies on.
    MSIHANDLE database = 0, view = 0, record = 0;
    bool installed = false;
    if (MsiOpenDatabaseW(packagePath.c_str(), MSIDBOPEN_READONLY, &database) != ERROR_SUCCESS)
        return false;
    // The order matters: a view has to be opened and executed before a record can be fetched, and
    // && stops at the first step that fails.
    if (MsiDatabaseOpenViewW(database, L"SELECT `Value` FROM `Property` WHERE `Property` = 'ProductCode'", &view) ==
            ERROR_SUCCESS &&
        MsiViewExecute(view, 0) == ERROR_SUCCESS && MsiViewFetch(view, &record) == ERROR_SUCCESS) {
        wchar_t code[64] = {};
        DWORD length = 63;
        // Only the state of a product that is really installed counts; one that is merely
        // advertised or unknown gives false.
        if (MsiRecordGetStringW(record, 1, code, &length) == ERROR_SUCCESS)
            installed = MsiQueryProductStateW(code) == INSTALLSTATE_DEFAULT;
        MsiCloseHandle(record);
    }
    // The view may be open even though executing or fetching failed, so it is closed on its own
    // condition, and before the database it belongs to.
    if (view)
        MsiCloseHandle(view);
    MsiCloseHandle(database);
    return installed;
}

}  // namespace

// Both output strings should be empty on entry: with a package name already set the loop never
// runs and the answer is kNotInstalled. A null productsRoot means the local machine; anything else
// must be an open registry key.
uint32_t SetupBootstrapper::FindInstalledProduct(const std::wstring& productName, std::wstring* packageName,
                                                 std::wstring* sourceDirectory, void* productsRoot) const
{
    HKEY products = nullptr;
    HKEY root = productsRoot ? static_cast<HKEY>(productsRoot) : HKEY_LOCAL_MACHINE;
    if (RegOpenKeyExW(root, kProductsKey, 0, KEY_READ, &products) != ERROR_SUCCESS)
        return kNotInstalled;
    bool found = false;
    // The search ends with the first match that yields a package name. A match without one still
    // counts as found, but the remaining products are looked at too.
    for (DWORD index = 0; packageName->empty(); ++index) {
        wchar_t name[kTextSize + 1];
        // The call replaces this with the length of the name it returns, so it has to be set again
        // for each key.
        DWORD length = kTextSize;
        if (RegEnumKeyExW(products, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY product = nullptr;
        if (RegOpenKeyExW(products, name, 0, KEY_READ, &product) != ERROR_SUCCESS)
            continue;
        std::wstring registered;
        HKEY sources = nullptr;
        // The name must match exactly, including case. SourceList is opened last, so sources needs
        // closing only inside this branch.
        if (ReadText(product, L"ProductName", &registered) && registered == productName &&
            RegOpenKeyExW(product, L"SourceList", 0, KEY_READ, &sources) == ERROR_SUCCESS) {
            ReadText(sources, L"PackageName", packageName);
            ReadText(sources, L"LastUsedSource", sourceDirectory);
            RegCloseKey(sources);
            found = true;
        }
        RegCloseKey(product);
    }
    RegCloseKey(products);
    // "n;1;C:\Packages\": the folder is what follows the last ';'.
    const size_t semicolon = sourceDirectory->rfind(L';');
    // In the example the last ';' has index 3, and erasing four characters leaves C:\Packages\. A
    // text without ';' stays whole.
    if (semicolon != std::wstring::npos)
        sourceDirectory->erase(0, semicolon + 1);
    return found ? kOk : kNotInstalled;
}

uint32_t SetupBootstrapper::CreateDirectoryPath(const std::wstring& path) const
{
    // Running up to and including size() makes the last folder even without a closing separator.
    // "C:\a\b" is cut at 2, 4 and 6: "C:" is skipped, then "C:\a" and "C:\a\b" are created if
    // absent.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !IsSeparator(path[i]))
            continue;
        const std::wstring prefix = path.substr(0, i);
        // An empty prefix comes from a leading separator, and one that ends in a separator from a
        // doubled or trailing one; neither names a new folder.
        if (prefix.empty() || prefix.back() == L':' || IsSeparator(prefix.back()))
            continue;   // a drive or a root
        if (!Exists(prefix) && !CreateDirectoryW(prefix.c_str(), nullptr))
            return kDirectoryFailed;
    }
    return kOk;
}

// With an empty directory a new folder under the temporary path is used, otherwise the given one
// is created as needed. On kOk the caller owns *keptOpen and must pass it to CloseInstaller; on
// each failure it is null, though *fullPath may already be set.
uint32_t SetupBootstrapper::ExtractInstaller(const wchar_t* resourceType, uint32_t resourceId,
                                             const std::wstring& fileName, const std::wstring& directory,
                                             std::wstring* fullPath, void** keptOpen) const
{
    *keptOpen = nullptr;
    std::wstring folder = directory.substr(0, kTextSize);
    if (folder.empty()) {
        // A folder of its own, new for this run: created here, so nobody else has put anything into it.
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH, temp);
        // 0 is a failure, and a result above MAX_PATH is the size that would have been needed,
        // with no path in the buffer.
        if (n == 0 || n > MAX_PATH)
            return kNoTempDirectory;
        const uint32_t made = CreateDirectoryPath(temp);
        if (made != kOk)
            return made;
        for (int attempt = 0; folder.empty(); ++attempt) {
            if (attempt == 100)
                return kDirectoryFailed;
            wchar_t name[64];
            // Each attempt adds 7919 to the process id, so the last four digits differ between
            // attempts even if the tick count has not moved on.
            std::swprintf(name, 64, L"OlvarenSetup-%08lx%04x", static_cast<unsigned long>(GetTickCount()),
                          static_cast<unsigned>((GetCurrentProcessId() + attempt * 7919u) & 0xFFFF));
            std::wstring candidate = std::wstring(temp) + name;
            // A name already taken leads to another attempt, never to use of the existing folder.
            // Other errors would only repeat, so they end the search at once.
            if (CreateDirectoryW(candidate.c_str(), nullptr))
                folder = candidate;
            else if (GetLastError() != ERROR_ALREADY_EXISTS)
                return kDirectoryFailed;
        }
    } else {
        const uint32_t made = CreateDirectoryPath(folder);
        if (made != kOk)
            return made;
    }
    *fullPath = folder;
    // The folder cannot be empty here, which makes back() valid.
    if (!IsSeparator(fullPath->back()))
        *fullPath += L'\\';
    *fullPath += fileName;

    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(resourceId), resourceType);
    if (!found)
        return kResourceMissing;
    // The bytes belong to the loaded module, so there is nothing to free.
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(nullptr, found);
    if (!bytes || size == 0)
        return kResourceUnreadable;

    // Share mode 0 keeps others from opening the file while it is written, and CREATE_ALWAYS
    // replaces the contents of an earlier one.
    HANDLE file = CreateFileW(fullPath->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return kWriteFailed;
    DWORD written = 0;
    // A write can succeed with fewer bytes than asked for, hence the comparison with size.
    const bool wrote = WriteFile(file, bytes, size, &written, nullptr) && written == size && FlushFileBuffers(file);
    CloseHandle(file);
    if (!wrote) {
        // A partly written file is not left behind. The handle had to be closed first, since it
        // shares no delete access.
        DeleteFileW(fullPath->c_str());
        return kWriteFailed;
    }
    // Held from here on for reading only, and shared with readers only (the installer reads it): nobody can
    // write, rename or delete it until CloseInstaller. What is held is checked against the resource, so a file
    // put in its place in the moment between the writing and the holding is never handed to the installer.
    file = CreateFileW(fullPath->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return kWriteFailed;
    std::vector<char> held(size);
    DWORD read = 0;
    LARGE_INTEGER length{};
    // The length is compared first: a longer file that begins with the right bytes would otherwise
    // pass.
    if (!GetFileSizeEx(file, &length) || length.QuadPart != size || !ReadFile(file, held.data(), size, &read, nullptr) ||
        read != size || std::memcmp(held.data(), bytes, size) != 0) {
        CloseHandle(file);
        return kWriteFailed;
    }
    *keptOpen = file;
    return kOk;
}

// Returns the process handle, which the caller owns until WaitForProgram reports the end, or null
// if the program did not start. processId may be null.
void* SetupBootstrapper::StartProgram(const std::wstring& program, const std::wstring& arguments, uint32_t* processId)
{
    std::wstring command = L"\"" + program + L"\" " + arguments;
    // CreateProcessW may write into the command line, so it gets a buffer of its own, closed by a
    // zero.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    // The program is also passed by itself, so Windows does not have to work out from the command
    // line which file to run.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr,
                        &start, &process))
        return nullptr;
    CloseHandle(process.hThread);
    if (processId)
        *processId = process.dwProcessId;
    return process.hProcess;
}

// True means that the program has ended and the handle is closed, so it must not be used again.
// After a timeout the result is false, the handle stays open for another wait and exitCode is
// untouched.
bool SetupBootstrapper::WaitForProgram(void* process, uint32_t waitMs, uint32_t* exitCode)
{
    const bool ended = WaitForSingleObject(static_cast<HANDLE>(process), waitMs) == WAIT_OBJECT_0;
    DWORD code = ERROR_INSTALL_FAILURE;
    if (ended && GetExitCodeProcess(static_cast<HANDLE>(process), &code))
        *exitCode = code;
    if (ended)
        CloseHandle(static_cast<HANDLE>(process));
    return ended;
}

void SetupBootstrapper::CloseInstaller(void* keptOpen)
{
    if (keptOpen)
        CloseHandle(static_cast<HANDLE>(keptOpen));
}

// "C:\v1.2\setup" has its last '.' at 5 but its file name at 8, so ".log" is appended;
// "C:\v1.2\setup.msi" becomes "C:\v1.2\setup.log".
std::wstring SetupBootstrapper::LogPath(const std::wstring& packagePath)
{
    // Only the file name's extension is replaced: a '.' in a folder name stays.
    size_t name = 0;
    for (size_t i = 0; i < packagePath.size(); ++i)
        if (IsSeparator(packagePath[i]))
            name = i + 1;
    const size_t dot = packagePath.rfind(L'.');
    if (dot == std::wstring::npos || dot < name)
        return packagePath + L".log";
    return packagePath.substr(0, dot) + L".log";
}

// An installation of C:\p\a.msi gives /i "C:\p\a.msi" /log "C:\p\a.log". The quotes keep paths
// with spaces in one piece.
std::wstring SetupBootstrapper::InstallerArguments(const std::wstring& packagePath, bool reinstallMode, bool repair)
{
    std::wstring args = repair ? L"/fva \"" : L"/i \"";
    args += packagePath + L"\" /log \"" + LogPath(packagePath) + L"\"";
    if (reinstallMode)
        args += L" REINSTALLMODE=vomus";
    return args;
}

// The second way to repair, used by RunInstaller when /fva is answered with "unknown product".
// REINSTALL=ALL turns the installation into a reinstallation of the features already present.
std::wstring SetupBootstrapper::RepairByInstallArguments(const std::wstring& packagePath, bool reinstallMode)
{
    std::wstring args = L"/i \"" + packagePath + L"\" /log \"" + LogPath(packagePath) + L"\" REINSTALL=ALL";
    if (reinstallMode)
        args += L" REINSTALLMODE=vomus";
    return args;
}

// The two reboot codes mean that the work is done and only a restart is due or under way. A caller
// that cares about the restart reads the code itself.
bool SetupBootstrapper::InstallerSucceeded(uint32_t exitCode)
{
    return exitCode == 0 || exitCode == ERROR_SUCCESS_REBOOT_REQUIRED || exitCode == ERROR_SUCCESS_REBOOT_INITIATED;
}

// Blocks until the installer has ended. *exitCode holds the installer's own code for kOk and
// kInstallerFailed, and stays 0 when it was not started.
uint32_t SetupBootstrapper::RunInstaller(const std::wstring& packagePath, bool reinstallMode, bool repair,
                                         uint32_t* exitCode) const
{
    *exitCode = 0;
    wchar_t system[MAX_PATH + 1];
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n > MAX_PATH)
        return kInstallerNotStarted;
    // The installer by its full path, never one found through the search path.
    const std::wstring program = std::wstring(system) + L"\\msiexec.exe";
    DWORD code = 0;
    if (!RunAndWait(program, InstallerArguments(packagePath, reinstallMode, repair), &code))
        return kInstallerNotStarted;
    // An installer that cannot repair by package (Wine's takes the package for a product code and answers
    // "unknown product") repairs through an installation of the same package over the installed product. Only
    // for a product that is installed: over nothing, such a run would install nothing and still succeed.
    if (repair && code == ERROR_UNKNOWN_PRODUCT && PackageProductInstalled(packagePath) &&
        !RunAndWait(program, RepairByInstallArguments(packagePath, reinstallMode), &code))
        return kInstallerNotStarted;
    *exitCode = code;
    if (!InstallerSucceeded(code))
        return kInstallerFailed;

    // Newer Windows versions run the program in the compatibility layer it was made for. Failures are ignored.
    OSVERSIONINFOW version{};
    // GetVersionExW fails unless the size is filled in beforehand.
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const bool known = GetVersionExW(&version) != 0;
#pragma GCC diagnostic pop
    // Major version 6 begins with Windows Vista. From here on nothing changes the result, as the
    // installation has already succeeded.
    if (known && version.dwMajorVersion >= 6) {
        HKEY program = nullptr;
        std::wstring folder;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, KEY_READ, &program) == ERROR_SUCCESS) {
            // If this cannot be read, folder stays empty and no layer is set.
            ReadText(program, L"InstallDir", &folder);
            RegCloseKey(program);
        }
        HKEY layers = nullptr;
        if (!folder.empty() && RegCreateKeyExW(HKEY_CURRENT_USER, kLayersKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                               &layers, nullptr) == ERROR_SUCCESS) {
            // No separator is added, so InstallDir has to end with one.
            const std::wstring exe = folder + L"Olvaren.exe";
            static const wchar_t layer[] = L"WINXPSP3";
            // The size is in bytes and includes the closing zero, as REG_SZ data should: nine
            // characters, 18 bytes.
            RegSetValueExW(layers, exe.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(layer), sizeof layer);
            RegCloseKey(layers);
        }
    }
    return kOk;
}

// The code is the index, so the texts must stay in the numeric order of the result codes. There
// are ten, and a code of 10 or more gives "Undefined error". The strings are static and must not
// be freed.
const char* SetupBootstrapper::ErrorText(uint32_t code)
{
    static const char* const texts[] = {
        "No error",
        "Undefined error",
        "Installer file not found in setup.exe",
        "Error extracting the installer",
        "Error writing the installer file",
        "Error executing the installer",
        "Unable to determine temporary directory",
        "Unable to create directory",
        "Registry key not found",
        "The installation failed",
    };
    return code < sizeof texts / sizeof texts[0] ? texts[code] : "Undefined error";
}
