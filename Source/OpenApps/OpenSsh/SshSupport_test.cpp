#include "OpenApps/OpenSsh/SshSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {
TEST(SshPatterns, PatternListTable)
{
    struct Case {
        const char* text;
        const char* list;
        int fold;
        int want;
    };
    const Case cases[] = {
        {"OpenSSH_3.0.2p1", "OpenSSH_2.*,OpenSSH_3.0*,OpenSSH_3.1*", 0, 1},
        {"OpenSSH_9.2p1", "OpenSSH_2.*,OpenSSH_3.0*,OpenSSH_3.1*", 0, 0},
        {"OpenSSH_9.2p1", "OpenSSH*", 0, 1},
        {"dropbear_2022.83", "OpenSSH*", 0, 0},
        {"2.4", "2.4", 0, 1},
        {"2.4.1", "2.4", 0, 0},
        {"2.0.12", "2.0.11*,2.0.12*", 0, 1},
        {"host1", "host?", 0, 1},
        {"host12", "host?", 0, 0},
        {"secret", "*,!secret", 0, -1},
        {"abc", "ABC", 0, 0},
        {"abc", "ABC", 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match_pattern_list(c.text, c.list, (unsigned)strlen(c.list), c.fold), c.want) << c.text << " ~ " << c.list;
    std::string longPattern(1023, 'a');
    EXPECT_EQ(match_pattern_list("a", longPattern.c_str(), (unsigned)longPattern.size(), 0), 0);
}

TEST(SshCrc, ReflectedCrcWithoutInversion)
{
    EXPECT_EQ(ssh_crc32(nullptr, 0), 0u);
    EXPECT_EQ(ssh_crc32((const unsigned char*)"123456789", 9), 0x2DFD2D88u);
}

TEST(SshAttackDetector, BadLengthsAndOrdinaryPackets)
{
    SshAttackDetector detector;
    std::vector<unsigned char> data(4096);
    for (size_t i = 0; i < data.size(); i++) data[i] = (unsigned char)(i * 7 + i / 8);
    EXPECT_EQ(detect_attack(&detector, data.data(), 15, nullptr), 1);
    EXPECT_EQ(detect_attack(&detector, data.data(), 262152, nullptr), 1);
    EXPECT_EQ(detect_attack(&detector, data.data(), 48, nullptr), 0);
    EXPECT_EQ(detect_attack(&detector, data.data(), 4096, nullptr), 0);
    unsigned char iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(detect_attack(&detector, data.data(), 4096, iv), 0);
    // Repeated blocks in ordinary data do not by themselves count as an attack.
    std::vector<unsigned char> rep(64 * 8, 0xAB);
    for (size_t i = 0; i < rep.size(); i += 16) rep[i] = (unsigned char)i;
    EXPECT_EQ(detect_attack(&detector, rep.data(), (uint32_t)rep.size(), nullptr), 0);
}

TEST(SshAttackDetector, ManyIdenticalBlocksAreRefusedAtOnce)
{
    // Ciphertext never repeats a block dozens of times; a server that sends a packet of one block over and
    // over would otherwise make the check run over the whole packet once per block, holding every session
    // for many seconds per packet. Such a packet counts as an attack.
    SshAttackDetector detector;
    for (uint32_t blocks : {4096u, 32768u}) {
        std::vector<unsigned char> same(blocks * 8, 0x41);
        EXPECT_EQ(detect_attack(&detector, same.data(), (uint32_t)same.size(), nullptr), 1) << blocks;
    }
    // A few repeats still pass: below that limit only the check itself decides.
    std::vector<unsigned char> few(4096);
    for (size_t i = 0; i < few.size(); i++) few[i] = (unsigned char)(i * 7 + i / 8);
    for (int k = 1; k <= 8; k++) std::memcpy(&few[k * 64], &few[0], 8);
    EXPECT_EQ(detect_attack(&detector, few.data(), (uint32_t)few.size(), nullptr), 0);
}

TEST(SshRandom, WordsDiffer)
{
    std::set<uint32_t> seen;
    for (int i = 0; i < 64; i++) seen.insert(arc4random());
    EXPECT_GT(seen.size(), 60u);
    EXPECT_TRUE(arc4random_ok());
    unsigned char a[32] = {}, b[32] = {};
    arc4random_bytes(a, sizeof a);
    arc4random_bytes(b, sizeof b);
    EXPECT_NE(memcmp(a, b, sizeof a), 0);
}

TEST(SshText, BoundedCopiesAndTokens)
{
    char small[5];
    EXPECT_EQ(ssh_strlcpy(small, "abcdefgh", sizeof small), 8u);
    EXPECT_STREQ(small, "abcd");
    EXPECT_EQ(ssh_strlcat(small, "xyz", sizeof small), 7u);
    EXPECT_STREQ(small, "abcd");
    char list[] = "aes128-ctr,hmac-sha1,,none";
    char* cursor = list;
    std::vector<std::string> parts;
    while (char* t = ssh_strsep(&cursor, ",")) parts.push_back(t);
    EXPECT_EQ(parts, (std::vector<std::string>{"aes128-ctr", "hmac-sha1", "", "none"}));
    EXPECT_EQ(ssh_strsep(&cursor, ","), nullptr);
    EXPECT_EQ(xmalloc(0), nullptr);
}
} // namespace

namespace {
TEST(SshSharedState, EnginesOnSeveralThreadsKeepTheirOwnDetectorAndShareTheGenerator)
{
    // Each thread stands for one engine: its detector grows for large packets and probes small ones while the
    // others do the same, and all of them draw padding from the one generator. Every verdict must be the one
    // the packet alone gives, and no two draws may hand out the same bytes.
    std::mt19937 rng(7104);
    std::vector<std::vector<unsigned char>> packets;
    for (size_t len : {32768u, 2048u, 8192u, 56u, 32768u}) {
        std::vector<unsigned char> p(len);
        for (unsigned char& b : p) b = (unsigned char)rng();
        packets.push_back(p);
    }
    std::fill(packets[2].begin(), packets[2].end(), 0x41);       // one block repeated
    std::memcpy(&packets[3][48], &packets[3][8], 8);              // a repeat in a short packet
    std::fill(packets[4].begin(), packets[4].end(), 0x41);       // refused: too many repeats to check
    std::vector<int> expected;
    {
        SshAttackDetector alone;
        for (const auto& p : packets) expected.push_back(detect_attack(&alone, p.data(), (uint32_t)p.size(), nullptr));
    }
    ASSERT_EQ(expected, (std::vector<int>{0, 0, 0, 0, 1}));
    const int kThreads = 4, kRounds = 40;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::vector<uint32_t>> draws(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            SshAttackDetector detector;
            for (int r = 0; r < kRounds; r++) {
                size_t k = (size_t)(r + t) % packets.size();
                const auto& p = packets[k];
                if (detect_attack(&detector, p.data(), (uint32_t)p.size(), nullptr) != expected[k]) wrong[t]++;
                uint32_t word[4];
                arc4random_bytes((unsigned char*)word, sizeof word);
                draws[t].insert(draws[t].end(), word, word + 4);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    std::set<uint32_t> all;
    size_t count = 0;
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
        all.insert(draws[t].begin(), draws[t].end());
        count += draws[t].size();
    }
    EXPECT_GT(all.size(), count - 4) << "the generator handed out the same words twice";
}
} // namespace
