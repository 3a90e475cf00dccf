// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview_window.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <new>

#include "files/colour_text.h"
#include "files/indexed_png.h"
#include "files/safe_save.h"

namespace zendrix {

namespace {

// Levels below this one are the fractions 1/8, 1/4 and 1/2.
constexpr int kLevelOfOne = 3;
constexpr int kLastLevel = kLevelOfOne + CPreviewWindow::kMaxZoom - 1;

int UsedEntryCount(const IndexedImage& image) {
    // Four tables, one per pixel of a group of four: several times faster than one on this
    // whole-image pass, which opening a large image would otherwise feel.
    std::array<std::array<std::uint8_t, kEntryCount>, 4> used{};
    const std::uint8_t* pixel = image.indices.data();
    const std::uint8_t* const end = pixel + image.indices.size();
    for (; pixel + 4 <= end; pixel += 4) {
        used[0][pixel[0]] = 1;
        used[1][pixel[1]] = 1;
        used[2][pixel[2]] = 1;
        used[3][pixel[3]] = 1;
    }
    for (; pixel < end; ++pixel) used[0][*pixel] = 1;
    int count = 0;
    for (std::size_t i = 0; i < kEntryCount; ++i) count += used[0][i] | used[1][i] | used[2][i] | used[3][i];
    return count;
}

EntryColours ColoursOf(const PaletteEntries& entries) {
    EntryColours colours;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = qRgb(entries.m_red[i], entries.m_green[i], entries.m_blue[i]);
    }
    return colours;
}

QSize ImageSize(const IndexedImage& image) { return {image.width, image.height}; }

// The image magnified: whole canvas pixels, every image pixel at least partly shown.
QSize CanvasSize(const IndexedImage& image, double zoom) {
    return {static_cast<int>(std::ceil(image.width * zoom)), static_cast<int>(std::ceil(image.height * zoom))};
}

}  // namespace

double ZoomOfLevel(int level) {
    level = std::clamp(level, 0, kLastLevel);
    return level < kLevelOfOne ? 1.0 / double(1 << (kLevelOfOne - level)) : double(level - kLevelOfOne + 1);
}

int LevelOfZoom(double zoom) {
    if (zoom >= 1) {
        return kLevelOfOne - 1 + static_cast<int>(std::lround(std::min<double>(zoom, CPreviewWindow::kMaxZoom)));
    }
    // Halfway between two fractions, on a doubling scale.
    const int below = static_cast<int>(std::lround(-std::log2(std::max(zoom, CPreviewWindow::kMinZoom))));
    return kLevelOfOne - std::clamp(below, 0, kLevelOfOne);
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

QSize SizeWithin(QSize wanted, QSize room, QSize decoration) {
    return wanted.boundedTo(room - decoration).expandedTo(QSize(1, 1));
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
            if (m_window.ShowsNothing(*pixel)) return;
            emit m_window.EntryClicked(m_window.IndexAt(*pixel));
        }
    }

private:
    CPreviewWindow& m_window;
};

CPreviewWindow::CPreviewWindow(IModalServices& services, PreviewImage image, const PaletteEntries& entries,
                               QWidget* parent)
    : QMainWindow(parent),
      m_services(services),
      m_image(std::move(image)),
      m_colours(ColoursOf(entries)),
      m_entries(entries),
      m_usedEntries(m_image.IsTrueColour() ? 0 : UsedEntryCount(m_image.indexed)) {
    setAttribute(Qt::WA_DeleteOnClose);
    if (m_image.IsTrueColour()) {
        m_image.indexed = {m_image.colours.width, m_image.colours.height,
                           std::vector<std::uint8_t>(m_image.colours.pixels.size()), {}};
        m_lookup = std::make_unique<NearestLookup>(m_entries);
        m_mapper = std::make_unique<ImageMapper>(m_image.colours, m_dither);
    }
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
    m_usedLabel = new QLabel;
    statusBar()->addPermanentWidget(m_usedLabel);
    CreateActions();
    if (m_image.IsTrueColour()) {
        m_mapped = false;
        FinishMapping();
    }
    ShowUsedEntries();

    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect screenRoom = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize available =
        (parent != nullptr ? RoomBeside(parent->frameGeometry(), screenRoom) : screenRoom).size();
    // The window's own title bar is the window manager's; the style's is a fair guess of it
    // until the editor's frame shows the real one (ShowBeside).
    const QSize room = available - QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const int frame = 2 * m_scrollArea->frameWidth();
    const QSize chrome(frame, menuBar()->sizeHint().height() + statusBar()->sizeHint().height() + frame);
    SetLevel(LevelOfZoom(FitZoom(ImageSize(m_image.indexed), room - chrome)), {});
    resize((m_canvas->size() + chrome).boundedTo(room));
}

void CPreviewWindow::CreateActions() {
    QMenu* imageMenu = menuBar()->addMenu(tr("&Image"));
    if (m_image.IsTrueColour()) {
        imageMenu->addAction(tr("Make palette from image…"), this, &CPreviewWindow::MakePaletteRequested);
        QAction* save =
            imageMenu->addAction(tr("Save image as indexed PNG…"), this, &CPreviewWindow::SaveImageAsIndexedPng);
        save->setShortcut(QKeySequence::Save);
    } else {
        // Indices that travel with their entries or match them belong to indexed art: a
        // true-colour image is mapped again after every change anyway.
        imageMenu->addAction(tr("Take palette from image"), this, &CPreviewWindow::TakePaletteRequested);
        imageMenu->addAction(tr("Match art to palette"), this, &CPreviewWindow::MatchArtRequested);
        m_keepLook = imageMenu->addAction(tr("Keep the art's look"));
        m_keepLook->setCheckable(true);
        m_keepLook->setChecked(true);
        QAction* save =
            imageMenu->addAction(tr("Save image with palette…"), this, &CPreviewWindow::SaveImageWithPalette);
        save->setShortcut(QKeySequence::Save);
    }
    imageMenu->addSeparator();
    QAction* close = imageMenu->addAction(tr("Close"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);

    QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
    const auto centre = [this] { return m_scrollArea->viewport()->rect().center(); };
    QAction* zoomIn = viewMenu->addAction(tr("Zoom in"), this, [=, this] { SetLevel(m_level + 1, centre()); });
    // Ctrl+= as well: "+" needs Shift on many keyboards.
    zoomIn->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    QAction* zoomOut = viewMenu->addAction(tr("Zoom out"), this, [=, this] { SetLevel(m_level - 1, centre()); });
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    QAction* fit = viewMenu->addAction(tr("Fit in window"), this, &CPreviewWindow::FitInWindow);
    fit->setShortcut(Qt::CTRL | Qt::Key_0);

    if (!m_image.IsTrueColour()) return;
    QMenu* ditherMenu = menuBar()->addMenu(tr("&Dither"));
    auto* group = new QActionGroup(this);
    const struct {
        QString text;
        Dither dither;
        Qt::Key key;
    } choices[] = {
        {tr("&None"), Dither::None, Qt::Key_1},
        {tr("Ordered &4 × 4"), Dither::Ordered4, Qt::Key_2},
        {tr("Ordered &8 × 8"), Dither::Ordered8, Qt::Key_3},
        {tr("&Floyd–Steinberg"), Dither::FloydSteinberg, Qt::Key_4},
    };
    for (const auto& choice : choices) {
        QAction* action = ditherMenu->addAction(choice.text, this, [this, dither = choice.dither] { SetDither(dither); });
        action->setCheckable(true);
        action->setChecked(choice.dither == m_dither);
        action->setShortcut(Qt::ALT | choice.key);
        action->setData(static_cast<int>(choice.dither));
        group->addAction(action);
    }
    m_ditherGroup = group;
}

void CPreviewWindow::SetEntries(const PaletteEntries& entries) {
    m_entries = entries;
    m_colours = ColoursOf(entries);
    if (m_image.IsTrueColour()) Remap();
    m_canvas->repaint();
}

bool CPreviewWindow::KeepsLook() const { return m_keepLook != nullptr && m_keepLook->isChecked(); }

void CPreviewWindow::SetKeepLook(bool keep) {
    if (m_keepLook != nullptr) m_keepLook->setChecked(keep);
}

void CPreviewWindow::ApplyChange(const PaletteChange& change) {
    if (m_image.IsTrueColour()) {
        SetEntries(change.entries);
        return;
    }
    IndexedImage& image = m_image.indexed;
    // A permutation moves every pixel but leaves the number of entries used as it was.
    bool recount = false;
    const auto found = m_artSteps.find(change.step);
    switch (change.cause) {
        case ChangeCause::Action:
            // A new step drops the steps undone before it, as the document's history does.
            std::erase_if(m_artSteps, [](const auto& kept) { return !kept.second.applied; });
            if (!KeepsLook()) break;
            if (change.moved && !IsIdentity(*change.moved)) {
                Keep(change.step, IndexEdit::Permute(image, *change.moved));
            } else if (change.mapped) {
                IndexEdit edit = IndexEdit::Map(image, MergeMapFor(image, *change.mapped));
                recount = !edit.ChangesNothing();
                if (recount) Keep(change.step, std::move(edit));
            }
            break;
        case ChangeCause::Undo:
            if (found != m_artSteps.end() && found->second.applied) {
                found->second.edit.Undo(image);
                found->second.applied = false;
                recount = !change.moved;
            }
            break;
        case ChangeCause::Redo:
            if (found != m_artSteps.end() && !found->second.applied) {
                found->second.edit.Redo(image);
                found->second.applied = true;
                recount = !change.moved;
            }
            break;
    }
    if (recount) CountUsedEntries();
    SetEntries(change.entries);
}

bool CPreviewWindow::MapIndices(std::uint64_t step, const PixelMap& map, std::vector<Rgba> table) {
    if (m_image.IsTrueColour()) return false;
    IndexEdit edit = IndexEdit::Map(m_image.indexed, map, std::move(table));
    if (edit.ChangesNothing()) return false;
    Keep(step, std::move(edit));
    CountUsedEntries();
    m_canvas->repaint();
    return true;
}

void CPreviewWindow::Keep(std::uint64_t step, IndexEdit edit) { m_artSteps[step] = ArtStep{std::move(edit), true}; }

void CPreviewWindow::CountUsedEntries() {
    m_usedEntries = UsedEntryCount(m_image.indexed);
    m_usedLabel->setText(tr("%1 of 256 entries used").arg(m_usedEntries));
}

void CPreviewWindow::SetSelection(const EntrySet& selected) {
    const EntrySet among = selected.count() > 1 ? selected : EntrySet{};
    if (among == m_among) return;
    m_among = among;
    if (!m_image.IsTrueColour()) return;
    Remap();
    m_canvas->repaint();
}

void CPreviewWindow::SetDither(Dither dither) {
    if (m_ditherGroup != nullptr) {
        for (QAction* action : m_ditherGroup->actions()) {
            action->setChecked(action->data().toInt() == static_cast<int>(dither));
        }
    }
    if (dither == m_dither || !m_image.IsTrueColour()) return;
    try {
        m_mapper = std::make_unique<ImageMapper>(m_image.colours, dither);
    } catch (const std::bad_alloc&) {
        // The old mapping stays, and says so in the menu.
        SetDither(m_dither);
        return;
    }
    m_dither = dither;
    Remap();
    m_canvas->repaint();
}

// The part on screen is mapped as it is painted, right after this.
void CPreviewWindow::Remap() {
    m_lookup->Rebuild(m_entries, m_among);
    m_mapper->Restart();
    m_mapped = false;
    if (!m_moreQueued) {
        m_moreQueued = true;
        QTimer::singleShot(0, this, &CPreviewWindow::MapMore);
    }
}

void CPreviewWindow::MapArea(PixelRect area) {
    if (m_mapped || area.width <= 0 || area.height <= 0) return;
    const int before = m_mapper->RowsDone();
    m_mapper->MapArea(*m_lookup, area);
    CopyMapped(before, m_mapper->RowsDone());
    CopyMapped(area.y, area.y + area.height);
    if (m_mapper->RowsDone() >= m_image.colours.height) {
        m_mapped = true;
        ShowUsedEntries();
    }
}

void CPreviewWindow::MapMore() {
    m_moreQueued = false;
    if (m_mapped) return;
    // About a quarter of a million pixels at a time, so that input is answered in between.
    const int rows = std::max(1, (1 << 18) / std::max(1, m_image.colours.width));
    const int before = m_mapper->RowsDone();
    m_mapper->MapRows(*m_lookup, before + rows);
    CopyMapped(before, m_mapper->RowsDone());
    if (m_mapper->RowsDone() >= m_image.colours.height) {
        m_mapped = true;
        ShowUsedEntries();
        m_canvas->update();
        return;
    }
    m_moreQueued = true;
    QTimer::singleShot(0, this, &CPreviewWindow::MapMore);
}

void CPreviewWindow::FinishMapping() {
    if (m_mapped) return;
    const int before = m_mapper->RowsDone();
    m_mapper->MapRows(*m_lookup, m_image.colours.height);
    CopyMapped(before, m_mapper->RowsDone());
    m_mapped = true;
    ShowUsedEntries();
    m_canvas->update();
}

void CPreviewWindow::CopyMapped(int rowBegin, int rowEnd) {
    rowBegin = std::max(rowBegin, 0);
    rowEnd = std::min(rowEnd, m_image.colours.height);
    if (rowBegin >= rowEnd) return;
    const std::vector<std::uint8_t>& mapped = m_mapper->Result().indices;
    const auto width = static_cast<std::ptrdiff_t>(m_image.colours.width);
    std::copy(mapped.begin() + rowBegin * width, mapped.begin() + rowEnd * width,
              m_image.indexed.indices.begin() + rowBegin * width);
}

void CPreviewWindow::ShowUsedEntries() {
    if (m_image.IsTrueColour()) {
        if (!m_mapped) return;
        m_usedEntries = static_cast<int>(zendrix::UsedEntries(m_mapper->Result()).count());
    }
    m_usedLabel->setText(tr("%1 of 256 entries used").arg(m_usedEntries));
}

void CPreviewWindow::SetZoom(double zoom) { SetZoom(zoom, m_scrollArea->viewport()->rect().center()); }

void CPreviewWindow::SetZoom(double zoom, QPoint anchor) { SetLevel(LevelOfZoom(zoom), anchor); }

void CPreviewWindow::FitInWindow() {
    // The viewport's size without scroll bars: what the whole image must fit into.
    const QSize room = m_scrollArea->maximumViewportSize();
    int level = kLastLevel;
    for (; level > 0; --level) {
        const QSize canvas = CanvasSize(m_image.indexed, ZoomOfLevel(level));
        if (canvas.width() <= room.width() && canvas.height() <= room.height()) break;
    }
    SetLevel(level, m_scrollArea->viewport()->rect().center());
}

void CPreviewWindow::SetLevel(int level, QPoint anchor) {
    level = std::clamp(level, 0, kLastLevel);
    if (level == m_level && m_canvas->size() == CanvasSize(m_image.indexed, Zoom())) return;
    const double before = Zoom();
    const QPointF imagePoint = QPointF(anchor - m_canvas->pos()) / before;
    m_level = level;
    const double zoom = Zoom();
    m_canvas->resize(CanvasSize(m_image.indexed, zoom));
    m_zoomLabel->setText(zoom >= 1 ? tr("Zoom %1×").arg(static_cast<int>(zoom))
                                   : tr("Zoom 1/%1×").arg(static_cast<int>(std::lround(1 / zoom))));
    m_scrollArea->horizontalScrollBar()->setValue(static_cast<int>(std::lround(imagePoint.x() * zoom)) - anchor.x());
    m_scrollArea->verticalScrollBar()->setValue(static_cast<int>(std::lround(imagePoint.y() * zoom)) - anchor.y());
}

bool CPreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scrollArea->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // A touchpad sends small steps; 120 of them make one notch of a wheel.
            m_wheelSteps += wheel->angleDelta().y();
            const int notches = m_wheelSteps / QWheelEvent::DefaultDeltasPerStep;
            m_wheelSteps %= QWheelEvent::DefaultDeltasPerStep;
            if (notches != 0) SetLevel(m_level + notches, wheel->position().toPoint());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CPreviewWindow::PaintCanvas(QPainter& painter, QRect exposed) {
    const double ratio = m_canvas->devicePixelRatioF();
    const double scale = Zoom() * ratio;
    const QRect image(0, 0, static_cast<int>(std::ceil(m_image.indexed.width * scale)),
                      static_cast<int>(std::ceil(m_image.indexed.height * scale)));
    const QRect device = QRect(QPoint(static_cast<int>(std::floor(exposed.left() * ratio)),
                                      static_cast<int>(std::floor(exposed.top() * ratio))),
                               QPoint(static_cast<int>(std::ceil((exposed.right() + 1) * ratio)) - 1,
                                      static_cast<int>(std::ceil((exposed.bottom() + 1) * ratio)) - 1)) &
                         image;
    if (device.isEmpty()) return;
    if (m_rendered.width() < device.width() || m_rendered.height() < device.height()) {
        m_rendered = QImage(device.size().expandedTo(m_rendered.size()), QImage::Format_RGB32);
    }
    const Box area{device.left(), device.top(), device.right() + 1, device.bottom() + 1};
    auto* target = reinterpret_cast<std::uint32_t*>(m_rendered.bits());
    const std::size_t stride = static_cast<std::size_t>(m_rendered.bytesPerLine()) / sizeof(std::uint32_t);
    if (m_image.IsTrueColour()) {
        const int left = static_cast<int>(std::floor(device.left() / scale));
        const int top = static_cast<int>(std::floor(device.top() / scale));
        MapArea({left, top, static_cast<int>(std::ceil((device.right() + 1) / scale)) - left,
                 static_cast<int>(std::ceil((device.bottom() + 1) / scale)) - top});
        RenderIndicesOverChecks(m_image.indexed, m_mapper->Result().alpha.data(), m_colours, scale, area, target,
                                stride);
    } else {
        RenderIndices(m_image.indexed, m_colours, scale, area, target, stride);
    }
    m_rendered.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(device.left() / ratio, device.top() / ratio), m_rendered,
                      QRectF(0, 0, device.width(), device.height()));
}

std::optional<QPoint> CPreviewWindow::PixelAt(QPointF canvasPoint) const {
    const double zoom = Zoom();
    const QPoint pixel(static_cast<int>(std::floor(canvasPoint.x() / zoom)),
                       static_cast<int>(std::floor(canvasPoint.y() / zoom)));
    if (pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= m_image.indexed.width || pixel.y() >= m_image.indexed.height) {
        return std::nullopt;
    }
    return pixel;
}

int CPreviewWindow::IndexAt(QPoint pixel) const { return m_image.indexed.At(pixel.x(), pixel.y()); }

bool CPreviewWindow::ShowsNothing(QPoint pixel) const {
    return m_image.IsTrueColour() && m_image.colours.At(pixel.x(), pixel.y()).alpha == 0;
}

void CPreviewWindow::ShowPointer(QPointF canvasPoint) {
    const std::optional<QPoint> pixel = PixelAt(canvasPoint);
    if (!pixel) {
        statusBar()->clearMessage();
        return;
    }
    if (m_image.IsTrueColour()) {
        statusBar()->showMessage(PixelText(*pixel));
        return;
    }
    statusBar()->showMessage(tr("x %1, y %2: entry %3").arg(pixel->x()).arg(pixel->y()).arg(IndexAt(*pixel)));
}

QString CPreviewWindow::PixelText(QPoint pixel) const {
    const Rgba source = m_image.colours.At(pixel.x(), pixel.y());
    const QString where = tr("x %1, y %2: ").arg(pixel.x()).arg(pixel.y());
    if (source.alpha == 0) return where + tr("transparent");
    QString colour = QString::fromStdString(FormatColourHex(MakeColorRef(source.red, source.green, source.blue)));
    if (source.alpha != 255) colour += tr(" at alpha %1").arg(source.alpha);
    return where + tr("%1 shows entry %2").arg(colour).arg(IndexAt(pixel));
}

void CPreviewWindow::SaveImageWithPalette() {
    const QFileInfo source(m_image.path);
    const QString suffix = m_image.format == "bmp" ? QStringLiteral("bmp") : QStringLiteral("png");
    const QString suggested = source.dir().filePath(source.completeBaseName() + '.' + suffix);
    const std::optional<std::filesystem::path> path = m_services.AskImagePath(*this, PathMode::Save, suggested);
    if (!path) return;
    FileResult saved;
    if (SaveKind(m_image.format, *path) == ImageKind::Png) {
        saved = SaveIndexedPng(*path, WithPaletteTable(m_image.indexed, m_entries));
    } else {
        const QByteArray bytes = EncodeWithPalette(m_image.indexed, m_entries, ImageKind::Bmp);
        saved = bytes.isEmpty()
                    ? FileResult{FileStatus::WriteError}
                    : SaveFileContents(*path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                        static_cast<std::size_t>(bytes.size())));
    }
    if (saved.status != FileStatus::Ok) ShowFileMessage(m_services, *this, *path, saved);
}

void CPreviewWindow::SaveImageAsIndexedPng() {
    if (!m_image.IsTrueColour()) return;
    const QFileInfo source(m_image.path);
    const QString suggested = source.dir().filePath(source.completeBaseName() + QStringLiteral("-indexed.png"));
    const std::optional<std::filesystem::path> path = m_services.AskImagePath(*this, PathMode::Save, suggested);
    if (!path) return;
    FinishMapping();
    const FileResult saved = SaveIndexedPng(*path, WithPalette(m_mapper->Result(), m_entries));
    if (saved.status != FileStatus::Ok) ShowFileMessage(m_services, *this, *path, saved);
}

void CPreviewWindow::ShowBeside(const QWidget& owner) { zendrix::ShowBeside(*this, owner); }

void ShowBeside(QWidget& window, const QWidget& owner) {
    const QRect editor = owner.frameGeometry();
    const QRect screen = owner.screen()->availableGeometry();
    const QRect room = RoomBeside(editor, screen);
    // Before it is shown a window's frame is unknown; the editor's is the best guess of it.
    const QSize decoration = editor.size() - owner.size();
    window.resize(SizeWithin(window.size(), room.size(), decoration));
    const QSize frame = window.size() + decoration;
    int x = room.left() > editor.left() ? editor.right() + 1 : editor.left() - frame.width();
    if (x + frame.width() - 1 > screen.right()) x = editor.left() - frame.width();
    if (x < screen.left()) x = std::max(screen.left(), screen.right() + 1 - frame.width());
    const int y =
        std::clamp(editor.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - frame.height()));
    window.move(x, y);
    window.show();
}

}  // namespace zendrix
