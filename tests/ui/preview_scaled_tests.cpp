// SPDX-License-Identifier: GPL-3.0-or-later
#include <QSignalSpy>

#include "tests/ui/preview_fixture.h"

namespace zendrix {
namespace {

// At a device pixel ratio of 2 every image pixel is a crisp block of 2 × zoom device pixels,
// and a click maps through the same zoom.
using ScaledPreviewTest = PreviewTest;

TEST_F(ScaledPreviewTest, PixelsAreWholeBlocksAndClicksHitThePixelUnderThePointer) {
    Open(MakeIndexed(7, 5, 35));
    ASSERT_EQ(Canvas()->devicePixelRatioF(), 2.0);
    window->SetZoom(3);
    ASSERT_EQ(Drawn().size(), QSize(7 * 6, 5 * 6));
    ExpectShowsThrough(DistinctEntries(0), Drawn());
    SetEntries(DistinctEntries(1));
    ExpectShowsThrough(DistinctEntries(1), Drawn());

    QSignalSpy clicked(window, &CPreviewWindow::EntryClicked);
    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, QPoint(3 * 3 + 2, 2 * 3));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), source.pixelIndex(3, 2));
}

// A true-colour image maps the image pixels under the device pixels drawn, at once.
TEST_F(ScaledPreviewTest, ATrueColourImageIsMappedWhereItIsDrawn) {
    RgbaImage colours{9, 6, {}};
    for (int i = 0; i < 9 * 6; ++i) {
        colours.pixels.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11),
                                  static_cast<std::uint8_t>(255 - i * 3), 255});
    }
    Show({IndexedImage{}, "png", folder.filePath("photo.png"), colours}, DistinctEntries(0));
    ASSERT_EQ(Canvas()->devicePixelRatioF(), 2.0);
    window->SetDither(Dither::Ordered4);
    window->SetZoom(3);
    ASSERT_EQ(Drawn().size(), QSize(9 * 6, 6 * 6));
    ExpectShowsThrough(DistinctEntries(0), Drawn());
    EXPECT_EQ(window->Image().indexed.indices, MapImage(colours, DistinctEntries(0), {}, Dither::Ordered4).indices);
    SetEntries(DistinctEntries(1));
    EXPECT_EQ(window->Image().indexed.indices, MapImage(colours, DistinctEntries(1), {}, Dither::Ordered4).indices);
    ExpectShowsThrough(DistinctEntries(1), Drawn());
}

}  // namespace
}  // namespace zendrix
