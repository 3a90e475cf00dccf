#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "tests/ui/image_fixtures.h"
#include "tests/ui/scripted_services.h"
#include "ui/preview_window.h"

namespace zendrix {

class PreviewFiles : public testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir folder;
};

// A shown, active preview with scripted modal services.
class PreviewTest : public PreviewFiles {
public:
    void Open(const QImage& indices, const QString& name = "art.png", const QByteArray& format = "png",
              const PaletteEntries& entries = DistinctEntries(0)) {
        source = indices;
        window = new CPreviewWindow(services, {indices, format, folder.filePath(name)}, entries);
        guard.reset(window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void TearDown() override { guard.reset(); }

    QWidget* Canvas() const { return window->Canvas(); }
    QPoint PixelCentre(int x, int y) const {
        const int zoom = window->Zoom();
        return {x * zoom + zoom / 2, y * zoom + zoom / 2};
    }

    // The canvas's part of what the window shows on screen, and where that part is on the canvas.
    QRect Visible() const { return Canvas()->visibleRegion().boundingRect(); }
    QImage OnScreen() const {
        const QPoint origin = Canvas()->mapTo(window, Visible().topLeft());
        return window->screen()
            ->grabWindow(window->winId(), origin.x(), origin.y(), Visible().width(), Visible().height())
            .toImage();
    }

    // The visible part as the canvas draws it now, in device pixels.
    QImage Drawn() const { return Canvas()->grab(Visible()).toImage(); }

    // Every pixel on screen is the colour of the entry its image pixel holds.
    void ExpectShowsThrough(const PaletteEntries& entries) const { ExpectShowsThrough(entries, OnScreen()); }

    void ExpectShowsThrough(const PaletteEntries& entries, const QImage& shown) const {
        ASSERT_FALSE(shown.isNull());
        // Device pixels: at a device pixel ratio of 2, each image pixel is 2 × zoom of them across.
        const double ratio = shown.devicePixelRatio();
        const QPointF from = QPointF(Visible().topLeft()) * ratio;
        const double scale = window->Zoom() * ratio;
        int differences = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb expected = EntryColour(entries, source.pixelIndex(static_cast<int>((from.x() + x) / scale),
                                                                             static_cast<int>((from.y() + y) / scale)));
                if (shown.pixel(x, y) != expected && ++differences <= 5) {
                    ADD_FAILURE() << "(" << x << ", " << y << ") shows " << std::hex << shown.pixel(x, y)
                                  << ", expected " << expected;
                }
            }
        }
        EXPECT_EQ(differences, 0);
    }

    QString StatusLabels() const {
        QStringList texts;
        for (const QLabel* label : window->statusBar()->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) texts << label->text();
        }
        return texts.join(" | ");
    }

    ScriptedServices services;
    QImage source;
    CPreviewWindow* window = nullptr;
    std::unique_ptr<CPreviewWindow> guard;
};

}  // namespace zendrix
