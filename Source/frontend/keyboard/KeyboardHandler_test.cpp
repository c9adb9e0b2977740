// The handler's and the manager's lifetime against keys from other threads: shut-down deletes them on the main
// thread while a window thread may be handing a key on.
#include "frontend/keyboard/KeyboardHandler.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

#include "frontend/keyboard/KeyboardMgr.h"

namespace {

// A receiver that holds the first key it is given until the deletion has had its chance to run: it notes
// whether the deletion finished while the key was still being handed on.
class HoldingReceiver : public KeyMsg::Receiver {
public:
    HoldingReceiver()
        : m_entered(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_deleted(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~HoldingReceiver()
    {
        CloseHandle(m_entered);
        CloseHandle(m_deleted);
    }
    oslStatus QueueMsg(oslMessage* msg) override
    {
        SetEvent(m_entered);
        // With the key path holding its object alive, the deletion cannot finish before this returns; the bound
        // only ends the wait for a deletion that (rightly) waits for us.
        m_deletedUnderKey = WaitForSingleObject(m_deleted, 1500) == WAIT_OBJECT_0;
        return msg->Dispatch();
    }
    oslStatus Handle(KeyMsg* msg) override
    {
        m_key = msg->GetKey();
        delete msg;
        return OSL_OK;
    }

    HANDLE m_entered;
    HANDLE m_deleted;
    std::atomic<bool> m_deletedUnderKey{false};
    std::atomic<uint16_t> m_key{0};
};

struct LifetimeCase {
    const char* name;
    std::function<void()> key;     // hands one key 'k' on, on a window thread
    std::function<void()> remove;  // what shut-down does, on the main thread
    bool handlerGone;              // the handler went too (else only its manager)
};

TEST(KeyboardLifetime, ADeletionWaitsForAKeyUnderWayAndLaterKeysAreDropped)
{
    const LifetimeCase cases[] = {
        {"the handler's key path and its release", [] { KeyboardHandler::Char('k'); }, [] { KeyboardHandler::Release(); },
         true},
        {"a key sent to the current manager and its deletion", [] { KeyboardMgr::SendToCurrent('k', false); },
         [] { delete KeyboardMgr::Peek(); }, false},
    };
    for (const LifetimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardHandler::Release();
        delete KeyboardMgr::Peek();
        ASSERT_NE(KeyboardHandler::GetInstance(), nullptr);
        HoldingReceiver receiver;
        ASSERT_EQ(KeyboardMgr::Peek()->RegisterReceiver(&receiver, nullptr), OSL_OK);

        std::thread window(c.key);
        ASSERT_EQ(WaitForSingleObject(receiver.m_entered, 20000), WAIT_OBJECT_0);
        c.remove();
        SetEvent(receiver.m_deleted);
        window.join();
        EXPECT_FALSE(receiver.m_deletedUnderKey.load());
        EXPECT_EQ(receiver.m_key.load(), 'k');
        EXPECT_EQ(KeyboardMgr::Peek(), nullptr);
        EXPECT_EQ(KeyboardHandler::Peek() == nullptr, c.handlerGone);

        // Afterwards a key finds nobody, and nothing is made anew for it.
        const int handled = KeyboardHandler::Char('x');
        if (c.handlerGone) {
            EXPECT_EQ(handled, 0);
            EXPECT_EQ(KeyboardHandler::KeyDown(VK_F1, 0), 0);
        }
        EXPECT_EQ(KeyboardMgr::SendToCurrent('x', false), OSL_NOT_FOUND);
        EXPECT_EQ(KeyboardMgr::Peek(), nullptr);
        EXPECT_EQ(KeyboardHandler::Peek() == nullptr, c.handlerGone);
        KeyboardHandler::Release();
    }
}

}  // namespace
