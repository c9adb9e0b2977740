/*
 * Checks the ring's order, the cursor's moves and who deletes the items. Walk reads a list through
 * First and Next, and Item can count its deletions in a counter of the test. Tests that link stack
 * items remove them before the list goes out of scope, because its destructor would call delete on
 * them.
 */
#include "foundation/osl/oslList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
struct Item : oslListItem {
    explicit Item(int v, int* deleted = nullptr) : value(v), deletedCount(deleted) {}
    ~Item() override
    {
        if (deletedCount)
            ++*deletedCount;
    }
    int value;
    int* deletedCount;
};

// Uses the list's own cursor and leaves it null, so a test that needs a position must set it again
// afterwards.
std::vector<int> Walk(oslList& list)
{
    std::vector<int> values;
    for (oslListItem* i = list.First(); i != nullptr; i = list.Next())
        values.push_back(static_cast<Item*>(i)->value);
    return values;
}
}  // namespace

TEST(oslList, AppendPrependAndInsertAtCursorKeepRingOrder)
{
    oslList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(nullptr, list.First());
    EXPECT_EQ(nullptr, list.Last());
    Item a(1), b(2), c(3), d(4);
    list.Append(&b);
    list.Append(&c);
    EXPECT_EQ(&c, list.Current());
    list.Prepend(&a);
    EXPECT_EQ(&a, list.Current());
    // Puts the cursor on 3, so that 4 lands between 2 and 3.
    list.Last();
    list.InsertAtCursor(&d);  // before the last one
    EXPECT_EQ((std::vector<int>{1, 2, 4, 3}), Walk(list));
    EXPECT_EQ(&c, list.Last());
    list.Append(nullptr);
    EXPECT_EQ(4u, Walk(list).size());
    list.Remove(&a);
    list.Remove(&b);
    list.Remove(&c);
    list.Remove(&d);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(a.IsLinked());
}

TEST(oslList, InsertAtCursorWithNullCursorInsertsAtFront)
{
    oslList list;
    Item a(1), b(2), x(9);
    list.Append(&a);
    list.Append(&b);
    list.First();
    list.Next();
    EXPECT_EQ(nullptr, list.Next());  // cursor now null
    // A null cursor takes the Prepend path, so 9 becomes the new head instead of going to the end.
    list.InsertAtCursor(&x);
    EXPECT_EQ((std::vector<int>{9, 1, 2}), Walk(list));
    list.Remove(&a);
    list.Remove(&b);
    list.Remove(&x);
}

TEST(oslList, NextAfterEndStartsAgainAtHead)
{
    oslList list;
    Item a(1), b(2);
    list.Append(&a);
    list.Append(&b);
    EXPECT_EQ(&a, list.First());
    EXPECT_EQ(&b, list.Next());
    EXPECT_EQ(nullptr, list.Next());
    // The null that ended the walk is also the starting state, so one more Next begins a new
    // round.
    EXPECT_EQ(&a, list.Next());
    list.Remove(&a);
    list.Remove(&b);
    // On an empty list Next returns the cursor, which became null when the head under it was
    // removed.
    EXPECT_EQ(nullptr, list.Next());
}

TEST(oslList, RemovingCurrentItemWhileIteratingVisitsEveryOtherItemOnce)
{
    // Remove every item as it is visited, and (separately) only the even ones.
    for (bool removeAll : {true, false}) {
        oslList list;
        for (int v = 1; v <= 6; ++v)
            list.Append(new Item(v));
        std::vector<int> visited;
        for (oslListItem* i = list.First(); i != nullptr; i = list.Next()) {
            Item* item = static_cast<Item*>(i);
            visited.push_back(item->value);
            if (removeAll || item->value % 2 == 0) {
                // Removing the head sets the cursor to null, and Next then gives the new head:
                // after 1 comes 2. Removing 2 while 1 stays moves the cursor back to 1, and Next
                // gives 3. Deleting the item is fine here because the cursor has already left it.
                list.Remove(item);
                delete item;
            }
        }
        EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6}), visited) << "removeAll " << removeAll;
        const std::vector<int> remaining = removeAll ? std::vector<int>() : std::vector<int>({1, 3, 5});
        EXPECT_EQ(remaining, Walk(list));
    }
}

TEST(oslList, DestructorDeletesItemsAndDeletedItemUnlinksItself)
{
    int deleted = 0;
    {
        oslList list;
        Item* a = new Item(1, &deleted);
        Item* b = new Item(2, &deleted);
        Item* c = new Item(3, &deleted);
        list.Append(a);
        list.Append(b);
        list.Append(c);
        // Remove only unlinks, so the test deletes this item itself; the list deletes the other
        // two at the end of the scope, which makes 3.
        list.Remove(b);
        delete b;
        EXPECT_EQ((std::vector<int>{1, 3}), Walk(list));
        EXPECT_EQ(a, c->next);
        EXPECT_EQ(c, a->next);
    }
    EXPECT_EQ(3, deleted);
}

TEST(oslListItem, InsertAfterAndUnlink)
{
    Item a(1), b(2), c(3);
    b.InsertAfter(&a);
    c.InsertAfter(&b);
    EXPECT_EQ(&b, a.next);
    EXPECT_EQ(&c, b.next);
    EXPECT_EQ(&a, c.next);
    EXPECT_EQ(&c, a.prev);
    // Unlink returns the former neighbour, and a and c close the ring between them.
    EXPECT_EQ(&a, b.Unlink());
    EXPECT_FALSE(b.IsLinked());
    EXPECT_EQ(&c, a.next);
    c.Unlink();
}
