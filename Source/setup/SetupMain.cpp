// Setup.exe: installs the desktop edition from the package it carries, or repairs the installed copy, and tells
// the user how that went. One thread, no window class, no message loop.
#include <windows.h>

#include <cstdio>
#include <string>

#include "setup/SetupBootstrapper.h"
#include "setup/resources/SetupResources.h"

namespace {

void ShowError(const char* text)
{
    MessageBoxA(nullptr, text, nullptr, MB_OK | MB_ICONERROR);
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n > 1) {
        out.resize(static_cast<size_t>(n) - 1);
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    }
    return out;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    SetupBootstrapper setup;
    std::wstring packageName, sourceDirectory, packagePath;
    const bool repair = setup.FindInstalledProduct(L"Orrim Olvaren", &packageName, &sourceDirectory) == 0;
    if (packageName.empty())
        packageName = L"Olvaren.msi";

    HWND note = CreateDialogW(nullptr, MAKEINTRESOURCEW(IDD_SETUP_EXTRACTING), nullptr, nullptr);
    if (note)
        ShowWindow(note, SW_SHOW);
    void* package = nullptr;
    // A new installation writes the package into a folder of its own; a repair writes it back where the
    // installer cached it, under its cached name.
    const uint32_t extracted = setup.ExtractInstaller(L"BIN", IDR_SETUP_PACKAGE, packageName,
                                                      repair ? sourceDirectory : std::wstring(), &packagePath,
                                                      &package);
    if (note)
        DestroyWindow(note);
    if (extracted != SetupBootstrapper::kOk) {
        ShowError(SetupBootstrapper::ErrorText(extracted));
        return static_cast<int>(extracted);
    }

    uint32_t exitCode = 0;
    const uint32_t ran = setup.RunInstaller(packagePath, true, repair, &exitCode);
    SetupBootstrapper::CloseInstaller(package);
    if (ran == SetupBootstrapper::kInstallerFailed) {
        char text[800];
        std::snprintf(text, sizeof text, "%s (installer exit code %lu).\n\nSee the installer's log:\n%s",
                      SetupBootstrapper::ErrorText(ran), static_cast<unsigned long>(exitCode),
                      Narrow(SetupBootstrapper::LogPath(packagePath)).c_str());
        ShowError(text);
        return static_cast<int>(ran);
    }
    if (ran != SetupBootstrapper::kOk) {
        ShowError(SetupBootstrapper::ErrorText(ran));
        return static_cast<int>(ran);
    }
    MessageBoxA(nullptr, "Olvaren Install Complete", "", MB_OK);
    return 0;
}
