// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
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
#include "ui/art_saving.h"

namespace zendrix {

namespace {

// Levels below this one are the fractions 1/8, 1/4 and 1/2.
constexpr int kLevelOfOne = 3;
// With kLevelOfOne at 3 and kMaxZoom at 32, the levels run 0 to 34: 0, 1 and 2 are 1/8, 1/4 and
// 1/2, 3 is zoom 1 and 34 is zoom 32.
constexpr int kLastLevel = kLevelOfOne + CPreviewWindow::kMaxZoom - 1;

// Counts the distinct indices that appear anywhere in the image by marking each one seen; an empty
// image gives 0.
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
    // Pixels left over when the count is not a multiple of four go into the first table: of 10
    // pixels, the loop above takes 8 and this one the last 2.
    for (; pixel < end; ++pixel) used[0][*pixel] = 1;
    int count = 0;
    // OR-ing the four tables counts an index once, however many of the tables saw it.
    for (std::size_t i = 0; i < kEntryCount; ++i) count += used[0][i] | used[1][i] | used[2][i] | used[3][i];
    return count;
}

// An entry is clear only when the image's own table has it at alpha 0; entries past the end of a
// shorter table stay unset and show their palette colour.
std::bitset<kEntryCount> ClearEntries(const IndexedImage& image) {
    std::bitset<kEntryCount> clear;
    for (std::size_t i = 0; i < image.table.size() && i < kEntryCount; ++i) clear[i] = image.table[i].alpha == 0;
    return clear;
}

// Every entry's colour comes from the palette's channel arrays and is opaque, since qRgb carries
// no alpha.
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
    // Rounds up, so a partly covered last pixel still gets a canvas pixel: a width of 101 at 1/8
    // gives 12.625, so 13.
    return {static_cast<int>(std::ceil(image.width * zoom)), static_cast<int>(std::ceil(image.height * zoom))};
}

}  // namespace

// Out-of-range levels are clamped first. Below level 3 the zoom halves with each level down: level
// 1 gives 1/(1 << 2) = 1/4. From level 3 up it grows by one: level 5 gives 3.
double ZoomOfLevel(int level) {
    level = std::clamp(level, 0, kLastLevel);
    return level < kLevelOfOne ? 1.0 / double(1 << (kLevelOfOne - level)) : double(level - kLevelOfOne + 1);
}

int LevelOfZoom(double zoom) {
    if (zoom >= 1) {
        // A whole zoom is rounded and capped at 32, then offset so that zoom 1 lands on level 3:
        // 2.4 rounds to 2 and gives level 4.
        return kLevelOfOne - 1 + static_cast<int>(std::lround(std::min<double>(zoom, CPreviewWindow::kMaxZoom)));
    }
    // Halfway between two fractions, on a doubling scale.
    const int below = static_cast<int>(std::lround(-std::log2(std::max(zoom, CPreviewWindow::kMinZoom))));
    // For a fraction, the rounded -log2 gives the count of halvings below 1, capped by the clamp.
    // Zoom 0.3 gives -log2 of about 1.74, which rounds to 2, so level 1 (1/4). Zoom 0.9 rounds to
    // 0 and gives level 3 (zoom 1).
    return kLevelOfOne - std::clamp(below, 0, kLevelOfOne);
}

QRect RoomBeside(QRect editor, QRect available) {
    constexpr int kUsefulWidth = 200;
    // Each side is clipped to `available`, so an editor reaching past the free area leaves that
    // side empty, with width 0.
    const QRect right = QRect(QPoint(editor.right() + 1, available.top()), available.bottomRight()) & available;
    const QRect left = QRect(available.topLeft(), QPoint(editor.left() - 1, available.bottom())) & available;
    // On a tie the right side wins. With an editor at x 0 to 1199 on a screen 1920 wide, the right
    // side is 720 wide and the left side empty, so the right one is used.
    const QRect wider = right.width() >= left.width() ? right : left;
    return wider.width() >= kUsefulWidth ? wider : available;
}

// Raises the zoom while the next one still fits both ways. A 100 × 50 image in a 450 × 300 room
// fits at 4 (400 × 200) but not at 5, so it gets 4. An image larger than the room still gets 1.
int FitZoom(QSize image, QSize room) {
    int zoom = 1;
    while (zoom < CPreviewWindow::kMaxZoom && image.width() * (zoom + 1) <= room.width() &&
           image.height() * (zoom + 1) <= room.height()) {
        ++zoom;
    }
    return zoom;
}

QSize SizeWithin(QSize wanted, QSize room, QSize decoration) {
    // The lower bound of 1 × 1 keeps the size valid when the decoration is larger than the room.
    return wanted.boundedTo(room - decoration).expandedTo(QSize(1, 1));
}

// Shows the image at the window's zoom; sized to the magnified image, so every pixel of it
// is the image's.
class CPreviewCanvas final : public QWidget {
public:
    // Mouse tracking delivers moves without a button held, for the pixel readout. The opaque
    // attribute stops Qt from erasing before each paint, since PaintCanvas draws the exposed part
    // itself.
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
    // Leaving the canvas clears the pixel readout, which would otherwise keep showing the last
    // pixel.
    void leaveEvent(QEvent*) override { m_window.statusBar()->clearMessage(); }
    // Only left clicks on the image count. A fully transparent true-colour pixel emits nothing,
    // while a clear entry of an indexed image still emits its index.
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

// m_colours and m_clear are filled before any painting can ask for them.
CPreviewWindow::CPreviewWindow(IModalServices& services, CPaletteDocument& document, ArtId id, QWidget* parent)
    : QMainWindow(parent),
      m_services(services),
      m_document(&document),
      m_id(id),
      m_colours(ColoursOf(document.Entries())),
      m_clear(ClearEntries(document.Art().Indices(id))) {
    // Closing deletes the window, and the destructor then closes the image in the document.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("%1 - Preview").arg(QFileInfo(document.FileOf(id).path).fileName()));

    m_canvas = new CPreviewCanvas(*this);
    m_scrollArea = new QScrollArea;
    m_scrollArea->setBackgroundRole(QPalette::Dark);
    m_scrollArea->setAlignment(Qt::AlignCenter);
    m_scrollArea->setWidget(m_canvas);
    // The viewport's events come to eventFilter, for remapping on resize and for Ctrl+wheel zoom.
    m_scrollArea->viewport()->installEventFilter(this);
    setCentralWidget(m_scrollArea);

    m_zoomLabel = new QLabel;
    statusBar()->addPermanentWidget(m_zoomLabel);
    m_usedLabel = new QLabel;
    statusBar()->addPermanentWidget(m_usedLabel);
    CreateActions();
    // A true-colour image is mapped in full before the window first shows. An indexed one counts
    // its indices directly.
    if (Image().IsTrueColour()) {
        FinishMapping();
    } else {
        m_usedEntries = UsedEntryCount(Image().indexed);
    }
    ShowUsedEntries();

    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    // Without any screen, a 1024 × 768 area stands in for the free area.
    const QRect screenRoom = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize available =
        (parent != nullptr ? RoomBeside(parent->frameGeometry(), screenRoom) : screenRoom).size();
    // The window's own title bar is the window manager's; the style's is a fair guess of it
    // until the editor's frame shows the real one (ShowBeside).
    const QSize room = available - QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const int frame = 2 * m_scrollArea->frameWidth();
    // The chrome is the scroll area's frame on both sides, plus the heights of the menu bar and
    // status bar. Scroll bars are not counted, because at a fitting zoom none should show.
    const QSize chrome(frame, menuBar()->sizeHint().height() + statusBar()->sizeHint().height() + frame);
    // FitZoom gives a whole zoom of at least 1, so a new window never opens at a fraction. The
    // anchor {} is the viewport's corner, which keeps the image's origin in place.
    SetLevel(LevelOfZoom(FitZoom(ImageSize(Image().indexed), room - chrome)), {});
    // The window takes the magnified image plus chrome, made smaller where that would not fit the
    // room.
    resize((m_canvas->size() + chrome).boundedTo(room));

    connect(&document, &CPaletteDocument::Changed, this, &CPreviewWindow::OnChanged);
    connect(&document, &CPaletteDocument::SelectionChanged, this, &CPreviewWindow::OnSelectionChanged);
    // Scrolling brings unmapped pixels into view, so each scroll-bar move maps what is now shown.
    for (const QScrollBar* bar : {m_scrollArea->horizontalScrollBar(), m_scrollArea->verticalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, &CPreviewWindow::MapShown);
    }
}

CPreviewWindow::~CPreviewWindow() {
    // m_document is a QPointer: when the document has already gone, it reads null and there is no
    // image left to close.
    if (m_document) m_document->CloseImage(m_id);
}

ShownArt CPreviewWindow::Image() const {
    const ArtSet& art = m_document->Art();
    // Built from the document on each call, by m_id, so it reflects the document's current art.
    return {art.Indices(m_id), art.Colours(m_id), m_document->FileOf(m_id), art.IsTrueColour(m_id)};
}

// The Image menu depends on the image's kind: true-colour images get making and saving as indexed
// PNG, indexed ones get taking, matching and keeping the look. Either way, the one save action
// holds the Save shortcut.
void CPreviewWindow::CreateActions() {
    QMenu* imageMenu = menuBar()->addMenu(tr("&Image"));
    if (Image().IsTrueColour()) {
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
        m_keepLook->setChecked(m_document->Art().KeepsLook(m_id));
        // The check box only writes the document's setting; its first state was read from the
        // document just above.
        connect(m_keepLook, &QAction::toggled, this, [this](bool keep) { m_document->SetKeepLook(m_id, keep); });
        QAction* save =
            imageMenu->addAction(tr("Save image with palette…"), this, &CPreviewWindow::SaveImageWithPalette);
        save->setShortcut(QKeySequence::Save);
    }
    imageMenu->addSeparator();
    QAction* close = imageMenu->addAction(tr("Close"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);

    QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
    // The zoom actions anchor on the viewport's centre, so the image point in the middle stays
    // there.
    const auto centre = [this] { return m_scrollArea->viewport()->rect().center(); };
    QAction* zoomIn = viewMenu->addAction(tr("Zoom in"), this, [=, this] { SetLevel(m_level + 1, centre()); });
    // Ctrl+= as well: "+" needs Shift on many keyboards.
    zoomIn->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    QAction* zoomOut = viewMenu->addAction(tr("Zoom out"), this, [=, this] { SetLevel(m_level - 1, centre()); });
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    QAction* fit = viewMenu->addAction(tr("Fit in window"), this, &CPreviewWindow::FitInWindow);
    fit->setShortcut(Qt::CTRL | Qt::Key_0);

    if (!Image().IsTrueColour()) return;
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
        // The action's data holds the dither as an int, so that SetDither can find which action to
        // check. Being in one QActionGroup keeps the choices exclusive.
        QAction* action = ditherMenu->addAction(choice.text, this, [this, dither = choice.dither] { SetDither(dither); });
        action->setCheckable(true);
        action->setChecked(choice.dither == CurrentDither());
        action->setShortcut(Qt::ALT | choice.key);
        action->setData(static_cast<int>(choice.dither));
        group->addAction(action);
    }
    m_ditherGroup = group;
}

// Always false for a true-colour image, which has no such action.
bool CPreviewWindow::KeepsLook() const { return m_keepLook != nullptr && m_keepLook->isChecked(); }

void CPreviewWindow::SetKeepLook(bool keep) {
    // Setting the check emits toggled when the state changes, and that passes it on to the
    // document.
    if (m_keepLook != nullptr) m_keepLook->setChecked(keep);
}

void CPreviewWindow::OnChanged(const PaletteChange& change) {
    // The palette colours are refreshed on every change. The clear entries and the count are
    // refreshed only when this image is among the art changed.
    m_colours = ColoursOf(change.entries);
    if (std::find(change.art.begin(), change.art.end(), m_id) != change.art.end()) {
        m_clear = ClearEntries(Image().indexed);
        // A permutation moves every pixel but leaves the number of entries used as it was.
        if (!change.moved) CountUsedEntries();
    }
    MapShown();
    // repaint rather than update, so the new colours show before this handler returns.
    m_canvas->repaint();
}

void CPreviewWindow::OnSelectionChanged() {
    const LiveMapping* mapping = m_document->Mapping(m_id);
    // The selection only matters to a mapping still in progress. An indexed image, or one whose
    // mapping is done, is left as it is.
    if (mapping == nullptr || mapping->Done()) return;
    MapShown();
    m_canvas->repaint();
}

void CPreviewWindow::CountUsedEntries() {
    m_usedEntries = UsedEntryCount(Image().indexed);
    // Writes the label directly from its own count, whereas ShowUsedEntries prefers a finished
    // mapping's count.
    m_usedLabel->setText(tr("%1 of 256 entries used").arg(m_usedEntries));
}

EntrySet CPreviewWindow::MappedAmong() const {
    const LiveMapping* mapping = m_document->Mapping(m_id);
    // An indexed image has no mapping, and gets an empty set.
    return mapping != nullptr ? mapping->Among() : EntrySet{};
}

Dither CPreviewWindow::CurrentDither() const {
    const LiveMapping* mapping = m_document->Mapping(m_id);
    return mapping != nullptr ? mapping->CurrentDither() : Dither::None;
}

void CPreviewWindow::SetDither(Dither dither) {
    LiveMapping* mapping = m_document->Mapping(m_id);
    // When memory for the new dither runs out, the old mapping stays, and says so in the menu.
    if (mapping != nullptr) mapping->SetDither(dither);
    if (m_ditherGroup != nullptr) {
        for (QAction* action : m_ditherGroup->actions()) {
            // The checks follow what the mapping reports after the call, not the dither asked for,
            // so a refused change leaves the old choice checked.
            action->setChecked(action->data().toInt() == static_cast<int>(CurrentDither()));
        }
    }
    MapShown();
    m_canvas->repaint();
}

PixelRect CPreviewWindow::ShownPixels() const {
    const QWidget* viewport = m_scrollArea->viewport();
    // The viewport's rectangle in canvas coordinates, cut to the canvas, since a centred small
    // canvas leaves the viewport larger.
    const QRect shown = QRect(m_canvas->mapFrom(viewport, QPoint(0, 0)), viewport->size()) & m_canvas->rect();
    const double zoom = Zoom();
    const int left = static_cast<int>(std::floor(shown.left() / zoom));
    const int top = static_cast<int>(std::floor(shown.top() / zoom));
    // The left and top edges round down and the exclusive right and bottom edges round up, so
    // partly shown pixels are included. At zoom 4, canvas x 10 to 49 gives left 2 and right
    // ceil(50/4) = 13, so pixels 2 to 12, width 11.
    return {left, top, static_cast<int>(std::ceil((shown.right() + 1) / zoom)) - left,
            static_cast<int>(std::ceil((shown.bottom() + 1) / zoom)) - top};
}

void CPreviewWindow::MapShown() {
    LiveMapping* mapping = m_document->Mapping(m_id);
    if (mapping == nullptr || mapping->Done()) return;
    // The shown part is mapped at once, so the paint that follows has it.
    mapping->MapArea(ShownPixels());
    if (mapping->Done()) {
        ShowUsedEntries();
        return;
    }
    // m_moreQueued keeps at most one MapMore waiting, however often MapShown runs.
    if (!m_moreQueued) {
        m_moreQueued = true;
        QTimer::singleShot(0, this, &CPreviewWindow::MapMore);
    }
}

// The document may have mapped the rest meanwhile (to count uses): shown all the same.
void CPreviewWindow::MapMore() {
    // Cleared first, so a MapShown called during this round may queue the next one.
    m_moreQueued = false;
    LiveMapping* mapping = m_document->Mapping(m_id);
    if (mapping == nullptr) return;
    // Each round maps one more portion from the event loop. A false result from MapMore means some
    // is left, so another round is queued. update rather than repaint lets Qt join the paints.
    if (mapping->Done() || mapping->MapMore()) {
        ShowUsedEntries();
        m_canvas->update();
        return;
    }
    m_moreQueued = true;
    QTimer::singleShot(0, this, &CPreviewWindow::MapMore);
}

void CPreviewWindow::FinishMapping() {
    LiveMapping* mapping = m_document->Mapping(m_id);
    if (mapping == nullptr) return;
    // Maps the rest at once, without waiting for the event loop.
    mapping->Finish();
    ShowUsedEntries();
    m_canvas->update();
}

void CPreviewWindow::ShowUsedEntries() {
    if (const LiveMapping* mapping = m_document->Mapping(m_id)) {
        // A mapping in progress leaves the label as it was, since its count is not final.
        if (!mapping->Done()) return;
        m_usedEntries = static_cast<int>(mapping->UsedEntries().count());
    }
    m_usedLabel->setText(tr("%1 of 256 entries used").arg(m_usedEntries));
}

// Anchors on the viewport's centre.
void CPreviewWindow::SetZoom(double zoom) { SetZoom(zoom, m_scrollArea->viewport()->rect().center()); }

void CPreviewWindow::SetZoom(double zoom, QPoint anchor) { SetLevel(LevelOfZoom(zoom), anchor); }

void CPreviewWindow::FitInWindow() {
    // The viewport's size without scroll bars: what the whole image must fit into.
    const QSize room = m_scrollArea->maximumViewportSize();
    // Tries from the largest level down and keeps the first at which the whole canvas fits. Level
    // 0 (1/8) is taken untested when none fits. A 1000 × 800 image in a 600 × 500 room stops at
    // level 2, since 1/2 gives 500 × 400.
    int level = kLastLevel;
    for (; level > 0; --level) {
        const QSize canvas = CanvasSize(Image().indexed, ZoomOfLevel(level));
        if (canvas.width() <= room.width() && canvas.height() <= room.height()) break;
    }
    SetLevel(level, m_scrollArea->viewport()->rect().center());
}

void CPreviewWindow::SetLevel(int level, QPoint anchor) {
    level = std::clamp(level, 0, kLastLevel);
    // Compares the canvas size too, so the first call from the constructor still sizes the canvas
    // when the level is already 3.
    if (level == m_level && m_canvas->size() == CanvasSize(Image().indexed, Zoom())) return;
    const double before = Zoom();
    // The anchor is in viewport coordinates, and the canvas position is its offset there, negative
    // when scrolled. Their difference over the old zoom is the image point. At zoom 2, anchor
    // (100, 100) and canvas at (-300, -200), that point is (200, 150).
    const QPointF imagePoint = QPointF(anchor - m_canvas->pos()) / before;
    m_level = level;
    const double zoom = Zoom();
    m_canvas->resize(CanvasSize(Image().indexed, zoom));
    // Fractions show as their reciprocal: zoom 1/8 reads "Zoom 1/8×".
    m_zoomLabel->setText(zoom >= 1 ? tr("Zoom %1×").arg(static_cast<int>(zoom))
                                   : tr("Zoom 1/%1×").arg(static_cast<int>(std::lround(1 / zoom))));
    // Scrolls so the image point lands under the anchor again. Going to zoom 4 in the example, x
    // becomes 800 − 100 = 700 and y 600 − 100 = 500. The scroll bars clamp values outside their
    // range.
    m_scrollArea->horizontalScrollBar()->setValue(static_cast<int>(std::lround(imagePoint.x() * zoom)) - anchor.x());
    m_scrollArea->verticalScrollBar()->setValue(static_cast<int>(std::lround(imagePoint.y() * zoom)) - anchor.y());
    // Also needed when neither scroll bar changes value, since then no valueChanged signal maps
    // the new view.
    MapShown();
}

bool CPreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    // A larger viewport shows more of the image, which may not be mapped yet.
    if (watched == m_scrollArea->viewport() && event->type() == QEvent::Resize) MapShown();
    if (watched == m_scrollArea->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // A touchpad sends small steps; 120 of them make one notch of a wheel.
            m_wheelSteps += wheel->angleDelta().y();
            const int notches = m_wheelSteps / QWheelEvent::DefaultDeltasPerStep;
            // The remainder carries over to the next events: deltas of 40, 40 and 50 make 130, so
            // one notch with 10 kept. C++ division truncates, so −130 gives −1 with −10 kept.
            m_wheelSteps %= QWheelEvent::DefaultDeltasPerStep;
            // The position is in viewport coordinates, as SetLevel's anchor expects, so the pixel
            // under the pointer stays there.
            if (notches != 0) SetLevel(m_level + notches, wheel->position().toPoint());
            // Ctrl+wheel is consumed, so the scroll area does not also scroll. A plain wheel
            // passes on.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Painting works in device pixels, so a high-DPI screen gets full detail. The exposed logical
// rectangle is widened outward to whole device pixels and cut to the magnified image. At ratio
// 1.5, exposed x 3 to 6 becomes device x 4 to 10.
void CPreviewWindow::PaintCanvas(QPainter& painter, QRect exposed) {
    const double ratio = m_canvas->devicePixelRatioF();
    const double scale = Zoom() * ratio;
    const ShownArt shown = Image();
    const QRect image(0, 0, static_cast<int>(std::ceil(shown.indexed.width * scale)),
                      static_cast<int>(std::ceil(shown.indexed.height * scale)));
    const QRect device = QRect(QPoint(static_cast<int>(std::floor(exposed.left() * ratio)),
                                      static_cast<int>(std::floor(exposed.top() * ratio))),
                               QPoint(static_cast<int>(std::ceil((exposed.right() + 1) * ratio)) - 1,
                                      static_cast<int>(std::ceil((exposed.bottom() + 1) * ratio)) - 1)) &
                         image;
    if (device.isEmpty()) return;
    // The buffer only grows, so it is reused across paints. The block is rendered at its top-left
    // and only that part is drawn.
    if (m_rendered.width() < device.width() || m_rendered.height() < device.height()) {
        m_rendered = QImage(device.size().expandedTo(m_rendered.size()), QImage::Format_RGB32);
    }
    const Box area{device.left(), device.top(), device.right() + 1, device.bottom() + 1};
    auto* target = reinterpret_cast<std::uint32_t*>(m_rendered.bits());
    const std::size_t stride = static_cast<std::size_t>(m_rendered.bytesPerLine()) / sizeof(std::uint32_t);
    // Shows what is mapped: the part on screen was mapped before it was asked to show.
    if (const LiveMapping* mapping = m_document->Mapping(m_id)) {
        RenderIndicesOverChecks(shown.indexed, mapping->Alpha().data(), m_colours, scale, area, target, stride);
    } else {
        RenderIndicesOverChecks(shown.indexed, m_clear, m_colours, scale, area, target, stride);
    }
    // With the ratio set on the buffer, drawImage places device-sized source pixels at logical
    // positions.
    m_rendered.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(device.left() / ratio, device.top() / ratio), m_rendered,
                      QRectF(0, 0, device.width(), device.height()));
}

// Floor division sends points left of or above the canvas to negative pixels, which are rejected.
// At zoom 1/2, canvas x 5 is pixel 10.
std::optional<QPoint> CPreviewWindow::PixelAt(QPointF canvasPoint) const {
    const double zoom = Zoom();
    const QPoint pixel(static_cast<int>(std::floor(canvasPoint.x() / zoom)),
                       static_cast<int>(std::floor(canvasPoint.y() / zoom)));
    const IndexedImage& image = Image().indexed;
    if (pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= image.width || pixel.y() >= image.height) {
        return std::nullopt;
    }
    return pixel;
}

// For a true-colour image this is the index the pixel has been mapped to.
int CPreviewWindow::IndexAt(QPoint pixel) const { return Image().indexed.At(pixel.x(), pixel.y()); }

bool CPreviewWindow::ShowsNothing(QPoint pixel) const {
    const ShownArt shown = Image();
    return shown.IsTrueColour() && shown.colours.At(pixel.x(), pixel.y()).alpha == 0;
}

// Off the image the message is cleared. A true-colour pixel shows its own colour beside its entry,
// and an indexed one only its entry.
void CPreviewWindow::ShowPointer(QPointF canvasPoint) {
    const std::optional<QPoint> pixel = PixelAt(canvasPoint);
    if (!pixel) {
        statusBar()->clearMessage();
        return;
    }
    if (Image().IsTrueColour()) {
        statusBar()->showMessage(PixelText(*pixel));
        return;
    }
    statusBar()->showMessage(tr("x %1, y %2: entry %3").arg(pixel->x()).arg(pixel->y()).arg(IndexAt(*pixel)));
}

QString CPreviewWindow::PixelText(QPoint pixel) const {
    const Rgba source = Image().colours.At(pixel.x(), pixel.y());
    const QString where = tr("x %1, y %2: ").arg(pixel.x()).arg(pixel.y());
    // A fully transparent pixel shows no colour or entry. A partly transparent one adds its alpha
    // after the hex colour.
    if (source.alpha == 0) return where + tr("transparent");
    QString colour = QString::fromStdString(FormatColourHex(MakeColorRef(source.red, source.green, source.blue)));
    if (source.alpha != 255) colour += tr(" at alpha %1").arg(source.alpha);
    return where + tr("%1 shows entry %2").arg(colour).arg(IndexAt(pixel));
}

// Only for indexed images. The title is read again from the image's file after the attempt,
// whatever its result.
void CPreviewWindow::SaveImageWithPalette() {
    if (Image().IsTrueColour()) return;
    const std::optional<std::filesystem::path> path =
        m_services.AskImagePath(*this, PathMode::Save, SuggestedArtPath(Image().file));
    if (!path) return;
    const FileResult saved = SaveArtWithPalette(*m_document, m_id, *path);
    if (saved.status != FileStatus::Ok) ShowFileMessage(m_services, *this, *path, saved);
    setWindowTitle(tr("%1 - Preview").arg(QFileInfo(Image().file.path).fileName()));
}

// Only for true-colour images. The count and canvas are refreshed after the attempt, whatever its
// result.
void CPreviewWindow::SaveImageAsIndexedPng() {
    if (!Image().IsTrueColour()) return;
    const std::optional<std::filesystem::path> path =
        m_services.AskImagePath(*this, PathMode::Save, SuggestedMappedPath(Image().file));
    if (!path) return;
    const FileResult saved = SaveMappedArt(*m_document, m_id, *path);
    if (saved.status != FileStatus::Ok) ShowFileMessage(m_services, *this, *path, saved);
    ShowUsedEntries();
    m_canvas->update();
}

void CPreviewWindow::closeEvent(QCloseEvent* event) {
    // Asks only while the document exists and the image is unsaved. Otherwise the window just
    // closes.
    if (m_document && m_document->Art().IsUnsaved(m_id)) {
        switch (m_services.AskSaveChanges(*this, {UnsavedArtLine(Image().file)})) {
            case SaveAnswer::Save:
                // A save that does not succeed falls through to Cancel, so the window stays open.
                // Discard closes it without saving.
                if (SaveArtBeforeClosing(*m_document, m_id, m_services, *this)) break;
                [[fallthrough]];
            case SaveAnswer::Cancel:
                event->ignore();
                return;
            case SaveAnswer::Discard: break;
        }
    }
    QMainWindow::closeEvent(event);
}

void CPreviewWindow::ShowBeside(const QWidget& owner) { zendrix::ShowBeside(*this, owner); }

// Without a frame of its own yet, the window's decoration is taken as the owner's frame size minus
// its widget size.
void ShowBeside(QWidget& window, const QWidget& owner) {
    const QRect editor = owner.frameGeometry();
    const QRect screen = owner.screen()->availableGeometry();
    const QRect room = RoomBeside(editor, screen);
    // Before it is shown a window's frame is unknown; the editor's is the best guess of it.
    const QSize decoration = editor.size() - owner.size();
    window.resize(SizeWithin(window.size(), room.size(), decoration));
    const QSize frame = window.size() + decoration;
    // A room whose left lies right of the editor's left is the right side, so the window goes just
    // past the editor. Otherwise it ends just left of it.
    int x = room.left() > editor.left() ? editor.right() + 1 : editor.left() - frame.width();
    // Would the frame cross the screen's right edge, the left side is tried instead.
    if (x + frame.width() - 1 > screen.right()) x = editor.left() - frame.width();
    // Off the left edge too, the frame is set flush with the screen's right edge, and never left
    // of the screen's left.
    if (x < screen.left()) x = std::max(screen.left(), screen.right() + 1 - frame.width());
    const int y =
        std::clamp(editor.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - frame.height()));
    window.move(x, y);
    window.show();
}

}  // namespace zendrix
