#pragma once

#include <QString>
#include <filesystem>
#include <optional>

#include "model/palette.h"

class QFileDialog;
class QMessageBox;
class QWidget;

namespace zendrix {

enum class PathMode { Open, Save };

// The modal pieces the editor asks the user through: the file dialog, the warning box and the
// colour chooser. Everything else in the window is real widgets.
class IModalServices {
public:
    virtual ~IModalServices() = default;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::filesystem::path> AskPath(QWidget& owner, PathMode mode) = 0;
    // `detail` goes below `text`: which file, and why the system refused it.
    virtual void ShowWarning(QWidget& owner, const QString& caption, const QString& text, const QString& detail) = 0;
    // The chosen colour, or nothing when the user cancelled.
    virtual std::optional<ColorRef> ChooseColor(QWidget& owner) = 0;
};

class QtModalServices final : public IModalServices {
public:
    // The first one made in a run starts the chooser's sixteen custom colours white; they then
    // keep what the user puts in them for the rest of the run.
    QtModalServices();

    std::optional<std::filesystem::path> AskPath(QWidget& owner, PathMode mode) override;
    void ShowWarning(QWidget& owner, const QString& caption, const QString& text, const QString& detail) override;
    std::optional<ColorRef> ChooseColor(QWidget& owner) override;
};

// The one file dialog set-up every file command uses.
void ConfigureFileDialog(QFileDialog& dialog, PathMode mode);
std::filesystem::path PathFromDialog(const QString& selected);
// The message box every warning uses: the warning icon, only an OK button, the texts shown as
// they are (a file name is never read as markup).
void ConfigureWarningBox(QMessageBox& box, const QString& caption, const QString& text, const QString& detail);

}  // namespace zendrix
