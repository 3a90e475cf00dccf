// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "art/image.h"
#include "art/subpalettes.h"
#include "art/tile_map.h"
#include "model/machine.h"
#include "tests/art/art_fixtures.h"
#include "tests/support/png_reader.h"
#include "tests/support/png_writer.h"
#include "tests/support/synthetic_images.h"
#include "tests/support/test_support.h"
#include "tests/tools/tool_fixture.h"

namespace {

namespace fs = std::filesystem;

using namespace zendrix;
using testing_support::FileContents;
using testing_support::PngPicture;
using testing_support::RgbaPng;
using testing_support::ToolTest;
using Outcome = testing_support::ToolRun;

// Returns the table's machine for a --machine word, so a test can work out in process what the
// tool should produce for that word.
const Machine& Named(const char* word) { return *MachineNamed(word); }

// A hex list of the palette's 256 colours: what the tests give and read back.
std::string HexList(const PaletteEntries& entries) {
    std::string text;
    // Six hex digits, a newline and the terminating zero need exactly 8 bytes.
    char line[8];
    for (int i = 0; i < kEntryCount; ++i) {
        // Each component is two lower-case hex digits, so (255, 0, 85) becomes "ff0055\n" and
        // every line is seven bytes long.
        std::snprintf(line, sizeof line, "%02x%02x%02x\n", RedOf(entries.ColorOf(i)), GreenOf(entries.ColorOf(i)),
                      BlueOf(entries.ColorOf(i)));
        text += line;
    }
    return text;
}

// Reads HexList's layout back by position: entry i is the six digits at offset i * 7. It therefore
// depends on every line being exactly seven bytes.
PaletteEntries FromHexList(const std::string& text) {
    PaletteEntries entries;
    // The i * 7 + 6 bound stops before any entry whose six digits would run past the text. Entries
    // beyond a short text keep whatever a fresh PaletteEntries holds.
    for (std::size_t i = 0; i < kEntryCount && i * 7 + 6 <= text.size(); ++i) {
        // "ff0055" gives v = 0xff0055, and the shifts and byte casts below split it into red 0xff,
        // green 0x00 and blue 0x55.
        const unsigned long v = std::stoul(text.substr(i * 7, 6), nullptr, 16);
        entries.m_red[i] = static_cast<std::uint8_t>(v >> 16);
        entries.m_green[i] = static_cast<std::uint8_t>(v >> 8);
        entries.m_blue[i] = static_cast<std::uint8_t>(v);
    }
    return entries;
}

// Fixture for the commands that take --machine. Usage captures the --help text, so a usage error
// can be compared with it whole.
class MachineTool : public ToolTest {
protected:
    MachineTool() : ToolTest("zendrix-pal-machine") {}

    std::string Usage() const { return Pal({"--help"}).out; }
    // A usage error is status 2 with nothing on standard output. Standard error holds the prefixed
    // message, a newline, then the whole usage text.
    void ExpectUsageError(const std::vector<std::string>& words, const std::string& what) const {
        SCOPED_TRACE(what);
        const Outcome run = Pal(words);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "zendrix-pal: " + what + "\n" + Usage());
    }
};

TEST_F(MachineTool, MachinesListsTheTable) {
    const Outcome run = Pal({"--machines"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::vector<std::string> lines;
    // Splits the output at each newline. Text after the last newline is dropped, so an
    // unterminated final line would make the count check fail.
    for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(run.out.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), Machines().size());
    // Lines follow the table's order, each starting with the machine's word and a space.
    for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_TRUE(lines[k].starts_with(Machines()[k].word + " ")) << lines[k];
    // The words are padded so every description starts in the same column.
    EXPECT_EQ(lines[0], "24-bit         every colour");
    EXPECT_EQ(lines[6], "gba            Game Boy Advance: 15-bit: 5 bits a component; sub-palettes 16 x 16, colour 0 "
                        "transparent in each");
    EXPECT_EQ(lines[12], "nes            NES: 64 fixed colours; sub-palettes 4 x 4 background + 4 x 4 sprite, colour 0 "
                         "the backdrop in each");
    EXPECT_EQ(lines.back(), "pico-8         PICO-8: 16 fixed colours");
    // --machines takes nothing after it.
    ExpectUsageError({"--machines", "gba"}, "too many arguments");
}

// Each entry the machine's nearest colour, as SnapPalette gives it; on the NES entry 0's colour
// in every colour 0 too.
TEST_F(MachineTool, SnapToAMachine) {
    // Only five lines are given, so the remaining entries come from the start palette the tool
    // loads into.
    const std::string in = Put("in.hex", "e6285a\nffffff\n040404\n7c7c7c\n102030\n");
    CPalette loaded;
    const ColorRef given[] = {MakeColorRef(0xe6, 0x28, 0x5a), MakeColorRef(0xff, 0xff, 0xff), MakeColorRef(4, 4, 4),
                              MakeColorRef(0x7c, 0x7c, 0x7c), MakeColorRef(0x10, 0x20, 0x30)};
    // The comma operator runs both calls for each i, building in process the same palette the tool
    // reads from the five-line file.
    for (std::uint8_t i = 0; i < 5; ++i) loaded.SelectEntry(i), loaded.SetSelectedColor(given[i]);
    for (const char* machine : {"gba", "6-bit", "nes", "game-boy", "24-bit"}) {
        SCOPED_TRACE(machine);
        const Outcome run = Pal({"snap", in, m_folder / "out.hex", "hex", "--machine", machine});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        // Snaps a copy so that each machine starts again from the loaded colours.
        CPalette expected = loaded;
        SnapPalette(expected, Named(machine));
        const std::string out = FileContents(m_folder / "out.hex");
        EXPECT_EQ(out, HexList(expected));
        // A count of zero means no written entry lies outside what the machine holds.
        EXPECT_EQ(UnheldEntries(FromHexList(out), Named(machine)).count(), 0u);
    }
    // Spot checks of what SnapPalette gives.
    ASSERT_EQ(Pal({"snap", in, m_folder / "six.hex", "hex", "--machine", "6-bit"}).status, 0);
    // The first three lines of the 6-bit result: e6285a becomes ff0055 (0xe6 to ff, 0x28 to 00,
    // 0x5a to 55), white stays, and 040404 becomes black.
    EXPECT_EQ(FileContents(m_folder / "six.hex").substr(0, 21), "ff0055\nffffff\n000000\n");
    ASSERT_EQ(Pal({"snap", in, m_folder / "nes.hex", "hex", "--machine", "nes"}).status, 0);
    const std::string nes = FileContents(m_folder / "nes.hex");
    // Entries 4, 8 and 28 start sub-palettes of four. Each line is seven bytes, so entry e starts
    // at e * 7, and each must repeat entry 0's colour.
    for (int e : {4, 8, 28}) EXPECT_EQ(nes.substr(std::size_t(e) * 7, 6), nes.substr(0, 6)) << " When e=" << e;
    // Entry 3, 7c7c7c, comes back unchanged.
    EXPECT_EQ(nes.substr(3 * 7, 6), "7c7c7c");
}

TEST_F(MachineTool, BadMachineWordsAreBadUsage) {
    ExpectUsageError({"snap", "in", "out", "hex", "--machine", "genesis"},
                     "unknown machine \"genesis\" (zendrix-pal --machines lists them)");
    ExpectUsageError({"snap", "in", "out", "hex", "--machine"}, "missing the machine after --machine");
    ExpectUsageError({"snap", "in", "out", "hex", "--machine", "gba", "--machine", "nes"}, "--machine given twice");
    ExpectUsageError({"snap", "in", "out", "hex", "--machine", "gba", "--depth", "15"},
                     "--depth and --machine cannot both be given");
    // Machine words are matched case for case, so "NES" is unknown even though "nes" is listed.
    ExpectUsageError({"quantize", "in.png", "4", "out", "hex", "--machine", "NES"},
                     "unknown machine \"NES\" (zendrix-pal --machines lists them)");
    // An empty word is quoted as it stands, as "".
    ExpectUsageError({"remap", "in.png", "p.pal", "out.png", "--machine", ""},
                     "unknown machine \"\" (zendrix-pal --machines lists them)");
    // An --entries choice that leaves only transparent colour 0s is refused as usage, not run.
    ExpectUsageError({"map", "p.pal", "in.png", "out.png", "--machine", "gba", "--entries", "16"},
                     "--entries names only colours 0, which show nothing on Game Boy Advance");
}

// map on a machine: the palette snapped to it, and no visible pixel on a colour 0 that shows
// nothing, however near its colour is.
TEST_F(MachineTool, MapOnAMachine) {
    // Every other entry keeps the start palette's colour.
    PaletteEntries entries = CPalette();
    entries.m_red[0] = 200;  // colour 0 of sub-palette 0: exactly the pixels' colour, but transparent
    entries.m_green[0] = 16;
    entries.m_blue[0] = 40;
    entries.m_red[17] = 203;  // colour 1 of sub-palette 1: 15 bits hold 200, 16, 40
    entries.m_green[17] = 18;
    entries.m_blue[17] = 41;
    const std::string palette = Put("p.hex", HexList(entries));
    // A 2 × 1 image: one opaque pixel of exactly entry 0's colour, and one fully transparent
    // pixel.
    const std::string image = Put("in.png", RgbaPng({2, 1, {{200, 16, 40, 255}, {1, 2, 3, 0}}}));
    const Outcome run = Pal({"map", palette, image, m_folder / "out.png", "--machine", "gba"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto back = testing_support::ReadPngBack(FileContents(m_folder / "out.png"));
    ASSERT_TRUE(back.ok);
    // The opaque pixel avoids the exact but invisible entry 0 and takes entry 17, which snaps to
    // the same colour.
    EXPECT_EQ(back.indices[0], 17);
    EXPECT_EQ(back.indices[1], 0);  // the lowest entry no visible pixel takes, made transparent
    EXPECT_EQ(back.table[17], (Rgba{200, 16, 40, 255}));  // snapped
    // Entry 0 is written with alpha 0, so the transparent pixel stays transparent.
    EXPECT_EQ(back.table[0].alpha, 0);
}

TEST_F(MachineTool, QuantizeMakesColoursTheMachineShows) {
    const std::string image = Put("photo.png", RgbaPng(synthetic::Photo(48, 32, 2)));
    for (const char* machine : {"nes", "mega-drive", "c64"}) {
        SCOPED_TRACE(machine);
        // Asks for 8 colours, which fill entries 0 to 7 only.
        const Outcome run = Pal({"quantize", image, "8", m_folder / "out.hex", "hex", "--machine", machine});
        ASSERT_EQ(run.status, 0) << run.err;
        const PaletteEntries out = FromHexList(FileContents(m_folder / "out.hex"));
        // Each made colour must be one the machine can show.
        for (int i = 0; i < 8; ++i) EXPECT_TRUE(Named(machine).colours.Holds(out.ColorOf(i))) << " When i=" << i;
        EXPECT_EQ(out.ColorOf(8), MakeColorRef(8, 8, 8));  // the start palette's from N on
    }
}

// remap on a machine: the palette snapped, and no opaque pixel moved to a colour 0 that shows
// nothing.
TEST_F(MachineTool, RemapOnAMachine) {
    PngPicture indexed;
    indexed.width = 2;
    // Height is left as PngPicture sets it; the two samples make one row of two pixels.
    indexed.palette = {{200, 16, 40}, {9, 9, 9}};
    indexed.samples = {0, 1};
    const std::vector<std::uint8_t> bytes = testing_support::EncodePng(indexed);
    const std::string image = Put("sprite.png", std::string(bytes.begin(), bytes.end()));
    PaletteEntries entries = CPalette();
    // Entry 16 begins the second sub-palette of sixteen, and it matches pixel 0 exactly.
    entries.m_red[16] = 200, entries.m_green[16] = 16, entries.m_blue[16] = 40;  // a colour 0: shows nothing
    // Entry 33 is colour 1 of the third sub-palette. Pixel 0 must reach it instead of the
    // invisible exact match.
    entries.m_red[33] = 205, entries.m_green[33] = 20, entries.m_blue[33] = 44;
    const std::string palette = Put("p.hex", HexList(entries));
    const Outcome run = Pal({"remap", image, palette, m_folder / "out.png", "--machine", "gba"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto back = testing_support::ReadPngBack(FileContents(m_folder / "out.png"));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.indices[0], 33);
    // 205, 20, 44 snaps to 208, 24, 48.
    EXPECT_EQ(back.table[33], (Rgba{208, 24, 48, 255}));  // snapped to 15 bits
    // After snapping, entries 4 to 11 hold the same grey, and the pixel takes the lowest of them.
    EXPECT_EQ(back.indices[1], 4);  // grey 9's nearest, 8: the greys 4 to 11 all snap to it
}

// tiles writes what TileMapper gives for the palette snapped to the machine: every index
// sub-palette × size + colour, each colour 0 that shows nothing transparent in the table.
TEST_F(MachineTool, TilesMapsAsTheMachineShowsIt) {
    RgbaImage art = synthetic::TiledScene(40, 24, 4);
    // One transparent pixel, so the transparent path through the mapping is exercised too.
    art.pixels[5].alpha = 0;
    const std::string image = Put("scene.png", RgbaPng(art));
    // Each case pairs the command-line options with the tile size and dither they should parse to.
    // The first case has no options, so it checks the defaults of 8 × 8 and no dither.
    const struct {
        const char* machine;
        std::vector<std::string> options;
        TileSize tile;
        Dither dither;
    } cases[] = {
        {"gba", {}, {8, 8}, Dither::None},
        {"gba", {"--tile", "16x8", "--dither", "fs"}, {16, 8}, Dither::FloydSteinberg},
        {"nes", {"--dither", "ordered4"}, {8, 8}, Dither::Ordered4},
        {"mega-drive", {"--tile", "3x5"}, {3, 5}, Dither::None},
    };
    // One start palette is shared by every case.
    const PaletteEntries start = test::RandomPalette(8);
    const std::string palette = Put("p.hex", HexList(start));
    for (const auto& c : cases) {
        // The option count tells the two gba cases apart in a failure.
        SCOPED_TRACE(std::string(c.machine) + " " + std::to_string(c.options.size()));
        std::vector<std::string> words = {"tiles", palette, image, m_folder / "out.png", "--machine", c.machine};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const Outcome run = Pal(words);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        const auto back = testing_support::ReadPngBack(FileContents(m_folder / "out.png"));
        ASSERT_TRUE(back.ok);

        const Machine& machine = Named(c.machine);
        // Rebuilds in process what the tool should have done: snap the start palette to the
        // machine, then map every tile with it.
        CPalette snapped;
        snapped.SetEntries(start);
        SnapPalette(snapped, machine);
        TileMapper mapper(art, machine, c.tile, c.dither);
        mapper.SetPalette(snapped.Entries());
        mapper.MapAll();
        EXPECT_EQ(back.indices, mapper.Result().indices);
        // TiledWithPalette gives the expected table, including alpha 0 for colour 0s the machine
        // does not show.
        const IndexedImage expected = TiledWithPalette(mapper.Result(), snapped.Entries(), machine);
        // Compares entry by entry, so a failure names the entry that differs.
        for (std::size_t e = 0; e < back.table.size(); ++e) EXPECT_EQ(back.table[e], expected.table[e]) << " When e=" << e;
    }
}

TEST_F(MachineTool, TilesBadUsage) {
    ExpectUsageError({"tiles", "p.pal", "in.png", "out.png"}, "missing --machine");
    // With OUT.png absent, "--machine" and its word are options, and OUT.png is reported missing.
    ExpectUsageError({"tiles", "p.pal", "in.png", "--machine", "gba"}, "missing OUT.png");
    // tiles needs a machine with sub-palettes; a plain colour depth such as 15-bit is refused.
    ExpectUsageError({"tiles", "p.pal", "in.png", "out.png", "--machine", "15-bit"}, "the machine \"15-bit\" has no sub-palettes");
    // Standard input can feed only one of the two files.
    ExpectUsageError({"tiles", "-", "-", "out.png", "--machine", "gba"}, "PALETTE and IMAGE cannot both be standard input");
    // Each size here is refused: zero or over 64 on either side, a missing side, a third side, a
    // letter, a sign, or nothing at all.
    for (const char* tile : {"0x8", "65x8", "8x65", "8", "8x", "x8", "8x8x8", "ax8", "+8x8", ""}) {
        ExpectUsageError({"tiles", "p.pal", "in.png", "out.png", "--machine", "gba", "--tile", tile},
                         "--tile takes WxH, each 1 to 64, not \"" + std::string(tile) + "\"");
    }
    ExpectUsageError({"tiles", "p.pal", "in.png", "out.png", "--machine", "gba", "--tile", "8x8", "--tile", "8x8"},
                     "--tile given twice");
    ExpectUsageError({"tiles", "p.pal", "in.png", "out.png", "--machine", "gba", "--tile"}, "missing the size after --tile");
    ExpectUsageError({"tiles", "p.pal", "in.png", "out.png", "--machine", "gba", "--dither", "floyd"},
                     "--dither takes none, ordered4, ordered8 or fs, not \"floyd\"");
    // An extra positional word before the options is too many arguments.
    ExpectUsageError({"tiles", "p.pal", "in.png", "out.png", "x", "--machine", "gba"}, "too many arguments");
}

TEST_F(MachineTool, TilesNamesTheFileThatFailed) {
    const std::string palette = Put("p.hex", "000000\n");
    const std::string missing = m_folder / "missing.png";
    const Outcome run = Pal({"tiles", palette, missing, m_folder / "out.png", "--machine", "gba"});
    // Failures of the run itself are status 1; usage errors are status 2.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zendrix-pal: " + missing + ": Unable to open file for reading: No such file or directory\n");
    // A failed run leaves no output file behind.
    EXPECT_FALSE(fs::exists(m_folder / "out.png"));
}

// subpalettes saves what MakeSubPalettes makes in the grey start palette.
TEST_F(MachineTool, SubpalettesSavesWhatMakeSubPalettesMakes) {
    const RgbaImage art = synthetic::TiledScene(48, 32, 6);
    const std::string image = Put("scene.png", RgbaPng(art));
    // Each case gives a machine, a sub-palette count, options, and the tile size those options
    // should give.
    const struct {
        const char* machine;
        int count;
        std::vector<std::string> options;
        TileSize tile;
    } cases[] = {
        {"gba", 3, {}, {8, 8}},
        {"nes", 4, {"--tile", "16x16"}, {16, 16}},
        {"mega-drive", 4, {}, {8, 8}},
        {"gbc", 16, {"--tile", "8x16"}, {8, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        std::vector<std::string> words = {"subpalettes", image, std::to_string(c.count), m_folder / "out.hex", "hex",
                                          "--machine", c.machine};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const Outcome run = Pal(words);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        // chosen holds 0 to count - 1 through iota, so for a count of 3 it is {0, 1, 2}.
        std::vector<int> chosen(std::size_t(c.count), 0);
        std::iota(chosen.begin(), chosen.end(), 0);
        // Starts from a fresh grey CPalette, as the tool does.
        const MadeSubPalettes made = MakeSubPalettes(art, Named(c.machine), c.tile, chosen, CPalette());
        // The whole table must match, including the grey entries the sub-palettes leave alone.
        EXPECT_EQ(FromHexList(FileContents(m_folder / "out.hex")), made.entries);
    }
}

TEST_F(MachineTool, SubpalettesBadUsageAndFailures) {
    // The --machine check comes before KIND, so "riff" here is only OUT's neighbour.
    ExpectUsageError({"subpalettes", "in.png", "4", "out.pal", "riff"}, "missing --machine");
    ExpectUsageError({"subpalettes", "in.png", "4", "out.pal", "--machine", "gba"}, "missing KIND");
    ExpectUsageError({"subpalettes", "in.png", "4", "out.pal", "pcx", "--machine", "gba"}, "unknown kind \"pcx\"");
    // The upper bound depends on the machine: 4 on mega-drive and 16 on gba.
    ExpectUsageError({"subpalettes", "in.png", "5", "out.pal", "riff", "--machine", "mega-drive"},
                     "N is a number of sub-palettes from 1 to 4, not \"5\"");
    ExpectUsageError({"subpalettes", "in.png", "0", "out.pal", "riff", "--machine", "gba"},
                     "N is a number of sub-palettes from 1 to 16, not \"0\"");
    ExpectUsageError({"subpalettes", "in.png", "4", "out.pal", "riff", "--machine", "c64"}, "the machine \"c64\" has no sub-palettes");
    // subpalettes takes no --dither, so the option counts as extra arguments.
    ExpectUsageError({"subpalettes", "in.png", "4", "out.pal", "riff", "--machine", "gba", "--dither", "fs"}, "too many arguments");

    // A 2 × 2 image whose four pixels all have alpha 0.
    const std::string clear = Put("clear.png", RgbaPng({2, 2, std::vector<Rgba>(4, Rgba{1, 2, 3, 0})}));
    const Outcome run = Pal({"subpalettes", clear, "2", m_folder / "out.pal", "riff", "--machine", "gba"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zendrix-pal: " + clear + ": no pixel shows, so there are no colours to take\n");
    EXPECT_FALSE(fs::exists(m_folder / "out.pal"));
}

}  // namespace
