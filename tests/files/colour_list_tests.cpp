// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files/act_file.h"
#include "files/colour_list_file.h"
#include "files/file_commands.h"
#include "files/gpl_file.h"
#include "files/hex_file.h"
#include "files/memory_stream.h"
#include "files/safe_save.h"
#include "tests/files/palette_compare.h"
#include "tests/support/test_support.h"

namespace zendrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Written(FileKind kind, std::span<const ColorRef> colours, std::string_view name = {}) {
    MemoryStream stream;
    SaveColourList(stream, kind, colours, name);
    return stream.Bytes();
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

const std::array<ColorRef, 3> kThree = {MakeColorRef(255, 0, 7), MakeColorRef(9, 10, 100),
                                        MakeColorRef(0, 128, 255)};

// JASC lines end in CRLF with no line ending after the last colour. GIMP lines end in LF and carry
// the name passed in ("row 2") and a per-line Index label. Hex is six lower-case digits with zero
// padding, as in "090a64" for (9, 10, 100).
TEST(ColourListWriter, TextKindsWriteOnlyTheColoursGiven) {
    const struct {
        const char* name;
        FileKind kind;
        std::string expected;
    } cases[] = {
        {"JASC-PAL with its count line", FileKind::Jasc,
         "JASC-PAL\r\n0100\r\n3\r\n255 0 7\r\n9 10 100\r\n0 128 255"},
        {"GIMP palette", FileKind::Gpl,
         "GIMP Palette\nName: row 2\nColumns: 16\n#\n255   0   7\tIndex 0\n  9  10 100\tIndex 1\n  0 128 255\tIndex 2\n"},
        {"hex list", FileKind::Hex, "ff0007\n090a64\n0080ff\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(Written(c.kind, kThree, "row 2")), c.expected);
    }
    // The JASC count line follows the length of the list, so one colour gives "1" rather than 256.
    EXPECT_EQ(Text(Written(FileKind::Jasc, std::span(kThree).first(1))), "JASC-PAL\r\n0100\r\n1\r\n255 0 7");
}

// An ACT table is always kActSize bytes. The first 3 × count bytes are RGB triples and the rest of
// the 768 are zero. Then come a zero byte, the count, and two 0xFF bytes. For count 3, bytes 0 to
// 8 are 255 0 7 9 10 100 0 128 255.
TEST(ColourListWriter, PhotoshopTableHoldsTheColoursFirstAndTheirCount) {
    for (const std::size_t count : {std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(count);
        const Bytes bytes = Written(FileKind::Act, std::span(kThree).first(count));
        ASSERT_EQ(bytes.size(), kActSize);
        for (std::size_t i = 0; i < 768; ++i) {
            // i / 3 picks the colour and i % 3 the component. For example, i = 4 gives the green
            // of kThree[1], which is 10.
            const std::uint8_t expected = i < 3 * count ? std::array{RedOf(kThree[i / 3]), GreenOf(kThree[i / 3]),
                                                                     BlueOf(kThree[i / 3])}[i % 3]
                                                        : 0;
            ASSERT_EQ(bytes[i], expected) << " When i=" << i;
        }
        EXPECT_EQ(bytes[768], 0);
        EXPECT_EQ(bytes[769], count);
        EXPECT_EQ(bytes[770], 0xFF);
        EXPECT_EQ(bytes[771], 0xFF);
    }
}

// A list of all 256 entries is the whole palette, written byte for byte as before.
TEST(ColourListWriter, TwoHundredFiftySixColoursAreWhatSavingThePaletteWrites) {
    // The formulas wrap through the uint8_t cast, so the 256 entries differ from each other. For
    // example, entry 10 has red 10 × 37 + 11 = 381, which becomes 125.
    CPalette palette;
    std::array<ColorRef, kEntryCount> colours{};
    for (int i = 0; i < kEntryCount; ++i) {
        palette.m_red[i] = static_cast<std::uint8_t>(i * 37 + 11);
        palette.m_green[i] = static_cast<std::uint8_t>(i * 91 + 5);
        palette.m_blue[i] = static_cast<std::uint8_t>(255 - i);
        colours[static_cast<std::size_t>(i)] = palette.ColorOf(i);
    }
    // Each list kind given all 256 colours and the same name must produce exactly the bytes
    // SavePalette writes.
    for (const FileKind kind : kColourListKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        MemoryStream whole;
        SavePalette(whole, kind, palette, "all");
        EXPECT_EQ(Written(kind, colours, "all"), whole.Bytes());
    }
}

// Loading the file puts the colours into the first entries, without nodes, and leaves the others.
TEST(ColourListWriter, LoadingTakesTheListIntoTheFirstEntries) {
    for (const FileKind kind : kColourListKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        MemoryStream stream(Written(kind, kThree));
        // Every entry a node, so that no ramp recolours the entries the file leaves.
        CPalette loaded;
        loaded.m_node.fill(1);
        // Only entries 0 to 2 come from the file, and they lose their node flag. Entries 3 to 255
        // keep flag 1 and the colours a fresh CPalette has.
        ASSERT_EQ(LoadPalette(stream, stream.Size(), loaded).status, FileStatus::Ok);
        CPalette expected;
        expected.m_node.fill(1);
        for (int i = 0; i < 3; ++i) {
            expected.m_red[i] = RedOf(kThree[static_cast<std::size_t>(i)]);
            expected.m_green[i] = GreenOf(kThree[static_cast<std::size_t>(i)]);
            expected.m_blue[i] = BlueOf(kThree[static_cast<std::size_t>(i)]);
            expected.m_node[i] = 0;
        }
        EXPECT_TRUE(SameEntries(expected, loaded));
    }
}

TEST(ColourListWriter, OnlyTheListKindsHoldLists) {
    // The whole-palette kinds never hold a list, so a list can only be saved in one of
    // kColourListKinds.
    for (const FileKind kind : {FileKind::Rgb24, FileKind::Bgr15, FileKind::Riff}) EXPECT_FALSE(HoldsColourList(kind));
    for (const FileKind kind : kColourListKinds) EXPECT_TRUE(HoldsColourList(kind));
}

TEST(ColourListWriter, AFailedWriteRaises) {
    for (const FileKind kind : kColourListKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        MemoryStream stream;
        // The stream fails from byte 5 on. SaveColourList reports that failure by throwing
        // FileError, not through a status.
        stream.FailWriteAt(5);
        EXPECT_THROW(SaveColourList(stream, kind, kThree), FileError);
    }
}

TEST(ColourListFile, SavesTheListNamedByTheFileOrSaysWhyNot) {
    // The GIMP name comes from the file's stem: "row two.gpl" is named "row two". A folder that
    // does not exist is reported as a status and not thrown.
    const testing_support::TempFolder folder("zendrix-colour-list");
    const auto path = folder / "row two.gpl";
    ASSERT_EQ(SaveColourListFile(path, FileKind::Gpl, kThree).status, FileStatus::Ok);
    EXPECT_EQ(testing_support::FileContents(path), Text(Written(FileKind::Gpl, kThree, "row two")));

    EXPECT_EQ(SaveColourListFile(folder / "missing" / "x.hex", FileKind::Hex, kThree).status,
              FileStatus::CannotOpenForWriting);
}

TEST(HexListColours, EveryColourInOrderOrNothingForOtherText) {
    std::string many;
    for (int i = 0; i < 300; ++i) many += "0000" + std::string(i % 2 ? "ff" : "00") + "\n";
    const struct {
        const char* name;
        std::string text;
        std::optional<std::vector<ColorRef>> colours;
    } cases[] = {
        {"lines with comments and spaces", "; two\n  FF8000 \r\n\n#0a0b0c\n",
         std::vector{MakeColorRef(0xFF, 0x80, 0), MakeColorRef(10, 11, 12)}},
        {"alpha ignored, byte order mark", "\xEF\xBB\xBF" "80ff8000\n", std::vector{MakeColorRef(0xFF, 0x80, 0)}},
        {"one colour", "123456", std::vector{MakeColorRef(0x12, 0x34, 0x56)}},
        {"a word", "ff8000\nred\n", std::nullopt},
        {"only comments", "; nothing\n\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"short digits", "#fa0\n#fff\n", std::nullopt},
    };
    // Lines starting with ';' and blank lines are skipped. The '#' is optional and surrounding
    // blanks and CR are dropped. Eight digits drop the leading two, so "80ff8000" is ff8000. A
    // single line that is not six or eight hex digits, like "red" or "#fa0", or a text with no
    // colour at all, gives nullopt for the whole text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.text.data());
        EXPECT_EQ(HexListColours(std::span(bytes, c.text.size())), c.colours);
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(many.data());
    const auto colours = HexListColours(std::span(bytes, many.size()));
    ASSERT_TRUE(colours.has_value());
    ASSERT_EQ(colours->size(), 300u) << "more than 256 are all given";
    EXPECT_EQ((*colours)[299], MakeColorRef(0, 0, 0xFF));
}

}  // namespace
}  // namespace zendrix
