// Plain chains: a head pointer and nodes whose first word is the link to the next node.
#pragma once

struct ChainNode {
    ChainNode* link;
};

// The node's link takes the old head; the head becomes the node.
void Chain_Push(ChainNode** head, ChainNode* node);
// Unlinks the node after the cell (a head pointer or a node's link), clears its link and returns it; null at the end.
ChainNode* Chain_TakeNext(ChainNode** cell);
// Reverses the chain in place.
void Chain_Reverse(ChainNode** head);
