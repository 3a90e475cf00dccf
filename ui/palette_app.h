#pragma once

#include <QApplication>

namespace zendrix {

// The application: runs the palette dialog modally as its only window.
class CPaletteApp : public QApplication {
    Q_OBJECT

public:
    // Qt keeps a reference to argc for the application's life.
    CPaletteApp(int& argc, char** argv);

    // Returns the process's exit code once the dialog has closed, however it closed.
    int InitInstance();
};

// Qt's dialogs keep their history in the user's settings; the editor reads and keeps none.
// The settings go where no file can be made, so nothing is kept and no folder is left behind
// by a run, however it ends.
void KeepNoSettings();

}  // namespace zendrix
