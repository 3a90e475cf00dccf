// SPDX-License-Identifier: GPL-3.0-or-later
// The real editor started on an image in a real X server: the editor takes the image's own
// palette, the preview beside it shows the image through it, picks entries by a click and
// follows a pasted colour and its undo. Pixels are read back from the server, not from the program.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "files/file_commands.h"
#include "model/arrange.h"
#include "model/selection.h"
#include "tests/support/test_support.h"
#include "view/palette_view.h"

#include "tests/e2e/x_session.h"

namespace zendrix {
namespace {

constexpr int kSide = 16;

// A 16 x 16 sprite: one letter per pixel, one index per letter.
constexpr std::array<const char*, kSide> kSprite = {
    "................", "......1111......", "....11222211....", "...1233222321...",
    "..123w332223w1..", "..1223322222221.", ".12222222ww22221", ".1w22w2222w22w21",
    ".12ww2222222ww21", "..1111111111111.", "....1ssssssss1..", "....1ses11ses1..",
    "....1ssssssss1..", ".....1ssssss1...", "......111111....", "................",
};
constexpr std::string_view kLetters = ".123wse";

QImage Sprite() {
    QImage image(kSide, kSide, QImage::Format_Indexed8);
    image.setColorTable({qRgb(36, 30, 62), qRgb(20, 12, 28), qRgb(208, 70, 72), qRgb(235, 137, 49),
                         qRgb(255, 248, 235), qRgb(222, 206, 170), qRgb(48, 40, 60)});
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            image.scanLine(y)[x] = static_cast<uchar>(kLetters.find(kSprite[static_cast<std::size_t>(y)][x]));
        }
    }
    return image;
}

// Where the preview shows the image, found on screen: the zoom and the top-left pixel.
struct Placement {
    int zoom = 0;
    int x = 0;
    int y = 0;
};

class PreviewInXServer : public XServerTest {
protected:
    // Wide enough for the editor and a preview at 32 x side by side.
    PreviewInXServer() : XServerTest("1920x1080x24") {}

    Window WindowTitled(const std::string& title) const {
        return WaitForTopLevel(d, [&](Window w) { return WindowTitle(d, w) == title; });
    }

    // Every screen pixel of the image's place shows its entry's colour in `palette`.
    int PreviewMismatches(const Placement& at, const PaletteEntries& palette) const {
        const Shot shot(d, at.x, at.y, kSide * at.zoom, kSide * at.zoom);
        if (!shot.Valid()) return -1;
        int count = 0;
        for (int y = 0; y < kSide * at.zoom; ++y) {
            for (int x = 0; x < kSide * at.zoom; ++x) {
                count += shot.At(x, y) != palette.ColorOf(sprite.pixelIndex(x / at.zoom, y / at.zoom));
            }
        }
        return count;
    }

    // Looks for the image in the preview window, largest zoom first, by the first and last
    // screen pixel of each of its pixels; the caller then checks every screen pixel.
    std::optional<Placement> FindImage(Window preview, const PaletteEntries& palette) const {
        XWindowAttributes a;
        XGetWindowAttributes(d, preview, &a);
        const Origin origin = OriginOf(d, preview);
        const Shot shot(d, origin.x, origin.y, a.width, a.height);
        for (int zoom = 32; zoom >= 1; --zoom) {
            for (int top = 0; top + kSide * zoom <= a.height; ++top) {
                for (int left = 0; left + kSide * zoom <= a.width; ++left) {
                    bool all = true;
                    for (int i = 0; all && i < kSide * kSide; ++i) {
                        const int x = i % kSide;
                        const int y = i / kSide;
                        const ColorRef colour = palette.ColorOf(sprite.pixelIndex(x, y));
                        all = shot.At(left + x * zoom, top + y * zoom) == colour &&
                              shot.At(left + x * zoom + zoom - 1, top + y * zoom + zoom - 1) == colour;
                    }
                    if (all) return Placement{zoom, origin.x + left, origin.y + top};
                }
            }
        }
        return std::nullopt;
    }

    // The grey start palette with the sprite's own colours from entry 0 on, as the editor takes
    // them when it starts on the sprite; entry 0 selected.
    CPalette SpritePalette() const {
        CPalette palette;
        for (int i = 0; i < sprite.colorCount(); ++i) {
            const QRgb c = sprite.color(i);
            palette.SelectEntry(static_cast<std::uint8_t>(i));
            palette.SetSelectedColor(MakeColorRef(static_cast<std::uint8_t>(qRed(c)),
                                                  static_cast<std::uint8_t>(qGreen(c)),
                                                  static_cast<std::uint8_t>(qBlue(c))));
        }
        palette.SelectEntry(0);
        return palette;
    }

    // Waits until the editor whose client area is at `origin` shows `palette`; its face colour,
    // or nothing when it never does.
    std::optional<ColorRef> WaitForEditorShowing(const Origin& origin, const CPalette& palette) const {
        ColorRef face = 0;
        if (!WaitFor([&] {
                face = Shot(d, origin.x + kImageOrigin + 399, origin.y + kImageOrigin + 405, 1, 1).At(0, 0);
                return Mismatches(d, origin, Picture(palette, face)) == 0;
            })) {
            return std::nullopt;
        }
        return face;
    }

    // Writes the sprite to `file` and starts the editor on it, the pointer out of the way, and
    // waits until the editor shows the sprite's palette, which it takes at start.
    void StartOnSprite(const std::filesystem::path& file) {
        ASSERT_TRUE(sprite.save(QString::fromStdString(file.string()), "PNG"));
        editor.emplace(screen.Name(), std::vector<std::string>{file.string()});
        main = WindowTitled("Zendrix");
        ASSERT_NE(main, 0u) << "no editor window";
        preview = WindowTitled("sprite.png - Preview");
        ASSERT_NE(preview, 0u) << "no preview window";
        origin = OriginOf(d, main);
        MovePointerAway(d);
        const std::optional<ColorRef> shown = WaitForEditorShowing(origin, SpritePalette());
        ASSERT_TRUE(shown.has_value()) << "the editor does not show the image's palette";
        face = *shown;
    }

    const QImage sprite = Sprite();
    std::optional<Editor> editor;
    Window main = 0;
    Window preview = 0;
    Origin origin;
    ColorRef face = 0;
};

TEST_F(PreviewInXServer, StartOnAnImageTakeItsPaletteClickAPixelPasteAndUndo) {
    const testing_support::TempFolder folder("zendrix-preview-e2e");
    ASSERT_NO_FATAL_FAILURE(StartOnSprite(folder / "sprite.png"));

    // The image's own table taken at start, as if loaded: the rest of the grey start palette
    // stays.
    CPalette palette = SpritePalette();
    std::optional<Placement> at;
    ASSERT_TRUE(WaitFor([&] { return (at = FindImage(preview, palette)).has_value(); })) << "the image is not shown";
    EXPECT_EQ(at->zoom, 32) << "the largest zoom that fits";
    EXPECT_EQ(PreviewMismatches(*at, palette), 0);
    EXPECT_GT(OriginOf(d, preview).x, origin.x) << "beside the editor";

    // "Take palette from image", the first entry of the preview's Image menu, takes what is
    // there already.
    XSetInputFocus(d, preview, RevertToParent, CurrentTime);
    std::this_thread::sleep_for(200ms);
    KeyWith(d, XK_Alt_L, XK_i);
    std::this_thread::sleep_for(300ms);
    Key(d, XK_Return);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Mismatches(d, origin, Picture(palette, face)), 0) << "the editor's palette changed";
    ASSERT_TRUE(WaitFor([&] { return PreviewMismatches(*at, palette) == 0; })) << "the preview lost its colours";

    // A click on the cap's pixel (8, 3) selects its entry in the editor, as a click on the cell.
    Click(d, at->x + 8 * at->zoom + at->zoom / 2, at->y + 3 * at->zoom + at->zoom / 2);
    MovePointerAway(d);
    palette.SelectEntry(static_cast<std::uint8_t>(sprite.pixelIndex(8, 3)));
    ASSERT_EQ(palette.m_selected, 2);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, Picture(palette, face)) == 0; }))
        << "the click did not select entry 2";

    const CPalette taken = palette;
    ASSERT_TRUE(SetClipboard(screen.Name(), "#40a860\n"));
    ASSERT_TRUE(WaitFor([&] { return Clipboard(screen.Name()) == "#40a860\n"; }, 10s));
    XSetInputFocus(d, main, RevertToParent, CurrentTime);
    std::this_thread::sleep_for(200ms);
    ControlKey(d, XK_v);
    palette.SetSelectedColor(MakeColorRef(0x40, 0xA8, 0x60));
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, Picture(palette, face)) == 0; }))
        << "the pasted colour is not in the editor";
    EXPECT_TRUE(WaitFor([&] { return PreviewMismatches(*at, palette) == 0; }))
        << "the preview does not show the pasted colour; " << PreviewMismatches(*at, palette) << " pixels differ";

    // Editor and preview side by side, for the README, on the editor's face colour.
    QRect area;
    std::vector<std::pair<QRect, QImage>> windows;
    for (const Window w : {main, preview}) {
        XWindowAttributes a;
        XGetWindowAttributes(d, w, &a);
        const Origin o = OriginOf(d, w);
        windows.emplace_back(QRect(o.x, o.y, a.width, a.height), Shot(d, o.x, o.y, a.width, a.height).ToQImage());
        area |= windows.back().first;
    }
    QImage both(area.size(), QImage::Format_RGB32);
    both.fill(qRgb(RedOf(face), GreenOf(face), BlueOf(face)));
    QPainter painter(&both);
    for (const auto& [rect, shot] : windows) painter.drawImage(rect.topLeft() - area.topLeft(), shot);
    painter.end();
    both.save(QString::fromUtf8(ZENDRIX_PREVIEW_SCREENSHOT), "PNG");

    ControlKey(d, XK_z);
    ASSERT_TRUE(WaitFor([&] { return PreviewMismatches(*at, taken) == 0; })) << "undo did not reach the preview";
    // The image's palette is where the history begins.
    ControlKey(d, XK_z);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(PreviewMismatches(*at, taken), 0) << "undo went back past the start";

    // Back at the start palette nothing is unsaved: Escape closes the editor, and the preview with it.
    Key(d, XK_Escape);
    EXPECT_TRUE(editor->ExitsWithZero(20s)) << "after Escape";
}

// The picture with `selection`'s frames, as the editor shows a selection of many.
CImage PictureWithSelection(const CPalette& palette, const Selection& selection, ColorRef face) {
    CImage image = Picture(palette, face);
    DrawSelectionFrames(image, palette, selection, CellGeometry::ForDpi(96));
    return image;
}

CPalette WithEntries(const CPalette& palette, const PaletteEntries& entries, std::uint8_t current) {
    CPalette result = palette;
    result.SetEntries(entries);
    result.SelectEntry(current);
    return result;
}

// Arranging with the art's look kept: Shift+Right selects, Alt+Right moves, a drag with the
// mouse moves one entry; the preview's pixels keep their colours throughout, and undo gives
// back the palette and the image's indices, which a colour pasted afterwards shows.
TEST_F(PreviewInXServer, ArrangedEntriesTakeThePixelsAlongAndUndoBringsBothBack) {
    const testing_support::TempFolder folder("zendrix-arrange-e2e");
    ASSERT_NO_FATAL_FAILURE(StartOnSprite(folder / "sprite.png"));
    // The sprite's own colours, taken from the image at start, so that every entry it uses
    // differs.
    CPalette palette = SpritePalette();
    std::optional<Placement> at;
    ASSERT_TRUE(WaitFor([&] { return (at = FindImage(preview, palette)).has_value(); })) << "the image is not shown";
    const CPalette taken = palette;

    // A click on entry 1's cell, then Shift+Right twice: entries 1 to 3.
    XSetInputFocus(d, main, RevertToParent, CurrentTime);
    std::this_thread::sleep_for(200ms);
    const auto cell = [&](int entry) {
        return std::pair{origin.x + kImageOrigin + (entry % 16) * 25 + 12, origin.y + kImageOrigin + (entry / 16) * 25 + 12};
    };
    Click(d, cell(1).first, cell(1).second);
    MovePointerAway(d);
    Key(d, XK_Right, true);
    Key(d, XK_Right, true);
    Selection selection = Selection(1).ExtendedTo(3);
    palette.SelectEntry(3);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, PictureWithSelection(palette, selection, face)) == 0; }))
        << "Shift+Right did not select entries 1 to 3";

    // The context menu on the selection with "Arrange" open, for the README: the windows other
    // than the preview, bottom to top, on the editor's face colour.
    XTestFakeMotionEvent(d, -1, cell(2).first, cell(2).second, CurrentTime);
    XTestFakeButtonEvent(d, 3, True, CurrentTime);
    XTestFakeButtonEvent(d, 3, False, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(WaitFor([&] { return ViewableTopLevels(d).size() >= 3; })) << "no context menu";
    std::this_thread::sleep_for(300ms);
    // From the bottom: "Compare with…", "Colour depth", "Export selection…", then "Arrange".
    for (int i = 0; i < 4; ++i) Key(d, XK_Up);
    Key(d, XK_Right);
    ASSERT_TRUE(WaitFor([&] { return ViewableTopLevels(d).size() >= 4; })) << "no Arrange menu";
    std::this_thread::sleep_for(500ms);
    {
        QRect area;
        std::vector<std::pair<QRect, QImage>> windows;
        for (const Window w : ViewableTopLevels(d)) {
            if (w == preview) continue;
            XWindowAttributes a;
            XGetWindowAttributes(d, w, &a);
            const Origin o = OriginOf(d, w);
            windows.emplace_back(QRect(o.x, o.y, a.width, a.height), Shot(d, o.x, o.y, a.width, a.height).ToQImage());
            area |= windows.back().first;
        }
        QImage shot(area.size(), QImage::Format_RGB32);
        shot.fill(qRgb(RedOf(face), GreenOf(face), BlueOf(face)));
        QPainter painter(&shot);
        for (const auto& [rect, image] : windows) painter.drawImage(rect.topLeft() - area.topLeft(), image);
        painter.end();
        shot.save(QString::fromUtf8(ZENDRIX_ARRANGE_SCREENSHOT), "PNG");
    }
    Key(d, XK_Escape);
    Key(d, XK_Escape);
    ASSERT_TRUE(WaitFor([&] { return ViewableTopLevels(d).size() == 2; })) << "the menus stayed open";
    MovePointerAway(d);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, PictureWithSelection(palette, selection, face)) == 0; }))
        << "the menu changed the selection";

    // Alt+Right: entries 1 to 3 go to 2 to 4, entry 4 to 1; the picture shows them moved, the
    // preview exactly what it showed.
    KeyWith(d, XK_Alt_L, XK_Right);
    const Arranged moved = MoveBy(palette.Entries(), selection.Set(), 1);
    selection = selection.Permuted(moved.permutation);
    palette = WithEntries(palette, moved.entries, selection.Current());
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, PictureWithSelection(palette, selection, face)) == 0; }))
        << "Alt+Right did not move entries 1 to 3";
    EXPECT_EQ(PreviewMismatches(*at, taken), 0) << "the art changed its look";

    // A drag of entry 5 into the left half of entry 0's cell puts it first.
    const auto [fromX, fromY] = cell(5);
    XTestFakeMotionEvent(d, -1, fromX, fromY, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    for (int step = 1; step <= 10; ++step) {
        XTestFakeMotionEvent(d, -1, fromX - step * (fromX - (cell(0).first - 6)) / 10, fromY, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(30ms);
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    MovePointerAway(d);
    const Arranged dragged = MoveBefore(palette.Entries(), EntryRange(5, 5), 0);
    palette = WithEntries(palette, dragged.entries, 0);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, Picture(palette, face)) == 0; }))
        << "the drag did not move entry 5 before entry 0";
    EXPECT_EQ(PreviewMismatches(*at, taken), 0) << "the art changed its look";

    // Two undos: the image's palette, and the image's own indices, which a colour pasted on
    // entry 2 (the cap) shows on the cap's pixels.
    ControlKey(d, XK_z);
    ControlKey(d, XK_z);
    // The selection went back with the entries: entry 5 again.
    palette = taken;
    palette.SelectEntry(5);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, Picture(palette, face)) == 0; }))
        << "undo did not bring the palette back";
    Click(d, cell(2).first, cell(2).second);
    MovePointerAway(d);
    ASSERT_TRUE(SetClipboard(screen.Name(), "#40a860\n"));
    ASSERT_TRUE(WaitFor([&] { return Clipboard(screen.Name()) == "#40a860\n"; }, 10s));
    ControlKey(d, XK_v);
    palette.SelectEntry(2);
    palette.SetSelectedColor(MakeColorRef(0x40, 0xA8, 0x60));
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, Picture(palette, face)) == 0; }))
        << "the pasted colour is not in the editor";
    EXPECT_TRUE(WaitFor([&] { return PreviewMismatches(*at, palette) == 0; }))
        << "the image's indices did not come back; " << PreviewMismatches(*at, palette) << " pixels differ";

    // Back where the history began, palette and indices as at start: nothing to ask.
    ControlKey(d, XK_z);
    Key(d, XK_Escape);
    EXPECT_TRUE(editor->ExitsWithZero(20s)) << "after Escape";
}

// The art arranged with its look kept, then the editor closed: the question names the palette
// and the image, and Save (Enter) writes the palette where the export dialog is told to and the
// image back into its own file, its pixels moved with their entries.
TEST_F(PreviewInXServer, ClosingAfterArrangingAsksAndSaveWritesThePaletteAndTheImage) {
    const testing_support::TempFolder folder("zendrix-closing-e2e");
    ASSERT_NO_FATAL_FAILURE(StartOnSprite(folder / "sprite.png"));
    CPalette palette = SpritePalette();

    // Entry 2 (the cap) one to the right, with its pixels.
    XSetInputFocus(d, main, RevertToParent, CurrentTime);
    std::this_thread::sleep_for(200ms);
    Click(d, origin.x + kImageOrigin + 2 * 25 + 12, origin.y + kImageOrigin + 12);
    MovePointerAway(d);
    KeyWith(d, XK_Alt_L, XK_Right);
    const Arranged moved = MoveBy(palette.Entries(), EntryRange(2, 2), 1);
    palette = WithEntries(palette, moved.entries, 3);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, Picture(palette, face)) == 0; }))
        << "Alt+Right did not move entry 2";

    // Escape asks; Enter is Save; the export dialog takes the palette's name.
    const auto waitForFocusOnNew = [&](const std::vector<Window>& known) {
        Window opened = 0;
        const bool found = WaitFor([&] {
            for (const Window w : ViewableTopLevels(d)) {
                if (std::find(known.begin(), known.end(), w) == known.end()) opened = w;
            }
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(d, &focus, &revert);
            return opened != 0 && focus == opened;
        });
        std::this_thread::sleep_for(300ms);
        return found ? opened : Window{0};
    };
    Key(d, XK_Escape);
    const Window question = waitForFocusOnNew({main, preview});
    ASSERT_NE(question, 0u) << "no question before closing";
    Key(d, XK_Return);
    ASSERT_NE(waitForFocusOnNew({main, preview, question}), 0u) << "no export dialog";
    Type(d, (folder / "saved.pal").string());
    Key(d, XK_Return);
    ASSERT_TRUE(editor->ExitsWithZero(20s)) << "after Save";

    CPalette saved;
    ASSERT_EQ(LoadPaletteFile(folder / "saved.pal", saved).status, FileStatus::Ok);
    EXPECT_EQ(saved.Entries(), palette.Entries());
    const QImage written =
        QImage(QString::fromStdString((folder / "sprite.png").string())).convertToFormat(QImage::Format_Indexed8);
    ASSERT_EQ(written.size(), sprite.size());
    int wrong = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int index = written.pixelIndex(x, y);
            wrong += index != moved.permutation[static_cast<std::size_t>(sprite.pixelIndex(x, y))] ||
                     written.color(index) != qRgb(RedOf(palette.ColorOf(index)), GreenOf(palette.ColorOf(index)),
                                                  BlueOf(palette.ColorOf(index)));
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels not as arranged";
}

}  // namespace
}  // namespace zendrix
