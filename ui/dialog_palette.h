// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QHash>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "files/file_commands.h"
#include "model/palette.h"
#include "ui/modal_services.h"
#include "ui/palette_document.h"
#include "view/palette_view.h"

class QPainter;

namespace zendrix {

class CEditorActions;
class CTypedComponents;

// The editor's only window: template 155's controls and the off-screen picture of `document`,
// which it shows and changes and which must outlive it. The modal pieces it opens come from
// `services`.
class CDialogPalette : public QDialog {
    Q_OBJECT

public:
    // The cell size follows the resolution the desktop sets for text on the primary screen.
    CDialogPalette(IModalServices& services, CPaletteDocument& document, QWidget* parent = nullptr);
    CDialogPalette(IModalServices& services, CPaletteDocument& document, int horizontalDpi,
                   QWidget* parent = nullptr);
    ~CDialogPalette() override;

    // The primary screen's text resolution in device pixels (120 at 125 %); 0 when there is no screen.
    static int PrimaryScreenDpi();

    CPaletteDocument& Document() const { return m_document; }
    const CellGeometry& Geometry() const { return m_geometry; }
    const CImage& Image() const { return m_image; }
    // The cell the last selection click recorded; the next one redraws it as unselected.
    CellPos PreviousCell() const { return {m_prevCol, m_prevRow}; }
    // The control with a template identifier, or nullptr.
    QWidget* Control(int id) const { return m_controls.value(id, nullptr); }
    // Where the picture shows, in client (logical) coordinates.
    QRect PictureRect() const;
    // The entry whose cell holds a client point, if any.
    std::optional<int> EntryAt(QPoint client) const;
    // The client rectangle of an entry's cell.
    QRect CellRect(int entry) const;

    // What the keys, the context menu and the drops do, each exactly as a click (with Shift or
    // Ctrl as `pick` says), the chooser or "Load Palette" would.
    void SelectEntry(int entry, Pick pick = Pick::Only);
    void EditColour() { OnLButtonDblClk(); }
    // The current entry's new colour, snapped to the document's colour depth.
    void ApplyColour(ColorRef color, PaletteAction action);
    // Loading marks the palette saved, unless the colour depth changed what the file holds.
    void LoadPath(const std::filesystem::path& path);
    // Writes the palette to `path` in `kind` as the save buttons do, with their messages; first
    // asks when the kind cannot hold every node and colour, and then leaves it unsaved. Returns
    // whether it wrote the file.
    bool SaveToPath(const std::filesystem::path& path, FileKind kind);
    // Colours and flags that a load made from something other than a file (the clipboard, an
    // image's own table): shown as a load shows them, as one undoable step.
    void TakeLoadedEntries(const PaletteEntries& entries, PaletteAction action);

    // The keys and the context menu; more entries can be appended to the menu.
    CEditorActions& Actions() { return *m_actions; }

    void accept() override;
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void OnLButtonDown(int x, int y, Pick pick);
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
    // A handler's palette operation followed by its full refresh.
    void Perform(PaletteAction action, const std::function<void(CPalette&)>& edit);
    // Any change of the document's entries: a full refresh; after undo and redo also the fields.
    void OnChanged(const PaletteChange& change);
    // The selection click's redraw of the old and the new cell, its repaint and its fields.
    void ShowSelection(const Selection& before);
    bool MayClose();

    ColorRef ButtonFace() const;
    ColorRef WindowColour() const;
    void SetDlgItemInt(int id, int value);
    void RefreshFields();
    void FullRefresh();
    void DrawDepthMarks();
    // A client point in picture pixels, with the picture's origin still at kImageOrigin. The
    // picture shows at the whole zoom of the window's device pixel ratio.
    QPoint PicturePoint(QPointF client) const;
    // The client rectangle covering picture pixels given as PicturePoint gives them.
    QRect ClientRect(Box picturePixels) const;
    // Draws `image` with its top-left pixel at picture pixel (left, top) of the picture's own.
    void PaintPicture(QPainter& painter, const CImage& image, int left, int top) const;
    void ConnectButton(int id, void (CDialogPalette::*handler)());

    IModalServices& m_services;
    CPaletteDocument& m_document;
    CellGeometry m_geometry;
    int m_prevCol = 0;
    int m_prevRow = 0;
    CImage m_image;
    // The marks under the strip's selected lines, shown below the picture.
    CImage m_stripMarks;
    QHash<int, QWidget*> m_controls;
    bool m_closeConfirmed = false;
    std::unique_ptr<CEditorActions> m_actions;
    std::unique_ptr<CTypedComponents> m_typed;
};

}  // namespace zendrix
