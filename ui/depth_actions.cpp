// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/depth_actions.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "ui/dialog_palette.h"
#include "ui/editor_actions.h"

namespace zendrix {

// Builds the submenu once: one checkable action per depth in kColourDepths, made exclusive by the
// action group. Each action stores its depth's bit count as data, which is how DepthAction finds
// it again.
CDepthActions::CDepthActions(CDialogPalette& dialog) : QObject(&dialog), m_dialog(dialog) {
    CPaletteDocument& document = m_dialog.Document();
    m_menu = new QMenu(QStringLiteral("Colour depth"), &m_dialog);
    auto* group = new QActionGroup(this);
    for (const ColourDepth depth : kColourDepths) {
        QAction* action = m_menu->addAction(QString::fromStdString(DepthName(depth)));
        action->setCheckable(true);
        action->setData(BitsOf(depth));
        group->addAction(action);
        // The depth is copied into each lambda, so every action always sets the one depth it was
        // made for.
        connect(action, &QAction::triggered, this, [&document, depth] { document.SetDepth(depth); });
    }
    m_menu->addSeparator();
    m_snap = m_menu->addAction(QStringLiteral("Snap palette to depth"));
    connect(m_snap, &QAction::triggered, this, [&document] {
        // The depth is read when Snap is triggered and copied into the edit, so the snap uses the
        // depth current at that moment.
        document.Edit(PaletteAction::SnapToDepth, [depth = document.Depth()](CPalette& palette) {
            SnapPalette(palette, depth);
        });
    });

    m_dialog.Actions().AddMenuSeparator();
    m_dialog.Actions().AddMenuAction(m_menu->menuAction());
    // Both signals refresh the menu: a depth change moves the check mark, and an entry change can
    // make snapping needed or not needed.
    connect(&document, &CPaletteDocument::DepthChanged, this, &CDepthActions::Update);
    connect(&document, &CPaletteDocument::Changed, this, &CDepthActions::Update);
    Update();
}

QAction* CDepthActions::DepthAction(ColourDepth depth) const {
    for (QAction* action : m_menu->actions()) {
        // The separator and Snap carry no data, so only depth actions can match. A depth without
        // an action gives nullptr, and Update dereferences that result unchecked.
        if (action->data() == BitsOf(depth)) return action;
    }
    return nullptr;
}

// The current depth checked; snapping offered while the depth leaves an entry unheld.
void CDepthActions::Update() {
    const CPaletteDocument& document = m_dialog.Document();
    DepthAction(document.Depth())->setChecked(true);
    m_snap->setEnabled(UnheldEntries(document.Entries(), document.Depth()).any());
}

}  // namespace zendrix
