// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include "model/colour_depth.h"

class QAction;
class QMenu;

namespace zendrix {

class CDialogPalette;

// The colour depth in the editor's context menu: a "Colour depth" entry whose submenu lists
// the depths with the current one checked, and "Snap palette to depth", which gives every entry
// the nearest colour the depth holds, as one undo step. The depth holds for the run; the
// picture marks the entries it does not hold, and the cells' tooltips write colours its way.
class CDepthActions final : public QObject {
    Q_OBJECT

public:
    explicit CDepthActions(CDialogPalette& dialog);

    // The submenu, and its entries.
    QMenu* Menu() const { return m_menu; }
    QAction* DepthAction(ColourDepth depth) const;
    QAction* SnapAction() const { return m_snap; }

private:
    void Update();

    CDialogPalette& m_dialog;
    QMenu* m_menu = nullptr;
    QAction* m_snap = nullptr;
};

}  // namespace zendrix
