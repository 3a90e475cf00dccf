// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "tests/ui/dialog_fixture.h"

namespace zendrix {
namespace {

// At a device pixel ratio of 2 the picture shows at zoom 2: it keeps its client size beside the
// controls, each picture pixel a crisp 2 × 2 block, and clicks and repaints map through the zoom.
class ScaledDialogTest : public DialogFixture {};

TEST_F(ScaledDialogTest, PictureShowsAtZoomTwoAndClicksHitTheCellUnderThePointer) {
    ASSERT_EQ(dialog->devicePixelRatioF(), 2.0);
    EXPECT_EQ(dialog->PictureRect(), QRect(10, 10, 400, 430));

    // The cell edges of 25-pixel cells, in client units as at a ratio of 1.
    const struct {
        QPoint client;
        int selected;
    } clicks[] = {{{35, 10}, 1}, {{34, 10}, 0}, {{10, 409}, 240}, {{10, 410}, 240}, {{409, 10}, 15},
                  {{410, 10}, 15}, {{409, 409}, 255}, {{9, 10}, 255}};
    for (const auto& c : clicks) {
        Click(c.client);
        EXPECT_EQ(State().m_selected, c.selected) << "click at " << c.client.x() << ", " << c.client.y();
    }

    const QImage shown = Shown();
    ASSERT_EQ(shown.size(), QSize(800, 860)) << "a 2 × 2 block of device pixels per picture pixel";
    CPalette expected;
    expected.SelectEntry(255);
    ExpectSamePicture(shown, Drawn(expected));

    const PaintRecorder recorder(*dialog);
    Click(CellCentre(34));
    EXPECT_TRUE(recorder.Covered(QRect(10, 10, 400, 430))) << "the selection area repaints the whole picture";
}

TEST_F(ScaledDialogTest, RightClickAndHoverFindTheCellUnderThePointer) {
    for (int entry : {0, 17, 34, 255}) {
        SCOPED_TRACE(entry);
        const QRect cell = dialog->CellRect(entry);
        EXPECT_EQ(dialog->EntryAt(cell.center()), entry);

        services.menuChoices.push_back(std::nullopt);
        QTest::mouseClick(Window(), Qt::RightButton, {}, cell.center());
        EXPECT_EQ(State().m_selected, entry);

        QHelpEvent help(QEvent::ToolTip, cell.center(), dialog->mapToGlobal(cell.center()));
        QApplication::sendEvent(dialog.get(), &help);
        EXPECT_TRUE(QToolTip::text().startsWith(QStringLiteral("Entry %1:").arg(entry)));
    }
}

}  // namespace
}  // namespace zendrix
