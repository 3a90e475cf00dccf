// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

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

// An indexed image moved onto another palette: where each old index goes, and the table, with
// the palette's colours, to write the moved indices with.
struct PaletteRemap {
    IndexMap map;
    std::vector<Rgba> table;  // 256 entries
};

// zendrix-pal remap: the image's pixels onto `palette`, keeping each pixel's colour and alpha
// wherever the palette holds its colour (after the palette was only rearranged, it holds every
// one). Each index in use (its colour from the image's own table; opaque black past its end)
// goes, visible ones first:
//   - to its own entry where that still holds its colour; else to the first entry holding it
//     whose alpha no other pixel decided (the most used indices first);
//   - visible ones whose colour is nowhere free: to the nearest entry in OKLab (the lowest of
//     equally near) that keeps their alpha, opaque ones before partly transparent ones;
//   - fully transparent ones: to an entry holding their colour, else their own, else one
//     already transparent, else the lowest entry no pixel uses, where that entry is free to be
//     transparent; failing all, their own.
// The table's alpha follows the pixels: each entry takes the alpha of the pixels that went to
// it, opaque where none did. Indices not in use stay. Visible pixels go only to entries of
// `among` (all when it is empty).
PaletteRemap RemapToPalette(const IndexedImage& image, const PaletteEntries& palette, const EntrySet& among = {});

}  // namespace zendrix
