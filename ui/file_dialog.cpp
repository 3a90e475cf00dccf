#include "ui/file_dialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>

namespace zendrix {

namespace {

bool IsWildcard(const QString& name) { return name.contains(u'*') || name.contains(u'?'); }

}  // namespace

CPaletteFileDialog::CPaletteFileDialog(QWidget* owner, PathMode mode, const QString& folder)
    : QFileDialog(owner, QString(), folder) {
    ConfigureFileDialog(*this, mode);
}

void CPaletteFileDialog::accept() {
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = name == nullptr ? QString() : name->text().trimmed();
    // A file may really carry such a name; one that exists is chosen as it stands.
    if (!IsWildcard(typed) || QFileInfo::exists(QDir(directory()).absoluteFilePath(typed))) {
        QFileDialog::accept();
        return;
    }
    if (!ApplyWildcard(typed)) {
        QApplication::beep();
        return;
    }
    name->setText(typed.mid(typed.lastIndexOf(u'/') + 1));
}

bool CPaletteFileDialog::ApplyWildcard(const QString& typed) {
    const qsizetype slash = typed.lastIndexOf(u'/');
    if (slash >= 0) {
        const QString folder = QDir(directory()).absoluteFilePath(typed.left(slash + 1));
        if (!QFileInfo(folder).isDir()) return false;
        setDirectory(folder);
    }
    const QString pattern = typed.mid(slash + 1);
    const QString palettes = nameFilters().value(0);
    // The start name is the palette filter's own pattern: back to that filter.
    if (palettes.contains(QStringLiteral("(") + pattern + QStringLiteral(")"), Qt::CaseInsensitive)) {
        setNameFilters({palettes});
    } else {
        setNameFilters({palettes, pattern});
    }
    selectNameFilter(nameFilters().last());
    return true;
}

}  // namespace zendrix
