#pragma once

#include <cstdint>

// A sort record: depth or distance key and the index it belongs to.
struct nKeyValuePair
{
    float key;
    uint32_t value;
};

// Sorts pairs[first..last] (inclusive) in place by ascending key; equal keys
// end in no particular order, NaN keys last. Nothing happens when
// last < first.
void SortKeyValuePairs(nKeyValuePair* pairs, int first, int last);
