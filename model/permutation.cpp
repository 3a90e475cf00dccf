// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/permutation.h"

#include <bitset>
#include <cassert>

namespace zendrix {

// Entry i maps to itself; IsIdentity compares against this.
Permutation IdentityPermutation() {
    Permutation identity{};
    for (int i = 0; i < kEntryCount; ++i) identity[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return identity;
}

bool IsIdentity(const Permutation& permutation) { return permutation == IdentityPermutation(); }

// Marks each target in a bitset: with 256 targets for 256 slots, all bits set means no target
// repeats, while two entries sent to 5 would leave some index unmarked.
bool IsPermutation(const Permutation& permutation) {
    std::bitset<kEntryCount> seen;
    for (const std::uint8_t target : permutation) seen.set(target);
    return seen.all();
}

// Swaps each pair's roles: if entry 3 moved to 7, inverse[7] is 3.
Permutation Inverse(const Permutation& permutation) {
    assert(IsPermutation(permutation));
    Permutation inverse{};
    for (int i = 0; i < kEntryCount; ++i) {
        inverse[permutation[static_cast<std::size_t>(i)]] = static_cast<std::uint8_t>(i);
    }
    return inverse;
}

// Scatters rather than gathers: old entry i, node flag included, is written to slot
// permutation[i], so a true permutation fills every slot once.
PaletteEntries ApplyPermutation(const PaletteEntries& entries, const Permutation& permutation) {
    assert(IsPermutation(permutation));
    PaletteEntries moved;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        const std::size_t to = permutation[i];
        moved.m_node[to] = entries.m_node[i];
        moved.m_red[to] = entries.m_red[i];
        moved.m_green[to] = entries.m_green[i];
        moved.m_blue[to] = entries.m_blue[i];
    }
    return moved;
}

}  // namespace zendrix
