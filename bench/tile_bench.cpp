// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "art/map_image.h"
#include "art/subpalettes.h"
#include "art/tile_map.h"
#include "model/machine.h"
#include "tests/support/subpalette_baseline.h"
#include "tests/support/synthetic_images.h"

namespace {

using namespace zendrix;

const RgbaImage& Photo1024() {
    static const RgbaImage image = synthetic::Photo(1024, 1024, 1);
    return image;
}

const Machine& Gba() { return *MachineNamed("gba"); }

// Each sub-palette's colours picked from one band of the picture's rows, as sub-palettes made
// for a picture hold the colours of the tiles that use them.
PaletteEntries BandPalette(const RgbaImage& image, const Machine& machine, std::uint32_t seed) {
    std::mt19937 random(seed);
    PaletteEntries entries;
    const int count = machine.layout.count, size = machine.layout.size;
    for (int s = 0; s < count; ++s) {
        const int y0 = image.height * s / count, y1 = image.height * (s + 1) / count;
        for (int c = 0; c < size; ++c) {
            const int y = y0 + static_cast<int>(random() % std::uint32_t(y1 - y0));
            const Rgba p = image.At(static_cast<int>(random() % std::uint32_t(image.width)), y);
            const auto e = std::size_t(s * size + c);
            entries.m_red[e] = p.red;
            entries.m_green[e] = p.green;
            entries.m_blue[e] = p.blue;
        }
    }
    return entries;
}

// What the preview does while a colour is chosen: one entry changes and the picture is mapped
// again tile by tile, as far as the change reaches. The entries changed take turns over the
// sub-palettes' shown colours.
void BM_TileMapAfterPaletteChange(benchmark::State& state) {
    const RgbaImage& image = Photo1024();
    const Machine& machine = Gba();
    PaletteEntries entries = BandPalette(image, machine, 2);
    TileMapper mapper(image, machine, {8, 8}, static_cast<Dither>(state.range(0)));
    mapper.SetPalette(entries);
    mapper.MapAll();
    std::vector<std::size_t> shown;
    for (std::size_t e = 0; e < kEntryCount; ++e) {
        if (!machine.TransparentEntries().test(e)) shown.push_back(e);
    }
    std::size_t k = 0;
    const std::uint64_t measuredBefore = mapper.Measured();
    for (auto _ : state) {
        entries.m_green[shown[(k++ * 37) % shown.size()]] ^= 0x10;
        mapper.SetPalette(entries);
        mapper.MapAll();
        benchmark::DoNotOptimize(mapper.Result().indices.data());
    }
    // Sub-palettes measured on a tile, per change, of the 16,384 tiles × 16 a full pass measures.
    state.counters["measured"] =
        benchmark::Counter(double(mapper.Measured() - measuredBefore), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * std::int64_t(image.pixels.size()));
}
BENCHMARK(BM_TileMapAfterPaletteChange)
    ->ArgName("dither")
    ->Arg(static_cast<int>(Dither::None))
    ->Arg(static_cast<int>(Dither::Ordered8))
    ->Arg(static_cast<int>(Dither::FloydSteinberg))
    ->Unit(benchmark::kMillisecond);

// The whole picture mapped tile by tile for a palette it has not seen, as when it first shows.
void BM_TileMapAfresh(benchmark::State& state) {
    const RgbaImage& image = Photo1024();
    const Machine& machine = Gba();
    const PaletteEntries entries = BandPalette(image, machine, 2);
    for (auto _ : state) {
        TileMapper mapper(image, machine, {8, 8}, static_cast<Dither>(state.range(0)));
        mapper.SetPalette(entries);
        mapper.MapAll();
        benchmark::DoNotOptimize(mapper.Result().indices.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(image.pixels.size()));
}
BENCHMARK(BM_TileMapAfresh)
    ->ArgName("dither")
    ->Arg(static_cast<int>(Dither::None))
    ->Arg(static_cast<int>(Dither::FloydSteinberg))
    ->Unit(benchmark::kMillisecond);

// The floor: one plain pass over the same pixels that looks each one's entry up in a table, the
// least any mapping does.
void BM_TileMapFloor(benchmark::State& state) {
    const RgbaImage& image = Photo1024();
    std::vector<std::uint8_t> table(std::size_t(1) << 15);
    for (std::size_t k = 0; k < table.size(); ++k) table[k] = static_cast<std::uint8_t>(k * 2654435761u >> 24);
    std::vector<std::uint8_t> indices(image.pixels.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < indices.size(); ++i) {
            const Rgba p = image.pixels[i];
            indices[i] = table[std::size_t(p.red >> 3) << 10 | std::size_t(p.green >> 3) << 5 | std::size_t(p.blue >> 3)];
        }
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(image.pixels.size()));
}
BENCHMARK(BM_TileMapFloor)->Unit(benchmark::kMillisecond);

// "Make sub-palettes from image" on four kinds of 256 × 256 picture, four sub-palettes of a GBA,
// a NES (with its backdrop) and a Mega Drive: the time, and the mean OKLab error of the art
// through the sub-palettes made ("error") beside the plain baseline's (tiles grouped by mean
// colour with k-means, median cut; "baseline").
const RgbaImage& Picture(int kind) {
    static const RgbaImage pictures[] = {synthetic::Photo(256, 256, 5), synthetic::TiledScene(256, 256, 5),
                                         synthetic::Gradient(256, 256), synthetic::Noise(256, 256, 5)};
    return pictures[kind];
}

void BM_MakeSubPalettes(benchmark::State& state) {
    const RgbaImage& image = Picture(static_cast<int>(state.range(0)));
    const char* words[] = {"gba", "nes", "mega-drive"};
    const Machine& machine = *MachineNamed(words[state.range(1)]);
    const std::vector<int> chosen = {0, 1, 2, 3};
    const CPalette start;
    MadeSubPalettes made;
    for (auto _ : state) {
        made = MakeSubPalettes(image, machine, {8, 8}, chosen, start);
        benchmark::DoNotOptimize(made.entries);
    }
    state.counters["error"] = made.meanError;
    state.counters["baseline"] =
        MeanTileError(image, machine, {8, 8}, baseline::SubPalettes(image, machine, {8, 8}, chosen, start));
}
BENCHMARK(BM_MakeSubPalettes)
    ->ArgNames({"picture", "machine"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
