// The host table over the real name service of the platform (localhost resolves to 127.0.0.1 on every
// machine): caching policies read from the settings, expiry on the table's own timer, growth, shared names
// and the local-only resolver.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <chrono>
#include <string>
#include <thread>

#include "foundation/config/cfgStore.h"
#include "hostemu/HostemuTestKit.h"
#include "hostemu/cfgByText.h"
#include "hostemu/hosts/HostTable.h"
#include "hostemu/netsock/netsock.h"

namespace {

using hostemutest::PutText;
using hostemutest::PutUint;
using hostemutest::WaitFor;
// Puts a setting back to its default, which here means no caching and a 600 second lifetime.
const auto Reset = hostemutest::ResetKey;

// Both keys lie under the branch that the fixture's config is built with, so a write through them
// changes what config answers.
const char* const kType = "protocols.tcpip.hosttable.timeout.type";
const char* const kLength = "protocols.tcpip.hosttable.timeout.length";

IpAddress Address(uint32_t value)
{
    IpAddress a;
    a.SetValue(value);
    return a;
}

// Counts occupied slots by asking for each one. GetSlotCount includes empty slots, for which GetAt
// answers OSL_NOT_FOUND, so a table of 20 slots can hold 11 entries.
int Stored(HostTable& table)
{
    int n = 0;
    HostTableEntry e;
    for (uint32_t i = 0; i < table.GetSlotCount(); ++i)
        if (table.GetAt(i, e) == OSL_OK)
            ++n;
    return n;
}

// Gives each test started sockets, default settings, a resolver and a policy. The tables are
// locals of the test bodies, so they are destroyed before TearDown ends the use of Winsock.
class HostTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(cfg_init(), OSL_OK);
        ASSERT_EQ(netsock_startup(), 0);
        // A value left behind by an earlier test would change the policy of this one, so both keys
        // are reset before as well as after.
        Reset(kType);
        Reset(kLength);
    }
    void TearDown() override
    {
        Reset(kType);
        Reset(kLength);
        // Balances the WSAStartup made by netsock_startup; Winsock counts the two against each
        // other.
        WSACleanup();
    }
    DnsLookup dns;
    CfgHostTable config{"protocols.tcpip.hosttable"};
};

// One config object serves all the cases and was built before any of the writes, so the expected
// changes show that the settings are read at the time of the call.
TEST_F(HostTableTest, PoliciesFromTheSettings)
{
    struct Case {
        const char* name;
        const char* type;  // null: the default
        bool caching, never;
    } cases[] = {
        {"default", nullptr, false, false},
        {"Are Not Cached", "Are Not Cached", false, false},
        {"Never Expire", "Never Expire", true, true},
        {"Expire", "Expire", true, false},
    };
    for (const Case& c : cases) {
        // Without the reset, a null type would keep the value written by the case before it.
        if (c.type)
            ASSERT_EQ(PutText(kType, c.type), OSL_OK) << c.name;
        else
            Reset(kType);
        EXPECT_EQ(config.IsCachingEnabled(), c.caching) << c.name;
        EXPECT_EQ(config.NeverExpires(), c.never) << c.name;
    }
    // The setting is in seconds and the answer in milliseconds: the default 600 gives 600000, and
    // the 30 written next gives 30000.
    EXPECT_EQ(config.GetTimeoutLength(), 600000);
    ASSERT_EQ(PutUint(kLength, 30), OSL_OK);
    EXPECT_EQ(config.GetTimeoutLength(), 30000);

    // An unreadable type: caching on and never expire.
    CfgHostTable unknown("protocols.tcpip.nosuchbranch");
    EXPECT_TRUE(unknown.IsCachingEnabled());
    EXPECT_TRUE(unknown.NeverExpires());
    EXPECT_EQ(unknown.GetTimeoutLength(), -1);
}

// Relies on the default type, which does not cache, so both passes of the loop have to reach the
// name service.
TEST_F(HostTableTest, NotCachedLooksUpEveryTimeAndStoresNothing)
{
    HostTable table(&dns, &config, true);
    EXPECT_EQ(Stored(table), 0) << "no configured entries in this system";
    for (int i = 0; i < 2; ++i) {
        HostTableEntry e("LocalHost");
        ASSERT_TRUE(table.Resolve(e)) << i;
        EXPECT_EQ(e.GetAddress().Value(), 0x7F000001u);
        // The look-up fills in the address but keeps the spelling the caller used.
        EXPECT_STREQ(e.GetName(), "LocalHost");
    }
    EXPECT_EQ(Stored(table), 0);
    // The top-level name "invalid" is reserved and never resolves, so this fails on any network.
    HostTableEntry unknown("no-such-host.invalid");
    EXPECT_FALSE(table.Resolve(unknown));
}

// Follows one entry from look-up to removal: Resolve stores it, later queries are answered from
// the table, and only Remove takes it out.
TEST_F(HostTableTest, NeverExpireKeepsLookedUpEntriesUntilRemoved)
{
    ASSERT_EQ(PutText(kType, "Never Expire"), OSL_OK);
    HostTable table(&dns, &config, true);
    HostTableEntry e("localhost");
    ASSERT_TRUE(table.Resolve(e));
    ASSERT_EQ(Stored(table), 1);
    EXPECT_EQ(table.PendingCount(), 0) << "no expiry scheduled";
    // Found again by name (any case) and by address, without a look-up.
    HostTableEntry byName("LOCALHOST");
    EXPECT_TRUE(table.Contains(byName));
    EXPECT_EQ(byName.GetAddress().Value(), 0u) << "Contains leaves the caller's entry";
    // Only the address is set, so the name that comes back must be the one stored by the first
    // Resolve.
    HostTableEntry byAddress(Address(0x7F000001));
    ASSERT_TRUE(table.Resolve(byAddress));
    EXPECT_STREQ(byAddress.GetName(), "localhost");
    EXPECT_EQ(table.Remove(HostTableEntry("localhost")), OSL_OK);
    EXPECT_EQ(Stored(table), 0);
    // The same call succeeded just above; a second removal finds nothing and says so.
    EXPECT_EQ(table.Remove(HostTableEntry("localhost")), OSL_NOT_FOUND);
}

// A policy of the table's own with a short lifetime, so the expiry runs on the table's timer in the test.
struct ShortLived : CfgHostTableBase {
    // Milliseconds. Half a second leaves time to count the entries before the first expiry, and
    // keeps the wait for it short.
    int32_t GetTimeoutLength() override { return 500; }
    bool IsCachingEnabled() override { return true; }
    bool NeverExpires() override { return false; }
};

TEST_F(HostTableTest, ExpiryRemovesTheEntryAndEveryRelatedOne)
{
    ShortLived policy;
    HostTable table(&dns, &policy, true);
    // Permanent entries related by name and by address go with the looked-up one.
    ASSERT_EQ(table.Add(HostTableEntry("localhost", Address(0x0A000001)), true), OSL_OK);
    ASSERT_EQ(table.Add(HostTableEntry("loopback-alias", Address(0x7F000001)), true), OSL_OK);
    ASSERT_EQ(table.Add(HostTableEntry("unrelated", Address(0x0A000002)), true), OSL_OK);
    HostTableEntry fresh("localhost");
    IpAddress looked;
    ASSERT_EQ(dns.LookupByName("localhost", &looked), OSL_OK);
    // Added last because its lifetime starts here; the count of four that follows must be taken
    // before it runs out.
    ASSERT_EQ(table.Add(HostTableEntry("localhost", looked), false), OSL_OK);
    ASSERT_EQ(Stored(table), 4);
    // Three of the four entries are permanent, so a single expiry is waiting.
    EXPECT_EQ(table.PendingCount(), 1);
    ASSERT_TRUE(WaitFor([&] { return Stored(table) == 1; }, 20000)) << Stored(table);
    // Just one slot is occupied by now, so the flag is set once, from the entry that survived.
    HostTableEntry left;
    bool unrelatedLeft = false;
    for (uint32_t i = 0; i < table.GetSlotCount(); ++i)
        if (table.GetAt(i, left) == OSL_OK)
            unrelatedLeft = std::string(left.GetName()) == "unrelated";
    EXPECT_TRUE(unrelatedLeft);
}

// A lifetime of 30 seconds is far longer than the test, so the entry can leave only through
// Remove.
TEST_F(HostTableTest, ExpirePolicyFromTheSettingsSchedulesTheLifetime)
{
    ASSERT_EQ(PutText(kType, "Expire"), OSL_OK);
    ASSERT_EQ(PutUint(kLength, 30), OSL_OK);
    HostTable table(&dns, &config, true);
    HostTableEntry e("localhost");
    ASSERT_TRUE(table.Resolve(e));
    EXPECT_EQ(Stored(table), 1);
    EXPECT_EQ(table.PendingCount(), 1);
    // The slot removed by hand: its expiry goes too, so a later entry in that slot is not taken early.
    EXPECT_EQ(table.Remove(e), OSL_OK);
    EXPECT_EQ(table.PendingCount(), 0);
}

// Uses permanent entries throughout, so the short lifetime of the policy never disturbs the
// counts. The last constructor argument decides whether one name may have several addresses.
TEST_F(HostTableTest, AddRulesSharedNamesAndGrowth)
{
    ShortLived policy;
    HostTable shared(&dns, &policy, true);
    EXPECT_EQ(shared.Add(HostTableEntry(Address(1)), true), OSL_BAD_PARAMETER) << "no name";
    ASSERT_EQ(shared.Add(HostTableEntry("a", Address(1)), true), OSL_OK);
    // Names are compared without regard to case, so this equals the entry before it; the call
    // still reports success.
    ASSERT_EQ(shared.Add(HostTableEntry("A", Address(1)), true), OSL_OK);
    EXPECT_EQ(Stored(shared), 1) << "identical entries are stored once";
    ASSERT_EQ(shared.Add(HostTableEntry("a", Address(2)), true), OSL_OK);
    EXPECT_EQ(Stored(shared), 2) << "shared names: a second address";

    HostTable single(&dns, &policy, false);
    ASSERT_EQ(single.Add(HostTableEntry("a", Address(1)), true), OSL_OK);
    // The name already has an address and this table does not share names, so the second one is
    // refused although slots are free.
    EXPECT_EQ(single.Add(HostTableEntry("a", Address(2)), true), OSL_OUT_OF_SPACE);

    // With "a" already stored, h0 to h9 make eleven entries, one more than the ten slots the table
    // had before it grew.
    for (uint32_t i = 0; i < 10; ++i)
        ASSERT_EQ(single.Add(HostTableEntry(("h" + std::to_string(i)).c_str(), Address(100 + i)), true), OSL_OK);
    EXPECT_EQ(single.GetSlotCount(), 20u) << "the eleventh entry doubles the table";
    EXPECT_EQ(Stored(single), 11);
    HostTableEntry out;
    // Index 20 is past the last slot, a caller's error, while 19 is a valid slot that is still
    // empty.
    EXPECT_EQ(single.GetAt(20, out), OSL_BAD_PARAMETER);
    EXPECT_EQ(single.GetAt(19, out), OSL_NOT_FOUND);
    // The old entry is found by name alone; both its name and its address are replaced.
    EXPECT_EQ(single.Update(HostTableEntry("h3"), HostTableEntry("renamed", Address(7))), OSL_OK);
    HostTableEntry renamed("renamed");
    ASSERT_TRUE(single.Resolve(renamed));
    EXPECT_EQ(renamed.GetAddress().Value(), 7u);
    EXPECT_EQ(single.Update(HostTableEntry("none"), HostTableEntry("x")), OSL_NOT_FOUND);
}

// The base resolver supports no look-ups, so whatever is found here must come from the table.
TEST_F(HostTableTest, LocalOnlyKnowsOnlyTheTable)
{
    DnsLookupBase none;
    ShortLived policy;
    HostTable table(&none, &policy, true);
    HostTableEntry name("localhost");
    EXPECT_FALSE(table.Resolve(name)) << "no name service";
    ASSERT_EQ(table.Add(HostTableEntry("gateway", Address(0x7F000002)), true), OSL_OK);
    // An entry with only an address is matched by address, whatever name is stored with it.
    EXPECT_TRUE(table.Contains(HostTableEntry(Address(0x7F000002))));
    EXPECT_FALSE(table.Contains(HostTableEntry(Address(0x7F000003))));
}

// Calls the resolvers directly, without a table, to pin the status for bad input, for an unknown
// name or address and for a missing service.
TEST_F(HostTableTest, ResolverResults)
{
    IpAddress a;
    EXPECT_EQ(dns.LookupByName(nullptr, &a), OSL_BAD_PARAMETER);
    EXPECT_EQ(dns.LookupByName("no-such-host.invalid", &a), OSL_NOT_FOUND);
    // A non-null start value that is never dereferenced; the check for null below then proves that
    // a failed look-up clears the pointer.
    char* name = reinterpret_cast<char*>(1);
    IpAddress nowhere = Address(0xC0000201);  // 192.0.2.1, documentation range: no name
    EXPECT_EQ(dns.LookupByAddress(&nowhere, &name), OSL_NOT_FOUND);
    EXPECT_EQ(name, nullptr);
    DnsLookupBase base;
    EXPECT_EQ(base.LookupByName("localhost", &a), OSL_NOT_SUPPORTED);
}

}  // namespace
