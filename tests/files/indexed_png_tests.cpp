// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "files/indexed_png.h"
#include "tests/support/test_support.h"

namespace zendrix {
namespace {

// What libpng reads back from a PNG, indices unpacked to a byte each.
struct ReadBack {
    bool ok = false;
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = -1;
    std::vector<Rgba> table;  // PLTE, with tRNS's alphas (255 past its end)
    int transparencyLength = 0;
    std::vector<std::uint8_t> indices;
    std::vector<std::string> chunks;  // the chunk types in file order
};

struct Source {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at;
};

void ReadFromVector(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->at + length > source->bytes->size()) png_error(png, "past the end");
    std::memcpy(data, source->bytes->data() + source->at, length);
    source->at += length;
}

void Decode(const std::vector<std::uint8_t>& bytes, ReadBack& result) {
    Source source{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    png_set_read_fn(png, &source, ReadFromVector);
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
        result.table.push_back({plte[i].red, plte[i].green, plte[i].blue,
                                i < result.transparencyLength ? alphas[i] : png_byte{255}});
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

ReadBack ReadPng(const std::vector<std::uint8_t>& bytes) {
    ReadBack result;
    Decode(bytes, result);
    // The chunks by walking the file: 8 bytes of signature, then length, type, data, CRC.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::size_t length = (std::size_t(bytes[at]) << 24) | (std::size_t(bytes[at + 1]) << 16) |
                                   (std::size_t(bytes[at + 2]) << 8) | bytes[at + 3];
        result.chunks.emplace_back(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        at += 12 + length;
    }
    return result;
}

std::vector<Rgba> Greys(int count, std::uint8_t alphaOfEntry1 = 255) {
    std::vector<Rgba> table;
    for (int i = 0; i < count; ++i) {
        table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7, 255});
    }
    if (count > 1) table[1].alpha = alphaOfEntry1;
    return table;
}

// width × height indices cycling through 0 .. highest.
IndexedImage Cycling(int width, int height, int highest, std::vector<Rgba> table) {
    IndexedImage image{width, height, {}, std::move(table)};
    for (int i = 0; i < width * height; ++i) {
        image.indices.push_back(static_cast<std::uint8_t>((i * 7) % (highest + 1)));
    }
    image.indices.back() = static_cast<std::uint8_t>(highest);
    return image;
}

TEST(IndexedPng, SmallestBitDepthAndTableThatKeepEveryPixel) {
    const struct {
        const char* name;
        IndexedImage image;
        int bitDepth;
        int tableLength;
        int transparencyLength;
    } cases[] = {
        {"2 colours", Cycling(9, 3, 1, Greys(256)), 1, 2, 0},
        {"4 colours", Cycling(5, 4, 3, Greys(4)), 2, 4, 0},
        {"16 colours", Cycling(7, 5, 15, Greys(16)), 4, 16, 0},
        {"17 colours", Cycling(6, 6, 16, Greys(256)), 8, 17, 0},
        {"256 colours", Cycling(32, 8, 255, Greys(256)), 8, 256, 0},
        {"one index, 0", IndexedImage{3, 1, {0, 0, 0}, Greys(256)}, 1, 1, 0},
        {"only index 9 used: the table still reaches it", IndexedImage{2, 2, {9, 9, 9, 9}, Greys(16)}, 4, 10, 0},
        {"entry 1 half transparent", Cycling(4, 4, 3, Greys(16, 128)), 2, 4, 2},
        {"a transparent entry past the highest index is left out", Cycling(3, 3, 0, Greys(4, 0)), 1, 1, 0},
        {"16 colours with entry 1 transparent", Cycling(15, 2, 15, Greys(16, 0)), 4, 16, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadBack png = ReadPng(EncodeIndexedPng(c.image));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, c.image.width);
        EXPECT_EQ(png.height, c.image.height);
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(png.bitDepth, c.bitDepth);
        EXPECT_EQ(png.transparencyLength, c.transparencyLength);
        ASSERT_EQ(png.table.size(), static_cast<std::size_t>(c.tableLength));
        for (int i = 0; i < c.tableLength; ++i) {
            const auto k = static_cast<std::size_t>(i);
            EXPECT_EQ(png.table[k], c.image.table[k]) << " When i=" << i;
        }
        EXPECT_EQ(png.indices, c.image.indices);
        const std::vector<std::string> expected =
            c.transparencyLength > 0 ? std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}
                                     : std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"};
        EXPECT_EQ(png.chunks, expected);
    }
}

TEST(IndexedPng, IndicesPastTheTableGetOpaqueBlack) {
    const IndexedImage image{3, 1, {0, 5, 1}, {{10, 20, 30, 255}, {40, 50, 60, 0}}};
    const ReadBack png = ReadPng(EncodeIndexedPng(image));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.table, (std::vector<Rgba>{{10, 20, 30, 255}, {40, 50, 60, 0}, {0, 0, 0, 255}, {0, 0, 0, 255},
                                            {0, 0, 0, 255}, {0, 0, 0, 255}}));
    EXPECT_EQ(png.indices, image.indices);
    EXPECT_EQ(png.bitDepth, 4);
}

TEST(IndexedPng, AnImageWithoutPixelsOrWithTooFewIndicesIsNotWritten) {
    const struct {
        const char* name;
        IndexedImage image;
    } cases[] = {
        {"no pixels", IndexedImage{0, 0, {}, Greys(2)}},
        {"no rows", IndexedImage{4, 0, {}, Greys(2)}},
        {"too few indices", IndexedImage{2, 2, {0, 1, 0}, Greys(2)}},
        {"too many indices", IndexedImage{1, 1, {0, 1}, Greys(2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(EncodeIndexedPng(c.image).empty());
    }
}

TEST(IndexedPng, SavingWritesTheEncodedBytes) {
    const testing_support::TempFolder folder("zendrix-indexed-png");
    const IndexedImage image = Cycling(5, 3, 5, Greys(8, 99));
    const auto target = folder / "sprite.png";
    EXPECT_EQ(SaveIndexedPng(target, image).status, FileStatus::Ok);
    const std::vector<std::uint8_t> expected = EncodeIndexedPng(image);
    const std::string saved = testing_support::FileContents(target);
    EXPECT_EQ(std::vector<std::uint8_t>(saved.begin(), saved.end()), expected);

    EXPECT_EQ(SaveIndexedPng(folder / "missing" / "sprite.png", image).status, FileStatus::CannotOpenForWriting);
    const FileResult refused = SaveIndexedPng(folder / "empty.png", IndexedImage{});
    EXPECT_EQ(refused.status, FileStatus::WriteError);
    EXPECT_FALSE(std::filesystem::exists(folder / "empty.png"));
}

}  // namespace
}  // namespace zendrix
