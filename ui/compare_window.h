// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <bitset>
#include <filesystem>
#include <optional>

#include "model/palette.h"
#include "view/palette_view.h"

namespace zendrix {

class CDialogPalette;
class IModalServices;

// The entries that differ between two palettes: in colour, or in being a node.
std::bitset<kEntryCount> DifferingEntries(const PaletteEntries& ours, const PaletteEntries& theirs);

// "12 entries differ", "1 entry differs", "no entry differs".
QString DifferenceCount(int differing);

// A second palette, read-only, beside the editor: the picture of the palette a file holds, with
// each entry that differs from the editor's marked and the count in the title. The editor's
// current entry carries the selection ring here too. It shows what it is given; the caller
// keeps it following the editor.
class CCompareWindow final : public QWidget {
    Q_OBJECT

public:
    // `name` is the compared file's name as the title shows it. Closing the window deletes it.
    CCompareWindow(const QString& name, const PaletteEntries& compared, const CPalette& editor,
                   const CellGeometry& geometry, QWidget* parent = nullptr);

    // The editor's palette now; the picture and the title follow it.
    void SetEditorPalette(const CPalette& editor);

    const PaletteEntries& Compared() const { return m_compared; }
    const CImage& Image() const { return m_image; }
    int Differing() const { return m_differing; }
    // The entry whose cell holds a client point, if any.
    std::optional<int> EntryAt(QPoint client) const;
    QRect CellRect(int entry) const;

signals:
    void EntryClicked(int entry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_name;
    CPalette m_compared;
    CellGeometry m_geometry;
    CImage m_image;
    int m_differing = 0;
};

// "Compare with…" in the editor's context menu: a palette file chosen as "Import palette…"
// chooses one, loaded as zendrix-pal loads it (into the grey start palette, ramps recalculated),
// opens in a comparison window beside the editor. Each window follows the editor's palette and
// current entry, and a click on an entry there selects it in the editor. A child of the dialog.
class CCompareActions final : public QObject {
    Q_OBJECT

public:
    CCompareActions(CDialogPalette& dialog, IModalServices& services);

    // The comparison with `path`, or nullptr after the message that says why the file did not load.
    CCompareWindow* OpenComparison(const std::filesystem::path& path);
    // The comparison windows open now, oldest first.
    QList<CCompareWindow*> Windows() const;

private:
    void AskAndOpen();

    CDialogPalette& m_dialog;
    IModalServices& m_services;
    QList<QPointer<CCompareWindow>> m_windows;
};

}  // namespace zendrix
