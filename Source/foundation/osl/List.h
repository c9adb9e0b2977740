// Owning doubly linked list of ListElement objects with a cursor, as the host emulation gateway uses it.
// No lock of its own.
#pragma once

#include <cstdint>

class ListElement {
public:
    ListElement() : prev(nullptr), next(nullptr) {}
    virtual ~ListElement() = default;
    ListElement* prev;
    ListElement* next;
};

class List {
public:
    List() : count(0), head(nullptr), tail(nullptr), cursor(nullptr) {}
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    virtual ~List();
    // Deletes every element and empties the list.
    virtual void Clear();

    // Links the element at the tail; returns it (null for null).
    ListElement* Append(ListElement* element);
    // Links the element after the position (null position: at the head).
    void InsertAfter(ListElement* position, ListElement* element);
    // Unlinks the element (not deleted); null when it is not in the list. Its own links are left as they were.
    ListElement* Remove(ListElement* element);

    int32_t Count() const { return count; }
    ListElement* Head() const { return head; }
    ListElement* Tail() const { return tail; }
    ListElement* Cursor() const { return cursor; }
    void SetCursor(ListElement* element) { cursor = element; }

private:
    int32_t count;
    ListElement* head;
    ListElement* tail;
    ListElement* cursor;
};
