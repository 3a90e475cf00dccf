#include "model/permutation.h"

#include <bitset>
#include <cassert>

namespace zendrix {

Permutation IdentityPermutation() {
    Permutation identity{};
    for (int i = 0; i < kEntryCount; ++i) identity[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return identity;
}

bool IsPermutation(const Permutation& permutation) {
    std::bitset<kEntryCount> seen;
    for (const std::uint8_t target : permutation) seen.set(target);
    return seen.all();
}

Permutation Inverse(const Permutation& permutation) {
    assert(IsPermutation(permutation));
    Permutation inverse{};
    for (int i = 0; i < kEntryCount; ++i) inverse[permutation[static_cast<std::size_t>(i)]] = static_cast<std::uint8_t>(i);
    return inverse;
}

}  // namespace zendrix
