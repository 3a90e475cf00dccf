// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tools/tool_fixture.h"

namespace {

namespace fs = std::filesystem;

using zendrix::testing_support::FileContents;
using zendrix::testing_support::ShellQuoted;
using zendrix::testing_support::ToolTest;
using Outcome = zendrix::testing_support::ToolRun;

// Fixture that hands the name "zendrix-pal-arrange" to ToolTest; the tests below use its Put, Pal
// and m_folder.
class ArrangeTool : public ToolTest {
protected:
    ArrangeTool() : ToolTest("zendrix-pal-arrange") {}
};

// Eight colours in entries 0..7; the load leaves entries 8..255 grey, (i, i, i).
const std::vector<std::string> kColours = {
    "ffffff",  // white
    "000000",  // black
    "ff0000",  // red
    "0000ff",  // blue
    "808080",  // grey
    "ffff00",  // yellow
    "00ff00",  // green
    "c89696",  // pale red
};

// Puts a newline after every line, the last included; an empty list gives an empty string.
std::string HexList(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// What the hex kind writes for the loaded colours with `changed` put in.
std::string Expected(const std::map<int, std::string>& changed) {
    // The full 256-line output: the eight loaded colours, then entry i as grey i in lower-case
    // hex, so entry 8 is 080808 and entry 255 ffffff; snprintf needs 7 bytes for six digits and
    // the terminator.
    std::vector<std::string> lines = kColours;
    for (int i = static_cast<int>(lines.size()); i < 256; ++i) {
        char grey[7];
        std::snprintf(grey, sizeof grey, "%02x%02x%02x", i, i, i);
        lines.push_back(grey);
    }
    // Entries named in `changed` replace their lines; every other line must come out as loaded.
    for (const auto& [entry, colour] : changed) lines[static_cast<std::size_t>(entry)] = colour;
    return HexList(lines);
}

// OKLab lightness: black, blue, grey, red, pale red, green, yellow, white. Hue from red on:
// pale red 19°, red 29°, yellow 110°, green 142°, blue 264°. Chroma / lightness: grey 0, pale
// red .08, yellow .22, green .34, red .41, blue .69.
TEST_F(ArrangeTool, SortReverseAndSwapWriteTheArrangedPalette) {
    // The input holds only the eight colours, and every case reads this same file, so no case
    // builds on the one before.
    const std::string in = Put("in.hex", HexList(kColours));
    // Each case lists only the entries whose colour must change: sorting or reversing a single
    // entry changes nothing, and reversing 2-4 swaps red and grey while blue in the middle stays.
    const struct {
        const char* name;
        std::vector<std::string> words;  // after the command and IN OUT KIND
        std::map<int, std::string> changed;
    } cases[] = {
        {"sort by lightness", {"sort", "--by", "lightness", "--entries", "0-7"},
         {{0, "000000"}, {1, "0000ff"}, {2, "808080"}, {3, "ff0000"}, {4, "c89696"}, {5, "00ff00"}, {6, "ffff00"}, {7, "ffffff"}}},
        {"sort by hue, greys first", {"sort", "--entries", "0-7", "--by", "hue"},
         {{0, "000000"}, {1, "808080"}, {2, "ffffff"}, {3, "c89696"}, {4, "ff0000"}, {5, "ffff00"}, {6, "00ff00"}, {7, "0000ff"}}},
        {"sort by saturation, part of the colours", {"sort", "--entries", "2-7", "--by", "saturation"},
         {{2, "808080"}, {3, "c89696"}, {4, "ffff00"}, {5, "00ff00"}, {6, "ff0000"}, {7, "0000ff"}}},
        {"sort of one entry", {"sort", "--by", "hue", "--entries", "3"}, {}},
        {"reverse a range", {"reverse", "--entries", "2-4"}, {{2, "808080"}, {4, "ff0000"}}},
        {"reverse one entry", {"reverse", "--entries", "7-7"}, {}},
        {"reverse first and second", {"reverse", "--entries", "0-1"}, {{0, "000000"}, {1, "ffffff"}}},
        {"swap two ranges", {"swap", "0-1", "6-7"}, {{0, "00ff00"}, {1, "c89696"}, {6, "ffffff"}, {7, "000000"}}},
        {"swap with the last entry", {"swap", "255", "1"}, {{1, "ffffff"}, {255, "000000"}}},
    };
    // Swapping 255 with 1 shows that loaded grey entries take part: entry 255, loaded as ffffff,
    // and black at entry 1 change places.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The command word comes first, then IN, OUT and the kind, then the remaining words as
        // given, so the cases also check that --by and --entries work in either order.
        std::vector<std::string> words = {c.words[0], in, m_folder / "out.hex", "hex"};
        words.insert(words.end(), c.words.begin() + 1, c.words.end());
        const Outcome run = Pal(words);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        // Each run overwrites out.hex, so the file read back is the one this case wrote.
        EXPECT_EQ(FileContents(m_folder / "out.hex"), Expected(c.changed));
    }
}

TEST_F(ArrangeTool, WithoutEntriesTheWholePaletteIsArranged) {
    std::vector<std::string> falling;
    // Entry i holds grey 255 - i, so the palette falls from white to black.
    for (int i = 255; i >= 0; --i) {
        char grey[7];
        std::snprintf(grey, sizeof grey, "%02x%02x%02x", i, i, i);
        falling.push_back(grey);
    }
    const std::string in = Put("falling.hex", HexList(falling));
    // Sorting by lightness and reversing the whole palette both turn the falling palette into this
    // rising one.
    const std::string rising = HexList(std::vector<std::string>(falling.rbegin(), falling.rend()));
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"sort", "--by", "lightness"}, std::vector<std::string>{"reverse"},
          std::vector<std::string>{"swap", "0-127", "128-255"}}) {
        SCOPED_TRACE(extra[0]);
        std::vector<std::string> words = {extra[0], in, m_folder / "out.hex", "hex"};
        words.insert(words.end(), extra.begin() + 1, extra.end());
        const Outcome run = Pal(words);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const std::string out = FileContents(m_folder / "out.hex");
        // Swapping the halves moves entries 128..255 to 0..127: entry 0 gets grey 127 (7f7f7f) and
        // entry 255 gets old entry 127, grey 128 (808080); fourteen characters show the first two
        // lines on failure.
        if (extra[0] == "swap") {
            EXPECT_TRUE(out.starts_with("7f7f7f\n7e7e7e\n")) << out.substr(0, 14);
            EXPECT_TRUE(out.ends_with("\n818181\n808080\n"));
        } else {
            EXPECT_EQ(out, rising);
        }
    }
}

// An "RGB 24" table: entry i is (i, i, i), with nodes at 10 and 20.
std::string Rgb24WithNodes() {
    // Four bytes per entry, red, green, blue and a node flag that is 1 only at entries 10 and 20;
    // 1024 bytes in all.
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += {static_cast<char>(i), static_cast<char>(i), static_cast<char>(i), static_cast<char>(i == 10 || i == 20)};
    }
    return bytes;
}

// Entry 10, a node, and entry 40 exchange places; the new nodes 20 and 40 then make a ramp
// from 20 down to 10, while entries 11..19 keep the colours of the old one. Written as
// "JASC-PAL", which keeps no nodes, the ramps show as the tool made them, not as a load would.
TEST_F(ArrangeTool, NodeFlagsMoveWithTheirColoursThenTheRampsFollow) {
    const std::string in = Put("nodes.pal", Rgb24WithNodes());
    // Each expected dump line gives entry, grey and node flag; from 20 to 40 the ramp falls from
    // grey 20 to grey 10, half a grey per entry, so 22 is exactly 19, and the test expects 21 and
    // 23, at 19.5 and 18.5, as 19 and 18.
    const struct {
        int index;
        int grey;
        bool node;
    } lines[] = {{9, 9, false},   {10, 40, false}, {11, 11, false}, {19, 19, false}, {20, 20, true}, {21, 19, false},
                 {22, 19, false}, {23, 18, false}, {39, 10, false}, {40, 10, true},  {41, 41, false}};
    for (const char* kind : {"rgb24", "jasc"}) {
        SCOPED_TRACE(kind);
        // Only the rgb24 output keeps node flags, so only it should dump 1 at entries 20 and 40.
        const bool keepsNodes = kind == std::string("rgb24");
        const Outcome run = Pal({"swap", in, m_folder / "out.pal", kind, "10", "40"});
        // ASSERT returns from the whole test on failure, so a failed rgb24 swap also skips the
        // jasc pass.
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // The written file is read back through the tool's dump command, whose output the test
        // searches for lines of index, red, green, blue and node flag.
        const Outcome dump = Pal({"dump", m_folder / "out.pal"});
        for (const auto& line : lines) {
            const std::string grey = std::to_string(line.grey);
            // The leading newline keeps "10 ..." from matching inside "110 ...", and the trailing
            // one keeps a line from matching a longer one.
            const std::string text = "\n" + std::to_string(line.index) + " " + grey + " " + grey + " " + grey + " " +
                                     (line.node && keepsNodes ? "1" : "0") + "\n";
            EXPECT_NE(dump.out.find(text), std::string::npos) << text;
        }
    }
}

TEST_F(ArrangeTool, StandardInputAndOutput) {
    const fs::path in = Put("in.hex", HexList(kColours));
    const fs::path out = m_folder / "piped.hex";
    // IN and OUT given as "-" mean standard input and output; the shell points them at files so
    // the bytes can be compared.
    const std::string command = ShellQuoted(ZENDRIX_PAL_PATH) + " reverse - - hex --entries 0-1 <" +
                                ShellQuoted(in) + " >" + ShellQuoted(out);
    const int raw = std::system(command.c_str());
    // A process ended by a signal fails here, before its exit status is read.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    // Reversing 0-1 swaps white and black, as in the file-to-file case.
    EXPECT_EQ(FileContents(out), Expected({{0, "000000"}, {1, "ffffff"}}));
}

TEST_F(ArrangeTool, FailuresNameTheFileAsConvertDoes) {
    const std::string in = Put("in.hex", HexList(kColours));
    const std::string missing = m_folder / "missing.hex";
    const std::string odd = Put("odd.pal", "12345");
    // Its parent folder "no" is never made, so opening the output fails.
    const std::string noFolder = m_folder / "no" / "out.pal";
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"sort", missing, m_folder / "out.pal", "riff", "--by", "hue"},
         missing + ": Unable to open file for reading: No such file or directory"},
        {{"reverse", odd, m_folder / "out.pal", "riff"}, odd + ": Unknown palette file format"},
        {{"swap", in, noFolder, "riff", "0", "1"}, noFolder + ": Unable to open file for writing: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        const Outcome run = Pal(c.words);
        // File failures exit with 1, unlike the 2 of bad usage, print nothing on standard output
        // and put the file's path after the tool's name.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "zendrix-pal: " + c.message + "\n");
    }
    // No case creates out.pal: the two read failures give no output, and the write failure aims at
    // another folder.
    EXPECT_FALSE(fs::exists(m_folder / "out.pal"));
}

// Bad words are found before any file is read: "in" does not exist.
TEST_F(ArrangeTool, BadUsageSaysWhatWasWrongThenGivesTheUsage) {
    // The usage text is what --help prints on standard output; each error below must end with it
    // on standard error.
    const std::string usage = Pal({"--help"}).out;
    ASSERT_FALSE(usage.empty());
    // Prefix of every rejected range; the word follows quoted exactly as given.
    const std::string range = "a range is A-B with 0 <= A <= B <= 255, not ";
    // The cases show that options do not count as IN, OUT or KIND ("sort in out --by hue" lacks
    // KIND), that any other word after KIND is one too many, that reverse treats --by as an extra
    // argument, and that a lone number such as "4" overlaps 4-4.
    const struct {
        std::vector<std::string> words;
        std::string what;
    } cases[] = {
        {{"sort"}, "missing IN"},
        {{"sort", "in"}, "missing OUT"},
        {{"sort", "in", "out", "--by", "hue"}, "missing KIND"},
        {{"sort", "in", "out", "hex"}, "missing --by"},
        {{"sort", "in", "out", "hex", "--by"}, "missing the order after --by"},
        {{"sort", "in", "out", "hex", "--by", "colour"}, "--by takes lightness, hue or saturation, not \"colour\""},
        {{"sort", "in", "out", "hex", "--by", "hue", "--by", "hue"}, "--by given twice"},
        {{"sort", "in", "out", "png", "--by", "hue"}, "unknown kind \"png\""},
        {{"sort", "in", "out", "hex", "more", "--by", "hue"}, "too many arguments"},
        {{"reverse", "in", "out"}, "missing KIND"},
        {{"reverse", "in", "out", "hex", "--entries"}, "missing the range after --entries"},
        {{"reverse", "in", "out", "hex", "--entries", "3-1"}, range + "\"3-1\""},
        {{"reverse", "in", "out", "hex", "--entries", "0-256"}, range + "\"0-256\""},
        {{"reverse", "in", "out", "hex", "--entries", "-5"}, range + "\"-5\""},
        {{"reverse", "in", "out", "hex", "--entries", "5-"}, range + "\"5-\""},
        {{"reverse", "in", "out", "hex", "--entries", "1-2-3"}, range + "\"1-2-3\""},
        {{"reverse", "in", "out", "hex", "--entries", "+1"}, range + "\"+1\""},
        {{"reverse", "in", "out", "hex", "--entries", "99999999999"}, range + "\"99999999999\""},
        {{"reverse", "in", "out", "hex", "--entries", ""}, range + "\"\""},
        {{"reverse", "in", "out", "hex", "--entries", "1-2", "--entries", "3-4"}, "--entries given twice"},
        {{"reverse", "in", "out", "hex", "--by", "hue"}, "too many arguments"},
        {{"swap", "in", "out", "hex"}, "missing A-B"},
        {{"swap", "in", "out", "hex", "0-3"}, "missing C-D"},
        {{"swap", "in", "out", "hex", "0-3", "4-7", "8"}, "too many arguments"},
        {{"swap", "in", "out", "act", "0-3", "4-x"}, range + "\"4-x\""},
        {{"swap", "in", "out", "hex", "0-3", "8-9"}, "the ranges 0-3 and 8-9 differ in size"},
        {{"swap", "in", "out", "hex", "0-3", "2-5"}, "the ranges 0-3 and 2-5 overlap"},
        {{"swap", "in", "out", "hex", "4", "4-4"}, "the ranges 4 and 4-4 overlap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Pal(c.words);
        // Bad usage exits with 2 and writes nothing to standard output.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "zendrix-pal: " + c.what + "\n" + usage);
    }
}

}  // namespace
