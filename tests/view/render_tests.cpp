// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/file_commands.h"
#include "tests/support/test_support.h"
#include "view/palette_view.h"

namespace zendrix {
namespace {

namespace fs = std::filesystem;

using testing_support::ToolRun;

// Fixture that gives each test a fresh temporary folder, runs the pal tool there and writes the
// input palette into it.
class Render : public testing::Test {
protected:
    // Runs the built tool with `args` and the fixture's folder; the returned ToolRun carries the
    // exit status, standard output and standard error that the tests compare.
    ToolRun Pal(const std::vector<std::string>& args) const {
        return testing_support::RunProgram(ZENDRIX_PAL_PATH, args, dir);
    }

    // An "RGB 24" table with three nodes, so the ramps between them change on loading.
    fs::path WritePaletteFile() const {
        std::vector<char> bytes;
        // Each of the 256 entries takes four bytes, 1024 in all; the conversion to char keeps only
        // the low eight bits, so i * 5 wraps past 255.
        for (int i = 0; i < 256; ++i) {
            bytes.push_back(static_cast<char>(i * 5));
            bytes.push_back(static_cast<char>(200 - i / 2));
            bytes.push_back(static_cast<char>(i ^ 0x5A));
            // The fourth byte is 1 at entries 0, 70 and 255, 2 at entry 3 and 0 everywhere else.
            bytes.push_back(static_cast<char>(i == 0 || i == 70 || i == 255 ? 1 : i == 3 ? 2 : 0));
        }
        const fs::path path = dir / "in.pal";
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // `dir` is a reference into m_temp, so m_temp must stay declared above it, because members are
    // initialised in declaration order.
    testing_support::TempFolder m_temp{"zendrix-render"};
    const fs::path& dir = m_temp.Path();
};

// The PNG must hold exactly the picture the editor draws for that palette at start-up.
void ExpectPngEqualsPicture(const fs::path& png, const fs::path& input, int dpi) {
    CPalette palette;
    // A dpi of 0 gives the 25-pixel cells the tool uses by default, as the second
    // CellOptionChoosesTheSize case pairs "25" with 0.
    const CellGeometry geometry = CellGeometry::ForDpi(dpi);
    ASSERT_EQ(LoadPaletteFile(input, palette), FileStatus::Ok);
    CImage image;
    // The reference picture is drawn in-process from the same input file, so the PNG is compared
    // with the editor's own drawing rather than with a stored image.
    CreateImage(image, geometry, kDefaultButtonFace);
    DrawAll(image, palette, geometry, kDefaultButtonFace);

    QImage read(QString::fromStdString(png.string()), "PNG");
    ASSERT_FALSE(read.isNull());
    // Converting to RGB32 makes pixel() return 0xFFRRGGBB whatever format the PNG decoded to, so
    // each pixel compares as one 32-bit value with the in-memory picture.
    read = read.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(read.width(), image.Width());
    ASSERT_EQ(read.height(), image.Height());
    int mismatches = 0;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const std::uint32_t want = image.Bits()[y * image.Width() + x];
            const std::uint32_t got = read.pixel(x, y);
            // Every mismatch is counted, but only the first eight are reported, so a wholly wrong
            // picture does not flood the log.
            if (got != want && ++mismatches <= 8) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Loading recalculated the ramp between nodes 0 and 70, and entry 0 is selected.
    EXPECT_NE(palette.ColorOf(35), MakeColorRef(175, 183, 35 ^ 0x5A));
    // 0xFFFFFFFF is opaque white in RGB32.
    EXPECT_EQ(read.pixel(1, 1), 0xFFFFFFFFu);
}

TEST_F(Render, WritesThePictureWithTwentyFivePixelCellsByDefault) {
    const fs::path input = WritePaletteFile();
    const ToolRun run = Pal({"render", input.string(), (dir / "out.png").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    ExpectPngEqualsPicture(dir / "out.png", input, 0);
    // 400 is 16 cells of 25 pixels across; the height is 30 pixels more than the width.
    EXPECT_EQ(QImage(QString::fromStdString((dir / "out.png").string())).size(), QSize(400, 430));
}

TEST_F(Render, CellOptionChoosesTheSize) {
    const fs::path input = WritePaletteFile();
    const struct {
        const char* cell;
        int dpi;
        QSize size;
    } cases[] = {{"27", 100, QSize(432, 462)}, {"25", 0, QSize(400, 430)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        const fs::path png = dir / (std::string("cell") + c.cell + ".png");
        const ToolRun run = Pal({"render", input.string(), png.string(), "--cell", c.cell});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(QImage(QString::fromStdString(png.string())).size(), c.size);
        ExpectPngEqualsPicture(png, input, c.dpi);
    }
}

TEST_F(Render, FailuresPrintTheMessageAndWriteNothing) {
    const fs::path input = WritePaletteFile();
    // Five text bytes that the loader recognises as no palette format.
    std::ofstream(dir / "short.pal") << "hello";
    fs::create_directory(dir / "folder");
    const fs::path png = dir / "out.png";
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;  // empty: any message
    } cases[] = {
        {"missing file", {"render", (dir / "none.pal").string(), png.string()}, 1,
         "zendrix-pal: " + (dir / "none.pal").string() + ": Unable to open file for reading: No such file or directory\n"},
        {"unknown kind", {"render", (dir / "short.pal").string(), png.string()}, 1,
         "zendrix-pal: " + (dir / "short.pal").string() + ": Unknown palette file format\n"},
        {"missing folder", {"render", input.string(), (dir / "no" / "out.png").string()}, 1,
         "zendrix-pal: " + (dir / "no" / "out.png").string() + ": Unable to open file for writing: No such file or directory\n"},
        {"folder as output", {"render", input.string(), (dir / "folder").string()}, 1,
         "zendrix-pal: " + (dir / "folder").string() + ": Unable to open file for writing: Is a directory\n"},
        {"no output", {"render", input.string()}, 2, ""},
        {"bad cell", {"render", input.string(), png.string(), "--cell", "26"}, 2, ""},
        {"cell without size", {"render", input.string(), png.string(), "--cell"}, 2, ""},
        {"cell twice", {"render", input.string(), png.string(), "--cell", "25", "--cell", "27"}, 2, ""},
    };
    // Every case must leave out.png absent, including usage errors that stop before any file is
    // read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Pal(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        if (c.err.empty()) {
            EXPECT_NE(run.err, "");
        } else {
            EXPECT_EQ(run.err, c.err);
        }
        // Exit status 2 marks a command-line mistake and must come with the usage text; status 1
        // is a failure while reading or writing a file.
        if (c.status == 2) {
            EXPECT_NE(run.err.find("Usage:"), std::string::npos);
        }
        EXPECT_FALSE(fs::exists(png));
    }
    // A failed write onto the folder must leave the folder in place.
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

}  // namespace
}  // namespace zendrix
