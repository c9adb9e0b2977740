// The packet compression streams: what they carry, and that both streams give back all their memory when the
// engine closes, also after one of them failed on a hostile stream.
#include "OpenApps/OpenSsh/OpenSsh.h"

#include "OpenApps/OpenSsh/SshFakeOwner.h"
#include "OpenApps/OpenSsh/SshSupport.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class CompressionOwner : public sshtest::SshFakeOwner {
public:
    // The engine as it stands once compression was switched on for both directions.
    void Start(bool out, bool in)
    {
        m_identDone = true;
        packet_set_connection();
        if (out) StartCompressOut(6);
        if (in) StartCompressIn();
    }
    std::string Compress(const std::string& text)
    {
        SshBuffer in, out;
        in.Append(text.data(), (uint32_t)text.size());
        buffer_compress(&in, &out);
        return std::string((const char*)out.Ptr(), out.Length());
    }
    std::string Uncompress(const std::string& bytes)
    {
        SshBuffer in, out;
        in.Append(bytes.data(), (uint32_t)bytes.size());
        buffer_uncompress(&in, &out);
        return std::string((const char*)out.Ptr(), out.Length());
    }
    bool Ended() const { return m_quit != 0; }
};

// A server's deflate stream of the given texts, one partial flush after each, as a server sends packets.
std::vector<std::string> ServerStream(const std::vector<std::string>& texts)
{
    z_stream z{};
    deflateInit(&z, 6);
    std::vector<std::string> out;
    for (const std::string& t : texts) {
        std::vector<unsigned char> buf(t.size() + 256);
        z.next_in = (Bytef*)t.data();
        z.avail_in = (uInt)t.size();
        z.next_out = buf.data();
        z.avail_out = (uInt)buf.size();
        deflate(&z, Z_PARTIAL_FLUSH);
        out.emplace_back((const char*)buf.data(), buf.size() - z.avail_out);
    }
    deflateEnd(&z);
    return out;
}

TEST(SshCompression, BothStreamsGiveBackTheirMemoryWhateverHappenedToThem)
{
    const std::vector<std::string> good = ServerStream({"first packet", "second packet"});
    const std::string junk("\xff\xff\xff\xff\x00\x13", 6);  // not a deflate block: inflate reports a data error
    std::string bomb;                                        // inflates past the largest packet
    {
        z_stream z{};
        deflateInit(&z, 9);
        std::string zeros(0x50000, '\0');
        std::vector<unsigned char> buf(0x10000);
        z.next_in = (Bytef*)zeros.data();
        z.avail_in = (uInt)zeros.size();
        z.next_out = buf.data();
        z.avail_out = (uInt)buf.size();
        deflate(&z, Z_PARTIAL_FLUSH);
        bomb.assign((const char*)buf.data(), buf.size() - z.avail_out);
        deflateEnd(&z);
    }
    struct Case {
        const char* name;
        bool out, in;
        std::vector<std::string> received;  // the server's packets, in order
        std::string shown;                  // what they inflate to, in all
        const char* disconnect;             // the reason the engine gives, or null
    };
    const Case cases[] = {
        {"both streams, good data", true, true, good, "first packetsecond packet", nullptr},
        {"incoming only, good data", false, true, good, "first packetsecond packet", nullptr},
        {"outgoing only", true, false, {}, "", nullptr},
        {"incoming stream fails", false, true, {junk}, "", "buffer_uncompress: inflate returned -3"},
        {"incoming fails while outgoing runs", true, true, {good[0], junk}, "first packet",
         "buffer_uncompress: inflate returned -3"},
        {"incoming inflates past the packet limit", true, true, {bomb}, "", "buffer_uncompress: inflate returned -5"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        static std::vector<std::string>* sink;
        sink = &log;
        ssh_log_set_sink([](int, const char* line) { sink->push_back(line); });
        {
            CompressionOwner o;
            o.Start(c.out, c.in);
            EXPECT_GT(o.CompressionBlocks(), 0u) << c.name;
            if (c.out) {
                std::string sent = o.Compress("typed: secret");
                std::vector<unsigned char> back(64);
                z_stream z{};
                inflateInit(&z);
                z.next_in = (Bytef*)sent.data();
                z.avail_in = (uInt)sent.size();
                z.next_out = back.data();
                z.avail_out = (uInt)back.size();
                inflate(&z, Z_SYNC_FLUSH);
                EXPECT_EQ(std::string((const char*)back.data(), back.size() - z.avail_out), "typed: secret") << c.name;
                inflateEnd(&z);
            }
            std::string shown;
            for (const std::string& r : c.received) {
                std::string part = o.Uncompress(r);
                if (o.Ended()) break;  // what the failed packet gave is never shown
                shown += part;
            }
            EXPECT_TRUE(shown == c.shown) << c.name << ": " << shown.size() << " bytes shown";
            EXPECT_EQ(o.Ended(), c.disconnect != nullptr) << c.name;
            bool logged = false;
            for (const std::string& l : log) logged |= c.disconnect && l == std::string("Disconnecting: ") + c.disconnect;
            EXPECT_EQ(logged, c.disconnect != nullptr) << c.name;
            o.Close();
            EXPECT_EQ(o.CompressionBlocks(), 0u) << c.name << ": a stream kept its memory after Close";
            // The engine is used again after a disconnect: the next connection starts with fresh streams.
            o.Initialize();
            o.Start(true, true);
            EXPECT_EQ(o.Uncompress(good[0]), "first packet") << c.name;
            o.Close();
            EXPECT_EQ(o.CompressionBlocks(), 0u) << c.name;
        }
        ssh_log_set_sink(nullptr);
    }
}
}  // namespace
