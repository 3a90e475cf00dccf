// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/modal_services.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <algorithm>

#include "files/colour_list_file.h"
#include "files/file_kinds.h"
#include "files/quoted_name.h"
#include "files/safe_save.h"
#include "ui/file_dialog.h"

namespace zendrix {

QtModalServices::QtModalServices()
    : m_exportKind(kFileKinds.front().kind), m_exportSelectionKind(kColourListKinds.front()) {
    // A function-level static runs this once per process, so every custom colour slot starts white
    // however many services are made.
    static const bool whitened = [] {
        for (int i = 0; i < QColorDialog::customCount(); ++i) QColorDialog::setCustomColor(i, Qt::white);
        return true;
    }();
    (void)whitened;
}

void ConfigureFileDialog(QFileDialog& dialog, PathMode mode) {
    // Qt's own dialog: the same keyboard behaviour on every desktop, and a typed name of a
    // file or folder that does not exist still passes in open mode.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // AnyFile lets a name of a file that does not exist pass, the default suffix adds PAL to a
    // name typed without one, and the start name "*.PAL" is itself a wildcard for
    // CPaletteFileDialog.
    dialog.setAcceptMode(mode == PathMode::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Palette files (*.PAL)"));
    dialog.setDefaultSuffix(QStringLiteral("PAL"));
    dialog.selectFile(QStringLiteral("*.PAL"));
}

namespace {

// Qt's dialog keeps a start name once one was selected; these dialogs start with none.
void ClearFileName(QFileDialog& dialog) {
    // The object name is that of the name box in Qt's own dialog; if it is not found nothing is
    // cleared.
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->clear();
}

// The file layer's filter of readable files, then one that shows every file.
QStringList ReadableFilters() { return {QString::fromStdString(ReadableFilter()), QStringLiteral("All files (*)")}; }

}  // namespace

void AddReadableFilters(QFileDialog& dialog) {
    // The filter chosen before is selected again, so appending the readable filters does not
    // change which one is active.
    const QString first = dialog.selectedNameFilter();
    dialog.setNameFilters(dialog.nameFilters() + ReadableFilters());
    dialog.selectNameFilter(first);
}

void ConfigureImportDialog(QFileDialog& dialog) {
    // The PAL filter is replaced, and with no default suffix a typed name opens exactly as typed.
    dialog.setNameFilters(ReadableFilters());
    dialog.setDefaultSuffix(QString());
    ClearFileName(dialog);
}

void ConfigureExportDialog(QFileDialog& dialog, FileKind start) {
    std::vector<FileKind> kinds;
    // Every known kind, in the order of kFileKinds.
    for (const FileKindInfo& info : kFileKinds) kinds.push_back(info.kind);
    ConfigureExportDialog(dialog, start, kinds);
}

void ConfigureExportDialog(QFileDialog& dialog, FileKind start, std::span<const FileKind> kinds) {
    QStringList filters;
    for (const FileKind kind : kinds) {
        const std::string_view filter = InfoOf(kind).filter;
        filters << QString::fromUtf8(filter.data(), qsizetype(filter.size()));
    }
    dialog.setNameFilters(filters);
    ClearFileName(dialog);
    // A filter that is one of the export kinds sets the default suffix to that kind's extension
    // without its first character; a typed wildcard filter leaves the suffix as it was.
    const auto followKind = [&dialog](const QString& filter) {
        if (const std::optional<FileKind> kind = ExportKindOfFilter(filter)) {
            const std::string_view extension = InfoOf(*kind).extension.substr(1);
            dialog.setDefaultSuffix(QString::fromUtf8(extension.data(), qsizetype(extension.size())));
        }
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, followKind);
    const QString chosen = QString::fromUtf8(InfoOf(start).filter.data(), qsizetype(InfoOf(start).filter.size()));
    dialog.selectNameFilter(chosen);
    // Called directly as well, so the start kind's suffix is set whether or not selecting it from
    // code emits filterSelected.
    followKind(chosen);
}

std::optional<FileKind> ExportKindOfFilter(const QString& filter) {
    for (const FileKindInfo& info : kFileKinds) {
        // Exact text match against the known filters, first match wins; a typed pattern matches
        // none and yields nothing.
        if (filter == QString::fromUtf8(info.filter.data(), qsizetype(info.filter.size()))) return info.kind;
    }
    return std::nullopt;
}

void ConfigureImageDialog(QFileDialog& dialog, PathMode mode, const QString& suggested) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList filters;
    if (mode == PathMode::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // ExistingFile means only a file that already exists can be confirmed when opening an
        // image.
        dialog.setFileMode(QFileDialog::ExistingFile);
        QStringList patterns;
        // The filter lists a pattern for every format the image reader supports.
        for (const QByteArray& suffix : QImageReader::supportedImageFormats()) {
            patterns << QStringLiteral("*.") + QString::fromLatin1(suffix);
        }
        filters << QStringLiteral("Images (%1)").arg(patterns.join(' ')) << QStringLiteral("All files (*)");
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // BMP is offered only when the suggested name ends in bmp, in any case; PNG always, and
        // the default suffix follows whichever comes first.
        const bool bmp = QFileInfo(suggested).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
        if (bmp) filters << QStringLiteral("BMP image (*.bmp)");
        filters << QStringLiteral("PNG image (*.png)");
        dialog.setDefaultSuffix(bmp ? QStringLiteral("bmp") : QStringLiteral("png"));
    }
    dialog.setNameFilters(filters);
    if (!suggested.isEmpty()) dialog.selectFile(suggested);
}

std::filesystem::path PathFromDialog(const QString& selected) {
    // The name is encoded with the file system's own encoding before it becomes a path.
    return std::filesystem::path(QFile::encodeName(selected).toStdString());
}

std::optional<std::filesystem::path> QtModalServices::Confirmed(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    // An empty selection counts as a cancel.
    if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
    const QFileInfo chosen(files.first());
    // The folder is remembered only when the chosen file's folder exists; the next dialog opens
    // there.
    if (chosen.absoluteDir().exists()) m_folder = chosen.absolutePath();
    return PathFromDialog(files.first());
}

std::optional<std::filesystem::path> QtModalServices::AskPath(QWidget& owner, PathMode mode) {
    CPaletteFileDialog dialog(&owner, mode, m_folder.isEmpty() ? QDir::currentPath() : m_folder);
    // Opening adds the readable-file filters after the PAL one, which stays selected.
    if (mode == PathMode::Open) AddReadableFilters(dialog);
    return Confirmed(dialog);
}

std::optional<std::filesystem::path> QtModalServices::AskImportPath(QWidget& owner) {
    CPaletteFileDialog dialog(&owner, PathMode::Open, m_folder.isEmpty() ? QDir::currentPath() : m_folder);
    ConfigureImportDialog(dialog);
    const QStringList own = dialog.nameFilters();
    // The filter last used for an import is preselected only if this dialog offers it.
    if (own.contains(m_importFilter)) dialog.selectNameFilter(m_importFilter);
    std::optional<std::filesystem::path> path = Confirmed(dialog);
    // A pattern typed in the name box is no filter to open with again.
    if (path && own.contains(dialog.selectedNameFilter())) m_importFilter = dialog.selectedNameFilter();
    return path;
}

std::optional<ExportTarget> QtModalServices::AskExportTarget(QWidget& owner) {
    std::vector<FileKind> kinds;
    for (const FileKindInfo& info : kFileKinds) kinds.push_back(info.kind);
    // A full export may choose any known kind.
    return AskExportKind(owner, kinds, m_exportKind);
}

std::optional<ExportTarget> QtModalServices::AskExportSelectionTarget(QWidget& owner) {
    // A selection export offers only the colour-list kinds and remembers its own last kind.
    return AskExportKind(owner, kColourListKinds, m_exportSelectionKind);
}

std::optional<ExportTarget> QtModalServices::AskExportKind(QWidget& owner, std::span<const FileKind> kinds,
                                                           FileKind& lastKind) {
    CPaletteFileDialog dialog(&owner, PathMode::Save, m_folder.isEmpty() ? QDir::currentPath() : m_folder);
    ConfigureExportDialog(dialog, lastKind, kinds);
    FileKind kind = lastKind;
    // A typed wildcard adds a filter of its own; the kind stays the one last chosen.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&kind](const QString& filter) {
        // The kind follows each filter switch while the dialog is open.
        if (const std::optional<FileKind> chosen = ExportKindOfFilter(filter)) kind = *chosen;
    });
    const std::optional<std::filesystem::path> path = Confirmed(dialog);
    if (!path) return std::nullopt;
    // After confirming, the filter still selected decides; lastKind changes only when a path was
    // chosen.
    if (const std::optional<FileKind> chosen = ExportKindOfFilter(dialog.selectedNameFilter())) kind = *chosen;
    lastKind = kind;
    const std::optional<FileKind> named = KindOfExtension(path->filename().string());
    // A file name whose extension names one of the allowed kinds wins over the filter; any other
    // name keeps the filter's kind.
    return ExportTarget{*path, named && std::find(kinds.begin(), kinds.end(), *named) != kinds.end() ? *named : kind};
}

// Opening starts where the last dialog was confirmed; saving starts at the image's own name.
std::optional<std::filesystem::path> QtModalServices::AskImagePath(QWidget& owner, PathMode mode,
                                                                  const QString& suggested) {
    // A plain QFileDialog, so a typed wildcard is not treated as a filter here; with a suggestion,
    // selectFile sets the starting place.
    QFileDialog dialog(&owner);
    if (suggested.isEmpty()) dialog.setDirectory(m_folder.isEmpty() ? QDir::currentPath() : m_folder);
    ConfigureImageDialog(dialog, mode, suggested);
    return Confirmed(dialog);
}

std::optional<int> QtModalServices::AskNumber(QWidget& owner, const QString& title, const QString& label, int value,
                                              int minimum, int maximum) {
    bool ok = false;
    // Step 1 between minimum and maximum; a cancel gives no number.
    const int number = QInputDialog::getInt(&owner, title, label, value, minimum, maximum, 1, &ok);
    if (!ok) return std::nullopt;
    return number;
}

void ConfigureWarningBox(QMessageBox& box, const QString& caption, const QString& text, const QString& detail) {
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(caption);
    box.setText(text);
    // Turned into markup of its own, so that a file name that looks like markup shows as it is.
    box.setInformativeText(Qt::convertFromPlainText(detail));
    // OK is the only button.
    box.setStandardButtons(QMessageBox::Ok);
}

void QtModalServices::ShowWarning(QWidget& owner, const QString& caption, const QString& text, const QString& detail) {
    QMessageBox box(&owner);
    ConfigureWarningBox(box, caption, text, detail);
    box.exec();
}

void ShowFileMessage(IModalServices& services, QWidget& owner, const std::filesystem::path& path,
                     const FileResult& result) {
    const std::string_view text = MessageText(result.status);
    // A control character in the name would otherwise pass for a line of the message.
    QString detail = QFile::decodeName(QByteArray::fromStdString(QuotedName(path.native())));
    // The reason, when there is one, goes on its own line below the name.
    if (const std::string reason = ReasonText(result); !reason.empty()) {
        detail += '\n' + QString::fromLocal8Bit(reason);
    }
    services.ShowWarning(owner, QCoreApplication::applicationName(),
                         QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), detail);
}

std::optional<ColorRef> QtModalServices::ChooseColor(QWidget& owner, ColorRef initial) {
    const QColor color = QColorDialog::getColor(QColor(RedOf(initial), GreenOf(initial), BlueOf(initial)), &owner);
    // An invalid colour means the dialog was cancelled; each component is 0 to 255 and fits the
    // 8-bit cast.
    if (!color.isValid()) return std::nullopt;
    return MakeColorRef(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                        static_cast<std::uint8_t>(color.blue()));
}

SaveAnswer QtModalServices::AskSaveChanges(QWidget& owner, const QStringList& losses) {
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(),
                    QStringLiteral("Save the changes before closing?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, &owner);
    // As markup of its own, so that a file name that looks like markup shows as it is.
    box.setInformativeText(Qt::convertFromPlainText(losses.join('\n')));
    // Some desktops' themes rename the standard buttons.
    box.button(QMessageBox::Save)->setText(QStringLiteral("Save"));
    // Save is the default button and Escape cancels.
    box.button(QMessageBox::Discard)->setText(QStringLiteral("Discard"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Save: return SaveAnswer::Save;
        case QMessageBox::Discard: return SaveAnswer::Discard;
        // Closing the box any other way counts as Cancel.
        default: return SaveAnswer::Cancel;
    }
}

bool QtModalServices::AskSaveWithLoss(QWidget& owner, const QString& text) {
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), text,
                    QMessageBox::Save | QMessageBox::Cancel, &owner);
    box.button(QMessageBox::Save)->setText(QStringLiteral("Save"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    // True only when Save is pressed.
    return box.exec() == QMessageBox::Save;
}

QString RestoreQuestionText() {
    // The interrupted-save text followed by the question.
    return QString::fromUtf8(kInterruptedSave.data(), static_cast<qsizetype>(kInterruptedSave.size())) +
           QStringLiteral(". Put back the file as it was before that save?");
}

RestoreAnswer QtModalServices::AskRestoreInterruptedSave(QWidget& owner, const QString& detail) {
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), RestoreQuestionText(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, &owner);
    box.setInformativeText(Qt::convertFromPlainText(detail));
    // Yes, No and Cancel are relabelled, then mapped back to the three answers below.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Restore"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Open as it is"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Yes: return RestoreAnswer::Restore;
        case QMessageBox::No: return RestoreAnswer::OpenAsItIs;
        // Any other end of the box counts as Cancel.
        default: return RestoreAnswer::Cancel;
    }
}

// Blocks until the menu closes and returns the chosen action, or null if none was chosen.
QAction* QtModalServices::PopUpMenu(QMenu& menu, const QPoint& globalPos) { return menu.exec(globalPos); }

void QtModalServices::Beep() { QApplication::beep(); }

}  // namespace zendrix
