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
#include <cassert>
#include <cmath>

#include "ui/dialog_template.h"
#include "ui/editor_actions.h"
#include "view/screen_scale.h"

namespace zendrix {

namespace {

// Each step holds two copies of the entries, under 4 KiB together.
constexpr int kUndoLimit = 1000;

QFont DialogFont(const DialogTemplate& dialog) {
    const QString family = QString::fromUtf8(dialog.fontFamily);
    if (QFontDatabase::families().contains(family)) return QFont(family, dialog.fontPointSize);
    QFont font(QStringLiteral("Sans Serif"), dialog.fontPointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

CDialogPalette::CDialogPalette(IModalServices& services, QWidget* parent)
    : CDialogPalette(services, PrimaryScreenDpi(), parent) {}

CDialogPalette::CDialogPalette(IModalServices& services, int horizontalDpi, QWidget* parent)
    : QDialog(parent), m_services(services), m_geometry(CellGeometry::ForDpi(horizontalDpi)) {
    const DialogTemplate& dialog = PaletteDialogTemplate();
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(dialog.caption));
    setFont(DialogFont(dialog));

    const DialogUnits units = LayoutUnits(dialog, *this, PictureRect());
    const QList<QWidget*> widgets = CreateControls(dialog, units, *this);
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        const int id = dialog.controls[static_cast<std::size_t>(i)].id;
        if (id != kNoId) m_controls.insert(id, widgets[i]);
    }
    resize(units.ToPixels(dialog.width, dialog.height));
    // Controls stay where the template puts them, so a smaller window would cut them off.
    setMinimumSize(size());

    connect(static_cast<QPushButton*>(Control(kIdOk)), &QPushButton::clicked, this, &CDialogPalette::accept);
    ConnectButton(kIdAdd, &CDialogPalette::OnAddNode);
    ConnectButton(kIdRemove, &CDialogPalette::OnRemoveNode);
    ConnectButton(kIdKillNodes, &CDialogPalette::OnKillNodes);
    ConnectButton(kIdLoad, &CDialogPalette::OnLoadPalette);
    ConnectButton(kIdSaveRgb24, &CDialogPalette::OnSaveRgb24);
    ConnectButton(kIdSaveBgr15, &CDialogPalette::OnSaveBgr15);
    ConnectButton(kIdSaveJasc, &CDialogPalette::OnSaveJasc);
    ConnectButton(kIdSaveRiff, &CDialogPalette::OnSaveRiff);

    CreateImage(m_image, m_geometry, ButtonFace());
    DrawAll(m_image, m_palette, m_geometry, ButtonFace());
    m_prevCol = 0;
    m_prevRow = 0;
    RefreshFields();
    m_undo.setUndoLimit(kUndoLimit);
    m_savedEntries = m_palette.Entries();
    m_actions = std::make_unique<CEditorActions>(*this, m_services);
    Control(kIdOk)->setFocus();
}

CDialogPalette::~CDialogPalette() = default;

int CDialogPalette::PrimaryScreenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen == nullptr ? 0 : TextDpi({screen->logicalDotsPerInchX(), screen->devicePixelRatio()});
}

QRect CDialogPalette::PictureRect() const {
    return ClientRect({kImageOrigin, kImageOrigin, kImageOrigin + ImageWidth(m_geometry),
                       kImageOrigin + ImageHeight(m_geometry)});
}

std::optional<int> CDialogPalette::EntryAt(QPoint client) const {
    const QPoint point = PicturePoint(client);
    const std::optional<CellPos> hit = HitTest(m_geometry, point.x(), point.y());
    if (!hit) return std::nullopt;
    return hit->row * kGridColumns + hit->col;
}

QRect CDialogPalette::CellRect(int entry) const {
    return ClientRect(CellBox(m_geometry, {entry % kGridColumns, entry / kGridColumns}));
}

void CDialogPalette::ConnectButton(int id, void (CDialogPalette::*handler)()) {
    connect(static_cast<QPushButton*>(Control(id)), &QPushButton::clicked, this, handler);
}

ColorRef CDialogPalette::ButtonFace() const {
    const QColor face = palette().color(QPalette::Button);
    return MakeColorRef(static_cast<std::uint8_t>(face.red()), static_cast<std::uint8_t>(face.green()),
                        static_cast<std::uint8_t>(face.blue()));
}

void CDialogPalette::SetDlgItemInt(int id, int value) {
    static_cast<QLineEdit*>(Control(id))->setText(QString::number(value));
}

void CDialogPalette::RefreshFields() {
    const auto i = static_cast<std::size_t>(m_palette.m_selected);
    SetDlgItemInt(kIdRed, m_palette.m_red[i]);
    SetDlgItemInt(kIdGreen, m_palette.m_green[i]);
    SetDlgItemInt(kIdBlue, m_palette.m_blue[i]);
}

void CDialogPalette::FullRefresh() {
    DrawAll(m_image, m_palette, m_geometry, ButtonFace());
    repaint();
}

QPoint CDialogPalette::PicturePoint(QPointF client) const {
    const PictureZoom zoom(devicePixelRatioF());
    return QPoint(zoom.PictureCoordinate(client.x()), zoom.PictureCoordinate(client.y()));
}

QRect CDialogPalette::ClientRect(Box picturePixels) const {
    const Box client = PictureZoom(devicePixelRatioF()).ClientBox(picturePixels);
    return QRect(QPoint(client.left, client.top), QPoint(client.right - 1, client.bottom - 1));
}

void CDialogPalette::paintEvent(QPaintEvent*) {
    if (!m_image.IsCreated()) return;
    const PictureZoom zoom(devicePixelRatioF());
    CImage zoomed;
    if (zoom.Zoom() > 1) ZoomImage(m_image, zoom.Zoom(), zoomed);
    const CImage& shown = zoom.Zoom() > 1 ? zoomed : m_image;
    QImage picture(reinterpret_cast<const uchar*>(shown.Bits()), shown.Width(), shown.Height(), shown.Width() * 4,
                   QImage::Format_RGB32);
    // One picture device pixel per device pixel, placed on a whole device pixel.
    picture.setDevicePixelRatio(zoom.Ratio());
    const double origin = zoom.DeviceOrigin() / zoom.Ratio();
    QPainter painter(this);
    painter.drawImage(QPointF(origin, origin), picture);
}

// By content, not by the undo stack's clean mark: steps that lead back to the saved colours and
// flags (an undo, or Add then Remove) leave nothing unsaved either.
bool CDialogPalette::HasUnsavedChanges() const { return m_palette.Entries() != m_savedEntries; }

bool CDialogPalette::MayClose() { return !HasUnsavedChanges() || m_services.AskDiscardChanges(*this); }

void CDialogPalette::closeEvent(QCloseEvent* event) {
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
    if (!MayClose()) return;
    ReleaseImage(m_image);
    QDialog::accept();
}

void CDialogPalette::reject() {
    if (!m_closeConfirmed && !MayClose()) return;
    QDialog::reject();
}

void CDialogPalette::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint point = PicturePoint(event->position());
        OnLButtonDown(point.x(), point.y());
    }
    QDialog::mousePressEvent(event);
}

void CDialogPalette::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnLButtonDblClk();
    // Not passed on: QWidget's default would replay it as a second button-down.
    event->accept();
}

void CDialogPalette::OnLButtonDown(int x, int y) {
    const std::optional<CellPos> hit = HitTest(m_geometry, x, y);
    if (!hit) return;
    SelectCell(*hit);
}

void CDialogPalette::SelectEntry(int entry) {
    assert(entry >= 0 && entry < kEntryCount);
    SelectCell({entry % kGridColumns, entry / kGridColumns});
}

void CDialogPalette::SelectCell(CellPos cell) {
    const std::uint8_t previous = m_palette.m_selected;
    m_palette.SelectEntry(static_cast<std::uint8_t>(cell.row * kGridColumns + cell.col));
    DrawCell(m_image, m_palette, m_geometry, m_prevCol, m_prevRow, ButtonFace());
    DrawCell(m_image, m_palette, m_geometry, cell.col, cell.row, ButtonFace());
    repaint(ClientRect(SelectionArea(m_geometry)));
    SetDlgItemInt(kIdEntry, m_palette.m_selected);
    RefreshFields();
    m_prevCol = cell.col;
    m_prevRow = cell.row;
    if (m_palette.m_selected != previous) emit SelectionChanged(m_palette.m_selected);
}

void CDialogPalette::OnLButtonDblClk() {
    const std::optional<ColorRef> color = m_services.ChooseColor(*this);
    if (!color) return;
    ApplyColour(*color, PaletteAction::Colour);
}

void CDialogPalette::ApplyColour(ColorRef color, PaletteAction action) {
    const PaletteEntries before = m_palette.Entries();
    SetDlgItemInt(kIdRed, RedOf(color));
    SetDlgItemInt(kIdGreen, GreenOf(color));
    SetDlgItemInt(kIdBlue, BlueOf(color));
    m_palette.SetSelectedColor(color);
    FullRefresh();
    RecordStep(action, before);
}

void CDialogPalette::OnAddNode() {
    const PaletteEntries before = m_palette.Entries();
    m_palette.AddNode();
    FullRefresh();
    RecordStep(PaletteAction::AddNode, before);
}

void CDialogPalette::OnRemoveNode() {
    const PaletteEntries before = m_palette.Entries();
    m_palette.RemoveNode();
    FullRefresh();
    RecordStep(PaletteAction::RemoveNode, before);
}

void CDialogPalette::OnKillNodes() {
    const PaletteEntries before = m_palette.Entries();
    m_palette.KillNodes();
    FullRefresh();
    RecordStep(PaletteAction::KillNodes, before);
}

void CDialogPalette::OnLoadPalette() {
    const std::optional<std::filesystem::path> path = m_services.AskPath(*this, PathMode::Open);
    if (!path) return;
    LoadPath(*path);
}

void CDialogPalette::LoadPath(const std::filesystem::path& path) {
    const PaletteEntries before = m_palette.Entries();
    const FileResult result = LoadPaletteFile(path, m_palette);
    if (result.status != FileStatus::Ok) {
        ShowFileMessage(path, result);
        return;
    }
    FullRefresh();
    RecordStep(PaletteAction::Load, before);
    MarkSaved();
}

void CDialogPalette::SaveAs(FileKind kind) {
    const std::optional<std::filesystem::path> path = m_services.AskPath(*this, PathMode::Save);
    if (!path) return;
    SaveToPath(*path, kind);
}

void CDialogPalette::SaveToPath(const std::filesystem::path& path, FileKind kind) {
    const FileResult result = SavePaletteFile(path, kind, m_palette);
    if (result.status != FileStatus::Ok) {
        ShowFileMessage(path, result);
        return;
    }
    MarkSaved();
}

void CDialogPalette::TakeLoadedEntries(const PaletteEntries& entries, PaletteAction action) {
    const PaletteEntries before = m_palette.Entries();
    m_palette.SetEntries(entries);
    FullRefresh();
    RecordStep(action, before);
}

void CDialogPalette::RecordStep(PaletteAction action, const PaletteEntries& before) {
    if (m_palette.Entries() == before) return;
    m_undo.push(new CPaletteChange(action, before, m_palette.Entries(),
                                   [this](const PaletteEntries& entries) { RestoreEntries(entries); }));
    emit EntriesChanged();
}

void CDialogPalette::RestoreEntries(const PaletteEntries& entries) {
    m_palette.SetEntries(entries);
    FullRefresh();
    RefreshFields();
    emit EntriesChanged();
}

void CDialogPalette::MarkSaved() { m_savedEntries = m_palette.Entries(); }

void CDialogPalette::ShowFileMessage(const std::filesystem::path& path, const FileResult& result) {
    zendrix::ShowFileMessage(m_services, *this, path, result);
}

}  // namespace zendrix
