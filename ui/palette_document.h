// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QUndoStack>
#include <functional>
#include <optional>

#include "model/colour_depth.h"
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
    // The art's indices alone: the entries stay, and each image that keeps its look rewrites its
    // indices by `mapped` (a merge). Always one undo step, which the images fill.
    void RemapArt(PaletteAction action, const std::array<std::uint8_t, kEntryCount>& mapped);
    // An undo step that changes no entry and that one image fills on its own (matching the art
    // to the palette); returns its number.
    std::uint64_t AddArtStep(PaletteAction action);

    // No undo step: undo and redo keep the selection. Returns whether it changed.
    bool Select(const Selection& selection);

    // The colour depth the palette is made for, for the run; no undo step. While it is not
    // 24-bit, each change above keeps to it where it changed colours (SnapChanges); undo and redo
    // put back exactly what was.
    ColourDepth Depth() const { return m_depth; }
    void SetDepth(ColourDepth depth);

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
    void DepthChanged(zendrix::ColourDepth depth);

private:
    bool Commit(PaletteAction action, const PaletteEntries& entries, const std::optional<Permutation>& moved);
    std::uint64_t Push(PaletteAction action, const PaletteEntries& entries, const std::optional<Permutation>& moved,
                       const std::optional<std::array<std::uint8_t, kEntryCount>>& mapped);
    void Restore(const PaletteChange& change);
    void SetSelection(const Selection& selection);

    CPalette m_palette;
    Selection m_selection;
    PaletteEntries m_savedEntries;
    ColourDepth m_depth = ColourDepth::Bits24;
    QUndoStack m_undo;
    std::uint64_t m_lastStep = 0;
};

}  // namespace zendrix
