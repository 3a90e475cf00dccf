// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeySequence>
#include <QObject>

#include "model/arrange.h"
#include "ui/undo_commands.h"

class QAction;
class QMenu;

namespace zendrix {

class CCellDrag;
class CDialogPalette;
class IModalServices;

// The operations on the selection, in the editor's context menu ("Arrange") and on its keys,
// and the cells dragged with the mouse (CCellDrag). Each is one undo step through the document,
// node flags travelling with their colours and the ramps recalculated afterwards; the images
// open in the document that keep their look follow. A child of the dialog.
class CArrangeActions final : public QObject {
    Q_OBJECT

public:
    CArrangeActions(CDialogPalette& dialog, IModalServices& services);

    CCellDrag& CellDrag() const { return *m_drag; }

private:
    QAction* NewAction(QMenu& menu, const QString& text, const QKeySequence& key = {});
    void CreateMenu();

    void MoveBy(int step);
    void SwapWith();
    void Sort(PaletteAction action, SortKey key);
    void SortByUse();
    void Reverse();
    void Spread();
    void MergeDuplicates();
    void GatherUnused();
    void ExportSelection();

    // An operation that moved entries: the document takes the entries with the ramps
    // recalculated, and where each went.
    void Rearrange(PaletteAction action, const Arranged& arranged);
    // An operation that gave entries new colours or flags where they are.
    void Recolour(PaletteAction action, const PaletteEntries& entries);

    CDialogPalette& m_dialog;
    IModalServices& m_services;
    QMenu* m_menu = nullptr;
    CCellDrag* m_drag = nullptr;
};

}  // namespace zendrix
