// What the 3270 emulation's tests under Wine share: the settings they write before a test, a stand-in for the
// Vorn session's receiver, and the files of the hercules fixture (its hosts' ports and what s3270 read from
// them).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "connections/RmanAPI_Receiver.h"
#include "foundation/config/cfgTestSupport.h"

namespace emu3274test {

// Stands for the Vorn session's receiver: keeps the host messages (the command stream).
class SessionReceiver : public RmanAPI_Receiver {
public:
    void* ToSession(int type, void* buffer, uint32_t length) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (buffer) {
            m_host.append(static_cast<char*>(buffer), length);
            delete[] static_cast<char*>(buffer);
            return nullptr;
        }
        if (type == 'H' || type == 'B') {
            return new char[length ? length : 1];
        }
        ++m_others;
        return nullptr;
    }
    std::string Host()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_host;
    }

private:
    std::mutex m_lock;
    std::string m_host;
    int m_others = 0;
};

inline void PutUint(const char* text, uint32_t value)
{
    cfgKey k = cfgtest::key(text);
    ASSERT_EQ(cfg_putUint(&k, value), OSL_OK) << text;
}

inline void PutBool(const char* text, bool value)
{
    cfgKey k = cfgtest::key(text);
    ASSERT_EQ(cfg_putBool(&k, value ? 1 : 0), OSL_OK) << text;
}

inline void PutString(const char* text, const char* value)
{
    cfgKey k = cfgtest::key(text);
    ASSERT_EQ(cfg_putString(&k, value), OSL_OK) << text;
}

// A file of hercules host `host` of the fixture (a Unix path, read as Wine shows it); empty outside ctest.
inline std::string HerculesFile(int host, const char* name)
{
    const char* dir = std::getenv("OLV_HERCULES_DIR");
    if (!dir || !*dir) {
        return std::string();
    }
    std::ifstream in(std::string("Z:") + dir + "/" + std::to_string(host) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points application 1's host at hercules host `host` of the fixture; the host's reference screen, or empty
// outside ctest (no fixture, nothing written).
inline std::string UseHerculesHost(int host)
{
    const std::string port = HerculesFile(host, "port");
    const std::string reference = HerculesFile(host, "s3270-screen.txt");
    if (port.empty() || reference.empty()) {
        return std::string();
    }
    PutString("app.1.host.addr", "127.0.0.1");
    PutBool("app.1.host.port.default", false);
    PutUint("app.1.host.port", static_cast<uint32_t>(std::atoi(port.c_str())));
    return reference;
}

}  // namespace emu3274test
