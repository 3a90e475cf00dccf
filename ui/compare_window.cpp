// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/compare_window.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "files/file_commands.h"
#include "ui/dialog_palette.h"
#include "ui/editor_actions.h"
#include "ui/modal_services.h"
#include "ui/preview_window.h"
#include "view/entry_marks.h"
#include "view/screen_scale.h"

namespace zendrix {

// Only the colour and the node flag are compared; for each entry differing in either, the bit at
// its index is set.
std::bitset<kEntryCount> DifferingEntries(const PaletteEntries& ours, const PaletteEntries& theirs) {
    std::bitset<kEntryCount> differing;
    for (int i = 0; i < kEntryCount; ++i) {
        differing[static_cast<std::size_t>(i)] = ours.ColorOf(i) != theirs.ColorOf(i) || ours.IsNode(i) != theirs.IsNode(i);
    }
    return differing;
}

QString DifferenceCount(int differing) {
    // For example, 0 gives "no entry differs", 1 gives "1 entry differs" and 5 gives "5 entries
    // differ".
    if (differing == 0) return QStringLiteral("no entry differs");
    if (differing == 1) return QStringLiteral("1 entry differs");
    return QStringLiteral("%1 entries differ").arg(differing);
}

CCompareWindow::CCompareWindow(const QString& name, const PaletteEntries& compared, const CPalette& editor,
                               const CellGeometry& geometry, QWidget* parent)
    : QWidget(parent, Qt::Window), m_name(name), m_geometry(geometry) {
    // The window deletes itself on close; the QPointers in CCompareActions then read null.
    setAttribute(Qt::WA_DeleteOnClose);
    // The compared entries are copied once and never change; only the editor's side is refreshed
    // later.
    m_compared.SetEntries(compared);
    // The picture and the same margin round it as in the editor.
    setFixedSize(ImageWidth(m_geometry) + 2 * kImageOrigin, ImageHeight(m_geometry) + 2 * kImageOrigin);
    SetEditorPalette(editor);
}

void CCompareWindow::SetEditorPalette(const CPalette& editor) {
    // The editor's selection is copied into the compared palette, so the same cell is drawn
    // selected in both.
    m_compared.SelectEntry(editor.m_selected);
    const std::bitset<kEntryCount> differing = DifferingEntries(editor, m_compared);
    m_differing = static_cast<int>(differing.count());
    // The window's button colour is used as the background behind the cells.
    const QColor faceColour = palette().color(QPalette::Button);
    const ColorRef face = MakeColorRef(static_cast<std::uint8_t>(faceColour.red()),
                                       static_cast<std::uint8_t>(faceColour.green()),
                                       static_cast<std::uint8_t>(faceColour.blue()));
    // The whole image is rebuilt on every change: background, cells, then a mark on each differing
    // entry.
    CreateImage(m_image, m_geometry, face);
    DrawAll(m_image, m_compared, m_geometry, face);
    DrawEntryMarks(m_image, m_geometry, differing);
    // For example, "warm.pal - 3 entries differ".
    setWindowTitle(QStringLiteral("%1 - %2").arg(m_name, DifferenceCount(m_differing)));
    update();
}

std::optional<int> CCompareWindow::EntryAt(QPoint client) const {
    const PictureZoom zoom(devicePixelRatioF());
    // Client coordinates are converted to picture pixels before the hit test, so clicks land on
    // the same cell at any screen scale.
    const std::optional<CellPos> hit =
        HitTest(m_geometry, zoom.PictureCoordinate(client.x()), zoom.PictureCoordinate(client.y()));
    if (!hit) return std::nullopt;
    // Row-major order, the inverse of the split CellRect makes with kGridColumns.
    return hit->row * kGridColumns + hit->col;
}

QRect CCompareWindow::CellRect(int entry) const {
    const Box client = PictureZoom(devicePixelRatioF()).ClientBox(CellBox(m_geometry, {entry % kGridColumns, entry / kGridColumns}));
    // Box right and bottom are exclusive, while QRect's corner points are inclusive, hence the
    // minus one.
    return QRect(QPoint(client.left, client.top), QPoint(client.right - 1, client.bottom - 1));
}

// As the editor paints its picture: one picture device pixel per device pixel.
void CCompareWindow::paintEvent(QPaintEvent*) {
    const PictureZoom zoom(devicePixelRatioF());
    CImage zoomed;
    // The picture is enlarged only at zooms above 1; otherwise the stored image is drawn as is.
    if (zoom.Zoom() > 1) ZoomImage(m_image, zoom.Zoom(), zoomed);
    const CImage& shown = zoom.Zoom() > 1 ? zoomed : m_image;
    // The QImage wraps the pixels without copying them: 4 bytes per pixel, row stride width × 4;
    // `shown` outlives it within this call.
    QImage picture(reinterpret_cast<const uchar*>(shown.Bits()), shown.Width(), shown.Height(), shown.Width() * 4,
                   QImage::Format_RGB32);
    // With the device pixel ratio set, each picture pixel covers exactly one device pixel.
    picture.setDevicePixelRatio(zoom.Ratio());
    const double origin = zoom.DeviceOrigin() / zoom.Ratio();
    QPainter painter(this);
    painter.drawImage(QPointF(origin, origin), picture);
}

void CCompareWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The click is reported and also passed to the base class.
        if (const std::optional<int> entry = EntryAt(event->position().toPoint())) emit EntryClicked(*entry);
    }
    QWidget::mousePressEvent(event);
}

void CCompareWindow::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape closes the window; with modifiers it goes to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

CCompareActions::CCompareActions(CDialogPalette& dialog, IModalServices& services)
    : QObject(&dialog), m_dialog(dialog), m_services(services) {
    auto* compare = new QAction(QStringLiteral("Compare with…"), this);
    connect(compare, &QAction::triggered, this, &CCompareActions::AskAndOpen);
    // The entry is added to the editor's menu after a separator.
    m_dialog.Actions().AddMenuSeparator();
    m_dialog.Actions().AddMenuAction(compare);
}

void CCompareActions::AskAndOpen() {
    // A cancelled path dialog opens nothing.
    if (const std::optional<std::filesystem::path> path = m_services.AskImportPath(m_dialog)) OpenComparison(*path);
}

CCompareWindow* CCompareActions::OpenComparison(const std::filesystem::path& path) {
    CPalette compared;
    const FileResult result = LoadPaletteFile(path, compared);
    // A file that fails to load shows the file message and opens no window.
    if (result.status != FileStatus::Ok) {
        ShowFileMessage(m_services, m_dialog, path, result);
        return nullptr;
    }
    const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path.native()))).fileName();
    CPaletteDocument& document = m_dialog.Document();
    auto* window = new CCompareWindow(name, compared.Entries(), document.Palette(), m_dialog.Geometry(), &m_dialog);
    // The window follows every change and selection change of the document; using the window as
    // the connection context ends these connections when it is deleted.
    const auto follow = [window, &document] { window->SetEditorPalette(document.Palette()); };
    connect(&document, &CPaletteDocument::Changed, window, follow);
    connect(&document, &CPaletteDocument::SelectionChanged, window, follow);
    // A click on a cell in the comparison selects that entry in the editor.
    connect(window, &CCompareWindow::EntryClicked, &m_dialog, [this](int entry) { m_dialog.SelectEntry(entry); });
    ShowBeside(*window, m_dialog);
    // Tracked through a QPointer, so closed windows become null instead of dangling.
    m_windows.append(window);
    return window;
}

QList<CCompareWindow*> CCompareActions::Windows() const {
    QList<CCompareWindow*> open;
    for (const QPointer<CCompareWindow>& window : m_windows) {
        // Windows already closed and deleted are skipped.
        if (window) open.append(window);
    }
    return open;
}

}  // namespace zendrix
