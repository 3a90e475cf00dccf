// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "files/image_file.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_support.h"
#include "tests/tools/tool_fixture.h"

namespace zendrix {
namespace {

namespace fs = std::filesystem;

using testing_support::EncodePng;
using testing_support::PngPicture;
using testing_support::ToolTest;
using Outcome = testing_support::ToolRun;

// Each test gets its own temporary folder, named from the prefix given to ToolTest, and Pal runs
// the real tool inside it.
class RemapTool : public ToolTest {
protected:
    RemapTool() : ToolTest("zendrix-pal-remap") {}
};

// Five pixels: a red, a near white, a transparent white, a green and an index past the
// table's end; the palette: black, white, red, blue, a green twice, the rest grey.
TEST_F(RemapTool, EachPixelTakesTheNearestEntryAndThePaletteBecomesTheTable) {
    PngPicture picture;
    picture.width = 5;
    picture.palette = {{220, 10, 0}, {250, 250, 245}, {0, 190, 10}, {255, 255, 255}};
    picture.alphas = {255, 255, 255, 0};
    // Sample 9 points past the four-entry table. Alpha 0 on entry 3 makes the white at index 3
    // transparent.
    picture.samples = {0, 1, 3, 2, 9};
    const fs::path image = Put("art.png", EncodePng(picture));
    // The palette is hex text, one rrggbb colour per line. Entries 4 and 5 are the same green, to
    // test tie-breaking, and the grey loop fills the table out to 256 lines.
    std::string palette = "000000\nffffff\nff0000\n0000ff\n00c800\n00c800\n";
    for (int i = 6; i < 256; ++i) palette += "808080\n";
    const fs::path hex = Put("game.hex", palette);

    // Arguments are remap, IMAGE, PALETTE, OUT. A successful run prints nothing on either stream.
    const Outcome run = Pal({"remap", image, hex, m_folder / "out.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    ImageFile out;
    ASSERT_EQ(ReadImageFile(m_folder / "out.png", out).status, FileStatus::Ok);
    const auto* indexed = std::get_if<IndexedImage>(&out.image);
    ASSERT_NE(indexed, nullptr);
    // The transparent pixel keeps its index; the green goes to the lower of two equal entries; the
    // index past the table was opaque black.
    EXPECT_EQ(indexed->indices, (std::vector<std::uint8_t>{2, 1, 3, 4, 0}));
    // Only the first five entries are checked, so this guard keeps the indexing below in range.
    ASSERT_GE(indexed->table.size(), 5u);
    EXPECT_EQ(indexed->table[0], (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(indexed->table[1], (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(indexed->table[2], (Rgba{255, 0, 0, 255}));
    // The blue comes from the palette file and the alpha 0 from image entry 3, so the pixel that
    // kept index 3 stays transparent.
    EXPECT_EQ(indexed->table[3], (Rgba{0, 0, 255, 0})) << "entry 3 keeps the image's transparency";
    EXPECT_EQ(indexed->table[4], (Rgba{0, 200, 0, 255}));
}

// Each pixel's colour and alpha, as the image's own table gives them.
std::vector<Rgba> PixelColours(const IndexedImage& image) {
    std::vector<Rgba> colours;
    // at() throws if an index is past the table, so a bad index fails the test instead of reading
    // past the end.
    for (const std::uint8_t index : image.indices) colours.push_back(image.table.at(index));
    return colours;
}

// An icon with partly transparent pixels, one colour twice with two alphas and a transparent
// entry 0, remapped to its own table arranged by sort, reverse and swap: every pixel keeps its
// colour and its alpha, and the table written says so.
TEST_F(RemapTool, AfterAnArrangementEveryPixelKeepsItsColourAndAlpha) {
    PngPicture picture;
    picture.width = 4;
    picture.height = 2;
    // Entries 1 and 2 share the colour (30,60,90) with alphas 255 and 128. Entry 0 is a magenta
    // with alpha 0. Rows are 0,1,2,3 and 4,5,2,0.
    picture.palette = {{255, 0, 255}, {30, 60, 90}, {30, 60, 90}, {200, 10, 10}, {250, 250, 250}, {0, 0, 0}};
    picture.alphas = {0, 255, 128, 64, 255, 200};
    picture.samples = {0, 1, 2, 3, 4, 5, 2, 0};
    const fs::path icon = Put("icon.png", EncodePng(picture));
    ImageFile original;
    ASSERT_EQ(ReadImageFile(icon, original).status, FileStatus::Ok);
    // The reference is each pixel's RGBA before any arrangement or remap.
    const std::vector<Rgba> look = PixelColours(std::get<IndexedImage>(original.image));

    // Each arrangement writes the icon's own table to arranged.pal in the riff format. The icon is
    // then remapped onto that table.
    for (const std::vector<std::string>& arrange :
         {std::vector<std::string>{"sort", "--by", "lightness"}, std::vector<std::string>{"sort", "--by", "hue"},
          std::vector<std::string>{"reverse"}, std::vector<std::string>{"swap", "0-2", "3-5"}}) {
        // The trace label is the command plus its third word, if any. For example, "sort
        // lightness", "reverse" or "swap 3-5".
        SCOPED_TRACE(arrange[0] + (arrange.size() > 2 ? " " + arrange[2] : std::string()));
        std::vector<std::string> words = {arrange[0], icon, m_folder / "arranged.pal", "riff"};
        // Command options follow the format word, giving for example sort icon.png arranged.pal
        // riff --by hue.
        words.insert(words.end(), arrange.begin() + 1, arrange.end());
        ASSERT_EQ(Pal(words).status, 0);
        const Outcome run = Pal({"remap", icon, m_folder / "arranged.pal", m_folder / "out.png"});
        ASSERT_EQ(run.status, 0) << run.err;
        ImageFile out;
        ASSERT_EQ(ReadImageFile(m_folder / "out.png", out).status, FileStatus::Ok);
        // For this to match, the two (30,60,90) pixels must land on entries that keep their
        // distinct alphas after the table is reordered.
        EXPECT_EQ(PixelColours(std::get<IndexedImage>(out.image)), look);
    }
}

TEST_F(RemapTool, WhatCannotBeRemappedSaysWhyAndWritesNothing) {
    PngPicture rgb;
    rgb.colourType = PNG_COLOR_TYPE_RGB;
    rgb.samples = {1, 2, 3};
    const std::string photo = Put("photo.png", EncodePng(rgb));
    PngPicture indexed;
    indexed.palette = {{1, 2, 3}};
    indexed.samples = {0};
    const std::string art = Put("art.png", EncodePng(indexed));
    const std::string hex = Put("p.hex", "000000\n");
    const std::string odd = Put("odd.pal", "12345");
    const std::string missing = m_folder / "missing.png";
    const std::string noFolder = m_folder / "no" / "out.png";
    const std::string out = m_folder / "out.png";
    // Each case pairs the arguments with the message the tool prints after its "zendrix-pal: "
    // prefix.
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"remap", photo, hex, out}, photo + ": The image has no colour table"},
        {{"remap", missing, hex, out}, missing + ": Unable to open file for reading: No such file or directory"},
        {{"remap", art, odd, out}, odd + ": Unknown palette file format"},
        {{"remap", art, hex, noFolder}, noFolder + ": Unable to open file for writing: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome run = Pal(c.words);
        // File and content errors exit with 1 and leave standard output empty.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "zendrix-pal: " + c.message + "\n");
    }
    // The first three cases name out.png as the target, so its absence shows that a failed run
    // writes nothing.
    EXPECT_FALSE(fs::exists(out));

    // The --help text on standard output is the usage expected after every argument error.
    const std::string usage = Pal({"--help"}).out;
    for (const auto& [words, what] : {std::pair{std::vector<std::string>{"remap"}, "missing IMAGE"},
                                      std::pair{std::vector<std::string>{"remap", "a"}, "missing PALETTE"},
                                      std::pair{std::vector<std::string>{"remap", "a", "b"}, "missing OUT.png"},
                                      std::pair{std::vector<std::string>{"remap", "a", "b", "c", "d"},
                                                "too many arguments"}}) {
        SCOPED_TRACE(what);
        const Outcome run = Pal(words);
        // Argument errors exit with 2, not 1, and the usage follows the message.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "zendrix-pal: " + std::string(what) + "\n" + usage);
    }
}

}  // namespace
}  // namespace zendrix
