// SPDX-License-Identifier: GPL-3.0-or-later
// An indexed PNG, as written here:
//   signature  89 50 4E 47 0D 0A 1A 0A
//   IHDR       width, height (4 bytes each, big-endian), bit depth 1/2/4/8, colour type 3
//              (palette), compression 0, filter 0, interlace 0
//   PLTE       3 bytes (red, green, blue) for each entry 0 .. highest index used
//   tRNS       1 alpha byte for each entry 0 .. last entry that is not opaque (only if any)
//   IDAT       the rows, each a filter byte and the indices packed from the high bit down
//   IEND
#include "files/indexed_png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>

#include "files/safe_save.h"

namespace zendrix {

namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng reports an error by a long jump back to the setjmp below, and says nothing on
// standard error.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

int BitDepthFor(int tableLength) {
    if (tableLength <= 2) return 1;
    if (tableLength <= 4) return 2;
    if (tableLength <= 16) return 4;
    return 8;
}

// Nothing in this frame is changed between the setjmp and a long jump but what the pointers
// passed in reach, so nothing is left undefined when libpng gives up.
bool Encode(const IndexedImage& image, const std::vector<png_color>& colours, const std::vector<png_byte>& alphas,
            std::vector<std::uint8_t>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                 BitDepthFor(static_cast<int>(colours.size())), PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // One index a byte in, packed to the bit depth by libpng.
    png_set_packing(png);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.indices.data() + image.Offset(0, y));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeIndexedPng(const IndexedImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.indices.size() != std::size_t(image.width) * std::size_t(image.height)) {
        return {};
    }
    const int length = *std::max_element(image.indices.begin(), image.indices.end()) + 1;
    std::vector<png_color> colours(static_cast<std::size_t>(length), png_color{0, 0, 0});
    std::vector<png_byte> alphas(static_cast<std::size_t>(length), 255);
    for (std::size_t i = 0; i < colours.size() && i < image.table.size(); ++i) {
        colours[i] = {image.table[i].red, image.table[i].green, image.table[i].blue};
        alphas[i] = image.table[i].alpha;
    }
    // tRNS may stop at the last entry that is not opaque: those after it are.
    while (!alphas.empty() && alphas.back() == 255) alphas.pop_back();

    std::vector<std::uint8_t> bytes;
    if (!Encode(image, colours, alphas, bytes)) return {};
    return bytes;
}

FileResult SaveIndexedPng(const std::filesystem::path& target, const IndexedImage& image) {
    const std::vector<std::uint8_t> bytes = EncodeIndexedPng(image);
    if (bytes.empty()) return {FileStatus::WriteError, 0, "the image cannot be written as PNG"};
    return SaveFileContents(target, bytes);
}

}  // namespace zendrix
