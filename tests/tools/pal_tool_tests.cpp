#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

using zendrix::testing_support::FileContents;
using zendrix::testing_support::TempFolder;
using Outcome = zendrix::testing_support::ToolRun;

class PalTool : public testing::Test {
protected:
    Outcome Pal(const std::vector<std::string>& words) const {
        return zendrix::testing_support::RunProgram(ZENDRIX_PAL_PATH, words, m_temp.Path());
    }

    fs::path Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(m_folder / name, std::ios::binary) << bytes;
        return m_folder / name;
    }

    TempFolder m_temp{"zendrix-pal"};
    const fs::path& m_folder = m_temp.Path();
};

// A RIFF palette of (i, 255 - i, 7) with nodes at 0 and 255 (their ramp changes nothing)
// and a flag byte of 2 at entry 9.
std::string RiffFile() {
    std::string bytes = std::string("RIFF\x10\x04\0\0PAL data\x04\x04\0\0\0\x03\0\x01", 24);
    for (int i = 0; i < 256; ++i) {
        const int flag = i == 0 || i == 255 ? 1 : i == 9 ? 2 : 0;
        bytes += {static_cast<char>(i), static_cast<char>(255 - i), 7, static_cast<char>(flag)};
    }
    return bytes;
}

std::string RiffDump() {
    std::string lines;
    for (int i = 0; i < 256; ++i) {
        const int flag = i == 0 || i == 255 ? 1 : i == 9 ? 2 : 0;
        lines += std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(255 - i) + " 7 " +
                 std::to_string(flag) + "\n";
    }
    return lines;
}

TEST_F(PalTool, DumpPrintsEveryEntry) {
    const Outcome run = Pal({"dump", Put("in.pal", RiffFile())});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, RiffDump());
    EXPECT_EQ(run.err, "");
}

TEST_F(PalTool, DumpStartsFromTheGreyPalette) {
    const Outcome run = Pal({"dump", Put("in.pal", "JASC-PAL\r\n0100\r\n1\r\n10 20 30\r\n")});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("0 0 0 0 0\n1 1 1 1 0\n"));
    EXPECT_TRUE(run.out.ends_with("\n254 254 254 254 0\n255 10 20 30 0\n"));
}

TEST_F(PalTool, ConvertWritesTheKindAsTheSaveButtonsDo) {
    const fs::path in = Put("in.pal", RiffFile());
    Outcome run = Pal({"convert", in, m_folder / "out.pal", "jasc"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const std::string text = FileContents(m_folder / "out.pal");
    EXPECT_TRUE(text.starts_with("JASC-PAL\r\n0100\r\n256\r\n0 255 7\r\n1 254 7\r\n"));
    EXPECT_TRUE(text.ends_with("\r\n255 0 7"));

    run = Pal({"convert", in, m_folder / "out.pal", "riff"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(FileContents(m_folder / "out.pal"), RiffFile());
    run = Pal({"convert", m_folder / "out.pal", m_folder / "out.pal", "bgr15"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fs::file_size(m_folder / "out.pal"), 512u);
    run = Pal({"convert", in, m_folder / "out.pal", "rgb24"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(FileContents(m_folder / "out.pal"), RiffFile().substr(24));
}

TEST_F(PalTool, FailuresNameTheFileAndPrintTheEditorsMessageWithTheReason) {
    const std::string missing = m_folder / "missing.pal";
    const std::string folder = m_folder;
    const std::string odd = Put("odd.pal", "12345");
    const std::string in = Put("in.pal", RiffFile());
    const std::string nowhere = m_folder / "no" / "out.pal";
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"dump", missing}, "zendrix-pal: " + missing + ": Unable to open file for reading: No such file or directory\n"},
        {{"dump", folder}, "zendrix-pal: " + folder + ": Unable to open file for reading: Is a directory\n"},
        {{"dump", odd}, "zendrix-pal: " + odd + ": Unknown palette file format\n"},
        {{"dump", ""}, "zendrix-pal: : Unable to open file for reading: No such file or directory\n"},
        {{"convert", in, nowhere, "riff"},
         "zendrix-pal: " + nowhere + ": Unable to open file for writing: No such file or directory\n"},
        {{"convert", in, "", "riff"}, "zendrix-pal: : Unable to open file for writing: No such file or directory\n"},
        {{"convert", missing, m_folder / "out.pal", "riff"},
         "zendrix-pal: " + missing + ": Unable to open file for reading: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[1]);
        const Outcome run = Pal(c.words);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message);
    }
    EXPECT_FALSE(fs::exists(m_folder / "out.pal"));
}

// A dump that can't be written out is a failure, not a success with nothing to show.
TEST_F(PalTool, DumpToAFullDeviceFails) {
    const std::string command = zendrix::testing_support::ShellQuoted(ZENDRIX_PAL_PATH) + " dump " +
                                zendrix::testing_support::ShellQuoted(Put("in.pal", RiffFile())) + " >/dev/full 2>" +
                                zendrix::testing_support::ShellQuoted(m_folder / "err");
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(FileContents(m_folder / "err"), "zendrix-pal: standard output: Error during writing: No space left on device\n");
}

TEST_F(PalTool, BadUsageAndHelp) {
    const std::vector<std::string> wrong[] = {
        {}, {"dump"}, {"dump", "a", "b"}, {"convert", "a", "b"}, {"convert", "a", "b", "png"}, {"frobnicate"}};
    for (const auto& words : wrong) {
        const Outcome run = Pal(words);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("Usage: zendrix-pal dump FILE\n"));
    }
    const Outcome help = Pal({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: zendrix-pal dump FILE\n"));
    EXPECT_NE(help.out.find("KIND: rgb24, bgr15, jasc or riff"), std::string::npos);
    EXPECT_EQ(help.err, "");
}

}  // namespace
