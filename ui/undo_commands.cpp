// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/undo_commands.h"

#include <QString>
#include <utility>

#include "ui/palette_document.h"

namespace zendrix {

// The returned text becomes the command's undo-stack label, through the constructor below.
QString ActionName(PaletteAction action) {
    switch (action) {
        case PaletteAction::Colour: return QStringLiteral("Colour");
        case PaletteAction::AddNode: return QStringLiteral("Add node");
        case PaletteAction::RemoveNode: return QStringLiteral("Remove node");
        case PaletteAction::KillNodes: return QStringLiteral("Kill nodes");
        case PaletteAction::Load: return QStringLiteral("Load palette");
        case PaletteAction::PasteColour: return QStringLiteral("Paste colour");
        case PaletteAction::PastePalette: return QStringLiteral("Paste palette");
        case PaletteAction::TakePalette: return QStringLiteral("Take palette from image");
        case PaletteAction::SnapToDepth: return QStringLiteral("Snap palette to depth");
        case PaletteAction::Move: return QStringLiteral("Move entries");
        case PaletteAction::Swap: return QStringLiteral("Swap entries");
        case PaletteAction::CopyColours: return QStringLiteral("Copy colours");
        case PaletteAction::Reverse: return QStringLiteral("Reverse");
        case PaletteAction::SortByLightness: return QStringLiteral("Sort by lightness");
        case PaletteAction::SortByHue: return QStringLiteral("Sort by hue");
        case PaletteAction::SortBySaturation: return QStringLiteral("Sort by saturation");
        case PaletteAction::SortByUse: return QStringLiteral("Sort by use");
        case PaletteAction::Spread: return QStringLiteral("Spread");
        case PaletteAction::MergeDuplicates: return QStringLiteral("Merge duplicates");
        case PaletteAction::GatherUnused: return QStringLiteral("Gather unused");
        case PaletteAction::PasteColours: return QStringLiteral("Paste colours");
        case PaletteAction::MatchArt: return QStringLiteral("Match art to palette");
        case PaletteAction::MakePalette: return QStringLiteral("Make palette from image");
    }
    // Reached only for a value that matches none of the listed enumerators, since each one has a
    // case.
    return {};
}

CPaletteChange::CPaletteChange(CPaletteDocument& document, PaletteStep step)
    : QUndoCommand(ActionName(step.action)), m_document(document), m_step(std::move(step)) {}

// std::exchange passes the old m_done and sets it to true. It is false on the first redo (the one
// pushing onto a QUndoStack runs), so the document builds the image edit into m_art. On later
// redos it is true, so the recorded edit is replayed.
void CPaletteChange::redo() { m_document.RedoStep(m_step, m_art, std::exchange(m_done, true)); }

// The same m_art that the first redo filled is handed back, so the images are restored from what
// was recorded.
void CPaletteChange::undo() { m_document.UndoStep(m_step, m_art); }

}  // namespace zendrix
