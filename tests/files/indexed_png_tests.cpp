// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "files/indexed_png.h"
#include "tests/support/png_reader.h"
#include "tests/support/test_support.h"

namespace zendrix {
namespace {

using ReadBack = testing_support::PngReadBack;

ReadBack ReadPng(const std::vector<std::uint8_t>& bytes) { return testing_support::ReadPngBack(bytes); }

// Builds a table of `count` entries where entry i is (i, 255 - i, 7) and opaque; only entry 1
// takes `alphaOfEntry1`, so a test can place a single translucent entry, e.g. Greys(16, 0) makes
// entry 1 fully transparent.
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
        // Steps by 7 modulo highest + 1 so neighbouring pixels differ; e.g. highest 3 gives 0, 3,
        // 2, 1, 0, ... for i = 0, 1, 2, 3, 4.
        image.indices.push_back(static_cast<std::uint8_t>((i * 7) % (highest + 1)));
    }
    // Forcing the last pixel to `highest` makes that index appear even when the cycle would not
    // reach it, so each case's table length is highest + 1.
    image.indices.back() = static_cast<std::uint8_t>(highest);
    return image;
}

// The cases expect bit depth 1, 2, 4 or 8 for tables of up to 2, 4, 16 or 256 entries, a table cut
// after the highest index used (index 9 alone gives 10 entries), and transparency entries up to
// the last non-opaque one kept in that table (entry 1 gives length 2).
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
        // Asserted rather than expected so the loop below never indexes past the table that was
        // read back.
        ASSERT_EQ(png.table.size(), static_cast<std::size_t>(c.tableLength));
        for (int i = 0; i < c.tableLength; ++i) {
            const auto k = static_cast<std::size_t>(i);
            EXPECT_EQ(png.table[k], c.image.table[k]) << " When i=" << i;
        }
        EXPECT_EQ(png.indices, c.image.indices);
        // The transparency chunk must sit between the palette and the image data, and is absent
        // when every kept entry is opaque.
        const std::vector<std::string> expected =
            c.transparencyLength > 0 ? std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}
                                     : std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"};
        EXPECT_EQ(png.chunks, expected);
    }
}

// Index 5 with a two-entry table: the written table is padded to six entries with opaque black,
// and six entries need bit depth 4.
TEST(IndexedPng, IndicesPastTheTableGetOpaqueBlack) {
    const IndexedImage image{3, 1, {0, 5, 1}, {{10, 20, 30, 255}, {40, 50, 60, 0}}};
    const ReadBack png = ReadPng(EncodeIndexedPng(image));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.table, (std::vector<Rgba>{{10, 20, 30, 255}, {40, 50, 60, 0}, {0, 0, 0, 255}, {0, 0, 0, 255},
                                            {0, 0, 0, 255}, {0, 0, 0, 255}}));
    EXPECT_EQ(png.indices, image.indices);
    EXPECT_EQ(png.bitDepth, 4);
}

// An empty encoding is the refusal signal: zero width or height, or an index count other than
// width × height.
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

    // The parent folder does not exist, so the file cannot be opened.
    EXPECT_EQ(SaveIndexedPng(folder / "missing" / "sprite.png", image).status, FileStatus::CannotOpenForWriting);
    // An image that encodes to nothing is reported as a write error, and no file is created for
    // it.
    const FileResult refused = SaveIndexedPng(folder / "empty.png", IndexedImage{});
    EXPECT_EQ(refused.status, FileStatus::WriteError);
    EXPECT_FALSE(std::filesystem::exists(folder / "empty.png"));
}

}  // namespace
}  // namespace zendrix
