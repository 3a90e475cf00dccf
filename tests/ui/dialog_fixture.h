// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPaintEvent>
#include <QTest>
#include <QWindow>
#include <array>
#include <memory>

#include "tests/ui/scripted_services.h"
#include "ui/dialog_palette.h"
#include "view/screen_scale.h"

namespace zendrix {

inline ColorRef ToColorRef(QRgb rgb) {
    return MakeColorRef(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
                        static_cast<std::uint8_t>(qBlue(rgb)));
}

// The client area a widget's paint events covered since it was made or last cleared.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget& widget) { widget.installEventFilter(this); }
    QRegion painted;
    bool Covered(const QRect& area) const { return (QRegion(area) - painted).isEmpty(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// A shown, active palette dialog with scripted modal services, driven through its window as
// the platform would deliver a user's mouse and keys.
class DialogFixture : public testing::Test {
public:
    void SetUp() override { Open(96); }

    void Open(int dpi) {
        dialog.reset();
        document = std::make_unique<CPaletteDocument>();
        dialog = std::make_unique<CDialogPalette>(services, *document, dpi);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    const CPalette& State() const { return document->Palette(); }
    QWindow* Window() const { return dialog->windowHandle(); }

    void Click(QPoint client) { QTest::mouseClick(Window(), Qt::LeftButton, {}, client); }
    void DoubleClick(QPoint client) { QTest::mouseDClick(Window(), Qt::LeftButton, {}, client); }
    void ClickControl(int id) { Click(dialog->Control(id)->geometry().center()); }

    QPoint CellCentre(int entry) const {
        const int w = dialog->Geometry().cellWidth;
        return {kImageOrigin + (entry % 16) * w + w / 2, kImageOrigin + (entry / 16) * w + w / 2};
    }

    QLineEdit* Edit(int id) const { return static_cast<QLineEdit*>(dialog->Control(id)); }
    // Red, green, blue and entry fields.
    std::array<QString, 4> Fields() const {
        return {Edit(1049)->text(), Edit(1050)->text(), Edit(1051)->text(), Edit(1054)->text()};
    }

    ColorRef Face() const {
        return ToColorRef(dialog->palette().color(QPalette::Button).rgb());
    }

    // The picture as the window paints it, in device pixels: from the device pixel at the
    // picture's origin, one block of zoom × zoom device pixels per picture pixel.
    QImage Shown() const {
        const PictureZoom zoom(dialog->devicePixelRatioF());
        return dialog->grab().toImage().copy(zoom.DeviceOrigin(), zoom.DeviceOrigin(),
                                             zoom.Zoom() * dialog->Image().Width(),
                                             zoom.Zoom() * dialog->Image().Height());
    }
    ColorRef ShownAt(const QImage& shown, int x, int y) const { return ToColorRef(shown.pixel(x, y)); }

    // A fresh full drawing of `palette`, independent of what the dialog drew.
    CImage Drawn(const CPalette& palette) const {
        CImage image;
        CreateImage(image, dialog->Geometry(), Face());
        DrawAll(image, palette, dialog->Geometry(), Face());
        return image;
    }
    // The same with `selection`'s frames.
    CImage Drawn(const CPalette& palette, const Selection& selection) const {
        CImage image = Drawn(palette);
        DrawSelectionFrames(image, palette, selection, dialog->Geometry());
        return image;
    }

    ColorRef WindowColour() const { return ToColorRef(dialog->palette().color(QPalette::Window).rgb()); }

    // The window's device pixels where the strip's marks show, below the picture.
    QImage ShownMarks() const {
        const PictureZoom zoom(dialog->devicePixelRatioF());
        const Box box = StripMarkBox(dialog->Geometry());
        const int k = zoom.Zoom();
        return dialog->grab().toImage().copy(zoom.DeviceOrigin() + k * box.left, zoom.DeviceOrigin() + k * box.top,
                                             k * (box.right - box.left), k * (box.bottom - box.top));
    }
    // What should show there: the marks of `selection`, or the window's background alone.
    CImage Marks(const Selection& selection) const {
        CImage marks;
        DrawStripMarks(marks, selection, WindowColour());
        return marks;
    }

    // Every device pixel of the shown picture against the picture pixel it belongs to.
    void ExpectSamePicture(const QImage& shown, const CImage& expected) const {
        const int k = PictureZoom(dialog->devicePixelRatioF()).Zoom();
        ASSERT_EQ(shown.width(), k * expected.Width());
        ASSERT_EQ(shown.height(), k * expected.Height());
        int differences = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (ToColorRef(shown.pixel(x, y)) != expected.Pixel(x / k, y / k) && ++differences <= 5) {
                    ADD_FAILURE() << "device pixel (" << x << ", " << y << ") shows " << std::hex
                                  << ToColorRef(shown.pixel(x, y)) << ", expected " << expected.Pixel(x / k, y / k);
                }
            }
        }
        EXPECT_EQ(differences, 0);
    }

    static void ExpectSamePicture(const QImage& shown, const QImage& before) {
        EXPECT_TRUE(shown == before) << "the picture changed";
    }

    // What the editor holds and shows, to check that an action changed none of it.
    struct Snapshot {
        CPalette state;
        std::array<QString, 4> fields;
        QImage picture;
    };
    Snapshot Take() const { return {State(), Fields(), Shown()}; }
    void ExpectUnchanged(const Snapshot& before) const {
        EXPECT_EQ(State(), before.state);
        EXPECT_EQ(Fields(), before.fields);
        ExpectSamePicture(Shown(), before.picture);
    }

    ScriptedServices services;
    std::unique_ptr<CPaletteDocument> document;
    std::unique_ptr<CDialogPalette> dialog;
};

// The four ways a user closes the editor, with the result each gives and whether it releases
// the picture first.
struct ClosePath {
    const char* name;
    void (*close)(DialogFixture&);
    QDialog::DialogCode result;
    bool released;
};

inline const ClosePath kClosePaths[] = {
    {"OK button", [](DialogFixture& f) { f.ClickControl(1); }, QDialog::Accepted, true},
    {"Enter in the entry field",
     [](DialogFixture& f) {
         f.Click(f.Edit(1054)->geometry().center());
         QTest::keyClick(f.Window(), Qt::Key_Return);
     },
     QDialog::Accepted, true},
    {"close box", [](DialogFixture& f) { f.dialog->close(); }, QDialog::Rejected, true},
    {"Escape", [](DialogFixture& f) { QTest::keyClick(f.Window(), Qt::Key_Escape); }, QDialog::Rejected, false},
};

}  // namespace zendrix
