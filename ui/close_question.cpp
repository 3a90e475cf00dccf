// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/close_question.h"

#include "ui/art_saving.h"
#include "ui/dialog_palette.h"
#include "ui/modal_services.h"
#include "ui/palette_document.h"

namespace zendrix {

QStringList LossesOnClosing(const CPaletteDocument& document) {
    QStringList losses;
    // The palette's line comes first, then one line per image in the order UnsavedImages gives.
    if (document.HasUnsavedChanges()) losses << QStringLiteral("The palette has unsaved changes.");
    for (const ArtId id : document.UnsavedImages()) losses << UnsavedArtLine(document.FileOf(id));
    return losses;
}

bool MayCloseEditor(CDialogPalette& dialog, IModalServices& services) {
    const QStringList losses = LossesOnClosing(dialog.Document());
    // Nothing would be lost, so the editor closes without asking.
    if (losses.isEmpty()) return true;
    switch (services.AskSaveChanges(dialog, losses)) {
        case SaveAnswer::Discard: return true;
        case SaveAnswer::Cancel: return false;
        case SaveAnswer::Save: break;
    }
    CPaletteDocument& document = dialog.Document();
    // The palette is saved before any image; cancelling the export question or a failed write
    // stops the close with nothing else written.
    if (document.HasUnsavedChanges()) {
        const std::optional<ExportTarget> target = services.AskExportTarget(dialog);
        if (!target || !dialog.SaveToPath(target->path, target->kind)) return false;
    }
    for (const ArtId id : document.UnsavedImages()) {
        // The first image that is cancelled or fails stops the close; images saved before it stay
        // saved.
        if (!SaveArtBeforeClosing(document, id, services, dialog)) return false;
    }
    return true;
}

}  // namespace zendrix
