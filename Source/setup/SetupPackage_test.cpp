// What the build put into Setup.exe: the package as resource "BIN" 102 (the very bytes of the package the build
// made), the note dialog, icon, manifest and version resources; and the package's own properties, upgrade rows,
// components and registry value, read through the platform's installer database interface.
#include "setup/SetupBootstrapper.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Finds the build folder from the test program's own path, so the working directory doesn't
// matter. Each pass of the loop cuts the last path part: C:\b\bin\tests\t.exe becomes
// C:\b\bin\tests, then C:\b\bin, then C:\b. The trailing separator lets callers append a relative
// path directly.
std::wstring BuildDir()
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    for (int up = 0; up < 3; ++up)   // bin\tests\program.exe -> the build folder
        p = p.substr(0, p.find_last_of(L"\\/"));
    return p + L"\\";
}

// Binary mode keeps line endings and 0x1A bytes as they are, which a byte-for-byte comparison with
// the resource needs. A file that can't be opened gives an empty string.
std::string ReadFile(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A missing resource and an empty one both come back as an empty string. The bytes are copied with
// their explicit size, so embedded zeros survive and the result stays valid after FreeLibrary.
// FindResourceW takes the name before the type, the reverse of the order here.
std::string Resource(HMODULE module, const wchar_t* type, const wchar_t* name)
{
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return "";
    HGLOBAL loaded = LoadResource(module, found);
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    return bytes ? std::string(bytes, SizeofResource(module, found)) : "";
}

// The block name joins language 0409 (US English) and code page 04b0 (1200, Unicode). An absent
// string gives a marker, so the comparison fails with a readable value.
std::wstring VersionString(const std::vector<char>& info, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || !value)
        return L"<none>";
    return static_cast<const wchar_t*>(value);
}

TEST(SetupPackage, SetupCarriesThePackageAndItsResources)
{
    const std::wstring setup = BuildDir() + L"bin\\Setup.exe";
    // Loading as a data file maps the program for resource lookups without running its code or
    // resolving its imports.
    HMODULE module = LoadLibraryExW(setup.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    const std::string package = ReadFile(BuildDir() + L"setup\\Olvaren.msi");
    // ReadFile and Resource both return an empty string on failure; without this floor two
    // failures would compare equal below.
    ASSERT_GT(package.size(), 1000000u);
    // Comparing inside EXPECT_TRUE makes a mismatch print the short message and not two binary
    // strings of over a megabyte.
    EXPECT_TRUE(Resource(module, L"BIN", MAKEINTRESOURCEW(102)) == package) << "resource 102 is the package";
    EXPECT_FALSE(Resource(module, RT_DIALOG, MAKEINTRESOURCEW(103)).empty());
    EXPECT_FALSE(Resource(module, RT_GROUP_ICON, MAKEINTRESOURCEW(101)).empty());
    // With asInvoker, Setup starts with the rights of whoever launched it and raises no elevation
    // prompt of its own.
    EXPECT_NE(Resource(module, RT_MANIFEST, MAKEINTRESOURCEW(1)).find("level=\"asInvoker\""), std::string::npos);
    FreeLibrary(module);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(setup.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(setup.c_str(), 0, size, info.data()));
    EXPECT_EQ(VersionString(info, L"FileVersion"), L"5.2.21209.0 L151p");
    EXPECT_EQ(VersionString(info, L"InternalName"), L"Setup");
    EXPECT_EQ(VersionString(info, L"FileDescription"), L"WinOlvaren installer");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each half packs two 16-bit numbers, the first in the high word: 5.2 is 0x00050002, and
    // 21209.0 is 21209 shifted up with a zero low word.
    EXPECT_EQ(fixed->dwFileVersionMS, (5u << 16) | 2u);
    EXPECT_EQ(fixed->dwFileVersionLS, 21209u << 16);
}

// Every row of a query, its columns joined with '|'.
std::vector<std::wstring> Rows(MSIHANDLE database, const wchar_t* query, UINT columns)
{
    std::vector<std::wstring> rows;
    MSIHANDLE view = 0, record = 0;
    if (MsiDatabaseOpenViewW(database, query, &view) != ERROR_SUCCESS || MsiViewExecute(view, 0) != ERROR_SUCCESS)
        return rows;
    // Every successful fetch hands out a new record handle, which is closed once its row has been
    // copied.
    while (MsiViewFetch(view, &record) == ERROR_SUCCESS) {
        std::wstring row;
        for (UINT c = 1; c <= columns; ++c) {
            wchar_t text[512] = {};
            DWORD n = 511;
            MsiRecordGetStringW(record, c, text, &n);
            row += (c > 1 ? L"|" : L"") + std::wstring(text);
        }
        rows.push_back(row);
        MsiCloseHandle(record);
    }
    MsiCloseHandle(view);
    return rows;
}

TEST(SetupPackage, ThePackageInstallsPerMachineWithItsComponentsAndUpgradeRules)
{
    MSIHANDLE db = 0;
    ASSERT_EQ(MsiOpenDatabaseW((BuildDir() + L"setup\\Olvaren.msi").c_str(), MSIDBOPEN_READONLY, &db), ERROR_SUCCESS);
    std::map<std::wstring, std::wstring> properties;
    // Splits at the first bar, so a value that contains bars itself stays whole.
    for (const std::wstring& row : Rows(db, L"SELECT `Property`, `Value` FROM `Property`", 2))
        properties[row.substr(0, row.find(L'|'))] = row.substr(row.find(L'|') + 1);
    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        {L"ProductName", L"Orrim Olvaren"}, {L"ProductVersion", L"2.0.0.0"}, {L"ALLUSERS", L"1"},
        {L"ARPNOMODIFY", L"1"},             {L"ARPNOREPAIR", L"1"},
    };
    // Indexing the map adds an empty value for a missing property, so absence shows up as an
    // ordinary mismatch.
    for (const auto& p : expected)
        EXPECT_TRUE(properties[p.first] == p.second) << "property " << std::string(p.first, p.first + wcslen(p.first));

    // Upgrade rows: older versions are found to be replaced, newer ones to stop the installation.
    const auto upgrades = Rows(db, L"SELECT `VersionMin`, `VersionMax`, `Attributes` FROM `Upgrade`", 3);
    EXPECT_NE(std::find(upgrades.begin(), upgrades.end(), L"|2.0.0.0|1"), upgrades.end());
    EXPECT_NE(std::find(upgrades.begin(), upgrades.end(), L"2.0.0.0||2"), upgrades.end());

    // One feature at level 1; the files in their components and folders.
    EXPECT_EQ(Rows(db, L"SELECT `Feature`, `Level` FROM `Feature`", 2), std::vector<std::wstring>{L"Complete|1"});
    const auto files = Rows(db, L"SELECT `FileName`, `Component_` FROM `File`", 2);
    for (const wchar_t* row : {L"Olvaren.exe|MainInstall", L"KovData.bin|MainInstall", L"ZVv1prot.inf|DriverFiles",
                               L"DejaVuSansMono.ttf|Fonts", L"DejaVuSansMono-Bold.ttf|Fonts"})
        EXPECT_NE(std::find(files.begin(), files.end(), row), files.end()) << std::string(row, row + wcslen(row));
    for (const std::wstring& f : files)
        EXPECT_EQ(f.find(L".sys"), std::wstring::npos) << "no driver binary";
    const auto components = Rows(db, L"SELECT `Component`, `Directory_` FROM `Component`", 2);
    for (const wchar_t* row : {L"MainInstall|INSTALLDIR", L"DriverFiles|INSTALLDIR", L"Fonts|FontsFolder"})
        EXPECT_NE(std::find(components.begin(), components.end(), row), components.end());
    // A package with no Font table passes as well: the query can't be opened, and Rows returns an
    // empty list.
    EXPECT_EQ(Rows(db, L"SELECT `Font_` FROM `Font`", 1), std::vector<std::wstring>{}) << "fonts are not registered";
    // Root 1 is HKEY_CURRENT_USER, and the installer expands [INSTALLDIR] when it writes the
    // value. Comparing the whole list also fails on an additional row.
    EXPECT_EQ(Rows(db, L"SELECT `Root`, `Key`, `Name`, `Value` FROM `Registry`", 4),
              std::vector<std::wstring>{L"1|Software\\Vandelor\\WinOlvaren|InstallDir|[INSTALLDIR]"});
    EXPECT_EQ(Rows(db, L"SELECT `Name`, `Directory_`, `Target`, `WkDir` FROM `Shortcut`", 4),
              std::vector<std::wstring>{L"Olvaren|MenuOlvaren|[INSTALLDIR]Olvaren.exe|INSTALLDIR"});
    const auto folders = Rows(db, L"SELECT `Directory`, `DefaultDir` FROM `Directory`", 2);
    for (const wchar_t* row : {L"OrrimFolder|Orrim", L"INSTALLDIR|Olvaren", L"MenuOrrim|Orrim", L"MenuOlvaren|Olvaren"})
        EXPECT_NE(std::find(folders.begin(), folders.end(), row), folders.end());
    MsiCloseHandle(db);
}

}  // namespace
