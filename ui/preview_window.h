#pragma once

#include <QByteArray>
#include <QImage>
#include <QMainWindow>
#include <array>
#include <filesystem>
#include <optional>

#include "files/file_result.h"
#include "model/palette.h"
#include "ui/modal_services.h"

class QLabel;
class QScrollArea;

namespace zendrix {

// An image whose pixels are entry numbers: one byte per pixel (Format_Indexed8), with the
// colour table the file gave them.
struct IndexedImage {
    QImage indices;
    // Qt's name of the file's format ("png", "gif", "bmp", ...).
    QByteArray format;
    QString path;
};

// The image in `path` when it has a colour table and at most 8 bits per pixel; images of 1,
// 2 or 4 bits keep their indices, one per byte. On failure `indices` is null and `result`
// says why: the file could not be opened or read, Qt could not decode it (ReadError), or it
// has no colour table.
struct OpenedImage {
    IndexedImage image;
    FileResult result;
};
OpenedImage ReadIndexedImage(const std::filesystem::path& path);

// The largest whole zoom from 1 to 32 at which `image` fits into `room`; 1 when none does.
int FitZoom(QSize image, QSize room);

// Where a preview opens on a screen whose free part is `available`: the wider part beside the
// editor's frame, so that the editor stays in sight, or the whole of it where neither side
// leaves a useful width.
QRect RoomBeside(QRect editor, QRect available);

enum class ImageKind { Png, Bmp };

// What "Save image with palette…" writes: BMP only for an image that came from a BMP, saved
// under a name that ends in ".bmp"; PNG otherwise.
ImageKind SaveKind(const QByteArray& sourceFormat, const std::filesystem::path& target);

// The file's bytes: `indices` unchanged with the 256 entries' colours as the colour table. An
// entry keeps the alpha the image's own table gave it (transparency stays where it was).
QByteArray EncodeWithPalette(const QImage& indices, const PaletteEntries& entries, ImageKind kind);

// Draws `area` of the image magnified `scale` times (device pixels per image pixel, so the
// area is in device pixels) into `target`, each pixel in the colour of its entry. `target`
// is RGB32 and at least as large as `area`.
void RenderIndices(const QImage& indices, const std::array<QRgb, kEntryCount>& colours, double scale, QRect area,
                   QImage& target);

// A window beside the editor that shows an indexed image through the editor's palette: a pixel
// of index i shows entry i's colour, whatever the image's own table says.
class CPreviewWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kMaxZoom = 32;

    // Starts at the largest zoom that fits the screen. Closing the window deletes it.
    CPreviewWindow(IModalServices& services, IndexedImage image, const PaletteEntries& entries,
                   QWidget* parent = nullptr);

    // Only the colour table changes; the part of the image on screen is redrawn at once.
    void SetEntries(const PaletteEntries& entries);

    const IndexedImage& Image() const { return m_image; }
    int Zoom() const { return m_zoom; }
    // Clamped to 1..32; keeps the image point under `anchor` (viewport coordinates) in place.
    void SetZoom(int zoom);
    void SetZoom(int zoom, QPoint anchor);
    // How many of the 256 entries at least one pixel uses.
    int UsedEntries() const { return m_usedEntries; }
    // The widget that shows the image; its pixels are the image's magnified by Zoom().
    QWidget* Canvas() const { return m_canvas; }
    QScrollArea* ScrollArea() const { return m_scrollArea; }

    void SaveImageWithPalette();
    // Shows the window to the right of `owner`'s frame, or to its left when there is no room.
    void ShowBeside(const QWidget& owner);

signals:
    // A click on a pixel, with the pixel's index.
    void EntryClicked(int index);
    // "Take palette from image": the image's own colour table asked for as the palette.
    void TakePaletteRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CPreviewCanvas;

    void CreateActions();
    void PaintCanvas(QPainter& painter, QRect exposed);
    // The image pixel under a canvas point, if the point is on the image.
    std::optional<QPoint> PixelAt(QPointF canvasPoint) const;
    int IndexAt(QPoint pixel) const;
    void ShowPointer(QPointF canvasPoint);

    IModalServices& m_services;
    IndexedImage m_image;
    std::array<QRgb, kEntryCount> m_colours{};
    PaletteEntries m_entries;
    int m_usedEntries = 0;
    int m_zoom = 1;
    int m_wheelSteps = 0;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_canvas = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QImage m_rendered;
};

}  // namespace zendrix
