// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <span>

#include "files/file_commands.h"
#include "model/palette.h"

class QAction;
class QFileDialog;
class QMenu;
class QPoint;
class QMessageBox;
class QWidget;

namespace zendrix {

enum class PathMode { Open, Save };

// The answers to the question before unsaved work is closed.
enum class SaveAnswer { Save, Discard, Cancel };
// The answers to the question before loading a file whose save was interrupted.
enum class RestoreAnswer { Restore, OpenAsItIs, Cancel };

// Where "Export palette…" writes, and in which kind.
struct ExportTarget {
    std::filesystem::path path;
    FileKind kind;
};

// The modal pieces the editor asks the user through: the file dialog, the warning box, the
// questions before unsaved work or what a kind cannot hold are lost, the colour chooser and the context menu; and the
// beep for refused input. Everything else in the window is real widgets.
class IModalServices {
public:
    virtual ~IModalServices() = default;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::filesystem::path> AskPath(QWidget& owner, PathMode mode) = 0;
    // `detail` goes below `text`: which file, and why the system refused it.
    virtual void ShowWarning(QWidget& owner, const QString& caption, const QString& text, const QString& detail) = 0;
    // The chosen colour, or nothing when the user cancelled; the chooser starts at `initial`.
    virtual std::optional<ColorRef> ChooseColor(QWidget& owner, ColorRef initial) = 0;
    // "Import palette…": any file the editor reads, or any file at all.
    virtual std::optional<std::filesystem::path> AskImportPath(QWidget& owner) = 0;
    // "Export palette…": a typed extension that only one kind has (".gpl", ".hex", ".act")
    // decides the kind; for any other name the chosen filter does, and gives a name without an
    // extension the kind's usual one.
    virtual std::optional<ExportTarget> AskExportTarget(QWidget& owner) = 0;
    // Before closing would lose what `losses` names, one line each ("The palette has unsaved
    // changes.", "sprite.png: its pixels were remapped and not saved").
    virtual SaveAnswer AskSaveChanges(QWidget& owner, const QStringList& losses) = 0;
    // Before a save that loses what `text` names: true for Save, false for Cancel.
    virtual bool AskSaveWithLoss(QWidget& owner, const QString& text) = 0;
    // The entry the user chose, or nullptr when the menu was dismissed.
    virtual QAction* PopUpMenu(QMenu& menu, const QPoint& globalPos) = 0;
    virtual void Beep() = 0;
    // The file dialog for images, starting at `suggested`; in save mode an existing file is
    // chosen only after the overwrite question.
    virtual std::optional<std::filesystem::path> AskImagePath(QWidget& owner, PathMode mode,
                                                              const QString& suggested) = 0;
    // A whole number from `minimum` to `maximum`, offered at `value`; nothing when cancelled.
    virtual std::optional<int> AskNumber(QWidget& owner, const QString& title, const QString& label, int value,
                                         int minimum, int maximum) = 0;
    // "Export selection…": as "Export palette…", offering only the kinds that hold a list of
    // colours.
    virtual std::optional<ExportTarget> AskExportSelectionTarget(QWidget& owner) = 0;
    // Before a load of a file whose save was interrupted: whether to put back the bytes it had
    // before, which `detail` says where to find, open it as it is, or not open it.
    virtual RestoreAnswer AskRestoreInterruptedSave(QWidget& owner, const QString& detail) = 0;
};

class QtModalServices final : public IModalServices {
public:
    // The first one made in a run starts the chooser's sixteen custom colours white; they then
    // keep what the user puts in them for the rest of the run.
    QtModalServices();

    // Each file dialog opens in the folder of the path last confirmed in one, as the template's
    // platform does by moving the current folder; the first in the current folder. "Load
    // Palette" lists what the editor reads and all files after the palette filter.
    std::optional<std::filesystem::path> AskPath(QWidget& owner, PathMode mode) override;
    void ShowWarning(QWidget& owner, const QString& caption, const QString& text, const QString& detail) override;
    std::optional<ColorRef> ChooseColor(QWidget& owner, ColorRef initial) override;
    std::optional<std::filesystem::path> AskImportPath(QWidget& owner) override;
    std::optional<ExportTarget> AskExportTarget(QWidget& owner) override;
    // Save is the default button, Escape cancels; the losses show below the question.
    SaveAnswer AskSaveChanges(QWidget& owner, const QStringList& losses) override;
    // Save is the default button, Escape cancels.
    bool AskSaveWithLoss(QWidget& owner, const QString& text) override;
    QAction* PopUpMenu(QMenu& menu, const QPoint& globalPos) override;
    void Beep() override;
    std::optional<std::filesystem::path> AskImagePath(QWidget& owner, PathMode mode, const QString& suggested) override;
    std::optional<int> AskNumber(QWidget& owner, const QString& title, const QString& label, int value, int minimum,
                                 int maximum) override;
    std::optional<ExportTarget> AskExportSelectionTarget(QWidget& owner) override;
    // Restore is the default button, Escape cancels.
    RestoreAnswer AskRestoreInterruptedSave(QWidget& owner, const QString& detail) override;

private:
    // The export dialog for `kinds`, opening with `lastKind`, which then keeps the kind chosen.
    std::optional<ExportTarget> AskExportKind(QWidget& owner, std::span<const FileKind> kinds, FileKind& lastKind);
    // The chosen file, with the folder remembered for the next dialog.
    std::optional<std::filesystem::path> Confirmed(QFileDialog& dialog);

    // Kept for the run only; empty until a file dialog is confirmed.
    QString m_folder;
    // The filters last confirmed in the import and export dialogs, which open with them again.
    QString m_importFilter;
    FileKind m_exportKind;
    FileKind m_exportSelectionKind;
};

// The one file dialog set-up every file command uses.
void ConfigureFileDialog(QFileDialog& dialog, PathMode mode);
std::filesystem::path PathFromDialog(const QString& selected);
// "Load Palette": the palette filter first, then every kind the editor reads and all files.
void AddReadableFilters(QFileDialog& dialog);
// The import dialog lists what the editor reads and any file; the export dialog one filter per
// kind it writes, `start`'s chosen, the chosen one giving a bare name its extension.
void ConfigureImportDialog(QFileDialog& dialog);
void ConfigureExportDialog(QFileDialog& dialog, FileKind start);
// The export dialog offering only `kinds`, in that order, `start`'s chosen.
void ConfigureExportDialog(QFileDialog& dialog, FileKind start, std::span<const FileKind> kinds);
std::optional<FileKind> ExportKindOfFilter(const QString& filter);
// Open: every kind of image Qt reads, and all files. Save: PNG, and BMP first when
// `suggested` is a BMP's name.
void ConfigureImageDialog(QFileDialog& dialog, PathMode mode, const QString& suggested);
// The message box every warning uses: the warning icon, only an OK button, the texts shown as
// they are (a file name is never read as markup).
void ConfigureWarningBox(QMessageBox& box, const QString& caption, const QString& text, const QString& detail);
// The question before a load of a file whose save was interrupted.
QString RestoreQuestionText();

// A file command's failure as every file message shows it: its text, with the path (quoted as
// QuotedName quotes it) and the system's reason, where there is one, as the detail.
void ShowFileMessage(IModalServices& services, QWidget& owner, const std::filesystem::path& path,
                     const FileResult& result);

}  // namespace zendrix
