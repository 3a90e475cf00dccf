// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <variant>

#include "files/bmp_image.h"
#include "files/image_file.h"
#include "files/memory_stream.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/gif_encoder.h"
#include "tests/support/png_writer.h"

namespace zendrix {
namespace {

using namespace testing_support;
using Bytes = std::vector<std::uint8_t>;

// Unlike ReadGifImage, ReadImage reports failure in a FileResult status and detail instead of
// throwing, with kMaxImageBytes as the default ceiling.
FileResult Read(const Bytes& bytes, ImageFile& image, std::uint64_t maxBytes = kMaxImageBytes) {
    MemoryStream stream(bytes);
    return ReadImage(stream, image, maxBytes);
}

// Readers give table entries alpha 255 unless the file says otherwise, so the encoders'
// three-component colours are widened with 255 for comparison.
std::vector<Rgba> Opaque(const std::vector<std::array<std::uint8_t, 3>>& colours) {
    std::vector<Rgba> table;
    for (const auto& c : colours) table.push_back({c[0], c[1], c[2], 255});
    return table;
}

std::vector<std::array<std::uint8_t, 3>> Colours(int count) {
    std::vector<std::array<std::uint8_t, 3>> colours;
    for (int i = 0; i < count; ++i) {
        // The green component 255 - i differs for every i up to 255, keeping all entries distinct
        // even where red wraps. For example, i = 2 gives 6, 253, 15.
        colours.push_back({static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(i * 7 + 1)});
    }
    return colours;
}

// Indices below `colours` in an order where neighbours differ.
std::vector<std::uint8_t> Pattern(std::size_t count, int colours) {
    std::vector<std::uint8_t> values(count);
    // For 16 colours, i = 0 to 5 gives 0, 7, 14, 5, 12 and (35 + 1) % 16 = 4.
    for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<std::uint8_t>((i * 7 + i / 5) % colours);
    return values;
}

void ExpectIndexed(const ImageFile& file, int width, int height, const std::vector<std::uint8_t>& indices,
                   const std::vector<Rgba>& table) {
    // get_if yields null when the variant holds the other kind of image, and the ASSERT stops
    // before that pointer is dereferenced.
    const auto* image = std::get_if<IndexedImage>(&file.image);
    ASSERT_NE(image, nullptr) << "indices expected";
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, height);
    ASSERT_EQ(image->indices.size(), indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) ASSERT_EQ(image->indices[i], indices[i]) << " When i=" << i;
    EXPECT_EQ(image->table, table);
}

void ExpectColours(const ImageFile& file, int width, int height, const std::vector<Rgba>& pixels) {
    const auto* image = std::get_if<RgbaImage>(&file.image);
    ASSERT_NE(image, nullptr) << "colours expected";
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, height);
    ASSERT_EQ(image->pixels.size(), pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Rgba& p = image->pixels[i];
        // Components are cast to int so they print as numbers, not as characters.
        ASSERT_EQ(p, pixels[i]) << " When i=" << i << ": " << int(p.red) << ", " << int(p.green) << ", "
                                << int(p.blue) << ", " << int(p.alpha);
    }
}

// --- PNG ---

PngPicture IndexedPng(std::uint32_t width, std::uint32_t height, int bits, int colours) {
    PngPicture p;
    p.width = width;
    p.height = height;
    p.bitDepth = bits;
    p.palette = Colours(colours);
    // The pixel count is formed in size_t, not in the uint32_t of width and height. The samples
    // are 16-bit, so the indices are copied across element by element.
    const std::vector<std::uint8_t> indices = Pattern(std::size_t{width} * height, colours);
    p.samples.assign(indices.begin(), indices.end());
    return p;
}

TEST(PngImage, IndexedImagesKeepTheirStoredIndicesAndTheirTableWithItsAlpha) {
    PngPicture interlaced = IndexedPng(9, 11, 8, 200);
    interlaced.interlaced = true;
    // At 5 x 3, some Adam7 passes hold no pixels (the third starts at row 4), so empty passes must
    // be skipped.
    PngPicture interlacedSmall = IndexedPng(5, 3, 2, 4);
    interlacedSmall.interlaced = true;
    PngPicture transparent = IndexedPng(6, 4, 4, 12);
    // The tRNS alphas cover only the first three of the 12 entries; the rest keep 255, as the loop
    // below expects.
    transparent.alphas = {255, 0, 128};
    const struct {
        const char* name;
        PngPicture picture;
    } cases[] = {
        {"1 bit", IndexedPng(13, 5, 1, 2)},
        {"2 bits", IndexedPng(11, 3, 2, 4)},
        {"4 bits", IndexedPng(9, 4, 4, 16)},
        {"8 bits, 256 colours", IndexedPng(40, 30, 8, 256)},
        {"8 bits, 3 colours", IndexedPng(7, 7, 8, 3)},
        {"interlaced, 8 bits", interlaced},
        {"interlaced, 2 bits", interlacedSmall},
        {"tRNS for the first three entries", transparent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFile file;
        ASSERT_EQ(Read(EncodePng(c.picture), file).status, FileStatus::Ok);
        EXPECT_EQ(file.format, ImageFormat::Png);
        std::vector<Rgba> table = Opaque(c.picture.palette);
        for (std::size_t i = 0; i < c.picture.alphas.size(); ++i) table[i].alpha = c.picture.alphas[i];
        ExpectIndexed(file, static_cast<int>(c.picture.width), static_cast<int>(c.picture.height),
                      std::vector<std::uint8_t>(c.picture.samples.begin(), c.picture.samples.end()), table);
    }
}

TEST(PngImage, OtherImagesBecomeEightBitColoursWithAlpha) {
    const auto png = [](int type, int bits, std::vector<std::uint16_t> samples) {
        PngPicture p;
        p.width = 2;
        p.height = 1;
        p.colourType = type;
        p.bitDepth = bits;
        p.samples = std::move(samples);
        return p;
    };
    const struct {
        const char* name;
        PngPicture picture;
        std::vector<Rgba> pixels;
    } cases[] = {
        {"grey, 8 bits", png(PNG_COLOR_TYPE_GRAY, 8, {0, 200}), {{0, 0, 0, 255}, {200, 200, 200, 255}}},
        {"grey, 1 bit", png(PNG_COLOR_TYPE_GRAY, 1, {1, 0}), {{255, 255, 255, 255}, {0, 0, 0, 255}}},
        {"grey, 4 bits", png(PNG_COLOR_TYPE_GRAY, 4, {5, 15}), {{85, 85, 85, 255}, {255, 255, 255, 255}}},
        {"grey with alpha", png(PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 0, 20, 255}), {{10, 10, 10, 0}, {20, 20, 20, 255}}},
        {"RGB, 8 bits", png(PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), {{1, 2, 3, 255}, {4, 5, 6, 255}}},
        {"RGBA, 16 bits, scaled",
         png(PNG_COLOR_TYPE_RGB_ALPHA, 16, {0xFFFF, 0x8080, 0x0000, 0xFFFF, 0x1234, 0x0101, 0x7F7F, 0x0000}),
         {{255, 128, 0, 255}, {18, 1, 127, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFile file;
        ASSERT_EQ(Read(EncodePng(c.picture), file).status, FileStatus::Ok);
        ExpectColours(file, 2, 1, c.pixels);
    }
}

TEST(PngImage, BrokenFilesAreRefusedWithTheReason) {
    const Bytes good = EncodePng(IndexedPng(30, 20, 8, 50));
    Bytes badCrc = good;
    // A chunk is a 4-byte length, a 4-byte type, the data, then a 4-byte CRC, so this offset is
    // the first CRC byte. idat + 9 is the second data byte, inside the zlib header. idat + 5 is
    // the type's second letter.
    const std::size_t idat = ChunkAt(good, "IDAT");
    badCrc[idat + 8 + PngChunkLength(good, idat)] ^= 0x10;
    Bytes badData = good;
    badData[idat + 9] ^= 0x10;
    Bytes badType = good;
    badType[ChunkAt(good, "IDAT") + 5] = '!';
    const struct {
        std::string name;
        Bytes bytes;
        std::string reason;
    } cases[] = {
        {"cut after the header", Bytes(good.begin(), good.begin() + 40), "file ends early"},
        {"cut inside the pixels", Bytes(good.begin(), good.end() - 30), "file ends early"},
        {"bad IDAT checksum", badCrc, "IDAT: CRC error"},
        {"bad compressed data", badData, "IDAT: incorrect header check"},
        {"bad chunk name", badType, "I[21]AT: invalid chunk type"},
        {"no rows", PngWithSize(good, 30, 0), "Invalid IHDR data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFile file;
        // Set beforehand so that a failed read can be seen to leave the file's fields alone.
        file.format = ImageFormat::Bmp;
        const FileResult result = Read(c.bytes, file);
        EXPECT_EQ(result.status, FileStatus::ReadError);
        EXPECT_EQ(result.detail, c.reason);
        // If the read had succeeded it would have set the format to Png, so Bmp still being there
        // shows the failure left the file untouched.
        EXPECT_EQ(file.format, ImageFormat::Bmp) << "left alone";
    }
}

// --- the ceiling ---

TEST(ImageSize, AtMostTheCeilingOfDecodedBytes) {
    const struct {
        std::uint64_t width, height;
        unsigned bytes;
        bool fits;
    } cases[] = {
        {32768, 32768, 1, true},  {32768, 32769, 1, false},       {16384, 16384, 4, true},
        {16384, 16385, 4, false}, {std::uint64_t{1} << 31, 1, 1, false}, {1, std::uint64_t{1} << 31, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " + std::to_string(c.bytes));
        if (c.fits) {
            EXPECT_NO_THROW(CheckImageSize(c.width, c.height, c.bytes, kMaxImageBytes));
        } else {
            EXPECT_THROW(CheckImageSize(c.width, c.height, c.bytes, kMaxImageBytes), FileError);
        }
    }
}

// Each reader refuses, before it allocates, an image beyond the ceiling, and says how large it is.
TEST(ImageSize, EachKindBeyondTheCeilingIsRefusedNamingItsSize) {
    // `rgb` holds one pixel until PngWithSize rewrites the header size.
    const Bytes smallPng = EncodePng(IndexedPng(1, 1, 8, 2));
    PngPicture rgb;
    rgb.colourType = PNG_COLOR_TYPE_RGB;
    rgb.samples = {1, 2, 3};
    BmpFile bmp;
    bmp.width = 40000;
    // The negative height marks a top-first BMP; the size check uses 40000 rows.
    bmp.height = -40000;
    bmp.table = Colours(2);
    BmpFile bmpColours = bmp;
    bmpColours.bits = 24;
    bmpColours.table.clear();
    GifPicture gif;
    gif.width = gif.height = 1;
    gif.indices = {0};
    gif.globalTable = DistinctTable(2);
    gif.minCodeSize = 2;
    gif.screenWidth = gif.screenHeight = 40000;
    const struct {
        const char* name;
        Bytes bytes;
        std::string reason;
    } cases[] = {
        {"indexed PNG", PngWithSize(smallPng, 40000, 40000),
         "40000 x 40000 pixels need 1.5 GiB, more than the 1 GiB an image may take"},
        {"RGB PNG", PngWithSize(EncodePng(rgb), 20000, 20000),
         "20000 x 20000 pixels need 1.5 GiB, more than the 1 GiB an image may take"},
        {"8-bit BMP", EncodeBmp(bmp), "40000 x 40000 pixels need 1.5 GiB, more than the 1 GiB an image may take"},
        {"24-bit BMP", EncodeBmp(bmpColours), "40000 x 40000 pixels need 6 GiB, more than the 1 GiB an image may take"},
        {"GIF on a large screen", EncodeGif(gif),
         "40000 x 40000 pixels need 1.5 GiB, more than the 1 GiB an image may take"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFile file;
        const FileResult result = Read(c.bytes, file);
        EXPECT_EQ(result.status, FileStatus::ReadError);
        EXPECT_EQ(result.detail, c.reason);
    }
}

// The old GIF limit was 128 Mi pixels; a frame of 12,000 × 12,000 around a one-pixel image is
// within the ceiling.
TEST(ImageSize, AGifFrameWithinTheCeilingOpens) {
    GifPicture gif;
    gif.width = gif.height = 1;
    gif.indices = {1};
    gif.globalTable = DistinctTable(4);
    gif.minCodeSize = 2;
    gif.screenWidth = gif.screenHeight = 12000;
    gif.background = 3;
    ImageFile file;
    ASSERT_EQ(Read(EncodeGif(gif), file).status, FileStatus::Ok);
    // 12000 x 12000 at one byte a pixel is 144,000,000 bytes, under the ceiling. The one image
    // pixel lands at (0, 0), and the far corner is background.
    const auto& image = std::get<IndexedImage>(file.image);
    EXPECT_EQ(image.width, 12000);
    EXPECT_EQ(image.At(0, 0), 1);
    EXPECT_EQ(image.At(11999, 11999), 3);
}

// --- BMP ---

struct BmpCase {
    std::string name;
    BmpFile file;
    int width, height;
    std::vector<std::uint8_t> indices;  // top row first
};

// A positive height means rows stored bottom first, which is why the cases pass their rows through
// BottomUp.
BmpFile Bmp(std::int32_t width, std::int32_t height, std::uint16_t bits, int colours) {
    BmpFile f;
    f.width = width;
    f.height = height;
    f.bits = bits;
    f.table = Colours(colours);
    return f;
}

// Rows as stored (bottom first for a positive height) from rows top first.
std::vector<std::vector<std::uint8_t>> BottomUp(std::vector<std::vector<std::uint8_t>> rows) {
    std::reverse(rows.begin(), rows.end());
    return rows;
}

std::vector<BmpCase> IndexedBmpCases() {
    std::vector<BmpCase> cases;
    {
        BmpFile f = Bmp(10, 2, 1, 2);
        f.headerSize = 12;
        f.pixels = PackedRows(BottomUp({{1, 0, 0, 1, 1, 1, 0, 1, 0, 1}, {0, 1, 1, 0, 0, 0, 1, 0, 1, 1}}), 1);
        cases.push_back({"1 bit, 12-byte header", f, 10, 2, {1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1}});
    }
    {
        BmpFile f = Bmp(3, 2, 1, 2);
        // The light colour stays at index 0: indices and table come back in file order, not
        // reordered by brightness.
        f.table = {{250, 250, 250}, {5, 5, 5}};
        f.pixels = PackedRows(BottomUp({{0, 1, 1}, {1, 0, 0}}), 1);
        cases.push_back({"1 bit, light colour first", f, 3, 2, {0, 1, 1, 1, 0, 0}});
    }
    {
        BmpFile f = Bmp(5, 2, 2, 4);
        f.pixels = PackedRows(BottomUp({{3, 2, 1, 0, 3}, {0, 1, 2, 3, 0}}), 2);
        cases.push_back({"2 bits", f, 5, 2, {3, 2, 1, 0, 3, 0, 1, 2, 3, 0}});
    }
    {
        // A height of -2 stores rows top first, so the rows are packed as written, without
        // BottomUp.
        BmpFile f = Bmp(3, -2, 4, 16);
        f.pixels = PackedRows({{15, 0, 9}, {1, 2, 3}}, 4);
        cases.push_back({"4 bits, top row first", f, 3, 2, {15, 0, 9, 1, 2, 3}});
    }
    {
        BmpFile f = Bmp(2, 2, 8, 3);
        // The header names three colours, six bytes separate the table from the pixels, and index
        // 7 past the three-entry table is kept as stored, not refused.
        f.used = 3;
        f.gap = 6;
        f.pixels = PackedRows(BottomUp({{2, 0}, {1, 7}}), 8);
        cases.push_back({"8 bits, 3 colours, pixels after a gap, an index past the table", f, 2, 2, {2, 0, 1, 7}});
    }
    {
        BmpFile f = Bmp(5, 3, 8, 8);
        f.compression = 1;
        // Bottom row: a run of 3 fours, then 3 pixels as they are (padded), the last past the
        // line's end; the end of the line. Middle row: 5 pixels as they are (padded). Top row: a
        // run of 2, then the end of the image.
        f.pixels = {3, 4, 0, 3, 7, 6, 5, 0, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 2, 6, 0, 1};
        // Pixels the RLE data never reaches stay 0, as the last three of the top row show.
        cases.push_back({"RLE8, runs and absolute runs, the top row ending early", f, 5, 3,
                         {6, 6, 0, 0, 0, 1, 2, 3, 4, 5, 4, 4, 4, 7, 6}});
    }
    {
        BmpFile f = Bmp(4, 3, 8, 8);
        f.compression = 1;
        // A pixel, a jump 2 right and 1 up, a run of two of which the second is past the line's
        // end, the end of the image.
        f.pixels = {1, 5, 0, 2, 2, 1, 2, 6, 0, 1};
        // With rows bottom first, the jump "up" lands in the middle row, so the 6 sits at column 3
        // of that row and the 5 at column 0 of the bottom row.
        cases.push_back({"RLE8, a jump and the end of the image", f, 4, 3, {0, 0, 0, 0, 0, 0, 0, 6, 5, 0, 0, 0}});
    }
    {
        BmpFile f = Bmp(6, 1, 8, 8);
        f.compression = 1;
        f.pixels = {9, 3, 0, 1};
        // The nine-pixel run is cut at the line's end of six, and the end-of-image code follows.
        cases.push_back({"RLE8, a run past the line's end is cut", f, 6, 1, {3, 3, 3, 3, 3, 3}});
    }
    {
        BmpFile f = Bmp(7, 2, 4, 16);
        f.compression = 2;
        // Bottom row: a run of 5 alternating 10 and 11, then 3 pixels as they are (2 bytes), the
        // last past the line's end. Top row: 3 pixels as they are, then the end of the image.
        f.pixels = {5, 0xAB, 0, 3, 0xCD, 0xE0, 0, 0, 0, 3, 0x12, 0x30, 0, 1};
        // The top row's four unreached pixels are 0. The third nibble of 0xCD 0xE0, 14, falls past
        // the seventh pixel and is dropped.
        cases.push_back({"RLE4", f, 7, 2, {1, 2, 3, 0, 0, 0, 0, 10, 11, 10, 11, 10, 12, 13}});
    }
    return cases;
}

TEST(BmpImage, IndexedImagesKeepTheirStoredIndices) {
    for (const BmpCase& c : IndexedBmpCases()) {
        SCOPED_TRACE(c.name);
        ImageFile file;
        const FileResult result = Read(EncodeBmp(c.file), file);
        ASSERT_EQ(result.status, FileStatus::Ok) << result.detail;
        EXPECT_EQ(file.format, ImageFormat::Bmp);
        ExpectIndexed(file, c.width, c.height, c.indices, Opaque(c.file.table));
    }
}

TEST(BmpImage, SixteenToThirtyTwoBitsBecomeColours) {
    const auto bmp = [](std::uint16_t bits, std::uint32_t compression, std::uint32_t header,
                        std::vector<std::uint32_t> masks, Bytes pixels) {
        BmpFile f;
        f.width = 2;
        f.height = 1;
        f.bits = bits;
        f.compression = compression;
        f.headerSize = header;
        f.masks = std::move(masks);
        f.pixels = std::move(pixels);
        return f;
    };
    const struct {
        const char* name;
        BmpFile file;
        std::vector<Rgba> pixels;
    } cases[] = {
        {"16 bits, 5 5 5", bmp(16, 0, 40, {}, {0x1F, 0x7C, 0x03, 0x00}), {{255, 0, 255, 255}, {0, 0, 24, 255}}},
        {"16 bits, masks 5 6 5", bmp(16, 3, 40, {0xF800, 0x07E0, 0x001F}, {0xE0, 0x07, 0x00, 0xF8}),
         {{0, 255, 0, 255}, {255, 0, 0, 255}}},
        {"24 bits", bmp(24, 0, 40, {}, {1, 2, 3, 4, 5, 6, 0, 0}), {{3, 2, 1, 255}, {6, 5, 4, 255}}},
        {"32 bits, the fourth byte ignored", bmp(32, 0, 40, {}, {1, 2, 3, 0, 4, 5, 6, 99}),
         {{3, 2, 1, 255}, {6, 5, 4, 255}}},
        {"32 bits, masks with alpha in a 124-byte header",
         bmp(32, 3, 124, {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}, {7, 1, 2, 3, 255, 4, 5, 6}),
         {{1, 2, 3, 7}, {4, 5, 6, 255}}},
        {"32 bits, four masks after a 40-byte header",
         bmp(32, 6, 40, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {1, 2, 3, 0, 4, 5, 6, 128}),
         {{3, 2, 1, 0}, {6, 5, 4, 128}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFile file;
        const FileResult result = Read(EncodeBmp(c.file), file);
        ASSERT_EQ(result.status, FileStatus::Ok) << result.detail;
        ExpectColours(file, 2, 1, c.pixels);
    }
}

// A 5-bit component widens by repeating its top bits (abcde becomes abcdeabc): 16, 21 and 10
// give 132, 173 and 82, not 128, 168 and 80.
TEST(BmpImage, FiveBitComponentsRepeatTheirTopBits) {
    BmpFile f;
    f.width = 2;
    f.bits = 16;
    f.pixels = {0xAA, 0x42, 0x10, 0x42};  // 16, 21, 10 and 16, 16, 16 as x R5 G5 B5
    ImageFile file;
    const FileResult result = Read(EncodeBmp(f), file);
    ASSERT_EQ(result.status, FileStatus::Ok) << result.detail;
    ExpectColours(file, 2, 1, {{132, 173, 82, 255}, {132, 132, 132, 255}});
}

// A table with room for fewer entries than the header names ends where the pixels start: with
// room for one entry less, or for one entry only, the pixels are still read from their offset.
TEST(BmpImage, TheTableEndsWhereThePixelsStart) {
    // The header names 16 entries (`used`), but the file holds only `room` of them. The pixels
    // stay inside the room, and the table read back holds `room` entries.
    for (const int room : {1, 2, 15}) {
        SCOPED_TRACE(room);
        BmpFile f = Bmp(4, 1, 8, room);
        f.used = 16;
        f.pixels = {0, static_cast<std::uint8_t>(room - 1), 0, 0};
        ImageFile file;
        const FileResult result = Read(EncodeBmp(f), file);
        ASSERT_EQ(result.status, FileStatus::Ok) << result.detail;
        ExpectIndexed(file, 4, 1, f.pixels, Opaque(f.table));
    }
}

// Headers of 13 to 39 bytes are neither of the two layouts and are refused, as are shorter
// ones; 12 and 40 on are read.
TEST(BmpImage, HeaderSizesBetweenTheLayoutsAreRefused) {
    for (std::uint32_t size = 0; size <= 41; ++size) {
        SCOPED_TRACE(size);
        Bytes bytes = EncodeBmp(Bmp(1, 1, 8, 2));
        // Overwrites the info header's little-endian size field, which follows the 14-byte file
        // header.
        for (int k = 0; k < 4; ++k) bytes[14 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(size >> (8 * k));
        MemoryStream stream(bytes);
        if (size == 12 || size >= 40) {
            try {
                ReadBmpImage(stream, kMaxImageBytes);
            } catch (const FileError& failure) {
                // Sizes that are accepted may still fail later on the altered bytes, but never
                // with the header-size message.
                EXPECT_NE(std::string(failure.what()).substr(0, 10), "header of ") << failure.what();
            }
            continue;
        }
        try {
            ReadBmpImage(stream, kMaxImageBytes);
            ADD_FAILURE() << "read";
        } catch (const FileError& failure) {
            EXPECT_EQ(std::string(failure.what()), "header of " + std::to_string(size) + " bytes");
        }
    }
}

// Every pixel comes from the file or the file is refused: rows that are not there, compressed
// data that stops before its end, layouts that cannot be read.
TEST(BmpImage, WhatIsMissingOrUnknownIsRefusedWithTheReason) {
    BmpFile oneRow = Bmp(256, 256, 8, 256);
    oneRow.pixels.assign(256, 7);
    BmpFile noPixels = Bmp(4, 4, 8, 4);
    BmpFile rleEndsAtOnce = Bmp(256, 256, 8, 256);
    rleEndsAtOnce.compression = 1;
    BmpFile rleWithoutEnd = Bmp(4, 2, 8, 4);
    rleWithoutEnd.compression = 1;
    rleWithoutEnd.pixels = {4, 1, 0, 0, 2, 3};
    BmpFile rleCutInAbsolute = Bmp(8, 1, 8, 4);
    rleCutInAbsolute.compression = 1;
    rleCutInAbsolute.pixels = {0, 6, 1, 2, 3};
    BmpFile jpeg = Bmp(4, 4, 24, 0);
    jpeg.compression = 4;
    BmpFile rleOfFourBits = Bmp(4, 1, 4, 16);
    rleOfFourBits.compression = 1;
    rleOfFourBits.pixels = {0, 1};
    BmpFile rleTopDown = Bmp(4, -1, 8, 4);
    rleTopDown.compression = 1;
    rleTopDown.pixels = {0, 1};
    BmpFile masksOfEightBits = Bmp(4, 1, 8, 4);
    masksOfEightBits.compression = 3;
    BmpFile noWidth = Bmp(0, 4, 8, 4);
    BmpFile threeBits = Bmp(4, 4, 3, 8);
    const auto cut = [](const BmpFile& f, std::size_t keep) {
        const Bytes bytes = EncodeBmp(f);
        return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
    };
    BmpFile full = Bmp(4, 4, 8, 4);
    full.pixels.assign(16, 1);
    const struct {
        const char* name;
        Bytes bytes;
        std::string reason;
    } cases[] = {
        {"256 x 256 with one row of pixels", EncodeBmp(oneRow), "file ends early"},
        {"no pixels at all", EncodeBmp(noPixels), "file ends early"},
        {"RLE8 that ends at once", EncodeBmp(rleEndsAtOnce), "file ends early"},
        {"RLE8 without the end of the image", EncodeBmp(rleWithoutEnd), "file ends early"},
        {"RLE8 cut inside pixels as they are", EncodeBmp(rleCutInAbsolute), "file ends early"},
        {"cut inside the table", cut(full, 14 + 40 + 6), "file ends early"},
        {"cut inside the header", cut(full, 14 + 20), "file ends early"},
        {"JPEG inside", EncodeBmp(jpeg), "compression 4 is not supported"},
        {"RLE8 with 4 bits", EncodeBmp(rleOfFourBits), "RLE8 with 4 bits a pixel"},
        {"RLE stored top row first", EncodeBmp(rleTopDown), "compressed rows stored top first"},
        {"masks with 8 bits", EncodeBmp(masksOfEightBits), "masks with 8 bits a pixel"},
        {"no width", EncodeBmp(noWidth), "empty image"},
        {"3 bits a pixel", EncodeBmp(threeBits), "3 bits a pixel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.bytes);
        try {
            ReadBmpImage(stream, kMaxImageBytes);
            ADD_FAILURE() << "read";
        } catch (const FileError& failure) {
            EXPECT_EQ(std::string(failure.what()), c.reason);
        }
    }
    MemoryStream stream(EncodeBmp(full));
    // The uncut file must read, so the cut cases above fail only because of the cut.
    EXPECT_NO_THROW(ReadBmpImage(stream, kMaxImageBytes));
}

// --- any image ---

// A stream of `size` bytes whose start is `bytes` and the rest zeros, counting what is read.
class CountingStream final : public IByteStream {
public:
    CountingStream(Bytes bytes, std::uint64_t size) : m_bytes(std::move(bytes)), m_size(size) {}

    std::size_t Read(std::span<std::uint8_t> buffer) override {
        // Each read is capped at what remains of the m_size bytes; positions past the supplied
        // bytes read as zeros.
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), m_size - m_at));
        for (std::size_t i = 0; i < count; ++i) buffer[i] = m_at + i < m_bytes.size() ? m_bytes[m_at + i] : 0;
        m_at += count;
        // m_read keeps counting across Rewind while m_at restarts, so BytesRead includes bytes
        // read twice.
        m_read += count;
        return count;
    }
    void Write(std::span<const std::uint8_t>) override { throw FileError("read-only"); }
    void Rewind() override { m_at = 0; }
    std::uint64_t Size() override { return m_size; }
    std::uint64_t BytesRead() const { return m_read; }

private:
    Bytes m_bytes;
    std::uint64_t m_size;
    std::uint64_t m_at = 0;
    std::uint64_t m_read = 0;
};

Bytes SmallGif() {
    GifPicture gif;
    gif.width = 3;
    gif.height = 2;
    gif.indices = {0, 1, 2, 3, 2, 1};
    gif.globalTable = DistinctTable(4);
    gif.minCodeSize = 2;
    return EncodeGif(gif);
}

Bytes SmallBmp() {
    BmpFile f = Bmp(3, 2, 8, 4);
    f.pixels = PackedRows({{0, 1, 2}, {3, 2, 1}}, 8);
    return EncodeBmp(f);
}

// A huge file that holds a small image (a sparse file, say) is read only as far as the image.
TEST(ReadImage, ReadsNoFurtherThanTheImageNeeds) {
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"png", EncodePng(IndexedPng(4, 4, 8, 16))},
        {"gif", SmallGif()},
        {"bmp", SmallBmp()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 1000 MiB stream around a few hundred bytes: a reader that read to the end, or sized
        // its work by Size(), would go far past the bound below.
        CountingStream stream(c.bytes, std::uint64_t{1000} << 20);
        ImageFile file;
        ASSERT_EQ(ReadImage(stream, file).status, FileStatus::Ok);
        // The kind's first bytes twice: once to tell the kind, once by its reader.
        EXPECT_LE(stream.BytesRead(), c.bytes.size() + 64);
    }
}

TEST(ReadImage, TellsTheKindByItsBytesAndSaysWhatFailed) {
    GifPicture noTable;
    noTable.width = noTable.height = 1;
    noTable.indices = {0};
    noTable.minCodeSize = 2;
    Bytes cutGif = SmallGif();
    // Dropping the last 6 bytes cuts into the image data, giving ReadError with "file ends early".
    cutGif.resize(cutGif.size() - 6);
    const struct {
        const char* name;
        Bytes bytes;
        FileStatus status;
        std::string reason;
    } cases[] = {
        {"png", EncodePng(IndexedPng(4, 4, 8, 16)), FileStatus::Ok, ""},
        {"gif", SmallGif(), FileStatus::Ok, ""},
        {"bmp", SmallBmp(), FileStatus::Ok, ""},
        {"text", Bytes(40, 'x'), FileStatus::UnknownFormat, ""},
        {"nothing", {}, FileStatus::UnknownFormat, ""},
        {"gif without a table", EncodeGif(noTable), FileStatus::NoColourTable, ""},
        {"cut gif", cutGif, FileStatus::ReadError, "file ends early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFile file;
        const FileResult result = Read(c.bytes, file);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.detail, c.reason);
    }
}

// A stream whose reads fail with the system's reason after `good` bytes.
class FailingStream final : public IByteStream {
public:
    FailingStream(Bytes bytes, std::size_t good) : m_bytes(std::move(bytes)), m_good(good) {}
    std::size_t Read(std::span<std::uint8_t> buffer) override {
        // A read that would reach past `good` throws EIO as a whole; none of it is copied, and
        // there are no short reads.
        if (m_at + buffer.size() > m_good) throw FileError("read failed", EIO);
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at), buffer.size(), buffer.begin());
        m_at += buffer.size();
        return buffer.size();
    }
    void Write(std::span<const std::uint8_t>) override {}
    void Rewind() override { m_at = 0; }
    std::uint64_t Size() override { return m_bytes.size(); }

private:
    Bytes m_bytes;
    std::size_t m_good;
    std::size_t m_at = 0;
};

TEST(ReadImage, AFailedReadKeepsTheSystemsReasonInEveryReader) {
    const struct {
        const char* name;
        Bytes bytes;
        std::size_t lastBytesUnread;  // what follows the last the reader needs
    } cases[] = {
        {"png", EncodePng(IndexedPng(40, 40, 8, 16)), 20},
        {"gif", SmallGif(), 2},
        {"bmp", SmallBmp(), 2},
    };
    for (const auto& c : cases) {
        // Failing after 30 bytes hits the early header reads; failing before the last
        // `lastBytesUnread` bytes hits the last read each reader needs.
        for (const std::size_t good : {std::size_t{30}, c.bytes.size() - c.lastBytesUnread}) {
            SCOPED_TRACE(std::string(c.name) + ", failing after " + std::to_string(good));
            FailingStream stream(c.bytes, good);
            ImageFile file;
            const FileResult result = ReadImage(stream, file);
            EXPECT_EQ(result.status, FileStatus::ReadError);
            // The EIO text must survive through every reader into the result, not be replaced by a
            // generic message.
            EXPECT_EQ(ReasonText(result), "Input/output error");
        }
    }
}

}  // namespace
}  // namespace zendrix
