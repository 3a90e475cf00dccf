// SPDX-License-Identifier: GPL-3.0-or-later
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

inline QByteArray Bytes(const QImage& indices) {
    QByteArray bytes;
    for (int y = 0; y < indices.height(); ++y) {
        bytes.append(reinterpret_cast<const char*>(indices.constScanLine(y)), indices.width());
    }
    return bytes;
}

inline void ExpectSameBytes(const QByteArray& got, const QByteArray& want) {
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        ASSERT_EQ(static_cast<int>(static_cast<uchar>(got[i])), static_cast<int>(static_cast<uchar>(want[i])))
            << " When i=" << i;
    }
}

inline void ExpectSameIndices(const QImage& actual, const QImage& expected) {
    ASSERT_EQ(actual.format(), QImage::Format_Indexed8);
    ASSERT_EQ(actual.size(), expected.size());
    ExpectSameBytes(Bytes(actual), Bytes(expected));
}

inline void ExpectSameIndices(const IndexedImage& actual, const QImage& expected) {
    ASSERT_EQ(QSize(actual.width, actual.height), expected.size());
    ExpectSameBytes(QByteArray(reinterpret_cast<const char*>(actual.indices.data()),
                               static_cast<qsizetype>(actual.indices.size())),
                    Bytes(expected));
}

// A colour of an image's own table as Qt gives it.
inline QRgb ToQRgb(const Rgba& c) { return qRgba(c.red, c.green, c.blue, c.alpha); }

// The canvas's part of the window that shows, in canvas coordinates.
inline QRect Visible(const CPreviewWindow& preview) { return preview.Canvas()->visibleRegion().boundingRect(); }

// What the window shows on screen for that part.
inline QImage PreviewOnScreen(const CPreviewWindow& preview) {
    const QRect visible = Visible(preview);
    const QPoint origin = preview.Canvas()->mapTo(&preview, visible.topLeft());
    return preview.screen()
        ->grabWindow(preview.winId(), origin.x(), origin.y(), visible.width(), visible.height())
        .toImage();
}

// Every pixel shown is the colour of the entry its image pixel holds: `shown` is the visible
// part in device pixels, on screen unless given.
inline void ExpectPreviewShows(const CPreviewWindow& preview, const PaletteEntries& entries, QImage shown = {}) {
    if (shown.isNull()) shown = PreviewOnScreen(preview);
    ASSERT_FALSE(shown.isNull());
    const IndexedImage& indices = preview.Image().indexed;
    // At a device pixel ratio of 2, each image pixel is 2 × zoom device pixels across.
    const double ratio = shown.devicePixelRatio();
    const QPointF from = QPointF(Visible(preview).topLeft()) * ratio;
    const double scale = preview.Zoom() * ratio;
    int differences = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb expected = EntryColour(entries, indices.At(static_cast<int>((from.x() + x) / scale),
                                                                  static_cast<int>((from.y() + y) / scale)));
            if (shown.pixel(x, y) != expected && ++differences <= 5) {
                ADD_FAILURE() << "(" << x << ", " << y << ") shows " << std::hex << shown.pixel(x, y) << ", expected "
                              << expected;
            }
        }
    }
    EXPECT_EQ(differences, 0);
}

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

// Exactly `entries` selected; entry 0 alone for none.
inline Selection Selecting(const EntrySet& entries) {
    std::optional<Selection> selection;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        if (!entries.test(i)) continue;
        const auto entry = static_cast<std::uint8_t>(i);
        selection = selection ? selection->Toggled(entry) : Selection(entry);
    }
    return selection.value_or(Selection(0));
}

// A shown preview of an image opened in a document of its own, with scripted modal services.
class PreviewTest : public PreviewFiles {
public:
    void Open(const QImage& indices, const QString& name = "art.png", const QByteArray& format = "png",
              const PaletteEntries& entries = DistinctEntries(0)) {
        source = indices;
        Show({FromQImage(indices), format, folder.filePath(name), {}}, entries);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // The image opened in a new document of `entries`, shown.
    void Show(PreviewImage image, const PaletteEntries& entries) {
        guard.reset();
        document = std::make_unique<CPaletteDocument>();
        document->Replace(PaletteAction::Load, entries);
        document->BeginHistory();
        window = new CPreviewWindow(services, *document, document->OpenImage(std::move(image)));
        guard.reset(window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // The palette's new entries, as a load of them would change it.
    void SetEntries(const PaletteEntries& entries) { document->Replace(PaletteAction::Load, entries); }
    void Select(const EntrySet& entries) { document->Select(Selecting(entries)); }

    void TearDown() override { guard.reset(); }

    QWidget* Canvas() const { return window->Canvas(); }
    QPoint PixelCentre(int x, int y) const {
        const int zoom = window->Zoom();
        return {x * zoom + zoom / 2, y * zoom + zoom / 2};
    }

    QImage OnScreen() const { return PreviewOnScreen(*window); }
    // The visible part as the canvas draws it now, in device pixels.
    QImage Drawn() const { return window->Canvas()->grab(Visible(*window)).toImage(); }

    void ExpectShowsThrough(const PaletteEntries& entries) const { ExpectPreviewShows(*window, entries); }
    void ExpectShowsThrough(const PaletteEntries& entries, const QImage& shown) const {
        ExpectPreviewShows(*window, entries, shown);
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
    std::unique_ptr<CPaletteDocument> document;
    CPreviewWindow* window = nullptr;
    std::unique_ptr<CPreviewWindow> guard;
};

}  // namespace zendrix
