// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "art/image.h"
#include "art/nearest_entry.h"
#include "model/palette.h"
#include "model/permutation.h"

namespace zendrix {

// Where each old index goes: map[old] is the new index. A Permutation, a merge's pixelMap,
// MatchToPalette's map: the same type.
using IndexMap = std::array<std::uint8_t, kEntryCount>;

// Every index i becomes map[i].
void RemapIndices(std::span<std::uint8_t> indices, const IndexMap& map);
// The image's indices only; its own table stays as the file gave it.
void RemapIndices(IndexedImage& image, const IndexMap& map);

// "Match art to palette": for each old index, the entry of `after` (among `among`; an empty set
// means every entry) nearest in OKLab to the colour that index showed under `before`, ties to
// the lowest entry. Applied with RemapIndices, each pixel keeps its look as well as `after`
// allows.
IndexMap MatchToPalette(const PaletteEntries& before, const PaletteEntries& after, const EntrySet& among = {});

}  // namespace zendrix
