// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <optional>
#include <random>
#include <vector>

#include "art/live_mapping.h"
#include "art/map_image.h"
#include "art/nearest_entry.h"
#include "art/quantise.h"
#include "art/remap.h"
#include "tests/support/synthetic_images.h"

namespace {

using namespace zendrix;

// 256 colours picked from the image's own pixels: spread over its colours the way a palette
// made for it would be.
PaletteEntries PaletteFrom(const RgbaImage& image, std::uint32_t seed) {
    std::mt19937 random(seed);
    PaletteEntries entries;
    for (int i = 0; i < kEntryCount; ++i) {
        const Rgba p = image.pixels[random() % image.pixels.size()];
        entries.m_red[static_cast<std::size_t>(i)] = p.red;
        entries.m_green[static_cast<std::size_t>(i)] = p.green;
        entries.m_blue[static_cast<std::size_t>(i)] = p.blue;
    }
    return entries;
}

const RgbaImage& Photo1024() {
    static const RgbaImage image = synthetic::Photo(1024, 1024, 1);
    return image;
}

// An edit changes one entry; the lookup is built again for the new palette.
void BM_LookupRebuild(benchmark::State& state) {
    PaletteEntries entries = PaletteFrom(Photo1024(), 2);
    NearestLookup lookup(entries);
    int k = 0;
    for (auto _ : state) {
        entries.m_red[static_cast<std::size_t>(k++ & 0xFF)] ^= 0x10;
        lookup.Rebuild(entries);
        benchmark::DoNotOptimize(lookup);
    }
}
BENCHMARK(BM_LookupRebuild)->Unit(benchmark::kMillisecond);

// What the preview does after each palette change, through its live mapping: `changed`
// entries of `among` (every entry when it is empty) change and the image is mapped again, whole
// or, given `area`, as far as the preview maps before it shows that area.
void MapAfterChanges(benchmark::State& state, const RgbaImage& image, Dither dither, int changed,
                     const EntrySet& among = {}, std::optional<PixelRect> area = std::nullopt,
                     std::uint32_t paletteSeed = 2) {
    PaletteEntries entries = PaletteFrom(image, paletteSeed);
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        if (among.none() || among.test(i)) members.push_back(i);
    }
    LiveMapping live(image, entries, among, dither);
    live.Finish();
    std::size_t k = 0;
    for (auto _ : state) {
        for (int i = 0; i < changed; ++i) entries.m_green[members[k++ % members.size()]] ^= 0x10;
        live.SetEntries(entries);
        if (area) live.MapArea(*area);
        else live.Finish();
        benchmark::DoNotOptimize(live.Indices().indices.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(image.pixels.size()));
}

// One entry changes, as while a colour is being chosen: the 1,024 × 1,024 image mapped whole.
void BM_MapAfterPaletteChange(benchmark::State& state) {
    MapAfterChanges(state, Photo1024(), static_cast<Dither>(state.range(0)), 1);
}
BENCHMARK(BM_MapAfterPaletteChange)
    ->ArgName("dither")
    ->Arg(static_cast<int>(Dither::None))
    ->Arg(static_cast<int>(Dither::Ordered8))
    ->Arg(static_cast<int>(Dither::FloydSteinberg))
    ->Unit(benchmark::kMillisecond);

// A change of many entries at once (a ramp drawn again, an arrangement): the lookup starts
// afresh and no pixel's earlier answer is kept, as when an image is first shown.
void BM_MapAfterManyEntriesChange(benchmark::State& state) {
    MapAfterChanges(state, Photo1024(), static_cast<Dither>(state.range(0)), 16);
}
BENCHMARK(BM_MapAfterManyEntriesChange)
    ->ArgName("dither")
    ->Arg(static_cast<int>(Dither::None))
    ->Arg(static_cast<int>(Dither::FloydSteinberg))
    ->Unit(benchmark::kMillisecond);

// One entry changes with a 16-colour row of the palette selected.
void BM_MapAfterPaletteChangeRow(benchmark::State& state) {
    EntrySet row;
    for (std::size_t i = 32; i < 48; ++i) row.set(i);
    MapAfterChanges(state, Photo1024(), static_cast<Dither>(state.range(0)), 1, row, std::nullopt, 3);
}
BENCHMARK(BM_MapAfterPaletteChangeRow)
    ->ArgName("dither")
    ->Arg(static_cast<int>(Dither::None))
    ->Arg(static_cast<int>(Dither::FloydSteinberg))
    ->Unit(benchmark::kMillisecond);

// What a preview window shows first, 800 × 600 pixels from (112, 212), after a palette change.
// Without dither the 1,024 × 1,024 image is mapped whole (grouped by cell, it costs less);
// ordered dither maps the area alone; error diffusion every row down to the area's last.
constexpr PixelRect kShownFirst = {112, 212, 800, 600};

void BM_MapVisibleArea(benchmark::State& state) {
    MapAfterChanges(state, Photo1024(), static_cast<Dither>(state.range(0)), 1, {}, kShownFirst);
}
BENCHMARK(BM_MapVisibleArea)
    ->ArgName("dither")
    ->Arg(static_cast<int>(Dither::None))
    ->Arg(static_cast<int>(Dither::Ordered8))
    ->Arg(static_cast<int>(Dither::FloydSteinberg))
    ->Unit(benchmark::kMillisecond);

// The same area of a 4,096 × 4,096 image, too large to group: mapped pixel by pixel.
void BM_MapVisibleAreaOfALargeImage(benchmark::State& state) {
    static const RgbaImage image = synthetic::Photo(4096, 4096, 4);
    MapAfterChanges(state, image, Dither::None, 1, {}, kShownFirst);
}
BENCHMARK(BM_MapVisibleAreaOfALargeImage)->Unit(benchmark::kMillisecond);

// An arrangement's permutation applied to a 4,096 × 4,096 image's indices.
void BM_RemapIndices4096(benchmark::State& state) {
    std::vector<std::uint8_t> indices(std::size_t(4096) * 4096);
    std::mt19937 random(5);
    for (auto& v : indices) v = static_cast<std::uint8_t>(random());
    IndexMap permutation = IdentityPermutation();
    std::shuffle(permutation.begin(), permutation.end(), random);
    for (auto _ : state) {
        RemapIndices(indices, permutation);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(indices.size()));
}
BENCHMARK(BM_RemapIndices4096)->Unit(benchmark::kMillisecond);

// "Match art to palette": the map from the old palette to a new one.
void BM_MatchToPalette(benchmark::State& state) {
    const PaletteEntries before = PaletteFrom(Photo1024(), 2);
    const PaletteEntries after = PaletteFrom(Photo1024(), 3);
    for (auto _ : state) benchmark::DoNotOptimize(MatchToPalette(before, after));
}
BENCHMARK(BM_MatchToPalette)->Unit(benchmark::kMillisecond);

// "Make palette from image": N colours for a 1,024 × 1,024 photograph.
void BM_QuantisePhoto(benchmark::State& state) {
    const RgbaImage& image = Photo1024();
    for (auto _ : state) benchmark::DoNotOptimize(QuantiseColours(image, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_QuantisePhoto)->ArgName("colours")->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
