// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileDialog>

#include "ui/modal_services.h"

namespace zendrix {

// The file dialog of every file command: Qt's own, set up by ConfigureFileDialog, opening in
// `folder`. As on the template's platform, a name with "*" or "?" confirmed in it filters the
// listing instead of naming a file: its folder part, if any, is opened and its last part becomes
// the filter; the dialog stays open.
class CPaletteFileDialog final : public QFileDialog {
    Q_OBJECT

public:
    CPaletteFileDialog(QWidget* owner, PathMode mode, const QString& folder);

    void accept() override;

private:
    // False when the name's folder part is no folder.
    bool ApplyWildcard(const QString& typed);

    // The filters the dialog was set up with, before any typed wildcard joined them.
    QStringList m_ownFilters;
};

}  // namespace zendrix
