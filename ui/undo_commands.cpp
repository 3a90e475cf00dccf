// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/undo_commands.h"

#include <QString>

namespace zendrix {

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
    return {};
}

CPaletteChange::CPaletteChange(PaletteAction action, const PaletteEntries& before, const PaletteEntries& after,
                               const std::optional<Permutation>& moved, std::uint64_t step, Restore restore)
    : QUndoCommand(ActionName(action)),
      m_action(action),
      m_before(before),
      m_after(after),
      m_moved(moved),
      m_step(step),
      m_restore(std::move(restore)) {}

void CPaletteChange::undo() {
    m_restore({m_action, ChangeCause::Undo, m_before,
               m_moved ? std::optional<Permutation>(Inverse(*m_moved)) : std::nullopt, std::nullopt, m_step});
}

void CPaletteChange::redo() {
    if (!m_pushed) {
        m_pushed = true;
        return;
    }
    m_restore({m_action, ChangeCause::Redo, m_after, m_moved, std::nullopt, m_step});
}

}  // namespace zendrix
