// SPDX-License-Identifier: GPL-3.0-or-later
#include "art/remap.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace zendrix {

// Eight lookups go into locals before any store, and the map is a separate array, so the order of
// the writes cannot change a result. The tail loop takes what is left: a span of 13 runs one block
// of eight, then five single steps. An empty span runs neither loop.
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

// One NearestLookup is built and then asked 256 times, once for every old index, whether or not
// the index is used. Each answer equals NearestEntry, so ties go to the lowest entry of `among`.
IndexMap MatchToPalette(const PaletteEntries& before, const PaletteEntries& after, const EntrySet& among) {
    NearestLookup lookup(after, among);
    IndexMap map;
    for (int i = 0; i < kEntryCount; ++i) map[static_cast<std::size_t>(i)] = lookup.Nearest(before.ColorOf(i));
    return map;
}

PaletteRemap RemapToPalette(const IndexedImage& image, const PaletteEntries& palette, const EntrySet& among) {
    // An empty `among` allows every entry.
    const auto allowed = [&](std::size_t entry) { return among.none() || among[entry]; };
    std::array<std::size_t, kEntryCount> uses{};
    for (const std::uint8_t index : image.indices) ++uses[index];
    // Indices past the end of the image's own table read as opaque black.
    const auto colourOf = [&](std::size_t i) { return i < image.table.size() ? image.table[i] : Rgba{0, 0, 0, 255}; };
    // Compares red, green and blue only. Alpha is settled separately through alphaAt.
    const auto holds = [&](std::size_t entry, const Rgba& c) {
        return palette.m_red[entry] == c.red && palette.m_green[entry] == c.green && palette.m_blue[entry] == c.blue;
    };
    // The alpha each entry is to have, once a pixel went there.
    std::array<std::optional<std::uint8_t>, kEntryCount> alphaAt{};
    // An entry can take an alpha when no placed index has decided its alpha yet, or when the
    // decided alpha is the same. This stops two indices of one colour but different alpha from
    // sharing an entry.
    const auto freeFor = [&](std::size_t entry, std::uint8_t alpha) {
        return !alphaAt[entry] || *alphaAt[entry] == alpha;
    };
    PaletteRemap remap;
    // The map starts as the identity, so any index that is never placed stays where it was.
    std::iota(remap.map.begin(), remap.map.end(), std::uint8_t{0});
    std::array<bool, kEntryCount> placed{};
    const auto place = [&](std::size_t i, std::size_t entry) {
        remap.map[i] = static_cast<std::uint8_t>(entry);
        alphaAt[entry] = colourOf(i).alpha;
        placed[i] = true;
    };
    // The indices in use, the most used first.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        if (uses[i] != 0) order.push_back(i);
    }
    // A stable sort keeps equally used indices in rising index order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t p, std::size_t q) { return uses[p] > uses[q]; });
    const auto visible = [&](std::size_t i) { return colourOf(i).alpha != 0; };

    // Each index here can only claim its own entry, so no two claims in this pass collide. It runs
    // first so that own entries are taken before any other index looks for a place.
    for (const std::size_t i : order) {
        if (visible(i) && allowed(i) && holds(i, colourOf(i))) place(i, i);
    }
    for (const std::size_t i : order) {
        if (placed[i] || !visible(i)) continue;
        const Rgba c = colourOf(i);
        for (std::size_t entry = 0; entry < kEntryCount; ++entry) {
            // For example, suppose index 7 is red with alpha 128 and entry 3 already holds red at
            // alpha 255. Entry 3 is skipped, and the next entry holding red is tried.
            if (allowed(entry) && holds(entry, c) && freeFor(entry, c.alpha)) {
                place(i, entry);
                break;
            }
        }
    }
    for (const bool opaque : {true, false}) {
        for (const std::size_t i : order) {
            const Rgba c = colourOf(i);
            if (placed[i] || !visible(i) || (c.alpha == 255) != opaque) continue;
            EntrySet free;
            // The free set must be non-empty before it is passed on, because an empty EntrySet
            // would mean every entry to NearestEntry. An index with no free entry is left unplaced
            // here.
            for (std::size_t entry = 0; entry < kEntryCount; ++entry) free[entry] = allowed(entry) && freeFor(entry, c.alpha);
            if (free.any()) place(i, NearestEntry(palette, MakeColorRef(c.red, c.green, c.blue), free));
        }
    }
    for (const std::size_t i : order) {
        if (placed[i]) continue;
        const Rgba c = colourOf(i);
        std::optional<std::size_t> to;
        // `among` is not checked in this pass. Fully transparent pixels may go to any entry.
        for (std::size_t entry = 0; entry < kEntryCount && !to; ++entry) {
            if (holds(entry, c) && freeFor(entry, 0)) to = entry;
        }
        if (!to && freeFor(i, 0)) to = i;
        for (std::size_t entry = 0; entry < kEntryCount && !to; ++entry) {
            if (alphaAt[entry] == 0) to = entry;
        }
        for (std::size_t entry = 0; entry < kEntryCount && !to; ++entry) {
            if (!alphaAt[entry]) to = entry;
        }
        if (to) place(i, *to);
    }

    // The table always has 256 entries. Each takes the palette's colour and the alpha decided for
    // it, or 255 when no index went there.
    remap.table.resize(kEntryCount);
    for (std::size_t entry = 0; entry < kEntryCount; ++entry) {
        remap.table[entry] = Rgba{palette.m_red[entry], palette.m_green[entry], palette.m_blue[entry],
                                  alphaAt[entry].value_or(255)};
    }
    return remap;
}

}  // namespace zendrix
