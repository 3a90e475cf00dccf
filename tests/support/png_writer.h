// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writes PNG files for tests through libpng itself, row by row, so that even very large images
// need no more memory than one row and the compressed result.

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "art/image.h"

namespace zendrix::testing_support {

using PngBytes = std::vector<std::uint8_t>;

struct PngPicture {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int colourType = PNG_COLOR_TYPE_PALETTE;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<std::array<std::uint8_t, 3>> palette;
    // tRNS: alphas of the first entries of an indexed image.
    std::vector<std::uint8_t> alphas;
    // One value a sample (an index, a grey, or red, green, blue and alpha in turn), row by row
    // from the top; 16-bit samples as 0..65535.
    std::vector<std::uint16_t> samples;
    int compressionLevel = 6;
    // libpng's choice per row unless set: PNG_FILTER_NONE makes very large images quick to write.
    int filters = -1;
};

inline int ChannelsOf(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

// Calls `row(y, bytes)` for each row to fill `bytes` as libpng takes them: a byte a sample up to
// 8 bits (libpng packs them), two big-endian bytes a sample of 16 bits. `bytes` still holds the
// row before.
inline PngBytes EncodePngRows(const PngPicture& p,
                              const std::function<void(std::uint32_t, std::vector<png_byte>&)>& row) {
    PngBytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const std::size_t samples = std::size_t{p.width} * static_cast<std::size_t>(ChannelsOf(p.colourType));
    std::vector<png_byte> bytes(samples * (p.bitDepth == 16 ? 2 : 1));
    std::vector<png_color> palette;
    for (const auto& c : p.palette) palette.push_back({c[0], c[1], c[2]});
    std::vector<png_byte> alphas(p.alphas.begin(), p.alphas.end());
    // Everything that needs destroying exists before the jump point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test image");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp writer, png_bytep data, png_size_t length) {
            auto* bytesOut = static_cast<PngBytes*>(png_get_io_ptr(writer));
            bytesOut->insert(bytesOut->end(), data, data + length);
        },
        nullptr);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_compression_level(png, p.compressionLevel);
    if (p.filters >= 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, p.filters);
    png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colourType,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    png_write_info(png, info);
    if (p.bitDepth < 8) png_set_packing(png);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t y = 0; y < p.height; ++y) {
            row(y, bytes);
            png_write_row(png, bytes.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline PngBytes EncodePng(const PngPicture& p) {
    const std::size_t samples = std::size_t{p.width} * static_cast<std::size_t>(ChannelsOf(p.colourType));
    return EncodePngRows(p, [&](std::uint32_t y, std::vector<png_byte>& bytes) {
        for (std::size_t i = 0; i < samples; ++i) {
            const std::uint16_t value = p.samples[y * samples + i];
            if (p.bitDepth == 16) {
                bytes[2 * i] = static_cast<png_byte>(value >> 8);
                bytes[2 * i + 1] = static_cast<png_byte>(value);
            } else {
                bytes[i] = static_cast<png_byte>(value);
            }
        }
    });
}

inline std::uint32_t PngChunkLength(const PngBytes& png, std::size_t at) {
    return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) | (png[at + 2] << 8) | png[at + 3];
}

// The file's first chunk of `type`, as the offset of its length field; the file's size when
// there is none.
inline std::size_t ChunkAt(const PngBytes& png, const char* type) {
    for (std::size_t at = 8; at + 8 <= png.size(); at += 12 + PngChunkLength(png, at)) {
        if (std::equal(type, type + 4, png.begin() + static_cast<std::ptrdiff_t>(at + 4))) return at;
    }
    return png.size();
}

// The PNG with IHDR's width and height replaced and its checksum made right again: a file that
// claims any size without holding its pixels.
inline PngBytes PngWithSize(PngBytes png, std::uint32_t width, std::uint32_t height) {
    const std::size_t ihdr = ChunkAt(png, "IHDR");
    for (int k = 0; k < 4; ++k) {
        png[ihdr + 8 + k] = static_cast<std::uint8_t>(width >> (24 - 8 * k));
        png[ihdr + 12 + k] = static_cast<std::uint8_t>(height >> (24 - 8 * k));
    }
    const uLong crc = crc32(0, &png[ihdr + 4], 17);
    for (int k = 0; k < 4; ++k) png[ihdr + 21 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    return png;
}

// An 8-bit RGBA PNG of the image's pixels, as the bytes of a file.
inline std::string RgbaPng(const RgbaImage& image) {
    PngPicture p;
    p.width = static_cast<std::uint32_t>(image.width);
    p.height = static_cast<std::uint32_t>(image.height);
    p.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (const Rgba& c : image.pixels) p.samples.insert(p.samples.end(), {c.red, c.green, c.blue, c.alpha});
    const PngBytes bytes = EncodePng(p);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace zendrix::testing_support
