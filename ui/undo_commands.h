// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUndoCommand>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "model/palette.h"
#include "model/permutation.h"

namespace zendrix {

// The user actions that change colours or node flags, each one undo step.
enum class PaletteAction {
    Colour,
    AddNode,
    RemoveNode,
    KillNodes,
    Load,
    PasteColour,
    PastePalette,
    TakePalette,
    SnapToDepth,
    // Arranging the selection.
    Move,
    Swap,
    CopyColours,
    Reverse,
    SortByLightness,
    SortByHue,
    SortBySaturation,
    SortByUse,
    Spread,
    MergeDuplicates,
    GatherUnused,
    PasteColours,
    // The art's indices alone.
    MatchArt,
    MakePalette,
};

QString ActionName(PaletteAction action);

enum class ChangeCause { Action, Undo, Redo };

// What one change did, as every listener needs it.
struct PaletteChange {
    PaletteAction action = PaletteAction::Colour;
    ChangeCause cause = ChangeCause::Action;
    // The colours and flags after the change.
    PaletteEntries entries;
    // Where each entry went (old index -> new index) when the change moved entries; on undo, the
    // way back.
    std::optional<Permutation> moved;
    // What each image index becomes when the change rewrites the art's indices without moving
    // entries (a merge); never on undo or redo, which restore what each image itself kept.
    std::optional<std::array<std::uint8_t, kEntryCount>> mapped;
    // The undo step, the same number for its action, its undo and its redo: what an image keeps
    // to undo its part of the step is found by it.
    std::uint64_t step = 0;
};

// One step: the colours and flags before and after the action, and where entries went when it
// moved them. Undo and redo put them back exactly as they were, with nothing recalculated.
class CPaletteChange final : public QUndoCommand {
public:
    using Restore = std::function<void(const PaletteChange&)>;

    // Pushed once the action has already changed the palette, so the stack's first redo is
    // no change at all.
    CPaletteChange(PaletteAction action, const PaletteEntries& before, const PaletteEntries& after,
                   const std::optional<Permutation>& moved, std::uint64_t step, Restore restore);

    void undo() override;
    void redo() override;

private:
    PaletteAction m_action;
    PaletteEntries m_before;
    PaletteEntries m_after;
    std::optional<Permutation> m_moved;
    std::uint64_t m_step;
    Restore m_restore;
    bool m_pushed = false;
};

}  // namespace zendrix
