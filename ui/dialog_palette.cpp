#include "ui/dialog_palette.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <cmath>

#include "ui/dialog_template.h"

namespace zendrix {

namespace {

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

    const DialogUnits units = LayoutUnits(dialog, font(), PictureRect());
    const QList<QWidget*> widgets = CreateControls(dialog, units, *this);
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        const int id = dialog.controls[static_cast<std::size_t>(i)].id;
        if (id != kNoId) m_controls.insert(id, widgets[i]);
    }
    resize(units.ToPixels(dialog.width, dialog.height));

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
    Control(kIdOk)->setFocus();
}

int CDialogPalette::PrimaryScreenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen == nullptr ? 0 : static_cast<int>(std::lround(screen->logicalDotsPerInchX()));
}

QRect CDialogPalette::PictureRect() const {
    const double ratio = devicePixelRatioF();
    return QRect(kImageOrigin, kImageOrigin, static_cast<int>(std::ceil(ImageWidth(m_geometry) / ratio)),
                 static_cast<int>(std::ceil(ImageHeight(m_geometry) / ratio)));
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

// Picture pixels are device pixels: the picture is copied 1:1 to the device, so a client
// point is scaled by the device pixel ratio relative to the picture's origin.
QPoint CDialogPalette::PicturePoint(QPointF client) const {
    const double ratio = devicePixelRatioF();
    return QPoint(kImageOrigin + static_cast<int>(std::floor((client.x() - kImageOrigin) * ratio)),
                  kImageOrigin + static_cast<int>(std::floor((client.y() - kImageOrigin) * ratio)));
}

QRect CDialogPalette::ClientRect(Box picturePixels) const {
    const double ratio = devicePixelRatioF();
    const auto down = [&](int v) { return kImageOrigin + static_cast<int>(std::floor((v - kImageOrigin) / ratio)); };
    const auto up = [&](int v) { return kImageOrigin + static_cast<int>(std::ceil((v - kImageOrigin) / ratio)); };
    return QRect(QPoint(down(picturePixels.left), down(picturePixels.top)),
                 QPoint(up(picturePixels.right) - 1, up(picturePixels.bottom) - 1));
}

void CDialogPalette::paintEvent(QPaintEvent*) {
    if (!m_image.IsCreated()) return;
    QImage picture(reinterpret_cast<const uchar*>(m_image.Bits()), m_image.Width(), m_image.Height(),
                   m_image.Width() * 4, QImage::Format_RGB32);
    picture.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(this);
    painter.drawImage(QPointF(kImageOrigin, kImageOrigin), picture);
}

void CDialogPalette::closeEvent(QCloseEvent* event) {
    ReleaseImage(m_image);
    QDialog::closeEvent(event);
}

void CDialogPalette::accept() {
    ReleaseImage(m_image);
    QDialog::accept();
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
    m_palette.SelectEntry(static_cast<std::uint8_t>(hit->row * kGridColumns + hit->col));
    DrawCell(m_image, m_palette, m_geometry, m_prevCol, m_prevRow, ButtonFace());
    DrawCell(m_image, m_palette, m_geometry, hit->col, hit->row, ButtonFace());
    repaint(ClientRect(SelectionArea(m_geometry)));
    SetDlgItemInt(kIdEntry, m_palette.m_selected);
    RefreshFields();
    m_prevCol = hit->col;
    m_prevRow = hit->row;
}

void CDialogPalette::OnLButtonDblClk() {
    const std::optional<ColorRef> color = m_services.ChooseColor(*this);
    if (!color) return;
    SetDlgItemInt(kIdRed, RedOf(*color));
    SetDlgItemInt(kIdGreen, GreenOf(*color));
    SetDlgItemInt(kIdBlue, BlueOf(*color));
    m_palette.SetSelectedColor(*color);
    FullRefresh();
}

void CDialogPalette::OnAddNode() {
    m_palette.AddNode();
    FullRefresh();
}

void CDialogPalette::OnRemoveNode() {
    m_palette.RemoveNode();
    FullRefresh();
}

void CDialogPalette::OnKillNodes() {
    m_palette.KillNodes();
    FullRefresh();
}

void CDialogPalette::OnLoadPalette() {
    const std::optional<std::filesystem::path> path = m_services.AskPath(*this, PathMode::Open);
    if (!path) return;
    const FileResult result = LoadPaletteFile(*path, m_palette);
    if (result.status != FileStatus::Ok) {
        ShowFileMessage(*path, result);
        return;
    }
    FullRefresh();
}

void CDialogPalette::SaveAs(FileKind kind) {
    const std::optional<std::filesystem::path> path = m_services.AskPath(*this, PathMode::Save);
    if (!path) return;
    const FileResult result = SavePaletteFile(*path, kind, m_palette);
    if (result.status != FileStatus::Ok) ShowFileMessage(*path, result);
}

void CDialogPalette::ShowFileMessage(const std::filesystem::path& path, const FileResult& result) {
    const std::string_view text = MessageText(result.status);
    QString detail = QFile::decodeName(QByteArray::fromStdString(path.native()));
    if (const std::string reason = ReasonText(result); !reason.empty()) {
        detail += '\n' + QString::fromLocal8Bit(reason);
    }
    m_services.ShowWarning(*this, QCoreApplication::applicationName(),
                           QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), detail);
}

}  // namespace zendrix
