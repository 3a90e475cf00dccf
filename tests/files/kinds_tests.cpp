// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "files/byte_reading.h"
#include "files/file_commands.h"
#include "files/file_kinds.h"
#include "files/memory_stream.h"
#include "files/recognise.h"
#include "tests/files/image_fixtures.h"
#include "tests/files/palette_compare.h"
#include "tests/support/test_support.h"

namespace zendrix {
namespace {

using namespace fixtures;
using Bytes = std::vector<std::uint8_t>;

// One colour as three ints, so the builders below can hold values outside 0..255 before casting
// them to bytes.
struct Colour {
    int red, green, blue;
};

// Copies the characters of `text` byte for byte, with no terminator added, so the stated size is
// exactly the text's length.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Turns a fixed byte array from the fixtures into the Bytes vector that MemoryStream and
// LoadPaletteBytes take.
template <std::size_t N>
Bytes Of(const std::array<std::uint8_t, N>& bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

// Nodes at 200 and 255 with a hand colour between them, and a flag byte of 9 at 150: a load
// of fewer colours keeps them, and the recalculation after it shows at entry 220.
CPalette Start() {
    CPalette p;
    // Entries 200 and 255 are nodes. A load of at most 200 colours leaves them in place, so the
    // recalculation in Expected has a ramp to rebuild between them.
    p.m_node[200] = p.m_node[255] = 1;
    p.m_node[150] = 9;
    p.m_red[220] = 1;
    // Every load test checks that this selection survives, whatever the status.
    p.SelectEntry(42);
    return p;
}

// What a load of `colours` must give: they go to the first entries with flag 0, the rest keep
// theirs, then the ramps are recalculated.
CPalette Expected(const std::vector<Colour>& colours) {
    // Starts from the same palette the load starts from, so the entries the file does not cover
    // keep Start's colours and flags.
    CPalette p = Start();
    // Stops at kEntryCount, so a case listing 300 colours expects only the first 256 to be
    // written.
    for (std::size_t i = 0; i < colours.size() && i < kEntryCount; ++i) {
        p.m_red[i] = static_cast<std::uint8_t>(colours[i].red);
        p.m_green[i] = static_cast<std::uint8_t>(colours[i].green);
        p.m_blue[i] = static_cast<std::uint8_t>(colours[i].blue);
        p.m_node[i] = 0;
    }
    // Recalculating after clearing the flags is what changes entry 220, which lies between the
    // nodes at 200 and 255. A load that skipped the recalculation would fail SameEntries there.
    p.RecalcRamps();
    return p;
}

// (i, 255 - i, i * 7) for i below `count`.
std::vector<Colour> Series(int count) {
    std::vector<Colour> colours;
    // Each component is reduced modulo 256 so that counts over 256 still give valid bytes. For
    // example, i = 40 gives (40, 215, 24), because 280 % 256 = 24.
    for (int i = 0; i < count; ++i) colours.push_back({i % 256, 255 - i % 256, i * 7 % 256});
    return colours;
}

std::string GimpLines(const std::vector<Colour>& colours) {
    std::string text;
    for (const Colour& c : colours) {
        // Each line has the form "r g b<TAB>name<LF>". The trailing name exercises the reader's
        // skipping of text after the third number.
        text += std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue) + "\tname\n";
    }
    return text;
}

std::string HexLines(const std::vector<Colour>& colours) {
    std::string text;
    // Eight bytes hold six hex digits, the LF and the terminating NUL. This holds only while every
    // component is below 256.
    char line[8];
    for (const Colour& c : colours) {
        // The middle component is written in lower case and the others in upper case, so every hex
        // test mixes both cases.
        std::snprintf(line, sizeof line, "%02X%02x%02X\n", c.red, c.green, c.blue);
        text += line;
    }
    return text;
}

// 772 bytes: the table of `colours`, zeros after it, then the count and transparent index.
Bytes ActTable(const std::vector<Colour>& colours, int storedCount) {
    // 768 bytes hold 256 RGB triples. Bytes 768..771 follow, and entries past `colours` stay zero.
    Bytes bytes(772, 0);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        bytes[3 * i] = static_cast<std::uint8_t>(colours[i].red);
        bytes[3 * i + 1] = static_cast<std::uint8_t>(colours[i].green);
        bytes[3 * i + 2] = static_cast<std::uint8_t>(colours[i].blue);
    }
    // The stored count is big-endian. For example, 300 becomes 0x01 0x2C and 0xFFFF becomes 0xFF
    // 0xFF.
    bytes[768] = static_cast<std::uint8_t>(storedCount >> 8);
    bytes[769] = static_cast<std::uint8_t>(storedCount & 0xFF);
    // The transparent index is fixed at 5 and plays no part in the expected colours.
    bytes[770] = 0x00;
    bytes[771] = 0x05;
    return bytes;
}

std::vector<Colour> Padded(std::vector<Colour> colours, int count) {
    // Pads the list with black up to `count`. This matches an ACT table whose count makes the
    // loader take all 256 entries, including the zero-filled ones.
    colours.resize(static_cast<std::size_t>(count), Colour{0, 0, 0});
    return colours;
}

// A short RIFF palette of `colours` with flag bytes `flag(i)`.
Bytes ShortRiff(const std::vector<Colour>& colours, int (*flag)(int)) {
    // The layout is "RIFF", a little-endian size of 16 + 4n, "PAL data", a chunk size of 4 + 4n,
    // the version bytes 00 03, a little-endian count, then n RGB-plus-flag quads. The total is 24
    // + 4n bytes.
    const std::uint32_t count = static_cast<std::uint32_t>(colours.size());
    Bytes bytes = Text("RIFF");
    // This single-element loop only reuses the little-endian writer for the RIFF size field.
    for (std::uint32_t v : {16 + 4 * count}) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    for (char c : std::string("PAL data")) bytes.push_back(static_cast<std::uint8_t>(c));
    // Writes the chunk size, 4 + 4n, as 4 little-endian bytes at offsets 16..19, so the version
    // begins at offset 20.
    for (std::uint32_t v : {4 + 4 * count}) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    // Only the low 16 bits of the count are stored. This is enough for the counts used here, which
    // are at most 255.
    bytes.insert(bytes.end(), {0x00, 0x03, static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8)});
    // The fourth byte of each entry is the flag that the load is expected to place in m_node.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(colours[i].red), static_cast<std::uint8_t>(colours[i].green),
                                   static_cast<std::uint8_t>(colours[i].blue), static_cast<std::uint8_t>(flag(static_cast<int>(i)))});
    }
    return bytes;
}

// Gives every entry the flag 0, so a load treats no entry as a node.
int NoFlags(int) { return 0; }
// Entries 0 and 5 get flag 1 and entry 3 gets flag 2. ShortRiffKeepsItsFlagBytes relies on this
// pattern.
int SomeFlags(int i) { return i == 0 ? 1 : i == 3 ? 2 : i == 5 ? 1 : 0; }

// A BMP with a 40-byte header and a table of `colours` at `bits` per pixel, `used` colours
// stated (0: all 2^bits).
Bytes InfoBmp(int bits, std::uint32_t used, const std::vector<Colour>& colours) {
    Bytes bytes = Text("BM");
    // Appends `v` little-endian in `size` bytes, the byte order BMP fields use.
    const auto put = [&](std::uint32_t v, int size) {
        for (int k = 0; k < size; ++k) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    // 14 file-header bytes, 40 info-header bytes, 4 per table entry, then 4 bytes of pixels. For 3
    // colours this is 14 + 40 + 12 + 4 = 70.
    const std::uint32_t total = 14 + 40 + 4 * static_cast<std::uint32_t>(colours.size()) + 4;
    put(total, 4);
    put(0, 4);
    // The pixel offset points at the last 4 bytes. Cutting those bytes, or keeping just one of
    // them, is what separates the two truncated-BMP cases.
    put(total - 4, 4);
    // Header size 40, then width 1 and height 1.
    for (std::uint32_t v : {40u, 1u, 1u}) put(v, 4);
    put(1, 2);
    put(static_cast<std::uint32_t>(bits), 2);
    // Compression 0, image size 4, two resolutions of 2835, the stated colour count, and 0
    // important colours.
    for (std::uint32_t v : {0u, 4u, 2835u, 2835u, used, 0u}) put(v, 4);
    // Table entries are stored blue, green, red, then a zero byte, the reverse of the other
    // builders' order.
    for (const Colour& c : colours) {
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c.blue), static_cast<std::uint8_t>(c.green),
                                   static_cast<std::uint8_t>(c.red), 0});
    }
    // The single row of pixel data, which the image loader is expected not to need.
    put(0, 4);
    return bytes;
}

// One load scenario. On a non-Ok status `colours` is ignored and the palette must equal Start().
struct KindCase {
    std::string name;
    Bytes bytes;
    FileStatus status;
    std::vector<Colour> colours;  // what an Ok load puts into the first entries
};

std::vector<KindCase> GimpCases() {
    // Three colours after the header, then a comment line pads the text to exactly 1,024 bytes.
    // The padding is "#", 1024 − size − 2 dashes and an LF, so the length equals the size the RGB
    // 24 rule matches, and the case shows the text rule wins.
    std::string exactly1024 = "GIMP Palette\nName: padded\n" + GimpLines(Series(3));
    exactly1024 += "#" + std::string(1024 - exactly1024.size() - 2, '-') + "\n";
    return {
        {"gimp, 1 colour", Text("GIMP Palette\nName: One\n#\n255 0 10\tRed\n"), FileStatus::Ok, {{255, 0, 10}}},
        {"gimp, CR LF, comments, columns, blank lines, tabs, names and no end of line",
         Text("GIMP Palette\r\nName: x\r\nColumns: 4\r\n# comment\r\n\r\n  1   2   3\tIndex 0\r\n4\t5\t6\r\n \t\r\n"
              "7  8 9 a name  with spaces\r\n10 11 12"),
         FileStatus::Ok, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}},
        {"gimp, 16 colours", Text("GIMP Palette\n" + GimpLines(Series(16))), FileStatus::Ok, Series(16)},
        {"gimp, 256 colours", Text("GIMP Palette\n" + GimpLines(Series(256))), FileStatus::Ok, Series(256)},
        {"gimp, 300 colours: the first 256", Text("GIMP Palette\n" + GimpLines(Series(300))), FileStatus::Ok,
         Series(256)},
        {"gimp, no colour", Text("GIMP Palette\nName: empty\n"), FileStatus::Ok, {}},
        {"gimp, signature alone", Text("GIMP Palette"), FileStatus::Ok, {}},
        {"gimp, 1,024 bytes is no RGB 24 table", Text(exactly1024), FileStatus::Ok, Series(3)},
        {"gimp, leading zeros", Text("GIMP Palette\n000 0255 7\n"), FileStatus::Ok, {{0, 255, 7}}},
        {"gimp, two numbers", Text("GIMP Palette\n1 2 3\n1 2\n"), FileStatus::ReadError, {}},
        {"gimp, 256", Text("GIMP Palette\n256 0 0\n"), FileStatus::ReadError, {}},
        {"gimp, commas", Text("GIMP Palette\n1,2,3\n"), FileStatus::ReadError, {}},
        {"gimp, letter after a number", Text("GIMP Palette\n1 2 3x\n"), FileStatus::ReadError, {}},
        {"gimp, sign", Text("GIMP Palette\n-1 2 3\n"), FileStatus::ReadError, {}},
        {"gimp, indented comment", Text("GIMP Palette\n1 2 3\n  # no\n"), FileStatus::ReadError, {}},
        {"gimp, bad line after 300 good ones", Text("GIMP Palette\n" + GimpLines(Series(300)) + "x\n"),
         FileStatus::ReadError, {}},
        {"signature with a trailing space", Text("GIMP Palette \n1 2 3\n"), FileStatus::UnknownFormat, {}},
        {"signature in lower case", Text("gimp palette\n1 2 3\n"), FileStatus::UnknownFormat, {}},
    };
}

std::vector<KindCase> HexCases() {
    return {
        {"hex, 1 colour", Text("ff0010\n"), FileStatus::Ok, {{255, 0, 16}}},
        {"hex, CR LF, upper case, #, comments, blanks, alpha, no end of line",
         Text("; palette\r\n\r\n  #FF8000  \r\n\t80112233\r\n#ff445566\r\n;\r\n0a0B0c"), FileStatus::Ok,
         {{255, 128, 0}, {17, 34, 51}, {68, 85, 102}, {10, 11, 12}}},
        {"hex, 16 colours", Text(HexLines(Series(16))), FileStatus::Ok, Series(16)},
        {"hex, 256 colours", Text(HexLines(Series(256))), FileStatus::Ok, Series(256)},
        {"hex, 300 colours: the first 256", Text(HexLines(Series(300))), FileStatus::Ok, Series(256)},
        {"hex, byte order mark", Text("\xEF\xBB\xBF;paint.net Palette File\r\nFF010203\r\n"), FileStatus::Ok,
         {{1, 2, 3}}},
        {"hex, one stray line", Text(HexLines(Series(20)) + "hello\n"), FileStatus::UnknownFormat, {}},
        {"hex, comments only", Text("; nothing\n\n"), FileStatus::UnknownFormat, {}},
        {"hex, three digits", Text("fff\n"), FileStatus::UnknownFormat, {}},
        {"hex, seven digits", Text("ff00001\n"), FileStatus::UnknownFormat, {}},
        {"hex, not a digit", Text("gg0000\n"), FileStatus::UnknownFormat, {}},
        {"hex, two colours on a line", Text("ff0000 00ff00\n"), FileStatus::UnknownFormat, {}},
        {"hex, # with a space", Text("# ff0000\n"), FileStatus::UnknownFormat, {}},
    };
}

std::vector<KindCase> ActCases() {
    return {
        {"act, count 1", ActTable(Series(256), 1), FileStatus::Ok, Series(1)},
        {"act, count 16", ActTable(Series(256), 16), FileStatus::Ok, Series(16)},
        {"act, count 256", ActTable(Series(256), 256), FileStatus::Ok, Series(256)},
        {"act, count 0: all", ActTable(Series(10), 0), FileStatus::Ok, Padded(Series(10), 256)},
        {"act, count 300: all", ActTable(Series(10), 300), FileStatus::Ok, Padded(Series(10), 256)},
        {"act, count 0xFFFF: all", ActTable(Series(10), 0xFFFF), FileStatus::Ok, Padded(Series(10), 256)},
    };
}

std::vector<KindCase> ImageCases() {
    const std::vector<Colour> plte = {{255, 0, 0}, {0, 128, 255}, {7, 8, 9}};
    const Bytes bmp = InfoBmp(8, 3, Series(3));
    // Overwriting the fixture's final byte with zero produces the case the test names, an unknown
    // block before any image.
    Bytes gifUnknownBlock = Of(kGifTableWithoutImage);
    gifUnknownBlock.back() = 0x00;
    return {
        {"png, indexed", Of(kIndexedPng), FileStatus::Ok, plte},
        {"png, true colour with a suggested PLTE", Of(kTrueColourPngWithPlte), FileStatus::Ok, plte},
        {"png, true colour", Of(kTrueColourPng), FileStatus::NoColourTable, {}},
        {"png, true colour with sPLT only", Of(kTrueColourPngWithSplt), FileStatus::NoColourTable, {}},
        {"png, grey", Of(kGreyPng), FileStatus::NoColourTable, {}},
        {"png, bad PLTE checksum", Of(kPngBadCrc), FileStatus::ReadError, {}},
        {"png, chunk past the end", Of(kPngChunkPastEnd), FileStatus::ReadError, {}},
        {"png, indexed without PLTE", Of(kIndexedPngWithoutPlte), FileStatus::ReadError, {}},
        {"png, PLTE not in triples", Of(kPngPlteNotTriples), FileStatus::ReadError, {}},
        {"png, signature only", Bytes(kIndexedPng.begin(), kIndexedPng.begin() + 8), FileStatus::ReadError, {}},
        {"png, cut inside PLTE", Bytes(kIndexedPng.begin(), kIndexedPng.begin() + 70), FileStatus::ReadError, {}},
        {"gif89a, global table", Of(kGif89WithTable), FileStatus::Ok, {{10, 20, 30}, {40, 50, 60}}},
        {"gif87a, global table", Of(kGif87WithFourColours), FileStatus::Ok, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}},
        {"gif, local table only", Of(kGifLocalTableOnly), FileStatus::Ok, {{9, 9, 9}, {8, 8, 8}}},
        {"gif, the first image's own table wins", Of(kGifLocalTableWins), FileStatus::Ok, {{200, 0, 0}, {0, 200, 0}}},
        {"gif, a global table and no image", Of(kGifTableWithoutImage), FileStatus::Ok, {{5, 6, 7}, {8, 9, 10}}},
        {"gif, cut before the first image", Bytes(kGif89WithTable.begin(), kGif89WithTable.begin() + 19),
         FileStatus::ReadError, {}},
        {"gif, unknown block before the first image", gifUnknownBlock, FileStatus::ReadError, {}},
        {"gif, cut inside the first image's table", Bytes(kGifLocalTableWins.begin(), kGifLocalTableWins.begin() + 64),
         FileStatus::ReadError, {}},
        {"gif, table past the end", Of(kGifTablePastEnd), FileStatus::ReadError, {}},
        {"gif, screen cut short", Text("GIF89a\x01\x00"), FileStatus::ReadError, {}},
        {"bmp, 12-byte header, 1 bit", Of(kBmpCore1Bit), FileStatus::Ok, {{10, 20, 30}, {40, 50, 60}}},
        {"bmp, 40-byte header, 8 bits, 3 colours used", Of(kBmpInfo8BitThreeUsed), FileStatus::Ok,
         {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
        {"bmp, 124-byte header, 2 bits, colours used 0", Of(kBmpV5Header2Bit), FileStatus::Ok,
         {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}},
        {"bmp, 4 bits, colours used 0", InfoBmp(4, 0, Series(16)), FileStatus::Ok, Series(16)},
        {"bmp, 8 bits, colours used 0", InfoBmp(8, 0, Series(256)), FileStatus::Ok, Series(256)},
        {"bmp, 8 bits, 300 colours used", InfoBmp(8, 300, Series(300)), FileStatus::Ok, Series(256)},
        {"bmp, 24 bits", Of(kBmp24Bit), FileStatus::NoColourTable, {}},
        {"bmp, table past the end", Of(kBmpTablePastEnd), FileStatus::ReadError, {}},
        {"bmp, table up to the end: no pixels", Bytes(bmp.begin(), bmp.end() - 4), FileStatus::ReadError, {}},
        {"bmp, one byte after the table", Bytes(bmp.begin(), bmp.end() - 3), FileStatus::Ok, Series(3)},
        {"bmp, 3 bits is no BMP", InfoBmp(3, 0, Series(8)), FileStatus::UnknownFormat, {}},
    };
}

std::vector<KindCase> ShortRiffCases() {
    Bytes wrongVersion = ShortRiff(Series(16), NoFlags);
    // Offset 20 is the first version byte. Changing it from 00 to 01 must make the file
    // unrecognised rather than misread.
    wrongVersion[20] = 0x01;
    Bytes longer = ShortRiff(Series(16), NoFlags);
    // One extra byte makes the length differ from 24 + 4n, which must also reject the file.
    longer.push_back(0);
    // With no colours the file is 24 bytes long with a count of 0. The expectation is
    // UnknownFormat, not an empty load.
    Bytes zero = ShortRiff({}, NoFlags);
    return {
        {"short riff, 1 entry", ShortRiff(Series(1), NoFlags), FileStatus::Ok, Series(1)},
        {"short riff, 255 entries", ShortRiff(Series(255), NoFlags), FileStatus::Ok, Series(255)},
        {"short riff, wrong version", wrongVersion, FileStatus::UnknownFormat, {}},
        {"short riff, a byte too many", longer, FileStatus::UnknownFormat, {}},
        {"short riff, no entry", zero, FileStatus::UnknownFormat, {}},
    };
}

void CheckLoads(const std::vector<KindCase>& cases) {
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stream per case, so one case's reads cannot leave another's position moved.
        MemoryStream stream(c.bytes);
        CPalette palette = Start();
        // ASSERT stops the case here, because comparing entries after a wrong status would only
        // repeat the failure.
        ASSERT_EQ(LoadPalette(stream, c.bytes.size(), palette), c.status);
        // A failed or unrecognised load must leave every entry exactly as Start() made it, with no
        // partial writes.
        EXPECT_TRUE(SameEntries(c.status == FileStatus::Ok ? Expected(c.colours) : Start(), palette));
        // The selection is checked separately because SameEntries, as its name suggests, may
        // compare only the entries.
        EXPECT_EQ(palette.m_selected, 42);
    }
}

TEST(LoadAddedKinds, GimpPalettes) { CheckLoads(GimpCases()); }
TEST(LoadAddedKinds, HexLists) { CheckLoads(HexCases()); }
TEST(LoadAddedKinds, PhotoshopTables) { CheckLoads(ActCases()); }
TEST(LoadAddedKinds, ImageColourTables) { CheckLoads(ImageCases()); }
TEST(LoadAddedKinds, ShortRiffPalettes) { CheckLoads(ShortRiffCases()); }

TEST(LoadAddedKinds, ShortRiffKeepsItsFlagBytes) {
    // Sixteen entries whose flags come from SomeFlags, so nonzero flags other than 1 must survive
    // the load.
    const Bytes bytes = ShortRiff(Series(16), SomeFlags);
    MemoryStream stream(bytes);
    CPalette palette = Start();
    ASSERT_EQ(LoadPalette(stream, bytes.size(), palette), FileStatus::Ok);
    CPalette expected = Start();
    for (int i = 0; i < 16; ++i) {
        expected.m_red[i] = static_cast<std::uint8_t>(i);
        expected.m_green[i] = static_cast<std::uint8_t>(255 - i);
        expected.m_blue[i] = static_cast<std::uint8_t>(i * 7);
        // The expectation keeps each raw flag byte rather than reducing it to 0 or 1.
        expected.m_node[i] = SomeFlags(i);
    }
    expected.RecalcRamps();  // nodes 0 and 5 recalculate 1 to 4
    EXPECT_TRUE(SameEntries(expected, palette));
    // Checks directly that the flag 2 on entry 3 survives the load.
    EXPECT_EQ(palette.m_node[3], 2);
}

std::string Spaced(std::string text, std::size_t size) {
    // Pads with spaces, or cuts, to exactly `size` bytes. This lets a text sample hit one of the
    // sizes that the size-based rules match.
    text.resize(size, ' ');
    return text;
}

// Where two rules could claim a file, the earlier one in the order wins.
TEST(Recognition, OrderOfTheRules) {
    Bytes png768 = Of(kIndexedPng);
    // Zero padding to 768 bytes puts a valid PNG at a size another rule could also claim, and the
    // PNG rule must come first.
    png768.resize(768, 0);
    Bytes bmp1024 = InfoBmp(8, 0, Series(256));
    // Resizing to 1,024 cuts the 1,082-byte BMP (14 + 40 + 1024 + 4) inside its colour table.
    // Recognition must still choose RGB 24 by size before the BMP rule is tried.
    bmp1024.resize(1024, 0);
    std::string hex772 = HexLines(Series(110));
    // 110 hex lines take 770 bytes, so one ";" and an LF bring the text to 772, the ACT table's
    // size, which the ACT rule must claim.
    hex772 += std::string(772 - hex772.size() - 1, ';') + "\n";
    const std::string jasc = "JASC-PAL\r\n0100\r\n1\r\n1 2 3\r\n";
    const struct {
        const char* name;
        Bytes bytes;
        SourceKind kind;
        bool jascText;
    } cases[] = {
        {"a PNG of 768 bytes is a PNG", png768, SourceKind::Png, false},
        {"a short RIFF of 512 bytes is BGR 15", ShortRiff(Series(122), NoFlags), SourceKind::Bgr15, false},
        {"a short RIFF of 1,024 bytes is RGB 24", ShortRiff(Series(250), NoFlags), SourceKind::Rgb24, false},
        {"a BMP of 1,024 bytes is RGB 24", bmp1024, SourceKind::Rgb24, false},
        {"a hex list of 772 bytes is a Photoshop table", Text(hex772), SourceKind::Act, false},
        {"a JASC text of 772 bytes is text", Text(Spaced(jasc, 772)), SourceKind::Jasc, true},
        {"a JASC text of 1,048 bytes is text, then RIFF", Text(Spaced(jasc, 1048)), SourceKind::Riff, true},
        {"a GIMP palette in a GIF's clothes is a GIF", Text("GIF89aGIMP Palette\n"), SourceKind::Gif, false},
        {"1,048 bytes of anything are RIFF", Bytes(1048, 'x'), SourceKind::Riff, false},
        {"nothing", {}, SourceKind::Unknown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case is either empty or at least 19 bytes long.
        ASSERT_TRUE(c.bytes.size() == 0 || c.bytes.size() >= 19);
        MemoryStream stream(c.bytes);
        const Recognised recognised = Recognise(stream, c.bytes.size());
        EXPECT_EQ(recognised.kind, c.kind);
        EXPECT_EQ(recognised.jascText, c.jascText);
    }
}

// A read failing anywhere in the part of a file that is read changes nothing; an image's
// pixels are not read.
TEST(LoadAddedKinds, FailedReadAtAnyPointChangesNothing) {
    const struct {
        const char* name;
        Bytes bytes;
        std::size_t read;
    } files[] = {
        {"gimp", Text("GIMP Palette\n" + GimpLines(Series(40))), 0},
        {"hex", Text(HexLines(Series(40))), 0},
        {"act", ActTable(Series(256), 256), 0},
        {"png", Of(kIndexedPng), 8 + 25 + 22 + 21},
        {"gif", Of(kGif87WithFourColours), 13 + 12},
        {"bmp", Of(kBmpV5Header2Bit), 14 + 124 + 16},
        {"short riff", ShortRiff(Series(40), SomeFlags), 0},
    };
    for (const auto& [name, bytes, read] : files) {
        // A `read` of 0 means the whole file is read. Otherwise only the leading bytes through the
        // colour table are failed in turn: for the GIF, the 13-byte header plus 4 × 3 table bytes,
        // and for the BMP, 14 + 124 header bytes plus 4 × 4 table bytes.
        for (std::uint64_t k = 0; k < (read != 0 ? read : bytes.size()); ++k) {
            SCOPED_TRACE(testing::Message() << name << ", byte " << k);
            MemoryStream stream(bytes);
            // The k-th byte read fails, so every position from the signature to the last table
            // byte is tried.
            stream.FailReadAt(k);
            CPalette palette = Start();
            EXPECT_EQ(LoadPalette(stream, bytes.size(), palette), FileStatus::ReadError);
            // However far the reader got, the palette must be untouched, so no entries are written
            // before the whole table is read.
            EXPECT_TRUE(SameEntries(Start(), palette));
        }
    }
}

TEST(LoadPaletteBytes, TextKindsOnlyWhenAsked) {
    const struct {
        const char* name;
        Bytes bytes;
        FileStatus any;
        FileStatus text;
    } cases[] = {
        {"jasc", Text("JASC-PAL\r\n0100\r\n1\r\n1 2 3"), FileStatus::Ok, FileStatus::Ok},
        {"gimp", Text("GIMP Palette\n1 2 3\n"), FileStatus::Ok, FileStatus::Ok},
        {"hex", Text("010203\n"), FileStatus::Ok, FileStatus::Ok},
        {"broken gimp", Text("GIMP Palette\n1 2\n"), FileStatus::ReadError, FileStatus::ReadError},
        {"jasc text of 1,024 bytes reads as RGB 24",
         Text(Spaced("JASC-PAL\r\n0100\r\n1\r\n1 2 3", 1024)), FileStatus::Ok,
         FileStatus::UnknownFormat},
        {"photoshop table", ActTable(Series(3), 3), FileStatus::Ok, FileStatus::UnknownFormat},
        {"png", Of(kIndexedPng), FileStatus::Ok, FileStatus::UnknownFormat},
        {"words", Text("hello"), FileStatus::UnknownFormat, FileStatus::UnknownFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each sample is loaded twice, once accepting any kind and once accepting text only, each
        // time into a fresh Start() palette.
        for (const auto& [accepted, status] : {std::pair{AcceptedKinds::Any, c.any}, std::pair{AcceptedKinds::Text, c.text}}) {
            CPalette palette = Start();
            EXPECT_EQ(LoadPaletteBytes(c.bytes, palette, accepted), status);
            // The palette changes exactly when the status is Ok. A failure, including
            // UnknownFormat under the text restriction, writes nothing.
            EXPECT_EQ(SameEntries(Start(), palette), status != FileStatus::Ok);
        }
    }
}

std::string Written(FileKind kind, const PaletteEntries& palette, std::string_view name = {}) {
    MemoryStream stream;
    SavePalette(stream, kind, palette, name);
    // The saved bytes are copied into a string so the tests can compare prefixes, suffixes and
    // sizes.
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

TEST(GimpWriter, HeaderThenAlignedNumbersTabAndIndex) {
    CPalette p;
    p.m_red[1] = 255;
    p.m_green[1] = 7;
    p.m_blue[1] = 42;
    p.m_node[1] = 1;
    const std::string text = Written(FileKind::Gpl, p, "sunset");
    // A default CPalette reads as the grey ramp (i, i, i) here. Each number is right-aligned in
    // three columns, and the flag on entry 1 does not appear in the text.
    EXPECT_TRUE(text.starts_with("GIMP Palette\nName: sunset\nColumns: 16\n#\n"
                                 "  0   0   0\tIndex 0\n255   7  42\tIndex 1\n  2   2   2\tIndex 2\n"));
    EXPECT_NE(text.find("\n 99  99  99\tIndex 99\n100 100 100\tIndex 100\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n255 255 255\tIndex 255\n"));
    const std::size_t header = std::string("GIMP Palette\nName: sunset\nColumns: 16\n#\n").size();
    // 11 for the numbers, a tab, "Index ", the digits of the index, LF
    EXPECT_EQ(text.size(), header + 256 * 19 + 10 * 1 + 90 * 2 + 156 * 3);
}

TEST(GimpWriter, NameLineStaysOneLine) {
    EXPECT_TRUE(Written(FileKind::Gpl, CPalette(), "").starts_with("GIMP Palette\nName: \nColumns: 16\n"));
    // The CR and the LF in the name each become a space, so "two\nlines\r" is written as "two
    // lines ", a name that stays on a single line.
    EXPECT_TRUE(Written(FileKind::Gpl, CPalette(), "two\nlines\r").starts_with("GIMP Palette\nName: two lines \nColumns"));
}

TEST(HexWriter, LowerCaseLinesWithLf) {
    CPalette p;
    p.m_red[0] = 0xAB;
    p.m_green[0] = 0x0C;
    p.m_blue[0] = 0xFF;
    const std::string text = Written(FileKind::Hex, p);
    // 256 lines of six digits and an LF each, with no header or comment line.
    EXPECT_EQ(text.size(), 256u * 7);
    EXPECT_TRUE(text.starts_with("ab0cff\n010101\n"));
    EXPECT_TRUE(text.ends_with("\nfefefe\nffffff\n"));
}

TEST(ActWriter, TableThenCountAndNoTransparentColour) {
    CPalette p;
    p.m_red[0] = 9;
    p.m_node[0] = 1;
    const std::string bytes = Written(FileKind::Act, p);
    ASSERT_EQ(bytes.size(), 772u);
    // Entry 0 is written as (9, 0, 0) and entry 1 as the default (1, 1, 1). The node flag on entry
    // 0 leaves no trace in the bytes.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x09\0\0\x01\x01\x01", 6));
    // The last triple is followed by the count 0x0100 (256) big-endian and the transparent index
    // 0xFFFF, meaning no transparent colour.
    EXPECT_EQ(bytes.substr(765), std::string("\xFF\xFF\xFF\x01\x00\xFF\xFF", 7));
}

// Saved through the save command and loaded through the load command: the colours come back,
// without nodes, so nothing is recalculated.
TEST(AddedKindsOnDisk, SaveThenLoadGivesTheSameColours) {
    testing_support::TempFolder folder("zendrix-kinds");
    CPalette saved;
    for (int i = 0; i < kEntryCount; ++i) {
        // i * 37 + 11 wraps modulo 256 through the cast, giving varied reds. Blue keeps the
        // default palette's value.
        saved.m_red[i] = static_cast<std::uint8_t>(i * 37 + 11);
        saved.m_green[i] = static_cast<std::uint8_t>(255 - i);
    }
    saved.m_node[10] = saved.m_node[20] = 1;
    for (FileKind kind : {FileKind::Gpl, FileKind::Hex, FileKind::Act}) {
        const std::filesystem::path path = folder / ("sunset" + std::string(InfoOf(kind).extension));
        SCOPED_TRACE(path.string());
        ASSERT_EQ(SavePaletteFile(path, kind, saved), FileStatus::Ok);
        CPalette loaded = Start();
        ASSERT_EQ(LoadPaletteFile(path, loaded), FileStatus::Ok);
        CPalette expected = saved;
        // None of the three kinds stores node flags, so the round trip must give the same colours
        // with every flag zero.
        expected.m_node.fill(0);
        EXPECT_TRUE(SameEntries(expected, loaded));
    }
    EXPECT_TRUE(testing_support::FileContents(folder / "sunset.gpl").starts_with("GIMP Palette\nName: sunset\n"));
}

TEST(FileKinds, TableNamesEveryKindOnce) {
    for (const FileKindInfo& info : kFileKinds) {
        SCOPED_TRACE(std::string(info.name));
        // Each table row must be the one found both by its name and by its kind, which shows names
        // and kinds are unique across the table.
        EXPECT_EQ(KindNamed(info.name), &info);
        EXPECT_EQ(&InfoOf(info.kind), &info);
        EXPECT_NE(info.filter.find("(*" + std::string(info.extension) + ")"), std::string_view::npos);
    }
    EXPECT_EQ(KindNamed("png"), nullptr);
    EXPECT_EQ(KindNamed(""), nullptr);
    EXPECT_EQ(InfoOf(FileKind::Gpl).filter, "GIMP palette (*.gpl)");
}


// One sample of every kind, and the kind recognition must find for it.
TEST(FileKinds, EveryKindOfTheTableIsRecognisedAsItself) {
    Bytes jasc = Text("JASC-PAL\r\n0100\r\n2\r\n1 2 3\r\n4 5 6\r\n");
    const struct {
        SourceKind kind;
        Bytes bytes;
    } samples[] = {
        {SourceKind::Rgb24, Bytes(1024, 7)},
        {SourceKind::Bgr15, Bytes(512, 7)},
        {SourceKind::Jasc, jasc},
        {SourceKind::Riff, Bytes(1048, 7)},
        {SourceKind::Gimp, Text("GIMP Palette\n1 2 3\n")},
        {SourceKind::Hex, Text(HexLines(Series(3)))},
        {SourceKind::Act, ActTable(Series(3), 3)},
        {SourceKind::ShortRiff, ShortRiff(Series(3), NoFlags)},
        {SourceKind::Png, Of(kIndexedPng)},
        {SourceKind::Gif, Of(kGif89WithTable)},
        {SourceKind::Bmp, Of(kBmpCore1Bit)},
    };
    // One sample per kind in PaletteKinds. The find_if below fails the test for a kind that has no
    // sample.
    ASSERT_EQ(std::size(samples), PaletteKinds().size());
    std::vector<int> tried;
    for (const PaletteKindInfo& kind : PaletteKinds()) {
        SCOPED_TRACE(std::string(kind.patterns));
        tried.push_back(kind.tried);
        EXPECT_EQ(&KindReadAs(kind.source), &kind);
        const auto sample = std::find_if(std::begin(samples), std::end(samples),
                                         [&](const auto& s) { return s.kind == kind.source; });
        ASSERT_NE(sample, std::end(samples));
        MemoryStream stream(sample->bytes);
        EXPECT_EQ(Recognise(stream, sample->bytes.size()).kind, kind.source);
        MemoryStream again(sample->bytes);
        CPalette palette;
        EXPECT_EQ(LoadPalette(again, sample->bytes.size(), palette), FileStatus::Ok);
    }
    std::sort(tried.begin(), tried.end());
    // After sorting, the `tried` values must be exactly 1, 2, …, N, each used once with no gaps.
    for (std::size_t k = 0; k < tried.size(); ++k) EXPECT_EQ(tried[k], static_cast<int>(k) + 1);
}

TEST(FileKinds, ListsDrawnFromTheTable) {
    EXPECT_EQ(ReadableFilter(), "Palettes and indexed images (*.pal *.gpl *.hex *.txt *.act *.png *.gif *.bmp)");
    EXPECT_EQ(KindWordList(), "rgb24, bgr15, jasc, riff (written as \".pal\"), gpl, hex, act");
    std::vector<SourceKind> order;
    for (const PaletteKindInfo* kind : RecognitionOrder()) order.push_back(kind->source);
    EXPECT_EQ(order, (std::vector<SourceKind>{SourceKind::Jasc, SourceKind::Gimp, SourceKind::Png, SourceKind::Gif,
                                              SourceKind::Bgr15, SourceKind::Rgb24, SourceKind::Riff,
                                              SourceKind::ShortRiff, SourceKind::Act, SourceKind::Bmp,
                                              SourceKind::Hex}));
    std::size_t written = 0;
    // Counts the readable kinds that have a written kind. Equality with kFileKinds' size means
    // every writable kind maps back to one readable kind.
    for (const PaletteKindInfo& kind : PaletteKinds()) written += kind.written.has_value();
    EXPECT_EQ(kFileKinds.size(), written);
}

TEST(FileKinds, AnExtensionNamesAKindOnlyWhenOneKindHasIt) {
    const struct {
        const char* name;
        std::optional<FileKind> kind;
    } cases[] = {
        {"trap.hex", FileKind::Hex},  {"warm.gpl", FileKind::Gpl},    {"TABLE.ACT", FileKind::Act},
        {"a.b.Gpl", FileKind::Gpl},   {"game.pal", std::nullopt},     {"bare", std::nullopt},
        {"notes.txt", std::nullopt},  {"hex", std::nullopt},          {"dir.hex/name", std::nullopt},
        {"name.", std::nullopt},      {"palette.hexx", std::nullopt}, {"/tmp/x.act", FileKind::Act},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the last component's final extension counts, compared without regard to case.
        // ".pal" and ".txt" give no kind, a name with no dot or ending in a dot gives none, and a
        // dot in a directory name is ignored.
        EXPECT_EQ(KindOfExtension(c.name), c.kind);
    }
}

// A grey ramp with 4 nodes, so that every component has its low bits: each kind loses what its
// capacity says it does not keep, and nothing else.
TEST(SaveLoss, EachKindLosesWhatItsCapacityDoesNotKeep) {
    CPalette palette;
    for (int i : {0, 10, 100, 255}) palette.m_node[i] = 1;
    // Flag 9 at entry 50 is not counted as a node, so nodesDropped stays 4 for kinds that keep no
    // nodes.
    palette.m_node[50] = 9;  // a flag byte that is no node
    const struct {
        FileKind kind;
        SaveLoss loss;
    } cases[] = {
        {FileKind::Rgb24, {0, 0}}, {FileKind::Bgr15, {0, 224}}, {FileKind::Jasc, {4, 0}}, {FileKind::Riff, {0, 0}},
        {FileKind::Gpl, {4, 0}},   {FileKind::Hex, {4, 0}},     {FileKind::Act, {4, 0}},
    };
    ASSERT_EQ(std::size(cases), kFileKinds.size());
    for (const auto& c : cases) {
        const KindCapacity capacity = InfoOf(c.kind).capacity;
        SCOPED_TRACE(std::string(InfoOf(c.kind).name));
        const SaveLoss loss = LossOfSaving(palette, c.kind);
        EXPECT_EQ(loss, c.loss) << loss.nodesDropped << " nodes, " << loss.coloursChanged << " colours";
        EXPECT_EQ(loss.nodesDropped, capacity.nodes ? 0 : 4);
        // A kind keeping b bits per component rounds away the low 8 − b bits. Over the grey ramp,
        // the entries with any of those bits set are the ones that change. With 5 bits, 256 − 32 =
        // 224 entries change.
        const int lowBits = 8 - capacity.componentBits;
        int inexact = 0;
        for (int i = 0; i < kEntryCount; ++i) inexact += (i >> lowBits << lowBits) != i;
        EXPECT_EQ(loss.coloursChanged, inexact);
        EXPECT_EQ(capacity.entries, kEntryCount);
    }
}

// A table whose components are all below 32 reads back 8 times brighter: the loss says so,
// though the kind stores every bit.
TEST(SaveLoss, CountsWhatReadingTheFileBackChanges) {
    CPalette dark;
    for (int i = 0; i < kEntryCount; ++i) {
        dark.m_red[i] = static_cast<std::uint8_t>(i % 32);
        dark.m_green[i] = dark.m_blue[i] = 0;
    }
    // Reds 0..31 read back 8 times brighter, so every entry changes except the 8 whose red is 0 (i
    // = 0, 32, …, 224), which gives 248.
    EXPECT_EQ(LossOfSaving(dark, FileKind::Rgb24), (SaveLoss{0, 248}));
    EXPECT_EQ(LossOfSaving(dark, FileKind::Riff), (SaveLoss{0, 0}));
    EXPECT_EQ(LossOfSaving(CPalette(), FileKind::Jasc), SaveLoss{});
}

// A broken file keeps its message; the reason the reader found goes with it.
TEST(LoadPalette, ABrokenFileSaysWhy) {
    std::string longText = "JASC-PAL\r\n0100\r\n256\r\n1 2 3";
    // One byte past kTextMaxSize. The reason text below expects this to be reported as over 1 MiB.
    longText.resize(kTextMaxSize + 1, ' ');
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"gimp, a number over 255", Text("GIMP Palette\n1 2 3\n300 0 0\n"), "colour line 3: 300 is more than 255"},
        {"gimp, two numbers, after a name and a comment", Text("GIMP Palette\r\nName: x\r\n#\r\n1 2\r\n"),
         "colour line 4: not three whole numbers 0..255"},
        {"gimp, commas after a blank line", Text("GIMP Palette\n\n1,2,3\n"),
         "colour line 3: not three whole numbers 0..255"},
        {"gimp, a very long number", Text("GIMP Palette\n1 2 99999999999999999999\n"),
         "colour line 2: 999999999999... is more than 255"},
        {"gimp, 256 as red", Text("GIMP Palette\n256 0 0 red\n"), "colour line 2: 256 is more than 255"},
        {"png, bad checksum", Of(kPngBadCrc), "bad PLTE checksum"},
        {"png, chunk past the end", Of(kPngChunkPastEnd), "chunk past the end"},
        {"bmp, table past the end", Of(kBmpTablePastEnd), "colour table past the end"},
        {"jasc, over 1 MiB", Text(longText), "text longer than 1 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.bytes);
        CPalette palette = Start();
        const FileResult result = LoadPalette(stream, c.bytes.size(), palette);
        EXPECT_EQ(result.status, FileStatus::ReadError);
        // An error of 0 goes with a format fault the reader found itself, as opposed to a failed
        // read.
        EXPECT_EQ(result.error, 0);
        EXPECT_EQ(ReasonText(result), c.reason);
        // LoadPaletteBytes must report the same reason as LoadPalette. Colour line numbers count
        // every line of the file, signature included, and a long number is cut to 12 digits
        // followed by "...".
        EXPECT_EQ(LoadPaletteBytes(c.bytes, palette, AcceptedKinds::Any).detail, c.reason);
        EXPECT_TRUE(SameEntries(Start(), palette));
    }
}

}  // namespace
}  // namespace zendrix
