// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include "model/palette.h"

namespace {

using zendrix::CPalette;

// Nodes fall every `step` entries from 0, and entry 255 is always made one too. Step 255 gives
// only 0 and 255, step 16 gives 17 nodes, and step 1 makes every entry a node.
CPalette WithNodesEvery(int step) {
    CPalette p;
    for (int i = 0; i < zendrix::kEntryCount; i += step) p.m_node[i] = 1;
    p.m_node[255] = 1;
    for (int i = 0; i < zendrix::kEntryCount; ++i) {
        // The colours wrap through the uint8_t cast, so red and blue do not climb steadily.
        p.m_red[i] = static_cast<std::uint8_t>(i * 7);
        p.m_green[i] = static_cast<std::uint8_t>(255 - i);
        p.m_blue[i] = static_cast<std::uint8_t>(i * 13);
    }
    return p;
}

void BM_RecalcRamps(benchmark::State& state) {
    CPalette p = WithNodesEvery(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The palette is not rebuilt between iterations, so each recalculation starts from the
        // previous one's output.
        p.RecalcRamps();
        benchmark::DoNotOptimize(p.m_red.data());
        // ClobberMemory makes the compiler treat the palette writes as observed, so they cannot be
        // dropped or merged.
        benchmark::ClobberMemory();
    }
}
// 255: nodes 0 and 255 only; 16: every 16 entries; 1: every entry a node.
BENCHMARK(BM_RecalcRamps)->Arg(255)->Arg(16)->Arg(1);

void BM_SelectEntry(benchmark::State& state) {
    CPalette p = WithNodesEvery(16);
    int i = 0;
    for (auto _ : state) {
        // `& 0xFF` keeps the index in 0..255, cycling through every entry.
        p.SelectEntry(i++ & 0xFF);
        benchmark::DoNotOptimize(p.m_selected);
    }
}
BENCHMARK(BM_SelectEntry);

// The selected entry is a node, so every call recalculates.
void BM_SetSelectedColorOnNode(benchmark::State& state) {
    CPalette p = WithNodesEvery(16);
    // With nodes every 16 entries, entry 32 is a node.
    p.SelectEntry(32);
    zendrix::ColorRef c = 0;
    for (auto _ : state) {
        // Masking to 24 bits keeps the value a valid colour while changing it every call.
        p.SetSelectedColor(c++ & 0xFFFFFF);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SetSelectedColorOnNode);

void BM_AddNode(benchmark::State& state) {
    CPalette p = WithNodesEvery(16);
    // Entry 40 lies between nodes 32 and 48. Every iteration acts on this one selection without
    // resetting the palette, so each call meets the state the previous one left.
    p.SelectEntry(40);
    for (auto _ : state) {
        p.AddNode();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AddNode);

void BM_RemoveNode(benchmark::State& state) {
    CPalette p = WithNodesEvery(16);
    // Same selection as BM_AddNode; again, each call sees the palette as the previous call left
    // it.
    p.SelectEntry(40);
    for (auto _ : state) {
        p.RemoveNode();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RemoveNode);

void BM_KillNodes(benchmark::State& state) {
    CPalette p = WithNodesEvery(16);
    for (auto _ : state) {
        // Only the first call starts from the 17 nodes; later calls get the palette the earlier
        // ones left.
        p.KillNodes();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_KillNodes);

}  // namespace
