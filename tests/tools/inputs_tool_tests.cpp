// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>
#include <string>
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

}  // namespace
}  // namespace zendrix
