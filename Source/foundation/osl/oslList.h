// The circular owning list with a cursor under every queue and registry of the OS layer.
// It takes no lock: every user guards its list with a lock of its own.
#pragma once

class oslList;

// Base of every element of an oslList. An item in no list points to itself both ways.
class oslListItem {
public:
    oslListItem() : next(this), prev(this) {}
    oslListItem(const oslListItem&) = delete;
    oslListItem& operator=(const oslListItem&) = delete;
    // Unlinks the item first when it is still linked.
    virtual ~oslListItem();

    // Unlinks this item if linked, then links it after the other one.
    void InsertAfter(oslListItem* other);
    // Unlinks the item; returns its former prev (itself when it was not linked).
    oslListItem* Unlink();
    bool IsLinked() const { return next != this; }

    oslListItem* next;
    oslListItem* prev;
};

class oslList : public oslListItem {
public:
    oslList() : head(nullptr), cursor(nullptr) {}
    // Removes and deletes every item.
    ~oslList() override;

    oslListItem* First();
    oslListItem* Last();
    // Moves the cursor on; null after the last item, from null back to the head.
    oslListItem* Next();
    oslListItem* Current() const { return cursor; }
    oslListItem* Head() const { return head; }
    void Append(oslListItem* item);
    void Prepend(oslListItem* item);
    void InsertAtCursor(oslListItem* item);
    // Unlinks without deleting; a cursor on the item moves to its prev, or to null when it was the head.
    void Remove(oslListItem* item);
    bool IsEmpty() const { return head == nullptr; }

private:
    oslListItem* head;
    oslListItem* cursor;
};
