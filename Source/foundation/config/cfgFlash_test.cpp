/*
 * Checks the registry back end against the real registry, partly through the store's cfg_ calls
 * and partly by calling cfgF_ functions directly. The tests compare the raw bytes in a subkey with
 * what a read returns, which shows that secrets are protected on disk and still come back as plain
 * text, even in a second process. Others plant damaged or incomplete subkeys and check that reads
 * and listings cope. Code that changes the print sink or debug level sets them back at its end,
 * since both are global to the process.
 */
#include "foundation/config/cfgFlash.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/config/cfgSecret.h"
#include "foundation/config/cfgTestSupport.h"

using cfgtest::key;
using cfgtest::readRaw;

namespace {

// Nine characters, so the stored string has 10 bytes with its terminator; sizeof gives the same
// 10.
const char kSecret[] = "s3cret-42";

// Looks for the characters without the terminator, so the text is found anywhere in the bytes.
bool containsPlain(const std::vector<uint8_t>& bytes, const char* plain)
{
    const size_t n = std::strlen(plain);
    return std::search(bytes.begin(), bytes.end(), plain, plain + n) != bytes.end();
}

class CfgFlash : public cfgtest::CleanStore {};

TEST_F(CfgFlash, SecretsAreStoredProtected)
{
    struct S { const char* key; const wchar_t* path; bool secret; };
    // The extra reply is secret and the extra prompt is not, although both keys have the same
    // shape. This catches a secret test that matches too broadly.
    const S cases[] = {
        {"hidden.security.user.password", L"hidden\\security\\user\\password", true},
        {"hidden.security.supervisor.password", L"hidden\\security\\supervisor\\password", true},
        {"app.1.host.login.password", L"app\\1\\host\\login\\password", true},
        {"app.1.host.autologinpword", L"app\\1\\host\\autologinpword", true},
        {"app.1.host.autologinextrareply.2", L"app\\1\\host\\autologinextrareply\\2", true},
        {"app.1.host.autologinextraprompt.2", L"app\\1\\host\\autologinextraprompt\\2", false},
        {"app.1.host.autologinuser", L"app\\1\\host\\autologinuser", false},
    };
    for (const auto& c : cases) {
        cfgKey k = key(c.key);
        ASSERT_EQ(cfg_putString(&k, kSecret), OSL_OK) << c.key;
    }
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        cfgKey k = key(c.key);
        EXPECT_EQ(cfg_isSecretKey(&k), c.secret);
        auto raw = readRaw(c.path);
        ASSERT_TRUE(raw.hasData);
        EXPECT_EQ(raw.dataType, DWORD(REG_BINARY));
        // The same agreement between DataSize and Data that a read insists on.
        EXPECT_EQ(raw.dataSize, raw.data.size());
        if (c.secret) {
            // An ASSERT, because the memcmp below reads that many bytes. Greater, not equal:
            // something has to follow the marker.
            ASSERT_GT(raw.data.size(), CFG_PROTECTED_MARKER_SIZE);
            EXPECT_EQ(std::memcmp(raw.data.data(), CFG_PROTECTED_MARKER, CFG_PROTECTED_MARKER_SIZE), 0);
            EXPECT_FALSE(containsPlain(raw.data, kSecret));
        } else {
            EXPECT_EQ(raw.dataSize, sizeof kSecret);
            EXPECT_TRUE(containsPlain(raw.data, kSecret));
        }
        // Read back from the registry (nothing is cached after the commit): the plain text.
        char* text = nullptr;
        // A null pointer with size 0 makes the call allocate the string, which is why it is freed
        // below.
        ASSERT_EQ(cfg_getString(&k, &text, 0), OSL_OK);
        EXPECT_STREQ(text, kSecret);
        EXPECT_EQ(cfg_getLength(&k), int32_t(sizeof kSecret));
        std::free(text);
    }
}

// Starts this test program again with a filter for the one disabled test below. The child reads
// the secret in a fresh process, with nothing cached, and passes it back through a temporary file.
TEST_F(CfgFlash, AnotherProcessReadsTheSecret)
{
    cfgKey k = key("hidden.security.user.password");
    ASSERT_EQ(cfg_putString(&k, kSecret), OSL_OK);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);

    wchar_t exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    wchar_t tempDir[MAX_PATH], outFile[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, tempDir), 0u);
    ASSERT_NE(GetTempFileNameW(tempDir, L"cfg", 0, outFile), 0u);
    // Has to be set before CreateProcessW: with a null environment argument the child gets a copy
    // of the parent's variables as they are at that moment.
    ASSERT_TRUE(SetEnvironmentVariableW(L"OLV_CFG_CHILD_OUT", outFile));
    std::wstring cmd = L"\"" + std::wstring(exe) +
                       L"\" --gtest_also_run_disabled_tests --gtest_filter=CfgSecretChild.DISABLED_ReadsProtectedValue";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write to the command line, so it gets the string's own buffer and not a
    // constant.
    ASSERT_TRUE(CreateProcessW(exe, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    SetEnvironmentVariableW(L"OLV_CFG_CHILD_OUT", nullptr);
    // A gtest program exits with 0 when its tests pass, so a failed ASSERT in the child shows up
    // here.
    EXPECT_EQ(code, 0u);

    FILE* f = _wfopen(outFile, L"rb");
    ASSERT_NE(f, nullptr);
    char buf[64] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    DeleteFileW(outFile);
    EXPECT_EQ(std::string(buf, n), kSecret);
}

// Run only as the second process of the test above.
TEST(CfgSecretChild, DISABLED_ReadsProtectedValue)
{
    wchar_t outFile[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableW(L"OLV_CFG_CHILD_OUT", outFile, MAX_PATH), 0u);
    ASSERT_EQ(cfg_init(), OSL_OK);
    cfgKey k = key("hidden.security.user.password");
    char* text = nullptr;
    ASSERT_EQ(cfg_getString(&k, &text, 0), OSL_OK);
    FILE* f = _wfopen(outFile, L"wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text, 1, std::strlen(text), f);
    std::fclose(f);
    std::free(text);
}

TEST_F(CfgFlash, ClearSecretsAreReadAndProtectedAtTheNextCommit)
{
    const wchar_t* path = L"app\\1\\host\\login\\password";
    // Plants a secret in clear, as nine characters and a terminator, with no marker in front.
    ASSERT_TRUE(cfgtest::writeRaw(path, "old-clear", 10, REG_BINARY, 10));
    cfgKey k = key("app.1.host.login.password");
    char buf[32];
    char* p = buf;
    ASSERT_EQ(cfg_getString(&k, &p, sizeof buf), OSL_OK);
    EXPECT_STREQ(buf, "old-clear");
    // Reading alone does not rewrite the stored value. The put and commit do, even though the text
    // is the same.
    ASSERT_EQ(cfg_putString(&k, "old-clear"), OSL_OK);
    ASSERT_EQ(cfg_commitCache(0), OSL_OK);
    auto raw = readRaw(path);
    EXPECT_EQ(std::memcmp(raw.data.data(), CFG_PROTECTED_MARKER, CFG_PROTECTED_MARKER_SIZE), 0);
    EXPECT_FALSE(containsPlain(raw.data, "old-clear"));
    p = buf;
    ASSERT_EQ(cfg_getString(&k, &p, sizeof buf), OSL_OK);
    EXPECT_STREQ(buf, "old-clear");

    // A marked value that does not unprotect is never handed out: the default instead.
    std::vector<uint8_t> broken(CFG_PROTECTED_MARKER, CFG_PROTECTED_MARKER + CFG_PROTECTED_MARKER_SIZE);
    // The marker is right but the eight bytes after it are not a protected value, so unprotecting
    // fails and the read falls back to the empty default.
    broken.insert(broken.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(cfgtest::writeRaw(path, broken.data(), DWORD(broken.size()), REG_BINARY, DWORD(broken.size())));
    p = buf;
    ASSERT_EQ(cfg_getString(&k, &p, sizeof buf), OSL_OK);
    EXPECT_STREQ(buf, "");
}

TEST_F(CfgFlash, BackEndEdgeCases)
{
    // Static, because the sink is a plain function pointer and its lambda cannot capture a local
    // variable.
    static std::vector<std::string> lines;
    lines.clear();
    cfg_setPrintSink([](const char* t) { lines.push_back(t); });
    cfgF_SetDebugLevel(6);

    // Deleting a key that was never stored: 4, and no message about it.
    cfgKey never = key("app.9.host.port");
    EXPECT_EQ(cfgF_Delete(&never), OSL_NOT_FOUND);
    for (const auto& l : lines) EXPECT_EQ(l.find("cfgF_Delete"), std::string::npos) << l;

    // A subkey without DataSize is no stored value.
    const uint32_t v = 5;
    // Writes a complete value first, so that the missing DataSize is the one thing wrong with the
    // subkey when it is read.
    ASSERT_TRUE(cfgtest::writeRaw(L"app\\1\\host\\port", &v, 4, REG_DWORD, 4));
    HKEY hk;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Vandelor\\OpenOlvaren\\Params\\app\\1\\host\\port", 0,
                            KEY_ALL_ACCESS, &hk), ERROR_SUCCESS);
    RegDeleteValueW(hk, L"DataSize");
    RegCloseKey(hk);
    cfgKey port = key("app.1.host.port");
    void* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(cfgF_Get(&port, &data, &size), OSL_NOT_FOUND);

    // A subkey that names no key is listed as an ERROR record.
    ASSERT_TRUE(cfgtest::writeRaw(L"app\\1\\bogus", &v, 4, REG_DWORD, 4));
    ASSERT_TRUE(cfgtest::writeRaw(L"app\\2\\type", &v, 4, REG_DWORD, 4));
    cfgKey* keys = nullptr;
    int32_t count = 0;
    ASSERT_EQ(cfgF_GetDirFull(&keys, &count), OSL_OK);
    // The error record and app.2.type. The port subkey from above still exists but has lost its
    // DataSize, so it is not listed.
    ASSERT_EQ(count, 2);
    int errors = 0, good = 0;
    for (int i = 0; i < count; ++i) {
        if (cfg_errorReason(&keys[i]) == OSL_BAD_PARAMETER) ++errors;
        cfgKey t = key("app.2.type");
        if (cfg_compareKeys(&keys[i], &t) == 0) ++good;
    }
    std::free(keys);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(good, 1);

    // Erasing removes the root; reads fall back to the default.
    EXPECT_EQ(cfgF_EraseBlock(), OSL_OK);
    // The empty path stands for the root subkey itself.
    EXPECT_FALSE(readRaw(L"").subkeyExists);
    cfgKey type = key("app.2.type");
    uint32_t u = 9;
    ASSERT_EQ(cfg_getUint(&type, &u), OSL_OK);
    EXPECT_EQ(u, 0u);
    EXPECT_EQ(cfgF_EraseBlock(), OSL_OK); // already gone

    // Keys too long for the tree are refused, never cut to another key.
    cfgKey longKey = key("1111111111.1111111111.1111111111.1111111111.1111111111.1111111111.1111111111.1111111111");
    ASSERT_EQ(cfg_errorReason(&longKey), 0);
    EXPECT_EQ(cfgF_Put(&longKey, &v, 4), OSL_NOT_FOUND);
    EXPECT_EQ(cfgF_Get(&longKey, &data, &size), OSL_NOT_FOUND);
    cfgF_SetDebugLevel(0);
    cfg_setPrintSink(nullptr);
}

TEST_F(CfgFlash, CommitOfAnUnknownTypeIsRefused)
{
    // The put list takes its type from the properties table; a key without an entry has none.
    cfgKey bold = key("app.1.host.bold");
    const uint32_t v = 1;
    // The put succeeds because the type is not judged until the commit.
    ASSERT_EQ(cfgF_Put(&bold, &v, 4), OSL_OK);
    EXPECT_EQ(cfgF_PutListCount(), 1);
    EXPECT_EQ(cfgF_Commit(), OSL_NOT_SUPPORTED);
    EXPECT_EQ(cfgF_PutListCount(), 1); // left unchanged on failure
    EXPECT_EQ(cfgF_RollBack(), OSL_OK);
    EXPECT_EQ(cfgF_PutListCount(), 0);
}

} // namespace
