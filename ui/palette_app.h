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

}  // namespace zendrix
