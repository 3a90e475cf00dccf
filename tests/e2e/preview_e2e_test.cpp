// SPDX-License-Identifier: GPL-3.0-or-later
// The real editor started on an image in a real X server: the preview beside it shows the
// image through the palette, takes the image's palette, picks entries by a click and follows
// a pasted colour and its undo. Pixels are read back from the server, not from the program.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <array>
#include <utility>
#include <vector>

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

    const QImage sprite = Sprite();
};

TEST_F(PreviewInXServer, StartOnAnImageTakeItsPaletteClickAPixelPasteAndUndo) {
    const testing_support::TempFolder folder("zendrix-preview-e2e");
    const auto file = folder / "sprite.png";
    ASSERT_TRUE(sprite.save(QString::fromStdString(file.string()), "PNG"));

    Editor editor(screen.Name(), {file.string()});
    const Window main = WindowTitled("Zendrix");
    ASSERT_NE(main, 0u) << "no editor window";
    const Window preview = WindowTitled("sprite.png - Preview");
    ASSERT_NE(preview, 0u) << "no preview window";
    const Origin origin = OriginOf(d, main);
    MovePointerAway(d);

    // The grey start palette: entry i is (i, i, i).
    CPalette palette;
    ColorRef face = 0;
    ASSERT_TRUE(WaitFor([&] {
        face = Shot(d, origin.x + kImageOrigin + 399, origin.y + kImageOrigin + 405, 1, 1).At(0, 0);
        return Mismatches(d, origin, Picture(palette, face)) == 0;
    })) << "the editor does not show the start palette";
    std::optional<Placement> at;
    ASSERT_TRUE(WaitFor([&] { return (at = FindImage(preview, palette)).has_value(); })) << "the image is not shown";
    EXPECT_EQ(at->zoom, 32) << "the largest zoom that fits";
    EXPECT_EQ(PreviewMismatches(*at, palette), 0);
    EXPECT_GT(OriginOf(d, preview).x, origin.x) << "beside the editor";

    // "Take palette from image", the first entry of the preview's Image menu.
    XSetInputFocus(d, preview, RevertToParent, CurrentTime);
    std::this_thread::sleep_for(200ms);
    KeyWith(d, XK_Alt_L, XK_i);
    std::this_thread::sleep_for(300ms);
    Key(d, XK_Return);
    for (int i = 0; i < sprite.colorCount(); ++i) {
        const QRgb c = sprite.color(i);
        palette.SelectEntry(static_cast<std::uint8_t>(i));
        palette.SetSelectedColor(MakeColorRef(static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                                              static_cast<std::uint8_t>(qBlue(c))));
    }
    palette.SelectEntry(0);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, Picture(palette, face)) == 0; }))
        << "the editor did not take the image's palette";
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
    ControlKey(d, XK_z);
    ASSERT_TRUE(WaitFor([&] { return PreviewMismatches(*at, CPalette()) == 0; }))
        << "undoing the taken palette did not reach the preview";

    // Back at the start palette nothing is unsaved: Escape closes the editor, and the preview with it.
    Key(d, XK_Escape);
    EXPECT_TRUE(editor.ExitsWithZero(20s)) << "after Escape";
}

}  // namespace
}  // namespace zendrix
