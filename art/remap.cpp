// SPDX-License-Identifier: GPL-3.0-or-later
#include "art/remap.h"

namespace zendrix {

void RemapIndices(std::span<std::uint8_t> indices, const IndexMap& map) {
    // Eight at a time: the loads of the map do not wait on one another.
    std::uint8_t* p = indices.data();
    std::uint8_t* const end = p + indices.size();
    for (; end - p >= 8; p += 8) {
        const std::uint8_t a = map[p[0]], b = map[p[1]], c = map[p[2]], d = map[p[3]];
        const std::uint8_t e = map[p[4]], f = map[p[5]], g = map[p[6]], h = map[p[7]];
        p[0] = a, p[1] = b, p[2] = c, p[3] = d, p[4] = e, p[5] = f, p[6] = g, p[7] = h;
    }
    for (; p != end; ++p) *p = map[*p];
}

void RemapIndices(IndexedImage& image, const IndexMap& map) { RemapIndices(std::span(image.indices), map); }

IndexMap MatchToPalette(const PaletteEntries& before, const PaletteEntries& after, const EntrySet& among) {
    NearestLookup lookup(after, among);
    IndexMap map;
    for (int i = 0; i < kEntryCount; ++i) map[static_cast<std::size_t>(i)] = lookup.Nearest(before.ColorOf(i));
    return map;
}

}  // namespace zendrix
