// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "model/palette.h"

namespace zendrix {

// Where each entry went when entries moved: old index -> new index, every index once. Applied
// to an image's indices it keeps every pixel's colour; entries left alone map to themselves.
using Permutation = std::array<std::uint8_t, kEntryCount>;

Permutation IdentityPermutation();
bool IsIdentity(const Permutation& permutation);
bool IsPermutation(const Permutation& permutation);
// new index -> old index: what undoes the move.
Permutation Inverse(const Permutation& permutation);
// The entry that was at i is at permutation[i] afterwards, colour and flag.
PaletteEntries ApplyPermutation(const PaletteEntries& entries, const Permutation& permutation);

}  // namespace zendrix
