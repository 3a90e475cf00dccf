#pragma once

#include <QApplication>
#include <QTemporaryDir>

namespace zendrix {

// Whole device pixel ratios only: at 125 % or 150 % Qt then gives 120- or 144-dpi fonts on
// unscaled pixels, so the picture's pixels and the controls' lines land on device pixels; at
// 200 % the ratio is 2. Must run before the application object exists. The environment's
// QT_SCALE_FACTOR_ROUNDING_POLICY still has the last word.
void UseWholeDevicePixelRatios();

// The application: runs the palette dialog modally as its only window.
class CPaletteApp : public QApplication {
    Q_OBJECT

public:
    // Qt keeps a reference to argc for the application's life.
    CPaletteApp(int& argc, char** argv);

    // Returns the process's exit code once the dialog has closed, however it closed.
    int InitInstance();

private:
    // Qt's dialogs keep their history in user settings; the editor reads and keeps none, so
    // they go to a folder that lives only as long as the run.
    QTemporaryDir m_settings;
};

}  // namespace zendrix
