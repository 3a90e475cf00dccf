// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/png_writer.h"
#include "tests/support/test_support.h"
#include "tests/tools/tool_fixture.h"

namespace zendrix {
namespace {

namespace fs = std::filesystem;

using testing_support::EncodePng;
using testing_support::FileContents;
using testing_support::PngPicture;
using testing_support::ToolTest;
using Outcome = testing_support::ToolRun;

class InputsTool : public ToolTest {
protected:
    InputsTool() : ToolTest("zendrix-pal-inputs") {}

    // An indexed PNG of four pixels.
    fs::path Art(const std::string& name) {
        PngPicture picture;
        picture.width = 4;
        picture.palette = {{10, 20, 30}, {200, 100, 0}};
        picture.samples = {0, 1, 1, 0};
        return Put(name, EncodePng(picture));
    }
    fs::path Palette(const std::string& name) { return Put(name, "000000\nffffff\nff0000\n"); }
};

// map, quantize and remap refuse, before they read or write anything, an output that is one of
// their inputs under any name, as batch does, and leave it as it was.
TEST_F(InputsTool, CommandsRefuseToWriteOverTheirInputs) {
    const std::string art = Art("art.png");
    const std::string palette = Palette("game.hex");
    fs::create_hard_link(art, m_folder / "art link.png");
    fs::create_symlink("game.hex", m_folder / "game link.hex");
    const std::string artLink = m_folder / "art link.png";
    const std::string paletteLink = m_folder / "game link.hex";
    const std::string artBytes = FileContents(art);
    const std::string paletteBytes = FileContents(palette);
    const struct {
        std::vector<std::string> words;
        std::string output;
    } cases[] = {
        {{"map", palette, art, palette}, palette},
        {{"map", palette, art, art}, art},
        {{"map", palette, art, artLink}, artLink},
        {{"map", palette, "-", paletteLink}, paletteLink},
        {{"quantize", art, "4", art, "riff"}, art},
        {{"quantize", art, "4", artLink, "hex"}, artLink},
        {{"remap", art, palette, art}, art},
        {{"remap", art, palette, palette}, palette},
        {{"remap", artLink, paletteLink, paletteLink}, paletteLink},
        {{"tiles", palette, art, art, "--machine", "gba"}, art},
        {{"tiles", palette, art, paletteLink, "--machine", "gba"}, paletteLink},
        {{"subpalettes", art, "2", artLink, "riff", "--machine", "gba"}, artLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0] + " to " + c.output);
        const Outcome run = Pal(c.words);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "zendrix-pal: " + c.output + ": will not overwrite an input\n");
        EXPECT_EQ(FileContents(art), artBytes);
        EXPECT_EQ(FileContents(palette), paletteBytes);
    }
    // A new output is written as before.
    EXPECT_EQ(Pal({"map", palette, art, m_folder / "out.png"}).status, 0);
    EXPECT_EQ(Pal({"remap", art, palette, m_folder / "remapped.png"}).status, 0);
}

// remap says of an IMAGE that is no image what map and quantize say.
TEST_F(InputsTool, EveryImageCommandSaysTheSameOfAnImageThatIsNone) {
    const std::string notAnImage = Palette("not an image.hex");
    const std::string palette = Palette("game.hex");
    const std::string out = m_folder / "out.png";
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"map", palette, notAnImage, out}, std::vector<std::string>{"quantize", notAnImage, "4", out, "hex"},
          std::vector<std::string>{"remap", notAnImage, palette, out},
          std::vector<std::string>{"tiles", palette, notAnImage, out, "--machine", "gba"},
          std::vector<std::string>{"subpalettes", notAnImage, "2", out, "hex", "--machine", "gba"}}) {
        SCOPED_TRACE(words[0]);
        const Outcome run = Pal(words);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "zendrix-pal: " + notAnImage + ": Unknown image file format (zendrix-pal reads PNG, GIF and BMP)\n");
    }
    EXPECT_FALSE(fs::exists(out));
}

// Every command that loads a file whose save was interrupted says so, naming the copy of the
// bytes it had before, and goes on with the file as it is.
TEST_F(InputsTool, ALoadSaysWhereTheOldBytesOfAnInterruptedSaveAre) {
    const std::string palette = Palette("game.hex");
    const std::string art = Art("art.png");
    Put("game.hex.zendrix-old", "102030\n");
    Put("art.png.zendrix-old", "old");
    fs::create_directory(m_folder / "out");
    const std::string paletteSays = "zendrix-pal: " + palette +
                                    ": A save of this file was interrupted; the file as it was before that save is kept in " +
                                    palette + ".zendrix-old\n";
    const std::string artSays = "zendrix-pal: " + art +
                                ": A save of this file was interrupted; the file as it was before that save is kept in " +
                                art + ".zendrix-old\n";
    const struct {
        std::vector<std::string> words;
        std::string says;
    } cases[] = {
        {{"dump", palette}, paletteSays},
        {{"convert", palette, m_folder / "out.pal", "riff"}, paletteSays},
        {{"batch", "gpl", m_folder / "out", palette}, paletteSays},
        {{"render", palette, m_folder / "out.png"}, paletteSays},
        {{"sort", palette, m_folder / "out.pal", "riff", "--by", "hue"}, paletteSays},
        {{"snap", palette, m_folder / "out.pal", "riff", "--depth", "9"}, paletteSays},
        {{"map", palette, art, m_folder / "out.png"}, paletteSays + artSays},
        {{"quantize", art, "2", m_folder / "out.hex", "hex"}, artSays},
        {{"remap", art, palette, m_folder / "out.png"}, artSays + paletteSays},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0]);
        const Outcome run = Pal(c.words);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.says);
    }
    EXPECT_TRUE(Pal({"dump", palette}).out.starts_with("0 0 0 0 0\n1 255 255 255 0\n2 255 0 0 0\n"));
    EXPECT_EQ(Pal({"dump", m_folder / "out.pal"}).err, "") << "the output has no copy beside it";
}

// The address space a process uses, from the kernel's own count.
rlim_t AddressSpaceOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
}

// Whether the process waits in a read, as a tool does for its standard input.
bool WaitsInARead(pid_t pid) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    std::string number;
    return static_cast<bool>(syscall >> number) && number == "0";
}

// Runs the tool with `input` on its standard input and a limit on its address space of `room`
// bytes more than it uses when it first waits for that input, whatever the build makes it use.
// Gives its exit status and standard error; nothing when the limit could not be set in time.
std::optional<Outcome> RunWithRoom(const std::vector<std::string>& words, const std::string& input, rlim_t room,
                                   const fs::path& scratch) {
    testing_support::StartedTool tool(words, scratch / ".stderr");
    if (tool.input < 0) return std::nullopt;
    bool limited = false;
    for (int poll = 0; poll < 500 && !limited; ++poll) {
        if (WaitsInARead(tool.pid)) {
            const rlimit limit{AddressSpaceOf(tool.pid) + room, RLIM_INFINITY};
            limited = prlimit(tool.pid, RLIMIT_AS, &limit, nullptr) == 0;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const auto handler = std::signal(SIGPIPE, SIG_IGN);
    for (std::size_t at = 0; limited && at < input.size();) {
        const ssize_t wrote = write(tool.input, input.data() + at, input.size() - at);
        if (wrote <= 0) break;
        at += static_cast<std::size_t>(wrote);
    }
    const Outcome run = tool.Finish();
    std::signal(SIGPIPE, handler);
    if (!limited) return std::nullopt;
    return run;
}

// Memory that runs out after the picture was read, while map or quantize work on it: the
// message names the picture. A 2,048 x 2,048 picture takes 16 MiB as colours; the tool is
// given room for that and half as much again, less than either command then needs.
TEST_F(InputsTool, RunningOutOfMemoryAfterReadingNamesThePicture) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any memory limit allows; "
                    "the build without sanitizers runs this test";
#else
    PngPicture picture;
    picture.width = 2048;
    picture.height = 2048;
    picture.colourType = PNG_COLOR_TYPE_RGB;
    const testing_support::PngBytes png = testing_support::EncodePngRows(picture, [](std::uint32_t y, std::vector<png_byte>& row) {
        for (std::size_t x = 0; x < row.size(); ++x) row[x] = static_cast<png_byte>(x * 7 + y * 3);
    });
    const std::string palette = Palette("game.hex");
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"map", palette, "-", m_folder / "out.png"},
          std::vector<std::string>{"quantize", "-", "16", m_folder / "out.hex", "hex"}}) {
        SCOPED_TRACE(words[0]);
        const std::optional<Outcome> run =
            RunWithRoom(words, std::string(png.begin(), png.end()), rlim_t{24} << 20, m_folder);
        if (!run) GTEST_SKIP() << "the tool's wait for its input could not be seen in /proc";
        EXPECT_EQ(run->status, 1);
        EXPECT_EQ(run->err, "zendrix-pal: standard input: Cannot allocate memory\n");
    }
    EXPECT_FALSE(fs::exists(m_folder / "out.png"));
    EXPECT_FALSE(fs::exists(m_folder / "out.hex"));
#endif
}

}  // namespace
}  // namespace zendrix
