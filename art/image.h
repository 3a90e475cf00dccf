// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zendrix {

// One colour of an image, with its opacity (0 transparent, 255 opaque).
struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    bool operator==(const Rgba&) const = default;
};

// An image whose pixels are entry numbers, one byte each, with the colour table its file gave
// them. Indices past the table's end are possible: files do carry them.
struct IndexedImage {
    int width = 0;
    int height = 0;
    // width × height indices, row by row from the top.
    std::vector<std::uint8_t> indices;
    // The file's own table, 1 to 256 colours, each with the alpha the file gave it.
    std::vector<Rgba> table;

    std::uint8_t At(int x, int y) const { return indices[Offset(x, y)]; }
    std::size_t Offset(int x, int y) const { return std::size_t(y) * std::size_t(width) + std::size_t(x); }
};

// An image of colours: what true-colour and greyscale files, and tables of more than 256
// colours, give.
struct RgbaImage {
    int width = 0;
    int height = 0;
    // width × height pixels, row by row from the top.
    std::vector<Rgba> pixels;

    const Rgba& At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    bool PixelsFillIt() const {
        return width >= 0 && height >= 0 && pixels.size() == std::size_t(width) * std::size_t(height);
    }
};

}  // namespace zendrix
