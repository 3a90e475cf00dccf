// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/png_writer.h"
#include "tests/support/test_support.h"
#include "tests/tools/tool_fixture.h"
#include "tools/commands.h"

namespace {

namespace fs = std::filesystem;
using zendrix::tool::Command;
using zendrix::tool::Commands;
using zendrix::tool::HelpText;

using zendrix::testing_support::FileContents;
using zendrix::testing_support::StartedTool;
using zendrix::testing_support::TempFolder;
using zendrix::testing_support::ToolTest;
using Outcome = zendrix::testing_support::ToolRun;

// Fixture that runs the zendrix-pal tool.
class PalTool : public ToolTest {
protected:
    PalTool() : ToolTest("zendrix-pal") {}
};

// A RIFF palette of (i, 255 - i, 7) with nodes at 0 and 255 (their ramp changes nothing)
// and a flag byte of 2 at entry 9.
std::string RiffFile() {
    // The 24-byte header is built with an explicit length because it holds zero bytes that would
    // end a plain C string. The 256 entries of four bytes each add 1,024, for 1,048 in all.
    std::string bytes = std::string("RIFF\x10\x04\0\0PAL data\x04\x04\0\0\0\x03\0\x01", 24);
    for (int i = 0; i < 256; ++i) {
        // Flag 1 on entries 0 and 255, flag 2 on entry 9, and 0 everywhere else.
        const int flag = i == 0 || i == 255 ? 1 : i == 9 ? 2 : 0;
        // One entry is red i, green 255 - i, blue 7, then the flag byte.
        bytes += {static_cast<char>(i), static_cast<char>(255 - i), 7, static_cast<char>(flag)};
    }
    return bytes;
}

// The text dump expects for RiffFile: index, red, green, blue and flag, one entry per line.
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
    // A JASC file of one colour replaces entry 0 only.
    const Outcome run = Pal({"dump", Put("in.pal", "JASC-PAL\r\n0100\r\n1\r\n10 20 30\r\n")});
    EXPECT_EQ(run.status, 0);
    // Every entry after the first keeps its grey start value i, i, i.
    EXPECT_TRUE(run.out.starts_with("0 10 20 30 0\n1 1 1 1 0\n"));
    EXPECT_TRUE(run.out.ends_with("\n254 254 254 254 0\n255 255 255 255 0\n"));
}

TEST_F(PalTool, ConvertWritesTheKindAsTheSaveButtonsDo) {
    const fs::path in = Put("in.pal", RiffFile());
    Outcome run = Pal({"convert", in, m_folder / "out.pal", "jasc"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const std::string text = FileContents(m_folder / "out.pal");
    // JASC uses CRLF line ends and a count of 256.
    EXPECT_TRUE(text.starts_with("JASC-PAL\r\n0100\r\n256\r\n0 255 7\r\n1 254 7\r\n"));
    // No line end follows the last entry.
    EXPECT_TRUE(text.ends_with("\r\n255 0 7"));

    run = Pal({"convert", in, m_folder / "out.pal", "riff"});
    EXPECT_EQ(run.status, 0);
    // A RIFF round trip gives the same bytes back, flags included.
    EXPECT_EQ(FileContents(m_folder / "out.pal"), RiffFile());
    // Converts a file onto itself. bgr15 stores two bytes for each of the 256 entries, 512 in all.
    run = Pal({"convert", m_folder / "out.pal", m_folder / "out.pal", "bgr15"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(fs::file_size(m_folder / "out.pal"), 512u);
    run = Pal({"convert", in, m_folder / "out.pal", "rgb24"});
    EXPECT_EQ(run.status, 0);
    // rgb24 holds the same bytes as the RIFF file after its 24-byte header.
    EXPECT_EQ(FileContents(m_folder / "out.pal"), RiffFile().substr(24));
}

TEST_F(PalTool, FailuresNameTheFileThenGiveTheEditorsMessageWithTheReason) {
    const std::string missing = m_folder / "missing.pal";
    const std::string odd = Put("odd.pal", "12345");
    const std::string in = Put("in.pal", RiffFile());
    const std::string noFolder = m_folder / "no" / "out.pal";
    // The PNG signature followed only by an empty IEND chunk, so it is known as PNG but has no
    // colour table.
    const std::string truePng = Put("true.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\0IEND\xAE\x42\x60\x82", 20));
    const struct {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"dump", missing}, missing + ": Unable to open file for reading: No such file or directory"},
        {{"dump", m_folder}, m_folder.string() + ": Unable to open file for reading: Is a directory"},
        {{"dump", odd}, odd + ": Unknown palette file format"},
        {{"dump", truePng}, truePng + ": The image has no colour table"},
        {{"dump", ""}, ": Unable to open file for reading: No such file or directory"},
        {{"convert", in, noFolder, "riff"}, noFolder + ": Unable to open file for writing: No such file or directory"},
        {{"convert", in, "", "riff"}, ": Unable to open file for writing: No such file or directory"},
        {{"convert", missing, m_folder / "out.pal", "riff"},
         missing + ": Unable to open file for reading: No such file or directory"},
        {{"convert", in, "/dev/full", "riff"}, "/dev/full: Unable to open file for writing: it is a device, not a file"},
    };
    for (const auto& c : cases) {
        // words[1] is the input path, which tells the cases apart in a failure.
        SCOPED_TRACE(c.words[1]);
        const Outcome run = Pal(c.words);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "zendrix-pal: " + c.message + "\n");
    }
    // No failing case leaves out.pal behind.
    EXPECT_FALSE(fs::exists(m_folder / "out.pal"));
}

// A name holding control characters prints as one shell word: it can neither retitle the
// terminal nor fake a line of output. Other names print as they are.
TEST_F(PalTool, NamesWithControlCharactersAreQuoted) {
    // The name holds an escape sequence, a bell and a newline, then text that looks like a success
    // line.
    const std::string odd = "x\x1B]0;owned\a\nzendrix-pal: all files converted OK";
    // The control characters appear as $'...' escapes between quoted runs, so the whole name is
    // one shell word.
    const std::string quoted = "'x'$'\\033'']0;owned'$'\\a\\n''zendrix-pal: all files converted OK";
    const std::string folder = m_folder.string();
    const std::string in = Put("in.pal", RiffFile());
    fs::create_directory(m_folder / "out");
    fs::create_directory(m_folder / "a");
    fs::create_directory(m_folder / "b");
    // One name in two folders, so both inputs would map to the same output.
    const std::string shared = "s\n";
    Put("a/" + shared + ".pal", RiffFile());
    Put("b/" + shared + ".pal", RiffFile());
    const struct {
        const char* name;
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {"dump", {"dump", folder + "/" + odd + ".pal"},
         "zendrix-pal: '" + folder + "/" + quoted.substr(1) + ".pal': Unable to open file for reading: No such file or directory\n"},
        {"convert", {"convert", in, folder + "/" + odd + "/p.pal", "riff"},
         "zendrix-pal: '" + folder + "/" + quoted.substr(1) + "/p.pal': Unable to open file for writing: No such file or directory\n"},
        {"batch", {"batch", "gpl", folder + "/out", folder + "/" + odd + ".pal"},
         "zendrix-pal: '" + folder + "/" + quoted.substr(1) + ".pal': Unable to open file for reading: No such file or directory\n"},
        {"batch, one output for two inputs", {"batch", "gpl", folder + "/out", folder + "/a/" + shared + ".pal", folder + "/b/" + shared + ".pal"},
         "zendrix-pal: '" + folder + "/out/s'$'\\n''.gpl': will not write one output for several inputs: '" + folder +
             "/a/s'$'\\n''.pal', '" + folder + "/b/s'$'\\n''.pal'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Pal(c.words);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
    }
    const Outcome kind = Pal({"convert", in, folder + "/out.pal", "ri\x1B[2Jff"});
    EXPECT_EQ(kind.status, 2);
    // A bad KIND word is quoted the same way in a usage error, which still ends with the usage
    // text.
    EXPECT_TRUE(kind.err.starts_with("zendrix-pal: unknown kind 'ri'$'\\033''[2Jff'\nUsage:")) << kind.err;
}

// What --help prints and every usage error ends with: the table of commands' text.
const std::string kHelp = HelpText();

TEST_F(PalTool, BadUsageSaysWhatWasWrongThenGivesTheUsage) {
    const struct {
        std::vector<std::string> words;
        const char* what;
    } cases[] = {
        {{}, "missing command"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{"dump"}, "missing FILE"},
        {{"dump", "a", "b"}, "too many arguments"},
        {{"convert", "a"}, "missing OUT"},
        {{"convert", "a", "b"}, "missing KIND"},
        {{"convert", "a", "b", "png"}, "unknown kind \"png\""},
        {{"convert", "a", "b", "riff", "c"}, "too many arguments"},
        {{"batch"}, "missing KIND"},
        {{"batch", "gpl", "out"}, "missing FILE"},
        {{"batch", "GPL", "out", "a"}, "unknown kind \"GPL\""},
        {{"--version", "x"}, "too many arguments"},
    };
    // Every case must give status 2, empty standard output, and the message followed by the full
    // help text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = Pal(c.words);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "zendrix-pal: " + std::string(c.what) + "\n" + kHelp);
    }
}

TEST_F(PalTool, HelpAndVersion) {
    const Outcome help = Pal({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, kHelp);
    EXPECT_EQ(help.err, "");
    // Every command of the table: its usage line, its help under its word, and the tool runs it
    // (a missing argument is its own complaint, not an unknown command).
    ASSERT_EQ(Commands().size(), 13u);
    for (const Command& c : Commands()) {
        SCOPED_TRACE(std::string(c.word));
        const std::string word(c.word);
        std::string_view usages = c.usage;
        // Walks the usage lines, which are separated by newlines. The break stops remove_prefix
        // from running past the end once the last line has been checked.
        for (std::size_t end = 0; end != std::string_view::npos; usages.remove_prefix(end + 1)) {
            end = usages.find('\n');
            EXPECT_NE(help.out.find("zendrix-pal " + word + " " + std::string(usages.substr(0, end)) + "\n"),
                      std::string::npos);
            if (end == std::string_view::npos) break;
        }
        // A word too long for the column stands on its own line, its help below it.
        const std::string firstHelpLine(c.help.substr(0, c.help.find('\n')));
        // Words shorter than 9 are padded to 9, so the help starts 11 characters in. "dump" gets 5
        // spaces. Longer words move their help to the next line, indented 11.
        const std::string column = word.size() < 9 ? std::string(9 - word.size(), ' ') : "\n" + std::string(11, ' ');
        EXPECT_NE(help.out.find("  " + word + column + firstHelpLine + "\n"), std::string::npos);
        // The bare word must be known to the tool, so it complains of a missing argument and not
        // an unknown command.
        const Outcome bare = Pal({word});
        EXPECT_EQ(bare.status, 2);
        EXPECT_TRUE(bare.err.starts_with("zendrix-pal: missing ")) << bare.err;
    }
    EXPECT_TRUE(help.out.starts_with("Usage: zendrix-pal dump FILE\n       zendrix-pal convert IN OUT KIND\n"));
    EXPECT_NE(help.out.find("       zendrix-pal --machines | --help | --version\n\n"), std::string::npos);
    EXPECT_NE(help.out.find("\nKIND is one of rgb24, bgr15, jasc, riff (written as \".pal\"), gpl, hex, act.\n"),
              std::string::npos);
    const Outcome version = Pal({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version macro is joined to the string literals at compile time.
    EXPECT_EQ(version.out, "zendrix-pal " ZENDRIX_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// The manual page's synopsis: a line for each usage line, words to type in bold, values in
// italics.
TEST(PalToolManual, TheSynopsisComesFromTheTable) {
    const std::string synopsis = zendrix::tool::ManualSynopsis();
    // In troff, \fB starts bold, \fI starts italic, \fR returns to roman, and \- is a hyphen.
    EXPECT_TRUE(synopsis.starts_with("\\fBzendrix\\-pal dump\\fR \\fIFILE\\fR\n.br\n")) << synopsis;
    EXPECT_NE(synopsis.find("\\fBzendrix\\-pal snap\\fR \\fIIN\\fR \\fIOUT\\fR \\fIKIND\\fR \\fB\\-\\-depth\\fR "
                            "\\fB18\\fR|\\fB15\\fR|\\fB12\\fR|\\fB9\\fR\n"),
              std::string::npos)
        << synopsis;
    EXPECT_TRUE(synopsis.ends_with(
        "\\fBzendrix\\-pal\\fR \\fB\\-\\-machines\\fR | \\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n"))
        << synopsis;
    // Each usage line and its break; snap has two.
    std::size_t lines = 0;
    for (const char c : synopsis) lines += c == '\n';
    // 13 commands give 14 usage lines, since snap has two. Each ends "\n.br\n", for 28 newlines.
    // The closing --machines line adds one without a break: 29.
    EXPECT_EQ(lines, 2 * (Commands().size() + 1) + 1);
}

TEST_F(PalTool, ConvertWritesTheAddedKinds) {
    const fs::path in = Put("in.pal", RiffFile());
    EXPECT_EQ(Pal({"convert", in, m_folder / "out.hex", "hex"}).status, 0);
    EXPECT_TRUE(FileContents(m_folder / "out.hex").starts_with("00ff07\n01fe07\n"));
    EXPECT_EQ(Pal({"convert", in, m_folder / "out.act", "act"}).status, 0);
    // act is 772 bytes: 256 three-byte colours and 4 more bytes.
    EXPECT_EQ(FileContents(m_folder / "out.act").size(), 772u);
    EXPECT_EQ(Pal({"convert", in, m_folder / "sunset.gpl", "gpl"}).status, 0);
    const std::string gimp = FileContents(m_folder / "sunset.gpl");
    // The GIMP palette takes its Name from the output file's stem, "sunset". Components are
    // right-aligned in width 3.
    EXPECT_TRUE(gimp.starts_with("GIMP Palette\nName: sunset\nColumns: 16\n#\n  0 255   7\tIndex 0\n"));

    // Loaded back, each gives the colours of the RIFF file without its flags.
    for (const char* name : {"out.hex", "out.act", "sunset.gpl"}) {
        SCOPED_TRACE(name);
        std::string expected = RiffDump();
        for (const char* flagged : {"0 0 255 7 1\n", "9 9 246 7 2\n", "255 255 0 7 1\n"}) {
            const std::size_t at = expected.find(flagged);
            // Overwrites the flag digit just before the newline, so "9 9 246 7 2\n" becomes "9 9
            // 246 7 0\n".
            expected[at + std::string(flagged).size() - 2] = '0';
        }
        EXPECT_EQ(Pal({"dump", m_folder / name}).out, expected);
    }
}

// Runs the tool through the shell with standard input and output taken from and sent to files.
Outcome RunRedirected(const std::vector<std::string>& words, const fs::path& input, const fs::path& output,
                      const fs::path& scratch) {
    using zendrix::testing_support::ShellQuoted;
    // The tool path and every word are quoted, so spaces and control characters reach the tool
    // unchanged.
    std::string command = ShellQuoted(ZENDRIX_PAL_PATH);
    for (const std::string& word : words) command += " " + ShellQuoted(word);
    const fs::path err = scratch / ".stderr";
    command += " <" + ShellQuoted(input) + " >" + ShellQuoted(output) + " 2>" + ShellQuoted(err);
    const int raw = std::system(command.c_str());
    // A run ended by a signal gets status -1. Standard output went to a file, so out stays empty.
    Outcome run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", FileContents(err)};
    // Removes the error file so it never appears among a folder's outputs.
    fs::remove(err);
    return run;
}

TEST_F(PalTool, ConvertBetweenStandardInputAndOutput) {
    const fs::path in = Put("in.pal", RiffFile());
    // "-" for both IN and OUT reads the palette from standard input and writes to standard output.
    Outcome run = RunRedirected({"convert", "-", "-", "riff"}, in, m_folder / "piped.pal", m_folder);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(FileContents(m_folder / "piped.pal"), RiffFile());

    // Standard input is not read here. The GIMP name comes from the named input's stem, "in".
    run = RunRedirected({"convert", in, "-", "gpl"}, "/dev/null", m_folder / "named.gpl", m_folder);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(FileContents(m_folder / "named.gpl").starts_with("GIMP Palette\nName: in\n"));

    // Reads the GIMP file just written from standard input; standard output is not used.
    run = RunRedirected({"convert", "-", m_folder / "out.hex", "hex"}, m_folder / "named.gpl", "/dev/null", m_folder);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(FileContents(m_folder / "out.hex").starts_with("00ff07\n"));

    // Empty input is no known format. The shell's redirection still creates the output file, and
    // it stays empty.
    run = RunRedirected({"convert", "-", "-", "hex"}, "/dev/null", m_folder / "nothing.hex", m_folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zendrix-pal: standard input: Unknown palette file format\n");
    EXPECT_EQ(FileContents(m_folder / "nothing.hex"), "");
}

// What a pipe gives the tool: `head`, then `fill` up to `size` bytes.
struct PipedInput {
    // Bytes written first; once they run out, fill bytes follow.
    std::string head;
    // Total bytes to offer, head included.
    std::size_t size;
    char fill;
};

// Feeds `input` to the tool's standard input through a pipe until the tool stops reading, and
// returns how many bytes it took; `run` gets its exit status and standard error.
std::size_t FeedThroughPipe(const std::vector<std::string>& words, const PipedInput& input, const fs::path& scratch,
                            Outcome& run, const rlimit* memory = nullptr) {
    // The callable applies the optional address-space limit and reports whether setrlimit
    // succeeded.
    StartedTool tool(words, scratch / ".stderr",
                     [&] { return memory == nullptr || setrlimit(RLIMIT_AS, memory) == 0; });
    // No input descriptor means there is nothing to feed, so zero bytes count as taken.
    if (tool.input < 0) return 0;
    // Ignores SIGPIPE while feeding, so a write after the tool stops reading returns an error
    // instead of killing the test. The old handler is put back after Finish.
    const auto handler = std::signal(SIGPIPE, SIG_IGN);
    std::size_t taken = 0;
    // Fill bytes are written in 64 KiB blocks.
    const std::string block(65536, input.fill);
    while (taken < input.size) {
        // The rest of head goes first, then whole fill blocks. Each write is capped so the total
        // never passes input.size.
        const std::string_view next = taken < input.head.size() ? std::string_view(input.head).substr(taken)
                                                                 : std::string_view(block);
        const ssize_t wrote = write(tool.input, next.data(), std::min(next.size(), input.size - taken));
        // An error or a zero-byte write means the tool has stopped reading.
        if (wrote <= 0) break;
        taken += static_cast<std::size_t>(wrote);
    }
    run = tool.Finish();
    std::signal(SIGPIPE, handler);
    return taken;
}

// A PNG chunk: length, type, data and the CRC-32 of type and data.
std::string PngChunk(const std::string& type, const std::string& data) {
    // The standard CRC-32 of PNG: reflected polynomial 0xEDB88320, and all-ones at the start and
    // the end.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : type + data) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    crc ^= 0xFFFFFFFFu;
    const auto word = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                           static_cast<char>(value)};
    };
    // The length field counts only the data, in big-endian order.
    return word(static_cast<std::uint32_t>(data.size())) + type + data + word(crc);
}

// The text kinds' limit holds on standard input as for files: an endless input is refused as a
// file of that size would be, after little more than the limit was read. An image is read on.
TEST_F(PalTool, StandardInputIsReadNoFurtherThanItsKindNeeds) {
    Outcome run;
    // Offers 64 MiB of zero bytes with no known header.
    const std::size_t taken = FeedThroughPipe({"dump", "-"}, {"", std::size_t{64} << 20, '\0'}, m_folder, run);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zendrix-pal: standard input: Unknown palette file format\n");
    // The tool must refuse after taking less than 8 MiB.
    EXPECT_LT(taken, std::size_t{8} << 20) << "read on past the text limit";

    // A JASC header followed by spaces up to 2 MiB must fail as a read error, not be read to the
    // end.
    FeedThroughPipe({"dump", "-"}, {"JASC-PAL\r\n0100\r\n256\r\n", 2 << 20, ' '}, m_folder, run);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("zendrix-pal: standard input: Error during reading")) << run.err;

    // An indexed PNG whose table of two colours comes after a text chunk of 2 MiB.
    const std::string png = "\x89PNG\r\n\x1A\n" + PngChunk("IHDR", std::string("\0\0\0\1\0\0\0\1\x08\x03\0\0\0", 13)) +
                            PngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(2 << 20, 'c')) +
                            PngChunk("PLTE", "\x0A\x14\x1E\x28\x32\x3C") + PngChunk("IEND", "");
    const fs::path piped = Put("big.png", png);
    // The 2 MiB text chunk comes before the table, so an image must be read past the text limit.
    const Outcome dumped = RunRedirected({"dump", "-"}, piped, m_folder / "dump.txt", m_folder);
    EXPECT_EQ(dumped.status, 0);
    EXPECT_EQ(dumped.err, "");
    // Entry 2 onward keeps the grey start palette.
    EXPECT_TRUE(FileContents(m_folder / "dump.txt").starts_with("0 10 20 30 0\n1 40 50 60 0\n2 2 2 2 0\n"));
}

// Under a memory limit an input too large for memory is a message, not an abort.
TEST_F(PalTool, RunningOutOfMemoryIsAReadError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any memory limit allows; "
                    "the build without sanitizers runs this test";
#else
    // Limits the tool's address space to 64 MiB.
    const rlimit memory{64 << 20, 64 << 20};
    Outcome run;
    // A PNG signature then 256 MiB of zeros: far more than the limit allows the tool to hold.
    FeedThroughPipe({"dump", "-"}, {"\x89PNG\r\n\x1A\n", std::size_t{256} << 20, '\0'}, m_folder, run, &memory);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zendrix-pal: standard input: Error during reading: Cannot allocate memory\n");
#endif
}

// A small file of a large picture: 8,192 × 8,192 black pixels take 256 MiB as colours.
TEST_F(PalTool, MapAndQuantizeRunningOutOfMemoryIsAReadError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any memory limit allows; "
                    "the build without sanitizers runs this test";
#else
    zendrix::testing_support::PngPicture picture;
    picture.width = 8192;
    picture.height = 8192;
    picture.colourType = PNG_COLOR_TYPE_GRAY;
    picture.filters = PNG_FILTER_NONE;
    // Every row is zero, so the file stays small while the decoded picture does not.
    const zendrix::testing_support::PngBytes png = zendrix::testing_support::EncodePngRows(
        picture, [](std::uint32_t, std::vector<png_byte>& row) { std::fill(row.begin(), row.end(), 0); });
    const std::string palette = Put("p.hex", "000000\n");
    const rlimit memory{64 << 20, 64 << 20};
    // map and quantize both read their image from standard input.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"map", palette, "-", m_folder / "out.png"},
          std::vector<std::string>{"quantize", "-", "16", m_folder / "out.hex", "hex"}}) {
        SCOPED_TRACE(words[0]);
        Outcome run;
        FeedThroughPipe(words, {std::string(png.begin(), png.end()), png.size(), '\0'}, m_folder, run, &memory);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "zendrix-pal: standard input: Error during reading: Cannot allocate memory\n");
    }
    // Neither failed run leaves an output file.
    EXPECT_FALSE(fs::exists(m_folder / "out.png"));
    EXPECT_FALSE(fs::exists(m_folder / "out.hex"));
#endif
}

TEST_F(PalTool, ABrokenFileGivesTheReadersReason) {
    const fs::path broken = Put("warm.gpl", "GIMP Palette\n255 128 0\n255 300 0\n");
    const std::string reason = ": Error during reading: colour line 3: 300 is more than 255\n";
    Outcome run = Pal({"dump", broken});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zendrix-pal: " + broken.string() + reason);
    run = RunRedirected({"convert", "-", "-", "hex"}, broken, m_folder / "out.hex", m_folder);
    EXPECT_EQ(run.status, 1);
    // Standard input is named "standard input" where a file would have its path.
    EXPECT_EQ(run.err, "zendrix-pal: standard input" + reason);
}

TEST_F(PalTool, FullDiskIsAFailure) {
    const fs::path in = Put("in.pal", RiffFile());
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"convert", in, "-", "jasc"}, std::vector<std::string>{"dump", in},
          std::vector<std::string>{"--help"}}) {
        SCOPED_TRACE(words[0]);
        // /dev/full as standard output makes every write fail with no space left.
        const Outcome run = RunRedirected(words, "/dev/null", "/dev/full", m_folder);
        EXPECT_EQ(run.status, 1);
        // --help fails the same way, so even the help text's write is checked.
        EXPECT_EQ(run.err, "zendrix-pal: standard output: Error during writing: No space left on device\n");
    }
}

// The reading end is closed before the tool starts, so its first write meets a closed pipe.
TEST_F(PalTool, ClosedPipeIsAFailure) {
    const fs::path in = Put("in.pal", RiffFile());
    const fs::path err = m_folder / "err.txt";
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Closing the reading end before the fork means no process ever reads the pipe.
    close(ends[0]);
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(errFd, STDERR_FILENO);
        // The palette goes to the pipe as hex.
        execl(ZENDRIX_PAL_PATH, ZENDRIX_PAL_PATH, "convert", in.c_str(), "-", "hex", static_cast<char*>(nullptr));
        // Status 127 if execl fails.
        _exit(127);
    }
    close(ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A tool killed by SIGPIPE fails here, with the signal named.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(FileContents(err), "zendrix-pal: standard output: Error during writing: Broken pipe\n");
}

TEST_F(PalTool, BatchGoesOnPastAFailure) {
    const fs::path out = m_folder / "out";
    fs::create_directory(out);
    const std::string good1 = Put("first.pal", RiffFile());
    const std::string bad = Put("bad.pal", "12345");
    const std::string good2 = Put("second.hex", "ff0000\n00ff00\n");
    const std::string missing = m_folder / "missing.pal";
    fs::create_directory(m_folder / "again");
    const std::string again = (m_folder / "again" / "first.txt").string();
    // A GIMP palette named first.txt, so it maps to the same first.gpl as first.pal.
    std::ofstream(again) << "GIMP Palette\n1 2 3\n";

    // The good and bad inputs are interleaved to show that batch goes on after each failure.
    const Outcome run = Pal({"batch", "gpl", out, good1, bad, good2, missing, again});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // Two inputs of one name would give one output: neither is written, and that is said first.
    EXPECT_EQ(run.err, "zendrix-pal: " + (out / "first.gpl").string() +
                           ": will not write one output for several inputs: " + good1 + ", " + again + "\n" +
                           "zendrix-pal: " + bad + ": Unknown palette file format\n" +
                           "zendrix-pal: " + missing + ": Unable to open file for reading: No such file or directory\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    // Only second.gpl is written; neither input of the clash gets an output.
    EXPECT_EQ(names, (std::vector<std::string>{"second.gpl"}));
    // The output for ff0000 starts the file, with Name taken from the stem "second".
    EXPECT_TRUE(FileContents(out / "second.gpl").starts_with("GIMP Palette\nName: second\nColumns: 16\n#\n255   0   0\tIndex 0\n"));
    EXPECT_TRUE(FileContents(out / "second.gpl").find("\n  0 255   0\tIndex 1\n") != std::string::npos);
}

// Before anything is written, batch refuses each output that is one of its inputs (by name, a
// hard link or a symbolic link) or that two inputs would share, and converts the rest.
TEST_F(PalTool, BatchRefusesOutputsThatAreInputsBeforeWritingAnything) {
    const std::string gimp = "GIMP Palette\n1 2 3\n";
    const std::string hex = "ff0000\n";
    // Each case lists the files to make, the hard links to add, the inputs given, the output
    // refused and why, and the outputs expected.
    const struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // made before the run: name, bytes
        std::vector<std::pair<std::string, std::string>> links;   // hard link: new name, existing name
        std::vector<std::string> inputs;
        std::string refused;                  // the output refused
        std::vector<std::string> sharedBy;   // the inputs it is refused for, when none of them is it
        std::vector<std::string> written;
    } cases[] = {
        {"an output given as an input", {{"x/a.pal", hex}, {"out/a.gpl", gimp}}, {},
         {"x/a.pal", "out/a.gpl"}, "out/a.gpl", {}, {}},
        {"a folder converted into itself", {{"out/fire.act", std::string(772, '\x11')}, {"out/fire.gpl", gimp}, {"out/sky.hex", hex}}, {},
         {"out/fire.act", "out/fire.gpl", "out/sky.hex"}, "out/fire.gpl", {}, {"out/sky.gpl"}},
        {"an output hard-linked to an input", {{"x/b.hex", hex}, {"x/keep.gpl", gimp}}, {{"out/b.gpl", "x/keep.gpl"}},
         {"x/keep.gpl", "x/b.hex"}, "out/b.gpl", {}, {"out/keep.gpl"}},
        {"one output for two inputs", {{"x/c.hex", hex}, {"y/c.gpl", gimp}, {"y/d.gpl", gimp}}, {},
         {"x/c.hex", "y/d.gpl", "y/c.gpl"}, "out/c.gpl", {"x/c.hex", "y/c.gpl"}, {"out/d.gpl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh temporary folder per case, so outputs from one case cannot clash with the next.
        TempFolder scratch("zendrix-pal");
        const fs::path& root = scratch.Path();
        for (const auto& [name, bytes] : c.files) {
            fs::create_directories((root / name).parent_path());
            std::ofstream(root / name, std::ios::binary) << bytes;
        }
        for (const auto& [name, existing] : c.links) {
            fs::create_directories((root / name).parent_path());
            // A second name for an existing file, so the output and the input are one file under
            // two names.
            fs::create_hard_link(root / existing, root / name);
        }
        fs::create_directories(root / "out");
        std::vector<std::string> words = {"batch", "gpl", (root / "out").string()};
        for (const std::string& input : c.inputs) words.push_back((root / input).string());
        const Outcome run = zendrix::testing_support::RunProgram(ZENDRIX_PAL_PATH, words, root);

        // The reason when the refused output is itself an input. Otherwise the reason names the
        // two inputs that would share it.
        std::string why = "will not overwrite an input";
        if (!c.sharedBy.empty()) {
            why = "will not write one output for several inputs: " + (root / c.sharedBy[0]).string() + ", " +
                  (root / c.sharedBy[1]).string();
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "zendrix-pal: " + (root / c.refused).string() + ": " + why + "\n");
        // Every file made before the run must keep its bytes, including the one that was refused.
        for (const auto& [name, bytes] : c.files) EXPECT_EQ(FileContents(root / name), bytes) << name;
        for (const std::string& output : c.written) {
            EXPECT_TRUE(FileContents(root / output).starts_with("GIMP Palette\n")) << output;
        }
        // Counts entries in out that were not made before the run; there must be exactly as many
        // as expected writes.
        std::size_t made = 0;
        for (const auto& entry : fs::directory_iterator(root / "out")) {
            const bool before = std::any_of(c.files.begin(), c.files.end(), [&](const auto& file) {
                return root / file.first == entry.path();
            }) || std::any_of(c.links.begin(), c.links.end(), [&](const auto& link) { return root / link.first == entry.path(); });
            made += before ? 0 : 1;
        }
        EXPECT_EQ(made, c.written.size());
    }
}

TEST_F(PalTool, BatchNamesOutputsWithTheKindsExtension) {
    const std::string in = Put("in.gpl", "GIMP Palette\n1 2 3\n");
    const struct {
        const char* kind;
        const char* name;
        std::size_t size;
    } cases[] = {{"rgb24", "in.pal", 1024}, {"bgr15", "in.pal", 512}, {"riff", "in.pal", 1048},
                 {"hex", "in.hex", 1792},   {"act", "in.act", 772}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // A separate folder for each kind, because three kinds share the ".pal" name.
        const fs::path out = m_folder / c.kind;
        fs::create_directory(out);
        const Outcome run = Pal({"batch", c.kind, out, in});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(fs::file_size(out / c.name), c.size);
    }
}

// On a terminal, standard error shows one line of progress, rewritten in place.
TEST_F(PalTool, BatchShowsProgressOnATerminal) {
    const std::string in = Put("in.gpl", "GIMP Palette\n1 2 3\n");
    const std::string bad = Put("bad.pal", "12345");
    int terminal = -1;
    // forkpty gives the child a terminal for its standard streams, and gives the parent the other
    // end.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(ZENDRIX_PAL_PATH, ZENDRIX_PAL_PATH, "batch", "hex", m_folder.c_str(), in.c_str(), bad.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    char buffer[256];
    // Reads until the child's end closes and read returns zero or an error.
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(got));
    close(terminal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // "\r\033[K" returns to the line's start and clears it before each rewrite. The terminal turns
    // each newline into "\r\n". The error takes a line of its own between the progress updates.
    EXPECT_EQ(shown, "\r\033[Kzendrix-pal: 0 of 2 files\r\033[Kzendrix-pal: 1 of 2 files\r\033[K"
                     "zendrix-pal: " + bad + ": Unknown palette file format\r\n"
                     "\r\033[Kzendrix-pal: 2 of 2 files\r\n");
}

}  // namespace
