// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QWindow>

#include "tests/ui/scripted_services.h"
#include "ui/dialog_palette.h"
#include "ui/palette_app.h"

// The application object itself, as the editor builds it, rather than the plain QApplication
// the window tests share.
namespace zendrix {
namespace {

TEST(PaletteAppTest, NamesItsDesktopEntry) {
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral(ZENDRIX_APP_ID));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral(ZENDRIX_PROJECT_VERSION));
}

TEST(PaletteAppTest, DialogShowsTheApplicationIcon) {
    ScriptedServices services;
    CPaletteDocument document;
    CDialogPalette dialog(services, document);
    const QIcon icon = dialog.windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(QSize(32, 32)).isNull());
    EXPECT_EQ(icon.cacheKey(), QApplication::windowIcon().cacheKey());
}

TEST(PaletteAppTest, EmbedsEveryRenderingAtItsSize) {
    for (const int size : {16, 32, 48, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage rendering(QStringLiteral(":/icons/%1.png").arg(size));
        ASSERT_FALSE(rendering.isNull());
        EXPECT_EQ(rendering.size(), QSize(size, size));
        // Inside the first swatch of the drawing, deep indigo.
        const QRgb swatch = rendering.pixel(size * 3 / 16, size * 3 / 16);
        EXPECT_LT(qRed(swatch), 0x60);
        EXPECT_LT(qGreen(swatch), 0x40);
        EXPECT_EQ(qAlpha(swatch), 255);
        // The corners are transparent, outside the rounded card.
        EXPECT_EQ(qAlpha(rendering.pixel(0, 0)), 0);
    }
    EXPECT_EQ(ApplicationIcon().availableSizes().size(), 5);
}

// Each size comes from the rendering at least as large, scaled down; none is made larger.
TEST(PaletteAppTest, TheIconGivesEachSizeFromTheNearestRendering) {
    const QIcon icon = ApplicationIcon();
    const struct {
        int asked;
        int rendering;
        int given;
    } cases[] = {{16, 16, 16}, {48, 48, 48}, {256, 256, 256}, {20, 32, 20}, {64, 128, 64}, {300, 256, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
        const QImage given = icon.pixmap(QSize(c.asked, c.asked)).toImage().convertToFormat(kFormat);
        EXPECT_EQ(given.size(), QSize(c.given, c.given));
        EXPECT_EQ(icon.actualSize(QSize(c.asked, c.asked)), QSize(c.given, c.given));
        QImage rendering = QImage(QStringLiteral(":/icons/%1.png").arg(c.rendering)).convertToFormat(kFormat);
        if (c.rendering != c.given) {
            rendering = rendering.scaled(c.given, c.given, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        EXPECT_EQ(given, rendering);
    }
}

// Handing an icon to the window system is the dearest part of a start: the window gets it
// once it has painted.
TEST(PaletteAppTest, TheWindowGetsItsIconOnceItHasPainted) {
    class Watch final : public QObject {
    public:
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* dialog = qobject_cast<CDialogPalette*>(watched);
            if (dialog == nullptr || event->type() != QEvent::Paint || painted) return false;
            painted = true;
            atPaint = dialog->windowHandle()->icon();
            QTimer::singleShot(0, dialog, [this, dialog] {
                QTimer::singleShot(0, dialog, [this, dialog] {
                    afterPaint = dialog->windowHandle()->icon();
                    dialog->reject();
                });
            });
            return false;
        }
        bool painted = false;
        QIcon atPaint;
        QIcon afterPaint;
    } watch;
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    qApp->installEventFilter(&watch);
    EXPECT_EQ(static_cast<CPaletteApp*>(qApp)->InitInstance(), 0);
    qApp->removeEventFilter(&watch);
    ASSERT_TRUE(watch.painted);
    EXPECT_TRUE(watch.atPaint.isNull());
    EXPECT_EQ(watch.afterPaint.cacheKey(), icon.cacheKey());
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), icon.cacheKey());
}

}  // namespace
}  // namespace zendrix

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    zendrix::CPaletteApp app(argc, argv);
    return RUN_ALL_TESTS();
}
