// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <random>

#include "model/arrange.h"

namespace {

using namespace zendrix;

// 256 random colours, a node every 16 entries: a full palette to arrange.
PaletteEntries FullPalette() {
    // The fixed seed makes every run, and every sort key, work on the same colours. Each cast
    // keeps only the low byte of a 32-bit draw.
    std::mt19937 engine(7);
    PaletteEntries entries;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        entries.m_red[i] = static_cast<std::uint8_t>(engine());
        entries.m_green[i] = static_cast<std::uint8_t>(engine());
        entries.m_blue[i] = static_cast<std::uint8_t>(engine());
        // Nodes fall on 0, 16, …, 240: 16 nodes in all, with 15 plain entries after each one.
        entries.m_node[i] = i % 16 == 0 ? 1 : 0;
    }
    return entries;
}

// Selects the 128 even entries 0, 2, …, 254.
EntrySet EveryOther() {
    EntrySet set;
    for (std::size_t i = 0; i < kEntryCount; i += 2) set.set(i);
    return set;
}

void BM_Sort(benchmark::State& state) {
    const PaletteEntries entries = FullPalette();
    // The argument is cast straight to SortKey, so the Arg values below must stay valid SortKey
    // values.
    const auto key = static_cast<SortKey>(state.range(0));
    // The entries are built once, outside the timed loop. DoNotOptimize on the returned result
    // stops the compiler from dropping the call.
    for (auto _ : state) benchmark::DoNotOptimize(Sort(entries, EntryRange(0, 255), key));
}
// 0 lightness, 1 hue, 2 saturation; all 256 entries.
BENCHMARK(BM_Sort)->Arg(0)->Arg(1)->Arg(2);

void BM_SortByUse(benchmark::State& state) {
    const PaletteEntries entries = FullPalette();
    // Starts from zero, then each count gets a draw in 0..999 from its own seed. Equal counts can
    // occur, so the sort meets ties.
    UseCounts uses{};
    std::mt19937 engine(3);
    for (auto& count : uses) count = engine() % 1000;
    for (auto _ : state) benchmark::DoNotOptimize(SortByUse(entries, EntryRange(0, 255), uses));
}
BENCHMARK(BM_SortByUse);

// A drop of one entry across the palette, and of every other entry into the middle.
void BM_MoveBefore(benchmark::State& state) {
    const PaletteEntries entries = FullPalette();
    // Argument 0 moves the single entry 0; argument 1 moves the 128 even entries. Both drop before
    // entry 200.
    const EntrySet selection = state.range(0) == 0 ? EntryRange(0, 0) : EveryOther();
    for (auto _ : state) benchmark::DoNotOptimize(MoveBefore(entries, selection, 200));
}
BENCHMARK(BM_MoveBefore)->Arg(0)->Arg(1);

// Alt+Down on a row, Alt+Right on every other entry.
void BM_MoveBy(benchmark::State& state) {
    const PaletteEntries entries = FullPalette();
    const bool row = state.range(0) == 0;
    // The row 32..47 is 16 entries, so a step of 16 moves it exactly one row. The every-other
    // selection moves by 1.
    const EntrySet selection = row ? EntryRange(32, 47) : EveryOther();
    for (auto _ : state) benchmark::DoNotOptimize(MoveBy(entries, selection, row ? 16 : 1));
}
BENCHMARK(BM_MoveBy)->Arg(0)->Arg(1);

void BM_Reverse(benchmark::State& state) {
    const PaletteEntries entries = FullPalette();
    for (auto _ : state) benchmark::DoNotOptimize(Reverse(entries, EntryRange(0, 255)));
}
BENCHMARK(BM_Reverse);

void BM_SwapHalves(benchmark::State& state) {
    const PaletteEntries entries = FullPalette();
    // The two ranges are the same size, 128 entries each.
    for (auto _ : state) benchmark::DoNotOptimize(Swap(entries, EntryRange(0, 127), EntryRange(128, 255)));
}
BENCHMARK(BM_SwapHalves);

void BM_Spread(benchmark::State& state) {
    const PaletteEntries entries = FullPalette();
    for (auto _ : state) benchmark::DoNotOptimize(Spread(entries, EntryRange(0, 255)));
}
BENCHMARK(BM_Spread);

// Every colour four times: 192 entries freed.
void BM_MergeDuplicates(benchmark::State& state) {
    PaletteEntries entries = FullPalette();
    // Copying from i % 64 gives entries i, i+64, i+128 and i+192 the colour of entry i. For
    // example, 5, 69, 133 and 197 all take entry 5's colour. That leaves 64 distinct colours, and
    // the node flags are unchanged.
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        entries.m_red[i] = entries.m_red[i % 64];
        entries.m_green[i] = entries.m_green[i % 64];
        entries.m_blue[i] = entries.m_blue[i % 64];
    }
    for (auto _ : state) benchmark::DoNotOptimize(MergeDuplicates(entries, EntryRange(0, 255)));
}
BENCHMARK(BM_MergeDuplicates);

void BM_GatherUnused(benchmark::State& state) {
    const PaletteEntries entries = FullPalette();
    UseCounts uses{};
    // Marks entries 0, 3, …, 255 as used, 86 in all, and leaves the other 170 at zero.
    for (std::size_t i = 0; i < kEntryCount; i += 3) uses[i] = 1;
    for (auto _ : state) benchmark::DoNotOptimize(GatherUnused(entries, EntryRange(0, 255), uses));
}
BENCHMARK(BM_GatherUnused);

}  // namespace
