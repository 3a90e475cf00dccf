// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QUndoStack>
#include <functional>
#include <optional>

#include "model/palette.h"
#include "model/permutation.h"
#include "model/selection.h"
#include "ui/undo_commands.h"

namespace zendrix {

// The palette being edited: its entries and current entry, the selection, the undo history and
// the saved state. Every change goes through here: one place records the undo step, decides
// what is unsaved and tells the listeners.
class CPaletteDocument final : public QObject {
    Q_OBJECT

public:
    explicit CPaletteDocument(QObject* parent = nullptr);

    // The entries, with the selection's current entry as the selected one.
    const CPalette& Palette() const { return m_palette; }
    const PaletteEntries& Entries() const { return m_palette; }
    const Selection& Selected() const { return m_selection; }

    // Each change below is one undo step and one Changed when it changed any colour or flag;
    // each returns whether it did.
    // `edit` works on a copy of the palette, with the current entry as the selected one.
    bool Edit(PaletteAction action, const std::function<void(CPalette&)>& edit);
    // Colours and flags exactly as given.
    bool Replace(PaletteAction action, const PaletteEntries& entries);
    // Entries that moved: `entries` holds them at their new places, `moved` says where each
    // went. The selection moves with them, on undo back again.
    bool Rearrange(PaletteAction action, const PaletteEntries& entries, const Permutation& moved);

    // No undo step: undo and redo keep the selection. Returns whether it changed.
    bool Select(const Selection& selection);

    QUndoStack& UndoStack() { return m_undo; }
    // Colours or flags differ from what they were at start or at the last MarkSaved.
    bool HasUnsavedChanges() const;
    void MarkSaved();
    // What the palette holds now is where undo stops.
    void BeginHistory();

signals:
    // After every change of colours or flags, undo and redo included.
    void Changed(const zendrix::PaletteChange& change);
    // After the selection changed, with what it was.
    void SelectionChanged(const zendrix::Selection& before);

private:
    bool Commit(PaletteAction action, const PaletteEntries& entries, const std::optional<Permutation>& moved);
    void Restore(const PaletteChange& change);
    void SetSelection(const Selection& selection);

    CPalette m_palette;
    Selection m_selection;
    PaletteEntries m_savedEntries;
    QUndoStack m_undo;
};

}  // namespace zendrix
