#include "ui/palette_app.h"

#include <QSettings>

#include "ui/dialog_palette.h"
#include "ui/modal_services.h"

namespace zendrix {

CPaletteApp::CPaletteApp(int& argc, char** argv) : QApplication(argc, argv) { KeepNoSettings(); }

void KeepNoSettings() {
    // A device, not a folder: Qt's attempts to write below it fail quietly.
    const QString nowhere = QStringLiteral("/dev/null");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

int CPaletteApp::InitInstance() {
    QtModalServices services;
    CDialogPalette dialog(services);
    dialog.exec();
    return 0;
}

}  // namespace zendrix
