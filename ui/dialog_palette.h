#pragma once

#include <QDialog>
#include <QHash>
#include <QUndoStack>
#include <filesystem>
#include <memory>
#include <optional>

#include "files/file_commands.h"
#include "model/palette.h"
#include "ui/modal_services.h"
#include "ui/undo_commands.h"
#include "view/palette_view.h"

namespace zendrix {

class CEditorActions;

// The editor's only window: the palette state, its off-screen picture and template 155's
// controls. The modal pieces it opens come from `services`.
class CDialogPalette : public QDialog {
    Q_OBJECT

public:
    // The cell size follows the resolution the desktop sets for text on the primary screen.
    explicit CDialogPalette(IModalServices& services, QWidget* parent = nullptr);
    CDialogPalette(IModalServices& services, int horizontalDpi, QWidget* parent = nullptr);
    ~CDialogPalette() override;

    // The primary screen's text resolution in device pixels (120 at 125 %); 0 when there is no screen.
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
    // The entry whose cell holds a client point, if any.
    std::optional<int> EntryAt(QPoint client) const;
    // The client rectangle of an entry's cell.
    QRect CellRect(int entry) const;

    // What the keys, the context menu and the drops do, each exactly as a click, the chooser or
    // "Load Palette" would.
    void SelectEntry(int entry);
    void EditColour() { OnLButtonDblClk(); }
    void ApplyColour(ColorRef color, PaletteAction action);
    void LoadPath(const std::filesystem::path& path);
    // Writes the palette to `path` in `kind` as the save buttons do, with their messages.
    void SaveToPath(const std::filesystem::path& path, FileKind kind);
    // Colours and flags that a load made from something other than a file (the clipboard, an
    // image's own table): shown as a load shows them, fields untouched, as one undoable step.
    void TakeLoadedEntries(const PaletteEntries& entries, PaletteAction action);

    QUndoStack& UndoStack() { return m_undo; }
    // Colours or flags differ from what they were at start or at the last successful load or save.
    bool HasUnsavedChanges() const;
    // The keys and the context menu; more entries can be appended to the menu.
    CEditorActions& Actions() { return *m_actions; }

    void accept() override;
    void reject() override;

signals:
    // After every change of colours or flags, undo and redo included.
    void EntriesChanged();
    // After the selected entry changed to another one.
    void SelectionChanged(int entry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void OnLButtonDown(int x, int y);
    void SelectCell(CellPos cell);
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
    // The one path by which colours and flags change: one undo step when anything changed.
    void RecordStep(PaletteAction action, const PaletteEntries& before);
    // Undo and redo: colours and flags as given, a full refresh and the selected entry's fields.
    void RestoreEntries(const PaletteEntries& entries);
    void MarkSaved();
    bool MayClose();

    ColorRef ButtonFace() const;
    void SetDlgItemInt(int id, int value);
    void RefreshFields();
    void FullRefresh();
    // A client point in picture pixels, with the picture's origin still at kImageOrigin. The
    // picture shows at the whole zoom of the window's device pixel ratio.
    QPoint PicturePoint(QPointF client) const;
    // The client rectangle covering picture pixels given as PicturePoint gives them.
    QRect ClientRect(Box picturePixels) const;
    void ConnectButton(int id, void (CDialogPalette::*handler)());

    IModalServices& m_services;
    CPalette m_palette;
    CellGeometry m_geometry;
    int m_prevCol = 0;
    int m_prevRow = 0;
    CImage m_image;
    QHash<int, QWidget*> m_controls;
    QUndoStack m_undo;
    PaletteEntries m_savedEntries;
    bool m_closeConfirmed = false;
    // Declared after the stack, so its undo and redo actions go first.
    std::unique_ptr<CEditorActions> m_actions;
};

}  // namespace zendrix
