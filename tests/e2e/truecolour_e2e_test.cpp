// SPDX-License-Identifier: GPL-3.0-or-later
// The real editor started on a true-colour picture in a real X server: the preview shows each
// pixel as its nearest entry, follows a pasted palette and a pasted colour live, and dithers
// on its key. Pixels are read back from the server, not from the program.

#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <optional>
#include <string>

#include "art/map_image.h"
#include "files/colour_text.h"
#include "tests/support/test_support.h"
#include "view/palette_view.h"

// X11's headers define None as a macro.
namespace zendrix {
constexpr Dither kNoDither = Dither::None;
}

#include "tests/e2e/x_session.h"

namespace zendrix {
namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 32;

// A small landscape: a sky from deep blue to orange, a sun, two hills; soft edges everywhere.
QImage Landscape() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(30, 40, 120));
    sky.setColorAt(0.7, QColor(240, 140, 70));
    painter.fillRect(image.rect(), sky);
    QRadialGradient sun(QPointF(32, 17), 7);
    sun.setColorAt(0, QColor(255, 250, 200));
    sun.setColorAt(1, QColor(255, 180, 60, 0));
    painter.fillRect(image.rect(), sun);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 110, 60));
    painter.drawEllipse(QRectF(-10, 22, 40, 24));
    painter.setBrush(QColor(70, 150, 70));
    painter.drawEllipse(QRectF(20, 25, 40, 20));
    painter.end();
    return image;
}

RgbaImage ColoursOf(const QImage& image) {
    RgbaImage out{image.width(), image.height(), {}};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            out.pixels.push_back({static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                                  static_cast<std::uint8_t>(qBlue(c)), static_cast<std::uint8_t>(qAlpha(c))});
        }
    }
    return out;
}

// Where the preview shows the image: the zoom and the top-left pixel on screen.
struct Placement {
    int zoom = 0;
    int x = 0;
    int y = 0;
};

class TrueColourInXServer : public XServerTest {
protected:
    TrueColourInXServer() : XServerTest("1920x1080x24") {}

    Window WindowTitled(const std::string& title) const {
        return WaitForTopLevel(d, [&](Window w) { return WindowTitle(d, w) == title; });
    }

    // The colour each pixel shows: its mapped entry's.
    static std::vector<ColorRef> Expected(const RgbaImage& image, const PaletteEntries& palette, const EntrySet& among,
                                          Dither dither) {
        const MappedImage mapped = MapImage(image, palette, among, dither);
        std::vector<ColorRef> colours;
        for (const std::uint8_t entry : mapped.indices) colours.push_back(palette.ColorOf(entry));
        return colours;
    }

    int Mismatches(const Placement& at, const std::vector<ColorRef>& expected) const {
        const Shot shot(d, at.x, at.y, kWidth * at.zoom, kHeight * at.zoom);
        if (!shot.Valid()) return -1;
        int count = 0;
        for (int y = 0; y < kHeight * at.zoom; ++y) {
            for (int x = 0; x < kWidth * at.zoom; ++x) {
                count += shot.At(x, y) != expected[static_cast<std::size_t>((y / at.zoom) * kWidth + x / at.zoom)];
            }
        }
        return count;
    }

    // The image in the preview window, largest zoom first, by each pixel's first screen pixel.
    std::optional<Placement> FindImage(Window preview, const std::vector<ColorRef>& expected) const {
        XWindowAttributes a;
        XGetWindowAttributes(d, preview, &a);
        const Origin origin = OriginOf(d, preview);
        const Shot shot(d, origin.x, origin.y, a.width, a.height);
        for (int zoom = 32; zoom >= 1; --zoom) {
            for (int top = 0; top + kHeight * zoom <= a.height; ++top) {
                for (int left = 0; left + kWidth * zoom <= a.width; ++left) {
                    bool all = true;
                    for (int i = 0; all && i < kWidth * kHeight; ++i) {
                        all = shot.At(left + (i % kWidth) * zoom, top + (i / kWidth) * zoom) ==
                              expected[static_cast<std::size_t>(i)];
                    }
                    if (all) return Placement{zoom, origin.x + left, origin.y + top};
                }
            }
        }
        return std::nullopt;
    }

    void SaveShot(Window w, const std::string& path) const {
        XWindowAttributes a;
        XGetWindowAttributes(d, w, &a);
        const Origin o = OriginOf(d, w);
        Shot(d, o.x, o.y, a.width, a.height).ToQImage().save(QString::fromStdString(path), "PNG");
    }

    void Paste(Window target, const std::string& text, bool palette) {
        ASSERT_TRUE(SetClipboard(screen.Name(), text));
        ASSERT_TRUE(WaitFor([&] { return Clipboard(screen.Name()) == text; }, 10s));
        XSetInputFocus(d, target, RevertToParent, CurrentTime);
        std::this_thread::sleep_for(200ms);
        ControlKey(d, XK_v, palette);
    }
};

TEST_F(TrueColourInXServer, StartOnAPhotoSeeItMappedPasteAPaletteAndAColourAndDither) {
    const testing_support::TempFolder folder("zendrix-truecolour-e2e");
    const auto file = folder / "photo.png";
    ASSERT_TRUE(Landscape().save(QString::fromStdString(file.string()), "PNG"));
    QImage saved;
    ASSERT_TRUE(saved.load(QString::fromStdString(file.string())));
    const RgbaImage photo = ColoursOf(saved.convertToFormat(QImage::Format_ARGB32));

    Editor editor(screen.Name(), {file.string()});
    const Window main = WindowTitled("Zendrix");
    ASSERT_NE(main, 0u) << "no editor window";
    const Window preview = WindowTitled("photo.png - Preview");
    ASSERT_NE(preview, 0u) << "no preview window";
    MovePointerAway(d);

    // The grey start palette: each pixel shows the grey nearest its colour.
    CPalette palette;
    std::optional<Placement> at;
    ASSERT_TRUE(WaitFor([&] { return (at = FindImage(preview, Expected(photo, palette, {}, kNoDither))).has_value(); }))
        << "the photo is not shown mapped to the start palette";
    EXPECT_EQ(Mismatches(*at, Expected(photo, palette, {}, kNoDither)), 0);

    // Sixteen colours pasted into the editor as a list: entries 0 to 15 take them, and the
    // preview follows at once.
    const ColorRef sixteen[] = {
        MakeColorRef(20, 16, 36),    MakeColorRef(52, 36, 90),    MakeColorRef(110, 40, 110),
        MakeColorRef(170, 50, 80),   MakeColorRef(220, 90, 70),   MakeColorRef(245, 150, 60),
        MakeColorRef(255, 215, 110), MakeColorRef(255, 245, 215), MakeColorRef(30, 70, 150),
        MakeColorRef(70, 120, 200),  MakeColorRef(25, 60, 45),    MakeColorRef(45, 110, 60),
        MakeColorRef(100, 160, 80),  MakeColorRef(90, 80, 100),   MakeColorRef(160, 140, 150),
        MakeColorRef(235, 120, 110),
    };
    std::string hex;
    for (int i = 0; i < 16; ++i) {
        hex += FormatColourHex(sixteen[i]) + "\n";
        palette.SelectEntry(static_cast<std::uint8_t>(i));
        palette.SetSelectedColor(sixteen[i]);
    }
    palette.SelectEntry(0);
    Paste(main, hex, true);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(*at, Expected(photo, palette, {}, kNoDither)) == 0; }))
        << "the pasted palette did not reach the preview; "
        << Mismatches(*at, Expected(photo, palette, {}, kNoDither)) << " pixels differ";

    // Shift+Right fifteen times selects entries 0 to 15: the preview maps to those alone.
    for (int i = 0; i < 15; ++i) KeyWith(d, XK_Shift_L, XK_Right);
    const EntrySet first16 = EntryRange(0, 15);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(*at, Expected(photo, palette, first16, kNoDither)) == 0; }))
        << "the preview does not keep to the selected entries; "
        << Mismatches(*at, Expected(photo, palette, first16, kNoDither)) << " pixels differ";
    SaveShot(preview, ZENDRIX_TRUECOLOUR_SCREENSHOT);

    // Floyd–Steinberg on its key in the preview.
    XSetInputFocus(d, preview, RevertToParent, CurrentTime);
    std::this_thread::sleep_for(200ms);
    KeyWith(d, XK_Alt_L, XK_4);
    const auto dithered = [&] { return Expected(photo, palette, first16, Dither::FloydSteinberg); };
    ASSERT_TRUE(WaitFor([&] { return Mismatches(*at, dithered()) == 0; }))
        << "the preview is not dithered; " << Mismatches(*at, dithered()) << " pixels differ";
    std::string ditheredShot = ZENDRIX_TRUECOLOUR_SCREENSHOT;
    ditheredShot.insert(ditheredShot.size() - 4, "-dithered");
    SaveShot(preview, ditheredShot);

    // A colour pasted over the current entry, 15, changes the mapped picture live.
    const std::vector<ColorRef> before = dithered();
    Paste(main, "#40a860\n", false);
    palette.SelectEntry(15);
    palette.SetSelectedColor(MakeColorRef(0x40, 0xA8, 0x60));
    ASSERT_NE(before, dithered()) << "the pasted colour must change the picture";
    EXPECT_TRUE(WaitFor([&] { return Mismatches(*at, dithered()) == 0; }))
        << "the preview does not show the pasted colour; " << Mismatches(*at, dithered()) << " pixels differ";
}

}  // namespace
}  // namespace zendrix
