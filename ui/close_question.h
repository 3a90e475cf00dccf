// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace zendrix {

class CDialogPalette;
class CPaletteDocument;
class IModalServices;

// What closing the editor would lose, a line each: the palette's unsaved changes, then every
// open image whose indices were changed and not saved, oldest first. Empty when nothing would be.
QStringList LossesOnClosing(const CPaletteDocument& document);

// Before the editor closes: when something would be lost, asks Save, Discard or Cancel. Save
// writes the palette (to a file and kind asked for, as "Export palette…" asks them) and every
// unsaved image (back into its own file, or where asked when the editor cannot write its kind).
// True when the editor may close: nothing to lose, Discard, or Save that wrote everything.
bool MayCloseEditor(CDialogPalette& dialog, IModalServices& services);

}  // namespace zendrix
