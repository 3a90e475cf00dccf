// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUndoStack>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "art/art_set.h"

#include "model/colour_depth.h"
#include "model/palette.h"
#include "model/permutation.h"
#include "model/selection.h"
#include "ui/preview_image.h"
#include "ui/undo_commands.h"

namespace zendrix {

// Where an open image came from: its file, and its format by Qt's name ("png", "gif", "bmp", ...).
struct ArtFile {
    QString path;
    QByteArray format;
};

// The palette being edited: its entries and current entry, the selection, the images open beside
// it, the undo history and the saved state of the palette and of each image. Every change goes
// through here: one undo step holds the palette's change and each image's index edit, one place
// decides what is unsaved and tells the listeners.
class CPaletteDocument final : public QObject {
    Q_OBJECT

public:
    explicit CPaletteDocument(QObject* parent = nullptr);

    // The entries, with the selection's current entry as the selected one.
    const CPalette& Palette() const { return m_palette; }
    const PaletteEntries& Entries() const { return m_palette; }
    const Selection& Selected() const { return m_selection; }

    // Each change below is one undo step and one Changed when it changed any colour or flag;
    // each returns whether it did.
    // `edit` works on a copy of the palette, with the current entry as the selected one.
    bool Edit(PaletteAction action, const std::function<void(CPalette&)>& edit);
    // Colours and flags exactly as given.
    bool Replace(PaletteAction action, const PaletteEntries& entries);
    // Entries that moved: `entries` holds them at their new places, `moved` says where each
    // went. The selection moves with them, on undo back again.
    bool Rearrange(PaletteAction action, const PaletteEntries& entries, const Permutation& moved);
    // The art's indices alone: the entries stay, and each image that keeps its look rewrites its
    // indices by `mapped` (a merge). One undo step, even where no pixel changes; none, and false,
    // when no image keeps its look.
    bool RemapArt(PaletteAction action, const PixelMap& mapped);
    // One indexed image's indices mapped by `map` and its own table replaced by `table`, the
    // entries unchanged (matching the art to the palette): one undo step, and none, and false,
    // when no pixel of it would change.
    bool MapArt(PaletteAction action, ArtId id, const PixelMap& map, std::vector<Rgba> table);

    // No undo step: undo and redo keep the selection. Returns whether it changed.
    bool Select(const Selection& selection);

    // The colour depth the palette is made for, for the run; no undo step. While it is not
    // 24-bit, each change above keeps to it where it changed colours (SnapChanges); undo and redo
    // put back exactly what was.
    ColourDepth Depth() const { return m_depth; }
    void SetDepth(ColourDepth depth);

    // The images open beside the palette, each shown in a preview.
    const ArtSet& Art() const { return m_art; }
    // An indexed image keeps its look from the start; a true-colour one is mapped among the
    // selected entries when there are several, nothing of it yet. std::bad_alloc when the
    // mapping's memory cannot be had.
    ArtId OpenImage(PreviewImage image);
    // Undo steps made before pass it over.
    void CloseImage(ArtId id);
    // The file an image came from or was last saved to.
    const ArtFile& FileOf(ArtId id) const { return m_files.at(id); }
    void SetKeepLook(ArtId id, bool keep);
    // A true-colour image's live mapping, which its preview drives; nullptr for an indexed one.
    LiveMapping* Mapping(ArtId id) { return m_art.Mapping(id); }
    // How many pixels of the open images use each entry; nothing when none is open.
    std::optional<UseCounts> ArtUses() { return m_art.Uses(); }

    QUndoStack& UndoStack() { return m_undo; }
    // Colours or flags differ from what they were at start or at the last MarkSaved.
    bool HasUnsavedChanges() const;
    void MarkSaved();
    // The open images whose indices or own table changed since they were opened or last saved,
    // oldest first.
    std::vector<ArtId> UnsavedImages() const;
    // The image is as in the file `path`, which it now belongs to.
    void MarkImageSaved(ArtId id, const QString& path);
    // What the palette holds now is where undo stops.
    void BeginHistory();
    // The memory the history's index edits hold, in bytes.
    std::size_t ArtHistoryBytes() const;

signals:
    // After every change of colours or flags, undo and redo included.
    void Changed(const zendrix::PaletteChange& change);
    // After the selection changed, with what it was.
    void SelectionChanged(const zendrix::Selection& before);
    void DepthChanged(zendrix::ColourDepth depth);
    // An image opened or closed, or saved.
    void ImagesChanged();

private:
    friend class CPaletteChange;

    bool Commit(PaletteAction action, const PaletteEntries& entries, const std::optional<Permutation>& moved);
    void Push(PaletteStep step);
    // The step's work, for its command: the first time (`again` false) the images' edit is made
    // and kept in `art`, later it is redone.
    void RedoStep(const PaletteStep& step, ArtEdit& art, bool again);
    void UndoStep(const PaletteStep& step, const ArtEdit& art);
    ArtEdit RewriteArt(const PaletteStep& step);
    void Restore(const PaletteChange& change);
    void SetSelection(const Selection& selection);

    CPalette m_palette;
    Selection m_selection;
    PaletteEntries m_savedEntries;
    ColourDepth m_depth = ColourDepth::Bits24;
    ArtSet m_art;
    std::map<ArtId, ArtFile> m_files;
    // Declared last, so that its commands go before the art they refer to.
    QUndoStack m_undo;
    std::uint64_t m_lastStep = 0;
};

}  // namespace zendrix
