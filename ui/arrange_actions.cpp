// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/arrange_actions.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "art/index_edit.h"

#include "files/colour_list_file.h"
#include "ui/dialog_palette.h"
#include "ui/editor_actions.h"
#include "ui/modal_services.h"
#include "ui/palette_document.h"
#include "ui/preview_actions.h"
#include "ui/preview_window.h"

namespace zendrix {

// Where a drop would land, drawn over the picture while cells are dragged: a bar in the gap for
// a move, a frame in each target cell for a swap or a copy; black and white, seen on any colour.
class CDropMarker final : public QWidget {
public:
    explicit CDropMarker(CDialogPalette& dialog) : QWidget(&dialog), m_dialog(dialog) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(dialog.rect());
        hide();
    }

    const std::optional<CellDrop>& Drop() const { return m_drop; }

    void Show(const std::optional<CellDrop>& drop, int count) {
        if (drop == m_drop && m_count == count && isVisible()) return;
        m_drop = drop;
        m_count = count;
        setGeometry(m_dialog.rect());
        show();
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_drop) return;
        QPainter painter(this);
        if (m_drop->kind == CellDrop::Kind::Move) {
            // Left of the entry after the gap; right of the last entry for the gap after it.
            const int gap = m_drop->at;
            const QRect cell = m_dialog.CellRect(gap < kEntryCount ? gap : kEntryCount - 1);
            const int x = gap < kEntryCount ? cell.left() - 1 : cell.right() + 1;
            painter.fillRect(QRect(x - 2, cell.top() - 2, 5, cell.height() + 4), Qt::black);
            painter.fillRect(QRect(x - 1, cell.top() - 1, 3, cell.height() + 2), Qt::white);
            painter.fillRect(QRect(x, cell.top(), 1, cell.height()), Qt::black);
            return;
        }
        for (int entry = m_drop->at; entry < std::min(m_drop->at + m_count, kEntryCount); ++entry) {
            const QRect cell = m_dialog.CellRect(entry);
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

namespace {

// The ways an arrangement needs the selection to be: some only make sense for more than one
// entry, a spread for three.
enum class Needs { One, Many, Three };

}  // namespace

CArrangeActions::CArrangeActions(CDialogPalette& dialog, CPreviewActions& previews, IModalServices& services)
    : QObject(&dialog), m_dialog(dialog), m_previews(previews), m_services(services) {
    CreateMenu();
    // Installed after the editor's own filters, so it sees a press on a cell first.
    m_dialog.installEventFilter(this);
}

std::optional<CellDrop> CArrangeActions::ShownDrop() const {
    if (!m_dragging || !m_marker) return std::nullopt;
    return m_marker->Drop();
}

QAction* CArrangeActions::NewAction(QMenu& menu, const QString& text, const QKeySequence& key) {
    auto* action = new QAction(text, this);
    if (!key.isEmpty()) action->setShortcut(key);
    action->setShortcutVisibleInContextMenu(true);
    menu.addAction(action);
    // The dialog's own, so that its key works in the whole window.
    m_dialog.addAction(action);
    return action;
}

void CArrangeActions::CreateMenu() {
    m_menu = new QMenu(tr("Arrange"), &m_dialog);
    QMenu& menu = *m_menu;
    struct Step {
        const char* text;
        Qt::Key key;
        int step;
    };
    for (const Step& s : {Step{"Move left", Qt::Key_Left, -1}, Step{"Move right", Qt::Key_Right, 1},
                          Step{"Move up", Qt::Key_Up, -kGridColumns}, Step{"Move down", Qt::Key_Down, kGridColumns}}) {
        connect(NewAction(menu, tr(s.text), QKeySequence(Qt::ALT | s.key)), &QAction::triggered, this,
                [this, step = s.step] { MoveBy(step); });
    }
    menu.addSeparator();
    connect(NewAction(menu, tr("Swap with…")), &QAction::triggered, this, &CArrangeActions::SwapWith);
    QAction* reverse = NewAction(menu, tr("Reverse"));
    connect(reverse, &QAction::triggered, this, &CArrangeActions::Reverse);
    struct SortEntry {
        const char* text;
        PaletteAction action;
        SortKey key;
    };
    std::vector<std::pair<QAction*, Needs>> needs = {{reverse, Needs::Many}};
    for (const SortEntry& s : {SortEntry{"Sort by lightness", PaletteAction::SortByLightness, SortKey::Lightness},
                               SortEntry{"Sort by hue", PaletteAction::SortByHue, SortKey::Hue},
                               SortEntry{"Sort by saturation", PaletteAction::SortBySaturation, SortKey::Saturation}}) {
        QAction* sort = NewAction(menu, tr(s.text));
        connect(sort, &QAction::triggered, this, [this, action = s.action, key = s.key] { Sort(action, key); });
        needs.emplace_back(sort, Needs::Many);
    }
    QAction* byUse = NewAction(menu, tr("Sort by use in image"));
    connect(byUse, &QAction::triggered, this, &CArrangeActions::SortByUse);
    needs.emplace_back(byUse, Needs::Many);
    menu.addSeparator();
    QAction* spread = NewAction(menu, tr("Spread"));
    connect(spread, &QAction::triggered, this, &CArrangeActions::Spread);
    needs.emplace_back(spread, Needs::Three);
    QAction* merge = NewAction(menu, tr("Merge duplicates"));
    connect(merge, &QAction::triggered, this, &CArrangeActions::MergeDuplicates);
    needs.emplace_back(merge, Needs::Many);
    QAction* gather = NewAction(menu, tr("Gather unused"));
    connect(gather, &QAction::triggered, this, &CArrangeActions::GatherUnused);
    needs.emplace_back(gather, Needs::Many);

    CEditorActions& editor = m_dialog.Actions();
    editor.AddMenuSeparator();
    editor.AddMenuAction(m_menu->menuAction());
    auto* exportSelection = new QAction(tr("Export selection…"), this);
    connect(exportSelection, &QAction::triggered, this, &CArrangeActions::ExportSelection);
    editor.AddMenuAction(exportSelection);

    const auto enable = [this, needs] {
        const int count = m_dialog.Document().Selected().Count();
        for (const auto& [action, need] : needs) {
            action->setEnabled(need == Needs::One || (need == Needs::Many && count > 1) ||
                               (need == Needs::Three && count > 2));
        }
    };
    connect(&m_dialog.Document(), &CPaletteDocument::SelectionChanged, this, enable);
    enable();
}

void CArrangeActions::Rearrange(PaletteAction action, const Arranged& arranged) {
    CPaletteDocument& document = m_dialog.Document();
    document.Rearrange(action, WithRamps(arranged.entries), arranged.permutation);
}

void CArrangeActions::Recolour(PaletteAction action, const PaletteEntries& entries) {
    m_dialog.Document().Replace(action, WithRamps(entries));
}

void CArrangeActions::MoveBy(int step) {
    const CPaletteDocument& document = m_dialog.Document();
    Rearrange(PaletteAction::Move, zendrix::MoveBy(document.Entries(), document.Selected().Set(), step));
}

void CArrangeActions::SwapWith() {
    const CPaletteDocument& document = m_dialog.Document();
    const Selection& selected = document.Selected();
    const int count = selected.Count();
    const int last = selected.Entries().back();
    const QString label = count == 1 ? tr("Swap entry %1 with entry:").arg(selected.Current())
                                     : tr("Swap the %1 selected entries with the %1 entries from:").arg(count);
    const int maximum = kEntryCount - count;
    const int suggested = last + 1 <= maximum ? last + 1 : 0;
    const std::optional<int> first = m_services.AskNumber(m_dialog, tr("Swap with"), label, suggested, 0, maximum);
    if (!first) return;
    const EntrySet other = EntryRange(*first, *first + count - 1);
    if ((other & selected.Set()).any()) {
        m_services.Beep();
        return;
    }
    Rearrange(PaletteAction::Swap, zendrix::Swap(document.Entries(), selected.Set(), other));
}

void CArrangeActions::Sort(PaletteAction action, SortKey key) {
    const CPaletteDocument& document = m_dialog.Document();
    Rearrange(action, zendrix::Sort(document.Entries(), document.Selected().Set(), key));
}

// The uses of every image open in a preview, added up; nothing without a preview.
std::optional<UseCounts> CArrangeActions::ImageUses() const {
    const QList<CPreviewWindow*> previews = m_previews.Previews();
    if (previews.isEmpty()) return std::nullopt;
    UseCounts total{};
    for (const CPreviewWindow* preview : previews) {
        const UseCounts uses = CountUses(preview->Image().indexed);
        for (std::size_t i = 0; i < total.size(); ++i) total[i] += uses[i];
    }
    return total;
}

void CArrangeActions::SortByUse() {
    const std::optional<UseCounts> uses = ImageUses();
    if (!uses) {
        m_services.Beep();
        return;
    }
    const CPaletteDocument& document = m_dialog.Document();
    Rearrange(PaletteAction::SortByUse, zendrix::SortByUse(document.Entries(), document.Selected().Set(), *uses));
}

void CArrangeActions::Reverse() {
    const CPaletteDocument& document = m_dialog.Document();
    Rearrange(PaletteAction::Reverse, zendrix::Reverse(document.Entries(), document.Selected().Set()));
}

void CArrangeActions::Spread() {
    const CPaletteDocument& document = m_dialog.Document();
    Recolour(PaletteAction::Spread, zendrix::Spread(document.Entries(), document.Selected().Set()));
}

// The entries stay; only the indices of the images that keep their look change.
void CArrangeActions::MergeDuplicates() {
    CPaletteDocument& document = m_dialog.Document();
    const Merged merged = zendrix::MergeDuplicates(document.Entries(), document.Selected().Set());
    const QList<CPreviewWindow*> previews = m_previews.Previews();
    const bool keeping = std::any_of(previews.begin(), previews.end(),
                                     [](const CPreviewWindow* preview) { return preview->KeepsLook(); });
    if (merged.freed.none() || !keeping) {
        m_services.Beep();
        return;
    }
    document.RemapArt(PaletteAction::MergeDuplicates, merged.pixelMap);
}

void CArrangeActions::GatherUnused() {
    const std::optional<UseCounts> uses = ImageUses();
    if (!uses) {
        m_services.Beep();
        return;
    }
    const CPaletteDocument& document = m_dialog.Document();
    Rearrange(PaletteAction::GatherUnused, zendrix::GatherUnused(document.Entries(), document.Selected().Set(), *uses));
}

void CArrangeActions::ExportSelection() {
    const std::optional<ExportTarget> target = m_services.AskExportSelectionTarget(m_dialog);
    if (!target) return;
    const CPaletteDocument& document = m_dialog.Document();
    std::vector<ColorRef> colours;
    for (const std::uint8_t entry : document.Selected().Entries()) colours.push_back(document.Entries().ColorOf(entry));
    const FileResult result = SaveColourListFile(target->path, target->kind, colours);
    if (result.status != FileStatus::Ok) ShowFileMessage(m_services, m_dialog, target->path, result);
}

std::optional<CellDrop> CArrangeActions::DropAt(QPoint client, Qt::KeyboardModifiers modifiers) const {
    const std::optional<int> entry = m_dialog.EntryAt(client);
    if (!entry) return std::nullopt;
    const Selection& selected = m_dialog.Document().Selected();
    if (modifiers & Qt::ControlModifier) return CellDrop{CellDrop::Kind::Copy, *entry};
    if (modifiers & Qt::ShiftModifier) {
        const int count = selected.Count();
        if (*entry + count > kEntryCount || (EntryRange(*entry, *entry + count - 1) & selected.Set()).any()) {
            return std::nullopt;
        }
        return CellDrop{CellDrop::Kind::Swap, *entry};
    }
    const QRect cell = m_dialog.CellRect(*entry);
    return CellDrop{CellDrop::Kind::Move, *entry + (client.x() >= cell.left() + cell.width() / 2 ? 1 : 0)};
}

void CArrangeActions::Drop(const CellDrop& drop) {
    const CPaletteDocument& document = m_dialog.Document();
    const PaletteEntries& entries = document.Entries();
    const Selection& selected = document.Selected();
    switch (drop.kind) {
        case CellDrop::Kind::Move:
            Rearrange(PaletteAction::Move, MoveBefore(entries, selected.Set(), drop.at));
            return;
        case CellDrop::Kind::Swap:
            Rearrange(PaletteAction::Swap,
                      zendrix::Swap(entries, selected.Set(), EntryRange(drop.at, drop.at + selected.Count() - 1)));
            return;
        case CellDrop::Kind::Copy:
            Recolour(PaletteAction::CopyColours, CopyColours(entries, selected.Set(), drop.at));
            return;
    }
}

bool CArrangeActions::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_dialog) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: return OnMousePress(*static_cast<QMouseEvent*>(event));
        case QEvent::MouseMove: return OnMouseMove(*static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease: return OnMouseRelease(*static_cast<QMouseEvent*>(event));
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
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
            if (key.key() == Qt::Key_Shift) modifiers.setFlag(Qt::ShiftModifier, pressed);
            if (key.key() == Qt::Key_Control) modifiers.setFlag(Qt::ControlModifier, pressed);
            ShowDrop(m_lastPointer, modifiers);
            return false;
        }
        default: return false;
    }
}

bool CArrangeActions::OnMousePress(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || m_dragging) return false;
    m_press.reset();
    const QPoint at = event.position().toPoint();
    const std::optional<int> entry = m_dialog.EntryAt(at);
    if (!entry || event.modifiers() != Qt::NoModifier) return false;
    const Selection& selected = m_dialog.Document().Selected();
    const bool keep = selected.Many() && selected.Contains(*entry);
    m_press = Press{at, *entry, keep};
    // A press outside a selection of many selects its cell at once, as a click does.
    return keep;
}

bool CArrangeActions::OnMouseMove(const QMouseEvent& event) {
    if (!m_press || !(event.buttons() & Qt::LeftButton)) return false;
    const QPoint at = event.position().toPoint();
    if (!m_dragging) {
        if ((at - m_press->at).manhattanLength() < QApplication::startDragDistance()) return true;
        m_dragging = true;
        if (!m_marker) m_marker = new CDropMarker(m_dialog);
    }
    ShowDrop(at, event.modifiers());
    return true;
}

bool CArrangeActions::OnMouseRelease(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !m_press) return false;
    const Press press = *m_press;
    if (m_dragging) {
        const std::optional<CellDrop> drop = DropAt(event.position().toPoint(), event.modifiers());
        EndDrag();
        if (drop) Drop(*drop);
        return true;
    }
    m_press.reset();
    if (press.clickOnRelease) m_dialog.SelectEntry(press.entry);
    return false;
}

void CArrangeActions::ShowDrop(QPoint client, Qt::KeyboardModifiers modifiers) {
    m_lastPointer = client;
    const std::optional<CellDrop> drop = DropAt(client, modifiers);
    m_dialog.setCursor(!drop                                        ? Qt::ForbiddenCursor
                       : drop->kind == CellDrop::Kind::Copy ? Qt::DragCopyCursor
                                                                    : Qt::DragMoveCursor);
    m_marker->Show(drop, m_dialog.Document().Selected().Count());
}

void CArrangeActions::EndDrag() {
    m_dragging = false;
    m_press.reset();
    if (m_marker) m_marker->hide();
    m_dialog.unsetCursor();
}

}  // namespace zendrix
