#include "ui/palette_app.h"

#include <QSettings>

#include "ui/dialog_palette.h"
#include "ui/modal_services.h"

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

CPaletteApp::CPaletteApp(int& argc, char** argv) : QApplication(BeforeQt(argc), argv) {
    if (m_settings.isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    }
}

int CPaletteApp::InitInstance() {
    QtModalServices services;
    CDialogPalette dialog(services);
    dialog.exec();
    return 0;
}

}  // namespace zendrix
