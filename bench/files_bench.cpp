#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "files/bgr15_file.h"
#include "files/file_commands.h"
#include "files/jasc_file.h"
#include "files/memory_stream.h"
#include "files/rgb24_file.h"
#include "files/riff_file.h"

namespace {

using namespace zendrix;

// Mostly three-digit components (a long text) and nodes, so that loading recalculates.
CPalette Sample() {
    CPalette p;
    for (int i = 0; i < kEntryCount; ++i) {
        p.m_red[i] = static_cast<std::uint8_t>(100 + i * 37 % 156);
        p.m_green[i] = static_cast<std::uint8_t>(255 - i);
        p.m_blue[i] = static_cast<std::uint8_t>(i * 91 + 5);
    }
    for (int node : {0, 31, 64, 130, 200, 255}) p.m_node[node] = 1;
    return p;
}

MemoryStream Saved(FileKind kind) {
    MemoryStream stream;
    SavePalette(stream, kind, Sample());
    stream.Rewind();
    return stream;
}

template <FileKind kind>
void BM_Write(benchmark::State& state) {
    const CPalette palette = Sample();
    MemoryStream stream;
    for (auto _ : state) {
        stream.Clear();
        SavePalette(stream, kind, palette);
        benchmark::DoNotOptimize(stream.Bytes().data());
    }
}

template <FileKind kind>
void BM_Read(benchmark::State& state) {
    MemoryStream stream = Saved(kind);
    CPalette palette;
    for (auto _ : state) {
        stream.Rewind();
        if constexpr (kind == FileKind::Rgb24) {
            ReadRgb24(stream, kRgb24Size, palette);
        } else if constexpr (kind == FileKind::Bgr15) {
            ReadBgr15(stream, palette);
        } else if constexpr (kind == FileKind::Riff) {
            ReadRiff(stream, palette);
        } else {
            std::array<std::uint8_t, kJascHeadSize> head{};
            const std::size_t got = stream.Read(head);
            ReadJasc(stream, std::span(head).first(got), stream.Size(), palette);
        }
        benchmark::DoNotOptimize(palette.m_red.data());
    }
}

// The whole load command: recognition, reading into a copy, commit and ramp recalculation.
template <FileKind kind>
void BM_LoadAndRecalculate(benchmark::State& state) {
    MemoryStream stream = Saved(kind);
    CPalette palette;
    for (auto _ : state) {
        stream.Rewind();
        benchmark::DoNotOptimize(LoadPalette(stream, stream.Size(), palette));
    }
}

// The whole save command on a tmpfs, where syncing costs nothing: what the save's own steps
// (new file, attributes, rename, the folder scan for stale temporaries) cost.
void BM_SaveFileOnTmpfs(benchmark::State& state) {
    char folder[] = "/dev/shm/zendrix-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no /dev/shm");
        return;
    }
    const std::filesystem::path target = std::filesystem::path(folder) / "p.pal";
    const CPalette palette = Sample();
    for (auto _ : state) {
        if (SavePaletteFile(target, FileKind::Riff, palette) != FileStatus::Ok) state.SkipWithError("save failed");
    }
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_Write<FileKind::Rgb24>)->Name("Write/Rgb24");
BENCHMARK(BM_Write<FileKind::Bgr15>)->Name("Write/Bgr15");
BENCHMARK(BM_Write<FileKind::Jasc>)->Name("Write/Jasc");
BENCHMARK(BM_Write<FileKind::Riff>)->Name("Write/Riff");
BENCHMARK(BM_Read<FileKind::Rgb24>)->Name("Read/Rgb24");
BENCHMARK(BM_Read<FileKind::Bgr15>)->Name("Read/Bgr15");
BENCHMARK(BM_Read<FileKind::Jasc>)->Name("Read/Jasc");
BENCHMARK(BM_Read<FileKind::Riff>)->Name("Read/Riff");
BENCHMARK(BM_LoadAndRecalculate<FileKind::Rgb24>)->Name("Load/Rgb24");
BENCHMARK(BM_LoadAndRecalculate<FileKind::Bgr15>)->Name("Load/Bgr15");
BENCHMARK(BM_LoadAndRecalculate<FileKind::Jasc>)->Name("Load/Jasc");
BENCHMARK(BM_LoadAndRecalculate<FileKind::Riff>)->Name("Load/Riff");
BENCHMARK(BM_SaveFileOnTmpfs)->Name("SaveFile/Riff/tmpfs");

}  // namespace
