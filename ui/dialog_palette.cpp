// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialog_palette.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <bitset>
#include <cassert>
#include <cmath>

#include "model/colour_depth.h"
#include "ui/close_question.h"
#include "ui/dialog_template.h"
#include "ui/editor_actions.h"
#include "ui/interrupted_save.h"
#include "ui/save_loss.h"
#include "ui/typed_components.h"
#include "view/entry_marks.h"
#include "view/screen_scale.h"

namespace zendrix {

namespace {

// When the template's family is not installed, a generic sans-serif family is used at the
// template's point size, and the style hint lets Qt choose a substitute.
QFont DialogFont(const DialogTemplate& dialog) {
    const QString family = QString::fromUtf8(dialog.fontFamily);
    if (QFontDatabase::families().contains(family)) return QFont(family, dialog.fontPointSize);
    QFont font(QStringLiteral("Sans Serif"), dialog.fontPointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

CDialogPalette::CDialogPalette(IModalServices& services, CPaletteDocument& document, QWidget* parent)
    : CDialogPalette(services, document, PrimaryScreenDpi(), parent) {}

CDialogPalette::CDialogPalette(IModalServices& services, CPaletteDocument& document, int horizontalDpi,
                               QWidget* parent)
    : QDialog(parent),
      m_services(services),
      m_document(document),
      m_geometry(CellGeometry::ForDpi(horizontalDpi)) {
    // The font is set before LayoutUnits because the units come from the dialog's font metrics.
    // PictureRect depends on m_geometry, which the initialiser list has already set.
    const DialogTemplate& dialog = PaletteDialogTemplate();
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(dialog.caption));
    setFont(DialogFont(dialog));

    // The units are chosen so that every control shows its text whole and clears the picture's
    // area.
    const DialogUnits units = LayoutUnits(dialog, *this, PictureRect());
    const QList<QWidget*> widgets = CreateControls(dialog, units, *this);
    // CreateControls returns widgets in template order, so widgets[i] belongs to
    // dialog.controls[i]. Controls without an identifier are not recorded, and Control gives
    // nullptr for them.
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        const int id = dialog.controls[static_cast<std::size_t>(i)].id;
        if (id != kNoId) m_controls.insert(id, widgets[i]);
    }
    resize(units.ToPixels(dialog.width, dialog.height));
    // Controls stay where the template puts them, so a smaller window would cut them off.
    setMinimumSize(size());

    // OK goes through the accept override, so it asks MayClose before closing, just as closing the
    // window does.
    connect(static_cast<QPushButton*>(Control(kIdOk)), &QPushButton::clicked, this, &CDialogPalette::accept);
    ConnectButton(kIdAdd, &CDialogPalette::OnAddNode);
    ConnectButton(kIdRemove, &CDialogPalette::OnRemoveNode);
    ConnectButton(kIdKillNodes, &CDialogPalette::OnKillNodes);
    ConnectButton(kIdLoad, &CDialogPalette::OnLoadPalette);
    ConnectButton(kIdSaveRgb24, &CDialogPalette::OnSaveRgb24);
    ConnectButton(kIdSaveBgr15, &CDialogPalette::OnSaveBgr15);
    ConnectButton(kIdSaveJasc, &CDialogPalette::OnSaveJasc);
    ConnectButton(kIdSaveRiff, &CDialogPalette::OnSaveRiff);

    // The first drawing follows the order FullRefresh repeats: cells, then selection frames, then
    // marks over them, then the strip marks.
    CreateImage(m_image, m_geometry, ButtonFace());
    DrawAll(m_image, m_document.Palette(), m_geometry, ButtonFace());
    DrawSelectionFrames(m_image, m_document.Palette(), m_document.Selected(), m_geometry);
    DrawDepthMarks();
    DrawStripMarks(m_stripMarks, m_document.Selected(), WindowColour());
    // These seed the "previous cell" with the current entry, so the first ShowSelection redraws
    // the correct old cell. Entries run row-major, so entry kGridColumns + 1 is column 1, row 1.
    m_prevCol = m_document.Selected().Current() % kGridColumns;
    m_prevRow = m_document.Selected().Current() / kGridColumns;
    RefreshFields();
    // The document's signals are connected only after the first drawing. The action and
    // typed-component helpers are created last because they receive the finished dialog.
    connect(&m_document, &CPaletteDocument::Changed, this, &CDialogPalette::OnChanged);
    connect(&m_document, &CPaletteDocument::SelectionChanged, this, &CDialogPalette::ShowSelection);
    connect(&m_document, &CPaletteDocument::DepthChanged, this, &CDialogPalette::FullRefresh);
    connect(&m_document, &CPaletteDocument::ImagesChanged, this, &CDialogPalette::FullRefresh);
    m_actions = std::make_unique<CEditorActions>(*this, m_services);
    m_typed = std::make_unique<CTypedComponents>(*this, m_services);
    Control(kIdOk)->setFocus();
}

// The previews, children that go after this body, close their images in the document: nothing
// of this window may answer that.
CDialogPalette::~CDialogPalette() { disconnect(&m_document, nullptr, this, nullptr); }

int CDialogPalette::PrimaryScreenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen == nullptr ? 0 : TextDpi({screen->logicalDotsPerInchX(), screen->devicePixelRatio()});
}

// The box runs from kImageOrigin to kImageOrigin plus the picture's size, with exclusive right and
// bottom edges. ClientRect turns it into client coordinates at the current zoom.
QRect CDialogPalette::PictureRect() const {
    return ClientRect({kImageOrigin, kImageOrigin, kImageOrigin + ImageWidth(m_geometry),
                       kImageOrigin + ImageHeight(m_geometry)});
}

// The point is turned into picture pixels, then the hit cell into its row-major entry number. A
// point outside every cell gives no entry.
std::optional<int> CDialogPalette::EntryAt(QPoint client) const {
    const QPoint point = PicturePoint(client);
    const std::optional<CellPos> hit = HitTest(m_geometry, point.x(), point.y());
    if (!hit) return std::nullopt;
    return hit->row * kGridColumns + hit->col;
}

// This is the inverse of EntryAt. The column is entry % kGridColumns and the row is entry /
// kGridColumns.
QRect CDialogPalette::CellRect(int entry) const {
    return ClientRect(CellBox(m_geometry, {entry % kGridColumns, entry / kGridColumns}));
}

// The cast relies on `id` naming a push button in the template.
void CDialogPalette::ConnectButton(int id, void (CDialogPalette::*handler)()) {
    connect(static_cast<QPushButton*>(Control(id)), &QPushButton::clicked, this, handler);
}

namespace {

// QColor's red, green and blue components lie in 0–255, so the casts to 8 bits lose nothing.
ColorRef ToColorRef(const QColor& colour) {
    return MakeColorRef(static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                        static_cast<std::uint8_t>(colour.blue()));
}

}  // namespace

ColorRef CDialogPalette::ButtonFace() const { return ToColorRef(palette().color(QPalette::Button)); }

ColorRef CDialogPalette::WindowColour() const { return ToColorRef(palette().color(QPalette::Window)); }

void CDialogPalette::SetDlgItemInt(int id, int value) {
    // The cast relies on `id` naming an edit control.
    static_cast<QLineEdit*>(Control(id))->setText(QString::number(value));
}

// The three fields show the colour of the palette's m_selected entry, read straight from the
// document.
void CDialogPalette::RefreshFields() {
    const CPalette& palette = m_document.Palette();
    const auto i = static_cast<std::size_t>(palette.m_selected);
    SetDlgItemInt(kIdRed, palette.m_red[i]);
    SetDlgItemInt(kIdGreen, palette.m_green[i]);
    SetDlgItemInt(kIdBlue, palette.m_blue[i]);
}

// The whole picture is redrawn and then repainted at once, rather than scheduled for a later
// paint.
void CDialogPalette::FullRefresh() {
    DrawAll(m_image, m_document.Palette(), m_geometry, ButtonFace());
    DrawSelectionFrames(m_image, m_document.Palette(), m_document.Selected(), m_geometry);
    DrawDepthMarks();
    DrawStripMarks(m_stripMarks, m_document.Selected(), WindowColour());
    repaint();
}

// Over everything else a cell shows; none at 24-bit, which holds every colour. The entries an
// open image makes transparent are marked while it is open.
void CDialogPalette::DrawDepthMarks() {
    DrawEntryMarks(m_image, m_geometry, UnheldEntries(m_document.Entries(), m_document.Depth()));
    DrawClearMarks(m_image, m_geometry, m_document.Art().TransparentEntries());
}

QPoint CDialogPalette::PicturePoint(QPointF client) const {
    // The zoom is the whole zoom derived from the device pixel ratio, so a client coordinate maps
    // to one picture pixel.
    const PictureZoom zoom(devicePixelRatioF());
    return QPoint(zoom.PictureCoordinate(client.x()), zoom.PictureCoordinate(client.y()));
}

QRect CDialogPalette::ClientRect(Box picturePixels) const {
    const Box client = PictureZoom(devicePixelRatioF()).ClientBox(picturePixels);
    // The Box has exclusive right and bottom edges, while QRect's corners are inclusive. For
    // example, a Box from 0 to 10 becomes a QRect from 0 to 9, which is still 10 wide.
    return QRect(QPoint(client.left, client.top), QPoint(client.right - 1, client.bottom - 1));
}

void CDialogPalette::PaintPicture(QPainter& painter, const CImage& image, int left, int top) const {
    const PictureZoom zoom(devicePixelRatioF());
    CImage zoomed;
    // A zoomed copy is made only when the zoom exceeds 1; otherwise the image is shown as it is.
    if (zoom.Zoom() > 1) ZoomImage(image, zoom.Zoom(), zoomed);
    const CImage& shown = zoom.Zoom() > 1 ? zoomed : image;
    // The QImage wraps the pixels without copying them, four bytes per pixel with no row padding.
    // It is used only within this call, while `zoomed` is still alive.
    QImage picture(reinterpret_cast<const uchar*>(shown.Bits()), shown.Width(), shown.Height(), shown.Width() * 4,
                   QImage::Format_RGB32);
    // One picture device pixel per device pixel, placed on a whole device pixel.
    picture.setDevicePixelRatio(zoom.Ratio());
    // Picture pixel v lies at device pixel DeviceOrigin + Zoom × v. Dividing by the ratio gives
    // the logical coordinate that the painter expects.
    const auto at = [&](int v) { return (zoom.DeviceOrigin() + zoom.Zoom() * v) / zoom.Ratio(); };
    painter.drawImage(QPointF(at(left), at(top)), picture);
}

void CDialogPalette::paintEvent(QPaintEvent*) {
    // Before the image is created, or after a close has released it, nothing is painted.
    if (!m_image.IsCreated()) return;
    QPainter painter(this);
    PaintPicture(painter, m_image, 0, 0);
    // Below the picture, where only the window's background shows while one entry is selected.
    if (m_document.Selected().Many()) {
        const Box marks = StripMarkBox(m_geometry);
        PaintPicture(painter, m_stripMarks, marks.left, marks.top);
    }
}

bool CDialogPalette::MayClose() { return MayCloseEditor(*this, m_services); }

void CDialogPalette::closeEvent(QCloseEvent* event) {
    // When the question is refused, ignoring the event keeps the window open and the image held.
    if (!MayClose()) {
        event->ignore();
        return;
    }
    ReleaseImage(m_image);
    // The default processing rejects the dialog; the question has been answered already.
    const QScopedValueRollback confirmed(m_closeConfirmed, true);
    QDialog::closeEvent(event);
}

void CDialogPalette::accept() {
    // The image is released only after closing has been agreed.
    if (!MayClose()) return;
    ReleaseImage(m_image);
    QDialog::accept();
}

void CDialogPalette::reject() {
    // Escape reaches reject directly and asks. The path through closeEvent arrives with the flag
    // set and does not ask.
    if (!m_closeConfirmed && !MayClose()) return;
    QDialog::reject();
}

void CDialogPalette::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint point = PicturePoint(event->position());
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        // Shift wins when Shift and Ctrl are both held. The event still goes on to QDialog
        // afterwards.
        OnLButtonDown(point.x(), point.y(),
                      modifiers & Qt::ShiftModifier     ? Pick::Range
                      : modifiers & Qt::ControlModifier ? Pick::Toggle
                                                        : Pick::Only);
    }
    QDialog::mousePressEvent(event);
}

void CDialogPalette::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnLButtonDblClk();
    // Not passed on: QWidget's default would replay it as a second button-down.
    event->accept();
}

void CDialogPalette::OnLButtonDown(int x, int y, Pick pick) {
    const std::optional<CellPos> hit = HitTest(m_geometry, x, y);
    // A click between cells, or outside the grid, changes nothing.
    if (!hit) return;
    SelectEntry(hit->row * kGridColumns + hit->col, pick);
}

void CDialogPalette::SelectEntry(int entry, Pick pick) {
    assert(entry >= 0 && entry < kEntryCount);
    const Selection before = m_document.Selected();
    // A click that leaves the selection as it is still redraws its cell and refills the fields.
    if (!m_document.Select(before.Picked(static_cast<std::uint8_t>(entry), pick))) ShowSelection(before);
}

void CDialogPalette::ShowSelection(const Selection& before) {
    const CPalette& palette = m_document.Palette();
    const Selection& now = m_document.Selected();
    const CellPos cell{now.Current() % kGridColumns, now.Current() / kGridColumns};
    // The old cell is drawn before the new one, so when both are the same cell, the final drawing
    // is the current entry's.
    DrawCell(m_image, palette, m_geometry, m_prevCol, m_prevRow, ButtonFace());
    DrawCell(m_image, palette, m_geometry, cell.col, cell.row, ButtonFace());
    if (before.Many() || now.Many()) {
        // Frames change where the set changed, and the two cells just drawn (the old and the new
        // current entry, each in one of the sets) lost theirs.
        std::bitset<kEntryCount> redraw;
        for (const std::uint8_t entry : before.Entries()) redraw.set(entry);
        for (const std::uint8_t entry : now.Entries()) redraw.set(entry);
        // Each entry in the union of the old and new sets gets its frame drawn exactly once.
        for (int entry = 0; entry < kEntryCount; ++entry) {
            if (redraw.test(static_cast<std::size_t>(entry))) {
                DrawSelectionFrame(m_image, palette, now, m_geometry, entry);
            }
        }
        DrawStripMarks(m_stripMarks, now, WindowColour());
    }
    // DrawCell painted over any marks those cells had, so the marks are drawn again. The repaint
    // then covers only the selection's area.
    DrawDepthMarks();
    repaint(ClientRect(SelectionArea(m_geometry)));
    SetDlgItemInt(kIdEntry, now.Current());
    RefreshFields();
    // These are updated last, so the next selection redraws this cell as unselected.
    m_prevCol = cell.col;
    m_prevRow = cell.row;
}

void CDialogPalette::OnLButtonDblClk() {
    const CPalette& palette = m_document.Palette();
    // The chooser starts at the selected entry's colour. Cancelling changes nothing.
    const std::optional<ColorRef> color = m_services.ChooseColor(*this, palette.ColorOf(palette.m_selected));
    if (!color) return;
    ApplyColour(*color, PaletteAction::Colour);
}

void CDialogPalette::ApplyColour(ColorRef chosen, PaletteAction action) {
    // The fields get the snapped colour before the edit, so they show the value that will actually
    // be stored.
    const ColorRef color = SnapColour(chosen, m_document.Depth());
    SetDlgItemInt(kIdRed, RedOf(color));
    SetDlgItemInt(kIdGreen, GreenOf(color));
    SetDlgItemInt(kIdBlue, BlueOf(color));
    Perform(action, [color](CPalette& palette) { palette.SetSelectedColor(color); });
}

void CDialogPalette::OnAddNode() {
    Perform(PaletteAction::AddNode, [](CPalette& palette) { palette.AddNode(); });
}

void CDialogPalette::OnRemoveNode() {
    Perform(PaletteAction::RemoveNode, [](CPalette& palette) { palette.RemoveNode(); });
}

void CDialogPalette::OnKillNodes() {
    Perform(PaletteAction::KillNodes, [](CPalette& palette) { palette.KillNodes(); });
}

// A change brings its full refresh with it (OnChanged); an operation that changed nothing
// still redraws, as the handlers always have.
void CDialogPalette::Perform(PaletteAction action, const std::function<void(CPalette&)>& edit) {
    // Edit returns whether the entries changed. When they did, the Changed signal's OnChanged has
    // already refreshed the window.
    if (!m_document.Edit(action, edit)) FullRefresh();
}

// The fields follow every change, so that what they show is what leaving them would apply.
void CDialogPalette::OnChanged(const PaletteChange&) {
    FullRefresh();
    SetDlgItemInt(kIdEntry, m_document.Selected().Current());
    RefreshFields();
}

void CDialogPalette::OnLoadPalette() {
    // Cancelling the path question loads nothing.
    const std::optional<std::filesystem::path> path = m_services.AskPath(*this, PathMode::Open);
    if (!path) return;
    LoadPath(*path);
}

void CDialogPalette::LoadPath(const std::filesystem::path& path) {
    // When OfferToRestore returns false, nothing is loaded.
    if (!OfferToRestore(m_services, *this, path)) return;
    // The file is read into a copy of the palette, so a failed load leaves the document untouched
    // and shows only the message.
    CPalette loaded = m_document.Palette();
    const FileResult result = LoadPaletteFile(path, loaded);
    if (result.status != FileStatus::Ok) {
        ShowFileMessage(path, result);
        return;
    }
    // The entries go through the document's Edit as one undoable step, which applies the depth. A
    // file colour that the depth does not hold then differs, and the palette stays unsaved.
    TakeLoadedEntries(loaded.Entries(), PaletteAction::Load);
    // Colours the depth changed are not what the file holds.
    if (m_document.Entries() == loaded.Entries()) m_document.MarkSaved();
}

void CDialogPalette::TakeLoadedEntries(const PaletteEntries& entries, PaletteAction action) {
    Perform(action, [&entries](CPalette& palette) { palette.SetEntries(entries); });
}

void CDialogPalette::SaveAs(FileKind kind) {
    // Cancelling the path question writes nothing.
    const std::optional<std::filesystem::path> path = m_services.AskPath(*this, PathMode::Save);
    if (!path) return;
    SaveToPath(*path, kind);
}

// A save that loses nodes or colours leaves the palette unsaved, so that closing still asks.
bool CDialogPalette::SaveToPath(const std::filesystem::path& path, FileKind kind) {
    // A default-constructed SaveLoss means nothing is lost. Refusing the question returns false
    // without writing.
    const SaveLoss loss = LossOfSaving(m_document.Entries(), kind);
    const bool lossy = loss != SaveLoss{};
    if (lossy && !m_services.AskSaveWithLoss(*this, LossQuestion(kind, loss))) return false;
    const FileResult result = SavePaletteFile(path, kind, m_document.Entries());
    // A failed write shows its message and leaves the saved state as it was.
    if (result.status != FileStatus::Ok) {
        ShowFileMessage(path, result);
        return false;
    }
    if (!lossy) m_document.MarkSaved();
    return true;
}

void CDialogPalette::ShowFileMessage(const std::filesystem::path& path, const FileResult& result) {
    // This forwards to the free function, with this dialog as the message's parent.
    zendrix::ShowFileMessage(m_services, *this, path, result);
}

}  // namespace zendrix
