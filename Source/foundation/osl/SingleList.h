// Owning singly linked list of element objects, as the host emulation gateway uses it. No lock of its own.
#pragma once

#include <cstdint>

// Base of a SingleList element: the derived class's own fields, then the link.
class SingleListElement {
public:
    SingleListElement() : link(nullptr) {}
    virtual ~SingleListElement() = default;
    SingleListElement* link;
};

class SingleList {
public:
    SingleList() : head(nullptr), count(0) {}
    SingleList(const SingleList&) = delete;
    SingleList& operator=(const SingleList&) = delete;
    // Deletes every element.
    virtual ~SingleList();

    void PushFront(SingleListElement* element);
    // Unlinks the element (not deleted); false when it is not in the list or null.
    bool Remove(SingleListElement* element);

    SingleListElement* Head() const { return head; }
    int32_t Count() const { return count; }

private:
    SingleListElement* head;
    int32_t count;
};
