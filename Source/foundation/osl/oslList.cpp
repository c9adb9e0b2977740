/*
 * Keeps items in a ring where head->prev is the last item, so both ends are reached without a
 * walk. The cursor is shared by iteration and editing: First, Last and Next move it, and adding an
 * item puts it on that item. Items still linked at destruction are deleted by the list.
 */
#include "foundation/osl/oslList.h"

oslListItem::~oslListItem()
{
    // An item deleted while still in a list must not leave its neighbours pointing at freed memory. Items are
    // normally removed through oslList::Remove, which also keeps the list's head right.
    Unlink();
}

void oslListItem::InsertAfter(oslListItem* other)
{
    if (other == nullptr || other == this)
        return;
    // Must come before other->next is read: if this item already follows the other one, that
    // pointer would be the item itself.
    Unlink();
    next = other->next;
    prev = other;
    other->next->prev = this;
    other->next = this;
}

oslListItem* oslListItem::Unlink()
{
    oslListItem* formerPrev = prev;
    prev->next = next;
    next->prev = prev;
    next = this;
    prev = this;
    return formerPrev;
}

oslList::~oslList()
{
    while (head != nullptr) {
        oslListItem* item = head;
        // Moves head on before the delete; the item's own destructor unlinks it but cannot update
        // head.
        Remove(item);
        delete item;
    }
}

oslListItem* oslList::First()
{
    cursor = head;
    return cursor;
}

oslListItem* oslList::Last()
{
    // On an empty list the cursor is returned unchanged.
    if (head != nullptr)
        cursor = head->prev;
    return cursor;
}

oslListItem* oslList::Next()
{
    if (head == nullptr)
        return cursor;
    if (cursor == nullptr)
        cursor = head;
    else if (cursor->next == head)
        cursor = nullptr;
    else
        cursor = cursor->next;
    return cursor;
}

void oslList::Append(oslListItem* item)
{
    if (item == nullptr)
        return;
    if (item->IsLinked())
        Remove(item);  // never let one item sit in two rings
    if (head == nullptr) {
        item->next = item;
        item->prev = item;
        head = item;
    } else {
        item->InsertAfter(head->prev);
    }
    cursor = item;
}

void oslList::Prepend(oslListItem* item)
{
    if (item == nullptr)
        return;
    Append(item);
    // The ring's end lies just before its head, so moving head there is enough: 1, 2 with 9
    // appended reads 9, 1, 2.
    head = item;
    cursor = item;
}

void oslList::InsertAtCursor(oslListItem* item)
{
    if (item == nullptr)
        return;
    if (cursor == nullptr || cursor == head) {
        Prepend(item);
        return;
    }
    oslListItem* before = cursor;
    if (item->IsLinked())
        Remove(item);
    item->InsertAfter(before->prev);
    cursor = item;
}

// The item must belong to this list, as only this list's head and cursor are adjusted.
void oslList::Remove(oslListItem* item)
{
    if (item == nullptr || head == nullptr)
        return;
    if (item == head) {
        head = (item->next == item) ? nullptr : item->next;
        if (cursor == item)
            cursor = nullptr;
        item->Unlink();
        return;
    }
    // Stepping back lets the following Next return the removed item's successor.
    if (cursor == item)
        cursor = item->prev;
    item->Unlink();
}
