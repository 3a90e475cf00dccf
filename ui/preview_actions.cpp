// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview_actions.h"

#include <QAction>
#include <QBuffer>
#include <QDropEvent>
#include <QImageReader>
#include <QMimeData>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <stdexcept>

#include "art/quantise.h"
#include "model/oklab.h"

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
    // A file that cannot be opened gives false, so the palette load tries it and reports why it
    // failed.
    if (FileStream::OpenForReading(path, stream).status != FileStatus::Ok) return false;
    try {
        // Size and the recognition can throw FileError; the handler below turns any read failure
        // into false, leaving the file to the palette load.
        switch (Recognise(*stream, stream->Size()).kind) {
            case SourceKind::Png:
            case SourceKind::Gif:
            case SourceKind::Bmp: return true;
            case SourceKind::Unknown: {
                // Qt knows its kinds by their first bytes, as the recognition does.
                stream->Rewind();
                // At most 4096 bytes are read. fromRawData does not copy, so `bytes` and the
                // buffer rely on `head`, which stays in scope until the return.
                std::array<std::uint8_t, 4096> head;
                const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(head.data()),
                                                                 qsizetype(stream->Read(head)));
                QBuffer buffer;
                buffer.setData(bytes);
                buffer.open(QIODevice::ReadOnly);
                // imageFormat gives an empty name when none of Qt's image plugins recognise the
                // bytes.
                return !QImageReader::imageFormat(&buffer).isEmpty();
            }
            // Every other recognised kind is a palette file, so it is not opened as an image.
            default: return false;
        }
    } catch (const FileError&) {
        return false;
    }
}

PaletteEntries WithImageColours(const PaletteEntries& entries, const QList<QRgb>& table) {
    CPalette palette;
    palette.SetEntries(entries);
    // Table colours past kEntryCount are ignored, and a short table changes only its own length. A
    // 16-colour table replaces entries 0 to 15 and keeps 16 to 255.
    const qsizetype count = std::min<qsizetype>(table.size(), kEntryCount);
    for (qsizetype i = 0; i < count; ++i) {
        const QRgb c = table[i];
        // Only red, green and blue are stored; the table's alpha is dropped here.
        StoreColour(palette, static_cast<std::size_t>(i),
                    {static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                     static_cast<std::uint8_t>(qBlue(c))});
    }
    // The ramps are recalculated once, after every colour is stored, so they see the final
    // colours.
    palette.RecalcRamps();
    return palette.Entries();
}

PaletteEntries WithMadeColours(const PaletteEntries& entries, std::vector<ColorRef> colours,
                               const std::vector<std::uint8_t>& targets) {
    // The colours are sorted before they are paired with targets, so the k-th darkest colour goes
    // into targets[k].
    SortDarkestFirst(colours);
    CPalette palette;
    palette.SetEntries(entries);
    // Any surplus on either side is left alone. With 5 colours and 8 targets, only the first five
    // targets change.
    const std::size_t count = std::min(colours.size(), targets.size());
    for (std::size_t k = 0; k < count; ++k) {
        const ColorRef c = colours[k];
        StoreColour(palette, targets[k], {RedOf(c), GreenOf(c), BlueOf(c)});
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

// An indexed image at start, with no palette loaded yet, brings its own table as a load of it
// would, so that the art first shows as it was drawn.
void CPreviewActions::OpenStartFile(const std::filesystem::path& path) {
    if (!OpensAsImage(path)) {
        m_dialog.LoadPath(path);
    } else if (const CPreviewWindow* preview = OpenPreview(path); preview != nullptr && !preview->Image().IsTrueColour()) {
        CPaletteDocument& document = m_dialog.Document();
        const PaletteEntries taken = WithImageColours(document.Entries(), ColourTable(preview->Image().indexed));
        m_dialog.TakeLoadedEntries(taken, PaletteAction::Load);
        // The document is marked saved only when it now holds exactly the taken entries. The
        // colours that came from the file then do not count as unsaved.
        if (document.Entries() == taken) document.MarkSaved();
    }
    // This runs on every path, palette or image, so undo never goes back past the state the start
    // file left.
    m_dialog.Document().BeginHistory();
}

CPreviewWindow* CPreviewActions::OpenPreview(const std::filesystem::path& path) {
    OpenedImage opened = ReadPreviewImage(path);
    // On a read failure the message is shown here, and callers only have to check for nullptr.
    if (opened.result.status != FileStatus::Ok) {
        ShowFileMessage(m_services, m_dialog, path, opened.result);
        return nullptr;
    }
    CPaletteDocument& document = m_dialog.Document();
    CPreviewWindow* preview = nullptr;
    try {
        // Mapping a true-colour image takes memory of its own beside the pixels read.
        const ArtId id = document.OpenImage(std::move(opened.image));
        // If creating the window fails, the image that was just opened is closed again, so the
        // document holds no image without a preview. The rethrow reaches the outer handler, which
        // reports ENOMEM.
        try {
            preview = new CPreviewWindow(m_services, document, id, &m_dialog);
        } catch (const std::bad_alloc&) {
            document.CloseImage(id);
            throw;
        }
    } catch (const std::bad_alloc&) {
        ShowFileMessage(m_services, m_dialog, path, {FileStatus::ReadError, ENOMEM});
        return nullptr;
    }
    // The lambdas capture the raw preview pointer. Qt removes a connection when its sender is
    // destroyed, so none of them runs after the preview has gone.
    connect(preview, &CPreviewWindow::EntryClicked, this, [this](int entry) { m_dialog.SelectEntry(entry); });
    connect(preview, &CPreviewWindow::TakePaletteRequested, this, [this, preview] { TakePalette(*preview); });
    connect(preview, &CPreviewWindow::MatchArtRequested, this, [this, preview] { MatchArt(*preview); });
    connect(preview, &CPreviewWindow::MakePaletteRequested, this, [this, preview] { MakePalette(*preview); });
    // QPointers of closed previews have become null, and they are pruned here so the list does not
    // keep growing as previews open and close.
    m_previews.removeIf([](const QPointer<CPreviewWindow>& open) { return open.isNull(); });
    m_previews.append(preview);
    preview->ShowBeside(m_dialog);
    return preview;
}

QList<CPreviewWindow*> CPreviewActions::Previews() const {
    QList<CPreviewWindow*> open;
    for (const QPointer<CPreviewWindow>& preview : m_previews) {
        // A QPointer to a closed preview is null, so closed previews are skipped.
        if (preview) open.append(preview);
    }
    return open;
}

void CPreviewActions::AskAndOpen() {
    const std::optional<std::filesystem::path> path = m_services.AskImagePath(m_dialog, PathMode::Open, {});
    // A cancelled dialog gives no path, and nothing opens.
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
    // An empty EntrySet is passed when fewer than two entries are selected; the function's comment
    // says all entries are then used.
    const IndexMap map = zendrix::MatchArt(image, document.Entries(), selected.Many() ? selected.Set() : EntrySet{});
    // MapArt itself decides whether any pixel changes, and makes no undo step when none would.
    document.MapArt(PaletteAction::MatchArt, preview.Art(), map, MatchedTable(image, document.Entries(), map));
}

void CPreviewActions::MakePalette(CPreviewWindow& preview) {
    const Selection& selected = m_dialog.Document().Selected();
    // `most` bounds the question. With 5 entries selected the range is 2 to 5 and the default is
    // min(16, 5) = 5; with no multiple selection it is 2 to 256, default 16.
    const int most = selected.Many() ? selected.Count() : kEntryCount;
    const QString where = selected.Many() ? tr("Colours for the %1 selected entries (2 to %1):").arg(most)
                                          : tr("Colours for entries 0 on (2 to 256):");
    const std::optional<int> count = m_services.AskNumber(preview, tr("Make palette from image"), where,
                                                          std::min(16, most), 2, most);
    if (!count) return;
    std::vector<std::uint8_t> targets;
    if (selected.Many()) {
        targets = selected.Entries();
    } else {
        for (int i = 0; i < kEntryCount; ++i) targets.push_back(static_cast<std::uint8_t>(i));
    }
    // The count is clamped again before use, and resize keeps only the first `count` targets.
    // Without a multiple selection, a count of 16 targets entries 0 to 15.
    targets.resize(static_cast<std::size_t>(std::clamp(*count, 2, most)));
    std::vector<ColorRef> colours;
    try {
        colours = QuantiseColours(preview.Image().colours, static_cast<int>(targets.size()));
    } catch (const std::exception&) {
        m_services.Beep();
        return;
    }
    // Without colours there is nothing to store, so no undo step is made.
    if (colours.empty()) return;
    m_dialog.Document().Replace(PaletteAction::MakePalette,
                                WithMadeColours(m_dialog.Document().Entries(), std::move(colours), targets));
}

bool CPreviewActions::eventFilter(QObject* watched, QEvent* event) {
    // Only drops on the dialog itself are looked at; every other event passes on untouched.
    if (watched != &m_dialog || event->type() != QEvent::Drop) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const std::optional<QUrl> file = FirstLocalFile(drop->mimeData());
    // A drop with no local file is left to the other filters.
    if (!file) return false;
    const std::filesystem::path path = PathFromDialog(file->toLocalFile());
    // A non-image returns false, so the editor's own filter still gets it and loads it as a
    // palette.
    if (!OpensAsImage(path)) return false;
    drop->acceptProposedAction();
    // Opened once the drop is over, as the editor loads a dropped palette.
    QTimer::singleShot(0, this, [this, path] { OpenPreview(path); });
    return true;
}

}  // namespace zendrix
