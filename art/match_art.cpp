// SPDX-License-Identifier: GPL-3.0-or-later
#include "art/match_art.h"

#include <numeric>

namespace zendrix {

IndexMap MatchArt(const IndexedImage& image, const PaletteEntries& palette, const EntrySet& among) {
    PaletteEntries shown;
    EntrySet opaque;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        // An index past the table's end counts as opaque black, so it can still be matched and
        // moved.
        const Rgba colour = i < image.table.size() ? image.table[i] : Rgba{0, 0, 0, 255};
        shown.m_red[i] = colour.red;
        shown.m_green[i] = colour.green;
        shown.m_blue[i] = colour.blue;
        opaque[i] = colour.alpha == 255;
    }
    IndexMap map;
    std::iota(map.begin(), map.end(), std::uint8_t{0});
    const EntrySet candidates = (among.none() ? EntrySet().set() : among) & opaque;
    // With no opaque candidate the identity map comes back, and no index moves.
    if (candidates.none()) return map;
    const IndexMap nearest = MatchToPalette(shown, palette, candidates);
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        // An index that is not fully opaque keeps its own place, whatever MatchToPalette gave it.
        if (opaque[i]) map[i] = nearest[i];
    }
    return map;
}

std::vector<Rgba> MatchedTable(const IndexedImage& image, const PaletteEntries& palette, const IndexMap& map) {
    std::vector<Rgba> table = image.table;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        const std::size_t to = map[i];
        // An unmoved index keeps its table colour even where it differs from the palette's.
        if (to == i) continue;
        // A 16-entry table with an index moved to 200 grows to 201 entries; the new ones are
        // opaque black until written.
        if (table.size() <= to) table.resize(to + 1, Rgba{0, 0, 0, 255});
        table[to] = Rgba{palette.m_red[to], palette.m_green[to], palette.m_blue[to], 255};
    }
    return table;
}

}  // namespace zendrix
