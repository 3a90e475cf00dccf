// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "files/memory_stream.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/gif_encoder.h"
#include "tests/ui/preview_fixture.h"

namespace zendrix {
namespace {

using testing_support::EncodeGif;
using testing_support::GifPicture;

const QString kCannotOpen = "Unable to open file for reading";
const QString kReadError = "Error during reading";
const QString kNoColourTable = "The image has no colour table";

OpenedImage Read(const QString& path) { return ReadIndexedImage(path.toStdString()); }

QString Message(const OpenedImage& opened) {
    const std::string_view text = MessageText(opened.result.status);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

GifPicture GifOf(const QImage& indices) {
    GifPicture p;
    p.width = indices.width();
    p.height = indices.height();
    const QByteArray bytes = Bytes(indices);
    p.indices.assign(bytes.begin(), bytes.end());
    for (QRgb c : indices.colorTable()) {
        p.globalTable.push_back({static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                                 static_cast<std::uint8_t>(qBlue(c))});
    }
    return p;
}

QByteArray GifBytes(const GifPicture& p) {
    const testing_support::GifBytes bytes = EncodeGif(p);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

using ReadIndexedImageTest = PreviewFiles;

// Each case writes encoded bytes to a file, reads them back through ReadIndexedImage and must
// yield one index byte per pixel equal to the expected image's, the format name of the file's
// kind, and a table whose first colorCount entries match; the table may be longer, hence ASSERT_GE
// rather than equality.
TEST_F(ReadIndexedImageTest, KeepsEveryKindsIndicesOneBytePerPixel) {
    const QImage eight = MakeIndexed(13, 7, 200);
    const QImage sixteen = MakeIndexed(9, 5, 16);
    const QImage four = MakeIndexed(7, 3, 4);
    const QImage two = MakeIndexed(11, 3, 2);
    // Swapping the two table colours while keeping the indices gives a 1-bit image whose index 0
    // is the lighter colour, so the reader must honour the file's table order rather than assume
    // dark first; the assertion checks the swap did make entry 0 lighter.
    QImage lightFirst = two;
    lightFirst.setColorTable({two.color(1), two.color(0)});
    ASSERT_GT(qGray(lightFirst.color(0)), qGray(lightFirst.color(1)));
    // Copies the indices into a Format_Mono image with the same table, so the PNG and BMP encoders
    // write 1 bit per pixel; setPixel on a mono image takes the index, not a colour.
    const auto mono = [](const QImage& indexed) {
        QImage bits(indexed.size(), QImage::Format_Mono);
        bits.setColorTable(indexed.colorTable());
        for (int y = 0; y < indexed.height(); ++y) {
            for (int x = 0; x < indexed.width(); ++x) bits.setPixel(x, y, indexed.pixelIndex(x, y));
        }
        return bits;
    };
    // With 11 rows every GIF interlace pass holds rows (0 and 8, then 4, then 2, 6 and 10, then
    // the odd rows), so the reader must put each pass's rows back in place.
    GifPicture interlaced = GifOf(MakeIndexed(6, 11, 256));
    interlaced.interlaced = true;
    GifPicture smallGif = GifOf(four);
    // A minimum code size of 2 is the smallest GIF allows and matches a 4-colour image, so the LZW
    // decoder starts with 2-bit codes plus the clear and end codes.
    smallGif.minCodeSize = 2;

    struct Case {
        const char* name;
        QByteArray bytes;
        QImage expected;
        QByteArray format;
    };
    const Case cases[] = {
        {"8-bit PNG", Encoded(eight, "png"), eight, "png"},
        {"PNG of 16 colours, 4 bits", PalettePng(sixteen, 4), sixteen, "png"},
        {"PNG of 4 colours, 2 bits", PalettePng(four, 2), four, "png"},
        {"PNG of 2 colours, 1 bit", Encoded(mono(two), "png"), two, "png"},
        {"8-bit BMP", Encoded(eight, "bmp"), eight, "bmp"},
        {"4-bit BMP", Encoded(sixteen, "bmp"), sixteen, "bmp"},
        {"1-bit BMP, dark colour first", Encoded(mono(two), "bmp"), two, "bmp"},
        {"1-bit BMP, light colour first", Encoded(mono(lightFirst), "bmp"), lightFirst, "bmp"},
        {"interlaced 8-bit GIF", GifBytes(interlaced), MakeIndexed(6, 11, 256), "gif"},
        {"2-bit GIF", GifBytes(smallGif), four, "gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Write names the file "image" with no extension, so the kind must come from the bytes;
        // the expected format string checks that.
        const OpenedImage opened = Read(Write("image", c.bytes));
        ASSERT_EQ(opened.result.status, FileStatus::Ok);
        ExpectSameIndices(opened.image.indexed, c.expected);
        EXPECT_EQ(opened.image.format, c.format);
        const QList<QRgb> table = ColourTable(opened.image.indexed);
        ASSERT_GE(table.size(), c.expected.colorCount());
        for (int i = 0; i < c.expected.colorCount(); ++i) EXPECT_EQ(table[i], c.expected.color(i)) << i;
    }
}

// The quadratic pattern modulo 251 gives an irregular spread of indices over a 301 by 67 image,
// long enough to make the LZW codes grow in width; every pixel's colour through the decoded table
// must equal what Qt decodes from the same file.
TEST_F(ReadIndexedImageTest, AGifShowsTheColoursQtDecodesAtEachPixel) {
    const QImage noisy = MakeIndexed(301, 67, 256, [](int x, int y) { return (x * x + 7 * y * y + x * y) % 251; });
    const QString path = Write("noisy.gif", GifBytes(GifOf(noisy)));
    const OpenedImage opened = Read(path);
    ASSERT_EQ(opened.result.status, FileStatus::Ok);
    // Qt's own reading of the file serves as the reference, so no hand-built expectation is
    // needed.
    const QImage qt(path);
    ASSERT_EQ(qt.size(), noisy.size());
    for (int y = 0; y < noisy.height(); ++y) {
        for (int x = 0; x < noisy.width(); ++x) {
            ASSERT_EQ(ToQRgb(opened.image.indexed.table[opened.image.indexed.At(x, y)]), qt.pixel(x, y))
                << x << ", " << y;
        }
    }
}

TEST_F(ReadIndexedImageTest, TransparencyStaysWithItsEntry) {
    // Marking index 3 transparent must clear the alpha of entry 3 only; entry 2 is checked so a
    // shift by one would fail.
    GifPicture gif = GifOf(MakeIndexed(4, 4, 8));
    gif.transparent = 3;
    const OpenedImage opened = Read(Write("t.gif", GifBytes(gif)));
    ASSERT_EQ(opened.result.status, FileStatus::Ok);
    EXPECT_EQ(opened.image.indexed.table[3].alpha, 0);
    EXPECT_EQ(opened.image.indexed.table[2].alpha, 255);
}

// Flags 0x01 of a graphic control extension (0xF9): the index is transparent. Nothing else
// makes it so, and the saved image keeps exactly the transparency the file had.
TEST_F(ReadIndexedImageTest, OnlyATransparencyFlagMakesAnEntryTransparentInTheSavedImage) {
    // Each extension is an introducer 0x21, a label, a block of 4 bytes (flags, a two-byte delay,
    // the transparent index 2) and a zero terminator; only label 0xF9 with flag bit 0x01 may make
    // index 2 transparent, and -1 means no entry is.
    const struct {
        const char* name;
        testing_support::GifBytes extension;
        int transparent;
    } cases[] = {
        {"flag set", {0x21, 0xF9, 4, 0x01, 0, 0, 2, 0}, 2},
        {"flag clear", {0x21, 0xF9, 4, 0x00, 0, 0, 2, 0}, -1},
        {"a comment of the same bytes", {0x21, 0xFE, 4, 0x01, 0, 0, 2, 0}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GifPicture gif = GifOf(MakeIndexed(4, 4, 4));
        gif.extensions = {c.extension};
        const OpenedImage opened = Read(Write("t.gif", GifBytes(gif)));
        ASSERT_EQ(opened.result.status, FileStatus::Ok);
        // The image is saved as a PNG with the palette DistinctEntries(0) and read back by Qt, so
        // the transparency checked is the one that reaches the written file, not just the
        // in-memory table.
        const QImage saved =
            QImage::fromData(EncodeWithPalette(opened.image.indexed, DistinctEntries(0), ImageKind::Png));
        ASSERT_EQ(saved.colorCount(), 256);
        // Of the 4 entries the pixels use, only the expected index may have alpha 0; every other
        // must be fully opaque.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(qAlpha(saved.color(i)), i == c.transparent ? 0 : 255) << i;
    }
}

// The first image's own table applies to it, whatever the file's global table holds.
TEST_F(ReadIndexedImageTest, AGifShowsItsFirstImagesOwnTable) {
    // GifOf fills the global table from the image; adding an 8-entry local table means both tables
    // exist, and the decoded colours must follow the local one as Qt reads it.
    GifPicture gif = GifOf(MakeIndexed(5, 3, 8));
    gif.localTable = testing_support::DistinctTable(8);
    const OpenedImage opened = Read(Write("local.gif", GifBytes(gif)));
    ASSERT_EQ(opened.result.status, FileStatus::Ok);
    const QImage qt(folder.filePath("local.gif"));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(ToQRgb(opened.image.indexed.table[opened.image.indexed.At(x, y)]), qt.pixel(x, y));
        }
    }
    // The table must have exactly the local table's 8 entries, and entry 5 must hold the local
    // table's colour for that index.
    ASSERT_EQ(opened.image.indexed.table.size(), 8u);
    EXPECT_EQ(ToQRgb(opened.image.indexed.table[5]), qRgb(5, 250, 5 * 53));
}

// Qt's component of n bits shifted to the top (abcde000), widened as our reader does it
// (abcdeabc), so that 16-bit white is 255 rather than 248.
int Widened(int top, int bits) {
    // The top bits are copied down into the low bits until 8 are filled: for 5 bits, 248 | 248 >>
    // 5 gives 255 and 168 | 168 >> 5 gives 173; for 2 bits, 0xC0 becomes 0xF0 and then 0xFF; at 8
    // bits the loop never runs.
    int widened = top;
    for (int filled = bits; filled < 8; filled *= 2) widened |= widened >> filled;
    return widened;
}

// BMPs of every layout our reader knows, checked against Qt's reader pixel by pixel.
TEST_F(ReadIndexedImageTest, BmpsShowTheColoursQtDecodesAtEachPixel) {
    using testing_support::BmpFile;
    using testing_support::PackedRows;
    // Builds a table of `count` colours; 200 - i wraps modulo 256 in the cast for i above 200,
    // which still keeps the colours distinct enough for the comparison.
    const auto table = [](int count) {
        std::vector<std::array<std::uint8_t, 3>> colours;
        for (int i = 0; i < count; ++i) {
            colours.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(200 - i),
                               static_cast<std::uint8_t>(i * 11)});
        }
        return colours;
    };
    // A negative height stores the rows top first, so the row count uses its absolute value; each
    // index is (x * 3 + y * 5) mod 2^bits, packed at `bits` per pixel with the table sized to
    // every possible index.
    const auto indexed = [&](int width, int height, std::uint16_t bits, std::uint32_t header) {
        BmpFile f;
        f.width = width;
        f.height = height;
        f.bits = bits;
        f.headerSize = header;
        f.table = table(1 << bits);
        std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(std::abs(height)));
        for (std::size_t y = 0; y < rows.size(); ++y) {
            for (int x = 0; x < width; ++x) rows[y].push_back(static_cast<std::uint8_t>((x * 3 + y * 5) % (1 << bits)));
        }
        f.pixels = PackedRows(rows, bits);
        return f;
    };
    // Builds a 5 by 3 true-colour BMP with arbitrary bytes; each row is padded to a multiple of 4
    // bytes, for example (5 * 24 + 31) / 32 * 4 = 16 bytes at 24 bits and 12 bytes at 16 bits.
    const auto colours = [](std::uint16_t bits, std::uint32_t compression, std::uint32_t header,
                            std::vector<std::uint32_t> masks) {
        BmpFile f;
        f.width = 5;
        f.height = 3;
        f.bits = bits;
        f.compression = compression;
        f.headerSize = header;
        f.masks = std::move(masks);
        const std::size_t stride = (5 * bits + 31) / 32 * 4;
        for (std::size_t i = 0; i < 3 * stride; ++i) f.pixels.push_back(static_cast<std::uint8_t>(i * 29 + 7));
        return f;
    };
    BmpFile rle8 = indexed(6, 3, 8, 40);
    rle8.compression = 1;
    // RLE8 commands: six 9s fill the bottom row, 0,0 ends the line, 0,6 is an absolute run of six
    // indices, 0,0 ends the line, two 7s then an absolute run of four fill the top row, and 0,1
    // ends the bitmap; both runs are even, so no pad byte follows.
    rle8.pixels = {6, 9, 0, 0, 0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 2, 7, 0, 4, 8, 9, 10, 11, 0, 1};
    BmpFile rle4 = indexed(5, 2, 4, 40);
    rle4.compression = 2;
    // RLE4 commands: 5 pixels alternating nibbles 3 and C, end of line, then an absolute run of 5
    // nibbles (1 to 5) in 3 bytes, padded to even by the zero after 0x50, and 0,1 ends the bitmap.
    rle4.pixels = {5, 0x3C, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1};
    // `bits` gives each channel's width in the file, used to widen Qt's colours the way the reader
    // does; plain 16-bit BMPs are 5-5-5.
    const struct {
        const char* name;
        BmpFile file;
        std::array<int, 3> bits = {8, 8, 8};  // of red, green and blue
    } cases[] = {
        {"1 bit, 12-byte header", indexed(13, 4, 1, 12)},
        {"4 bits, top row first", indexed(7, -3, 4, 40)},
        {"8 bits, 108-byte header", indexed(9, 5, 8, 108)},
        {"RLE8", rle8},
        {"RLE4", rle4},
        {"16 bits", colours(16, 0, 40, {}), {5, 5, 5}},
        {"16 bits, masks 5 6 5", colours(16, 3, 40, {0xF800, 0x07E0, 0x001F}), {5, 6, 5}},
        {"24 bits", colours(24, 0, 40, {})},
        {"32 bits", colours(32, 0, 40, {})},
        {"32 bits, masks with alpha", colours(32, 3, 124, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing_support::BmpBytes bytes = testing_support::EncodeBmp(c.file);
        // Qt decodes the same bytes as the reference; a null image here would mean the test file
        // itself is malformed.
        const QImage qt = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "BMP");
        ASSERT_FALSE(qt.isNull());
        // The generic reader works on an in-memory stream and returns either an indexed or a
        // true-colour image, depending on the layout.
        MemoryStream stream(bytes);
        QByteArray format;
        DecodedImage decoded;
        ASSERT_EQ(ReadAnyImage(stream, format, decoded).status, FileStatus::Ok);
        EXPECT_EQ(format, "bmp");
        // Reads a pixel's colour from whichever alternative the variant holds, through the table
        // for an indexed image.
        const auto colourAt = [&](int x, int y) {
            if (const auto* image = std::get_if<IndexedImage>(&decoded)) return ToQRgb(image->table[image->At(x, y)]);
            return ToQRgb(std::get<RgbaImage>(decoded).At(x, y));
        };
        for (int y = 0; y < qt.height(); ++y) {
            for (int x = 0; x < qt.width(); ++x) {
                const QRgb q = qt.pixel(x, y);
                // Qt places an n-bit channel at the top of the byte, so its value is widened
                // before the comparison; alpha is compared as Qt gives it.
                const QRgb expected = qRgba(Widened(qRed(q), c.bits[0]), Widened(qGreen(q), c.bits[1]),
                                            Widened(qBlue(q), c.bits[2]), qAlpha(q));
                ASSERT_EQ(colourAt(x, y), expected) << x << ", " << y;
            }
        }
    }
}

// Each case must be refused with the message for its status, from images without a table to
// unreadable or cut files.
TEST_F(ReadIndexedImageTest, RefusesWhatItCannotShowWithTheFilesMessages) {
    QImage trueColour(4, 4, QImage::Format_RGB32);
    trueColour.fill(qRgb(1, 2, 3));
    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(9);
    GifPicture noTable = GifOf(MakeIndexed(4, 4, 4));
    noTable.globalTable.clear();
    const QByteArray png = Encoded(MakeIndexed(20, 20, 50), "png");
    QByteArray badGif = GifBytes(GifOf(MakeIndexed(20, 20, 50)));
    // Dropping the last 30 bytes cuts off the end of the image data, so the decoder fails partway.
    badGif.chop(30);
    // A folder with a file's name cannot be opened for reading, just as a missing file cannot.
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder"));

    struct Case {
        const char* name;
        QString path;
        QString message;
    };
    const Case cases[] = {
        {"true-colour PNG", Write("rgb.png", Encoded(trueColour, "png")), kNoColourTable},
        {"true-colour BMP", Write("rgb.bmp", Encoded(trueColour, "bmp")), kNoColourTable},
        {"grey PNG of 8 bits", Write("grey.png", Encoded(grey, "png")), kNoColourTable},
        {"GIF without a table", Write("none.gif", GifBytes(noTable)), kNoColourTable},
        {"no such file", folder.filePath("missing.png"), kCannotOpen},
        {"a folder", folder.filePath("folder"), kCannotOpen},
        {"text", Write("text.png", "JASC-PAL\r\n0100\r\n"), kReadError},
        {"empty file", Write("empty.png", {}), kReadError},
        {"cut PNG", Write("cut.png", png.left(png.size() / 2)), kReadError},
        {"cut GIF", Write("cut.gif", badGif), kReadError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenedImage opened = Read(c.path);
        EXPECT_EQ(Message(opened), c.message);
        // A refused image carries no indices, so nothing of a half-read file reaches the caller.
        EXPECT_TRUE(opened.image.indexed.indices.empty());
    }
}

// Each case is the smaller of the whole-number ratios of room to image, held between 1 and 32: 100
// by 50 in 800 by 600 gives min(8, 12) = 8, one pixel less in width gives 7, 4 by 4 would give 150
// and stops at 32, and 5000 wide gives 0 and rises to 1.
TEST(FitZoom, IsTheLargestWholeZoomThatFitsFrom1To32) {
    struct Case {
        QSize image;
        QSize room;
        int zoom;
    };
    const Case cases[] = {
        {{4, 4}, {800, 600}, 32},    {{100, 50}, {800, 600}, 8},  {{100, 50}, {799, 600}, 7},
        {{100, 200}, {800, 600}, 3}, {{800, 600}, {800, 600}, 1}, {{5000, 10}, {800, 600}, 1},
        {{10, 5000}, {800, 600}, 1}, {{25, 25}, {800, 800}, 32},  {{25, 25}, {799, 800}, 31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitZoom(c.image, c.room), c.zoom)
            << c.image.width() << "x" << c.image.height() << " in " << c.room.width() << "x" << c.room.height();
    }
}

// The editor stays in sight: the preview takes the wider free side of the screen, or the
// whole screen where neither side is wide enough to be of use.
TEST(RoomBeside, TheWiderSideOfTheEditorOrTheWholeScreen) {
    // The editor at x 460 and 671 wide leaves 460 pixels to its left and 469 to its right, so the
    // right side wins; at x 900 the left's 900 beats 29; at x 100 and 1400 wide both sides are
    // 100, too little, so the whole screen is used; at x -300 only the right's 1229 is left.
    const QRect screen(0, 0, 1600, 1000);
    const struct {
        const char* name;
        QRect editor;
        QRect room;
    } cases[] = {
        {"a little left of centre", QRect(460, 275, 671, 450), QRect(1131, 0, 469, 1000)},
        {"near the right edge", QRect(900, 100, 671, 450), QRect(0, 0, 900, 1000)},
        {"both sides narrow", QRect(100, 0, 1400, 450), screen},
        {"off the screen's left", QRect(-300, 0, 671, 450), QRect(371, 0, 1229, 1000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RoomBeside(c.editor, screen), c.room);
    }
}

// The window's frame, title bar and borders included, stays inside the room, so that its status
// line shows.
TEST(SizeWithin, TheFrameFitsTheRoom) {
    // The size is the wanted one capped at the room less the decoration: 990 high with a 37-pixel
    // title bar in 1000 becomes 963, and 5000 by 5000 with 10 by 40 becomes 1590 by 960.
    const struct {
        const char* name;
        QSize wanted, room, decoration, size;
    } cases[] = {
        {"fits", {300, 200}, {1600, 1000}, {2, 37}, {300, 200}},
        {"too tall for the title bar", {300, 990}, {1600, 1000}, {2, 37}, {300, 963}},
        {"too wide and tall", {5000, 5000}, {1600, 1000}, {10, 40}, {1590, 960}},
        {"no decoration", {5000, 5000}, {1600, 1000}, {0, 0}, {1600, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SizeWithin(c.wanted, c.room, c.decoration), c.size);
    }
}

// Levels run by halves below 1 (1/8, 1/4, 1/2) and by whole numbers above; an asked zoom goes to
// the nearest level (2.4 to 2, 2.6 to 3) and is held between 1/8 and 32; one level up from 1 is 2
// and one down is 1/2.
TEST(ZoomLevels, FromAnEighthToThirtyTwo) {
    const struct {
        double asked, level;
    } cases[] = {
        {0.01, 0.125}, {0.125, 0.125}, {0.2, 0.25}, {0.25, 0.25}, {0.4, 0.5}, {0.5, 0.5}, {0.8, 1},
        {1, 1},        {2.4, 2},       {2.6, 3},    {32, 32},     {100, 32},
    };
    for (const auto& c : cases) EXPECT_EQ(ZoomOfLevel(LevelOfZoom(c.asked)), c.level) << c.asked;
    EXPECT_EQ(ZoomOfLevel(LevelOfZoom(1) + 1), 2);
    EXPECT_EQ(ZoomOfLevel(LevelOfZoom(1) - 1), 0.5);
}

TEST_F(PreviewTest, TitleNamesTheImagesFile) {
    Open(MakeIndexed(3, 3, 4), "sprite sheet.png");
    EXPECT_EQ(window->windowTitle(), "sprite sheet.png - Preview");
}

// At each zoom the canvas must show every pixel through the current palette; entries are set back
// to DistinctEntries(0) at the end so that the next zoom's check follows a real change, and the
// indices themselves must never change.
TEST_F(PreviewTest, EachPixelShowsItsEntrysColourAtEveryZoomAndAfterAPaletteChange) {
    Open(MakeIndexed(9, 6, 40));
    for (int zoom : {1, 3, 32}) {
        SCOPED_TRACE(zoom);
        window->SetZoom(zoom);
        ASSERT_EQ(window->Zoom(), zoom);
        // Lets the zoom's pending repaint run before the canvas is checked.
        QCoreApplication::processEvents();
        ExpectShowsThrough(DistinctEntries(0));

        // Shown in the same call, without waiting for the event loop.
        SetEntries(DistinctEntries(zoom));
        ExpectShowsThrough(DistinctEntries(zoom));
        ExpectSameIndices(window->Image().indexed, source);
        SetEntries(DistinctEntries(0));
    }
}

// A 4 by 4 image fits the screen at any zoom, so it starts at the cap of 32 and the canvas is 128
// by 128 with no scroll bar.
TEST_F(PreviewTest, StartsAtTheLargestZoomThatFitsTheScreen) {
    Open(MakeIndexed(4, 4, 4));
    EXPECT_EQ(window->Zoom(), 32);
    EXPECT_EQ(Canvas()->size(), QSize(128, 128));
    EXPECT_FALSE(window->ScrollArea()->horizontalScrollBar()->isVisible());
}

// An image larger than the screen starts at zoom 1 and scrolls, while the window itself stays
// within the screen.
TEST_F(PreviewTest, ALargerImageThanTheScreenStartsAt1WithScrollBars) {
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    Open(MakeIndexed(screen.width() + 300, screen.height() + 200, 256));
    EXPECT_EQ(window->Zoom(), 1);
    EXPECT_TRUE(window->ScrollArea()->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(window->ScrollArea()->verticalScrollBar()->isVisible());
    EXPECT_LE(window->width(), screen.width());
    EXPECT_LE(window->height(), screen.height());
    ExpectShowsThrough(DistinctEntries(0));
}

// From zoom 5, Ctrl with Plus or Equal steps up by one, Ctrl with Minus steps down by one to 1 and
// then halves; the steps back up from 1/4 go 1/2 then 1.
TEST_F(PreviewTest, ZoomKeysStepThroughTheLevelsFromAnEighthTo32) {
    Open(MakeIndexed(30, 20, 8));
    window->SetZoom(5);
    struct Step {
        Qt::Key key;
        double zoom;
    };
    const Step steps[] = {{Qt::Key_Plus, 6},    {Qt::Key_Equal, 7},   {Qt::Key_Minus, 6},    {Qt::Key_Minus, 5},
                          {Qt::Key_Minus, 4},   {Qt::Key_Minus, 3},   {Qt::Key_Minus, 2},    {Qt::Key_Minus, 1},
                          {Qt::Key_Minus, 0.5}, {Qt::Key_Minus, 0.25}, {Qt::Key_Plus, 0.5}, {Qt::Key_Plus, 1}};
    for (const Step& step : steps) {
        QTest::keyClick(window, step.key, Qt::ControlModifier);
        EXPECT_EQ(window->Zoom(), step.zoom) << QKeySequence(step.key).toString().toStdString();
    }
    for (int i = 0; i < 40; ++i) QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(window->Zoom(), CPreviewWindow::kMinZoom);
    // At 1/8 a 30 by 20 image gives 3.75 by 2.5 canvas pixels, rounded up to 4 by 3 so that the
    // last partly covered image pixels still show.
    EXPECT_EQ(Canvas()->size(), QSize(4, 3)) << "every image pixel at least partly shown";
    for (int i = 0; i < 40; ++i) QTest::keyClick(window, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(window->Zoom(), 32);
    EXPECT_EQ(Canvas()->size(), QSize(30 * 32, 20 * 32));
    QTest::keyClick(window, Qt::Key_Plus);
    EXPECT_EQ(window->Zoom(), 32) << "plus alone is no zoom key";
}

// Below 1 each canvas pixel shows the first image pixel it covers, and the status line and a
// click name that pixel.
TEST_F(PreviewTest, BelowOneEachCanvasPixelShowsAnImagePixelAndAClickSelectsIt) {
    // The canvas size rounds up: 53 by 37 gives 27 by 19 at 1/2, 14 by 10 at 1/4 and 7 by 5 at
    // 1/8.
    Open(MakeIndexed(53, 37, 256, [](int x, int y) { return (x * 5 + y * 11) % 256; }));
    QSignalSpy clicked(window, &CPreviewWindow::EntryClicked);
    const struct {
        double zoom;
        QString label;
        QSize canvas;
    } levels[] = {{0.5, "Zoom 1/2×", {27, 19}}, {0.25, "Zoom 1/4×", {14, 10}}, {0.125, "Zoom 1/8×", {7, 5}}};
    for (const auto& level : levels) {
        SCOPED_TRACE(level.zoom);
        window->SetZoom(level.zoom);
        ASSERT_EQ(window->Zoom(), level.zoom);
        EXPECT_EQ(Canvas()->size(), level.canvas);
        EXPECT_EQ(StatusLabels(), level.label + " | 256 of 256 entries used");
        QCoreApplication::processEvents();
        ExpectShowsThrough(DistinctEntries(0));
        SetEntries(DistinctEntries(3));
        ExpectShowsThrough(DistinctEntries(3));
        SetEntries(DistinctEntries(0));

        const QPoint at(level.canvas.width() - 2, 3);
        // The image pixel is the canvas point divided by the zoom and truncated: at 1/2 the point
        // (25, 3) names pixel (50, 6).
        const QPoint pixel(static_cast<int>(at.x() / level.zoom), static_cast<int>(at.y() / level.zoom));
        QTest::mouseMove(Canvas(), at);
        EXPECT_EQ(window->statusBar()->currentMessage(), QString("x %1, y %2: entry %3")
                                                             .arg(pixel.x())
                                                             .arg(pixel.y())
                                                             .arg(source.pixelIndex(pixel)));
        QTest::mouseClick(Canvas(), Qt::LeftButton, {}, at);
        ASSERT_FALSE(clicked.isEmpty());
        EXPECT_EQ(clicked.takeLast()[0].toInt(), source.pixelIndex(pixel));
    }
}

// The viewport is set to 400 by 300 before fitting: 100 by 50 fits at 4, 100 by 290 at 1, 60 by
// 500 at 1/2 (250 high), 1000 by 400 at 1/4, 3000 by 100 at 1/8, while 5000 wide is 625 even at
// 1/8 and so still scrolls horizontally.
TEST_F(PreviewTest, FitInWindowShowsTheWholeImageAtTheLargestLevelThatFits) {
    const struct {
        const char* name;
        QSize image;
        double zoom;
        bool scrolls;
    } cases[] = {
        {"small: magnified", {100, 50}, 4, false},
        {"tall: whole", {100, 290}, 1, false},
        {"taller: a half", {60, 500}, 0.5, false},
        {"wide: a quarter", {1000, 400}, 0.25, false},
        {"very wide: an eighth", {3000, 100}, 0.125, false},
        {"too wide even at an eighth", {5000, 10}, 0.125, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(MakeIndexed(c.image.width(), c.image.height(), 16));
        // Grows or shrinks the window by the difference between the wanted and the present
        // viewport, so the viewport comes out at exactly 400 by 300.
        window->resize(window->size() + QSize(400, 300) - window->ScrollArea()->maximumViewportSize());
        ASSERT_EQ(window->ScrollArea()->maximumViewportSize(), QSize(400, 300));
        // Starting from zoom 2 makes the fit a change in every case.
        window->SetZoom(2);
        QTest::keyClick(window, Qt::Key_0, Qt::ControlModifier);
        EXPECT_EQ(window->Zoom(), c.zoom);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->ScrollArea()->horizontalScrollBar()->isVisible(), c.scrolls);
        EXPECT_FALSE(window->ScrollArea()->verticalScrollBar()->isVisible());
    }
    // The fit is also reachable as a menu action, found by its text, bound to Ctrl+0.
    const QList<QAction*> actions = window->findChildren<QAction*>();
    const auto fit = std::find_if(actions.begin(), actions.end(),
                                  [](const QAction* a) { return a->text() == "Fit in window"; });
    ASSERT_NE(fit, actions.end());
    EXPECT_EQ((*fit)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
}

// Sends a synthetic wheel event with a vertical angle delta at `at`, synchronously; 120 is one
// notch of a standard mouse wheel.
void Wheel(QWidget* widget, QPoint at, int delta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent wheel(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &wheel);
}

// Wheel events reach the scroll area's viewport, directly or passed on by the canvas.
TEST_F(PreviewTest, CtrlWheelZoomsAboutThePointerAndAPlainWheelScrolls) {
    // At zoom 4 a 300 by 300 image scrolls both ways; scrolling away from the origin makes zooming
    // about the pointer differ from zooming about the corner.
    Open(MakeIndexed(300, 300, 256));
    window->SetZoom(4);
    QCoreApplication::processEvents();
    QWidget* viewport = window->ScrollArea()->viewport();
    QScrollBar* vertical = window->ScrollArea()->verticalScrollBar();
    ASSERT_TRUE(vertical->isVisible());
    vertical->setValue(vertical->maximum() / 2);
    window->ScrollArea()->horizontalScrollBar()->setValue(100);

    const QPoint pointer(60, 50);
    // The image pixel under the pointer, from the viewport point mapped into the canvas and
    // divided by the zoom; zooming must keep it fixed.
    const auto pixelUnderPointer = [&] { return Canvas()->mapFrom(viewport, pointer) / window->Zoom(); };
    const QPoint before = pixelUnderPointer();
    Wheel(viewport, pointer, 120, Qt::ControlModifier);
    EXPECT_EQ(window->Zoom(), 5);
    EXPECT_EQ(pixelUnderPointer(), before);
    // Two notches down take zoom 5 to 3.
    Wheel(viewport, pointer, -240, Qt::ControlModifier);
    EXPECT_EQ(window->Zoom(), 3);
    EXPECT_EQ(pixelUnderPointer(), before);
    // A touchpad's small steps add up to one notch.
    for (int i = 0; i < 4; ++i) Wheel(viewport, pointer, 30, Qt::ControlModifier);
    EXPECT_EQ(window->Zoom(), 4);

    const int scrolled = vertical->value();
    // Without Ctrl a notch down scrolls the view down and leaves the zoom alone.
    Wheel(viewport, pointer, -120, Qt::NoModifier);
    EXPECT_EQ(window->Zoom(), 4);
    EXPECT_GT(vertical->value(), scrolled);
}

TEST_F(PreviewTest, StatusLineShowsThePointersPixelAndIndexAndTheEntriesUsed) {
    // Indices (x + y) % 3 use 0, 1 and 2, and the corner pixel uses 255, so 4 of the 256 entries
    // are used.
    Open(MakeIndexed(5, 4, 256, [](int x, int y) { return x == 4 && y == 3 ? 255 : (x + y) % 3; }));
    window->SetZoom(6);
    EXPECT_EQ(StatusLabels(), "Zoom 6× | 4 of 256 entries used");

    QTest::mouseMove(Canvas(), PixelCentre(2, 1));
    EXPECT_EQ(window->statusBar()->currentMessage(), "x 2, y 1: entry 0");
    // The last device pixel at zoom 6, (29, 23), still lies in image pixel (4, 3).
    QTest::mouseMove(Canvas(), QPoint(5 * 6 - 1, 4 * 6 - 1));
    EXPECT_EQ(window->statusBar()->currentMessage(), "x 4, y 3: entry 255");
}

TEST_F(PreviewTest, AClickOnAPixelSendsItsIndexAndNothingElseDoes) {
    // Index 200 + x + 10 * y makes each pixel's index name its position: (1, 2) is 221, (0, 0) is
    // 200, (3, 2) is 223.
    Open(MakeIndexed(4, 3, 256, [](int x, int y) { return 200 + x + 10 * y; }));
    window->SetZoom(7);
    QCoreApplication::processEvents();
    QSignalSpy clicked(window, &CPreviewWindow::EntryClicked);

    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, PixelCentre(1, 2));
    // At zoom 7 the point (0, 1) lies in pixel (0, 0) and (27, 20) in pixel (3, 2), both edges of
    // the image.
    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, QPoint(0, 1));
    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, QPoint(4 * 7 - 1, 3 * 7 - 1));
    // A right click sends nothing, nor does a click beside the canvas, so only the three left
    // clicks on it count.
    QTest::mouseClick(Canvas(), Qt::RightButton, {}, PixelCentre(2, 2));
    // Beside the image: the canvas is centred in a larger viewport.
    QTest::mouseClick(window->ScrollArea()->viewport(), Qt::LeftButton, {}, QPoint(1, 1));

    ASSERT_EQ(clicked.size(), 3);
    EXPECT_EQ(clicked[0][0].toInt(), 221);
    EXPECT_EQ(clicked[1][0].toInt(), 200);
    EXPECT_EQ(clicked[2][0].toInt(), 223);
}

// The saved file as Qt reads it, and its first bytes.
struct Saved {
    QImage image;
    QByteArray bytes;
};

// Saves through the window's own save command and checks the written file both as Qt reads it and
// byte by byte.
class SaveImageTest : public PreviewTest {
public:
    Saved SaveAs(const QString& name) {
        const QString path = folder.filePath(name);
        // Queues the path as the save dialog's answer before the command asks for it.
        services.imagePaths.push_back(std::filesystem::path(path.toStdString()));
        window->SaveImageWithPalette();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        QImage image = QImage::fromData(bytes);
        // Qt reads a PNG of 1 bit a pixel as two-colour bits.
        if (image.format() == QImage::Format_Mono) image = image.convertToFormat(QImage::Format_Indexed8);
        return {image, bytes};
    }

    // The table's first `length` entries are the palette's.
    static void ExpectTableIs(const QImage& image, const PaletteEntries& entries, int length = 256) {
        ASSERT_EQ(image.colorCount(), length);
        // Only red, green and blue are compared, by forcing the read colour opaque; alpha is
        // tested on its own elsewhere.
        for (int i = 0; i < length; ++i) EXPECT_EQ(image.color(i) | 0xFF000000u, EntryColour(entries, i)) << i;
    }

    // A palette PNG of `bits` bits per pixel with a table of `length` colours and nothing
    // but what the pixels need.
    static void ExpectIndexedPng(const QByteArray& bytes, int bits, int length) {
        // After the 8-byte signature comes the IHDR chunk's length, type, width and height, so its
        // bit depth is byte 24 and its colour type, 3 for a palette, is byte 25.
        ASSERT_TRUE(bytes.startsWith("\x89PNG\r\n\x1A\n"));
        EXPECT_EQ(bytes[24], bits) << "bits per pixel";
        EXPECT_EQ(bytes[25], 3) << "colour type: palette";
        const qsizetype plte = bytes.indexOf("PLTE");
        ASSERT_GE(plte, 4);
        // The PLTE chunk's length, big-endian in the 4 bytes before its type, is 3 bytes per
        // colour: 4 colours give 0, 0, 0, 12.
        const int tableBytes = 3 * length;
        EXPECT_EQ(bytes.mid(plte - 4, 4), QByteArray("\0\0", 2) + char(tableBytes >> 8) + char(tableBytes & 0xFF))
            << length << " colours of table";
        EXPECT_EQ(bytes.indexOf("pHYs"), -1);
    }
};

// Each image is opened under a source name and format with a palette, saved under a target name,
// and must keep its indices and take the palette as its table; the target's kind follows SaveKind.
TEST_F(SaveImageTest, RoundTripsIndicesByteForByteWithThePaletteAsTable) {
    struct Case {
        const char* name;
        QImage image;
        const char* source;
        QByteArray format;
        const char* target;
        PaletteEntries entries;
        bool bmp;
        // A PNG's bits per pixel: the fewest that keep every pixel.
        int bits = 8;
    };
    CPalette greys;
    const Case cases[] = {
        {"PNG", MakeIndexed(17, 9, 200), "a.png", "png", "out.png", DistinctEntries(2), false, 8},
        {"16 colours take 4 bits", MakeIndexed(17, 9, 16), "a.png", "png", "out.png", DistinctEntries(3), false, 4},
        {"5 colours take 4 bits", MakeIndexed(17, 9, 5), "a.png", "png", "out.png", DistinctEntries(3), false, 4},
        {"4 colours take 2 bits", MakeIndexed(17, 9, 4), "a.png", "png", "out.png", DistinctEntries(3), false, 2},
        {"2 colours take 1 bit", MakeIndexed(17, 9, 2), "a.png", "png", "out.png", DistinctEntries(3), false, 1},
        {"17 colours take 8 bits", MakeIndexed(17, 9, 17), "a.png", "png", "out.png", DistinctEntries(3), false, 8},
        {"a palette of greys stays a palette", MakeIndexed(8, 8, 256), "a.png", "png", "grey.png", greys.Entries(),
         false},
        {"BMP saved as BMP", MakeIndexed(13, 6, 100), "a.bmp", "bmp", "out.BMP", DistinctEntries(4), true},
        {"BMP of greys", MakeIndexed(13, 6, 100), "a.bmp", "bmp", "grey.bmp", greys.Entries(), true},
        {"BMP saved as PNG", MakeIndexed(13, 6, 100), "a.bmp", "bmp", "out.png", DistinctEntries(5), false, 8},
        {"PNG under a BMP name stays PNG", MakeIndexed(13, 6, 100), "a.png", "png", "png.bmp", DistinctEntries(5),
         false, 8},
        {"GIF saved as PNG", MakeIndexed(13, 6, 64), "a.gif", "gif", "a.png", DistinctEntries(6), false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.image, c.source, c.format, c.entries);
        const Saved saved = SaveAs(c.target);
        // A PNG's table ends at the highest index used; a BMP's holds all 256.
        int length = 256;
        if (c.bmp) {
            EXPECT_TRUE(saved.bytes.startsWith("BM"));
        } else {
            const QByteArray indices = Bytes(c.image);
            // Compares as unsigned bytes, since char may be signed and indices above 127 would
            // sort below 0; a 200-colour image has highest index 199 and so a table of 200.
            length = 1 + static_cast<uchar>(*std::max_element(indices.begin(), indices.end(), [](char a, char b) {
                         return static_cast<uchar>(a) < static_cast<uchar>(b);
                     }));
            ExpectIndexedPng(saved.bytes, c.bits, length);
        }
        ExpectSameIndices(saved.image, c.image);
        ExpectTableIs(saved.image, c.entries, length);
        // A successful save must raise no warning.
        EXPECT_TRUE(services.warnings.empty());
    }
}

TEST_F(SaveImageTest, AsksWithTheImagesNameInItsKindAndFollowsPaletteChanges) {
    // A GIF source is saved as a PNG, so the suggested name takes the PNG extension, and the table
    // follows the palette set after opening.
    Open(MakeIndexed(5, 5, 10), "hero.gif", "gif");
    SetEntries(DistinctEntries(7));
    const Saved saved = SaveAs("hero.png");
    ASSERT_EQ(services.imagePathRequests.size(), 1u);
    EXPECT_EQ(services.imagePathRequests[0].mode, PathMode::Save);
    EXPECT_EQ(services.imagePathRequests[0].suggested, folder.filePath("hero.png"));
    ExpectTableIs(saved.image, DistinctEntries(7), 10);

    // A BMP source keeps its name and kind in the suggestion.
    Open(MakeIndexed(5, 5, 10), "tiles.bmp", "bmp");
    SaveAs("tiles.bmp");
    EXPECT_EQ(services.imagePathRequests.back().suggested, folder.filePath("tiles.bmp"));
}

TEST_F(SaveImageTest, EachEntryKeepsTheAlphaOfTheImagesOwnTable) {
    QImage image = MakeIndexed(6, 6, 4);
    image.setColor(1, qRgba(10, 20, 30, 0));
    image.setColor(2, qRgba(10, 20, 30, 128));
    // An index past the image's own table, as files do carry.
    image.scanLine(5)[5] = 200;
    Open(image);
    const Saved saved = SaveAs("alpha.png");
    ExpectSameIndices(saved.image, image);
    EXPECT_EQ(qAlpha(saved.image.color(0)), 255);
    EXPECT_EQ(qAlpha(saved.image.color(1)), 0);
    EXPECT_EQ(qAlpha(saved.image.color(2)), 128);
    EXPECT_EQ(qAlpha(saved.image.color(200)), 255) << "entries past the image's table are opaque";
    ExpectTableIs(saved.image, DistinctEntries(0), 201);
}

TEST_F(SaveImageTest, ReplacesAnExistingFileWhenTheDialogAllowedIt) {
    Open(MakeIndexed(6, 6, 4));
    // The existing file is replaced; afterwards exactly one file whose name holds "old" may
    // remain, hidden files included.
    Write("old.png", "old contents");
    const Saved saved = SaveAs("old.png");
    ExpectIndexedPng(saved.bytes, 2, 4);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Hidden | QDir::Files).filter("old").size() == 1)
        << "no temporary file left";
}

TEST_F(SaveImageTest, CancelWritesNothingAndAFolderThatIsNotThereSaysSo) {
    Open(MakeIndexed(6, 6, 4));
    // An empty answer stands for a cancelled dialog: nothing is written and nothing is reported.
    services.imagePaths.push_back(std::nullopt);
    window->SaveImageWithPalette();
    EXPECT_TRUE(services.warnings.empty());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);

    // A path in a folder that does not exist fails to open, giving one warning whose detail starts
    // with the path and whose caption is the application's name.
    services.imagePaths.push_back(std::filesystem::path(folder.filePath("missing/out.png").toStdString()));
    window->SaveImageWithPalette();
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_EQ(services.warnings[0].text, "Unable to open file for writing");
    EXPECT_TRUE(services.warnings[0].detail.startsWith(folder.filePath("missing/out.png")))
        << services.warnings[0].detail.toStdString();
    EXPECT_EQ(services.warnings[0].caption, QCoreApplication::applicationName());
}

// BMP is chosen only when the source was read as BMP and the target name ends in .bmp in any case;
// a name without an extension, or any other source format, saves as PNG.
TEST(SaveKind, BmpOnlyForABmpSourceUnderABmpName) {
    EXPECT_EQ(SaveKind("bmp", "x/a.bmp"), ImageKind::Bmp);
    EXPECT_EQ(SaveKind("bmp", "x/a.Bmp"), ImageKind::Bmp);
    EXPECT_EQ(SaveKind("bmp", "x/a.png"), ImageKind::Png);
    EXPECT_EQ(SaveKind("bmp", "x/a"), ImageKind::Png);
    EXPECT_EQ(SaveKind("png", "x/a.bmp"), ImageKind::Png);
    EXPECT_EQ(SaveKind("gif", "x/a.gif"), ImageKind::Png);
}

}  // namespace
}  // namespace zendrix
