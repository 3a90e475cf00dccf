// SPDX-License-Identifier: GPL-3.0-or-later
#include "art/map_image.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace zendrix {

namespace {

std::uint8_t Clamp8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

// Ordered4 gives a 4 × 4 matrix; any other dither gives 8 × 8.
int OrderedSide(Dither dither) { return dither == Dither::Ordered4 ? 4 : 8; }

// What an ordered dither adds to each component at each place of its matrix: the threshold
// (value + 1/2) / n² − 1/2 times the palette's spread, rounded half away from zero.
std::vector<int> OrderedOffsets(int n, int spread) {
    std::vector<int> offsets(static_cast<std::size_t>(n * n));
    const int denominator = 2 * n * n;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // With value v the numerator is (2v + 1 − n²) × spread, over 2n². Example: n = 4,
            // spread 32, denominator 32: v = 0 gives −480, rounded to −15; v = 15 gives +480,
            // rounded to +15.
            const int numerator = (2 * BayerValue(n, x, y) + 1 - n * n) * spread;
            // Integer division truncates toward zero, so the magnitude is rounded and the sign put
            // back, keeping the offsets symmetric about zero.
            const int rounded = numerator >= 0 ? (numerator + denominator / 2) / denominator
                                               : -((-numerator + denominator / 2) / denominator);
            offsets[static_cast<std::size_t>(y * n + x)] = rounded;
        }
    }
    return offsets;
}

int BayerValue(int side, int x, int y) {
    // Each doubling of the side repeats the smaller matrix four times (times four), offset by
    // [[0, 2], [3, 1]] in the coarse position: the finest bits weigh most.
    int value = 0;
    for (int bit = 1; bit < side; bit <<= 1) {
        // Example for side 2: (1, 0) gives 2, (0, 1) gives 3, (1, 1) gives 1. For side 4, (1, 0)
        // gives 2 from bit 1, then 2 × 4 + 0 = 8 from bit 2.
        const int qx = (x / bit) % 2, qy = (y / bit) % 2;
        value = value * 4 + (((qx ^ qy) << 1) | qy);
    }
    return value;
}

ImageMapper::ImageMapper(const RgbaImage& image, Dither dither, std::size_t groupedPixels,
                         std::size_t rememberedPixels)
    : m_image(image), m_dither(dither) {
    // Checked first, so nothing is allocated for an image whose pixel count does not match its
    // size.
    if (!image.PixelsFillIt()) {
        throw std::invalid_argument("ImageMapper: the pixels do not fill width × height");
    }
    m_result.width = image.width;
    m_result.height = image.height;
    m_result.indices.assign(image.pixels.size(), 0);
    m_result.alpha.resize(image.pixels.size());
    std::transform(image.pixels.begin(), image.pixels.end(), m_result.alpha.begin(),
                   [](const Rgba& p) { return p.alpha; });
    // Without dither each pixel's entry depends only on its own colour, so an image small enough
    // is sorted by lookup cell once here and later mapped cell by cell.
    if (m_dither == Dither::None && image.pixels.size() <= groupedPixels) {
        m_cellStart.assign(NearestLookup::kCellCount + 1, 0);
        for (const Rgba& p : image.pixels) {
            if (p.alpha == 0) continue;
            // Counting sort: each visible pixel is counted one place past its cell, and the
            // running sum below turns counts into start positions. Example: cells 0 and 1 holding
            // 2 and 3 pixels give starts 0, 2, 5.
            ++m_cellStart[static_cast<std::size_t>(NearestLookup::CellOf(p.red, p.green, p.blue)) + 1];
        }
        for (std::size_t c = 1; c < m_cellStart.size(); ++c) m_cellStart[c] += m_cellStart[c - 1];
        const std::size_t visible = m_cellStart.back();
        m_pixel.resize(visible);
        m_L.assign(visible + 3, 0);
        m_a.assign(visible + 3, 0);
        m_b.assign(visible + 3, 0);
        m_entries.resize(visible);
        // next[c] is where the next pixel of cell c goes, beginning at that cell's start.
        std::vector<std::uint32_t> next(m_cellStart.begin(), m_cellStart.end() - 1);
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            const Rgba p = image.pixels[i];
            if (p.alpha == 0) continue;
            const std::uint32_t at = next[static_cast<std::size_t>(NearestLookup::CellOf(p.red, p.green, p.blue))]++;
            // The OkLab components go in cell order into three arrays, with m_pixel recording each
            // one's place in the image.
            const OkLab lab = ToOkLab(p.red, p.green, p.blue);
            m_pixel[at] = static_cast<std::uint32_t>(i);
            m_L[at] = lab.L;
            m_a[at] = lab.a;
            m_b[at] = lab.b;
        }
    }
    if (m_dither == Dither::FloydSteinberg) {
        // Three ints a pixel, plus one spare pixel at each end of the row.
        m_error.assign(3 * (std::size_t(image.width) + 2), 0);
        m_nextError.assign(m_error.size(), 0);
        // Small images keep a packed answer per pixel, so a row mapped again can reuse them;
        // larger ones get a single row's worth, overwritten each row.
        if (image.pixels.size() <= rememberedPixels) {
            m_answers.assign(image.pixels.size(), 0);
            m_answersGeneration.assign(static_cast<std::size_t>(image.height), 0);
        } else {
            m_answers.assign(static_cast<std::size_t>(image.width), 0);  // one row's, never kept
        }
    }
}

void ImageMapper::Restart() {
    m_rowsDone = 0;
    // The first row gets no error from above, so both rows of errors start at zero. The sorted
    // arrays and the answers stay: the colours have not changed.
    std::fill(m_error.begin(), m_error.end(), 0);
    std::fill(m_nextError.begin(), m_nextError.end(), 0);
}

void ImageMapper::MapRows(NearestLookup& lookup, int rowEnd) {
    rowEnd = std::min(rowEnd, m_image.height);
    if (!m_cellStart.empty()) {
        // The grouped path maps the whole image at once, whatever rowEnd asks for.
        if (rowEnd > m_rowsDone) MapGrouped(lookup);
        return;
    }
    for (; m_rowsDone < rowEnd; ++m_rowsDone) {
        if (m_dither == Dither::FloydSteinberg) DiffuseRow(lookup, m_rowsDone);
        else MapSpan(lookup, m_rowsDone, 0, m_image.width);
    }
}

void ImageMapper::MapArea(NearestLookup& lookup, PixelRect area) {
    const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
    const int x1 = std::min(area.x + area.width, m_image.width), y1 = std::min(area.y + area.height, m_image.height);
    if (x0 >= x1 || y0 >= y1) return;
    // Floyd–Steinberg errors flow down from row 0, so the rows above the area must be done first;
    // the grouped path maps everything anyway.
    if (m_dither == Dither::FloydSteinberg || !m_cellStart.empty()) {
        MapRows(lookup, y1);
        return;
    }
    // Without error diffusion each pixel stands alone, so only the clipped area is mapped and
    // m_rowsDone does not move.
    for (int y = y0; y < y1; ++y) MapSpan(lookup, y, x0, x1);
}

void ImageMapper::MapSpan(NearestLookup& lookup, int y, int xBegin, int xEnd) {
    const Rgba* source = m_image.pixels.data() + m_result.Offset(0, y);
    std::uint8_t* indices = m_result.indices.data() + m_result.Offset(0, y);
    if (m_dither == Dither::None) {
        for (int x = xBegin; x < xEnd; ++x) {
            const Rgba p = source[x];
            indices[x] = p.alpha == 0 ? 0 : lookup.Nearest(p.red, p.green, p.blue);
        }
        return;
    }
    const int n = OrderedSide(m_dither);
    // The offsets depend on the lookup's spread, so they are worked out for each span.
    const std::vector<int> offsets = OrderedOffsets(n, lookup.Spread());
    const int* row = offsets.data() + (y % n) * n;
    for (int x = xBegin; x < xEnd; ++x) {
        const Rgba p = source[x];
        if (p.alpha == 0) {
            indices[x] = 0;
            continue;
        }
        const int offset = row[x % n];
        // The same offset goes to all three components, clamped to 0–255. Example: offset −15 on
        // (10, 200, 255) asks for (0, 185, 240).
        indices[x] = lookup.Nearest(Clamp8(p.red + offset), Clamp8(p.green + offset), Clamp8(p.blue + offset));
    }
}

void ImageMapper::MapGrouped(NearestLookup& lookup) {
    for (int cell = 0; cell < NearestLookup::kCellCount; ++cell) {
        const std::uint32_t begin = m_cellStart[static_cast<std::size_t>(cell)];
        const std::uint32_t end = m_cellStart[static_cast<std::size_t>(cell) + 1];
        if (begin == end) continue;
        lookup.NearestInCell(cell, m_L.data() + begin, m_a.data() + begin, m_b.data() + begin, end - begin,
                             m_entries.data() + begin);
    }
    // Transparent pixels keep the 0 they were given at the start.
    for (std::size_t k = 0; k < m_pixel.size(); ++k) m_result.indices[m_pixel[k]] = m_entries[k];
    m_rowsDone = m_image.height;
}

void ImageMapper::DiffuseRow(NearestLookup& lookup, int y) {
    const int width = m_image.width;
    const int limit = lookup.Spread();
    const Rgba* source = m_image.pixels.data() + m_result.Offset(0, y);
    std::uint8_t* indices = m_result.indices.data() + m_result.Offset(0, y);
    // Slot x + 1 is pixel x; slots 0 and width + 1 catch what falls off the row's ends.
    int* error = m_error.data() + 3;
    int* next = m_nextError.data() + 3;
    // Even rows run left to right, odd rows right to left; `ahead` is one pixel, three ints, in
    // that direction.
    const int step = y % 2 == 0 ? 1 : -1;
    const int ahead = 3 * step;
    // The 7/16 share for the pixel ahead stays here rather than in `error`: each pixel waits
    // on the one before it, and a register is quicker to read back than memory.
    int carryRed = 0, carryGreen = 0, carryBlue = 0;
    // Starts unlike any colour that fits below the entry byte, so the row's first visible pixel is
    // looked up.
    ColorRef lastWanted = 0xFFFF'FFFF;
    std::uint8_t lastEntry = 0;

    // What the row's pixels were answered before: all of it holds for the same build of the
    // lookup, the answers in kept cells for the build after it, nothing otherwise.
    if (m_answersOf != lookup.Identity()) {
        // Answers from another lookup mean nothing now, so every row drops to generation 0.
        std::fill(m_answersGeneration.begin(), m_answersGeneration.end(), 0);
        m_answersOf = lookup.Identity();
    }
    bool allStand = false, keptStand = false;
    std::uint32_t* answers = m_answers.data();
    if (!m_answersGeneration.empty()) {
        std::uint32_t& rowGeneration = m_answersGeneration[static_cast<std::size_t>(y)];
        allStand = rowGeneration == lookup.Generation();
        // One build later, only answers in cells the lookup kept still stand; older rows, and rows
        // never answered (0), get neither.
        keptStand = rowGeneration != 0 && rowGeneration + 1 == lookup.Generation();
        rowGeneration = lookup.Generation();
        // Per-pixel answers: point at this row; otherwise every row shares the one-row buffer.
        answers += m_result.Offset(0, y);
    }
    for (int k = 0, x = step > 0 ? 0 : width - 1; k < width; ++k, x += step) {
        const Rgba p = source[x];
        int* const here = error + 3 * x;
        if (p.alpha == 0) {
            indices[x] = 0;
            // A transparent pixel takes entry 0 and passes no error on along the row.
            carryRed = carryGreen = carryBlue = 0;
            continue;
        }
        // Errors are kept in sixteenths: the slot from the row above plus the carried 7/16 share,
        // rounded. Example: a carried difference of 10 is 70, and (70 + 8) >> 4 adds 4.
        const int red = std::clamp(p.red + ((here[0] + carryRed + 8) >> 4), 0, 255);
        const int green = std::clamp(p.green + ((here[1] + carryGreen + 8) >> 4), 0, 255);
        const int blue = std::clamp(p.blue + ((here[2] + carryBlue + 8) >> 4), 0, 255);
        // Flat art asks for the same colour again and again.
        const ColorRef wanted = MakeColorRef(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                             static_cast<std::uint8_t>(blue));
        const std::uint32_t before = answers[x];
        // The low 24 bits hold the colour asked for, the top byte the entry it got.
        if ((before & 0xFF'FFFF) == wanted &&
            (allStand || (keptStand && lookup.KeptCell(NearestLookup::CellOf(static_cast<std::uint8_t>(red),
                                                                          static_cast<std::uint8_t>(green),
                                                                          static_cast<std::uint8_t>(blue)))))) {
            lastWanted = wanted;
            lastEntry = static_cast<std::uint8_t>(before >> 24);
        } else if (wanted != lastWanted) {
            // Only a colour different from the last one is looked up; a run of one colour reuses
            // lastEntry.
            lastWanted = wanted;
            lastEntry = lookup.Nearest(wanted);
        }
        const std::uint8_t entry = lastEntry;
        answers[x] = wanted | (std::uint32_t{entry} << 24);
        indices[x] = entry;
        const ColorRef shown = lookup.ColourOf(entry);
        // Each component's error is clamped to the lookup's spread either way before it is passed
        // on.
        const int qRed = std::clamp(red - RedOf(shown), -limit, limit);
        const int qGreen = std::clamp(green - GreenOf(shown), -limit, limit);
        const int qBlue = std::clamp(blue - BlueOf(shown), -limit, limit);
        // 7/16 of the error goes to the next pixel in the row, kept in sixteenths.
        carryRed = 7 * qRed;
        carryGreen = 7 * qGreen;
        carryBlue = 7 * qBlue;
        // ShareBelow gets the next row's slot under this pixel, the direction and the clamped
        // error.
        ShareBelow(next + 3 * x, ahead, qRed, qGreen, qBlue);
    }
    // The next row's errors become current, and the buffer taken over is cleared for the row
    // after.
    std::swap(m_error, m_nextError);
    std::fill(m_nextError.begin(), m_nextError.end(), 0);
}

MappedImage MapImage(const RgbaImage& image, NearestLookup& lookup, Dither dither) {
    ImageMapper mapper(image, dither);
    mapper.MapRows(lookup, image.height);
    return mapper.TakeResult();
}

MappedImage MapImage(const RgbaImage& image, const PaletteEntries& entries, const EntrySet& among, Dither dither) {
    NearestLookup lookup(entries, among);
    return MapImage(image, lookup, dither);
}

std::bitset<kEntryCount> UsedEntries(const MappedImage& image) {
    std::bitset<kEntryCount> used;
    for (std::size_t i = 0; i < image.indices.size(); ++i) {
        // Transparent pixels do not count, although their index is 0.
        if (image.alpha[i] != 0) used.set(image.indices[i]);
    }
    return used;
}

IndexedImage WithPalette(const MappedImage& image, const PaletteEntries& entries) {
    IndexedImage out;
    out.width = image.width;
    out.height = image.height;
    out.indices = image.indices;
    out.table.resize(kEntryCount);
    for (std::size_t e = 0; e < out.table.size(); ++e) {
        out.table[e] = {entries.m_red[e], entries.m_green[e], entries.m_blue[e], 255};
    }
    const bool anyTransparent = std::find(image.alpha.begin(), image.alpha.end(), 0) != image.alpha.end();
    // With no transparent pixel the whole table stays opaque.
    if (!anyTransparent) return out;
    const std::bitset<kEntryCount> used = UsedEntries(image);
    // The first entry no visible pixel uses becomes the transparent one. Example: entries 0 to 2
    // used and 3 not, so entry 3 gets alpha 0.
    std::size_t hidden = 0;
    while (hidden < kEntryCount && used.test(hidden)) ++hidden;
    // Every entry is used: the table stays opaque and transparent pixels keep entry 0.
    if (hidden == kEntryCount) return out;
    out.table[hidden].alpha = 0;
    for (std::size_t i = 0; i < out.indices.size(); ++i) {
        // Transparent pixels move to the hidden entry, so only they show nothing.
        if (image.alpha[i] == 0) out.indices[i] = static_cast<std::uint8_t>(hidden);
    }
    return out;
}

}  // namespace zendrix
