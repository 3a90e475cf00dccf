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
    }
    return {};
}

CPaletteChange::CPaletteChange(PaletteAction action, const PaletteEntries& before, const PaletteEntries& after,
                               Restore restore)
    : QUndoCommand(ActionName(action)), m_before(before), m_after(after), m_restore(std::move(restore)) {}

void CPaletteChange::undo() { m_restore(m_before); }

void CPaletteChange::redo() {
    if (!m_pushed) {
        m_pushed = true;
        return;
    }
    m_restore(m_after);
}

}  // namespace zendrix
