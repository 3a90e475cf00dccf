// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads an indexed PNG back through libpng itself, so that tests judge what was written by the
// reader everyone else uses.

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "art/image.h"

namespace zendrix::testing_support {

// What libpng reads back from a PNG, indices unpacked to a byte each.
struct PngReadBack {
    bool ok = false;
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = -1;
    std::vector<Rgba> table;  // PLTE with tRNS's alphas, 255 past its end
    int transparencyLength = 0;
    std::vector<std::uint8_t> indices;
    std::vector<std::string> chunks;  // the chunk types in file order
};

namespace png_reading {

struct Source {
    std::string_view bytes;
    std::size_t at = 0;
};

inline void Read(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->at + length > source->bytes.size()) png_error(png, "past the end");
    std::memcpy(data, source->bytes.data() + source->at, length);
    source->at += length;
}

inline void Decode(std::string_view bytes, PngReadBack& result) {
    Source source{bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    png_set_read_fn(png, &source, Read);
    png_read_info(png, info);
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    result.bitDepth = png_get_bit_depth(png, info);
    result.colourType = png_get_color_type(png, info);
    png_colorp plte = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &plte, &count);
    png_bytep alphas = nullptr;
    png_get_tRNS(png, info, &alphas, &result.transparencyLength, nullptr);
    for (int i = 0; i < count; ++i) {
        result.table.push_back(
            {plte[i].red, plte[i].green, plte[i].blue, i < result.transparencyLength ? alphas[i] : png_byte{255}});
    }
    png_set_packing(png);
    png_read_update_info(png, info);
    result.indices.resize(std::size_t(result.width) * std::size_t(result.height));
    for (int y = 0; y < result.height; ++y) {
        png_read_row(png, result.indices.data() + std::size_t(y) * std::size_t(result.width), nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    result.ok = true;
}

}  // namespace png_reading

inline PngReadBack ReadPngBack(std::string_view bytes) {
    PngReadBack result;
    png_reading::Decode(bytes, result);
    // The chunks by walking the file: 8 bytes of signature, then length, type, data, CRC.
    const auto byte = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])); };
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::size_t length = (byte(at) << 24) | (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
        result.chunks.emplace_back(bytes.substr(at + 4, 4));
        at += 12 + length;
    }
    return result;
}

inline PngReadBack ReadPngBack(const std::vector<std::uint8_t>& bytes) {
    return ReadPngBack(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace zendrix::testing_support
