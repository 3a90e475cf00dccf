// SPDX-License-Identifier: GPL-3.0-or-later
#include "art/index_edit.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "art/remap.h"

namespace zendrix {

namespace {

void ApplyMap(std::vector<std::uint8_t>& indices, const PixelMap& map) { RemapIndices(std::span(indices), map); }

std::uint8_t AlphaOf(const IndexedImage& image, std::size_t index) {
    // An index past the table's end counts as opaque (255).
    return index < image.table.size() ? image.table[index].alpha : 255;
}

}  // namespace

std::vector<Rgba> PermutedTable(const std::vector<Rgba>& table, const Permutation& moved) {
    assert(table.size() <= kEntryCount);
    std::size_t size = table.size();
    // The table grows to reach the furthest place any of its colours moves to. Example: a
    // two-colour table with moved[0] = 5 and moved[1] = 0 gives six places: colour 0 at place 5,
    // colour 1 at place 0, places 1 to 4 opaque black.
    for (std::size_t i = 0; i < table.size(); ++i) size = std::max<std::size_t>(size, moved[i] + std::size_t{1});
    std::vector<Rgba> permuted(size, Rgba{0, 0, 0, 255});
    for (std::size_t i = 0; i < table.size(); ++i) permuted[moved[i]] = table[i];
    return permuted;
}

PixelMap MergeMapFor(const IndexedImage& image, const PixelMap& pixelMap) {
    PixelMap map = pixelMap;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        // Example: pixelMap sends 7 to 3; if the table makes 7 transparent and 3 opaque, map[7]
        // becomes 7 again and those pixels stay where they were.
        if (AlphaOf(image, i) != AlphaOf(image, map[i])) map[i] = static_cast<std::uint8_t>(i);
    }
    return map;
}

UseCounts CountUses(const IndexedImage& image) {
    // Four tables, one per pixel of a group of four: neighbouring pixels of one colour do not
    // wait on one another's count.
    std::array<std::array<std::uint32_t, kEntryCount>, 4> counts{};
    UseCounts uses{};
    const std::uint8_t* pixel = image.indices.data();
    const std::uint8_t* const end = pixel + image.indices.size();
    // Pixels are taken in chunks; within each, four a step, each into its own table, and a tail of
    // fewer than four goes into the first table.
    while (pixel != end) {
        // Each table counts at most 2^30 pixels before it is added up, well within 32 bits.
        const std::uint8_t* const stop = pixel + std::min<std::size_t>(std::size_t(end - pixel), std::size_t{1} << 32);
        for (; stop - pixel >= 4; pixel += 4) {
            ++counts[0][pixel[0]];
            ++counts[1][pixel[1]];
            ++counts[2][pixel[2]];
            ++counts[3][pixel[3]];
        }
        for (; pixel != stop; ++pixel) ++counts[0][*pixel];
        // Each chunk's four tables are added into the 64-bit totals and cleared for the next
        // chunk.
        for (std::size_t i = 0; i < kEntryCount; ++i) {
            uses[i] += std::uint64_t{counts[0][i]} + counts[1][i] + counts[2][i] + counts[3][i];
            counts[0][i] = counts[1][i] = counts[2][i] = counts[3][i] = 0;
        }
    }
    return uses;
}

IndexEdit IndexEdit::Permute(IndexedImage& image, const Permutation& moved) {
    IndexEdit edit;
    edit.m_kind = Kind::Permutation;
    edit.m_map = moved;
    // Only the permutation and the table before are kept; redo rebuilds the table after from them.
    edit.m_tableBefore = image.table;
    edit.Redo(image);
    return edit;
}

IndexEdit IndexEdit::Map(IndexedImage& image, const PixelMap& map) {
    IndexEdit edit;
    edit.m_kind = Kind::Map;
    edit.m_map = map;
    std::vector<std::uint8_t>& indices = image.indices;
    assert(indices.size() <= std::numeric_limits<std::uint32_t>::max());
    // First what keeping the changes would cost, then the cheaper way of keeping them.
    std::size_t changed = 0;
    // A pixel counts as changed when the map moves its index; a run starts at each changed pixel
    // that follows an unchanged one or begins the indices.
    std::size_t runs = 0;
    bool inRun = false;
    for (const std::uint8_t index : indices) {
        const bool changes = map[index] != index;
        changed += changes;
        runs += changes && !inRun;
        inRun = changes;
    }
    // No pixel moves: m_old stays empty, so ChangesNothing holds unless a new table is added
    // afterwards.
    if (changed == 0) return edit;
    // Runs cost 8 bytes each plus a byte a changed pixel; the whole copy costs a byte a pixel.
    // Example, 100 pixels: 3 runs with 30 changed cost 24 + 30 = 54, kept as runs; 20 runs with 60
    // changed cost 160 + 60, so all 100 old indices are kept instead.
    edit.m_whole = runs * sizeof(Run) + changed >= indices.size();
    if (edit.m_whole) {
        edit.m_old = indices;
        ApplyMap(indices, map);
        return edit;
    }
    edit.m_runs.reserve(runs);
    edit.m_old.reserve(changed);
    inRun = false;
    for (std::size_t p = 0; p < indices.size(); ++p) {
        const std::uint8_t index = indices[p];
        const std::uint8_t to = map[index];
        if (to == index) {
            inRun = false;
            continue;
        }
        if (inRun) {
            ++edit.m_runs.back().length;
        } else {
            // The assert above keeps every position within 32 bits.
            edit.m_runs.push_back({static_cast<std::uint32_t>(p), 1});
            inRun = true;
        }
        edit.m_old.push_back(index);
        indices[p] = to;
    }
    return edit;
}

IndexEdit IndexEdit::Map(IndexedImage& image, const PixelMap& map, std::vector<Rgba> table) {
    std::vector<Rgba> before = image.table;
    IndexEdit edit = Map(image, map);
    // The same table as before adds nothing to keep, so only the index part is recorded.
    if (table == before) return edit;
    edit.m_newTable = true;
    edit.m_tableBefore = std::move(before);
    edit.m_tableAfter = std::move(table);
    image.table = edit.m_tableAfter;
    return edit;
}

void IndexEdit::Redo(IndexedImage& image) const {
    if (m_kind == Kind::Permutation) {
        ApplyMap(image.indices, m_map);
        // Rebuilt from the table before, not from the image's current one, which is why redo
        // expects the image as the edit found it.
        image.table = PermutedTable(m_tableBefore, m_map);
        return;
    }
    if (m_newTable) image.table = m_tableAfter;
    // Applied only if the first pass moved a pixel; on the same indices the map moves the same
    // pixels the same way.
    if (!m_old.empty()) ApplyMap(image.indices, m_map);
}

void IndexEdit::Undo(IndexedImage& image) const {
    if (m_kind == Kind::Permutation) {
        // The inverse permutation moves each index back, and the kept table before is restored.
        ApplyMap(image.indices, Inverse(m_map));
        image.table = m_tableBefore;
        return;
    }
    if (m_newTable) image.table = m_tableBefore;
    if (m_whole) {
        // m_old is a full copy of the indices and is laid back over them.
        std::copy(m_old.begin(), m_old.end(), image.indices.begin());
        return;
    }
    const std::uint8_t* old = m_old.data();
    // m_old holds the runs' old indices back to back, so one cursor walks it run by run.
    for (const Run& run : m_runs) {
        std::copy(old, old + run.length, image.indices.begin() + run.start);
        old += run.length;
    }
}

bool IndexEdit::ChangesNothing() const {
    return m_kind == Kind::Permutation ? IsIdentity(m_map) : m_old.empty() && !m_newTable;
}

std::size_t IndexEdit::Bytes() const {
    return sizeof(IndexEdit) + (m_tableBefore.capacity() + m_tableAfter.capacity()) * sizeof(Rgba) +
           m_runs.capacity() * sizeof(Run) +
           m_old.capacity();
}

}  // namespace zendrix
