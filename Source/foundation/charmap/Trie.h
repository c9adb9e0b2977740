// Byte-keyed trie: nodes of 256 entries, one per key byte. Serves as the charset id registry, as the
// from-Unicode lookup of every table map and as the Unicode property index.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    TRIE_EMPTY = 0,
    TRIE_NODE = 1,
    // Any other type is a leaf. The ones in use:
    TRIE_BYTE = 2,       // one output byte
    TRIE_TWO_BYTES = 3,  // two output bytes, the first in bits 8-15
    TRIE_DESCRIPTOR = 4, // a charset descriptor
    TRIE_RECORD = 5,     // the position of a Unicode property record
};

struct TrieEntry {
    uint32_t type;
    uintptr_t value;
};

struct TrieNode {
    TrieEntry entries[256];
};

TrieNode* trie_create();
void trie_destroy(TrieNode* node);

// 0 inserted; 1 no memory, an empty key or a key that ends on a sub-node; 2 a leaf already lies on the key's
// path (it stays).
int trie_insert(TrieNode* node, const uint8_t* key, size_t keyLength, uint32_t type, uintptr_t value);

// 0 with the first leaf met along the key; 2 when an empty entry, or the end of the key, comes first.
int trie_lookup(const TrieNode* node, const uint8_t* key, size_t keyLength, uint32_t* type, uintptr_t* value);

// 0 with the first entry that is not a sub-node (type TRIE_EMPTY when nothing matches), the cursor past the bytes
// used; 1 when the input is empty or ends inside the tree (the cursor past the bytes read).
int trie_match_prefix(const TrieNode* node, const uint8_t** cursor, const uint8_t* end, uint32_t* type,
                      uintptr_t* value);
