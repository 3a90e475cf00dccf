// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <map>

#include "tests/ui/dialog_fixture.h"
#include "ui/dialog_template.h"

namespace zendrix {
namespace {

// One dpi and the picture rectangle expected at it. At 120 dpi the picture grows from 400 × 430 to
// 432 × 462, while its origin stays at (10, 10).
struct LayoutCase {
    int dpi;
    QRect picture;
};

// Each test opens the dialog at the case's dpi through DialogFixture::Open before it runs.
class LayoutTest : public DialogFixture, public testing::WithParamInterface<LayoutCase> {
public:
    void SetUp() override { Open(GetParam().dpi); }
};

TEST_P(LayoutTest, NoControlCoversThePictureAndAllKeepTheirRelativePlaces) {
    ASSERT_EQ(dialog->PictureRect(), GetParam().picture);
    const auto controls = PaletteDialogTemplate().controls;
    std::vector<QRect> placed(controls.size());
    int count = 0;
    for (QObject* child : dialog->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Skips anything that is not a widget, top-level windows, and children without a
        // templateIndex property, so only controls built from the template are checked.
        if (widget == nullptr || widget->isWindow() || !widget->property("templateIndex").isValid()) continue;
        // templateIndex ties a widget to its entry in the template, and placed is filled by that
        // index. Requiring count to equal the template's size below means there is one placed
        // widget per template entry.
        const auto index = widget->property("templateIndex").toUInt();
        SCOPED_TRACE(controls[index].text);
        EXPECT_FALSE(widget->geometry().intersects(GetParam().picture));
        EXPECT_TRUE(dialog->rect().contains(widget->geometry()));
        placed[index] = widget->geometry();
        ++count;
    }
    ASSERT_EQ(count, static_cast<int>(controls.size()));
    // For every ordered pair, the template's order must hold on screen: left before left, top
    // above top, and "i ends before j starts". QRect::right() is left + width - 1, so right() <
    // left() means no horizontal overlap, just as x + width <= x does in template units.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = 0; j < controls.size(); ++j) {
            SCOPED_TRACE(std::string(controls[i].text) + " / " + controls[j].text);
            EXPECT_EQ(controls[i].x < controls[j].x, placed[i].left() < placed[j].left());
            EXPECT_EQ(controls[i].y < controls[j].y, placed[i].top() < placed[j].top());
            EXPECT_EQ(controls[i].x + controls[i].width <= controls[j].x,
                      placed[i].right() < placed[j].left());
        }
    }
    // bottom() + 1 is the picture's exclusive bottom, which is 440 at 96 dpi. The dialog must
    // reach at least kImageOrigin below it.
    EXPECT_GE(dialog->height(), GetParam().picture.bottom() + 1 + kImageOrigin) << "the picture fits";
}

TEST_P(LayoutTest, TabOrderTooltipsAndFocusAreTheTemplates) {
    EXPECT_EQ(dialog->windowTitle(), "Zendrix");
    EXPECT_EQ(QApplication::focusWidget(), dialog->Control(1));
    EXPECT_TRUE(static_cast<QPushButton*>(dialog->Control(1))->isDefault());

    // Starting from OK (control 1), which holds focus at open, each Tab must reach the next id.
    // The list ends back at 1, so the cycle closes.
    const int tabOrder[] = {1059, 1030, 1054, 1031, 1064, 1066, 1068, 1069, 1070, 1};
    for (int id : tabOrder) {
        QTest::keyClick(Window(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), dialog->Control(id)) << "expected control " << id;
    }

    // Controls missing from this map must have no tooltip. A widget without a controlId property
    // reads as 0, which is not in the map, so it too is expected to have an empty tip.
    const std::map<int, QString> tips = {
        {1059, "Ramps are calculated from node to node"},
        {1030, "Delete selected node"},
        {1031, "Delete every node between first and last"},
        {1054, "Entry selected in the ramp"},
        {1049, "R"},
        {1050, "G"},
        {1051, "B"},
    };
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        const int id = widget->property("controlId").toInt();
        const auto tip = tips.find(id);
        EXPECT_EQ(widget->toolTip(), tip == tips.end() ? QString() : tip->second) << "control " << id;
    }
}

TEST_P(LayoutTest, WindowIsCentredMinimisableNotMaximisableAndControlsStayOnResize) {
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    const QRect screen = dialog->screen()->availableGeometry();
    // Within 2 pixels (Manhattan) of the available screen's centre, which allows for rounding when
    // the frame is centred.
    EXPECT_LE((dialog->frameGeometry().center() - screen.center()).manhattanLength(), 2);

    const QRect okBefore = dialog->Control(1)->geometry();
    // Growing the window by 120 × 80 must move neither OK nor the picture, because the layout
    // keeps its template places.
    dialog->resize(dialog->size() + QSize(120, 80));
    EXPECT_EQ(dialog->Control(1)->geometry(), okBefore);
    EXPECT_EQ(dialog->PictureRect(), GetParam().picture);
}

// One case per dpi. The name suffix becomes Dpi96 or Dpi120.
INSTANTIATE_TEST_SUITE_P(CellSizes, LayoutTest,
                         testing::Values(LayoutCase{96, QRect(10, 10, 400, 430)},
                                         LayoutCase{120, QRect(10, 10, 432, 462)}),
                         [](const auto& info) { return "Dpi" + std::to_string(info.param.dpi); });

}  // namespace
}  // namespace zendrix
