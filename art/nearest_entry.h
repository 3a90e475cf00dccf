// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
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
class NearestLookup {
public:
    explicit NearestLookup(const PaletteEntries& entries, const EntrySet& among = {});

    void Rebuild(const PaletteEntries& entries, const EntrySet& among = {});

    std::uint8_t Nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        const std::uint32_t cell = Cell(CellOf(red, green, blue));
        if (cell & kSingle) return static_cast<std::uint8_t>(cell);
        return NearestIn(cell, ToOkLab(red, green, blue));
    }
    std::uint8_t Nearest(ColorRef colour) { return Nearest(RedOf(colour), GreenOf(colour), BlueOf(colour)); }

    // The nearest entries of `count` colours that all lie in `cell`, given by their ToOkLab
    // values component by component, into entries[0 .. count). Each of L, a and b is read up to
    // three values past `count` (their results are not kept): many colours of one cell at once
    // cost a fraction of one at a time.
    void NearestInCell(int cell, const float* L, const float* a, const float* b, std::size_t count,
                       std::uint8_t* entries);

    ColorRef ColourOf(std::uint8_t entry) const { return m_colours[entry]; }

    // The typical step between neighbouring colours of the set, per component (0..255): the
    // median over the set's distinct colours of the largest component difference to the
    // closest other one; 0 with one colour. Dithering scales by it.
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

    std::uint32_t Cell(int cell) {
        const std::uint32_t word = m_words[kLevels - 1][static_cast<std::size_t>(cell)];
        return word != 0 ? word : Make(kLevels - 1, cell);
    }
    std::uint32_t Make(int level, int cell);
    std::uint32_t Store(std::size_t count, const std::uint8_t* entries);
    std::uint8_t NearestIn(std::uint32_t word, const OkLab& lab) const;

    std::array<ColorRef, kEntryCount> m_colours{};
    // The entries' OKLab values, component by component.
    std::array<float, kEntryCount> m_L{}, m_a{}, m_b{};
    // The list of the set's distinct colours, each by its lowest entry: the one above the
    // largest cells.
    std::uint32_t m_rootList = 0;
    std::array<std::vector<std::uint32_t>, kLevels> m_words;
    std::vector<Chunk> m_chunks;
    int m_spread = 0;
};

}  // namespace zendrix
