/*
 * Checks linking, removal and deletion for List and SingleList elements and for Chain nodes
 * embedded in a larger struct. The List tests read the values once from the head and once from the
 * tail, so a wrong next or prev link shows up as a difference. Deletions are counted through an
 * int pointer that the element destructors increment.
 */
#include "foundation/osl/Chain.h"
#include "foundation/osl/List.h"
#include "foundation/osl/SingleList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
struct El : ListElement {
    explicit El(int v, int* d = nullptr) : value(v), deleted(d) {}
    ~El() override
    {
        if (deleted)
            ++*deleted;
    }
    int value;
    int* deleted;
};

std::vector<int> Forward(const List& list)
{
    std::vector<int> v;
    for (ListElement* e = list.Head(); e; e = e->next)
        v.push_back(static_cast<El*>(e)->value);
    return v;
}

// Inserting at the front turns the tail-to-head walk back into head-to-tail order, so the result
// compares directly with Forward.
std::vector<int> Backward(const List& list)
{
    std::vector<int> v;
    for (ListElement* e = list.Tail(); e; e = e->prev)
        v.insert(v.begin(), static_cast<El*>(e)->value);
    return v;
}

struct SEl : SingleListElement {
    explicit SEl(int* d) : deleted(d) {}
    ~SEl() override { ++*deleted; }
    int* deleted;
};

// The chain node must stay the first member: the Chain test casts a ChainNode pointer straight
// back to its Node.
struct Node {
    ChainNode chain;
    int value;
};
}  // namespace

TEST(List, AppendInsertAfterAndRemoveKeepBothDirections)
{
    List list;
    El* a = new El(1);
    El* b = new El(2);
    El* c = new El(3);
    El* d = new El(4);
    EXPECT_EQ(a, list.Append(a));
    list.Append(c);
    list.InsertAfter(a, b);        // middle
    list.InsertAfter(c, d);        // after the tail: new tail
    El* z = new El(0);
    list.InsertAfter(nullptr, z);  // head
    // A null element is ignored, so the count below stays at 5.
    list.InsertAfter(a, nullptr);
    EXPECT_EQ(5, list.Count());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), Forward(list));
    EXPECT_EQ(Forward(list), Backward(list));

    list.SetCursor(d);
    EXPECT_EQ(d, list.Remove(d));  // tail with cursor on it: cursor to prev
    EXPECT_EQ(c, list.Cursor());
    list.SetCursor(b);
    EXPECT_EQ(b, list.Remove(b));  // cursor to next
    EXPECT_EQ(c, list.Cursor());
    // b still carries its old links to a and c, so those links cannot tell whether an element is
    // in the list.
    EXPECT_EQ(nullptr, list.Remove(b));  // not in the list any more
    EXPECT_EQ((std::vector<int>{0, 1, 3}), Forward(list));
    EXPECT_EQ(Forward(list), Backward(list));
    EXPECT_EQ(3, list.Count());
    delete b;
    delete d;
}

TEST(List, RemovingTheOnlyElementEmptiesTheList)
{
    List list;
    // Lives on the stack, so it must be removed before the owning list is destroyed, which would
    // otherwise delete it.
    El only(1);
    list.Append(&only);
    list.SetCursor(&only);
    EXPECT_EQ(&only, list.Remove(&only));
    EXPECT_EQ(nullptr, list.Head());
    EXPECT_EQ(nullptr, list.Tail());
    EXPECT_EQ(nullptr, list.Cursor());
    EXPECT_EQ(0, list.Count());
}

TEST(List, ClearDeletesEveryElement)
{
    // Declared before the list so that it outlives it: the element appended last is still linked
    // when the list goes.
    int deleted = 0;
    List list;
    for (int i = 0; i < 4; ++i)
        list.Append(new El(i, &deleted));
    list.Clear();
    EXPECT_EQ(4, deleted);
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(nullptr, list.Head());
    list.Append(new El(9, &deleted));
}

TEST(SingleList, PushFrontRemoveAndDestructorDeletes)
{
    int deleted = 0;
    {
        SingleList list;
        SEl* a = new SEl(&deleted);
        SEl* b = new SEl(&deleted);
        SEl* c = new SEl(&deleted);
        list.PushFront(a);
        list.PushFront(b);
        list.PushFront(c);
        list.PushFront(nullptr);
        EXPECT_EQ(3, list.Count());
        EXPECT_EQ(c, list.Head());
        EXPECT_TRUE(list.Remove(b));
        EXPECT_FALSE(list.Remove(b));
        EXPECT_FALSE(list.Remove(nullptr));
        EXPECT_EQ(2, list.Count());
        EXPECT_EQ(a, list.Head()->link);
        delete b;
    }
    // One deletion comes from the explicit delete of b, two from the list's destructor for a and
    // c.
    EXPECT_EQ(3, deleted);
}

TEST(Chain, PushTakeNextAndReverse)
{
    Node n[4];
    ChainNode* head = nullptr;
    for (int i = 0; i < 4; ++i) {
        n[i].value = i;
        Chain_Push(&head, &n[i].chain);
    }
    // Captures head by reference, so each call walks the chain as it is at that moment.
    auto values = [&head]() {
        std::vector<int> v;
        for (ChainNode* c = head; c; c = c->link)
            v.push_back(reinterpret_cast<Node*>(c)->value);
        return v;
    };
    EXPECT_EQ((std::vector<int>{3, 2, 1, 0}), values());
    Chain_Reverse(&head);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), values());
    // Take the node after node 1 (a node's link cell) and the first one (the head cell).
    ChainNode* taken = Chain_TakeNext(&n[1].chain.link);
    EXPECT_EQ(&n[2].chain, taken);
    EXPECT_EQ(nullptr, taken->link);
    EXPECT_EQ(&n[0].chain, Chain_TakeNext(&head));
    EXPECT_EQ((std::vector<int>{1, 3}), values());
    // Node 3 is the last one, so its link cell is null and there is nothing to take.
    EXPECT_EQ(nullptr, Chain_TakeNext(&n[3].chain.link));
}
