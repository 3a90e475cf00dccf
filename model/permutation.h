#pragma once

#include <array>
#include <cstdint>

#include "model/palette.h"

namespace zendrix {

// Where each entry went when entries moved: old index -> new index. Every index appears once.
using Permutation = std::array<std::uint8_t, kEntryCount>;

Permutation IdentityPermutation();
bool IsPermutation(const Permutation& permutation);
// new index -> old index: what undoes the move.
Permutation Inverse(const Permutation& permutation);

}  // namespace zendrix
