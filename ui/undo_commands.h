// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUndoCommand>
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
};

// One step: the colours and flags before and after the action, and where entries went when it
// moved them. Undo and redo put them back exactly as they were, with nothing recalculated.
class CPaletteChange final : public QUndoCommand {
public:
    using Restore = std::function<void(const PaletteChange&)>;

    // Pushed once the action has already changed the palette, so the stack's first redo is
    // no change at all.
    CPaletteChange(PaletteAction action, const PaletteEntries& before, const PaletteEntries& after,
                   const std::optional<Permutation>& moved, Restore restore);

    void undo() override;
    void redo() override;

private:
    PaletteAction m_action;
    PaletteEntries m_before;
    PaletteEntries m_after;
    std::optional<Permutation> m_moved;
    Restore m_restore;
    bool m_pushed = false;
};

}  // namespace zendrix
