// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include <QKeyEvent>
#include <QMouseEvent>

#include "art/index_edit.h"
#include "model/arrange.h"
#include "tests/support/gif_encoder.h"
#include "ui/arrange_actions.h"
#include "ui/cell_drag.h"
#include "ui/dialog_palette.h"
#include "ui/palette_document.h"
#include "ui/preview_actions.h"
#include "ui/preview_window.h"

namespace zendrix {
namespace {

constexpr int kSide = 4096;


// Pixel art at scale: flat areas of 64 colours with a noisy band through them.
QImage LargeIndexed() {
    QImage image(kSide, kSide, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i) table << qRgb(i, 255 - i, (i * 7) & 0xFF);
    image.setColorTable(table);
    std::uint32_t noise = 1;
    for (int y = 0; y < kSide; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1103515245u + 12345u;
            row[x] = static_cast<uchar>(std::abs(x - y) < 256 ? (noise >> 16) & 0xFF : ((x / 64) * 3 + (y / 64)) % 64);
        }
    }
    return image;
}

const QImage& SharedImage() {
    static const QImage image = LargeIndexed();
    return image;
}

const IndexedImage& SharedIndexed() {
    static const IndexedImage image = FromQImage(SharedImage());
    return image;
}

PaletteEntries Entries(int salt) {
    PaletteEntries entries;
    for (int i = 0; i < kEntryCount; ++i) {
        const auto e = static_cast<std::size_t>(i);
        entries.m_red[e] = static_cast<std::uint8_t>(i + salt);
        entries.m_green[e] = static_cast<std::uint8_t>(255 - i);
        entries.m_blue[e] = static_cast<std::uint8_t>(i * 3 + salt);
    }
    return entries;
}

// A palette change as the editor makes it: the preview of a 4,096 × 4,096 image, shown on the
// offscreen platform with a 1,280 × 800 viewport scrolled to the middle, redraws what shows.
void BM_PaletteChange(benchmark::State& state) {
    QtModalServices services;  // never asked: nothing here opens a dialog
    CPaletteDocument document;
    document.Replace(PaletteAction::Load, Entries(0));
    CPreviewWindow window(services, document, document.OpenImage({SharedIndexed(), "png", "large.png", {}}));
    window.SetZoom(static_cast<int>(state.range(0)));
    window.show();
    QApplication::processEvents();
    const QSize viewport = window.ScrollArea()->viewport()->size();
    window.resize(window.size() + QSize(1280, 800) - viewport);
    QApplication::processEvents();
    for (QScrollBar* bar : {window.ScrollArea()->horizontalScrollBar(), window.ScrollArea()->verticalScrollBar()}) {
        bar->setValue(bar->maximum() / 2);
    }
    QApplication::processEvents();
    const QSize shown = window.ScrollArea()->viewport()->size();
    if (shown != QSize(1280, 800)) state.SkipWithError("viewport is not 1280 x 800");

    const PaletteEntries palettes[2] = {Entries(1), Entries(2)};
    int turn = 0;
    for (auto _ : state) document.Replace(PaletteAction::Load, palettes[++turn & 1]);
    state.SetLabel("zoom " + std::to_string(state.range(0)) + ", viewport " + std::to_string(shown.width()) + " x " +
                   std::to_string(shown.height()));
}
BENCHMARK(BM_PaletteChange)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The lookup and magnification alone, for the same area.
void BM_RenderIndices(benchmark::State& state) {
    const int zoom = static_cast<int>(state.range(0));
    EntryColours colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = qRgb(int(i), 0, 255 - int(i));
    std::vector<std::uint32_t> target(1280 * 800);
    const Box area{kSide * zoom / 2, kSide * zoom / 2, kSide * zoom / 2 + 1280, kSide * zoom / 2 + 800};
    for (auto _ : state) {
        RenderIndices(SharedIndexed(), colours, zoom, area, target.data(), 1280);
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_RenderIndices)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

class ImageFiles {
public:
    ImageFiles() {
        QImageWriter(Png(), "png").write(SharedImage());
        testing_support::GifPicture gif;
        gif.width = gif.height = kSide;
        const QImage& image = SharedImage();
        for (int y = 0; y < kSide; ++y) {
            gif.indices.insert(gif.indices.end(), image.constScanLine(y), image.constScanLine(y) + kSide);
        }
        gif.globalTable = testing_support::DistinctTable(256);
        const testing_support::GifBytes bytes = testing_support::EncodeGif(gif);
        QFile file(Gif());
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    QString Png() const { return m_folder.filePath("large.png"); }
    QString Gif() const { return m_folder.filePath("large.gif"); }

private:
    QTemporaryDir m_folder;
};

const ImageFiles& Files() {
    static const ImageFiles files;
    return files;
}

void BM_QtDecode(benchmark::State& state, QString (ImageFiles::*file)() const) {
    const QString path = (Files().*file)();
    for (auto _ : state) {
        QImageReader reader(path);
        benchmark::DoNotOptimize(reader.read());
    }
}
BENCHMARK_CAPTURE(BM_QtDecode, png, &ImageFiles::Png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QtDecode, gif, &ImageFiles::Gif)->Unit(benchmark::kMillisecond);

// Opening as the editor does: reading, and the window with its count of the entries used.
void BM_OpenPreview(benchmark::State& state, QString (ImageFiles::*file)() const) {
    const QString path = (Files().*file)();
    QtModalServices services;  // never asked: nothing here opens a dialog
    for (auto _ : state) {
        OpenedImage opened = ReadIndexedImage(path.toStdString());
        if (opened.result.status != FileStatus::Ok) state.SkipWithError("the image did not open");
        CPaletteDocument document;
        CPreviewWindow window(services, document, document.OpenImage(std::move(opened.image)));
        benchmark::DoNotOptimize(window.UsedEntries());
    }
}
BENCHMARK_CAPTURE(BM_OpenPreview, png, &ImageFiles::Png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenPreview, gif, &ImageFiles::Gif)->Unit(benchmark::kMillisecond);

// The two halves of opening: reading the file, and the window with its pass over the pixels.
void BM_ReadIndexedImage(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadIndexedImage(Files().Png().toStdString()));
}
BENCHMARK(BM_ReadIndexedImage)->Unit(benchmark::kMillisecond);

void BM_NewPreviewWindow(benchmark::State& state) {
    QtModalServices services;  // never asked: nothing here opens a dialog
    for (auto _ : state) {
        state.PauseTiming();
        CPaletteDocument document;
        const ArtId id = document.OpenImage({SharedIndexed(), "png", "large.png", {}});
        state.ResumeTiming();
        CPreviewWindow window(services, document, id);
        benchmark::DoNotOptimize(window.UsedEntries());
    }
}
BENCHMARK(BM_NewPreviewWindow)->Unit(benchmark::kMillisecond);

// Arranging with the art's look kept, on the 4,096 × 4,096 image.

// The index rewrite alone: a sort of all 256 entries applied to every pixel, with its table.
void BM_PermuteIndices(benchmark::State& state) {
    IndexedImage image = SharedIndexed();
    const Permutation sorted = Sort(Entries(0), EntryRange(0, 255), SortKey::Lightness).permutation;
    const Permutation back = Inverse(sorted);
    int turn = 0;
    for (auto _ : state) benchmark::DoNotOptimize(IndexEdit::Permute(image, ++turn & 1 ? sorted : back));
}
BENCHMARK(BM_PermuteIndices)->Unit(benchmark::kMillisecond);

// What "Sort by use in image" and "Gather unused" count first.
void BM_CountUses(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CountUses(SharedIndexed()));
}
BENCHMARK(BM_CountUses)->Unit(benchmark::kMillisecond);

// The editor with its previews and arranging, a preview of the large image open beside it
// with a 1,280 × 800 viewport at zoom 1.
struct ArrangingEditor {
    ArrangingEditor() : dialog(services, document, 96) {
        previews = new CPreviewActions(dialog, services);
        arrange = new CArrangeActions(dialog, services);
        dialog.show();
        preview = previews->OpenPreview(Files().Png().toStdString());
        preview->SetZoom(1);
        const QSize viewport = preview->ScrollArea()->viewport()->size();
        preview->resize(preview->size() + QSize(1280, 800) - viewport);
        QApplication::processEvents();
        document.Replace(PaletteAction::Load, Entries(0));
        QApplication::processEvents();
    }
    QtModalServices services;  // never asked: nothing here opens a dialog
    CPaletteDocument document;
    CDialogPalette dialog;
    CPreviewActions* previews = nullptr;
    CArrangeActions* arrange = nullptr;
    CPreviewWindow* preview = nullptr;
};

// A sort of the whole palette by lightness through the document, as the menu makes it, and its
// undo in turn: the palette, the 16.8 million indices rewritten, and what shows of both drawn.
void BM_SortWithRemap(benchmark::State& state) {
    ArrangingEditor editor;
    if (editor.preview == nullptr) state.SkipWithError("no preview");
    const Arranged sorted = Sort(Entries(0), EntryRange(0, 255), SortKey::Lightness);
    int turn = 0;
    for (auto _ : state) {
        if (++turn & 1) {
            editor.document.Rearrange(PaletteAction::SortByLightness, WithRamps(sorted.entries), sorted.permutation);
        } else {
            editor.document.UndoStack().undo();
        }
        editor.dialog.repaint();
        editor.preview->Canvas()->repaint();
    }
    state.SetLabel("4096 x 4096, viewport 1280 x 800");
}
BENCHMARK(BM_SortWithRemap)->Unit(benchmark::kMillisecond);

// A drag's redraw: the pointer moving between two cells while three selected entries are
// dragged, the drop marker following it, and the window drawn again each time.
void BM_DragRedraw(benchmark::State& state) {
    ArrangingEditor editor;
    editor.document.Select(Selection(20).ExtendedTo(22));
    QWidget& dialog = editor.dialog;
    const auto centre = [&](int entry) { return QPointF(editor.dialog.CellRect(entry).center()); };
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, dialog.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &event);
    };
    send(QEvent::MouseButtonPress, centre(21), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, centre(21) + QPointF(20, 0), Qt::NoButton, Qt::LeftButton);
    int turn = 0;
    for (auto _ : state) {
        send(QEvent::MouseMove, centre(++turn & 1 ? 100 : 180), Qt::NoButton, Qt::LeftButton);
        dialog.repaint();
    }
    if (!editor.arrange->CellDrag().ShownDrop()) state.SkipWithError("no drag");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
}
BENCHMARK(BM_DragRedraw)->Unit(benchmark::kMillisecond);

// A drop that moves the three entries, with the preview's pixels following, and its undo.
void BM_DropWithRemap(benchmark::State& state) {
    ArrangingEditor editor;
    editor.document.Select(Selection(20).ExtendedTo(22));
    int turn = 0;
    for (auto _ : state) {
        if (++turn & 1) {
            editor.arrange->CellDrag().Drop(CellDrop{CellDrop::Kind::Move, 100});
        } else {
            editor.document.UndoStack().undo();
        }
        editor.dialog.repaint();
        editor.preview->Canvas()->repaint();
    }
}
BENCHMARK(BM_DropWithRemap)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zendrix

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
