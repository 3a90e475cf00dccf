// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <optional>

class QMouseEvent;

namespace zendrix {

class CDialogPalette;
class CDropMarker;

// What a drop of dragged cells does: Move puts the selection before a gap (0..256), Swap
// exchanges it with as many entries from a cell on (Shift held), Copy writes its colours and
// flags over the entries from a cell on (Ctrl held).
struct CellDrop {
    enum class Kind { Move, Swap, Copy };
    Kind kind = Kind::Move;
    int at = 0;

    bool operator==(const CellDrop&) const = default;
};

// The selected cells dragged with the mouse over the editor's picture, a marker showing where
// they would land; the drop is one undo step through the document, as the Arrange menu's are.
// Escape ends a drag without a drop. Installed on the dialog after the editor's own filters, so
// that it sees a press on a cell first.
class CCellDrag final : public QObject {
    Q_OBJECT

public:
    CCellDrag(CDialogPalette& dialog, QObject* parent);

    // What releasing a drag at `client` with `modifiers` held would do; nothing off the cells, or
    // where a swap would run past entry 255 or overlap the selection.
    std::optional<CellDrop> DropAt(QPoint client, Qt::KeyboardModifiers modifiers) const;
    void Drop(const CellDrop& drop);
    // The drop the marker over the picture shows while cells are dragged; nothing otherwise.
    std::optional<CellDrop> ShownDrop() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OnMousePress(const QMouseEvent& event);
    bool OnMouseMove(const QMouseEvent& event);
    bool OnMouseRelease(const QMouseEvent& event);
    void ShowDrop(QPoint client, Qt::KeyboardModifiers modifiers);
    void EndDrag();

    CDialogPalette& m_dialog;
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
