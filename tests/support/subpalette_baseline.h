// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A plain way of making sub-palettes from art, for the tests and benchmarks to hold
// MakeSubPalettes against: the tiles grouped by their mean colour with k-means, each group's
// pixels quantised by median cut, the colours held to the machine's. No search, no second look.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <span>
#include <vector>

#include "art/image.h"
#include "art/tile_map.h"
#include "model/machine.h"
#include "model/oklab.h"

namespace zendrix::baseline {

// Median cut in RGB: the box with the widest range of one component is split at its median
// along that component until there are `count` boxes; each gives its mean colour.
inline std::vector<ColorRef> MedianCut(std::vector<std::array<int, 3>> pixels, int count) {
    // A box is the half-open run [begin, end) of `pixels`; a split reorders pixels only inside the
    // box being split, so the boxes always partition the vector between them.
    struct Box {
        std::size_t begin, end;
    };
    std::vector<Box> boxes{{0, pixels.size()}};
    // Returns the largest max-minus-min over the three components and sets `widest` to that
    // component; only a strictly larger range replaces the best, so ties go to red, then green,
    // then blue.
    const auto range = [&](const Box& box, int& widest) {
        int best = -1;
        for (int c = 0; c < 3; ++c) {
            int low = 255, high = 0;
            for (std::size_t i = box.begin; i < box.end; ++i) {
                low = std::min(low, pixels[i][std::size_t(c)]);
                high = std::max(high, pixels[i][std::size_t(c)]);
            }
            if (high - low > best) {
                best = high - low;
                widest = c;
            }
        }
        return best;
    };
    // Each round splits one box, so the loop ends at `count` boxes, or earlier when no box can be
    // split; a `count` of 1 or less never enters it.
    while (static_cast<int>(boxes.size()) < count) {
        int chosen = -1, widest = 0, chosenRange = 0;
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            int component = 0;
            // Only boxes of two or more pixels are measured, and as `chosenRange` starts at 0 a
            // box whose pixels all share one colour is never picked; ties keep the earlier box, so
            // the result can hold fewer than `count` colours.
            const int r = boxes[b].end - boxes[b].begin > 1 ? range(boxes[b], component) : 0;
            if (r > chosenRange) {
                chosenRange = r;
                chosen = static_cast<int>(b);
                widest = component;
            }
        }
        if (chosen < 0) break;
        const Box box = boxes[std::size_t(chosen)];
        const auto first = pixels.begin() + static_cast<std::ptrdiff_t>(box.begin);
        const auto last = pixels.begin() + static_cast<std::ptrdiff_t>(box.end);
        // The split falls at half the box rounded down: a box of 5 pixels keeps 2 and the new box
        // takes 3, and as the box has at least two pixels both halves are non-empty.
        const auto middle = first + (last - first) / 2;
        // nth_element leaves the median value at `middle` with nothing larger before it and
        // nothing smaller after, which is all the split needs; the halves stay unsorted.
        std::nth_element(first, middle, last,
                         [&](const auto& p, const auto& q) { return p[std::size_t(widest)] < q[std::size_t(widest)]; });
        const std::size_t split = box.begin + std::size_t(middle - first);
        // The left half keeps the old box's slot and the right half goes to the end, so later
        // rounds may pick either.
        boxes[std::size_t(chosen)].end = split;
        boxes.push_back({split, box.end});
    }
    std::vector<ColorRef> colours;
    for (const Box& box : boxes) {
        // Only the starting box of an empty input can be empty, and it yields no colour.
        if (box.begin == box.end) continue;
        std::array<double, 3> sum{};
        for (std::size_t i = box.begin; i < box.end; ++i) {
            for (std::size_t c = 0; c < 3; ++c) sum[c] += pixels[i][c];
        }
        const double n = double(box.end - box.begin);
        // Adding 0.5 before the cast rounds the non-negative mean to nearest: a mean of 127.5
        // becomes 128.
        colours.push_back(MakeColorRef(static_cast<std::uint8_t>(sum[0] / n + 0.5), static_cast<std::uint8_t>(sum[1] / n + 0.5),
                                       static_cast<std::uint8_t>(sum[2] / n + 0.5)));
    }
    return colours;
}

// Builds one sub-palette for each entry of `chosen`, starting from `start` and leaving every entry
// it does not write as it was.
inline PaletteEntries SubPalettes(const RgbaImage& image, const Machine& machine, TileSize tile, std::span<const int> chosen,
                                  const PaletteEntries& start) {
    // Counts round up so a partial tile at the right or bottom edge still counts: a 20-pixel-wide
    // image with 8-pixel tiles has 3 columns.
    const int columns = (image.width + tile.width - 1) / tile.width, rows = (image.height + tile.height - 1) / tile.height;
    const std::size_t tiles = std::size_t(columns) * std::size_t(rows);
    std::vector<std::vector<std::size_t>> pixels(tiles);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(image.width) + std::size_t(x);
            // Only pixels with non-zero alpha are kept, by index into `image.pixels`; a fully
            // transparent tile ends with an empty list.
            if (image.pixels[i].alpha != 0) pixels[std::size_t(y / tile.height) * std::size_t(columns) + std::size_t(x / tile.width)].push_back(i);
        }
    }
    std::vector<OkLab> means(tiles);
    for (std::size_t t = 0; t < tiles; ++t) {
        double L = 0, a = 0, b = 0;
        for (const std::size_t i : pixels[t]) {
            const OkLab lab = ToOkLab(image.pixels[i].red, image.pixels[i].green, image.pixels[i].blue);
            L += lab.L, a += lab.a, b += lab.b;
        }
        // A tile with no opaque pixels keeps the default OkLab value, and the centre updates below
        // leave it out.
        if (!pixels[t].empty()) {
            const double n = double(pixels[t].size());
            means[t] = {float(L / n), float(a / n), float(b / n)};
        }
    }
    // k-means from tiles picked at random.
    std::mt19937 random(1);
    std::vector<OkLab> centres;
    // The fixed seed makes the picks the same every run; two centres can start on the same tile,
    // or on an empty one.
    for (std::size_t k = 0; k < chosen.size(); ++k) centres.push_back(means[random() % tiles]);
    std::vector<std::size_t> group(tiles, 0);
    for (int round = 0; round < 10; ++round) {
        for (std::size_t t = 0; t < tiles; ++t) {
            for (std::size_t c = 0; c < centres.size(); ++c) {
                // A tile moves only to a centre strictly nearer than its current one, so ties keep
                // the assignment it already has.
                if (DistanceSquared(means[t], centres[c]) < DistanceSquared(means[t], centres[group[t]])) group[t] = c;
            }
        }
        // Centres move to the mean of their tiles weighted by opaque pixel count, so a tile of 64
        // opaque pixels counts 64 times one of a single pixel; a centre with no tiles stays put.
        // The ten rounds are fixed, with no test for convergence.
        for (std::size_t c = 0; c < centres.size(); ++c) {
            double L = 0, a = 0, b = 0, n = 0;
            for (std::size_t t = 0; t < tiles; ++t) {
                if (group[t] != c || pixels[t].empty()) continue;
                const double w = double(pixels[t].size());
                L += w * means[t].L, a += w * means[t].a, b += w * means[t].b, n += w;
            }
            if (n > 0) centres[c] = {float(L / n), float(a / n), float(b / n)};
        }
    }
    PaletteEntries entries = start;
    const auto put = [&](std::size_t e, ColorRef c) {
        entries.m_red[e] = RedOf(c);
        entries.m_green[e] = GreenOf(c);
        entries.m_blue[e] = BlueOf(c);
    };
    // With a shared backdrop, entry 0 takes the commonest colour after snapping; max_element keeps
    // the first maximum in map order, so ties go to the smallest ColorRef, and an image with no
    // opaque pixels leaves entry 0 as in `start`.
    if (machine.colourZero == ColourZero::Backdrop) {
        std::map<ColorRef, int> counts;
        for (const Rgba& p : image.pixels) {
            if (p.alpha != 0) ++counts[machine.colours.Snap(MakeColorRef(p.red, p.green, p.blue))];
        }
        const auto most = std::max_element(counts.begin(), counts.end(), [](const auto& p, const auto& q) { return p.second < q.second; });
        if (most != counts.end()) put(0, most->first);
    }
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        std::vector<std::array<int, 3>> groupPixels;
        for (std::size_t t = 0; t < tiles; ++t) {
            if (group[t] != k) continue;
            for (const std::size_t i : pixels[t]) groupPixels.push_back({image.pixels[i].red, image.pixels[i].green, image.pixels[i].blue});
        }
        // A group without pixels leaves its sub-palette as in `start`.
        if (groupPixels.empty()) continue;
        const int s = chosen[k];
        // When the sub-palette's colour zero is neither transparent nor the shared backdrop, its
        // first entry holds a colour of its own; otherwise writing starts one entry further on.
        const bool ownZero = !machine.ColourZeroTransparent(s) && machine.colourZero != ColourZero::Backdrop;
        int e = machine.layout.FirstEntry(s) + (ownZero ? 0 : 1);
        // MedianCut may return fewer than OwnColours(s) colours, leaving the remaining entries as
        // in `start`; colours are cut in raw RGB and only then snapped, so two entries can snap to
        // the same colour.
        for (const ColorRef c : MedianCut(std::move(groupPixels), machine.OwnColours(s))) put(std::size_t(e++), machine.colours.Snap(c));
    }
    return machine.WithBackdrop(entries);
}

}  // namespace zendrix::baseline
