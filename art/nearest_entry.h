// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "model/arrange.h"
#include "model/oklab.h"
#include "model/palette.h"

namespace zendrix {

// The entries a match may pick are an EntrySet; an empty one means every entry.

// The entry nearest to `colour` in OKLab among `among`; of entries equally near, the lowest.
// It measures every entry: for a few colours. NearestLookup gives the same answers for many.
std::uint8_t NearestEntry(const PaletteEntries& entries, ColorRef colour, const EntrySet& among = {});

// The typical step between neighbouring colours of the entries in `among`, per component
// (0..255): the median over their distinct colours of the largest component difference to the
// closest other one; 0 with one colour. Dithering scales by it.
int PaletteSpread(const PaletteEntries& entries, const EntrySet& among = {});

// The nearest entry of one palette for any number of colours, each answer exactly what
// NearestEntry gives. Build it again whenever the entries or the set change; building is
// cheap, the work is done as colours ask for it, so answering changes the lookup (it is not
// safe to share between threads).
//
// Colours fall into cells of 8 × 8 × 8 (their components' top five bits). The OKLab values of a
// cell's colours lie within a known radius of the cell's middle, so an entry farther from the
// middle than the nearest one plus twice that radius never wins in the cell. What is left is
// the cell's list: where it is one entry, every colour of the cell takes it without measuring;
// otherwise only the list is measured. A cell's list is drawn from the list of the cell of
// twice its size around it, and so on up to cells of 32 × 32 × 32, which measure every entry.
//
// Live editing changes one entry at a time. A Rebuild for a change of a few entries of the
// same set keeps every cell whose list the change cannot touch: neither an entry's old colour
// nor its new one lies within the cell's reach. Answers given before such a Rebuild for the
// colours of a kept cell still hold (KeptCell): a caller that remembers them need not ask again.
class NearestLookup {
public:
    explicit NearestLookup(const PaletteEntries& entries, const EntrySet& among = {});
    // A copy would share the identity that remembered answers are checked against.
    NearestLookup(const NearestLookup&) = delete;
    NearestLookup& operator=(const NearestLookup&) = delete;

    void Rebuild(const PaletteEntries& entries, const EntrySet& among = {});

    // Which lookup and which build of it gave an answer: Identity() tells lookups apart,
    // Generation() counts the builds (the constructor's is 1).
    std::uint64_t Identity() const { return m_identity; }
    std::uint32_t Generation() const { return m_generation; }
    // Whether answers given at Generation() - 1 for the colours of `cell` (CellOf) still
    // hold: the last Rebuild kept the cell. False for every cell after a full rebuild.
    bool KeptCell(int cell) const { return m_keptCells.test(static_cast<std::size_t>(cell)); }

    std::uint8_t Nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        const std::uint32_t cell = Cell(CellOf(red, green, blue));
        if (cell & kSingle) return static_cast<std::uint8_t>(cell);
        if (!m_remembered.empty()) {
            const std::uint16_t known = m_remembered[RememberedAt(red, green, blue)];
            if ((known >> 8) == RememberedTag(red, green, blue)) return static_cast<std::uint8_t>(known);
        }
        return Measure(cell, red, green, blue);
    }
    std::uint8_t Nearest(ColorRef colour) { return Nearest(RedOf(colour), GreenOf(colour), BlueOf(colour)); }

    // The nearest entries of `count` colours that all lie in `cell`, given by their ToOkLab
    // values component by component, into entries[0 .. count). Each of L, a and b is read up to
    // three values past `count` (their results are not kept): many colours of one cell at once
    // cost a fraction of one at a time.
    void NearestInCell(int cell, const float* L, const float* a, const float* b, std::size_t count,
                       std::uint8_t* entries);

    ColorRef ColourOf(std::uint8_t entry) const { return m_colours[entry]; }

    // PaletteSpread of the entries and the set.
    int Spread() const { return m_spread; }

    static constexpr int kCellBits = 5;
    static constexpr int kLevels = 3;  // cells of 3, 4 and 5 bits a component
    static constexpr int kCellCount = 1 << (3 * kCellBits);
    static int CellOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        constexpr int shift = 8 - kCellBits;
        return ((red >> shift) << (2 * kCellBits)) | ((green >> shift) << kCellBits) | (blue >> shift);
    }

    // Where the colours of a cell lie in OKLab: each within `radius` of the middle (L, a, b).
    struct CellShape {
        double L = 0;
        double a = 0;
        double b = 0;
        double radius = 0;
    };
    static const CellShape& ShapeOf(int cell);

private:
    // A cell's word: 0 until the cell is made for the current entries; kSingle and the entry;
    // or where the cell's list is in m_chunks (bits 0-22 the first chunk, 23-30 the number of
    // entries less one: a list has two or more).
    static constexpr std::uint32_t kSingle = 0x8000'0000u;
    static constexpr std::uint32_t kChunkMask = 0x7F'FFFF;
    static constexpr int kCountShift = 23;

    // Four entries of a list in rising order, component by component, for measuring them at
    // once. Places past the list's end hold a far-away colour.
    struct alignas(16) Chunk {
        float L[4];
        float a[4];
        float b[4];
        std::int32_t entry[4];
    };

    // A rebuild for this many changed entries or fewer keeps the cells it can.
    static constexpr std::size_t kFewChanges = 8;

    std::uint32_t Cell(int cell) {
        const std::uint32_t word = m_words[kLevels - 1][static_cast<std::size_t>(cell)];
        return word != 0 ? word : Make(kLevels - 1, cell);
    }
    void RebuildAll(const PaletteEntries& entries, const EntrySet& set);
    bool RebuildAround(const PaletteEntries& entries, const EntrySet& set);
    void TakeColours(const PaletteEntries& entries);
    std::uint32_t Make(int level, int cell);
    std::uint32_t Store(std::size_t count, const std::uint8_t* entries);
    static std::size_t ChunksOf(std::uint32_t word) {
        return (word & kSingle) ? 0 : (((word >> kCountShift) & 0xFF) + 4) / 4;
    }
    std::uint8_t NearestIn(std::uint32_t word, const OkLab& lab) const;
    std::uint8_t Measure(std::uint32_t word, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    // Answers that needed measuring, for colours asked again (error diffusion asks for the
    // same few colours around each source colour over and over): one place per colour's low
    // six bits a component, holding the entry and, above it, a mark and the top two bits a
    // component of the colour it answers. The low bits are interleaved, so that near colours
    // share cache lines: the table is larger than the nearest cache. Emptied on Rebuild; made
    // on the first measuring.
    static constexpr std::size_t kRememberedBits = 18;
    static std::size_t RememberedAt(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        return (std::size_t(kSpreadBits[red & 63]) << 2) | (std::size_t(kSpreadBits[green & 63]) << 1) |
               std::size_t(kSpreadBits[blue & 63]);
    }
    static constexpr std::array<std::uint32_t, 64> kSpreadBits = [] {
        std::array<std::uint32_t, 64> spread{};
        for (std::uint32_t v = 0; v < 64; ++v) {
            for (int bit = 0; bit < 6; ++bit) spread[v] |= ((v >> bit) & 1u) << (3 * bit);
        }
        return spread;
    }();
    static std::uint16_t RememberedTag(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        return static_cast<std::uint16_t>(0x40 | ((red >> 6) << 4) | ((green >> 6) << 2) | (blue >> 6));
    }
    std::vector<std::uint16_t> m_remembered;

    std::array<ColorRef, kEntryCount> m_colours{};
    // The entries' OKLab values, component by component.
    std::array<float, kEntryCount> m_L{}, m_a{}, m_b{};
    // The list of the set's distinct colours, each by its lowest entry: the one above the
    // largest cells.
    std::uint32_t m_rootList = 0;
    std::array<std::vector<std::uint32_t>, kLevels> m_words;
    // For each made cell, how far from its middle (squared) an entry counted when its list was
    // drawn: an entry moving into or out of that reach may change the cell's answers.
    std::array<std::vector<float>, kLevels> m_reach;
    std::vector<Chunk> m_chunks;
    // Chunks still in some list; cells made again leave their old chunks behind until a
    // full rebuild.
    std::size_t m_liveChunks = 0;
    EntrySet m_set;
    int m_spread = 0;
    std::uint64_t m_identity = 0;
    std::uint32_t m_generation = 0;
    std::bitset<kCellCount> m_keptCells;
};

}  // namespace zendrix
