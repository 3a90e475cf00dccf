// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview_actions.h"

#include <QAction>
#include <QBuffer>
#include <QDropEvent>
#include <QImageReader>
#include <QMimeData>
#include <QTimer>
#include <array>

#include "art/index_edit.h"
#include "art/match_art.h"
#include "files/byte_reading.h"
#include "files/file_stream.h"
#include "files/recognise.h"
#include "ui/dialog_palette.h"
#include "ui/editor_actions.h"
#include "ui/modal_services.h"
#include "ui/preview_window.h"

namespace zendrix {

bool OpensAsImage(const std::filesystem::path& path) {
    // What cannot be opened or read goes to the palette load, which says why.
    std::unique_ptr<FileStream> stream;
    if (FileStream::OpenForReading(path, stream).status != FileStatus::Ok) return false;
    try {
        switch (Recognise(*stream, stream->Size()).kind) {
            case SourceKind::Png:
            case SourceKind::Gif:
            case SourceKind::Bmp: return true;
            case SourceKind::Unknown: {
                // Qt knows its kinds by their first bytes, as the recognition does.
                stream->Rewind();
                std::array<std::uint8_t, 4096> head;
                const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(head.data()),
                                                                 qsizetype(stream->Read(head)));
                QBuffer buffer;
                buffer.setData(bytes);
                buffer.open(QIODevice::ReadOnly);
                return !QImageReader::imageFormat(&buffer).isEmpty();
            }
            default: return false;
        }
    } catch (const FileError&) {
        return false;
    }
}

PaletteEntries WithImageColours(const PaletteEntries& entries, const QList<QRgb>& table) {
    CPalette palette;
    palette.SetEntries(entries);
    const qsizetype count = std::min<qsizetype>(table.size(), kEntryCount);
    for (qsizetype i = 0; i < count; ++i) {
        const QRgb c = table[i];
        StoreColour(palette, static_cast<std::size_t>(i),
                    {static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                     static_cast<std::uint8_t>(qBlue(c))});
    }
    palette.RecalcRamps();
    return palette.Entries();
}

CPreviewActions::CPreviewActions(CDialogPalette& dialog, IModalServices& services)
    : QObject(&dialog), m_dialog(dialog), m_services(services) {
    auto* preview = new QAction(tr("Preview on image…"), this);
    preview->setShortcut(Qt::CTRL | Qt::Key_I);
    connect(preview, &QAction::triggered, this, &CPreviewActions::AskAndOpen);
    m_dialog.Actions().AddMenuSeparator();
    m_dialog.Actions().AddMenuAction(preview);
    // Installed after the editor's own filter, so it sees a drop first and leaves it every
    // file that is not an image.
    m_dialog.installEventFilter(this);
}

void CPreviewActions::OpenFile(const std::filesystem::path& path) {
    if (OpensAsImage(path)) {
        OpenPreview(path);
    } else {
        m_dialog.LoadPath(path);
    }
}

void CPreviewActions::OpenStartFile(const std::filesystem::path& path) {
    OpenFile(path);
    m_dialog.Document().BeginHistory();
}

CPreviewWindow* CPreviewActions::OpenPreview(const std::filesystem::path& path) {
    OpenedImage opened = ReadIndexedImage(path);
    if (opened.result.status != FileStatus::Ok) {
        ShowFileMessage(m_services, m_dialog, path, opened.result);
        return nullptr;
    }
    auto* preview = new CPreviewWindow(m_services, std::move(opened.image), m_dialog.Document().Entries(), &m_dialog);
    connect(&m_dialog.Document(), &CPaletteDocument::Changed, preview,
            [preview](const PaletteChange& change) { preview->ApplyChange(change); });
    connect(preview, &CPreviewWindow::EntryClicked, this, [this](int entry) { m_dialog.SelectEntry(entry); });
    connect(preview, &CPreviewWindow::TakePaletteRequested, this, [this, preview] { TakePalette(*preview); });
    connect(preview, &CPreviewWindow::MatchArtRequested, this, [this, preview] { MatchArt(*preview); });
    m_previews.removeIf([](const QPointer<CPreviewWindow>& open) { return open.isNull(); });
    m_previews.append(preview);
    preview->ShowBeside(m_dialog);
    return preview;
}

QList<CPreviewWindow*> CPreviewActions::Previews() const {
    QList<CPreviewWindow*> open;
    for (const QPointer<CPreviewWindow>& preview : m_previews) {
        if (preview) open.append(preview);
    }
    return open;
}

void CPreviewActions::AskAndOpen() {
    const std::optional<std::filesystem::path> path = m_services.AskImagePath(m_dialog, PathMode::Open, {});
    if (path) OpenPreview(*path);
}

void CPreviewActions::TakePalette(const CPreviewWindow& preview) {
    m_dialog.TakeLoadedEntries(WithImageColours(m_dialog.Document().Entries(), ColourTable(preview.Image().indexed)),
                               PaletteAction::TakePalette);
}

// Among the selected entries when there are several, all otherwise; one undo step, and none
// when no pixel would change.
void CPreviewActions::MatchArt(CPreviewWindow& preview) {
    CPaletteDocument& document = m_dialog.Document();
    const Selection& selected = document.Selected();
    const IndexedImage& image = preview.Image().indexed;
    const IndexMap map = zendrix::MatchArt(image, document.Entries(), selected.Many() ? selected.Set() : EntrySet{});
    const UseCounts uses = CountUses(image);
    bool changes = false;
    for (std::size_t i = 0; i < kEntryCount && !changes; ++i) changes = uses[i] != 0 && map[i] != i;
    if (!changes) return;
    std::vector<Rgba> table = MatchedTable(image, document.Entries(), map);
    preview.MapIndices(document.AddArtStep(PaletteAction::MatchArt), map, std::move(table));
}

bool CPreviewActions::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_dialog || event->type() != QEvent::Drop) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const std::optional<QUrl> file = FirstLocalFile(drop->mimeData());
    if (!file) return false;
    const std::filesystem::path path = PathFromDialog(file->toLocalFile());
    if (!OpensAsImage(path)) return false;
    drop->acceptProposedAction();
    // Opened once the drop is over, as the editor loads a dropped palette.
    QTimer::singleShot(0, this, [this, path] { OpenPreview(path); });
    return true;
}

}  // namespace zendrix
