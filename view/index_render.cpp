// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/index_render.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zendrix {

void RenderIndices(const IndexedImage& image, const EntryColours& colours, double scale, Box area,
                   std::uint32_t* target, std::size_t stride) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // An empty area or an empty image leaves `target` untouched.
    if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0) return;
    const int lastColumn = image.width - 1;
    const int lastRow = image.height - 1;
    // The column map is the same for every row, so it is built once. For example, with scale 3 and
    // area.left 10, dx 0 maps to 3 and dx 2 maps to 4. Clamping makes an area wider than the
    // magnified image repeat the last column.
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int dx = 0; dx < width; ++dx) {
        columns[static_cast<std::size_t>(dx)] = std::min(static_cast<int>((area.left + dx) / scale), lastColumn);
    }
    int previousRow = -1;
    for (int dy = 0; dy < height; ++dy) {
        std::uint32_t* out = target + static_cast<std::size_t>(dy) * stride;
        const int row = std::min(static_cast<int>((area.top + dy) / scale), lastRow);
        // At scale above 1, neighbouring device rows share an image row, so the row just written
        // above is copied. previousRow starts at -1, so the first row (dy 0) never copies from
        // before `target`.
        if (row == previousRow) {
            std::memcpy(out, out - stride, static_cast<std::size_t>(width) * sizeof(std::uint32_t));
            continue;
        }
        const std::uint8_t* in = image.indices.data() + image.Offset(0, row);
        for (int dx = 0; dx < width; ++dx) out[dx] = colours[in[columns[static_cast<std::size_t>(dx)]]];
        previousRow = row;
    }
}

std::uint32_t CheckColour(int deviceX, int deviceY) {
    // With 8-pixel squares, (5, 5) gives 0 + 0 and is light, while (8, 0) gives 1 and is dark. The
    // pattern follows device coordinates, not image pixels.
    return (deviceX / kCheckSide + deviceY / kCheckSide) % 2 == 0 ? kCheckLight : kCheckDark;
}

void RenderIndicesOverChecks(const IndexedImage& image, const std::uint8_t* alpha, const EntryColours& colours,
                             double scale, Box area, std::uint32_t* target, std::size_t stride) {
    // Every pixel is drawn in its entry colour first; the transparent ones are then overwritten.
    // The column map is rebuilt here the same way, because RenderIndices keeps its own.
    RenderIndices(image, colours, scale, area, target, stride);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0) return;
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int dx = 0; dx < width; ++dx) {
        columns[static_cast<std::size_t>(dx)] = std::min(static_cast<int>((area.left + dx) / scale), image.width - 1);
    }
    for (int dy = 0; dy < height; ++dy) {
        const int deviceY = area.top + dy;
        const int row = std::min(static_cast<int>(deviceY / scale), image.height - 1);
        // `alpha` is indexed like the indices, so the same Offset finds the row.
        const std::uint8_t* in = alpha + image.Offset(0, row);
        std::uint32_t* out = target + static_cast<std::size_t>(dy) * stride;
        for (int dx = 0; dx < width; ++dx) {
            if (in[columns[static_cast<std::size_t>(dx)]] == 0) out[dx] = CheckColour(area.left + dx, deviceY);
        }
    }
}

void RenderIndicesOverChecks(const IndexedImage& image, const std::bitset<kEntryCount>& clear,
                             const EntryColours& colours, double scale, Box area, std::uint32_t* target,
                             std::size_t stride) {
    // With no clear entry, the plain render is enough and the scan for zero words is skipped.
    if (clear.none()) {
        RenderIndices(image, colours, scale, area, target, stride);
        return;
    }
    // A clear entry drawn as a word no opaque colour is (alpha 0), then the checkerboard where
    // it landed.
    EntryColours marked = colours;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        // Opaque words carry alpha 0xFF, so 0 can only come from a clear entry. After rendering, a
        // zero word marks exactly those pixels, given that `colours` are opaque.
        if (clear[i]) marked[i] = 0;
    }
    RenderIndices(image, marked, scale, area, target, stride);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    for (int dy = 0; dy < height; ++dy) {
        std::uint32_t* out = target + static_cast<std::size_t>(dy) * stride;
        for (int dx = 0; dx < width; ++dx) {
            // The checker square is chosen from device coordinates, as in the other overload.
            if (out[dx] == 0) out[dx] = CheckColour(area.left + dx, area.top + dy);
        }
    }
}

}  // namespace zendrix
