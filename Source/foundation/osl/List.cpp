/*
 * Maintains a doubly linked list through the prev and next pointers inside the elements, keeping
 * head, tail, count and cursor in step. Linked elements belong to the list: Clear, which the
 * destructor also runs, deletes them. Remove only unlinks, so the caller then owns what it
 * returns.
 */
#include "foundation/osl/List.h"

List::~List()
{
    List::Clear();
}

void List::Clear()
{
    ListElement* element = head;
    while (element != nullptr) {
        ListElement* following = element->next;
        delete element;
        element = following;
    }
    count = 0;
    head = nullptr;
    tail = nullptr;
    cursor = nullptr;
}

ListElement* List::Append(ListElement* element)
{
    if (element == nullptr)
        return nullptr;
    element->prev = tail;
    element->next = nullptr;
    if (tail != nullptr)
        tail->next = element;
    else
        head = element;
    tail = element;
    ++count;
    return element;
}

void List::InsertAfter(ListElement* position, ListElement* element)
{
    if (element == nullptr)
        return;
    // A null position means the front; in an empty list the element becomes the tail as well.
    if (position == nullptr) {
        element->prev = nullptr;
        element->next = head;
        if (head != nullptr)
            head->prev = element;
        head = element;
        if (tail == nullptr)
            tail = element;
    } else {
        element->prev = position;
        element->next = position->next;
        if (position->next != nullptr)
            position->next->prev = element;
        position->next = element;
        if (position == tail)
            tail = element;
    }
    ++count;
}

ListElement* List::Remove(ListElement* element)
{
    if (element == nullptr)
        return nullptr;
    // Searching from the head makes an element that is not in this list yield null before any link
    // is touched.
    ListElement* found = head;
    while (found != nullptr && found != element)
        found = found->next;
    if (found == nullptr)
        return nullptr;
    if (element->prev != nullptr)
        element->prev->next = element->next;
    else
        head = element->next;
    if (element->next != nullptr)
        element->next->prev = element->prev;
    else
        tail = element->prev;
    // The cursor moves to the successor, or to the predecessor when the tail goes; removing the
    // sole element leaves it null.
    if (cursor == element)
        cursor = (element->next != nullptr) ? element->next : element->prev;
    if (count > 0)
        --count;
    return element;
}
