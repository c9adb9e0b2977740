// The connection layer's handlers fed hostile messages directly: a message from the server is put into the
// engine's incoming-packet buffer the way the packet layer leaves it (type byte already read).
#include "OpenApps/OpenSsh/OpenSsh.h"

#include "OpenApps/OpenSsh/SshSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {
class ChannelOwner : public OpenSsh {
public:
    std::string terminal;
    ChannelOwner() { Initialize(); }
    ~ChannelOwner() override { Close(); }
    int BufferToHost(const char*, int n) override { return n; }
    int FlushToHost() override { return 0; }
    int BufferToTerminal(const char* d, int n) override { terminal.append(d, n); return n; }
    int FlushToTerminal() override { return 0; }
    int GetPort() override { return 22; }
    const char* GetHostAddress() override { return "127.0.0.1"; }
    const char* GetUserName() override { return "u"; }
    const char* GetPassword() override { return "p"; }
    bool GetPreferSsh1() override { return false; }
    const char* GetCipherOverride() override { return ""; }
    int GetDefaultCipher() override { return 3; }
    bool GetCompressionEnabled() override { return false; }
    int GetCompressionLevel() override { return 6; }
    const char* GetTerminalType() override { return "vt220"; }
    int GetRows() override { return 24; }
    int GetColumns() override { return 80; }
    void Disconnect() override {}
    bool CredentialsMissing() override { return false; }

    // An open session channel as the server's open confirmation leaves it.
    using OpenSsh::Channel;
    Channel* OpenSession(uint32_t remoteWindow)
    {
        Channel* c = channel_new("session", 4, 0x10000, 0x4000, 2, "client-session");
        c->remote_id = 0;
        c->remote_window = remoteWindow;
        c->remote_maxpacket = 0x8000;
        m_sessionChannel = c->self;
        return c;
    }
    void Message(const std::string& bytes)
    {
        m_incoming.Clear();
        m_incoming.Append(bytes.data(), (uint32_t)bytes.size());
    }
    void WindowAdjust() { channel_input_window_adjust(93, 0, nullptr); }
};

std::string U32(uint32_t v) { return std::string({(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v}); }

TEST(SshChannels, WindowAdjustNeverWrapsTheRemoteWindow)
{
    struct Case {
        uint32_t window;
        uint32_t adjust;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x10000, 0x8000, 0x18000},
        {0x10000, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0xFFFFFFF0u, 0x20, 0xFFFFFFFFu},
        {0, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& k : cases) {
        ChannelOwner o;
        auto* c = o.OpenSession(k.window);
        o.Message(U32((uint32_t)c->self) + U32(k.adjust));
        o.WindowAdjust();
        EXPECT_EQ(c->remote_window, k.expected) << std::hex << k.window << " + " << k.adjust;
    }
}
} // namespace
