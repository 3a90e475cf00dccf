#include "ui/palette_app.h"

#include <QSettings>

#include "ui/dialog_palette.h"
#include "ui/modal_services.h"

namespace zendrix {

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

CPaletteApp::CPaletteApp(int& argc, char** argv) : QApplication(argc, argv) {
    if (m_settings.isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    }
    setApplicationVersion(QStringLiteral(ZENDRIX_VERSION));
    // Task bars match the window to the installed desktop entry by this name.
    setDesktopFileName(QStringLiteral(ZENDRIX_APP_ID));
    setWindowIcon(ApplicationIcon());
}

// Loading the start file is the dialog's work, the way "Load Palette" does it; until the dialog
// takes a path, the file is only carried this far.
int CPaletteApp::InitInstance([[maybe_unused]] std::optional<std::filesystem::path> startFile) {
    QtModalServices services;
    CDialogPalette dialog(services);
    dialog.exec();
    return 0;
}

}  // namespace zendrix
