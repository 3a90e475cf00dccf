#include "ui/palette_app.h"

#include <QSettings>
#include <QTimer>

#include "ui/arrange_actions.h"
#include "ui/dialog_palette.h"
#include "ui/modal_services.h"
#include "ui/preview_actions.h"

namespace zendrix {

namespace {

// Qt reads the rounding policy while QApplication is constructed.
int& BeforeQt(int& argc) {
    UseWholeDevicePixelRatios();
    return argc;
}

}  // namespace

void UseWholeDevicePixelRatios() {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

CPaletteApp::CPaletteApp(int& argc, char** argv) : QApplication(BeforeQt(argc), argv) {
    KeepNoSettings();
    setApplicationVersion(QStringLiteral(ZENDRIX_VERSION));
    // Task bars match the window to the installed desktop entry by this name.
    setDesktopFileName(QStringLiteral(ZENDRIX_APP_ID));
    setWindowIcon(ApplicationIcon());
}

void KeepNoSettings() {
    // A device, not a folder: Qt's attempts to write below it fail quietly.
    const QString nowhere = QStringLiteral("/dev/null");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

int CPaletteApp::InitInstance(const std::optional<std::filesystem::path>& file) {
    QtModalServices services;
    CPaletteDocument document;
    CDialogPalette dialog(services, document);
    auto* previews = new CPreviewActions(dialog, services);
    new CArrangeActions(dialog, *previews, services);
    // Once the dialog's loop runs, so that a failure's message shows over the window.
    if (file) QTimer::singleShot(0, &dialog, [previews, &file] { previews->OpenStartFile(*file); });
    dialog.exec();
    return 0;
}

}  // namespace zendrix
