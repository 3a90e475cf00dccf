// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <optional>

#include "model/arrange.h"
#include "ui/undo_commands.h"

class QAction;
class QMenu;
class QMouseEvent;

namespace zendrix {

class CDialogPalette;
class CDropMarker;
class CPreviewActions;
class IModalServices;

// What a drop of dragged cells does: Move puts the selection before a gap (0..256), Swap
// exchanges it with as many entries from a cell on (Shift held), Copy writes its colours and
// flags over the entries from a cell on (Ctrl held).
struct CellDrop {
    enum class Kind { Move, Swap, Copy };
    Kind kind = Kind::Move;
    int at = 0;

    bool operator==(const CellDrop&) const = default;
};

// The operations on the selection, in the editor's context menu ("Arrange") and on its keys,
// and the cells dragged with the mouse. Each is one undo step through the document, node flags
// travelling with their colours and the ramps recalculated afterwards. A child of the dialog.
class CArrangeActions final : public QObject {
    Q_OBJECT

public:
    CArrangeActions(CDialogPalette& dialog, CPreviewActions& previews, IModalServices& services);

    // What releasing a drag at `client` with `modifiers` held would do; nothing off the cells, or
    // where a swap would run past entry 255 or overlap the selection.
    std::optional<CellDrop> DropAt(QPoint client, Qt::KeyboardModifiers modifiers) const;
    void Drop(const CellDrop& drop);
    // The drop the marker over the picture shows while cells are dragged; nothing otherwise.
    std::optional<CellDrop> ShownDrop() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* NewAction(QMenu& menu, const QString& text, const QKeySequence& key = {});
    void CreateMenu();

    void MoveBy(int step);
    void SwapWith();
    void Sort(PaletteAction action, SortKey key);
    std::optional<UseCounts> ImageUses() const;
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

    bool OnMousePress(const QMouseEvent& event);
    bool OnMouseMove(const QMouseEvent& event);
    bool OnMouseRelease(const QMouseEvent& event);
    void ShowDrop(QPoint client, Qt::KeyboardModifiers modifiers);
    void EndDrag();

    CDialogPalette& m_dialog;
    CPreviewActions& m_previews;
    IModalServices& m_services;
    QMenu* m_menu = nullptr;

    // A left press on a cell that may become a drag.
    struct Press {
        QPoint at;
        int entry = 0;
        // A plain press on a cell of a selection of many: it selects that cell alone only when
        // released without a drag, so that the selection can be dragged.
        bool clickOnRelease = false;
    };
    std::optional<Press> m_press;
    bool m_dragging = false;
    QPoint m_lastPointer;
    QPointer<CDropMarker> m_marker;
};

}  // namespace zendrix
