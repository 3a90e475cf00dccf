// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bitset>
#include <cstdint>
#include <utility>
#include <vector>

#include "art/image.h"
#include "art/nearest_entry.h"

namespace zendrix {

enum class Dither {
    None,            // each pixel its nearest entry
    Ordered4,        // a 4 × 4 Bayer threshold added first, scaled to the palette's spread
    Ordered8,        // the same with an 8 × 8 matrix
    FloydSteinberg,  // error diffusion, rows in alternate directions
};

// A true-colour image mapped to a palette: an entry for every pixel, and which pixels show.
struct MappedImage {
    int width = 0;
    int height = 0;
    // width × height entries, row by row from the top; 0 under a fully transparent pixel.
    std::vector<std::uint8_t> indices;
    // The source pixels' alpha: 0 marks a pixel that shows nothing, whose index means nothing.
    std::vector<std::uint8_t> alpha;

    std::size_t Offset(int x, int y) const { return std::size_t(y) * std::size_t(width) + std::size_t(x); }
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Maps an image to the entries a NearestLookup picks from, in pieces if wanted: the visible
// part first, then the rest. After a palette change, rebuild the lookup, Restart and map
// again. Holds a reference to the image, which must outlive it and stay unchanged; pixels that
// do not fill width × height are refused (std::invalid_argument).
//
// Error diffusion works in 8-bit sRGB components: a pixel's colour plus the error carried to
// it (rounded, kept within 0..255) picks the entry whose OKLab value is nearest, exactly as
// NearestEntry would; the difference, limited per component to the palette's spread (so that
// colours the palette cannot reach do not smear across the picture), goes on in the
// Floyd–Steinberg shares 7/16 ahead, 3/16, 5/16 and 1/16 on the next row. Even rows run left
// to right, odd rows right to left. Fully transparent pixels neither take nor pass on error.
// It remembers each pixel's colour and answer: after a change of a few entries most pixels ask
// for the colour they asked for before, and where the lookup kept that colour's cell the
// answer stands without asking.
class ImageMapper {
public:
    // Without dither, images of up to this many pixels have their pixels grouped by the
    // lookup's cells with their OKLab values, once (16 bytes a pixel), for every palette to come.
    static constexpr std::size_t kGroupedPixels = std::size_t(2048) * 2048;
    // Error diffusion remembers the answers of images of up to this many pixels (4 bytes a pixel).
    static constexpr std::size_t kRememberedPixels = std::size_t(4096) * 4096;

    // `groupedPixels` and `rememberedPixels` move the limits above (tests map small images both ways).
    ImageMapper(const RgbaImage& image, Dither dither, std::size_t groupedPixels = kGroupedPixels,
                std::size_t rememberedPixels = kRememberedPixels);

    // Maps the rows from RowsDone() up to (not including) `rowEnd`, or more: without dither an
    // image of up to kGroupedPixels is mapped whole, which takes less than a part of it would.
    // Mapping in several calls gives the same result as in one.
    void MapRows(NearestLookup& lookup, int rowEnd);
    // Maps the pixels of `area` (clipped to the image), or more: error diffusion carries error
    // down the rows, so with it this maps every row down to the area's last, and without
    // dither as MapRows says.
    void MapArea(NearestLookup& lookup, PixelRect area);
    // Forgets what was mapped (not the result's pixels), for a new palette.
    void Restart();

    int RowsDone() const { return m_rowsDone; }
    const MappedImage& Result() const { return m_result; }
    MappedImage TakeResult() { return std::move(m_result); }

private:
    void MapSpan(NearestLookup& lookup, int y, int xBegin, int xEnd);
    void DiffuseRow(NearestLookup& lookup, int y);
    void MapGrouped(NearestLookup& lookup);

    const RgbaImage& m_image;
    Dither m_dither;
    MappedImage m_result;
    // The visible pixels by cell: cell c's are m_pixel[m_cellStart[c] .. m_cellStart[c + 1]),
    // with their OKLab values in m_L, m_a, m_b at the same places (and three more after the
    // last, which NearestInCell may read). Empty where the image is mapped pixel by pixel.
    std::vector<std::uint32_t> m_cellStart;
    std::vector<std::uint32_t> m_pixel;
    std::vector<float> m_L, m_a, m_b;
    std::vector<std::uint8_t> m_entries;
    int m_rowsDone = 0;
    // Error diffusion: the error waiting for this row and for the next, three components per
    // pixel in sixteenths, with a pixel of room at either end.
    std::vector<int> m_error;
    std::vector<int> m_nextError;
    // Error diffusion: each pixel's last colour asked (bits 0-23) and its entry (24-31), and
    // for each row the lookup's generation that gave them (0: none), all from m_answersOf.
    std::vector<std::uint32_t> m_answers;
    std::vector<std::uint32_t> m_answersGeneration;
    std::uint64_t m_answersOf = 0;
};

// Floyd–Steinberg's shares of a pixel's error, in sixteenths, on the next row: 3 behind, 5
// below, 1 ahead. `below` is the pixel's own place there (three components), `ahead` +3 or −3
// as the row runs. The 7 for the pixel ahead on the same row is the caller's.
inline void ShareBelow(int* below, int ahead, int red, int green, int blue) {
    below[-ahead] += 3 * red;
    below[-ahead + 1] += 3 * green;
    below[-ahead + 2] += 3 * blue;
    below[0] += 5 * red;
    below[1] += 5 * green;
    below[2] += 5 * blue;
    below[ahead] += red;
    below[ahead + 1] += green;
    below[ahead + 2] += blue;
}

// The value (0 .. side² − 1) at (x, y) of the Bayer matrix of a side of 2, 4 or 8.
int BayerValue(int side, int x, int y);
// What an ordered dither of a side of 4 or 8 adds to each component at each place of its matrix,
// row by row, for a palette of the given spread.
std::vector<int> OrderedOffsets(int side, int spread);
// The side of an ordered dither's matrix: 4 or 8.
int OrderedSide(Dither dither);

// The whole image at once.
MappedImage MapImage(const RgbaImage& image, NearestLookup& lookup, Dither dither);
MappedImage MapImage(const RgbaImage& image, const PaletteEntries& entries, const EntrySet& among, Dither dither);

// The entries that visible pixels use.
std::bitset<kEntryCount> UsedEntries(const MappedImage& image);

// The mapped image as an indexed file holds it, with the palette's colours as its table, every
// one opaque but one: fully transparent pixels take the lowest entry that no visible pixel
// uses, and that entry's alpha is 0. When visible pixels use all 256, they take entry 0 and
// show it. Other alphas are not kept: a pixel shows its entry or nothing.
IndexedImage WithPalette(const MappedImage& image, const PaletteEntries& entries);

}  // namespace zendrix
