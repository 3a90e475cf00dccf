// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <bitset>
#include <cstdint>
#include <optional>

#include "art/art_set.h"
#include "art/map_image.h"
#include "model/palette.h"
#include "ui/modal_services.h"
#include "ui/palette_document.h"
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

// What a preview shows: the image's indices (a true-colour image's as mapped so far), a
// true-colour image's colours, and its file.
struct ShownArt {
    const IndexedImage& indexed;
    const RgbaImage& colours;
    const ArtFile& file;
    bool trueColour = false;

    bool IsTrueColour() const { return trueColour; }
};

// A window beside the editor that shows an image of the document through its palette: a pixel
// of index i shows entry i's colour, whatever the image's own table says, except that an entry
// the table makes fully transparent shows the checkerboard. A true-colour image shows each pixel
// as the entry nearest its colour (among the selected entries when there are several), dithered
// as chosen, and fully transparent pixels over the checkerboard; after every change the part on
// screen is mapped at once, the rest when the event loop is idle. The image, its edits and
// whether it is saved are the document's: the window only shows it.
class CPreviewWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kMaxZoom = 32;
    static constexpr double kMinZoom = 1.0 / 8;

    // Shows the document's image `id`, mapped to the end when it is true colour, at the largest
    // whole zoom that fits the screen. Closing the window deletes it, and closes the image in
    // the document.
    CPreviewWindow(IModalServices& services, CPaletteDocument& document, ArtId id, QWidget* parent = nullptr);
    ~CPreviewWindow() override;

    ArtId Art() const { return m_id; }
    ShownArt Image() const;
    // "Keep the art's look", on from the start: arranging takes the pixels along with their
    // entries, so that each pixel shows the colour it showed.
    bool KeepsLook() const;
    void SetKeepLook(bool keep);
    // The entries a true-colour image is mapped to: the selected ones when there are several,
    // else all.
    EntrySet MappedAmong() const;
    // How a true-colour image is mapped; ordered and error-diffused dither as art/ does them.
    void SetDither(Dither dither);
    Dither CurrentDither() const;
    // Maps what is still to be mapped now, rather than when the event loop is idle.
    void FinishMapping();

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

    // Asks where, then saves an indexed image with the palette as its table (SaveArtWithPalette).
    void SaveImageWithPalette();
    // Asks where, then saves a true-colour image as it is mapped (SaveMappedArt).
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
    // Indices remapped and not saved: the unsaved question first.
    void closeEvent(QCloseEvent* event) override;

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

    // A change of the document's palette or art, or of the selection.
    void OnChanged(const PaletteChange& change);
    void OnSelectionChanged();
    // True colour: what shows mapped now, the rest queued for when the event loop is idle.
    void MapShown();
    void MapMore();
    // The image pixels the viewport shows.
    PixelRect ShownPixels() const;
    void ShowUsedEntries();
    QString PixelText(QPoint pixel) const;

    IModalServices& m_services;
    // Guarded: the document may go first when both go with their owner.
    QPointer<CPaletteDocument> m_document;
    ArtId m_id;
    EntryColours m_colours{};
    // The entries the image's own table makes fully transparent.
    std::bitset<kEntryCount> m_clear;
    int m_usedEntries = 0;
    QLabel* m_usedLabel = nullptr;
    bool m_moreQueued = false;
    QActionGroup* m_ditherGroup = nullptr;
    int m_level = LevelOfZoom(1);
    int m_wheelSteps = 0;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_canvas = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QAction* m_keepLook = nullptr;
    QImage m_rendered;
};

}  // namespace zendrix
