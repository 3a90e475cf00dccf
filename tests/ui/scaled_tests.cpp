#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include "tests/ui/dialog_fixture.h"

namespace zendrix {
namespace {

// At a device pixel ratio of 2 the picture is copied 1:1 to device pixels (half its size in
// logical pixels) and a click is mapped to the device pixel under it.
class ScaledDialogTest : public DialogFixture {};

TEST_F(ScaledDialogTest, PictureIsCrispAndClicksHitTheCellUnderThePointer) {
    ASSERT_EQ(dialog->devicePixelRatioF(), 2.0);
    EXPECT_EQ(dialog->PictureRect(), QRect(10, 10, 200, 215));

    // Entry 17 covers device pixels 35..59 from the picture's origin at device (20, 20).
    Click(QPoint(10 + 26 / 2, 10 + 26 / 2));
    EXPECT_EQ(State().m_selected, 17);
    Click(QPoint(10 + 24 / 2, 10 + 24 / 2));
    EXPECT_EQ(State().m_selected, 0);
    Click(QPoint(10 + 50 / 2, 10 + 50 / 2));
    EXPECT_EQ(State().m_selected, 34);

    const QImage shown = Shown();
    ASSERT_EQ(shown.size(), QSize(400, 430)) << "one device pixel per picture pixel";
    CPalette expected;
    expected.SelectEntry(34);
    ExpectSamePicture(shown, Drawn(expected));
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
