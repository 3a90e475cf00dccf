// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "art/image.h"
#include "model/arrange.h"

namespace zendrix {

// What arranging the palette does to an image whose look it keeps, and what undoing it needs.

// What each old index becomes: a permutation from an arrangement, or any map (merge, match).
using PixelMap = std::array<std::uint8_t, kEntryCount>;

// The image's own table after its entries moved by `moved`: colour i, with its alpha, goes to
// place moved[i], so that the file's own look and transparency travel with the pixels. It grows
// only as far as a colour of it moved; places no colour of it reached are opaque black.
std::vector<Rgba> PermutedTable(const std::vector<Rgba>& table, const Permutation& moved);

// Merge's pixel map for one image: a freed entry's pixels move to the earlier entry only where
// the image's own table gives both the same alpha (an index past the table's end is opaque), so
// that no pixel turns transparent or opaque when the image is saved.
PixelMap MergeMapFor(const IndexedImage& image, const PixelMap& pixelMap);

// Which entries at least one pixel uses, counted.
UseCounts CountUses(const IndexedImage& image);

// An index rewrite done to an image, with what it takes to undo and redo it exactly. Redo
// expects the image as the edit found it; undo as the edit left it.
class IndexEdit {
public:
    // Moves the indices by `moved` and the table by PermutedTable. Keeps the permutation and the
    // table before (at most 1,280 bytes).
    static IndexEdit Permute(IndexedImage& image, const Permutation& moved);
    // Replaces each index i by map[i]; the table stays. Keeps the old index of each pixel it
    // changed, one byte each plus 8 bytes for each run of changed pixels in a row of the
    // indices, or the whole of the old indices (a byte a pixel) when that is smaller.
    static IndexEdit Map(IndexedImage& image, const PixelMap& map);
    // The same, and the image's own table becomes `table` (kept with the table before).
    static IndexEdit Map(IndexedImage& image, const PixelMap& map, std::vector<Rgba> table);

    void Undo(IndexedImage& image) const;
    void Redo(IndexedImage& image) const;
    // No pixel and no table colour changed.
    bool ChangesNothing() const;
    // The memory it holds, in bytes.
    std::size_t Bytes() const;

private:
    struct Run {
        std::uint32_t start;
        std::uint32_t length;
    };
    enum class Kind { Permutation, Map };

    Kind m_kind = Kind::Map;
    PixelMap m_map{};
    std::vector<Rgba> m_tableBefore;
    // Map with a new table: the table it gives.
    std::vector<Rgba> m_tableAfter;
    bool m_newTable = false;
    // Map: the runs of changed pixels and their old indices one after another; or, when
    // m_whole, every old index.
    std::vector<Run> m_runs;
    std::vector<std::uint8_t> m_old;
    bool m_whole = false;
};

}  // namespace zendrix
