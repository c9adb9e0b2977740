/*
 * Links owned elements newest first; Remove hands one back to the caller, and the destructor
 * deletes those left.
 */
#include "foundation/osl/SingleList.h"

SingleList::~SingleList()
{
    while (head != nullptr) {
        SingleListElement* element = head;
        head = element->link;
        delete element;
    }
    count = 0;
}

void SingleList::PushFront(SingleListElement* element)
{
    if (element == nullptr)
        return;
    element->link = head;
    head = element;
    ++count;
}

bool SingleList::Remove(SingleListElement* element)
{
    if (element == nullptr)
        return false;
    // The cell is head or a predecessor's link, so unlinking the first element needs no special
    // case.
    for (SingleListElement** cell = &head; *cell != nullptr; cell = &(*cell)->link) {
        if (*cell == element) {
            *cell = element->link;
            element->link = nullptr;
            if (count > 0)
                --count;
            return true;
        }
    }
    return false;
}
