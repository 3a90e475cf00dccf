// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QMainWindow>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "art/index_edit.h"
#include "art/map_image.h"
#include "art/nearest_entry.h"
#include "model/palette.h"
#include "ui/modal_services.h"
#include "ui/preview_image.h"
#include "ui/undo_commands.h"
#include "view/index_render.h"

class QAction;
class QActionGroup;
class QLabel;
class QScrollArea;

namespace zendrix {

// The largest whole zoom from 1 to 32 at which `image` fits into `room`; 1 when none does.
int FitZoom(QSize image, QSize room);

// Where a preview opens on a screen whose free part is `available`: the wider part beside the
// editor's frame, so that the editor stays in sight, or the whole of it where neither side
// leaves a useful width.
QRect RoomBeside(QRect editor, QRect available);

// The largest size up to `wanted` of a window whose frame, `decoration` larger than the window,
// fits into `room`: the whole window, status line included, stays in sight.
QSize SizeWithin(QSize wanted, QSize room, QSize decoration);

// Shows `window` to the right of `owner`'s frame, or to its left when there is no room, no
// larger than the room there.
void ShowBeside(QWidget& window, const QWidget& owner);

// The zoom levels: 1/8, 1/4 and 1/2, then every whole zoom from 1 to 32.
double ZoomOfLevel(int level);
// The level nearest to `zoom`, kept within the levels.
int LevelOfZoom(double zoom);

// A window beside the editor that shows an indexed image through the editor's palette: a pixel
// of index i shows entry i's colour, whatever the image's own table says. A true-colour image
// shows each pixel as the entry nearest its colour (among the selected entries when there are
// several), dithered as chosen, and fully transparent pixels over a checkerboard; it is mapped
// again after every change of the entries, the part on screen first.
class CPreviewWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kMaxZoom = 32;
    static constexpr double kMinZoom = 1.0 / 8;

    // Starts at the largest whole zoom that fits the screen. Closing the window deletes it.
    CPreviewWindow(IModalServices& services, PreviewImage image, const PaletteEntries& entries,
                   QWidget* parent = nullptr);

    // Only the colour table changes; the part of the image on screen is redrawn at once. A
    // true-colour image is mapped again: the part on screen at once, the rest when the event
    // loop is next idle.
    void SetEntries(const PaletteEntries& entries);
    // A change of the palette document: with "Keep the art's look" on, entries that moved take
    // their pixels with them (and a merge's freed entries give theirs to the kept ones), so that
    // each pixel shows the colour it showed; undo and redo of such a step restore the indices
    // this image had. Then the new entries show.
    void ApplyChange(const PaletteChange& change);
    // The image's indices rewritten by `map`, and its own table replaced by `table`, as the
    // document's undo step `step`, which changed no entry. Returns whether any pixel changed; when none did, nothing is kept.
    bool MapIndices(std::uint64_t step, const PixelMap& map, std::vector<Rgba> table);
    // "Keep the art's look", on from the start.
    bool KeepsLook() const;
    void SetKeepLook(bool keep);
    // The entries a true-colour image is mapped to: the selected ones when there are several,
    // else all.
    void SetSelection(const EntrySet& selected);
    EntrySet MappedAmong() const { return m_among; }
    // How a true-colour image is mapped; ordered and error-diffused dither as art/ does them.
    void SetDither(Dither dither);
    Dither CurrentDither() const { return m_dither; }
    // Maps what is still to be mapped now, rather than when the event loop is idle.
    void FinishMapping();

    const PreviewImage& Image() const { return m_image; }
    // Canvas pixels per image pixel: 1/8, 1/4, 1/2 or a whole zoom from 1 to 32.
    double Zoom() const { return ZoomOfLevel(m_level); }
    // The level nearest to `zoom`; keeps the image point under `anchor` (viewport coordinates)
    // in place.
    void SetZoom(double zoom);
    void SetZoom(double zoom, QPoint anchor);
    // The largest level at which the whole image fits the window as it is, 1/8 at least.
    void FitInWindow();
    // How many of the 256 entries at least one pixel uses.
    int UsedEntries() const { return m_usedEntries; }
    // The widget that shows the image; its pixels are the image's magnified by Zoom().
    QWidget* Canvas() const { return m_canvas; }
    QScrollArea* ScrollArea() const { return m_scrollArea; }

    // An indexed image with its indices and the palette as its table: a PNG of the smallest
    // bit depth and table that keep every pixel, or a BMP as SaveKind says.
    void SaveImageWithPalette();
    // A true-colour image as it is mapped, with the palette as its table, in the smallest
    // indexed PNG that keeps every pixel. Fully transparent pixels take an entry that no shown
    // pixel uses, made transparent in the file; when every entry is used, they take entry 0.
    void SaveImageAsIndexedPng();
    // Shows the window to the right of `owner`'s frame, or to its left when there is no room,
    // made smaller where its frame would not fit the screen's free area.
    void ShowBeside(const QWidget& owner);

signals:
    // A click on a pixel, with the pixel's index.
    void EntryClicked(int index);
    // "Take palette from image": the image's own colour table asked for as the palette.
    void TakePaletteRequested();
    // "Match art to palette": each pixel asked to take the entry nearest to the colour it had.
    void MatchArtRequested();
    // "Make palette from image": colours chosen from a true-colour image asked for.
    void MakePaletteRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CPreviewCanvas;

    void CreateActions();
    void SetLevel(int level, QPoint anchor);
    void PaintCanvas(QPainter& painter, QRect exposed);
    // The image pixel under a canvas point, if the point is on the image.
    std::optional<QPoint> PixelAt(QPointF canvasPoint) const;
    int IndexAt(QPoint pixel) const;
    // A fully transparent pixel of a true-colour image.
    bool ShowsNothing(QPoint pixel) const;
    void ShowPointer(QPointF canvasPoint);
    void CountUsedEntries();

    // An index rewrite this image did for one undo step of the document, and whether the image
    // holds it now (it was done, or redone, and not undone).
    struct ArtStep {
        IndexEdit edit;
        bool applied = true;
    };
    void Keep(std::uint64_t step, IndexEdit edit);
    // True colour: maps to the entries again from the start: what is painted first, the rest
    // when the event loop is idle.
    void Remap();
    void MapArea(PixelRect area);
    void MapMore();
    void CopyMapped(int rowBegin, int rowEnd);
    void ShowUsedEntries();
    QString PixelText(QPoint pixel) const;

    IModalServices& m_services;
    PreviewImage m_image;
    EntryColours m_colours{};
    PaletteEntries m_entries;
    int m_usedEntries = 0;
    QLabel* m_usedLabel = nullptr;
    // True colour only.
    Dither m_dither = Dither::None;
    EntrySet m_among;
    std::unique_ptr<NearestLookup> m_lookup;
    std::unique_ptr<ImageMapper> m_mapper;
    bool m_mapped = true;
    bool m_moreQueued = false;
    QActionGroup* m_ditherGroup = nullptr;
    int m_level = LevelOfZoom(1);
    int m_wheelSteps = 0;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_canvas = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QAction* m_keepLook = nullptr;
    std::map<std::uint64_t, ArtStep> m_artSteps;
    QImage m_rendered;
};

}  // namespace zendrix
