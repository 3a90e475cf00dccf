#include "ui/palette_app.h"

#include <QSettings>
#include <QTimer>

#include "ui/dialog_palette.h"
#include "ui/modal_services.h"

namespace zendrix {

CPaletteApp::CPaletteApp(int& argc, char** argv) : QApplication(argc, argv) {
    if (m_settings.isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    }
}

int CPaletteApp::InitInstance(const std::optional<std::filesystem::path>& file) {
    QtModalServices services;
    CDialogPalette dialog(services);
    // Once the dialog's loop runs, so that a failure's message shows over the window.
    if (file) QTimer::singleShot(0, &dialog, [&dialog, &file] { dialog.LoadPath(*file); });
    dialog.exec();
    return 0;
}

}  // namespace zendrix
