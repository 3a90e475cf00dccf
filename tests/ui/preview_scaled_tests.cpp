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
    window->SetEntries(DistinctEntries(1));
    ExpectShowsThrough(DistinctEntries(1), Drawn());

    QSignalSpy clicked(window, &CPreviewWindow::EntryClicked);
    QTest::mouseClick(Canvas(), Qt::LeftButton, {}, QPoint(3 * 3 + 2, 2 * 3));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), source.pixelIndex(3, 2));
}

}  // namespace
}  // namespace zendrix
