#include <gtest/gtest.h>

#include <QImage>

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

}  // namespace
}  // namespace zendrix

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    zendrix::CPaletteApp app(argc, argv);
    return RUN_ALL_TESTS();
}
