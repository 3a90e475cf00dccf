// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tools/tool_fixture.h"

namespace {

namespace fs = std::filesystem;

using zendrix::testing_support::FileContents;
using zendrix::testing_support::ToolTest;
using Outcome = zendrix::testing_support::ToolRun;

// Fixture for the snap tests; Put writes their inputs into m_folder.
class SnapTool : public ToolTest {
protected:
    SnapTool() : ToolTest("zendrix-pal-snap") {}

    // Line `entry` of a hex list.
    static std::string Line(const std::string& hexList, int entry) {
        // Each hex line is six digits and a newline, so entry n starts at byte n * 7; entry 100
        // starts at 700.
        return hexList.substr(static_cast<std::size_t>(entry) * 7, 6);
    }
};

// Entries 0..2 loaded from a hex list; the grey start palette from entry 3 on.
TEST_F(SnapTool, EveryEntryTakesTheNearestColourOfTheDepth) {
    // Entries 0 to 2 are loaded; entries 100 and 255 are start-palette greys.
    const std::string in = Put("in.hex", "e6285a\nffffff\n040404\n");
    // Each depth moves a channel onto a fixed step. At 15 bits the step is 8, up to 248, so 0xe6 =
    // 230 goes to 232 (e8), 255 to 248 (f8) and 4 to 8. At 9 bits the step is 32, so 230 becomes
    // 224 (e0) and 4 becomes 0.
    const struct {
        const char* depth;
        std::vector<std::string> lines;  // entries 0, 1, 2, 100 and 255
    } cases[] = {
        {"18", {"e8285c", "fcfcfc", "040404", "646464", "fcfcfc"}},
        {"15", {"e82858", "f8f8f8", "080808", "686868", "f8f8f8"}},
        {"12", {"e03060", "f0f0f0", "000000", "606060", "f0f0f0"}},
        {"9", {"e02060", "e0e0e0", "000000", "606060", "e0e0e0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        const Outcome run = Pal({"snap", in, m_folder / "out.hex", "hex", "--depth", c.depth});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        const std::string out = FileContents(m_folder / "out.hex");
        // The output always has all 256 entries at seven bytes each, whatever the input listed.
        ASSERT_EQ(out.size(), 256u * 7);
        const int entries[] = {0, 1, 2, 100, 255};
        for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(Line(out, entries[k]), c.lines[k]) << " When entry=" << entries[k];
    }
}

// An "RGB 24" table of the grey start palette with nodes at 16 (black) and 20 (200, 200, 200):
// the nodes are snapped first, then the ramp between them is recalculated and snapped. Read
// from the written bytes: a load would recalculate the ramps again, at full depth.
TEST_F(SnapTool, NodesFirstThenTheRampsBetweenThem) {
    // Four bytes an entry: red, green, blue, then 1 for the two nodes and 0 elsewhere.
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        const char grey = static_cast<char>(i == 16 ? 0 : i == 20 ? 200 : i);
        bytes += {grey, grey, grey, static_cast<char>(i == 16 || i == 20)};
    }
    const std::string in = Put("nodes.pal", bytes);
    // At 15 bits the nodes stay 0 and 200, and the ramp 50, 100, 150 between them snaps to 48,
    // 104, 152. At 9 bits node 200 becomes 192, so the ramp is 48, 96, 144, snapped to 64, 96,
    // 160. Entries 15 and 21 lie outside the ramp and are only snapped.
    const struct {
        const char* depth;
        std::vector<int> greys;  // entries 15..21
    } cases[] = {
        {"15", {16, 0, 48, 104, 152, 200, 24}},
        {"9", {0, 0, 64, 96, 160, 192, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        ASSERT_EQ(Pal({"snap", in, m_folder / "out.pal", "rgb24", "--depth", c.depth}).status, 0);
        const std::string out = FileContents(m_folder / "out.pal");
        // 256 entries of four bytes.
        ASSERT_EQ(out.size(), 1024u);
        for (int k = 0; k < 7; ++k) {
            const int entry = 15 + k;
            const auto grey = static_cast<char>(c.greys[static_cast<std::size_t>(k)]);
            // The fourth byte must still be 1 at 16 and 20, so snapping keeps which entries are
            // nodes.
            EXPECT_EQ(out.substr(static_cast<std::size_t>(entry) * 4, 4),
                      std::string({grey, grey, grey, static_cast<char>(entry == 16 || entry == 20)}))
                << " When entry=" << entry;
        }
    }
}

TEST_F(SnapTool, AFailureNamesTheFileAsConvertDoes) {
    const std::string missing = m_folder / "missing.hex";
    // The input is missing, so the run must fail before out.pal is written.
    const Outcome run = Pal({"snap", missing, m_folder / "out.pal", "riff", "--depth", "15"});
    EXPECT_EQ(run.status, 1);
    // Exit 1, with the wording convert uses for a file it cannot open.
    EXPECT_EQ(run.err, "zendrix-pal: " + missing + ": Unable to open file for reading: No such file or directory\n");
    EXPECT_FALSE(fs::exists(m_folder / "out.pal"));
}

// Bad words are found before any file is read: "in" does not exist.
TEST_F(SnapTool, BadUsageSaysWhatWasWrongThenGivesTheUsage) {
    const std::string usage = Pal({"--help"}).out;
    // The help must list snap's line with its four depths.
    ASSERT_NE(usage.find("zendrix-pal snap IN OUT KIND --depth 18|15|12|9\n"), std::string::npos);
    const std::string depths = "--depth takes 18, 15, 12 or 9, not ";
    const struct {
        std::vector<std::string> words;
        std::string what;
    } cases[] = {
        {{"snap", "in"}, "missing OUT"},
        {{"snap", "in", "out", "--depth", "15"}, "missing KIND"},
        {{"snap", "in", "out", "hex"}, "missing --depth"},
        {{"snap", "in", "out", "hex", "--depth"}, "missing the depth after --depth"},
        {{"snap", "in", "out", "hex", "--depth", "15", "--depth", "12"}, "--depth given twice"},
        {{"snap", "in", "out", "hex", "--depth", "24"}, depths + "\"24\""},
        {{"snap", "in", "out", "hex", "--depth", "16"}, depths + "\"16\""},
        {{"snap", "in", "out", "hex", "--depth", "015"}, depths + "\"015\""},
        {{"snap", "in", "out", "hex", "--depth", ""}, depths + "\"\""},
        {{"snap", "in", "out", "bmp", "--depth", "9"}, "unknown kind \"bmp\""},
        {{"snap", "in", "out", "hex", "9"}, "too many arguments"},
    };
    // Usage errors exit 2 and print the reason, then the whole usage, on standard error only.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Pal(c.words);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "zendrix-pal: " + c.what + "\n" + usage);
    }
}

}  // namespace
