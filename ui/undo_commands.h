#pragma once

#include <QUndoCommand>
#include <functional>

#include "model/palette.h"

namespace zendrix {

// The user actions that change colours or node flags, each one undo step.
enum class PaletteAction { Colour, AddNode, RemoveNode, KillNodes, Load, PasteColour, PastePalette, TakePalette };

QString ActionName(PaletteAction action);

// One step: the colours and flags before and after the action. Undo and redo put them back
// exactly as they were, with nothing recalculated.
class CPaletteChange final : public QUndoCommand {
public:
    using Restore = std::function<void(const PaletteEntries&)>;

    // Pushed once the action has already changed the palette, so the stack's first redo is
    // no change at all.
    CPaletteChange(PaletteAction action, const PaletteEntries& before, const PaletteEntries& after,
                   Restore restore);

    void undo() override;
    void redo() override;

private:
    PaletteEntries m_before;
    PaletteEntries m_after;
    Restore m_restore;
    bool m_pushed = false;
};

}  // namespace zendrix
