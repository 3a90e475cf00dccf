// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QIcon>
#include <filesystem>
#include <optional>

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

    // Runs the dialog, with `file` loaded into it once it shows, as "Load Palette" would, or
    // opened in a preview beside it when it is an image. The windows get the application's
    // icon once the dialog has first painted.
    // Returns the process's exit code once the dialog has closed, however it closed.
    int InitInstance(const std::optional<std::filesystem::path>& file = std::nullopt);
};

// The icon drawn for Zendrix at every size it is rendered in, embedded in the program so that
// it shows from the build folder as well as once installed. Making it decodes nothing: each
// rendering is decoded when a size first needs it.
QIcon ApplicationIcon();

// Qt's dialogs keep their history in the user's settings; the editor reads and keeps none.
// The settings go where no file can be made, so nothing is kept and no folder is left behind
// by a run, however it ends.
void KeepNoSettings();

}  // namespace zendrix
