// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "art/image.h"
#include "art/map_image.h"
#include "art/quantise.h"
#include "model/arrange.h"
#include "model/oklab.h"
#include "model/palette.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/gif_encoder.h"
#include "tests/support/png_reader.h"
#include "tests/support/png_writer.h"
#include "tests/support/synthetic_images.h"
#include "tests/support/test_support.h"
#include "tests/tools/tool_fixture.h"

namespace {

namespace fs = std::filesystem;

using zendrix::Dither;
using zendrix::Rgba;
using zendrix::RgbaImage;
using zendrix::testing_support::FileContents;
using zendrix::testing_support::PngPicture;
using zendrix::testing_support::RgbaPng;
using zendrix::testing_support::ShellQuoted;
using zendrix::testing_support::ToolTest;
using Outcome = zendrix::testing_support::ToolRun;

using ReadBack = zendrix::testing_support::PngReadBack;

// Parses PNG bytes into the fields the tests compare: colour type, size, depth, table, indices and
// tRNS length. Every caller checks ok before it trusts the rest.
ReadBack ReadPng(const std::string& bytes) { return zendrix::testing_support::ReadPngBack(bytes); }

// Gives the bit depth a palette PNG needs for tableLength entries, the lowest of 1, 2, 4 and 8
// that reaches it. 2 entries give 1, 5 give 4 (over 4, within 16), and 17 give 8.
int SmallestDepth(int tableLength) { return tableLength <= 2 ? 1 : tableLength <= 4 ? 2 : tableLength <= 16 ? 4 : 8; }

// Copies encoder output into a std::string so it can go through Put and be compared with
// FileContents.
std::string Bytes(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The same without its alpha: an 8-bit RGB PNG.
std::string RgbPng(const RgbaImage& image) {
    PngPicture p;
    p.width = static_cast<std::uint32_t>(image.width);
    p.height = static_cast<std::uint32_t>(image.height);
    // Three samples a pixel, so the alpha of each source pixel is dropped and transparent pixels
    // are written opaque.
    p.colourType = PNG_COLOR_TYPE_RGB;
    for (const Rgba& c : image.pixels) p.samples.insert(p.samples.end(), {c.red, c.green, c.blue});
    return Bytes(zendrix::testing_support::EncodePng(p));
}

// A smooth picture with every kind of colour in it, where each dither gives its own result.
RgbaImage Gradient(int width, int height) {
    // Pixels start empty and are pushed row by row, top row first, so index y * width + x holds
    // pixel (x, y).
    RgbaImage image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red rises left to right, green top to bottom and blue along the diagonal, each
            // reaching 255 at the far edge. With width 24, x = 23 gives 23 * 255 / 23 = 255 and x
            // = 12 gives 3060 / 23 = 133. Width and height must be at least 2, since width - 1 and
            // height - 1 are divisors.
            image.pixels.push_back({static_cast<std::uint8_t>(x * 255 / (width - 1)),
                                    static_cast<std::uint8_t>(y * 255 / (height - 1)),
                                    static_cast<std::uint8_t>((x + y) * 255 / (width + height - 2)), 255});
        }
    }
    return image;
}

// A hex list of `colours` ("rrggbb"): entries 0 .. n - 1, the rest grey (i, i, i) as loaded.
std::string HexList(const std::vector<std::string>& colours) {
    std::string text;
    // One colour a line, each ended by a newline, the same shape HexLines below splits the tool's
    // own output by.
    for (const std::string& colour : colours) text += colour + "\n";
    return text;
}

// Builds what the tool should hold after loading HexList(colours). It takes the entries of a
// freshly made CPalette and overwrites the first colours.size() of them, so every later entry
// keeps its start value.
zendrix::PaletteEntries LoadedEntries(const std::vector<std::string>& colours) {
    zendrix::CPalette palette;
    zendrix::PaletteEntries entries = palette.Entries();
    for (std::size_t k = 0; k < colours.size(); ++k) {
        // Parses "rrggbb" as one hex number; the casts then keep the low byte of each shift.
        // "ff0000" gives 0xff0000, so red 0xff, green 0x00, blue 0x00.
        const unsigned long value = std::stoul(colours[k], nullptr, 16);
        entries.m_red[k] = static_cast<std::uint8_t>(value >> 16);
        entries.m_green[k] = static_cast<std::uint8_t>(value >> 8);
        entries.m_blue[k] = static_cast<std::uint8_t>(value);
    }
    return entries;
}

const std::vector<std::string> kEight = {"000000", "ffffff", "ff0000", "00ff00",
                                         "0000ff", "ffff00", "00ffff", "808080"};

// Fixture that runs the tool through ToolTest's Pal and writes its inputs with Put into m_folder.
class ArtTool : public ToolTest {
protected:
    ArtTool() : ToolTest("zendrix-pal-art") {}

    // Only builds a path in the fixture's folder and creates nothing, so it also names outputs and
    // files that must not exist.
    std::string Out(const std::string& name) const { return (m_folder / name).string(); }
};

// The written PNG against the library's mapping: the tool must pass each dither and range on
// unchanged, and write every index with the palette's colours in the smallest depth.
TEST_F(ArtTool, MapWritesWhatTheMappingGivesForEachDitherAndRange) {
    // At 24 x 20 there are enough distinct colours for every dither to move some index.
    const RgbaImage image = Gradient(24, 20);
    const std::string palette = Put("eight.hex", HexList(kEight));
    const std::string picture = Put("gradient.png", RgbPng(image));
    // The reference palette the tool must have loaded from the same eight lines. It is used below
    // both for MapImage and to check the written table.
    const zendrix::PaletteEntries entries = LoadedEntries(kEight);
    const struct {
        const char* name;
        std::vector<std::string> words;  // after PALETTE IMAGE OUT.png
        Dither dither;
        std::optional<std::pair<int, int>> range;
        bool optionsFirst = false;
    } cases[] = {
        {"every entry", {}, Dither::None, {}},
        {"every entry with fs", {"--dither", "fs"}, Dither::FloydSteinberg, {}},
        // The grey rest of the palette leaves ordered dither too little spread to show: the
        // eight colours alone.
        {"no dither by default", {"--entries", "0-7"}, Dither::None, std::pair{0, 7}},
        {"none", {"--dither", "none", "--entries", "0-7"}, Dither::None, std::pair{0, 7}},
        {"ordered4", {"--dither", "ordered4", "--entries", "0-7"}, Dither::Ordered4, std::pair{0, 7}},
        {"ordered8", {"--entries", "0-7", "--dither", "ordered8"}, Dither::Ordered8, std::pair{0, 7}},
        {"fs", {"--dither", "fs", "--entries", "0-7"}, Dither::FloydSteinberg, std::pair{0, 7}},
        {"entries 2-4 with fs", {"--entries", "2-4", "--dither", "fs"}, Dither::FloydSteinberg, std::pair{2, 4}},
        {"options before the words", {"--entries", "1-3"}, Dither::None, std::pair{1, 3}, true},
        {"one entry", {"--entries", "5"}, Dither::Ordered8, std::pair{5, 5}},
        {"grey entries only", {"--dither", "ordered4", "--entries", "200-255"}, Dither::Ordered4, std::pair{200, 255}},
    };
    std::set<std::vector<std::uint8_t>> distinct;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = {palette, picture, Out("out.png")};
        // Case words go after the three positional words, or before them when optionsFirst is set.
        // "map" is then put in front, so that case runs map --entries 1-3 PALETTE IMAGE OUT.png.
        words.insert(c.optionsFirst ? words.begin() : words.end(), c.words.begin(), c.words.end());
        words.insert(words.begin(), "map");
        const Outcome run = Pal(words);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");

        // A case without --entries is compared with MapImage given an empty EntrySet. A case with
        // a range gets that range, so 5-5 allows entry 5 alone.
        const zendrix::EntrySet among =
            c.range ? zendrix::EntryRange(c.range->first, c.range->second) : zendrix::EntrySet{};
        // The tool's indices must equal the library's, pixel for pixel, for the same image,
        // entries, set and dither.
        const zendrix::MappedImage expected = zendrix::MapImage(image, entries, among, c.dither);
        const ReadBack png = ReadPng(FileContents(Out("out.png")));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(png.width, image.width);
        EXPECT_EQ(png.height, image.height);
        EXPECT_EQ(png.indices, expected.indices);
        // The written table stops at the highest index used. For entries 2-4 with 4 the highest,
        // the table has 5 colours and SmallestDepth(5) gives 4 bits.
        const int highest = *std::max_element(expected.indices.begin(), expected.indices.end());
        ASSERT_EQ(png.table.size(), std::size_t(highest) + 1);
        EXPECT_EQ(png.bitDepth, SmallestDepth(highest + 1));
        // No tRNS chunk is expected, since the gradient is opaque and RgbPng writes no alpha.
        EXPECT_EQ(png.transparencyLength, 0);
        // Each table entry up to the highest must be the loaded palette's colour, opaque,
        // including entries below a range that no pixel uses.
        for (int i = 0; i <= highest; ++i) {
            EXPECT_EQ(png.table[std::size_t(i)], (Rgba{entries.m_red[std::size_t(i)], entries.m_green[std::size_t(i)],
                                                      entries.m_blue[std::size_t(i)], 255}))
                << " When i=" << i;
        }
        if (c.range) {
            for (const std::uint8_t index : png.indices) {
                EXPECT_TRUE(index >= c.range->first && index <= c.range->second) << int{index};
            }
        }
        // Only the five 0-7 cases are gathered, so the set size at the end compares the dithers on
        // one palette.
        if (c.range == std::pair{0, 7}) distinct.insert(png.indices);
    }
    // none and the default agree; the three dithers each differ from them and from each other.
    EXPECT_EQ(distinct.size(), 4u);
}

// Small images whose every index is known: exact colours, the lowest of equal entries, a range,
// an indexed source through its own table, greys, and transparency.
TEST_F(ArtTool, MapGivesTheKnownIndices) {
    // Red sits at entries 2 and 5, so an exact red match must pick 2; entries 6 on keep the start
    // palette.
    const std::vector<std::string> palette = {"000000", "ffffff", "ff0000", "00ff00", "0000ff", "ff0000"};
    const std::string paletteFile = Put("six.hex", HexList(palette));
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    // clear has alpha 0 but a colour of its own, which must not steer the mapping; half is blue at
    // alpha 128.
    const Rgba black{0, 0, 0, 255}, clear{9, 9, 9, 0}, half{0, 0, 255, 128};

    PngPicture indexed;  // its own table: 0 blue, 1 red, 2 fully transparent green
    indexed.width = 3;
    indexed.palette = {{0, 0, 255}, {255, 0, 0}, {0, 255, 0}};
    indexed.alphas = {255, 255, 0};
    // The pixels are red, blue and the transparent green, which the case below expects as 2, 4 and
    // 0 with a tRNS of one entry.
    indexed.samples = {1, 0, 2};

    zendrix::testing_support::GifPicture gif;  // 0 white, 1 transparent, 2 green, 3 black
    gif.width = 4;
    gif.height = 1;
    gif.indices = {2, 1, 0, 3};
    gif.globalTable = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 0}};
    gif.transparent = 1;
    // The GIF LZW minimum code size, here 2 for a four-colour table. The expected result traces as
    // green 3, transparent 2 (the lowest entry no other pixel takes), white 1 and black 0.
    gif.minCodeSize = 2;

    zendrix::testing_support::BmpFile bmp;  // 24 bits, the bottom row first, blue green red
    bmp.width = 2;
    bmp.height = 2;
    bmp.bits = 24;
    // Each row is two pixels of three bytes, padded with two zeros to the four-byte row length BMP
    // needs. With the bottom row first, the picture reads red, white over blue, black, hence 2, 1,
    // 4, 0.
    bmp.pixels = {255, 0, 0, 0, 0, 0, 0, 0,  // blue, black
                  0, 0, 255, 255, 255, 255, 0, 0};  // red, white

    PngPicture grey;
    grey.width = 3;
    grey.colourType = PNG_COLOR_TYPE_GRAY;
    // 0 is black, entry 0, and 100 matches start entry 100 exactly. 255 is white at entry 1, ahead
    // of grey entry 255. The highest index, 100, means 101 entries, so depth 8.
    grey.samples = {0, 100, 255};

    // Each row holds the source bytes, the extra words, the expected indices, the expected tRNS
    // alphas (empty meaning no tRNS) and the bit depth. In the "transparent pixels" case black and
    // white take 0 and 1, so both clear pixels share 2, and tRNS {255, 255, 0} marks only entry 2
    // clear.
    const struct {
        const char* name;
        std::string image;
        std::vector<std::string> words;  // after PALETTE IMAGE OUT.png
        std::vector<std::uint8_t> indices;
        std::vector<std::uint8_t> alphas;  // tRNS
        int bitDepth;
    } cases[] = {
        {"exact colours, red twice takes the lower", RgbPng({4, 1, {red, green, blue, white}}), {}, {2, 3, 4, 1}, {},
         4},
        {"black and white only", RgbPng({2, 1, {black, white}}), {}, {0, 1}, {}, 1},
        {"a range leaves out exact matches", RgbPng({3, 1, {red, white, black}}), {"--entries", "3-5"}, {5, 3, 4}, {},
         4},
        {"an indexed image maps through its own table", Bytes(zendrix::testing_support::EncodePng(indexed)), {},
         {2, 4, 0}, {0}, 4},
        {"a GIF's transparent index stays transparent", Bytes(zendrix::testing_support::EncodeGif(gif)), {},
         {3, 2, 1, 0}, {255, 255, 0}, 2},
        {"a true-colour BMP", Bytes(zendrix::testing_support::EncodeBmp(bmp)),
         {}, {2, 1, 4, 0}, {}, 4},
        {"greys take the grey entries", Bytes(zendrix::testing_support::EncodePng(grey)), {}, {0, 100, 1}, {}, 8},
        {"transparent pixels take the lowest unused entry", RgbaPng({4, 1, {black, clear, white, clear}}), {},
         {0, 2, 1, 2}, {255, 255, 0}, 2},
        {"with a range, entry 0 is free", RgbaPng({3, 1, {clear, red, blue}}), {"--entries", "2-4"}, {0, 2, 4}, {0}, 4},
        {"half transparent pixels show their entry", RgbaPng({2, 1, {half, clear}}), {}, {4, 0}, {0}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = {"map", paletteFile, Put("in.png", c.image), Out("out.png")};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const Outcome run = Pal(words);
        ASSERT_EQ(run.status, 0) << run.err;
        const ReadBack png = ReadPng(FileContents(Out("out.png")));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.indices, c.indices);
        EXPECT_EQ(png.bitDepth, c.bitDepth);
        // tRNS may be shorter than the table, and entries past it count as opaque, so its length
        // must equal the number of expected alphas.
        ASSERT_EQ(png.transparencyLength, static_cast<int>(c.alphas.size()));
        // These are the alphas of the first table entries, so {0} means only entry 0 is
        // see-through.
        for (std::size_t i = 0; i < c.alphas.size(); ++i) EXPECT_EQ(png.table[i].alpha, c.alphas[i]) << " When i=" << i;
    }
}

TEST_F(ArtTool, MapReadsAndWritesStandardStreams) {
    // Red and blue, which map to entries 2 and 4 of kEight.
    const RgbaImage image{2, 1, {{255, 0, 0, 255}, {0, 0, 255, 255}}};
    const std::string palette = Put("six.hex", HexList(kEight));
    const std::string picture = Put("in.png", RgbPng(image));
    // Quoted because each case is a shell command line run through std::system.
    const std::string pal = ShellQuoted(ZENDRIX_PAL_PATH);
    const std::string out = Out("piped.png");
    const struct {
        const char* name;
        std::string command;
    } cases[] = {
        {"image from standard input", pal + " map " + ShellQuoted(palette) + " - " + ShellQuoted(out) + " < " +
                                          ShellQuoted(picture)},
        {"palette from standard input", pal + " map - " + ShellQuoted(picture) + " " + ShellQuoted(out) + " < " +
                                            ShellQuoted(palette)},
        {"PNG to standard output",
         "cat " + ShellQuoted(picture) + " | " + pal + " map " + ShellQuoted(palette) + " - - > " + ShellQuoted(out)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first, so each case must write the file itself rather than pass on the one
        // before.
        fs::remove(out);
        // std::system gives 0 only when the command line exits with 0. A "-" in the tool's words
        // stands for standard input or output.
        ASSERT_EQ(std::system(c.command.c_str()), 0);
        const ReadBack png = ReadPng(FileContents(out));
        ASSERT_TRUE(png.ok);
        // Red and blue through kEight give 2 and 4, whichever stream carried them.
        EXPECT_EQ(png.indices, (std::vector<std::uint8_t>{2, 4}));
    }
}

TEST_F(ArtTool, FailuresNameTheFileAndWriteNothing) {
    const std::string palette = Put("p.hex", HexList(kEight));
    const std::string image = Put("in.png", RgbPng(Gradient(4, 4)));
    const std::string text = Put("notes.txt", "hello\n");
    const std::string missing = Out("missing.png");
    const std::string out = Out("out.png");
    const std::string noFolder = Out("no/out.png");
    // Half of a valid 40 x 40 PNG, so the read fails partway rather than at the format check. The
    // rest of the expected text is left open with "*".
    std::string truncated = RgbPng(Gradient(40, 40));
    truncated.resize(truncated.size() / 2);
    const std::string broken = Put("broken.png", truncated);

    // 256 distinct entries (the grey start palette with entry 0 red), every one used by a pixel,
    // then a transparent pixel: no entry is left for it.
    RgbaImage full{257, 1, {}};
    // Entry 0 is red and entries 1 to 255 keep their start colours. Giving each pixel one entry's
    // own colour makes the 256 pixels use all 256 entries.
    const zendrix::PaletteEntries entries = LoadedEntries({"ff0000"});
    for (std::size_t i = 0; i < 256; ++i) {
        full.pixels.push_back({entries.m_red[i], entries.m_green[i], entries.m_blue[i], 255});
    }
    // The 257th pixel is transparent, so it needs an entry of its own and finds none.
    full.pixels.push_back({0, 0, 0, 0});
    const std::string reddish = Put("red.hex", "ff0000\n");
    const std::string fullImage = Put("full.png", RgbaPng(full));

    const struct {
        std::vector<std::string> words;
        std::string message;  // after "zendrix-pal: "; a trailing "*" matches any rest of the line
    } cases[] = {
        {{"map", palette, missing, out}, missing + ": Unable to open file for reading: No such file or directory"},
        {{"map", Out("missing.hex"), image, out},
         Out("missing.hex") + ": Unable to open file for reading: No such file or directory"},
        {{"map", palette, text, out}, text + ": Unknown image file format (zendrix-pal reads PNG, GIF and BMP)"},
        {{"map", palette, broken, out}, broken + ": Error during reading: *"},
        {{"map", palette, image, noFolder}, noFolder + ": Unable to open file for writing: No such file or directory"},
        {{"map", reddish, fullImage, out},
         out + ": every entry is used, none is left for the transparent pixels (--entries can leave one free)"},
        {{"quantize", missing, "16", out, "hex"},
         missing + ": Unable to open file for reading: No such file or directory"},
        {{"quantize", text, "16", out, "hex"},
         text + ": Unknown image file format (zendrix-pal reads PNG, GIF and BMP)"},
        {{"quantize", Put("clear.png", RgbaPng({2, 1, {{1, 2, 3, 0}, {4, 5, 6, 0}}})), "4", out, "hex"},
         Out("clear.png") + ": no pixel shows, so there are no colours to take"},
        {{"quantize", image, "4", noFolder, "hex"},
         noFolder + ": Unable to open file for writing: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Every case is expected to exit 1, print nothing to standard output and leave out.png
        // absent.
        const Outcome run = Pal(c.words);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        const std::string expected = "zendrix-pal: " + c.message;
        // A trailing "*" turns the check into a prefix match, and the message must still be a
        // single line ending in a newline.
        if (expected.ends_with('*')) {
            EXPECT_TRUE(run.err.starts_with(expected.substr(0, expected.size() - 1))) << run.err;
            EXPECT_TRUE(run.err.ends_with("\n") && std::count(run.err.begin(), run.err.end(), '\n') == 1) << run.err;
        } else {
            EXPECT_EQ(run.err, expected + "\n");
        }
        // This holds even for the case whose message names out itself: that message still leaves
        // no file behind.
        EXPECT_FALSE(fs::exists(out));
    }
}

// Bad words are found before any file is read: "in" does not exist.
TEST_F(ArtTool, BadUsageSaysWhatWasWrongThenGivesTheUsage) {
    // The help text, which every usage error must print in full after its one-line reason.
    const std::string usage = Pal({"--help"}).out;
    ASSERT_FALSE(usage.empty());
    // Shared starts of messages that end by quoting the bad word, e.g. range + "\"9-3\"".
    const std::string range = "a range is A-B with 0 <= A <= B <= 255, not ";
    const std::string count = "N is a number of colours from 2 to 256, not ";
    const struct {
        std::vector<std::string> words;
        std::string what;
    } cases[] = {
        {{"map"}, "missing PALETTE"},
        {{"map", "p"}, "missing IMAGE"},
        {{"map", "p", "in", "--dither", "fs"}, "missing OUT.png"},
        {{"map", "p", "in", "out", "more"}, "too many arguments"},
        {{"map", "p", "in", "out", "--dither"}, "missing the method after --dither"},
        {{"map", "p", "in", "out", "--dither", "floyd"},
         "--dither takes none, ordered4, ordered8 or fs, not \"floyd\""},
        {{"map", "p", "in", "out", "--dither", "FS"}, "--dither takes none, ordered4, ordered8 or fs, not \"FS\""},
        {{"map", "p", "in", "out", "--dither", "fs", "--dither", "fs"}, "--dither given twice"},
        {{"map", "p", "in", "out", "--entries"}, "missing the range after --entries"},
        {{"map", "p", "in", "out", "--entries", "9-3"}, range + "\"9-3\""},
        {{"map", "p", "in", "out", "--entries", "0-256"}, range + "\"0-256\""},
        {{"map", "p", "in", "out", "--entries", "1", "--entries", "2"}, "--entries given twice"},
        {{"map", "-", "-", "out"}, "PALETTE and IMAGE cannot both be standard input"},
        {{"quantize"}, "missing IMAGE"},
        {{"quantize", "in"}, "missing N"},
        {{"quantize", "in", "16"}, "missing OUT"},
        {{"quantize", "in", "16", "out"}, "missing KIND"},
        {{"quantize", "in", "16", "out", "hex", "more"}, "too many arguments"},
        {{"quantize", "in", "1", "out", "hex"}, count + "\"1\""},
        {{"quantize", "in", "257", "out", "hex"}, count + "\"257\""},
        {{"quantize", "in", "0", "out", "hex"}, count + "\"0\""},
        {{"quantize", "in", "-4", "out", "hex"}, count + "\"-4\""},
        {{"quantize", "in", "16.5", "out", "hex"}, count + "\"16.5\""},
        {{"quantize", "in", "sixteen", "out", "hex"}, count + "\"sixteen\""},
        {{"quantize", "in", "", "out", "hex"}, count + "\"\""},
        {{"quantize", "in", "99999999999", "out", "hex"}, count + "\"99999999999\""},
        {{"quantize", "in", "16", "out", "png"}, "unknown kind \"png\""},
    };
    // Usage errors exit 2, unlike the failures above, which exit 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Pal(c.words);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // The whole of standard error is checked: the reason, a newline, then the usage.
        EXPECT_EQ(run.err, "zendrix-pal: " + c.what + "\n" + usage);
    }
}

// The hex list the tool wrote, as 256 colours.
std::vector<std::string> HexLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::string Hex(zendrix::ColorRef colour) {
    // Holds six lowercase hex digits and the terminator snprintf writes; red 200, green 0, blue 0
    // gives "c80000".
    char text[7];
    std::snprintf(text, sizeof text, "%02x%02x%02x", zendrix::RedOf(colour), zendrix::GreenOf(colour),
                  zendrix::BlueOf(colour));
    return text;
}

// The start palette's line for entry i; 100 gives "646464".
std::string Grey(int i) {
    char text[7];
    std::snprintf(text, sizeof text, "%02x%02x%02x", i, i, i);
    return text;
}

// Entries 0 .. n - 1 hold what the quantiser chose, the rest of the grey start palette stays.
TEST_F(ArtTool, QuantizePutsTheChosenColoursFirst) {
    // Three distinct opaque colours, two of them twice, plus a transparent pixel, which must not
    // count as a colour to keep.
    RgbaImage fewColours{3, 2, {{10, 20, 30, 255}, {200, 0, 0, 255}, {10, 20, 30, 255},
                                 {0, 0, 0, 0}, {0, 90, 0, 255}, {200, 0, 0, 255}}};
    RgbaImage photo = Gradient(48, 40);
    const struct {
        const char* name;
        RgbaImage image;
        int count;
    } cases[] = {
        {"fewer colours than asked", fewColours, 16},
        {"two colours", photo, 2},
        {"sixteen colours", photo, 16},
        {"every entry", photo, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = Put("photo.png", RgbaPng(c.image));
        const Outcome run = Pal({"quantize", in, std::to_string(c.count), Out("out.hex"), "hex"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        // The library's quantiser on the same pixels; the tool must write its colours in its
        // order.
        const std::vector<zendrix::ColorRef> chosen = zendrix::QuantiseColours(c.image, c.count);
        // No more colours than asked, so the grey entries from chosen.size() on can be checked.
        ASSERT_LE(chosen.size(), std::size_t(c.count));
        const std::vector<std::string> lines = HexLines(FileContents(Out("out.hex")));
        ASSERT_EQ(lines.size(), 256u);
        for (std::size_t i = 0; i < 256; ++i) {
            EXPECT_EQ(lines[i], i < chosen.size() ? Hex(chosen[i]) : Grey(static_cast<int>(i))) << " When i=" << i;
        }
        // Checked as a set: (10, 20, 30), (200, 0, 0) and (0, 90, 0), with nothing taken from the
        // transparent pixel.
        if (std::string(c.name) == "fewer colours than asked") {
            const std::set<std::string> firstThree(lines.begin(), lines.begin() + 3);
            EXPECT_EQ(firstThree, (std::set<std::string>{"0a141e", "c80000", "005a00"}));
        }
        // Sixteen asked of the gradient must give sixteen different colours, with no repeats.
        if (c.count == 16) {
            EXPECT_EQ(std::set<std::string>(lines.begin(), lines.begin() + 16).size(), 16u);
        }
    }
}

// The colours come darkest first (OKLab L), in the order "Make palette from image" gives them.
TEST_F(ArtTool, QuantizeGivesTheColoursDarkestFirst) {
    const std::string in = Put("photo.png", RgbaPng(zendrix::synthetic::Photo(48, 40, 9)));
    const Outcome run = Pal({"quantize", in, "12", Out("out.hex"), "hex"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = HexLines(FileContents(Out("out.hex")));
    ASSERT_EQ(lines.size(), 256u);
    // Starts below any OKLab L, so the first entry passes.
    float previous = -1;
    for (std::size_t i = 0; i < 12; ++i) {
        // Turns "rrggbb" back into the three bytes, the same split as LoadedEntries.
        const unsigned long v = std::stoul(lines[i], nullptr, 16);
        const float lightness = zendrix::ToOkLab(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                                                 static_cast<std::uint8_t>(v))
                                    .L;
        EXPECT_LE(previous, lightness) << " When i=" << i;
        previous = lightness;
    }
}

TEST_F(ArtTool, QuantizeSavesEachKindAsConvertDoes) {
    const std::string in = Put("photo.png", RgbPng(Gradient(16, 16)));
    // The fixed sizes follow from 256 entries. rgb24 holds 4 bytes each (1024) and bgr15 2 (512).
    // act holds 3 each plus 4 (772), and riff the 1024 plus 24 more (1048).
    const struct {
        const char* kind;
        std::string starts;
        std::size_t size;  // 0: any
    } cases[] = {
        {"jasc", "JASC-PAL\r\n0100\r\n256\r\n", 0},
        {"riff", "RIFF", 1048},
        {"rgb24", "", 1024},
        {"bgr15", "", 512},
        {"gpl", "GIMP Palette\n", 0},
        {"act", "", 772},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Every kind is written from the same 8 chosen colours, to a file with no extension.
        const Outcome run = Pal({"quantize", in, "8", Out("out"), c.kind});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string bytes = FileContents(Out("out"));
        EXPECT_TRUE(bytes.starts_with(c.starts));
        if (c.size != 0) {
            EXPECT_EQ(bytes.size(), c.size);
        }
        // Loaded back, entries 8 on are the grey start palette's.
        const Outcome dump = Pal({"dump", Out("out")});
        ASSERT_EQ(dump.status, 0) << dump.err;
        // bgr15 stores fewer bits a channel, so grey 8 is not expected back as written.
        if (std::string(c.kind) != "bgr15") {
            EXPECT_NE(dump.out.find("\n8 8 8 8 0\n"), std::string::npos);
        }
    }
    // A "-" as OUT sends the hex list to standard output, still 256 lines.
    const Outcome piped = Pal({"quantize", in, "8", "-", "hex"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(HexLines(piped.out).size(), 256u);
}

}  // namespace
