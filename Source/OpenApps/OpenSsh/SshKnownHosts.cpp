/*
 * Remembers server host keys in a text file and tells whether a presented key is known, new or
 * changed. Only the path is kept in memory; a check or a store reads the file again. Check turns
 * the matching line's base64 back into a key and compares it with the one given. Store turns the
 * key into text, drops the server's old lines and writes the whole list to a new file that
 * replaces the old.
 */
#include "OpenApps/OpenSsh/SshKnownHosts.h"

#include "OpenApps/OpenSsh/SshBuffer.h"
#include "OpenApps/OpenSsh/SshKey.h"
#include "OpenApps/OpenSsh/SshSupport.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace {
std::mutex g_pathLock;  // guards g_path
std::string g_path;

std::string DefaultPath()
{
    const char* appdata = std::getenv("APPDATA");
    if (appdata && *appdata) return std::string(appdata) + "\\Olvaren\\ssh_known_hosts";
    return "ssh_known_hosts";
}

std::string EntryName(const char* host, int port) { return "[" + std::string(host) + "]:" + std::to_string(port); }

// Protocol-1 host keys have no SSH-2 blob: they are kept as the name "rsa1" with e and n.
bool Rsa1Blob(const SshKey* key, unsigned char** blob, uint32_t* len)
{
    SshBuffer b;
    b.PutCString("rsa1");
    b.PutBignum2(key->e);
    b.PutBignum2(key->n);
    *len = b.Length();
    *blob = (unsigned char*)malloc(*len);
    if (!*blob) return false;
    memcpy(*blob, b.Ptr(), *len);
    return true;
}

const char* TypeName(const SshKey* key) { return key->type == KEY_RSA1 ? "rsa1" : key_ssh_name(key); }

bool KeyToText(const SshKey* key, std::string* text)
{
    unsigned char* blob = nullptr;
    uint32_t len = 0;
    if (key->type == KEY_RSA1 ? !Rsa1Blob(key, &blob, &len) : !key_to_blob(key, &blob, &len)) return false;
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // NUL: 7 bytes need 4 * 3 + 1 = 13. The returned n leaves the NUL out.
    std::vector<unsigned char> b64(4 * ((len + 2) / 3) + 1);
    int n = EVP_EncodeBlock(b64.data(), blob, (int)len);
    free(blob);
    *text = std::string(TypeName(key)) + " " + std::string((const char*)b64.data(), n);
    return true;
}

SshKey* KeyFromText(const std::string& b64)
{
    std::vector<unsigned char> bin(b64.size());
    int n = EVP_DecodeBlock(bin.data(), (const unsigned char*)b64.data(), (int)b64.size());
    if (n < 0) return nullptr;
    // EVP_DecodeBlock counts the padding bytes as data.
    size_t pad = 0;
    // A 7-byte blob is 12 characters ending in two '='; decoding reports 9, and 9 - 2 gives back
    // 7.
    if (!b64.empty() && b64.back() == '=') pad++;
    if (b64.size() > 1 && b64[b64.size() - 2] == '=') pad++;
    uint32_t len = (uint32_t)(n - pad);
    SshBuffer b;
    b.Append(bin.data(), len);
    unsigned char* name = b.GetString(nullptr);
    bool rsa1 = name && strcmp((const char*)name, "rsa1") == 0;
    free(name);
    // key_from_blob parses from the start of bin, name included, while the rsa1 branch reads on in
    // b behind the name, e before n as Rsa1Blob wrote them.
    if (!rsa1) return key_from_blob(bin.data(), len);
    SshKey* key = key_new(KEY_RSA1);
    if (!key) return nullptr;
    b.GetBignum2(key->e);
    b.GetBignum2(key->n);
    if (b.ReadFailed()) {
        key_free(key);
        return nullptr;
    }
    return key;
}

// A missing file reads as no lines, so the first Check answers HOST_NEW and the first Store starts
// from an empty list.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
} // namespace

void SshKnownHosts::SetPath(const std::string& path)
{
    std::lock_guard<std::mutex> hold(g_pathLock);
    g_path = path;
}

std::string SshKnownHosts::Path()
{
    std::lock_guard<std::mutex> hold(g_pathLock);
    if (g_path.empty()) g_path = DefaultPath();
    return g_path;
}

SshKnownHosts::Result SshKnownHosts::Check(const char* host, int port, const SshKey* key)
{
    const std::string name = EntryName(host, port);
    for (const std::string& line : ReadLines(Path())) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string who, type, b64;
        fields >> who >> type >> b64;
        if (who != name) continue;
        SshKey* known = KeyFromText(b64);
        // The first matching line decides. If its key cannot be read, the answer is HOST_CHANGED,
        // so a damaged key field is not taken for a new server.
        int same = known && key_equal(known, key) && type == TypeName(key);
        key_free(known);
        return same ? HOST_OK : HOST_CHANGED;
    }
    return HOST_NEW;
}

bool SshKnownHosts::Store(const char* host, int port, const SshKey* key)
{
    std::string text;
    if (!KeyToText(key, &text)) return false;
    const std::string path = Path();
    const std::string name = EntryName(host, port);
    std::vector<std::string> kept;
    for (const std::string& line : ReadLines(path)) {
        std::istringstream fields(line);
        std::string who;
        fields >> who;
        // Drops every line of this server, duplicates too; comments and blank lines stay, because
        // their first field cannot equal a name starting with '['.
        if (who != name) kept.push_back(line);
    }
    kept.push_back(name + " " + text);
    std::error_code ec;
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    // Write a new file and move it over the old one, so a failed write never loses the other entries.
    const std::string tmp = path + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            ssh_log0("known hosts: cannot write %s", tmp.c_str());
            return false;
        }
        for (const std::string& line : kept) out << line << "\n";
        // Flushing brings out write errors such as a full disk while the old file is still in
        // place; the block then closes the stream before the rename.
        if (!out.flush()) return false;
    }
    // Success clears ec, so an error left by create_directories does not count here.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        ssh_log0("known hosts: cannot replace %s", path.c_str());
        return false;
    }
    return true;
}
