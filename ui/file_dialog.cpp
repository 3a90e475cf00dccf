// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/file_dialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>

namespace zendrix {

namespace {

bool IsWildcard(const QString& name) { return name.contains(u'*') || name.contains(u'?'); }

// "Palette files (*.PAL)" holds the one pattern "*.PAL"; a bare pattern is its own.
QStringList PatternsOf(const QString& filter) {
    const qsizetype open = filter.lastIndexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    const QString patterns = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    return patterns.split(u' ', Qt::SkipEmptyParts);
}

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
    if (m_ownFilters.isEmpty()) m_ownFilters = nameFilters();
    // A filter's own pattern, as the start name "*.PAL" is: back to that filter.
    for (const QString& filter : m_ownFilters) {
        if (PatternsOf(filter).contains(pattern, Qt::CaseInsensitive)) {
            setNameFilters(m_ownFilters);
            selectNameFilter(filter);
            return true;
        }
    }
    setNameFilters(m_ownFilters + QStringList{pattern});
    selectNameFilter(pattern);
    return true;
}

}  // namespace zendrix
