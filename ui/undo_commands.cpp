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
        case PaletteAction::MakePalette: return QStringLiteral("Make palette from image");
    }
    return {};
}

CPaletteChange::CPaletteChange(PaletteAction action, const PaletteEntries& before, const PaletteEntries& after,
                               const std::optional<Permutation>& moved, Restore restore)
    : QUndoCommand(ActionName(action)),
      m_action(action),
      m_before(before),
      m_after(after),
      m_moved(moved),
      m_restore(std::move(restore)) {}

void CPaletteChange::undo() {
    m_restore({m_action, ChangeCause::Undo, m_before,
               m_moved ? std::optional<Permutation>(Inverse(*m_moved)) : std::nullopt});
}

void CPaletteChange::redo() {
    if (!m_pushed) {
        m_pushed = true;
        return;
    }
    m_restore({m_action, ChangeCause::Redo, m_after, m_moved});
}

}  // namespace zendrix
