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

}  // namespace
}  // namespace zendrix
