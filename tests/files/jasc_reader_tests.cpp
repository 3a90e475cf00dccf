// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "files/file_commands.h"
#include "files/jasc_file.h"
#include "files/memory_stream.h"
#include "tests/files/palette_compare.h"

namespace zendrix {
namespace {

constexpr std::string_view kCrLfHeader = "JASC-PAL\r\n0100\r\n256\r\n";
constexpr std::string_view kLfHeader = "JASC-PAL\n0100\n256\n";
constexpr int kUntouchedFlag = 7;

// The grey start with every flag at 7: entries the text reader fills get flag 0.
CPalette Start() {
    CPalette p;
    p.m_node.fill(kUntouchedFlag);
    return p;
}

// Reads `text` as the load command hands it to the text reader.
CPalette ReadText(const std::string& text) {
    MemoryStream stream(std::vector<std::uint8_t>(text.begin(), text.end()));
    CPalette palette = Start();
    std::array<std::uint8_t, kJascHeadSize> head{};
    const std::size_t got = stream.Read(head);
    EXPECT_TRUE(HasJascSignature(std::span(head).first(got)));
    ReadJasc(stream, std::span(head).first(got), text.size(), palette);
    return palette;
}

std::string Line(int red, int green, int blue) {
    return std::to_string(red) + " " + std::to_string(green) + " " + std::to_string(blue);
}

struct Colour {
    int red, green, blue;
};

Colour LineColour(int j) { return {j % 256, (j * 7 + 3) % 256, 255 - j % 256}; }

// `count` lines of LineColour(0..count-1), each followed by `breakAfter`.
std::string Lines(int count, std::string_view breakAfter) {
    std::string text;
    for (int j = 0; j < count; ++j) {
        const Colour c = LineColour(j);
        text += Line(c.red, c.green, c.blue);
        text += breakAfter;
    }
    return text;
}

struct Entry {
    int index;
    Colour colour;
};

struct TextCase {
    const char* name;
    std::string text;
    std::vector<Entry> filled;  // entries that must hold these colours with flag 0
    int lowestFilled;           // every entry below keeps the start state; 256 when none filled
};

std::string Sixteen(std::string_view firstLine) {
    return "JASC-PAL\r\n0100\r\n16\r\n" + std::string(firstLine) + "\r\n" + Lines(15, "\r\n");
}

std::vector<TextCase> Cases() {
    std::vector<TextCase> cases;
    const std::string crLfLast = std::string(kCrLfHeader) + "5 6 7\r\n";
    cases.push_back({"3349 bytes, CR LF after every line, three-digit numbers",
                     std::string(kCrLfHeader), {}, 0});
    for (int j = 0; j < 256; ++j) {
        const int v = 100 + (j * 13) % 156;
        cases.back().text += Line(v, 255 - j % 156, v) + "\r\n";
        cases.back().filled.push_back({j, {v, 255 - j % 156, v}});
    }
    cases.push_back({"LF only: the first line goes to entry 0 whole",
                     std::string(kLfHeader) + "111 230 138\n" + Lines(255, "\n"), {{0, {111, 230, 138}}}, 0});
    for (int j = 0; j < 255; ++j) cases.back().filled.push_back({j + 1, LineColour(j)});
    cases.push_back({"16 colours, 20-byte header, one-digit red at T[0]", Sixteen("0 1 2"),
                     {{240, {0, 1, 2}}}, 240});
    cases.push_back({"16 colours, 20-byte header, three-digit red at T[0]", Sixteen("200 1 2"),
                     {{240, {200, 1, 2}}}, 240});
    for (TextCase* c : {&cases[cases.size() - 2], &cases.back()}) {
        for (int j = 0; j < 15; ++j) c->filled.push_back({241 + j, LineColour(j)});
    }
    cases.push_back({"more than 256 lines: the last 256 fill every entry",
                     std::string(kCrLfHeader) + Lines(300, "\r\n"), {}, 0});
    for (int e = 0; e < 256; ++e) cases.back().filled.push_back({e, LineColour(e + 44)});
    cases.push_back({"values over 255 wrap", crLfLast + "0 0 300\r\n999 999 999\r\n255 255 256",
                     {{253, {0, 0, 44}}, {254, {231, 231, 231}}, {255, {255, 255, 0}}, {252, {5, 6, 7}}}, 252});
    cases.push_back({"single commas", crLfLast + "10,20,30", {{255, {10, 20, 30}}, {254, {5, 6, 7}}}, 254});
    cases.push_back({"single tabs", crLfLast + "10\t20\t30", {{255, {10, 20, 30}}, {254, {5, 6, 7}}}, 254});
    cases.push_back({"spaces around the line", crLfLast + "  10 20 30  ",
                     {{255, {10, 20, 30}}, {254, {5, 6, 7}}}, 254});
    // The second space is taken as a units digit: 0x20 - '0' = 240, plus 20 gives 4.
    cases.push_back({"two spaces", crLfLast + "1 2  3", {{255, {1, 4, 3}}, {254, {5, 6, 7}}}, 254});
    // Blue takes 000, the 1 of 1000 is green; the line's own 1 starts entry 254, whose green
    // is the CR of the line break (221) plus 70 from the 7 before it.
    cases.push_back({"four digits", crLfLast + "1 2 1000", {{255, {2, 1, 0}}, {254, {6, 35, 1}}}, 254});
    cases.push_back({"a line of two numbers at T[0] stores nothing for it",
                     "JASC-PAL\r\n0100\r\n16\r\n5 6\r\n1 2 3", {{255, {1, 2, 3}}}, 255});
    cases.push_back({"no digit after the header", "JASC-PAL\r\n0100\r\n0\r\n\r\n\r\n", {}, 256});
    cases.push_back({"signature only", "JASC-PAL", {}, 256});
    cases.push_back({"header only", std::string(kCrLfHeader), {}, 256});
    cases.push_back({"one digit after the header", std::string(kCrLfHeader) + "9", {}, 256});
    return cases;
}

TEST(JascReader, TableOfTexts) {
    const std::vector<TextCase> cases = Cases();
    ASSERT_EQ(cases[0].text.size(), 3349u);
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CPalette read = ReadText(c.text);
        const CPalette start = Start();
        for (const Entry& e : c.filled) {
            EXPECT_EQ(read.m_red[e.index], e.colour.red) << " When i=" << e.index;
            EXPECT_EQ(read.m_green[e.index], e.colour.green) << " When i=" << e.index;
            EXPECT_EQ(read.m_blue[e.index], e.colour.blue) << " When i=" << e.index;
        }
        for (int i = 0; i < kEntryCount; ++i) {
            if (i < c.lowestFilled) {
                EXPECT_EQ(read.ColorOf(i), start.ColorOf(i)) << " When i=" << i;
                EXPECT_EQ(read.m_node[i], kUntouchedFlag) << " When i=" << i;
            } else {
                EXPECT_EQ(read.m_node[i], 0) << " When i=" << i;
            }
        }
    }
}

TEST(JascReader, ThirdLineFeedOnlyMovesTheStartWhenItComesBeforeByte20) {
    // CR LF header: the third LF is byte 20 itself, so T starts there as it always did.
    EXPECT_EQ(ReadText(std::string(kCrLfHeader) + "1 2 3\r\n4 5 6").ColorOf(254), MakeColorRef(1, 2, 3));
    // A 16-colour LF header is 17 bytes: its first line now starts T instead of being cut.
    const CPalette lf = ReadText("JASC-PAL\n0100\n16\n123 45 67\n8 9 10");
    EXPECT_EQ(lf.ColorOf(254), MakeColorRef(123, 45, 67));
    EXPECT_EQ(lf.ColorOf(253), MakeColorRef(253, 253, 253));
}

TEST(JascReader, TextsUpTo1MiBAreReadLongerOnesRefused) {
    std::string text = std::string(kCrLfHeader) + "1 2 3";
    text.resize(kJascMaxSize, ' ');
    const CPalette read = ReadText(text);
    EXPECT_EQ(read.ColorOf(255), MakeColorRef(1, 2, 3));

    text.push_back(' ');
    MemoryStream stream(std::vector<std::uint8_t>(text.begin(), text.end()));
    CPalette palette;
    palette.m_red[255] = 9;
    const CPalette before = palette;
    EXPECT_EQ(LoadPalette(stream, text.size(), palette), FileStatus::ReadError);
    EXPECT_EQ(palette, before);
}

// `count` lines "R G B" of LineColour(0..count-1) in `form` (a format with three %d, or four
// for an alpha column), each followed by `breakAfter`.
std::string Formatted(int count, const char* form, std::string_view breakAfter) {
    std::string text;
    for (int j = 0; j < count; ++j) {
        const Colour c = LineColour(j);
        char line[40];
        std::snprintf(line, sizeof line, form, c.red, c.green, c.blue, 255 - j);
        text += line;
        text += breakAfter;
    }
    return text;
}

std::vector<Colour> FirstColours(int count) {
    std::vector<Colour> colours;
    for (int j = 0; j < count; ++j) colours.push_back(LineColour(j));
    return colours;
}

struct LayoutCase {
    const char* name;
    std::string text;
    // What fills entries 0 to n - 1; nothing for a text the backward scanner reads.
    std::optional<std::vector<Colour>> colours;
};

// Modelled on the 16-colour palettes of game decompilation projects and what other editors
// write; after them, texts the layout does not cover.
std::vector<LayoutCase> LayoutCases() {
    const std::string crLf16 = "JASC-PAL\r\n0100\r\n16\r\n";
    const std::string lf16 = "JASC-PAL\n0100\n16\n";
    const auto sixteen = [](const std::string& header, const char* form) {
        return header + Formatted(16, form, "\r\n");
    };
    std::string written;
    {
        CPalette p;
        for (int i = 0; i < kEntryCount; ++i) {
            const Colour c = LineColour(i);
            p.m_red[i] = static_cast<std::uint8_t>(c.red);
            p.m_green[i] = static_cast<std::uint8_t>(c.green);
            p.m_blue[i] = static_cast<std::uint8_t>(c.blue);
        }
        MemoryStream out;
        WriteJasc(out, p);
        written.assign(out.Bytes().begin(), out.Bytes().end());
    }
    std::string lastCut = crLf16 + Formatted(16, "%d %d %d", "\r\n");
    lastCut.resize(lastCut.size() - 2);
    std::string bigValue = sixteen(crLf16, "%d %d %d");
    bigValue.replace(bigValue.find("\r\n4 31 251\r\n"), 12, "\r\n4 31 300\r\n");
    return {
        {"16 colours, CR LF after every line", crLf16 + Formatted(16, "%d %d %d", "\r\n"), FirstColours(16)},
        {"16 colours, LF after every line", lf16 + Formatted(16, "%d %d %d", "\n"), FirstColours(16)},
        {"16 colours, no break after the last line", lastCut, FirstColours(16)},
        {"16 colours with an alpha column", sixteen(crLf16, "%d %d %d %d"), FirstColours(16)},
        {"16 colours, blank lines after them", sixteen(crLf16, "%d %d %d") + "\r\n\r\n", FirstColours(16)},
        {"count 4: the lines after the fourth are ignored",
         "JASC-PAL\r\n0100\r\n4\r\n" + Formatted(6, "%d %d %d", "\r\n") + "not a colour\r\n", FirstColours(4)},
        {"one colour", "JASC-PAL\n0100\n1\n7 8 9\n", std::vector<Colour>{{7, 8, 9}}},
        {"leading zeros and runs of spaces", "JASC-PAL\r\n0100\r\n002\r\n 007  010 255 \r\n000 0 0\r\n",
         std::vector<Colour>{{7, 10, 255}, {0, 0, 0}}},
        {"256 colours as Zendrix writes them", written, FirstColours(256)},
        {"count 0", "JASC-PAL\r\n0100\r\n0\r\n" + Formatted(16, "%d %d %d", "\r\n"), std::nullopt},
        {"count 257", "JASC-PAL\r\n0100\r\n257\r\n" + Formatted(257, "%d %d %d", "\r\n"), std::nullopt},
        {"count with a sign", "JASC-PAL\r\n0100\r\n+16\r\n" + Formatted(16, "%d %d %d", "\r\n"), std::nullopt},
        {"fewer lines than the count", crLf16 + Formatted(15, "%d %d %d", "\r\n"), std::nullopt},
        {"a number over 255", bigValue, std::nullopt},
        {"two numbers on a line", sixteen(crLf16, "%d %d"), std::nullopt},
        {"five numbers on a line", sixteen(crLf16, "%d %d %d %d 0"), std::nullopt},
        {"tabs between the numbers", sixteen(crLf16, "%d\t%d\t%d"), std::nullopt},
        {"commas between the numbers", sixteen(crLf16, "%d,%d,%d"), std::nullopt},
        {"a blank line before the colours", crLf16 + "\r\n" + Formatted(16, "%d %d %d", "\r\n"), std::nullopt},
        {"version 0200", "JASC-PAL\r\n0200\r\n16\r\n" + Formatted(16, "%d %d %d", "\r\n"), std::nullopt},
        {"a space after the signature", "JASC-PAL \r\n0100\r\n16\r\n" + Formatted(16, "%d %d %d", "\r\n"),
         std::nullopt},
    };
}

// Through the load command: a text in the published layout fills entries 0 to n - 1 and keeps
// the rest; any other text loads exactly as the backward scanner alone reads it.
TEST(JascLayout, FillsTheFirstEntriesAndLeavesOtherTextsToTheScanner) {
    for (const LayoutCase& c : LayoutCases()) {
        SCOPED_TRACE(c.name);
        CPalette expected = Start();
        if (c.colours) {
            for (std::size_t i = 0; i < c.colours->size(); ++i) {
                const Colour& colour = (*c.colours)[i];
                expected.m_red[i] = static_cast<std::uint8_t>(colour.red);
                expected.m_green[i] = static_cast<std::uint8_t>(colour.green);
                expected.m_blue[i] = static_cast<std::uint8_t>(colour.blue);
                expected.m_node[i] = 0;
            }
        } else {
            expected = ReadText(c.text);
            // Each of these texts has 16 or more colour-like lines: the scanner fills the top.
            EXPECT_EQ(expected.m_node[255], 0);
        }
        expected.RecalcRamps();
        MemoryStream stream(std::vector<std::uint8_t>(c.text.begin(), c.text.end()));
        CPalette loaded = Start();
        ASSERT_EQ(LoadPalette(stream, c.text.size(), loaded), FileStatus::Ok);
        EXPECT_TRUE(SameEntries(expected, loaded));
    }
}

// The files Zendrix writes read back exactly as they did before the layout was read.
TEST(JascLayout, WrittenFilesReadAsTheScannerReadsThem) {
    for (const int seed : {0, 1, 77}) {
        SCOPED_TRACE(seed);
        CPalette p;
        for (int i = 0; i < kEntryCount; ++i) {
            p.m_red[i] = static_cast<std::uint8_t>(i * 37 + seed);
            p.m_green[i] = static_cast<std::uint8_t>(255 - i * seed);
            p.m_blue[i] = static_cast<std::uint8_t>(i ^ seed);
        }
        MemoryStream out;
        WriteJasc(out, p);
        const std::string text(out.Bytes().begin(), out.Bytes().end());
        MemoryStream in(out.Bytes());
        CPalette layout = Start();
        ASSERT_TRUE(ReadJascLayout(in, text.size(), layout));
        EXPECT_TRUE(SameEntries(ReadText(text), layout));
    }
}

}  // namespace
}  // namespace zendrix
