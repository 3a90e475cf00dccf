// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/arrange_actions.h"

#include <QAction>
#include <QMenu>
#include <vector>

#include "files/colour_list_file.h"
#include "ui/cell_drag.h"
#include "ui/dialog_palette.h"
#include "ui/editor_actions.h"
#include "ui/modal_services.h"
#include "ui/palette_document.h"

namespace zendrix {

namespace {

// The ways an arrangement needs the selection to be: some only make sense for more than one
// entry, a spread for three.
enum class Needs { One, Many, Three };

}  // namespace

// Parented to the dialog, which therefore owns it. The menu is built before the cell drag is
// created with this object as its parent.
CArrangeActions::CArrangeActions(CDialogPalette& dialog, IModalServices& services)
    : QObject(&dialog), m_dialog(dialog), m_services(services) {
    CreateMenu();
    m_drag = new CCellDrag(m_dialog, this);
}

QAction* CArrangeActions::NewAction(QMenu& menu, const QString& text, const QKeySequence& key) {
    // Each action is owned by this object. An empty key gets no shortcut.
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
    // Alt+arrow moves the selection by one entry sideways or by one grid row (kGridColumns
    // entries) up or down.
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
    // Collects the actions whose enabled state depends on how many entries are selected.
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

    // `needs` is captured by copy, so the lambda keeps its own list after CreateMenu returns. Many
    // needs more than one selected entry and Three more than two; for example, two selected
    // entries enable Reverse and the sorts but not Spread.
    const auto enable = [this, needs] {
        const int count = m_dialog.Document().Selected().Count();
        for (const auto& [action, need] : needs) {
            action->setEnabled(need == Needs::One || (need == Needs::Many && count > 1) ||
                               (need == Needs::Three && count > 2));
        }
    };
    connect(&m_dialog.Document(), &CPaletteDocument::SelectionChanged, this, enable);
    // Run once now so the actions start in the right state before any selection change.
    enable();
}

void CArrangeActions::Rearrange(PaletteAction action, const Arranged& arranged) {
    CPaletteDocument& document = m_dialog.Document();
    // The new entries go through WithRamps, and the document is given the permutation along with
    // them.
    document.Rearrange(action, WithRamps(arranged.entries), arranged.permutation);
}

void CArrangeActions::Recolour(PaletteAction action, const PaletteEntries& entries) {
    // Unlike Rearrange, no permutation is passed: the colours change and the order stays.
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
    // The last entry in the selection's Entries() list; the suggestion starts just past it.
    const int last = selected.Entries().back();
    const QString label = count == 1 ? tr("Swap entry %1 with entry:").arg(selected.Current())
                                     : tr("Swap the %1 selected entries with the %1 entries from:").arg(count);
    // The highest first index that keeps a block of `count` entries inside the palette: first +
    // count - 1 is at most kEntryCount - 1.
    const int maximum = kEntryCount - count;
    // With {10, 11} selected, 12 is suggested; if the block would run off the end, 0 is suggested
    // instead.
    const int suggested = last + 1 <= maximum ? last + 1 : 0;
    const std::optional<int> first = m_services.AskNumber(m_dialog, tr("Swap with"), label, suggested, 0, maximum);
    if (!first) return;
    const EntrySet other = EntryRange(*first, *first + count - 1);
    // A block that overlaps the selection, even by one entry, is refused with a beep rather than
    // swapped.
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

void CArrangeActions::SortByUse() {
    const std::optional<UseCounts> uses = m_dialog.Document().ArtUses();
    // Without use counts from the image, there is nothing to sort by, so it only beeps.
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
    // It beeps when no duplicate was freed, and also when the document's RemapArt returns false.
    if (merged.freed.none() || !document.RemapArt(PaletteAction::MergeDuplicates, merged.pixelMap)) {
        m_services.Beep();
    }
}

void CArrangeActions::GatherUnused() {
    const std::optional<UseCounts> uses = m_dialog.Document().ArtUses();
    // Gathering needs the image's use counts, just as SortByUse does.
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
    // The colours are listed in the order of the selection's Entries().
    for (const std::uint8_t entry : document.Selected().Entries()) colours.push_back(document.Entries().ColorOf(entry));
    const FileResult result = SaveColourListFile(target->path, target->kind, colours);
    // A failed save is shown through the modal services with the path it was meant for.
    if (result.status != FileStatus::Ok) ShowFileMessage(m_services, m_dialog, target->path, result);
}

}  // namespace zendrix
