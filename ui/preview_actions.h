// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRgb>
#include <filesystem>
#include <vector>

#include "model/palette.h"

namespace zendrix {

class CDialogPalette;
class CPreviewWindow;
class IModalServices;

// A file from outside the editor (its argument, a drop) opens a preview when it is an image:
// a PNG, GIF or BMP by the palette files' recognition, or a file of no palette kind that Qt
// reads as an image. Every other file is a palette.
bool OpensAsImage(const std::filesystem::path& path);

// The palette after taking an image's colour table as a load of the image would: entries
// 0..n - 1 take its colours with node flag 0, the rest keep theirs, the ramps are recalculated.
PaletteEntries WithImageColours(const PaletteEntries& entries, const QList<QRgb>& table);

// "Make palette from image": `colours`, darkest first (OKLab L), go into `targets` in rising
// order with node flag 0; targets left over and the other entries keep theirs; the ramps are
// recalculated.
PaletteEntries WithMadeColours(const PaletteEntries& entries, std::vector<ColorRef> colours,
                               const std::vector<std::uint8_t>& targets);

// The previews of one editor: "Preview on image…" in its context menu, images dropped on it,
// and every preview kept showing its palette, selecting on a click and giving its colour table.
// A child of the dialog, so that it lives as long as the dialog.
class CPreviewActions final : public QObject {
    Q_OBJECT

public:
    CPreviewActions(CDialogPalette& dialog, IModalServices& services);

    // An image opens a preview; anything else loads as "Load Palette" with that path would.
    void OpenFile(const std::filesystem::path& path);
    // The file given at start, opened as OpenFile opens it; an indexed image's own table is taken
    // as the palette, as if loaded. Undo goes back no further.
    void OpenStartFile(const std::filesystem::path& path);
    // A preview of the image beside the editor, or nullptr after the message that says why not.
    CPreviewWindow* OpenPreview(const std::filesystem::path& path);
    // The previews open now, oldest first.
    QList<CPreviewWindow*> Previews() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AskAndOpen();
    void TakePalette(const CPreviewWindow& preview);
    void MatchArt(CPreviewWindow& preview);
    void MakePalette(CPreviewWindow& preview);

    CDialogPalette& m_dialog;
    IModalServices& m_services;
    QList<QPointer<CPreviewWindow>> m_previews;
};

}  // namespace zendrix
