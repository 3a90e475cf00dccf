#include "ui/modal_services.h"

#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTextDocument>

namespace zendrix {

QtModalServices::QtModalServices() {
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
    dialog.setAcceptMode(mode == PathMode::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Palette files (*.PAL)"));
    dialog.setDefaultSuffix(QStringLiteral("PAL"));
    dialog.selectFile(QStringLiteral("*.PAL"));
}

std::filesystem::path PathFromDialog(const QString& selected) {
    return std::filesystem::path(QFile::encodeName(selected).toStdString());
}

std::optional<std::filesystem::path> QtModalServices::AskPath(QWidget& owner, PathMode mode) {
    QFileDialog dialog(&owner);
    ConfigureFileDialog(dialog, mode);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
    return PathFromDialog(files.first());
}

void ConfigureWarningBox(QMessageBox& box, const QString& caption, const QString& text, const QString& detail) {
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(caption);
    box.setText(text);
    // Turned into markup of its own, so that a file name that looks like markup shows as it is.
    box.setInformativeText(Qt::convertFromPlainText(detail));
    box.setStandardButtons(QMessageBox::Ok);
}

void QtModalServices::ShowWarning(QWidget& owner, const QString& caption, const QString& text, const QString& detail) {
    QMessageBox box(&owner);
    ConfigureWarningBox(box, caption, text, detail);
    box.exec();
}

std::optional<ColorRef> QtModalServices::ChooseColor(QWidget& owner) {
    const QColor color = QColorDialog::getColor(Qt::black, &owner);
    if (!color.isValid()) return std::nullopt;
    return MakeColorRef(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                        static_cast<std::uint8_t>(color.blue()));
}

}  // namespace zendrix
