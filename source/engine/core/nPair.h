#pragma once

#include <utility>

// Two values kept together: keys with their payload, ranges, id pairs.
template <class A, class B>
struct nPair
{
    A first{};
    B second{};

    nPair() = default;
    nPair(const A& a, const B& b) : first(a), second(b) {}

    bool operator==(const nPair& other) const { return first == other.first && second == other.second; }
    bool operator!=(const nPair& other) const { return !(*this == other); }
};
