// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

#include "model/palette.h"
#include "model/selection.h"

class QAction;
class QContextMenuEvent;
class QDropEvent;
class QHelpEvent;
class QKeyEvent;
class QMenu;
class QMimeData;

namespace zendrix {

class CDialogPalette;
class IModalServices;

// The first local file among a drag's addresses: the one file a drop takes.
std::optional<QUrl> FirstLocalFile(const QMimeData* data);

// The text shown when the pointer rests on an entry's cell.
QString EntryToolTip(const PaletteEntries& entries, int entry);

// The editor's keys, clipboard, context menu, per-cell tooltips and file drops. Every action
// goes through the dialog's own steps: a move is a click (Shift+move a Shift+click), F2 a
// double-click, Insert "Add".
class CEditorActions final : public QObject {
    Q_OBJECT

public:
    CEditorActions(CDialogPalette& dialog, IModalServices& services);

    // Appends an entry to the context menu. Its shortcut works in the whole window except while
    // the focus is in an edit box, where keys keep their editing meaning.
    void AddMenuAction(QAction* action);
    void AddMenuSeparator();
    // The context menu, its entries in the order they were added.
    std::unique_ptr<QMenu> CreateContextMenu() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* NewAction(const QString& text, const QList<QKeySequence>& keys);
    void AddMoveKeys();
    void MoveTo(int entry, Pick pick);
    void SelectAll();
    // Escape with many entries selected keeps only the current one, instead of closing.
    bool ReduceSelection(const QKeyEvent& key);
    void Copy();
    void Paste();
    void CopyPalette();
    void PastePalette();
    void Import();
    void Export();
    void ClickButton(int id);
    bool IsEditorKey(const QKeyEvent& key) const;
    void ShowContextMenu(const QContextMenuEvent& event);
    void ShowToolTip(const QHelpEvent& event);
    bool AcceptsDrop(const QMimeData* data) const;
    void Drop(QDropEvent& event);

    CDialogPalette& m_dialog;
    IModalServices& m_services;
    QList<QAction*> m_menu;
};

}  // namespace zendrix
