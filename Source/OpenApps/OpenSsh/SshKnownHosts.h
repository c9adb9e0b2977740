// The known-hosts store: the host key accepted for each server, keyed by host and port. It is a text file
// with one line per server, "[host]:port key-type base64-blob"; an administrator replaces a server's key by
// deleting its line. Lines starting with '#' are comments.
#pragma once

#include <string>

struct SshKey;

class SshKnownHosts {
public:
    enum Result { HOST_OK = 0, HOST_NEW = 1, HOST_CHANGED = -1 };

    // The store's file for the whole process. The default is ssh_known_hosts in the per-user application
    // data folder (%APPDATA%\Olvaren), or beside the working directory when that folder is unknown.
    static void SetPath(const std::string& path);
    static std::string Path();

    static Result Check(const char* host, int port, const SshKey* key);
    // Adds or replaces the server's entry; false when the file cannot be written.
    static bool Store(const char* host, int port, const SshKey* key);
};
