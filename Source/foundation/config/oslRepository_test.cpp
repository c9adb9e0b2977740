/*
 * Exercises the repository from a write to the receiver that watches the setting. A value written
 * through an oslKey or cfg_putUint makes the repository send a MonitorMsg; Watcher keeps it queued
 * until drain() runs Handle, which records it as text for comparison, while Refuser turns it away.
 * Draining by hand lets a test look at the state before and after Commit on one thread. The
 * receivers are locals, so each test stops their watches before they go out of scope.
 */
#include "foundation/config/oslRepository.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/config/cfgTestSupport.h"
#include "foundation/config/oslKey.h"
#include "foundation/osl/oslReceiver.h"

namespace {

// A task queue that records the notices it handles.
class Watcher : public oslReceiver, public MonitorMsg::Receiver {
public:
    explicit Watcher(oslStatus* st) : oslReceiver(st) {}
    // One override serves both bases: the repository calls it through MonitorMsg::Receiver, and it
    // puts the notice in the task queue, so nothing is handled before drain().
    oslStatus QueueMsg(oslMessage* msg) override { return oslReceiver::QueueMsg(msg); }
    oslStatus Handle(MonitorMsg* msg) override
    {
        oslKey* key = nullptr;
        // With false the key stays with the message, so its name and value must be read before the
        // message is deleted below.
        oslStatus st = msg->GetKey(&key, false);
        if (st == OSL_OK) {
            char text[100];
            cfg_keyToString(&key->GetFullKey(), text, sizeof text);
            uint32_t value = 0;
            key->GetValue(&value); // the key names the changed setting and reads at once
            seen.push_back(std::string(text) + "=" + std::to_string(value) + "/" + std::to_string(msg->GetInfo()));
        }
        delete msg; // with its key and the key's branch
        return st;
    }
    // Handles what is queued now.
    void drain()
    {
        while (GetMsgCount() > 0) ProcessNextMsg();
    }
    // One entry per notice as path=value/info, for example app.1.host.port=23/8 for value 23 seen
    // by the watch that was set with info 8.
    std::vector<std::string> seen;
};

// A receiver that refuses everything: the notice must be deleted by the sender.
class Refuser : public MonitorMsg::Receiver {
public:
    // Only counts. The error return leaves the message with the sender, so deleting it here would
    // free it twice.
    oslStatus QueueMsg(oslMessage*) override { ++refused; return OSL_OUT_OF_SPACE; }
    oslStatus Handle(MonitorMsg* msg) override { delete msg; return OSL_OK; }
    int refused = 0;
};

class OslRepository : public cfgtest::CleanStore {};

// Two watchers on one key differ only in the deferred flag, and their queues are compared before
// and after the commit.
TEST_F(OslRepository, DeferredWatcherAfterCommitImmediateAtTheWrite)
{
    oslStatus st;
    oslRepository* repo = oslRepository::GetInstance(&st);
    ASSERT_EQ(st, OSL_OK);
    // A null status pointer is accepted, and a later call returns the same instance.
    ASSERT_EQ(oslRepository::GetInstance(nullptr), repo);
    Watcher deferred(&st), immediate(&st);
    oslBranch host(&st);
    // The component list ends with CFG_NO_COMPONENT; the branch is app.1.host, and the key adds
    // port to it.
    host.SetRoot(cfgID_app, 1, cfgID_host, CFG_NO_COMPONENT);
    oslKey port(&st, &host, cfgID_port);
    // The info values 7 and 8 differ so that the recorded text shows which watch produced a
    // notice.
    ASSERT_EQ(repo->MonitorKey(&port, 7, &deferred, true), OSL_OK);
    ASSERT_EQ(repo->MonitorKey(&port, 8, &immediate, false), OSL_OK);

    ASSERT_EQ(port.SetValue(23u, 5), OSL_OK);
    immediate.drain();
    deferred.drain();
    EXPECT_EQ(immediate.seen, std::vector<std::string>{"app.1.host.port=23/8"});
    EXPECT_TRUE(deferred.seen.empty());

    ASSERT_EQ(repo->Commit(), OSL_OK);
    deferred.drain();
    immediate.drain();
    EXPECT_EQ(deferred.seen, std::vector<std::string>{"app.1.host.port=23/7"});
    // Still one entry: the commit sends no second notice to a watcher that was told at the write.
    EXPECT_EQ(immediate.seen.size(), 1u);

    EXPECT_EQ(repo->StopMonitoring(&deferred), OSL_OK);
    EXPECT_EQ(repo->StopMonitoring(&immediate), OSL_OK);
    // The call before removed the receiver's only watch, so a repeat finds nothing to remove.
    EXPECT_EQ(repo->StopMonitoring(&immediate), OSL_NOT_FOUND);
    // 24 differs from the stored 23, so this is a real change; both queues must stay empty after
    // the write and after the commit.
    ASSERT_EQ(port.SetValue(24u, 5), OSL_OK);
    ASSERT_EQ(repo->Commit(), OSL_OK);
    EXPECT_EQ(immediate.GetMsgCount(), 0);
    EXPECT_EQ(deferred.GetMsgCount(), 0);
}

// Both watchers watch app.1; only the recursive one may hear of a key two levels below it.
TEST_F(OslRepository, BranchWatchesRecursiveOrDirectChildren)
{
    oslStatus st;
    oslRepository* repo = oslRepository::GetInstance(&st);
    Watcher flat(&st), deep(&st);
    oslBranch app1(&st);
    app1.SetRoot(cfgID_app, 1, CFG_NO_COMPONENT);
    ASSERT_EQ(repo->MonitorBranch(&app1, false, 1, &flat, false), OSL_OK);
    ASSERT_EQ(repo->MonitorBranch(&app1, true, 2, &deep, false), OSL_OK);
    cfgKey type = cfgtest::key("app.1.type"), hostType = cfgtest::key("app.1.host.type");
    ASSERT_EQ(cfg_putUint(&type, 2), OSL_OK);
    ASSERT_EQ(cfg_putUint(&hostType, 1), OSL_OK);
    flat.drain();
    deep.drain();
    // app.1.type is a direct child and arrives; app.1.host.type lies one level deeper and does
    // not.
    EXPECT_EQ(flat.seen, std::vector<std::string>{"app.1.type=2/1"});
    // Notices arrive in the order of the writes. In the first entry the value is 2 and the info is
    // 2; in the second the value is 1.
    EXPECT_EQ(deep.seen, (std::vector<std::string>{"app.1.type=2/2", "app.1.host.type=1/2"}));
    EXPECT_EQ(repo->StopMonitoring(&flat), OSL_OK);
    EXPECT_EQ(repo->StopMonitoring(&deep), OSL_OK);
}

// Covers who owns a notice and its key: first a notice that the receiver refuses, then a key taken
// out of its message.
TEST_F(OslRepository, RefusedNoticeIsFreedAndKeyOutlivesReleasedMessage)
{
    oslStatus st;
    oslRepository* repo = oslRepository::GetInstance(&st);
    Refuser refuser;
    oslBranch host(&st);
    host.SetRoot(cfgID_app, 3, cfgID_host, CFG_NO_COMPONENT);
    oslKey port(&st, &host, cfgID_port);
    ASSERT_EQ(repo->MonitorKey(&port, 0, &refuser, false), OSL_OK);
    ASSERT_EQ(port.SetValue(100u, 5), OSL_OK);
    // One write gives one attempt; a refused notice is not offered again.
    EXPECT_EQ(refuser.refused, 1);
    EXPECT_EQ(repo->StopMonitoring(&refuser), OSL_OK);

    oslKey* owned = oslKey::NewOwningKey(cfgtest::key("app.3.host.port"));
    ASSERT_NE(owned, nullptr);
    MonitorMsg* msg = new MonitorMsg(5, owned);
    oslKey* out = nullptr;
    EXPECT_EQ(msg->GetKey(nullptr, false), OSL_BAD_PARAMETER);
    // With true the caller takes the key over, so it survives the message and has to be deleted
    // here.
    ASSERT_EQ(msg->GetKey(&out, true), OSL_OK);
    delete msg;
    uint32_t v = 0;
    ASSERT_EQ(out->GetValue(&v), OSL_OK); // alive after the message went
    EXPECT_EQ(v, 100u);
    delete out;
    // A message built without a key reports that by status instead of handing out a null key.
    MonitorMsg empty(0, nullptr);
    EXPECT_EQ(empty.GetKey(&out, false), OSL_ACCESS_DENIED);
}

} // namespace
