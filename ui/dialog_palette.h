#pragma once

#include <QDialog>
#include <QHash>

#include "files/file_commands.h"
#include "model/palette.h"
#include "ui/modal_services.h"
#include "view/palette_view.h"

namespace zendrix {

// The editor's only window: the palette state, its off-screen picture and template 155's
// controls. The modal pieces it opens come from `services`.
class CDialogPalette : public QDialog {
    Q_OBJECT

public:
    // The cell size follows the primary screen's logical horizontal dpi.
    explicit CDialogPalette(IModalServices& services, QWidget* parent = nullptr);
    CDialogPalette(IModalServices& services, int horizontalDpi, QWidget* parent = nullptr);

    // 0 when there is no screen.
    static int PrimaryScreenDpi();

    const CPalette& Palette() const { return m_palette; }
    const CellGeometry& Geometry() const { return m_geometry; }
    const CImage& Image() const { return m_image; }
    // The cell the last selection click recorded; the next one redraws it as unselected.
    CellPos PreviousCell() const { return {m_prevCol, m_prevRow}; }
    // The control with a template identifier, or nullptr.
    QWidget* Control(int id) const { return m_controls.value(id, nullptr); }
    // Where the picture shows, in client (logical) coordinates.
    QRect PictureRect() const;

    void accept() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void OnLButtonDown(int x, int y);
    void OnLButtonDblClk();
    void OnAddNode();
    void OnRemoveNode();
    void OnKillNodes();
    void OnLoadPalette();
    void OnSaveRgb24() { SaveAs(FileKind::Rgb24); }
    void OnSaveBgr15() { SaveAs(FileKind::Bgr15); }
    void OnSaveJasc() { SaveAs(FileKind::Jasc); }
    void OnSaveRiff() { SaveAs(FileKind::Riff); }
    void SaveAs(FileKind kind);
    void ShowFileMessage(const std::filesystem::path& path, const FileResult& result);

    ColorRef ButtonFace() const;
    void SetDlgItemInt(int id, int value);
    void RefreshFields();
    void FullRefresh();
    // A client point in picture pixels, with the picture's origin still at kImageOrigin.
    QPoint PicturePoint(QPointF client) const;
    QRect ClientRect(Box picturePixels) const;
    void ConnectButton(int id, void (CDialogPalette::*handler)());

    IModalServices& m_services;
    CPalette m_palette;
    CellGeometry m_geometry;
    int m_prevCol = 0;
    int m_prevRow = 0;
    CImage m_image;
    QHash<int, QWidget*> m_controls;
};

}  // namespace zendrix
