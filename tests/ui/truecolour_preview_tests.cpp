// SPDX-License-Identifier: GPL-3.0-or-later
// True-colour images in the preview: read as colours, each pixel shown as its nearest entry,
// mapped again live, dithered as chosen, saved as the smallest indexed PNG, and a palette made
// from them.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QUndoStack>
#include <png.h>

#include <array>
#include <cstdio>

#include "art/map_image.h"
#include "art/quantise.h"
#include "model/oklab.h"
#include "tests/support/png_reader.h"
#include "tests/support/test_support.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/preview_fixture.h"
#include "ui/preview_actions.h"
#include "view/index_render.h"

namespace zendrix {
namespace {

// A photograph-like picture: hues across, lightness down, a row of fully transparent pixels,
// one half-transparent pixel, and no two neighbours alike.
QImage Photo(int width = 24, int height = 16) {
    // ARGB32 keeps a separate alpha for each pixel, which the transparent row and the
    // half-transparent pixel set below need. Hue runs across x, value runs down y, and saturation
    // varies with x*y, so neighbouring pixels differ.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Worked example for the default 24×16 size at x 12, y 8: hue is 12*359/24 = 179 after
            // integer division, saturation is 120 + 96 % 120 = 216, and value is 40 + 1600/16 =
            // 140.
            const QColor c = QColor::fromHsv((x * 359) / width, 120 + (x * y) % 120, 40 + (y * 200) / height);
            image.setPixel(x, y, c.rgb());
        }
    }
    // Row 2 keeps a red colour but has alpha 0, so the preview must ignore its colour and show the
    // checkerboard. This row is also where the click test finds a transparent pixel.
    for (int x = 0; x < width; ++x) image.setPixel(x, 2, qRgba(255, 0, 0, 0));
    // The status-line test hovers over this pixel at (3, 5) and expects its colour 200, 100, 50
    // written as #c86432 with alpha 128.
    image.setPixel(3, 5, qRgba(200, 100, 50, 128));
    return image;
}

// Copies the image into an RgbaImage in row-major order, top row first, so pixel (x, y) lands at
// index y*width + x with straight, non-premultiplied components.
RgbaImage ColoursOf(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    // The pixel vector starts empty, and the loops push width*height entries into it.
    RgbaImage out{rgba.width(), rgba.height(), {}};
    for (int y = 0; y < rgba.height(); ++y) {
        for (int x = 0; x < rgba.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            out.pixels.push_back({static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                                  static_cast<std::uint8_t>(qBlue(c)), static_cast<std::uint8_t>(qAlpha(c))});
        }
    }
    return out;
}

// A palette of many different colours: a cube of 6 steps, then greys.
PaletteEntries CubePalette() {
    // Every entry up to kEntryCount is filled, so none keeps a default colour.
    PaletteEntries entries;
    for (int i = 0; i < kEntryCount; ++i) {
        const auto e = static_cast<std::size_t>(i);
        // Entries 0 to 215 form a 6×6×6 cube with component steps of 51 (0, 51, …, 255). For
        // example, entry 100 has red 51*(100/36) = 102, green 51*(16 % 6) = 204 and blue 51*(100 %
        // 6) = 204.
        if (i < 216) {
            entries.m_red[e] = static_cast<std::uint8_t>(51 * (i / 36));
            entries.m_green[e] = static_cast<std::uint8_t>(51 * (i / 6 % 6));
            entries.m_blue[e] = static_cast<std::uint8_t>(51 * (i % 6));
        } else {
            // Entries from 216 on are greys in steps of 6, so entry 216 is black and entry 255 is
            // grey 234.
            entries.m_red[e] = entries.m_green[e] = entries.m_blue[e] = static_cast<std::uint8_t>(6 * (i - 216));
        }
    }
    return entries;
}

// What each pixel must show: the entry nearest in OKLab to its colour, by measuring every one.
std::vector<std::uint8_t> BruteForce(const RgbaImage& image, const PaletteEntries& entries, const EntrySet& among) {
    // Each entry's OKLab value is computed once, before the pixel loop, so every pixel compares
    // against the same cached values.
    std::array<OkLab, kEntryCount> labs;
    for (int i = 0; i < kEntryCount; ++i) labs[static_cast<std::size_t>(i)] = ToOkLab(entries.ColorOf(i));
    std::vector<std::uint8_t> out;
    for (const Rgba& p : image.pixels) {
        // A fully transparent pixel is expected as entry 0 whatever its colour, so its RGB never
        // reaches the distance search.
        if (p.alpha == 0) {
            out.push_back(0);
            continue;
        }
        const OkLab lab = ToOkLab(p.red, p.green, p.blue);
        // A best of -1 means no candidate yet, so the first eligible entry always wins.
        int best = -1;
        float bestDistance = 0;
        for (int i = 0; i < kEntryCount; ++i) {
            // An empty set means every entry is a candidate. Otherwise only the set bits are
            // measured, so with {5, 100, 180, 255} just four distances are computed for each
            // pixel.
            if (among.any() && !among.test(static_cast<std::size_t>(i))) continue;
            const float d = DistanceSquared(lab, labs[static_cast<std::size_t>(i)]);
            // The comparison is strict, so on equal distances the lower entry index wins. The
            // preview's mapping must break ties the same way for the index vectors to compare
            // equal.
            if (best < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        out.push_back(static_cast<std::uint8_t>(best));
    }
    return out;
}

// Adds to PreviewTest a way to open a true-colour picture and to check both the mapped indices and
// the drawn device pixels. `colours` keeps the source pixels of the last OpenPhoto.
class TrueColourPreviewTest : public PreviewTest {
public:
    // OpenPhoto must run before ExpectDrawn or any comparison that reads `colours`, because it is
    // what fills that member.
    void OpenPhoto(const QImage& photo = Photo(), const PaletteEntries& entries = CubePalette()) {
        colours = ColoursOf(photo);
        // Opens with an empty IndexedImage and the colours attached, so the window has to produce
        // the indices itself from `entries`.
        Show({IndexedImage{}, "png", folder.filePath("photo.png"), colours}, entries);
    }

    // Every device pixel drawn shows its pixel's entry in `entries`, or the checkerboard where
    // the pixel is fully transparent.
    void ExpectDrawn(const PaletteEntries& entries, const QImage& shown) const {
        // Device pixels per image pixel: zoom times the device pixel ratio. For example, zoom 8 at
        // ratio 2 gives 16.
        const double scale = window->Zoom() * shown.devicePixelRatio();
        // The visible area's top-left corner, converted to device pixels, is what pixel (0, 0) of
        // `shown` corresponds to.
        const QPointF from = QPointF(Visible(*window).topLeft()) * shown.devicePixelRatio();
        int differences = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const int deviceX = static_cast<int>(from.x()) + x;
                const int deviceY = static_cast<int>(from.y()) + y;
                // The image pixel under a device pixel is found by truncated division. For
                // example, at scale 16, device x 37 falls in image pixel 2.
                const int px = static_cast<int>(deviceX / scale);
                const int py = static_cast<int>(deviceY / scale);
                // Transparency is decided from the source colours, not from the index, because
                // transparent pixels still carry an index (entry 0 in BruteForce).
                const QRgb expected = colours.At(px, py).alpha == 0
                                          ? CheckColour(deviceX, deviceY)
                                          : EntryColour(entries, window->Image().indexed.At(px, py));
                // Only the first five mismatches are reported one by one, but every mismatch is
                // still counted for the final check.
                if (shown.pixel(x, y) != expected && ++differences <= 5) {
                    ADD_FAILURE() << "(" << x << ", " << y << ") shows " << std::hex << shown.pixel(x, y)
                                  << ", expected " << expected;
                }
            }
        }
        EXPECT_EQ(differences, 0);
    }

    // These are the window's current mapped indices, not the drawn pixels. A comparison is only
    // meaningful after the mapping has finished.
    std::vector<std::uint8_t> Shown() const { return window->Image().indexed.indices; }

    RgbaImage colours;
};

TEST_F(TrueColourPreviewTest, EachPixelShowsItsNearestEntryAndTransparentPixelsTheCheckerboard) {
    OpenPhoto();
    // The image keeps its colours after opening, which is what IsTrueColour reports.
    EXPECT_TRUE(window->Image().IsTrueColour());
    EXPECT_EQ(Shown(), BruteForce(colours, CubePalette(), {}));
    ExpectDrawn(CubePalette(), OnScreen());
    // The count in the status line comes from an undithered mapping over all entries, which is the
    // state a freshly opened photo is in.
    const auto used = UsedEntries(MapImage(colours, CubePalette(), {}, Dither::None)).count();
    EXPECT_TRUE(StatusLabels().contains(QString("%1 of 256 entries used").arg(used))) << StatusLabels().toStdString();
}

TEST_F(TrueColourPreviewTest, AFewSelectedEntriesAreAllItMapsToAndOneSelectedMeansAll) {
    OpenPhoto();
    struct Case {
        const char* name;
        EntrySet selected;
        EntrySet among;
    };
    // With a single selected entry the mapping is not restricted: its expected set is empty,
    // meaning all entries.
    EntrySet one;
    one.set(40);
    EntrySet row;
    // Entries 216 to 231 are sixteen of the greys.
    for (int i = 216; i < 232; ++i) row.set(static_cast<std::size_t>(i));
    EntrySet scattered;
    for (const int i : {5, 100, 180, 255}) scattered.set(static_cast<std::size_t>(i));
    const Case cases[] = {
        {"a row of sixteen", row, row},
        {"scattered", scattered, scattered},
        {"one entry", one, {}},
        {"none", {}, {}},
    };
    // The cases run in turn on the same window, and each Select replaces the previous selection.
    // So "none" after "one entry" checks the return to all entries.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.selected);
        // MappedAmong already reports the new restriction before the mapping has finished.
        EXPECT_EQ(window->MappedAmong(), c.among);
        // Completes any pending remapping, so that the indices and the drawing reflect the new
        // selection.
        window->FinishMapping();
        EXPECT_EQ(Shown(), BruteForce(colours, CubePalette(), c.among));
        ExpectDrawn(CubePalette(), OnScreen());
    }
}

// Without dither an image of this size is mapped whole at once, cheaper than a part; ordered
// dither maps the part on screen first.
TEST_F(TrueColourPreviewTest, APaletteChangeShowsAtOnceWhereItIsSeenAndEverywhereOnceIdle) {
    // A 200×150 image shows only in part at zoom 8, which the assertion below confirms.
    OpenPhoto(Photo(200, 150));
    // Ordered dither is chosen because it maps the part on screen first. Without dither, an image
    // of this size is remapped whole, and no in-between state could be seen.
    window->SetDither(Dither::Ordered8);
    // Finishes the first mapping, so that the palette change below is the only work left pending.
    window->FinishMapping();
    window->SetZoom(8);
    ASSERT_LT(Visible(*window).height(), 150 * 8) << "only part of the image shows";
    PaletteEntries changed = CubePalette();
    // Every third cube entry gets its red inverted. For example, entry 36's red goes from 51 to
    // 204, so many pixels change their nearest entry.
    for (std::size_t i = 0; i < 216; i += 3) changed.m_red[i] = static_cast<std::uint8_t>(255 - changed.m_red[i]);
    // The full expected result is computed before the change reaches the window.
    const std::vector<std::uint8_t> want = MapImage(colours, changed, {}, Dither::Ordered8).indices;

    SetEntries(changed);
    // Drawn straight after the change: the visible part must already show the new mapping.
    ExpectDrawn(changed, Drawn());
    // Straight after the change, the whole-image indices must still differ, because the part out
    // of sight is remapped later.
    EXPECT_NE(Shown(), want) << "the part out of sight waits for the idle loop";
    // Runs the event loop until the idle remapping has caught up, within qWaitFor's default
    // timeout.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown() == want; }));
    const auto used = UsedEntries(MapImage(colours, changed, {}, Dither::Ordered8)).count();
    EXPECT_TRUE(StatusLabels().contains(QString("%1 of 256 entries used").arg(used))) << StatusLabels().toStdString();
}

TEST_F(TrueColourPreviewTest, EachDitherFromItsMenuMapsAsTheArtUnitDoes) {
    OpenPhoto();
    QMenu* menu = nullptr;
    // The top-level menu is found by its title, including the & that marks its mnemonic.
    for (QAction* action : window->menuBar()->actions()) {
        if (action->text() == "&Dither") menu = action->menu();
    }
    ASSERT_NE(menu, nullptr);
    QStringList lines;
    // Each item is read as its text plus its shortcut, so both the order and the Alt+1 to Alt+4
    // keys are checked.
    for (const QAction* action : menu->actions()) lines << action->text() + " " + action->shortcut().toString();
    EXPECT_EQ(lines, (QStringList{"&None Alt+1", "Ordered &4 × 4 Alt+2", "Ordered &8 × 8 Alt+3",
                                  "&Floyd–Steinberg Alt+4"}));
    // The Alt shortcuts reach only an active window, so the test waits for activation before
    // sending keys.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const struct {
        const char* name;
        Qt::Key key;
        Dither dither;
    } cases[] = {
        {"Floyd–Steinberg", Qt::Key_4, Dither::FloydSteinberg},
        {"ordered 8", Qt::Key_3, Dither::Ordered8},
        {"ordered 4", Qt::Key_2, Dither::Ordered4},
        {"none", Qt::Key_1, Dither::None},
    };
    EntrySet row;
    // Entries 216 to 255 form the restricted set. The first pass uses an empty set, which means
    // all entries.
    for (int i = 216; i < 256; ++i) row.set(static_cast<std::size_t>(i));
    for (const EntrySet& among : {EntrySet{}, row}) {
        Select(among);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            QTest::keyClick(window, c.key, Qt::AltModifier);
            EXPECT_EQ(window->CurrentDither(), c.dither);
            // Exactly one action may be checked: the one at the position given by the dither's
            // enum value. This ties the menu order to Dither's numbering.
            for (const QAction* action : menu->actions()) EXPECT_EQ(action->isChecked(), action->text() == menu->actions()[static_cast<int>(c.dither)]->text());
            window->FinishMapping();
            // With the same selection and dither, the window's mapping must equal the art unit's
            // MapImage.
            EXPECT_EQ(Shown(), MapImage(colours, CubePalette(), among, c.dither).indices);
            ExpectDrawn(CubePalette(), OnScreen());
        }
    }
}

TEST_F(TrueColourPreviewTest, TheStatusLineNamesPixelSourceColourAndEntry) {
    OpenPhoto();
    const struct {
        const char* name;
        QPoint pixel;
        QString expected;
    } cases[] = {
        {"opaque", {7, 9}, ""},
        {"half transparent", {3, 5}, "x 3, y 5: #c86432 at alpha 128 shows entry %1"},
        {"transparent", {6, 2}, "x 6, y 2: transparent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Moving the mouse over a pixel's centre sets the status message for that pixel.
        QTest::mouseMove(Canvas(), PixelCentre(c.pixel.x(), c.pixel.y()));
        const Rgba p = colours.At(c.pixel.x(), c.pixel.y());
        // The entry is read from the window's own mapping, because the expected message names
        // whatever entry the pixel was mapped to.
        const int entry = window->Image().indexed.At(c.pixel.x(), c.pixel.y());
        // For the opaque case, the message is built here from the pixel's components in hex and
        // its entry. A template containing %1 gets the entry, and the transparent text is used as
        // it is.
        const QString expected =
            c.expected.isEmpty()
                ? QString("x 7, y 9: #%1 shows entry %2")
                      .arg(QString::asprintf("%02x%02x%02x", p.red, p.green, p.blue))
                      .arg(entry)
                : c.expected.contains("%1") ? c.expected.arg(entry) : c.expected;
        EXPECT_EQ(window->statusBar()->currentMessage(), expected);
    }
}

TEST_F(TrueColourPreviewTest, AClickOnATransparentPixelSelectsNothing) {
    OpenPhoto();
    // The spy counts EntryClicked emissions, and each emission's first argument is the entry.
    QSignalSpy clicked(window, &CPreviewWindow::EntryClicked);
    // Pixel (4, 2) lies in Photo's transparent row, so this click must emit nothing. The opaque
    // pixel below it must emit exactly once.
    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, PixelCentre(4, 2));
    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, PixelCentre(4, 3));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), window->Image().indexed.At(4, 3));
}

// The file as libpng reads it: bit depth, table with alphas, and every pixel's index.
testing_support::PngReadBack ReadWithLibpng(const std::filesystem::path& path) {
    // Reads the whole file into memory first, then decodes it with libpng through the support
    // reader.
    return testing_support::ReadPngBack(testing_support::FileContents(path));
}

TEST_F(TrueColourPreviewTest, SavedAsIndexedPngWithTheSmallestDepthAndTableAndTheTransparentPixelsKept) {
    struct Case {
        const char* name;
        EntrySet among;
        Dither dither;
        int bits;
    };
    const auto range = [](int first, int last) { return EntryRange(first, last); };
    // The expected depth follows from the highest index written. For "first two entries", entries
    // 0 and 1 are used and the transparent pixels take entry 2, which needs 2 bits. For "entries 0
    // to 9", at most 11 indices fit in 4 bits. For "sixteen greys", if all sixteen are used the
    // transparent pixels go to entry 16, so 17 entries need 8 bits.
    const Case cases[] = {
        {"first two entries", range(0, 1), Dither::None, 2},  // the transparent pixels take entry 2
        {"sixteen greys", range(0, 15), Dither::FloydSteinberg, 8},
        {"entries 0 to 9", range(0, 9), Dither::Ordered4, 4},
        {"every entry", {}, Dither::None, 8},
    };
    PaletteEntries greys;
    for (int i = 0; i < kEntryCount; ++i) {
        const auto e = static_cast<std::size_t>(i);
        // Red and green repeat every 16 entries while blue falls by one per entry, so no two
        // entries are alike. For example, entry 17 is (16, 16, 238).
        greys.m_red[e] = greys.m_green[e] = static_cast<std::uint8_t>(i * 16 % 256);
        greys.m_blue[e] = static_cast<std::uint8_t>(255 - i);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is reopened for each case, so the selection and the dither start from their
        // defaults.
        OpenPhoto(Photo(), greys);
        Select(c.among);
        window->SetDither(c.dither);
        const std::filesystem::path path = folder.filePath(QString("%1.png").arg(c.name)).toStdString();
        // Queues the path that the save dialog will return.
        services.imagePaths.push_back(path);
        window->SaveImageAsIndexedPng();
        // The suggested name is the image's own name with "-indexed" added.
        ASSERT_EQ(services.imagePathRequests.back().suggested, folder.filePath("photo-indexed.png"));
        EXPECT_TRUE(services.warnings.empty());

        const MappedImage mapped = MapImage(colours, greys, c.among, c.dither);
        const testing_support::PngReadBack saved = ReadWithLibpng(path);
        EXPECT_EQ(saved.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(saved.bitDepth, c.bits);
        ASSERT_EQ(saved.indices.size(), mapped.indices.size());
        // `hidden` is the lowest entry the mapping leaves unused. In the first case entries 0 and
        // 1 are used, so it is 2.
        const std::bitset<kEntryCount> used = UsedEntries(mapped);
        std::size_t hidden = 0;
        while (used.test(hidden)) ++hidden;
        int highest = static_cast<int>(hidden);
        for (std::size_t i = 0; i < mapped.indices.size(); ++i) {
            // Transparent pixels must be written as `hidden`, and every other pixel as its mapped
            // index. `highest` tracks the largest index written.
            const int want = mapped.alpha[i] == 0 ? static_cast<int>(hidden) : mapped.indices[i];
            highest = std::max(highest, want);
            ASSERT_EQ(saved.indices[i], want) << " When i=" << i;
        }
        // The table stops at the highest index written, so it is the smallest table that covers
        // every pixel.
        ASSERT_EQ(saved.table.size(), static_cast<std::size_t>(highest + 1));
        for (int e = 0; e <= highest; ++e) {
            const Rgba p = saved.table[static_cast<std::size_t>(e)];
            EXPECT_EQ(qRgb(p.red, p.green, p.blue), EntryColour(greys, e)) << e;
            // Only the hidden entry has alpha 0, and every other table entry is opaque. Even the
            // hidden entry keeps its palette colour.
            EXPECT_EQ(p.alpha, e == static_cast<int>(hidden) ? 0 : 255) << e;
        }
    }
}

TEST_F(TrueColourPreviewTest, ATransparentPixelTakesEntryZeroWhenEveryEntryIsShown) {
    // 256 opaque pixels of the 256 entries' own colours, and one transparent pixel.
    QImage image(16, 17, QImage::Format_ARGB32);
    const PaletteEntries entries = CubePalette();
    PaletteEntries distinct = entries;
    // The greys are given blues from 66 to 105, so no entry repeats another. For example, entry
    // 216 becomes (0, 0, 66) rather than matching cube entry 0, and every pixel maps to its own
    // entry.
    for (int i = 216; i < 256; ++i) distinct.m_blue[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i - 150);
    // Rows 0 to 15 hold one pixel of each entry, sixteen to a row.
    for (int i = 0; i < 256; ++i) image.setPixel(i % 16, i / 16, EntryColour(distinct, i));
    // The last row has a transparent pixel at (0, 16) and entry 7's colour everywhere else.
    for (int x = 0; x < 16; ++x) image.setPixel(x, 16, x == 0 ? qRgba(0, 0, 0, 0) : EntryColour(distinct, 7));
    OpenPhoto(image, distinct);
    // All 256 entries are in use, so no unused entry is left to carry transparency.
    ASSERT_TRUE(StatusLabels().contains("256 of 256 entries used")) << StatusLabels().toStdString();
    const std::filesystem::path path = folder.filePath("all.png").toStdString();
    services.imagePaths.push_back(path);
    window->SaveImageAsIndexedPng();
    const testing_support::PngReadBack saved = ReadWithLibpng(path);
    ASSERT_EQ(saved.indices.size(), 16u * 17u);
    // The transparent pixel at index 256 (row 16, column 0) is written as entry 0, and entry 0
    // stays opaque in the table.
    EXPECT_EQ(saved.indices[16 * 16], 0);
    ASSERT_FALSE(saved.table.empty());
    EXPECT_EQ(saved.table[0].alpha, 255);
}

// The editor with its previews: a true-colour image opened from a file follows the document.
class TrueColourActionsTest : public DialogFixture {
public:
    void SetUp() override {
        DialogFixture::SetUp();
        // The preview actions work on the fixture's dialog and take the fixture's services, so
        // their file and number requests can be queued by tests.
        previews = new CPreviewActions(*dialog, services);
        photo = Photo(20, 12);
        const std::filesystem::path path = folder / "photo.png";
        // The photo is written to disk so that the preview opens it through the file path, as a
        // user would.
        ASSERT_TRUE(photo.save(QString::fromStdString(path.string()), "PNG"));
        preview = previews->OpenPreview(path);
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
        // The mapping is finished before any test compares indices.
        preview->FinishMapping();
    }

    std::vector<std::uint8_t> Shown() const { return preview->Image().indexed.indices; }

    CPreviewActions* previews = nullptr;
    CPreviewWindow* preview = nullptr;
    QImage photo;
    testing_support::TempFolder folder{"zendrix-truecolour"};
};

TEST_F(TrueColourActionsTest, ReadsEveryKindOfColoursAndFollowsTheDocumentsChangesAndSelection) {
    const RgbaImage colours = ColoursOf(photo);
    // The colours read back from the PNG must equal the source pixels exactly, alpha included.
    EXPECT_EQ(preview->Image().colours.pixels, colours.pixels);
    EXPECT_EQ(Shown(), BruteForce(colours, document->Entries(), {}));

    PaletteEntries changed = document->Entries();
    changed.m_red[128] = 255;
    // The preview must follow a change of the document's entries.
    ASSERT_TRUE(document->Replace(PaletteAction::PastePalette, changed));
    preview->FinishMapping();
    EXPECT_EQ(Shown(), BruteForce(colours, changed, {}));

    // Selecting entries 10 to 20 restricts the mapping to those eleven entries.
    ASSERT_TRUE(document->Select(Selection(10).ExtendedTo(20)));
    EXPECT_EQ(preview->MappedAmong(), EntryRange(10, 20));
    preview->FinishMapping();
    EXPECT_EQ(Shown(), BruteForce(colours, changed, EntryRange(10, 20)));

    // Undo restores the entries but keeps the selection, so the mapping is still among 10 to 20.
    document->UndoStack().undo();
    preview->FinishMapping();
    EXPECT_EQ(Shown(), BruteForce(colours, document->Entries(), EntryRange(10, 20)));
}

TEST(ReadPreviewImage, ReadsTrueColourGreyAlphaAndManyColoursAsColoursAndTablesAsIndices) {
    const testing_support::TempFolder folder("zendrix-read-preview");
    QImage rgb(5, 4, QImage::Format_RGB32);
    QImage argb(5, 4, QImage::Format_ARGB32);
    QImage grey(5, 4, QImage::Format_Grayscale8);
    QImage grey16(5, 4, QImage::Format_Grayscale16);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            rgb.setPixel(x, y, qRgb(x * 50, y * 60, 7));
            // Alpha is x*60, so column 0 is fully transparent and column 4 has alpha 240.
            argb.setPixel(x, y, qRgba(x * 50, y * 60, 7, x * 60));
            // Grey level is 40x + y. For example, (4, 3) is 163.
            grey.setPixel(x, y, qRgb(x * 40 + y, x * 40 + y, x * 40 + y));
            grey16.setPixel(x, y, qRgb(x * 40 + y, x * 40 + y, x * 40 + y));
        }
    }
    const struct {
        const char* name;
        QImage image;
        const char* format;
        bool trueColour;
    } cases[] = {
        {"true-colour PNG", rgb, "png", true},
        {"PNG with alpha", argb, "png", true},
        {"grey PNG", grey, "png", true},
        {"16-bit grey PNG", grey16, "png", true},
        {"24-bit BMP", rgb, "bmp", true},
        {"portable pixmap", rgb, "ppm", true},
        {"indexed PNG", MakeIndexed(5, 4, 3), "png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = folder / (std::string("image.") + c.format);
        // Each case is saved through Qt's writer for its format, and then read back as the preview
        // reads it.
        ASSERT_TRUE(c.image.save(QString::fromStdString(path.string()), c.format));
        const OpenedImage opened = ReadPreviewImage(path);
        ASSERT_EQ(opened.result.status, FileStatus::Ok);
        EXPECT_EQ(opened.image.IsTrueColour(), c.trueColour);
        EXPECT_EQ(opened.image.indexed.width, 5);
        EXPECT_EQ(opened.image.indexed.height, 4);
        // An indexed file keeps its own indices and is not treated as colours.
        if (!c.trueColour) {
            ExpectSameIndices(opened.image.indexed, c.image);
            continue;
        }
        // The expected image is converted to ARGB32, so grey and RGB sources compare as QRgb
        // values with alpha.
        const QImage want = c.image.convertToFormat(QImage::Format_ARGB32);
        // 20 is the 5×4 pixel count.
        ASSERT_EQ(opened.image.colours.pixels.size(), 20u);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                const Rgba p = opened.image.colours.At(x, y);
                EXPECT_EQ(qRgba(p.red, p.green, p.blue, p.alpha), want.pixel(x, y)) << x << ", " << y;
            }
        }
    }
}

TEST_F(TrueColourActionsTest, MakePaletteAsksHowManyAndFillsTheSelectedEntriesInOneUndoStep) {
    struct Case {
        const char* name;
        Selection selection;
        std::optional<int> answer;
        int offered;
        int most;
        std::vector<int> targets;
    };
    std::vector<int> firstFive{0, 1, 2, 3, 4};
    std::vector<int> row{32, 33, 34, 35, 36, 37};
    // With a single-entry selection, 16 is offered with a maximum of 256, and the colours fill
    // entries from 0. With six entries selected, both the offer and the maximum are 6.
    const Case cases[] = {
        {"no selection: entries from 0", Selection(70), 5, 16, 256, firstFive},
        {"six selected, all filled", Selection(32).ExtendedTo(37), 6, 6, 6, row},
        {"six selected, three asked", Selection(32).ExtendedTo(37), 3, 6, 6, {32, 33, 34}},
        {"cancelled", Selection(70), std::nullopt, 16, 256, {}},
    };
    const RgbaImage colours = ColoursOf(photo);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replace returns false when nothing changes, so an already equal palette is also accepted
        // as the reset.
        ASSERT_TRUE(document->Replace(PaletteAction::PastePalette, CubePalette()) ||
                    document->Entries() == CubePalette());
        document->Select(c.selection);
        const PaletteEntries before = document->Entries();
        const int steps = document->UndoStack().index();
        // The queued answer is what the number dialog returns; nullopt stands for Cancel.
        services.numbers.push_back(c.answer);
        // The signal is emitted directly, as the preview's command would emit it.
        emit preview->MakePaletteRequested();
        ASSERT_FALSE(services.numberRequests.empty());
        EXPECT_EQ(services.numberRequests.back().title, "Make palette from image");
        EXPECT_EQ(services.numberRequests.back().value, c.offered);
        EXPECT_EQ(services.numberRequests.back().minimum, 2);
        EXPECT_EQ(services.numberRequests.back().maximum, c.most);
        // A cancel must leave both the entries and the undo stack untouched.
        if (!c.answer) {
            EXPECT_EQ(document->Entries(), before);
            EXPECT_EQ(document->UndoStack().index(), steps);
            continue;
        }
        // The expected colours come from the art quantiser, asked for the same count.
        std::vector<ColorRef> made = QuantiseColours(colours, *c.answer);
        ASSERT_EQ(made.size(), c.targets.size());
        // The targets are filled darkest first in OKLab lightness. The sort is stable, so colours
        // of equal lightness keep the quantiser's order.
        std::stable_sort(made.begin(), made.end(), [](ColorRef a, ColorRef b) { return ToOkLab(a).L < ToOkLab(b).L; });
        for (int e = 0; e < kEntryCount; ++e) {
            const auto at = std::find(c.targets.begin(), c.targets.end(), e);
            // Entries that are not targets keep their earlier colours.
            const ColorRef want =
                at == c.targets.end() ? before.ColorOf(e) : made[static_cast<std::size_t>(at - c.targets.begin())];
            EXPECT_EQ(document->Entries().ColorOf(e), want) << e;
        }
        EXPECT_EQ(document->UndoStack().index(), steps + 1);
        EXPECT_EQ(document->UndoStack().undoText(), "Make palette from image");
        preview->FinishMapping();
        // A selection of several entries restricts the mapping to them; a single entry means all
        // entries.
        EXPECT_EQ(Shown(), BruteForce(colours, document->Entries(), c.selection.Many() ? c.selection.Set() : EntrySet{}))
            << "the preview shows the new palette";
        document->UndoStack().undo();
        EXPECT_EQ(document->Entries(), before);
    }
}

TEST(WithMadeColours, DarkestFirstIntoTheTargetsWithNodeFlagsClearedAndTheRampsRecalculated) {
    CPalette palette;
    // Nodes at 3, 30 and 40, with entry 40's red raised to 200. RecalcRamps then fills the ramps
    // between them.
    palette.m_node[3] = 1;
    palette.m_node[30] = 1;
    palette.m_node[40] = 1;
    palette.m_red[40] = 200;
    palette.RecalcRamps();
    const std::vector<ColorRef> colours{MakeColorRef(250, 250, 250), MakeColorRef(10, 10, 10),
                                        MakeColorRef(120, 0, 0), MakeColorRef(0, 0, 90)};
    // Four colours go into targets 3, 4, 20 and 35, darkest first. Target 35 lies between nodes 30
    // and 40, so its recalculated ramp value replaces the made colour.
    const PaletteEntries made = WithMadeColours(palette.Entries(), colours, {3, 4, 20, 35});
    EXPECT_EQ(made.ColorOf(3), MakeColorRef(10, 10, 10));
    EXPECT_EQ(made.ColorOf(4), MakeColorRef(0, 0, 90));
    EXPECT_EQ(made.ColorOf(20), MakeColorRef(120, 0, 0));
    EXPECT_EQ(made.ColorOf(35), palette.ColorOf(35)) << "between two nodes the ramp wins";
    // Node 3 is a target, so its flag is cleared. Nodes 30 and 40 are not targets and stay.
    EXPECT_EQ(made.m_node[3], 0);
    EXPECT_EQ(made.m_node[30], 1);
    EXPECT_EQ(made.m_node[40], 1);
    // Every entry above the last node keeps its colour.
    for (int e = 41; e < kEntryCount; ++e) EXPECT_EQ(made.ColorOf(e), palette.ColorOf(e)) << e;
}

}  // namespace
}  // namespace zendrix
