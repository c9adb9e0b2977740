/*
 * Pushes, takes and reverses singly linked nodes purely by rewriting their links; nothing is
 * allocated or freed here.
 */
#include "foundation/osl/Chain.h"

void Chain_Push(ChainNode** head, ChainNode* node)
{
    if (head == nullptr || node == nullptr)
        return;
    node->link = *head;
    *head = node;
}

ChainNode* Chain_TakeNext(ChainNode** cell)
{
    if (cell == nullptr || *cell == nullptr)
        return nullptr;
    ChainNode* node = *cell;
    *cell = node->link;
    node->link = nullptr;
    return node;
}

void Chain_Reverse(ChainNode** head)
{
    if (head == nullptr)
        return;
    ChainNode* reversed = nullptr;
    ChainNode* node = *head;
    while (node != nullptr) {
        // Saved first, since the next statement overwrites the node's only path to the rest of the
        // chain.
        ChainNode* following = node->link;
        node->link = reversed;
        reversed = node;
        node = following;
    }
    *head = reversed;
}
