// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include "view/palette_view.h"
#include "view/screen_scale.h"

namespace zendrix {
namespace {

// Sets node flags on five entries and selects entry 77, so the palette that is drawn has both
// nodes and a selection.
CPalette BenchPalette() {
    CPalette palette;
    for (int i : {0, 40, 128, 200, 255}) palette.m_node[i] = 1;
    palette.SelectEntry(77);
    return palette;
}

void BM_DrawAll(benchmark::State& state) {
    const CPalette palette = BenchPalette();
    // Argument: dpi, 0 for 25-pixel cells, 100 for 27-pixel cells.
    const CellGeometry geometry = CellGeometry::ForDpi(static_cast<int>(state.range(0)));
    // The image is made once, outside the loop, so that only the drawing is timed.
    CImage image;
    CreateImage(image, geometry, kDefaultButtonFace);
    for (auto _ : state) {
        DrawAll(image, palette, geometry, kDefaultButtonFace);
        benchmark::DoNotOptimize(image.Bits());
        // Together with DoNotOptimize, this keeps the writes into the image from being dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(geometry.cellWidth) + " px");
}
BENCHMARK(BM_DrawAll)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_DrawCell(benchmark::State& state) {
    const CPalette palette = BenchPalette();
    // Argument: dpi, 0 for 25-pixel cells, 100 for 27-pixel cells.
    const CellGeometry geometry = CellGeometry::ForDpi(static_cast<int>(state.range(0)));
    CImage image;
    CreateImage(image, geometry, kDefaultButtonFace);
    int i = 0;
    for (auto _ : state) {
        // Column i % 16 and row i / 16 place the 256 entries on a 16 × 16 grid. Because 37 is odd,
        // stepping by 37 modulo 256 visits every cell before any cell repeats; for example, i = 37
        // gives column 5, row 2.
        DrawCell(image, palette, geometry, i % 16, i / 16, kDefaultButtonFace);
        i = (i + 37) & 255;
        benchmark::DoNotOptimize(image.Bits());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(geometry.cellWidth) + " px");
}
BENCHMARK(BM_DrawCell)->Arg(0)->Arg(100)->Unit(benchmark::kNanosecond);

// Every point of the client area around the picture, in steps of 3 pixels.
void BM_HitTestGrid(benchmark::State& state) {
    // Argument: dpi, 0 for 25-pixel cells, 100 for 27-pixel cells.
    const CellGeometry geometry = CellGeometry::ForDpi(static_cast<int>(state.range(0)));
    const Box area = SelectionArea(geometry);
    // Counted over all iterations, so the items processed are the total number of HitTest calls.
    std::int64_t points = 0;
    for (auto _ : state) {
        for (int y = 0; y < area.bottom; y += 3) {
            for (int x = 0; x < area.right; x += 3) {
                benchmark::DoNotOptimize(HitTest(geometry, x, y));
                ++points;
            }
        }
    }
    state.SetItemsProcessed(points);
    state.SetLabel(std::to_string(geometry.cellWidth) + " px");
}
BENCHMARK(BM_HitTestGrid)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

// The copy a paint makes at a device pixel ratio of 2 or more.
void BM_ZoomImage(benchmark::State& state) {
    // Fixed at dpi 100, the 27-pixel cells; the source is drawn once, and only the zoom, by a
    // factor of 2 or 3, is timed.
    const CellGeometry geometry = CellGeometry::ForDpi(100);
    CImage image;
    CreateImage(image, geometry, kDefaultButtonFace);
    DrawAll(image, BenchPalette(), geometry, kDefaultButtonFace);
    CImage zoomed;
    for (auto _ : state) {
        ZoomImage(image, static_cast<int>(state.range(0)), zoomed);
        benchmark::DoNotOptimize(zoomed.Bits());
        benchmark::ClobberMemory();
    }
    state.SetLabel("zoom " + std::to_string(state.range(0)) + ", 27 px");
}
BENCHMARK(BM_ZoomImage)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zendrix
