// The installer bootstrapper's operations: find an installed copy of the product, write the installer package
// the program carries to disk, run the platform installer on it, and name the outcome. Setup's WinMain strings
// them together; the object keeps no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class SetupBootstrapper {
public:
    enum : uint32_t {
        kOk = 0,
        kUndefined = 1,
        kResourceMissing = 2,
        kResourceUnreadable = 3,
        kWriteFailed = 4,
        kInstallerNotStarted = 5,
        kNoTempDirectory = 6,
        kDirectoryFailed = 7,
        kNotInstalled = 8,
        kInstallerFailed = 9,   // the installer ran and reported a failure (its exit code says which)
    };
    enum : size_t { kTextSize = 260 };

    // Where installed products are registered, and the values read there (a test points it elsewhere).
    static constexpr const wchar_t* kProductsKey = L"Software\\Classes\\Installer\\Products";

    // Looks the product up by its exact name among the installed products (HKLM) and gives the cached package's
    // name and the folder it was last installed from ("type;index;path" cut to the path). 0, or 8.
    uint32_t FindInstalledProduct(const std::wstring& productName, std::wstring* packageName,
                                  std::wstring* sourceDirectory, void* productsRoot = nullptr) const;

    // Writes the resource (type, id) of this program to directory\fileName and keeps the file open, readable by
    // others but not writable, replaceable or removable until CloseInstaller: nobody can change the package
    // between its writing and the installer's run. An empty directory means a new folder of its own, made
    // under the user's temporary folder. 0, 2, 3, 4, 6 or 7.
    uint32_t ExtractInstaller(const wchar_t* resourceType, uint32_t resourceId, const std::wstring& fileName,
                              const std::wstring& directory, std::wstring* fullPath, void** keptOpen) const;
    static void CloseInstaller(void* keptOpen);

    // Creates every missing folder of the path (drives and roots are skipped). 0, or 7.
    uint32_t CreateDirectoryPath(const std::wstring& path) const;

    // Runs the platform installer (msiexec from the system folder) on the package and waits for it (a repair that
    // the installer refuses as an unknown product, while the package's product is installed, runs again as an
    // installation over it); then, on
    // Windows 6 and later, marks the installed program for the compatibility layer. 0 when the installer
    // succeeded, 5 when it could not be started, 9 when it failed (*exitCode: the installer's exit code).
    uint32_t RunInstaller(const std::wstring& packagePath, bool reinstallMode, bool repair, uint32_t* exitCode) const;

    // Starts the program (by its full path) with the arguments, detached; its process handle, or null.
    static void* StartProgram(const std::wstring& program, const std::wstring& arguments, uint32_t* processId);
    // Waits at most waitMs for the process; when it ended: its exit code, the handle closed, true.
    static bool WaitForProgram(void* process, uint32_t waitMs, uint32_t* exitCode);

    // The message of an error code ("Undefined error" beyond the table).
    static const char* ErrorText(uint32_t code);

    // The installer's log: the package path with its file name's extension replaced by ".log".
    static std::wstring LogPath(const std::wstring& packagePath);
    // The installer's arguments after its own name.
    static std::wstring InstallerArguments(const std::wstring& packagePath, bool reinstallMode, bool repair);
    // The repair as an installation over the installed product (REINSTALL=ALL), for an installer that cannot
    // repair by package.
    static std::wstring RepairByInstallArguments(const std::wstring& packagePath, bool reinstallMode);
    // Whether an installer exit code means success (0; 3010 and 1641: success, a restart is due).
    static bool InstallerSucceeded(uint32_t exitCode);
};
