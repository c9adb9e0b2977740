/*
 * Stores and finds byte keys by walking one 256-entry table per key byte. An entry is empty, owns
 * a child table, or ends the path as a leaf. Insertion refuses to cross or replace a leaf, so no
 * stored key is a prefix of another, and both searches can stop at the first leaf.
 */
#include "foundation/charmap/Trie.h"

#include <cstdlib>

TrieNode* trie_create()
{
    // Zeroed memory is what makes the new entries TRIE_EMPTY.
    return (TrieNode*)calloc(1, sizeof(TrieNode));
}

void trie_destroy(TrieNode* node)
{
    if (!node)
        return;
    for (TrieEntry& e : node->entries)
        if (e.type == TRIE_NODE)
            trie_destroy((TrieNode*)e.value);
    free(node);
}

int trie_insert(TrieNode* node, const uint8_t* key, size_t keyLength, uint32_t type, uintptr_t value)
{
    if (!node || keyLength == 0 || keyLength > 255 || type == TRIE_EMPTY || type == TRIE_NODE)
        return 1;
    // Sub-nodes made here stay linked when a later step fails, so trie_destroy on the root still
    // frees them.
    for (size_t i = 0; i + 1 < keyLength; ++i) {
        TrieEntry& e = node->entries[key[i]];
        if (e.type == TRIE_EMPTY) {
            TrieNode* sub = trie_create();
            if (!sub)
                return 1;
            e.type = TRIE_NODE;
            e.value = (uintptr_t)sub;
        } else if (e.type != TRIE_NODE) {
            return 2;
        }
        node = (TrieNode*)e.value;
    }
    TrieEntry& last = node->entries[key[keyLength - 1]];
    if (last.type == TRIE_NODE)
        return 1;
    if (last.type != TRIE_EMPTY)
        return 2;
    last.type = type;
    last.value = value;
    return 0;
}

int trie_lookup(const TrieNode* node, const uint8_t* key, size_t keyLength, uint32_t* type, uintptr_t* value)
{
    for (size_t i = 0; node && i < keyLength; ++i) {
        const TrieEntry& e = node->entries[key[i]];
        if (e.type == TRIE_EMPTY)
            return 2;
        // A leaf may end the search before the key is used up: with the key 41 stored, looking up
        // 41 42 finds it too.
        if (e.type != TRIE_NODE) {
            *type = e.type;
            *value = e.value;
            return 0;
        }
        node = (const TrieNode*)e.value;
    }
    return 2;
}

int trie_match_prefix(const TrieNode* node, const uint8_t** cursor, const uint8_t* end, uint32_t* type,
                      uintptr_t* value)
{
    const uint8_t* p = *cursor;
    if (!node || p >= end) {
        *cursor = p;
        return 1;
    }
    for (;;) {
        const TrieEntry& e = node->entries[*p++];
        if (e.type != TRIE_NODE) {
            *type = e.type;
            *value = e.value;
            *cursor = p;
            return 0;
        }
        if (p >= end) {
            *cursor = p;
            return 1;
        }
        node = (const TrieNode*)e.value;
    }
}
