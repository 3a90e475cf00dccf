#include "ui/preview_window.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "files/file_stream.h"
#include "files/gif_image.h"
#include "files/image_colour_table.h"
#include "files/memory_stream.h"
#include "files/safe_save.h"

namespace zendrix {

namespace {

// A compressed image this large is no sprite sheet: refused before it is read.
constexpr std::uint64_t kMaxImageFileSize = std::uint64_t{1} << 30;

OpenedImage Failed(const std::filesystem::path& path, FileResult result) {
    return {{QImage(), QByteArray(), QFile::decodeName(path.c_str())}, result};
}

OpenedImage ReadGif(std::vector<std::uint8_t> bytes, const std::filesystem::path& path) {
    MemoryStream stream(std::move(bytes));
    // The same limit as Qt's readers: bytes of image, one per pixel here.
    const int limitMiB = QImageReader::allocationLimit();
    const std::uint64_t maxPixels = limitMiB > 0 ? std::uint64_t(limitMiB) << 20 : std::uint64_t(1) << 40;
    GifImage gif;
    try {
        if (ReadGifImage(stream, maxPixels, gif) == ImageTable::Missing) return Failed(path, {FileStatus::NoColourTable});
    } catch (const FileError&) {
        return Failed(path, {FileStatus::ReadError});
    }
    QImage image(gif.width, gif.height, QImage::Format_Indexed8);
    if (image.isNull()) return Failed(path, {FileStatus::ReadError});
    for (int y = 0; y < gif.height; ++y) {
        std::memcpy(image.scanLine(y), gif.indices.data() + std::size_t(y) * std::size_t(gif.width),
                    static_cast<std::size_t>(gif.width));
    }
    QList<QRgb> table;
    for (std::size_t i = 0; i < gif.table.size(); ++i) {
        const ColorRef c = gif.table[i];
        table.push_back(qRgba(RedOf(c), GreenOf(c), BlueOf(c), int(i) == gif.transparent ? 0 : 255));
    }
    image.setColorTable(table);
    return {{image, QByteArrayLiteral("gif"), QFile::decodeName(path.c_str())}, {}};
}

int CountUsedEntries(const QImage& indices) {
    // Four tables, one per pixel of a group of four: several times faster than one on this
    // whole-image pass, which opening a large image would otherwise feel.
    std::array<std::array<std::uint8_t, kEntryCount>, 4> used{};
    const int width = indices.width();
    for (int y = 0; y < indices.height(); ++y) {
        const uchar* row = indices.constScanLine(y);
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            used[0][row[x]] = 1;
            used[1][row[x + 1]] = 1;
            used[2][row[x + 2]] = 1;
            used[3][row[x + 3]] = 1;
        }
        for (; x < width; ++x) used[0][row[x]] = 1;
    }
    int count = 0;
    for (std::size_t i = 0; i < kEntryCount; ++i) count += used[0][i] | used[1][i] | used[2][i] | used[3][i];
    return count;
}

std::array<QRgb, kEntryCount> ColoursOf(const PaletteEntries& entries) {
    std::array<QRgb, kEntryCount> colours;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = qRgb(entries.m_red[i], entries.m_green[i], entries.m_blue[i]);
    }
    return colours;
}

// Qt reads a 1-bit BMP whose first colour is the darker one with both colours and all bits
// swapped. `head` is the file's start; undoes the swap by Qt's own rule and offsets.
void KeepStoredBmpIndices(const QByteArray& head, QImage& mono) {
    const auto byte = [&](qsizetype at) { return at < head.size() ? static_cast<uchar>(head[at]) : uchar{0}; };
    const std::uint32_t headerSize = byte(14) | (byte(15) << 8) | (byte(16) << 16) | (std::uint32_t{byte(17)} << 24);
    const qsizetype table = 14 + (headerSize >= 108 ? 40 : headerSize);
    const qsizetype stride = headerSize == 12 ? 3 : 4;
    const auto grey = [&](qsizetype at) { return qGray(byte(at + 2), byte(at + 1), byte(at)); };
    if (mono.colorCount() != 2 || headerSize > 124 || table + 2 * stride > head.size()) return;
    if (grey(table) >= grey(table + stride)) return;
    mono.invertPixels();
    mono.setColorTable({mono.color(1), mono.color(0)});
}

}  // namespace

OpenedImage ReadIndexedImage(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    if (const FileResult read = ReadFileContents(path, bytes, kMaxImageFileSize); read.status != FileStatus::Ok) {
        return Failed(path, read);
    }
    // Qt decodes a GIF to colours and loses its indices.
    if (HasGifSignature(bytes)) return ReadGif(std::move(bytes), path);

    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QByteArray format = reader.format();
    QImage image = reader.read();
    if (image.isNull()) return Failed(path, {FileStatus::ReadError});
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB) {
        if (format == "bmp") KeepStoredBmpIndices(data, image);
        image = image.convertToFormat(QImage::Format_Indexed8);
    }
    if (image.format() != QImage::Format_Indexed8 || image.colorCount() == 0) {
        return Failed(path, {FileStatus::NoColourTable});
    }
    return {{image, format, QFile::decodeName(path.c_str())}, {}};
}

QRect RoomBeside(QRect editor, QRect available) {
    constexpr int kUsefulWidth = 200;
    const QRect right = QRect(QPoint(editor.right() + 1, available.top()), available.bottomRight()) & available;
    const QRect left = QRect(available.topLeft(), QPoint(editor.left() - 1, available.bottom())) & available;
    const QRect wider = right.width() >= left.width() ? right : left;
    return wider.width() >= kUsefulWidth ? wider : available;
}

int FitZoom(QSize image, QSize room) {
    int zoom = 1;
    while (zoom < CPreviewWindow::kMaxZoom && image.width() * (zoom + 1) <= room.width() &&
           image.height() * (zoom + 1) <= room.height()) {
        ++zoom;
    }
    return zoom;
}

ImageKind SaveKind(const QByteArray& sourceFormat, const std::filesystem::path& target) {
    const QString suffix = QFileInfo(QFile::decodeName(target.c_str())).suffix();
    return sourceFormat == "bmp" && suffix.compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0 ? ImageKind::Bmp
                                                                                                   : ImageKind::Png;
}

QByteArray EncodeWithPalette(const QImage& indices, const PaletteEntries& entries, ImageKind kind) {
    const QList<QRgb> own = indices.colorTable();
    QList<QRgb> table;
    for (int i = 0; i < kEntryCount; ++i) {
        const auto e = static_cast<std::size_t>(i);
        table.push_back(
            qRgba(entries.m_red[e], entries.m_green[e], entries.m_blue[e], i < own.size() ? qAlpha(own[i]) : 255));
    }
    // Qt writes an image whose table holds only greys as a grey image, without the table.
    // An entry past the 256 it writes keeps the table.
    if (kind == ImageKind::Png) table.push_back(qRgb(255, 0, 0));
    QImage image = indices;
    image.setColorTable(table);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, kind == ImageKind::Png ? QByteArrayLiteral("png") : QByteArrayLiteral("bmp"));
    if (!writer.write(image)) return {};
    return bytes;
}

void RenderIndices(const QImage& indices, const std::array<QRgb, kEntryCount>& colours, double scale, QRect area,
                   QImage& target) {
    const int lastColumn = indices.width() - 1;
    const int lastRow = indices.height() - 1;
    std::vector<int> columns(static_cast<std::size_t>(area.width()));
    for (int dx = 0; dx < area.width(); ++dx) {
        columns[static_cast<std::size_t>(dx)] = std::min(static_cast<int>((area.left() + dx) / scale), lastColumn);
    }
    int previousRow = -1;
    for (int dy = 0; dy < area.height(); ++dy) {
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(dy));
        const int row = std::min(static_cast<int>((area.top() + dy) / scale), lastRow);
        if (row == previousRow) {
            std::memcpy(out, target.constScanLine(dy - 1), static_cast<std::size_t>(area.width()) * sizeof(QRgb));
            continue;
        }
        const uchar* in = indices.constScanLine(row);
        for (int dx = 0; dx < area.width(); ++dx) out[dx] = colours[in[columns[static_cast<std::size_t>(dx)]]];
        previousRow = row;
    }
}

// Shows the image at the window's zoom; sized to the magnified image, so every pixel of it
// is the image's.
class CPreviewCanvas final : public QWidget {
public:
    explicit CPreviewCanvas(CPreviewWindow& window) : m_window(window) {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        m_window.PaintCanvas(painter, event->rect());
    }
    void mouseMoveEvent(QMouseEvent* event) override { m_window.ShowPointer(event->position()); }
    void leaveEvent(QEvent*) override { m_window.statusBar()->clearMessage(); }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        if (const std::optional<QPoint> pixel = m_window.PixelAt(event->position())) {
            emit m_window.EntryClicked(m_window.IndexAt(*pixel));
        }
    }

private:
    CPreviewWindow& m_window;
};

CPreviewWindow::CPreviewWindow(IModalServices& services, IndexedImage image, const PaletteEntries& entries,
                               QWidget* parent)
    : QMainWindow(parent),
      m_services(services),
      m_image(std::move(image)),
      m_colours(ColoursOf(entries)),
      m_entries(entries),
      m_usedEntries(CountUsedEntries(m_image.indices)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("%1 - Preview").arg(QFileInfo(m_image.path).fileName()));

    m_canvas = new CPreviewCanvas(*this);
    m_scrollArea = new QScrollArea;
    m_scrollArea->setBackgroundRole(QPalette::Dark);
    m_scrollArea->setAlignment(Qt::AlignCenter);
    m_scrollArea->setWidget(m_canvas);
    m_scrollArea->viewport()->installEventFilter(this);
    setCentralWidget(m_scrollArea);

    m_zoomLabel = new QLabel;
    statusBar()->addPermanentWidget(m_zoomLabel);
    statusBar()->addPermanentWidget(new QLabel(tr("%1 of 256 entries used").arg(m_usedEntries)));
    CreateActions();

    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect screenRoom = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize available =
        (parent != nullptr ? RoomBeside(parent->frameGeometry(), screenRoom) : screenRoom).size();
    // The window's own title bar is the window manager's; the style's is a fair guess of it.
    const QSize room = available - QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const int frame = 2 * m_scrollArea->frameWidth();
    const QSize chrome(frame, menuBar()->sizeHint().height() + statusBar()->sizeHint().height() + frame);
    m_zoom = FitZoom(m_image.indices.size(), room - chrome);
    m_canvas->resize(m_image.indices.size() * m_zoom);
    m_zoomLabel->setText(tr("Zoom %1×").arg(m_zoom));
    resize((m_canvas->size() + chrome).boundedTo(room));
}

void CPreviewWindow::CreateActions() {
    QMenu* imageMenu = menuBar()->addMenu(tr("&Image"));
    imageMenu->addAction(tr("Take palette from image"), this, &CPreviewWindow::TakePaletteRequested);
    QAction* save = imageMenu->addAction(tr("Save image with palette…"), this, &CPreviewWindow::SaveImageWithPalette);
    save->setShortcut(QKeySequence::Save);
    imageMenu->addSeparator();
    QAction* close = imageMenu->addAction(tr("Close"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);

    QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
    QAction* zoomIn = viewMenu->addAction(tr("Zoom in"), this, [this] { SetZoom(m_zoom + 1); });
    // Ctrl+= as well: "+" needs Shift on many keyboards.
    zoomIn->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    QAction* zoomOut = viewMenu->addAction(tr("Zoom out"), this, [this] { SetZoom(m_zoom - 1); });
    zoomOut->setShortcut(QKeySequence::ZoomOut);
}

void CPreviewWindow::SetEntries(const PaletteEntries& entries) {
    m_entries = entries;
    m_colours = ColoursOf(entries);
    m_canvas->repaint();
}

void CPreviewWindow::SetZoom(int zoom) { SetZoom(zoom, m_scrollArea->viewport()->rect().center()); }

void CPreviewWindow::SetZoom(int zoom, QPoint anchor) {
    zoom = std::clamp(zoom, 1, kMaxZoom);
    if (zoom == m_zoom) return;
    const QPointF imagePoint = QPointF(anchor - m_canvas->pos()) / m_zoom;
    m_zoom = zoom;
    m_canvas->resize(m_image.indices.size() * m_zoom);
    m_zoomLabel->setText(tr("Zoom %1×").arg(m_zoom));
    m_scrollArea->horizontalScrollBar()->setValue(static_cast<int>(std::lround(imagePoint.x() * m_zoom)) - anchor.x());
    m_scrollArea->verticalScrollBar()->setValue(static_cast<int>(std::lround(imagePoint.y() * m_zoom)) - anchor.y());
}

bool CPreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scrollArea->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // A touchpad sends small steps; 120 of them make one notch of a wheel.
            m_wheelSteps += wheel->angleDelta().y();
            const int notches = m_wheelSteps / QWheelEvent::DefaultDeltasPerStep;
            m_wheelSteps %= QWheelEvent::DefaultDeltasPerStep;
            if (notches != 0) SetZoom(m_zoom + notches, wheel->position().toPoint());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CPreviewWindow::PaintCanvas(QPainter& painter, QRect exposed) {
    const double ratio = m_canvas->devicePixelRatioF();
    const double scale = m_zoom * ratio;
    const QRect image(0, 0, static_cast<int>(std::ceil(m_image.indices.width() * scale)),
                      static_cast<int>(std::ceil(m_image.indices.height() * scale)));
    const QRect device = QRect(QPoint(static_cast<int>(std::floor(exposed.left() * ratio)),
                                      static_cast<int>(std::floor(exposed.top() * ratio))),
                               QPoint(static_cast<int>(std::ceil((exposed.right() + 1) * ratio)) - 1,
                                      static_cast<int>(std::ceil((exposed.bottom() + 1) * ratio)) - 1)) &
                         image;
    if (device.isEmpty()) return;
    if (m_rendered.width() < device.width() || m_rendered.height() < device.height()) {
        m_rendered = QImage(device.size().expandedTo(m_rendered.size()), QImage::Format_RGB32);
    }
    RenderIndices(m_image.indices, m_colours, scale, device, m_rendered);
    m_rendered.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(device.left() / ratio, device.top() / ratio), m_rendered,
                      QRectF(0, 0, device.width(), device.height()));
}

std::optional<QPoint> CPreviewWindow::PixelAt(QPointF canvasPoint) const {
    const QPoint pixel(static_cast<int>(std::floor(canvasPoint.x() / m_zoom)),
                       static_cast<int>(std::floor(canvasPoint.y() / m_zoom)));
    if (!m_image.indices.rect().contains(pixel)) return std::nullopt;
    return pixel;
}

int CPreviewWindow::IndexAt(QPoint pixel) const { return m_image.indices.constScanLine(pixel.y())[pixel.x()]; }

void CPreviewWindow::ShowPointer(QPointF canvasPoint) {
    const std::optional<QPoint> pixel = PixelAt(canvasPoint);
    if (!pixel) {
        statusBar()->clearMessage();
        return;
    }
    statusBar()->showMessage(tr("x %1, y %2: entry %3").arg(pixel->x()).arg(pixel->y()).arg(IndexAt(*pixel)));
}

void CPreviewWindow::SaveImageWithPalette() {
    const QFileInfo source(m_image.path);
    const QString suffix = m_image.format == "bmp" ? QStringLiteral("bmp") : QStringLiteral("png");
    const QString suggested = source.dir().filePath(source.completeBaseName() + '.' + suffix);
    const std::optional<std::filesystem::path> path = m_services.AskImagePath(*this, PathMode::Save, suggested);
    if (!path) return;
    const QByteArray bytes = EncodeWithPalette(m_image.indices, m_entries, SaveKind(m_image.format, *path));
    const FileResult saved =
        bytes.isEmpty() ? FileResult{FileStatus::WriteError}
                        : SaveFileContents(*path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                            static_cast<std::size_t>(bytes.size())));
    if (saved.status != FileStatus::Ok) ShowFileMessage(m_services, *this, *path, saved);
}

void CPreviewWindow::ShowBeside(const QWidget& owner) {
    const QRect editor = owner.frameGeometry();
    const QRect screen = owner.screen()->availableGeometry();
    const QRect room = RoomBeside(editor, screen);
    // Before it is shown a window's frame is unknown; the editor's is the best guess of it.
    const QSize frame = size() + editor.size() - owner.size();
    int x = room.left() > editor.left() ? editor.right() + 1 : editor.left() - frame.width();
    if (x + frame.width() - 1 > screen.right()) x = editor.left() - frame.width();
    if (x < screen.left()) x = std::max(screen.left(), screen.right() + 1 - frame.width());
    const int y =
        std::clamp(editor.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - frame.height()));
    move(x, y);
    show();
}

}  // namespace zendrix
