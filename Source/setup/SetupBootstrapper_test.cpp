// The bootstrapper's operations on their own: the error texts, the installer's command line and log, folder
// creation, the product look-up against registry fixtures, and the package written from this program's own
// resource 102 (a few known bytes).
#include "setup/SetupBootstrapper.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Code 1 has "Undefined error" as its own text, while 10 and 0xFFFFFFFF get the same text for
// lying beyond the table. The largest 32-bit value stands for a caller passing on an unrelated
// code, which must not be used as an index.
TEST(SetupBootstrapper, ErrorTextsByCode)
{
    const struct { uint32_t code; const char* text; } cases[] = {
        {0, "No error"},
        {1, "Undefined error"},
        {2, "Installer file not found in setup.exe"},
        {3, "Error extracting the installer"},
        {4, "Error writing the installer file"},
        {5, "Error executing the installer"},
        {6, "Unable to determine temporary directory"},
        {7, "Unable to create directory"},
        {8, "Registry key not found"},
        {9, "The installation failed"},
        {10, "Undefined error"},
        {0xFFFFFFFFu, "Undefined error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(SetupBootstrapper::ErrorText(c.code), c.text) << c.code;
}

TEST(SetupBootstrapper, TheInstallerIsToldThePackageTheLogAndTheMode)
{
    // The two flags act independently, and the rows cover their four combinations: repair swaps /i
    // for /fva, reinstall appends REINSTALLMODE=vomus. In the log name only the last extension
    // goes, so pkg.x.msi gives pkg.x.log, and a name without one just gains .log.
    const struct { const wchar_t* package; bool reinstall, repair; const wchar_t* log; const wchar_t* args; } cases[] = {
        {L"C:\\Temp\\Olvaren.msi", true, false, L"C:\\Temp\\Olvaren.log",
         L"/i \"C:\\Temp\\Olvaren.msi\" /log \"C:\\Temp\\Olvaren.log\" REINSTALLMODE=vomus"},
        {L"C:\\Packages\\1a2b3c.msi", true, true, L"C:\\Packages\\1a2b3c.log",
         L"/fva \"C:\\Packages\\1a2b3c.msi\" /log \"C:\\Packages\\1a2b3c.log\" REINSTALLMODE=vomus"},
        {L"C:\\Temp\\Olvaren", false, false, L"C:\\Temp\\Olvaren.log",
         L"/i \"C:\\Temp\\Olvaren\" /log \"C:\\Temp\\Olvaren.log\""},
        // A '.' in a folder name is not the file's extension.
        {L"C:\\setup.d\\Olvaren", false, true, L"C:\\setup.d\\Olvaren.log",
         L"/fva \"C:\\setup.d\\Olvaren\" /log \"C:\\setup.d\\Olvaren.log\""},
        {L"C:\\a.b/pkg.x.msi", false, false, L"C:\\a.b/pkg.x.log", L"/i \"C:\\a.b/pkg.x.msi\" /log \"C:\\a.b/pkg.x.log\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetupBootstrapper::LogPath(c.package), c.log);
        EXPECT_EQ(SetupBootstrapper::InstallerArguments(c.package, c.reinstall, c.repair), c.args);
    }
    // The repair by installation keeps /i and the same log, and differs from a plain installation
    // by REINSTALL=ALL, which comes before the mode. The whole string is compared, so quoting,
    // spacing and order count.
    EXPECT_EQ(SetupBootstrapper::RepairByInstallArguments(L"C:\\Packages\\1a2b3c.msi", true),
              L"/i \"C:\\Packages\\1a2b3c.msi\" /log \"C:\\Packages\\1a2b3c.log\" REINSTALL=ALL REINSTALLMODE=vomus");
    for (uint32_t ok : {0u, 3010u, 1641u})
        EXPECT_TRUE(SetupBootstrapper::InstallerSucceeded(ok)) << ok;
    // 1602 is a cancelled installation and 1605 an unknown product. Both must count as failures
    // although the installer itself ran to its end.
    for (uint32_t failed : {1u, 1602u, 1603u, 1605u, 1619u, 1620u})
        EXPECT_FALSE(SetupBootstrapper::InstallerSucceeded(failed)) << failed;
}

bool IsFolder(const std::wstring& path)
{
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so a missing path
    // would pass for a folder without the first comparison.
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(SetupBootstrapper, EveryMissingFolderOfAPathIsCreated)
{
    SetupBootstrapper setup;
    const std::wstring root = L"C:\\olvsetup-dirs";
    EXPECT_EQ(setup.CreateDirectoryPath(root + L"\\a\\b\\c"), 0u);
    EXPECT_TRUE(IsFolder(root + L"\\a\\b\\c"));
    // The first call already made root\a, so this one also shows that an existing folder on the
    // way is no error and that only d is added.
    EXPECT_EQ(setup.CreateDirectoryPath(root + L"/a/d/"), 0u) << "forward slashes and a closing separator";
    EXPECT_TRUE(IsFolder(root + L"\\a\\d"));
    EXPECT_EQ(setup.CreateDirectoryPath(L"C:\\"), 0u) << "a root alone";
    // A file in the way.
    HANDLE f = CreateFileW((root + L"\\file").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // Closed before the next call, so that what stands in the way is the file itself and not an
    // open handle.
    CloseHandle(f);
    EXPECT_EQ(setup.CreateDirectoryPath(root + L"\\file\\below"), 7u);
}

// One registered product of a fixture: its key name, ProductName and SourceList values (null: not written).
struct Product {
    const wchar_t* key;
    const wchar_t* name;
    // False leaves out the whole SourceList subkey, and packageName and lastSource are then
    // ignored. True with null values makes the subkey but leaves it empty, which is a different
    // case for the look-up.
    bool sourceList;
    const wchar_t* packageName;
    const wchar_t* lastSource;
};

// The registry wants the size in bytes with the terminator: "pkg.msi" is 7 characters, so (7 + 1)
// * 2 = 16 bytes. A null value is not written at all, which differs from writing an empty string.
void WriteText(HKEY key, const wchar_t* name, const wchar_t* value)
{
    if (value)
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
}

TEST(SetupBootstrapper, TheInstalledProductIsFoundByItsExactNameWithItsCachedPackage)
{
    const struct {
        const char* what;
        std::vector<Product> products;
        uint32_t result;
        const wchar_t* package;
        const wchar_t* source;
    } cases[] = {
        {"no product registered", {}, 8, L"", L""},
        {"the source list's last source is type;index;path",
         {{L"0A1B", L"Orrim Olvaren", true, L"1a2b3c.msi", L"n;1;C:\\Packages\\"}}, 0, L"1a2b3c.msi", L"C:\\Packages\\"},
        {"a last source without ';' stays whole",
         {{L"0A1B", L"Orrim Olvaren", true, L"pkg.msi", L"D:\\Media\\"}}, 0, L"pkg.msi", L"D:\\Media\\"},
        {"the name counts with its case; other products are passed over",
         {{L"0001", L"orrim olvaren", true, L"wrong.msi", L"n;1;C:\\Wrong\\"},
          {L"0002", L"Another Product", true, L"other.msi", L"n;1;C:\\Other\\"},
          {L"0003", L"Orrim Olvaren", true, L"right.msi", L"m;2;E:\\Right\\"}},
         0, L"right.msi", L"E:\\Right\\"},
        {"a match without a source list is not found", {{L"0A1B", L"Orrim Olvaren", false, nullptr, nullptr}}, 8, L"",
         L""},
        {"a source list without values: found, nothing read",
         {{L"0A1B", L"Orrim Olvaren", true, nullptr, nullptr}}, 0, L"", L""},
    };
    SetupBootstrapper setup;
    // The fixture lies under the current user's hive, so the test needs no rights on HKLM and does
    // not depend on what is installed on the machine.
    const std::wstring fixture = L"Software\\OlvarenSetupTest";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case or an interrupted run left, since a leftover product could
        // be matched in this case. The result is ignored because the key may well not exist.
        RegDeleteTreeW(HKEY_CURRENT_USER, fixture.c_str());
        HKEY root = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, fixture.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root,
                                  nullptr),
                  ERROR_SUCCESS);
        // Without products not even the Products key is made, so the look-up must answer 8 for a
        // missing key too.
        if (!c.products.empty()) {
            HKEY products = nullptr;
            ASSERT_EQ(RegCreateKeyExW(root, SetupBootstrapper::kProductsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                      &products, nullptr),
                      ERROR_SUCCESS);
            for (const Product& p : c.products) {
                HKEY product = nullptr, sources = nullptr;
                ASSERT_EQ(RegCreateKeyExW(products, p.key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &product, nullptr),
                          ERROR_SUCCESS);
                WriteText(product, L"ProductName", p.name);
                if (p.sourceList &&
                    RegCreateKeyExW(product, L"SourceList", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sources,
                                    nullptr) == ERROR_SUCCESS) {
                    WriteText(sources, L"PackageName", p.packageName);
                    WriteText(sources, L"LastUsedSource", p.lastSource);
                    RegCloseKey(sources);
                }
                RegCloseKey(product);
            }
            RegCloseKey(products);
        }
        // Declared anew for each case, so the empty strings expected on a failed look-up can't be
        // hidden by, or mistaken for, an earlier case's result.
        std::wstring package, source;
        // The fixture's root takes the place of HKLM, and kProductsKey was created below it, so
        // the look-up follows the same relative path as in a real run.
        EXPECT_EQ(setup.FindInstalledProduct(L"Orrim Olvaren", &package, &source, root), c.result);
        EXPECT_EQ(package, c.package);
        EXPECT_EQ(source, c.source);
        // Must come before the next round's delete: a key deleted while a handle is open stays
        // marked for deletion, and creating it again then fails.
        RegCloseKey(root);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, fixture.c_str());
}

std::string ReadFile(const std::wstring& path)
{
    // Binary mode keeps the line end as stored. A file that cannot be opened reads as an empty
    // string, so the comparison fails instead of the test crashing.
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SetupBootstrapper, ThePackageIsWrittenAndNobodyCanReplaceItUntilTheInstallerIsDone)
{
    SetupBootstrapper setup;
    std::wstring path;
    void* held = nullptr;
    ASSERT_EQ(setup.ExtractInstaller(L"BIN", 102, L"Olvaren.msi", L"C:\\olvsetup-extract\\cache", &path, &held), 0u);
    EXPECT_EQ(path, L"C:\\olvsetup-extract\\cache\\Olvaren.msi");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(ReadFile(path), "hello from the test package\n") << "readers (the installer) can read it";
    // Held: no other writer, no replacement, no removal.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    // This open itself shares reading and writing, so the refusal comes from the sharing mode of
    // the handle that ExtractInstaller keeps.
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    // A writer opened against expectation would itself block the deletion below and add a second,
    // misleading failure.
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(MoveFileExW(L"C:\\windows\\win.ini", path.c_str(), MOVEFILE_REPLACE_EXISTING));
    SetupBootstrapper::CloseInstaller(held);
    // Success here shows that the held handle was what prevented the removal before, and it clears
    // the file away.
    EXPECT_TRUE(DeleteFileW(path.c_str()));

    // Without a folder: a new folder of its own under the temporary folder, another one for every run.
    std::wstring first, second;
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(setup.ExtractInstaller(L"BIN", 102, L"Olvaren.msi", L"", &first, &a), 0u);
    // The first package is still held at this point, so a second run sharing its folder would
    // collide with it on the same file name.
    ASSERT_EQ(setup.ExtractInstaller(L"BIN", 102, L"Olvaren.msi", L"", &second, &b), 0u);
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // GetTempPathW returns the path with a closing backslash, so this prefix match ends at a
    // folder boundary.
    EXPECT_EQ(first.compare(0, wcslen(temp), temp), 0);
    // The file names are equal, so both paths are cut at the last backslash to compare the folders
    // alone.
    EXPECT_NE(first.substr(0, first.rfind(L'\\')), second.substr(0, second.rfind(L'\\')));
    EXPECT_NE(first.substr(first.rfind(L'\\')), std::wstring(temp));
    SetupBootstrapper::CloseInstaller(a);
    SetupBootstrapper::CloseInstaller(b);

    // Resource 999 does not exist and gives 2, while 104 exists without content and gives 3. In
    // the last row win.ini is a file, so no folder can be made below it.
    const struct { const char* what; uint32_t id; const wchar_t* folder; uint32_t result; } failures[] = {
        {"no such resource", 999, L"C:\\olvsetup-extract", 2},
        {"an empty resource", 104, L"C:\\olvsetup-extract", 3},
        {"a folder that cannot be made", 102, L"C:\\windows\\win.ini\\below", 7},
    };
    for (const auto& f : failures) {
        std::wstring p;
        void* h = nullptr;
        EXPECT_EQ(setup.ExtractInstaller(L"BIN", f.id, L"Olvaren.msi", f.folder, &p, &h), f.result) << f.what;
        // On failure the caller gets no handle and so has nothing to close.
        EXPECT_EQ(h, nullptr) << f.what;
    }
}

}  // namespace
