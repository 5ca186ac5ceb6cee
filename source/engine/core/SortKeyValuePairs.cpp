#include "core/SortKeyValuePairs.h"

#include <algorithm>
#include <cmath>

void SortKeyValuePairs(nKeyValuePair* pairs, int first, int last)
{
    if (!pairs || first < 0 || last <= first)
        return;
    // std::sort rather than a hand-written quicksort: many equal keys (a
    // cloud of particles at one depth) must not degrade to quadratic time
    // or deep recursion. NaN keys are ordered after every number so the
    // comparison stays a strict weak order.
    std::sort(pairs + first, pairs + last + 1, [](const nKeyValuePair& a, const nKeyValuePair& b) {
        if (std::isnan(a.key))
            return false;
        if (std::isnan(b.key))
            return true;
        return a.key < b.key;
    });
}
