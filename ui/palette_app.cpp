#include "ui/palette_app.h"

#include "ui/dialog_palette.h"
#include "ui/modal_services.h"

namespace zendrix {

CPaletteApp::CPaletteApp(int& argc, char** argv) : QApplication(argc, argv) {}

int CPaletteApp::InitInstance() {
    QtModalServices services;
    CDialogPalette dialog(services);
    dialog.exec();
    return 0;
}

}  // namespace zendrix
