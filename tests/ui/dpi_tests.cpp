// SPDX-License-Identifier: GPL-3.0-or-later
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <cmath>
#include <cstdlib>

#include "tests/ui/dialog_fixture.h"
#include "ui/dialog_template.h"

namespace zendrix {
namespace {

// The editor on a screen set up as a desktop sets its scale. Each CTest run gives the set-up in
// the environment (QT_FONT_DPI or a scale factor) and the text resolution it stands for in
// ZENDRIX_TEST_TEXT_DPI.
int ExpectedTextDpi() {
    const char* dpi = std::getenv("ZENDRIX_TEST_TEXT_DPI");
    return dpi == nullptr ? 96 : std::atoi(dpi);
}

class DpiTest : public DialogFixture {
public:
    void SetUp() override { Open(CDialogPalette::PrimaryScreenDpi()); }

    // Each control of the template with where it was placed, in template order.
    struct Placed {
        const ControlTemplate* control;
        QWidget* widget;
    };
    std::vector<Placed> Controls() const {
        const auto controls = PaletteDialogTemplate().controls;
        std::vector<Placed> placed(controls.size());
        for (QWidget* widget : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QVariant index = widget->property("templateIndex");
            if (index.isValid()) placed[index.toUInt()] = {&controls[index.toUInt()], widget};
        }
        return placed;
    }
};

TEST_F(DpiTest, CellsFollowTheDesktopsTextResolution) {
    const int dpi = ExpectedTextDpi();
    EXPECT_EQ(CDialogPalette::PrimaryScreenDpi(), dpi);
    EXPECT_EQ(dialog->Geometry().cellWidth, dpi >= 100 ? 27 : 25);
    CPaletteDocument unshownDocument;
    const CDialogPalette unshown(services, unshownDocument);
    EXPECT_EQ(unshown.Geometry(), dialog->Geometry()) << "the default constructor reads the same screen";
}

TEST_F(DpiTest, PictureShowsCrispAtItsZoomAndClicksHitTheCellUnderThePointer) {
    const PictureZoom zoom(dialog->devicePixelRatioF());
    const int w = dialog->Geometry().cellWidth;
    // Client coordinates of a cell's first and last device pixel columns and rows.
    const auto first = [&](int i) {
        return static_cast<int>(std::ceil((zoom.DeviceOrigin() + zoom.Zoom() * w * i) / zoom.Ratio()));
    };
    const auto last = [&](int i) { return first(i + 1) - 1; };
    const auto middle = [&](int i) { return (first(i) + last(i)) / 2; };
    const struct {
        QPoint client;
        int selected;
    } clicks[] = {{{first(5), first(3)}, 53},  {{last(5), last(3)}, 53},   {{last(5) + 1, last(3)}, 54},
                  {{last(15), last(15)}, 255}, {{last(15) + 1, 20}, 255}, {{first(0), first(0)}, 0},
                  {{first(0) - 1, 20}, 0},     {{20, last(15) + 1}, 0},   {{last(8), first(12)}, 200}};
    for (const auto& c : clicks) {
        Click(c.client);
        EXPECT_EQ(State().m_selected, c.selected) << "click at " << c.client.x() << ", " << c.client.y();
    }

    CPalette expected;
    expected.SelectEntry(200);
    ExpectSamePicture(Shown(), Drawn(expected));

    const PaintRecorder recorder(*dialog);
    Click({middle(1), middle(1)});
    EXPECT_TRUE(recorder.Covered(dialog->PictureRect()));
    expected.SelectEntry(17);
    ExpectSamePicture(Shown(), Drawn(expected));
}

// What a control needs to show its text whole: the text's extent in the control's font.
QSize TextSize(const QWidget& widget, const QString& text) {
    return widget.fontMetrics().size(Qt::TextShowMnemonic, text);
}

// The part of a control where the style draws its text.
QRect TextArea(const QWidget& widget) {
    if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
        if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
        return widget.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &widget);
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth =
            edit->hasFrame() ? widget.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &widget) : 0;
        // QLineEdit keeps 2 pixels beside and 1 above and below its text.
        return widget.style()->subElementRect(QStyle::SE_LineEditContents, &option, &widget).adjusted(2, 1, -2, -1);
    }
    return widget.contentsRect();
}

bool Inside(const ControlTemplate& inner, const ControlTemplate& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

TEST_F(DpiTest, NoControlCoversThePictureAndEveryTextFitsItsControl) {
    const QRect picture = dialog->PictureRect();
    for (const Placed& p : Controls()) {
        SCOPED_TRACE(std::string("control \"") + p.control->text + "\" id " + std::to_string(p.control->id));
        ASSERT_NE(p.widget, nullptr);
        const QRect placed = p.widget->geometry();
        EXPECT_FALSE(placed.intersects(picture));
        EXPECT_TRUE(dialog->rect().contains(placed));
        if (p.control->kind == ControlKind::GroupBox) continue;  // their titles: see below
        // Edit boxes show numbers up to 255.
        const QString text =
            p.control->kind == ControlKind::Edit ? QStringLiteral("255") : QString::fromUtf8(p.control->text);
        const QSize need = TextSize(*p.widget, text);
        const QRect area = TextArea(*p.widget);
        EXPECT_LE(need.width(), area.width()) << "text " << need.width() << " wide, room for " << area.width();
        EXPECT_LE(need.height(), area.height()) << "text " << need.height() << " high, room for " << area.height();
    }
}

// What a group box draws, read off its own pixels in client units (it has no children; the controls it frames
// are the dialog's): the rows of its frame's top line and its title's letters.
struct DrawnGroup {
    int frameTop = -1;   // first row of the frame's top line, right of the title
    int titleLeft = -1;  // columns and rows of the title's letters
    int titleRight = -1;
    int titleBottom = -1;
};

DrawnGroup ReadGroup(QGroupBox& box) {
    const QImage image = box.grab().toImage();
    const QRgb background = box.palette().color(QPalette::Window).rgb();
    const QRgb text = box.palette().color(QPalette::WindowText).rgb();
    DrawnGroup drawn;
    for (int y = 0; y < image.height() && drawn.frameTop < 0; ++y) {
        if (image.pixel(image.width() - 4, y) != background) drawn.frameTop = y;
    }
    // Letters are drawn in the text colour, smoothed towards the background at their edges.
    const auto dark = [&](QRgb p) { return qGray(p) < (qGray(text) + qGray(background)) / 2; };
    for (int y = 0; y < image.height() / 2; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!dark(image.pixel(x, y))) continue;
            drawn.titleLeft = drawn.titleLeft < 0 ? x : std::min(drawn.titleLeft, x);
            drawn.titleRight = std::max(drawn.titleRight, x);
            drawn.titleBottom = y;
        }
    }
    // Device pixels to the box's client units, outwards.
    const double r = image.devicePixelRatio();
    const auto down = [&](int v) { return v < 0 ? v : static_cast<int>(std::floor(v / r)); };
    const auto up = [&](int v) { return v < 0 ? v : static_cast<int>(std::ceil((v + 1) / r)) - 1; };
    return {down(drawn.frameTop), down(drawn.titleLeft), up(drawn.titleRight), up(drawn.titleBottom)};
}

TEST_F(DpiTest, GroupBoxesFrameTheirControlsBelowTheirWholeTitles) {
    const std::vector<Placed> controls = Controls();
    int framed = 0;
    for (const Placed& group : controls) {
        if (group.control->kind != ControlKind::GroupBox) continue;
        auto& box = *static_cast<QGroupBox*>(group.widget);
        SCOPED_TRACE(box.title().toStdString());
        const DrawnGroup drawn = ReadGroup(box);
        ASSERT_GE(drawn.frameTop, 0);
        ASSERT_GE(drawn.titleBottom, 0) << "the title shows";
        EXPECT_LT(drawn.titleBottom, drawn.frameTop + box.fontMetrics().height()) << "the title sits on the frame";
        EXPECT_GE(drawn.titleLeft, 2) << "the title starts inside the box";
        EXPECT_LT(drawn.titleRight, box.width() - 2) << "the title ends inside the box";
        const QRect frame = box.geometry().adjusted(0, drawn.frameTop + 1, 0, 0);
        const QRect letters =
            QRect(QPoint(drawn.titleLeft, 0), QPoint(drawn.titleRight, drawn.titleBottom)).translated(box.pos());
        for (const Placed& p : controls) {
            if (&p == &group || !Inside(*p.control, *group.control)) continue;
            SCOPED_TRACE(p.control->text);
            ++framed;
            EXPECT_TRUE(frame.contains(p.widget->geometry())) << "inside the frame, below its top line";
            EXPECT_FALSE(p.widget->geometry().intersects(letters)) << "clear of the title's letters";
        }
    }
    EXPECT_EQ(framed, 14) << "Color: 3 fields and their labels; Nodes: 3 buttons; Files: 5 buttons";
}

TEST_F(DpiTest, WindowCannotBeMadeSmallerThanItsControls) {
    QRect all = dialog->PictureRect();
    for (const Placed& p : Controls()) all |= p.widget->geometry();
    const QRect okBefore = dialog->Control(1)->geometry();

    dialog->resize(1, 1);
    EXPECT_TRUE(dialog->rect().contains(all));
    EXPECT_EQ(dialog->minimumSize(), dialog->size());
    EXPECT_EQ(dialog->Control(1)->geometry(), okBefore);
}

}  // namespace
}  // namespace zendrix
