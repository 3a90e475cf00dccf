// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/cell_drag.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "model/arrange.h"
#include "ui/dialog_palette.h"
#include "ui/palette_document.h"

namespace zendrix {

// Where a drop would land, drawn over the picture while cells are dragged: a bar in the gap for
// a move, a frame in each target cell for a swap or a copy; black and white, seen on any colour.
class CDropMarker final : public QWidget {
public:
    // The marker is a child covering the whole dialog and lets mouse events through, so presses
    // still reach the dialog and the drag filter; it stays hidden until a drag starts.
    explicit CDropMarker(CDialogPalette& dialog) : QWidget(&dialog), m_dialog(dialog) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(dialog.rect());
        hide();
    }

    const std::optional<CellDrop>& Drop() const { return m_drop; }

    void Show(const std::optional<CellDrop>& drop, int count) {
        // An unchanged drop is not repainted, but a hidden marker is shown again even for the same
        // drop, because EndDrag hides it without clearing m_drop.
        if (drop == m_drop && m_count == count && isVisible()) return;
        m_drop = drop;
        m_count = count;
        // The geometry is taken again on each show, so the marker follows a dialog that was
        // resized since the last drag.
        setGeometry(m_dialog.rect());
        show();
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A forbidden drop (nothing) leaves the marker shown but empty, while the cursor says why.
        if (!m_drop) return;
        QPainter painter(this);
        if (m_drop->kind == CellDrop::Kind::Move) {
            // Left of the entry after the gap; right of the last entry for the gap after it.
            const int gap = m_drop->at;
            // Gap 256 has no cell after it, so it is drawn from entry 255: gap 0 puts the bar at
            // cell 0's left edge minus one, gap 256 at cell 255's right edge plus one.
            const QRect cell = m_dialog.CellRect(gap < kEntryCount ? gap : kEntryCount - 1);
            const int x = gap < kEntryCount ? cell.left() - 1 : cell.right() + 1;
            // Three nested bars centred on x: 5 pixels black, 3 white, 1 black, so one colour
            // always contrasts with the cells behind.
            painter.fillRect(QRect(x - 2, cell.top() - 2, 5, cell.height() + 4), Qt::black);
            painter.fillRect(QRect(x - 1, cell.top() - 1, 3, cell.height() + 2), Qt::white);
            painter.fillRect(QRect(x, cell.top(), 1, cell.height()), Qt::black);
            return;
        }
        // Frames are clipped at entry 255: a copy of 10 cells dropped on 250 frames only 250 to
        // 255.
        for (int entry = m_drop->at; entry < std::min(m_drop->at + m_count, kEntryCount); ++entry) {
            const QRect cell = m_dialog.CellRect(entry);
            // A 2-pixel black edge on each side of the cell, then a 1-pixel white frame inside it.
            painter.fillRect(cell.adjusted(0, 0, 0, -(cell.height() - 2)), Qt::black);
            painter.fillRect(cell.adjusted(0, cell.height() - 2, 0, 0), Qt::black);
            painter.fillRect(cell.adjusted(0, 0, -(cell.width() - 2), 0), Qt::black);
            painter.fillRect(cell.adjusted(cell.width() - 2, 0, 0, 0), Qt::black);
            painter.setPen(Qt::white);
            painter.drawRect(cell.adjusted(2, 2, -3, -3));
        }
    }

private:
    CDialogPalette& m_dialog;
    std::optional<CellDrop> m_drop;
    int m_count = 0;
};

CCellDrag::CCellDrag(CDialogPalette& dialog, QObject* parent) : QObject(parent), m_dialog(dialog) {
    // The filter only takes effect once installed here; eventFilter ignores every other object.
    m_dialog.installEventFilter(this);
}

std::optional<CellDrop> CCellDrag::ShownDrop() const {
    // The marker keeps its last drop after a drag ends, so the dragging flag decides.
    if (!m_dragging || !m_marker) return std::nullopt;
    return m_marker->Drop();
}

std::optional<CellDrop> CCellDrag::DropAt(QPoint client, Qt::KeyboardModifiers modifiers) const {
    const std::optional<int> entry = m_dialog.EntryAt(client);
    if (!entry) return std::nullopt;
    const Selection& selected = m_dialog.Document().Selected();
    // Ctrl is tested before Shift, so holding both copies; a copy has no range check here.
    if (modifiers & Qt::ControlModifier) return CellDrop{CellDrop::Kind::Copy, *entry};
    if (modifiers & Qt::ShiftModifier) {
        const int count = selected.Count();
        // The swap target must fit and not overlap: with entries 10 to 12 selected, a drop on 11
        // overlaps and one on 254 runs to 256, so both are refused.
        if (*entry + count > kEntryCount || (EntryRange(*entry, *entry + count - 1) & selected.Set()).any()) {
            return std::nullopt;
        }
        return CellDrop{CellDrop::Kind::Swap, *entry};
    }
    const QRect cell = m_dialog.CellRect(*entry);
    // The right half of a cell means the gap after it: for a cell with left 100 and width 20, x =
    // 110 gives entry + 1.
    return CellDrop{CellDrop::Kind::Move, *entry + (client.x() >= cell.left() + cell.width() / 2 ? 1 : 0)};
}

void CCellDrag::Drop(const CellDrop& drop) {
    CPaletteDocument& document = m_dialog.Document();
    const PaletteEntries& entries = document.Entries();
    const Selection& selected = document.Selected();
    switch (drop.kind) {
        case CellDrop::Kind::Move: {
            // A move takes the entries and where each went; the ramps are recalculated before the
            // document takes them.
            const Arranged moved = MoveBefore(entries, selected.Set(), drop.at);
            document.Rearrange(PaletteAction::Move, WithRamps(moved.entries), moved.permutation);
            return;
        }
        case CellDrop::Kind::Swap: {
            const Arranged swapped =
                Swap(entries, selected.Set(), EntryRange(drop.at, drop.at + selected.Count() - 1));
            document.Rearrange(PaletteAction::Swap, WithRamps(swapped.entries), swapped.permutation);
            return;
        }
        case CellDrop::Kind::Copy:
            // A copy changes colours in place, so it goes through Replace with no permutation.
            document.Replace(PaletteAction::CopyColours, WithRamps(CopyColours(entries, selected.Set(), drop.at)));
            return;
    }
}

bool CCellDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_dialog) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: return OnMousePress(*static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove: return OnMouseMove(*static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease: return OnMouseRelease(*static_cast<QMouseEvent*>(event));
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // Keys are left to the dialog when no drag is running.
            if (!m_dragging) return false;
            const auto& key = *static_cast<QKeyEvent*>(event);
            if (event->type() == QEvent::KeyPress && key.key() == Qt::Key_Escape) {
                EndDrag();
                return true;
            }
            // Shift or Ctrl pressed or let go changes what the drop would do. Platforms differ
            // in whether a modifier key's own event already counts it as held.
            Qt::KeyboardModifiers modifiers = key.modifiers();
            const bool pressed = event->type() == QEvent::KeyPress;
            // The held state is set from whether this is a press or a release, so it is the same
            // on every platform.
            if (key.key() == Qt::Key_Shift) modifiers.setFlag(Qt::ShiftModifier, pressed);
            if (key.key() == Qt::Key_Control) modifiers.setFlag(Qt::ControlModifier, pressed);
            // Nothing moved, so the drop is worked out again at the last pointer position; the key
            // still goes on to the dialog.
            ShowDrop(m_lastPointer, modifiers);
            return false;
        }
        default: return false;
    }
}

bool CCellDrag::OnMousePress(const QMouseEvent& event) {
    // A second press during a drag is left to the dialog and does not restart the press.
    if (event.button() != Qt::LeftButton || m_dragging) return false;
    m_press.reset();
    const QPoint at = event.position().toPoint();
    const std::optional<int> entry = m_dialog.EntryAt(at);
    // A press with a modifier (Shift-click, Ctrl-click) never starts a drag and goes to the dialog
    // unchanged.
    if (!entry || event.modifiers() != Qt::NoModifier) return false;
    const Selection& selected = m_dialog.Document().Selected();
    // Consuming the press only for a cell inside a selection of many keeps the dialog from
    // collapsing that selection before a drag can start.
    const bool keep = selected.Many() && selected.Contains(*entry);
    m_press = Press{at, *entry, keep};
    // A press outside a selection of many selects its cell at once, as a click does.
    return keep;
}

bool CCellDrag::OnMouseMove(const QMouseEvent& event) {
    if (!m_press || !(event.buttons() & Qt::LeftButton)) return false;
    const QPoint at = event.position().toPoint();
    if (!m_dragging) {
        // Small moves below the platform's drag distance are swallowed, so the dialog does not act
        // on a press that may still become a drag.
        if ((at - m_press->at).manhattanLength() < QApplication::startDragDistance()) return true;
        m_dragging = true;
        // The marker is created once on the first drag and reused; the QPointer becomes null if
        // the dialog deletes it.
        if (!m_marker) m_marker = new CDropMarker(m_dialog);
    }
    ShowDrop(at, event.modifiers());
    return true;
}

bool CCellDrag::OnMouseRelease(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !m_press) return false;
    // Copied because EndDrag clears m_press.
    const Press press = *m_press;
    if (m_dragging) {
        // The drop is worked out from the release point and its modifiers, not taken from the
        // marker.
        const std::optional<CellDrop> drop = DropAt(event.position().toPoint(), event.modifiers());
        // The drag ends before the document changes, so the marker and cursor are cleared whatever
        // Drop does.
        EndDrag();
        if (drop) Drop(*drop);
        return true;
    }
    m_press.reset();
    // The deferred click of a press on a selection of many: released without a drag, it selects
    // that cell alone.
    if (press.clickOnRelease) m_dialog.SelectEntry(press.entry);
    // Returning false lets the dialog see the release as well.
    return false;
}

void CCellDrag::ShowDrop(QPoint client, Qt::KeyboardModifiers modifiers) {
    m_lastPointer = client;
    const std::optional<CellDrop> drop = DropAt(client, modifiers);
    m_dialog.setCursor(!drop                                        ? Qt::ForbiddenCursor
                       : drop->kind == CellDrop::Kind::Copy ? Qt::DragCopyCursor
                                                                    : Qt::DragMoveCursor);
    // Reached only while dragging, after OnMouseMove created the marker.
    m_marker->Show(drop, m_dialog.Document().Selected().Count());
}

void CCellDrag::EndDrag() {
    m_dragging = false;
    m_press.reset();
    if (m_marker) m_marker->hide();
    m_dialog.unsetCursor();
}

}  // namespace zendrix
