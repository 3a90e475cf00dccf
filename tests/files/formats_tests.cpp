// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files/act_file.h"
#include "files/bgr15_file.h"
#include "files/file_commands.h"
#include "files/gpl_file.h"
#include "files/hex_file.h"
#include "files/jasc_file.h"
#include "files/memory_stream.h"
#include "files/rgb24_file.h"
#include "files/riff_file.h"
#include "tests/files/palette_compare.h"

namespace zendrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Colours that use the whole range, real nodes with ramps between them, and the flag values
// other than 0 and 1 that binary files can carry.
CPalette VariedPalette() {
    CPalette p;
    // The multipliers wrap modulo 256 so the components spread over the whole byte range; for
    // example, entry 7 gets red 7*37+11 = 270, stored as 14, and green 7*91+5 = 642, stored as
    // 130.
    for (int i = 0; i < kEntryCount; ++i) {
        p.m_red[i] = static_cast<std::uint8_t>(i * 37 + 11);
        p.m_green[i] = static_cast<std::uint8_t>(i * 91 + 5);
        p.m_blue[i] = static_cast<std::uint8_t>(255 - i);
    }
    // RecalcRamps runs only after every flag is set, so it sees the unusual values 2, 3 and 255 as
    // well as the three 1s.
    for (int node : {10, 40, 200}) p.m_node[node] = 1;
    p.m_node[3] = 2;
    p.m_node[100] = 3;
    p.m_node[250] = 255;
    p.RecalcRamps();
    return p;
}

// A palette whose every component is at most 31, with flag bytes above 31.
CPalette DarkPalette() {
    CPalette p;
    for (int i = 0; i < kEntryCount; ++i) {
        // Red cycles every 32 entries, green steps once every 8 entries, and blue counts down; for
        // example, entry 40 gives red 8, green 5 and blue 23, all within 0..31.
        p.m_red[i] = static_cast<std::uint8_t>(i % 32);
        p.m_green[i] = static_cast<std::uint8_t>((i / 8) % 32);
        p.m_blue[i] = static_cast<std::uint8_t>(31 - i % 32);
    }
    p.m_node[5] = 1;
    // 200 is the flag byte above 31 that the comment promises, so flags cannot be mistaken for
    // colour bits.
    p.m_node[6] = 200;
    return p;
}

// Writes with the command's writer and reads back with the kind's own reader, over a palette
// that starts grey with every flag at 7, so that anything the reader misses shows.
CPalette WriteThenRead(FileKind kind, const CPalette& saved) {
    MemoryStream stream;
    SavePalette(stream, kind, saved);
    // The reader must start at the first byte the writer produced, not at the end of the stream.
    stream.Rewind();
    CPalette loaded;
    loaded.m_node.fill(7);
    switch (kind) {
        // The readers take different arguments: some are also given the whole stream size, while
        // others need only the stream.
        case FileKind::Rgb24: ReadRgb24(stream, stream.Size(), loaded); break;
        case FileKind::Bgr15: ReadBgr15(stream, loaded); break;
        case FileKind::Riff: ReadRiff(stream, loaded); break;
        case FileKind::Gpl: ReadGpl(stream, stream.Size(), loaded); break;
        case FileKind::Hex: ReadHex(stream, stream.Size(), loaded); break;
        case FileKind::Act: ReadAct(stream, loaded); break;
        case FileKind::Jasc: {
            std::array<std::uint8_t, kJascHeadSize> head{};
            // The head may come back shorter than kJascHeadSize, so the reader is handed only the
            // bytes actually read.
            const std::size_t got = stream.Read(head);
            ReadJasc(stream, std::span(head).first(got), stream.Size(), loaded);
            break;
        }
    }
    return loaded;
}

TEST(RoundTrip, Rgb24AndRiffKeepColoursAndFlagBytes) {
    const CPalette saved = VariedPalette();
    EXPECT_TRUE(SameEntries(saved, WriteThenRead(FileKind::Rgb24, saved)));
    EXPECT_TRUE(SameEntries(saved, WriteThenRead(FileKind::Riff, saved)));
}

// The test expects the Rgb24 reader to return a table whose components are all at most 31 with
// each one times eight, e.g. 31 becomes 248, while Riff keeps the same table as saved.
TEST(RoundTrip, DarkRgb24TableReadsBackTimesEight) {
    const CPalette saved = DarkPalette();
    CPalette expected = saved;
    for (int i = 0; i < kEntryCount; ++i) {
        expected.m_red[i] = static_cast<std::uint8_t>(saved.m_red[i] * 8);
        expected.m_green[i] = static_cast<std::uint8_t>(saved.m_green[i] * 8);
        expected.m_blue[i] = static_cast<std::uint8_t>(saved.m_blue[i] * 8);
    }
    EXPECT_TRUE(SameEntries(expected, WriteThenRead(FileKind::Rgb24, saved)));
    EXPECT_TRUE(SameEntries(saved, WriteThenRead(FileKind::Riff, saved)));
}

TEST(RoundTrip, Bgr15KeepsMultiplesOfEightAndTheLowestFlagBit) {
    const CPalette saved = VariedPalette();
    CPalette expected = saved;
    for (int i = 0; i < kEntryCount; ++i) {
        // Masking with 0xF8 keeps the five top bits, e.g. 11 becomes 8 and 255 becomes 248.
        expected.m_red[i] = saved.m_red[i] & 0xF8;
        expected.m_green[i] = saved.m_green[i] & 0xF8;
        expected.m_blue[i] = saved.m_blue[i] & 0xF8;
    }
    expected.m_node[3] = 0;    // flag 2
    expected.m_node[100] = 1;  // flag 3
    expected.m_node[250] = 1;  // flag 255
    EXPECT_TRUE(SameEntries(expected, WriteThenRead(FileKind::Bgr15, saved)));
}

TEST(RoundTrip, JascKeepsColoursAndClearsFlags) {
    for (const CPalette& saved : {VariedPalette(), DarkPalette(), CPalette()}) {
        CPalette expected = saved;
        // Jasc text carries no flags, so every flag must read back as 0 rather than the 7 the
        // loaded palette starts with.
        expected.m_node.fill(0);
        EXPECT_TRUE(SameEntries(expected, WriteThenRead(FileKind::Jasc, saved)));
    }
}

TEST(RoundTrip, AddedKindsKeepColoursAndClearFlags) {
    for (FileKind kind : {FileKind::Gpl, FileKind::Hex, FileKind::Act}) {
        for (const CPalette& saved : {VariedPalette(), DarkPalette(), CPalette()}) {
            SCOPED_TRACE(static_cast<int>(kind));
            CPalette expected = saved;
            expected.m_node.fill(0);
            EXPECT_TRUE(SameEntries(expected, WriteThenRead(kind, saved)));
        }
    }
}

// Returns the exact bytes a writer hands to a memory stream, for byte-by-byte checks.
Bytes Written(FileKind kind, const CPalette& palette) {
    MemoryStream stream;
    SavePalette(stream, kind, palette);
    return stream.Bytes();
}

TEST(Bgr15Writer, PacksFiveBitsPerComponentAndFlagBitZero) {
    CPalette p;
    const struct {
        std::uint8_t red, green, blue;
        std::int32_t flag;
    } entries[] = {{8, 16, 32, 0}, {255, 255, 255, 1}, {255, 255, 255, 0}, {7, 7, 7, 2}, {0, 64, 0, 3}};
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        p.m_red[i] = entries[i].red;
        p.m_green[i] = entries[i].green;
        p.m_blue[i] = entries[i].blue;
        p.m_node[i] = entries[i].flag;
    }
    const Bytes bytes = Written(FileKind::Bgr15, p);
    // 256 entries of two bytes each.
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 10),
              (Bytes{0x41, 0x10, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x81}));
    // Entry 255 of the grey start: (255, 255, 255), no node.
    EXPECT_EQ(bytes[510], 0xFF);
    EXPECT_EQ(bytes[511], 0x7F);
}

TEST(Bgr15Word, FiveTopBitsOfRedGreenBlueFromTheLowBitsUpAndNoNodeBit) {
    const struct {
        ColorRef colour;
        std::uint16_t word;
    } cases[] = {
        {MakeColorRef(255, 0, 0), 0x001F}, {MakeColorRef(0, 255, 0), 0x03E0}, {MakeColorRef(0, 0, 255), 0x7C00},
        {MakeColorRef(255, 255, 255), 0x7FFF}, {MakeColorRef(7, 7, 7), 0x0000}, {MakeColorRef(8, 16, 32), 0x1041},
    };
    for (const auto& c : cases) EXPECT_EQ(Bgr15Word(c.colour), c.word) << std::hex << c.colour;
}

TEST(Rgb24Writer, FourBytesPerEntryWithTheFlagsLowByte) {
    CPalette p;
    p.m_red[1] = 1;
    p.m_green[1] = 2;
    p.m_blue[1] = 3;
    p.m_node[1] = 255;
    p.m_node[2] = 2;
    const Bytes bytes = Written(FileKind::Rgb24, p);
    ASSERT_EQ(bytes.size(), 1024u);
    // Entry 1 is written as its components plus flag 255, and entry 2 keeps the grey start (2, 2,
    // 2) with flag byte 2.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), (Bytes{0, 0, 0, 0, 1, 2, 3, 255, 2, 2, 2, 2}));
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{255, 255, 255, 0}));
}

TEST(RiffWriter, HeaderThenFourBytesPerEntry) {
    CPalette p;
    p.m_node[0] = 1;
    p.m_node[255] = 200;
    const Bytes bytes = Written(FileKind::Riff, p);
    // A 24-byte header plus 256 four-byte entries.
    ASSERT_EQ(bytes.size(), 1048u);
    // The RIFF size 0x410 = 1040 is the file length minus 8, the data chunk size 0x404 = 1028
    // covers the version, the count and 1024 entry bytes, and then come version 0x300 and count
    // 256, each low byte first.
    constexpr std::array<std::uint8_t, 24> kHeader = {
        'R', 'I', 'F', 'F', 0x10, 0x04, 0x00, 0x00, 'P', 'A', 'L', ' ',
        'd', 'a', 't', 'a', 0x04, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 24), Bytes(kHeader.begin(), kHeader.end()));
    EXPECT_EQ(Bytes(bytes.begin() + 24, bytes.begin() + 32), (Bytes{0, 0, 0, 1, 1, 1, 1, 0}));
    EXPECT_EQ(Bytes(bytes.end() - 4, bytes.end()), (Bytes{255, 255, 255, 200}));
}

std::string WrittenText(const CPalette& palette) {
    const Bytes bytes = Written(FileKind::Jasc, palette);
    return std::string(bytes.begin(), bytes.end());
}

TEST(JascWriter, HeaderThenCrLfBeforeEachLineAndNoneAtTheEnd) {
    CPalette p;
    p.m_red[255] = 255;
    p.m_green[255] = 0;
    p.m_blue[255] = 7;
    p.m_node[1] = 1;
    const std::string text = WrittenText(p);
    const std::string head = "JASC-PAL\r\n0100\r\n256\r\n0 0 0\r\n1 1 1\r\n2 2 2";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("\r\n9 9 9\r\n10 10 10\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n99 99 99\r\n100 100 100\r\n"), std::string::npos);
    const std::string tail = "\r\n254 254 254\r\n255 0 7";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // 19 header bytes, then each entry adds two line-break bytes plus its text: 7 bytes for
    // entries 0..9, 10 for 10..99, 13 for 100..254, and 9 for "255 0 7".
    EXPECT_EQ(text.size(), 19u + 10 * 7 + 90 * 10 + 155 * 13 + 9);
}

TEST(JascWriter, SizesOfTheShortestAndLongestText) {
    CPalette black, white;
    black.m_red.fill(0);
    black.m_green.fill(0);
    black.m_blue.fill(0);
    white.m_red.fill(255);
    white.m_green.fill(255);
    white.m_blue.fill(255);
    // All-zero lines are "0 0 0", so 19 + 256*7 = 1811; all-255 lines are "255 255 255", so 19 +
    // 256*13 = 3347.
    EXPECT_EQ(WrittenText(black).size(), 1811u);
    EXPECT_EQ(WrittenText(white).size(), 3347u);
}

// Every writer hands its bytes to the stream in one piece; a stream that gives out part-way
// keeps a short file, and the writer reports the failure.
TEST(Writers, FailedWriteRaisesAndLeavesWhatTheStreamTook) {
    for (FileKind kind : {FileKind::Rgb24, FileKind::Bgr15, FileKind::Jasc, FileKind::Riff, FileKind::Gpl,
                          FileKind::Hex, FileKind::Act}) {
        // The stream takes k bytes and then fails; 0 fails on the first byte, 24 fails right after
        // the Riff header, and 511 fails one byte short of a full Bgr15 file.
        for (std::uint64_t k : {0u, 1u, 24u, 511u}) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ", byte " << k);
            MemoryStream stream;
            stream.FailWriteAt(k);
            EXPECT_THROW(SavePalette(stream, kind, VariedPalette()), FileError);
            // The test expects the stream to hold exactly the k bytes it accepted, so a writer
            // that retried or rolled back would change this count.
            EXPECT_EQ(stream.Size(), k);
        }
    }
}

}  // namespace
}  // namespace zendrix
