// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "files/act_file.h"
#include "files/bgr15_file.h"
#include "files/file_commands.h"
#include "files/gpl_file.h"
#include "files/hex_file.h"
#include "files/image_colour_table.h"
#include "files/jasc_file.h"
#include "files/memory_stream.h"
#include "files/rgb24_file.h"
#include "files/riff_file.h"

namespace {

using namespace zendrix;

// Mostly three-digit components (a long text) and nodes, so that loading recalculates.
CPalette Sample() {
    // The palette starts default-constructed; every colour component is then written below.
    CPalette p;
    for (int i = 0; i < kEntryCount; ++i) {
        // `%` binds before `+`, so red is 100 plus a value in 0..155, and so always in 100..255.
        // For example, i = 5 gives 185 % 156 = 29, so red is 129. Green runs 255 down to 0, and
        // blue wraps through the uint8_t cast.
        p.m_red[i] = static_cast<std::uint8_t>(100 + i * 37 % 156);
        p.m_green[i] = static_cast<std::uint8_t>(255 - i);
        p.m_blue[i] = static_cast<std::uint8_t>(i * 91 + 5);
    }
    // Nodes at both ends, 0 and 255, bound every ramp; the four inner nodes split the palette
    // unevenly.
    for (int node : {0, 31, 64, 130, 200, 255}) p.m_node[node] = 1;
    return p;
}

// Rewind leaves the stream positioned at its first byte, ready for a reader.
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
        // Clearing first keeps each iteration writing into an empty stream, so the bytes do not
        // pile up across iterations.
        stream.Clear();
        SavePalette(stream, kind, palette);
        benchmark::DoNotOptimize(stream.Bytes().data());
    }
}

template <FileKind kind>
void BM_Read(benchmark::State& state) {
    // The file is written once, outside the timing. Only the read is measured, on the same bytes
    // every iteration.
    MemoryStream stream = Saved(kind);
    CPalette palette;
    for (auto _ : state) {
        stream.Rewind();
        // `if constexpr` picks the reader at compile time. Any kind not named here falls to the
        // Jasc branch, which only the Jasc registration below uses.
        if constexpr (kind == FileKind::Rgb24) {
            ReadRgb24(stream, kRgb24Size, palette);
        } else if constexpr (kind == FileKind::Bgr15) {
            ReadBgr15(stream, palette);
        } else if constexpr (kind == FileKind::Riff) {
            ReadRiff(stream, palette);
        } else {
            // The head is read first and handed over as a span of the bytes actually read, `got`,
            // which can be fewer than kJascHeadSize. ReadJasc continues from the stream after
            // those bytes.
            std::array<std::uint8_t, kJascHeadSize> head{};
            const std::size_t got = stream.Read(head);
            ReadJasc(stream, std::span(head).first(got), stream.Size(), palette);
        }
        benchmark::DoNotOptimize(palette.m_red.data());
    }
}

using Bytes = std::vector<std::uint8_t>;

// Appends the characters alone, with no terminator.
void Put(Bytes& bytes, std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

// Writes `size` bytes, lowest first. For example, PutLe(bytes, 16, 2) appends 0x10, 0x00.
void PutLe(Bytes& bytes, std::uint32_t value, int size) {
    for (int k = 0; k < size; ++k) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// Always writes four bytes, highest first, as PNG lengths and CRCs need.
void PutBe(Bytes& bytes, std::uint32_t value) {
    for (int k = 3; k >= 0; --k) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// The reflected CRC-32 with the all-ones start and final xor that PNG chunks use. It is computed
// bit by bit, with no table.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// The length counts the data alone. `start` is taken after the length, so the CRC covers the type
// and data but not the length.
void PutPngChunk(Bytes& bytes, std::string_view type, const Bytes& data) {
    PutBe(bytes, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = bytes.size();
    Put(bytes, type);
    bytes.insert(bytes.end(), data.begin(), data.end());
    PutBe(bytes, Crc32(&bytes[start], bytes.size() - start));
}

// The largest tables each image kind holds: 256 colours, behind a few other chunks in the PNG.
Bytes IndexedPng() {
    const CPalette p = Sample();
    Bytes header, text, plte;
    // Width, then height: a 16 × 16 image.
    PutBe(header, 16);
    PutBe(header, 16);
    // Bit depth 8 and colour type 3 (indexed), then zero compression, filter and interlace.
    header.insert(header.end(), {8, 3, 0, 0, 0});
    // The explicit length of 30 keeps the embedded NUL that separates the tEXt keyword from its
    // text. Without it, the string_view would stop at the NUL.
    Put(text, std::string_view("Comment\0made for the benchmark", 30));
    // PLTE holds 256 three-byte entries, 768 bytes.
    for (int i = 0; i < kEntryCount; ++i) plte.insert(plte.end(), {p.m_red[i], p.m_green[i], p.m_blue[i]});
    Bytes bytes;
    Put(bytes, "\x89PNG\r\n\x1A\n");
    PutPngChunk(bytes, "IHDR", header);
    PutPngChunk(bytes, "tEXt", text);
    PutPngChunk(bytes, "PLTE", plte);
    // The chunks follow the order IHDR, tEXt, PLTE, IDAT, IEND, so a reader must pass IHDR and
    // tEXt to reach PLTE.
    PutPngChunk(bytes, "IDAT", Bytes(64, 0));
    PutPngChunk(bytes, "IEND", {});
    return bytes;
}

// A 16 × 16 screen, the three bytes after its size, 256 RGB colours, then 64 zero bytes as filler.
Bytes Gif() {
    const CPalette p = Sample();
    Bytes bytes;
    Put(bytes, "GIF89a");
    PutLe(bytes, 16, 2);
    PutLe(bytes, 16, 2);
    bytes.insert(bytes.end(), {0xF7, 0, 0});
    for (int i = 0; i < kEntryCount; ++i) bytes.insert(bytes.end(), {p.m_red[i], p.m_green[i], p.m_blue[i]});
    bytes.insert(bytes.end(), 64, 0);
    return bytes;
}

Bytes Bmp() {
    const CPalette p = Sample();
    Bytes bytes;
    Put(bytes, "BM");
    // The file size is 14 + 40 + 1024 + 256 = 1334. That is the two headers, 256 four-byte table
    // entries and 16 × 16 one-byte pixels.
    PutLe(bytes, 14 + 40 + 1024 + 256, 4);
    PutLe(bytes, 0, 4);
    // The pixel data starts after the table, at 1078.
    PutLe(bytes, 14 + 40 + 1024, 4);
    // Info-header size 40, then width and height 16.
    for (std::uint32_t v : {40u, 16u, 16u}) PutLe(bytes, v, 4);
    PutLe(bytes, 1, 2);
    PutLe(bytes, 8, 2);
    for (std::uint32_t v : {0u, 256u, 2835u, 2835u, 0u, 0u}) PutLe(bytes, v, 4);
    // Each entry is blue, green, red and a zero pad byte, so the table is 1024 bytes.
    for (int i = 0; i < kEntryCount; ++i) bytes.insert(bytes.end(), {p.m_blue[i], p.m_green[i], p.m_red[i], 0});
    // 256 pixel bytes; a 16-byte row is already a multiple of four, so no row padding is needed.
    bytes.insert(bytes.end(), 256, 0);
    return bytes;
}

using ImageReader = ImageTable (*)(IByteStream&, std::uint64_t, PaletteEntries&);

// The stream is built once from `make`'s bytes and rewound each iteration. The same palette
// receives every read.
void BM_ReadImage(benchmark::State& state, ImageReader read, Bytes (*make)()) {
    MemoryStream stream(make());
    CPalette palette;
    for (auto _ : state) {
        stream.Rewind();
        benchmark::DoNotOptimize(read(stream, stream.Size(), palette));
    }
}

// Adapts ReadGifColourTable, which takes no size, to the ImageReader signature by ignoring the
// size argument.
ImageTable ReadGif(IByteStream& stream, std::uint64_t, PaletteEntries& palette) {
    return ReadGifColourTable(stream, palette);
}

template <FileKind kind>
void BM_ReadAdded(benchmark::State& state) {
    MemoryStream stream = Saved(kind);
    CPalette palette;
    for (auto _ : state) {
        stream.Rewind();
        if constexpr (kind == FileKind::Gpl) {
            ReadGpl(stream, stream.Size(), palette);
        } else if constexpr (kind == FileKind::Hex) {
            ReadHex(stream, stream.Size(), palette);
        } else {
            ReadAct(stream, palette);
        }
        benchmark::DoNotOptimize(palette.m_red.data());
    }
}

void BM_ReadShortRiff(benchmark::State& state) {
    // Starts from a full RIFF save and truncates it to a 24-byte head plus 255 four-byte entries.
    // Bytes 22 and 23 are set to 255 low byte first, matching the entries kept.
    Bytes bytes = Saved(FileKind::Riff).Bytes();
    bytes.resize(24 + 4 * 255);
    bytes[22] = 255;
    bytes[23] = 0;
    MemoryStream stream(bytes);
    CPalette palette;
    for (auto _ : state) {
        stream.Rewind();
        ReadShortRiff(stream, palette);
        benchmark::DoNotOptimize(palette.m_red.data());
    }
}

// Every kind through the load command, recognition included.
void BM_LoadBytes(benchmark::State& state, Bytes (*make)()) {
    // Unlike BM_Read, this goes through LoadPalette, so recognising the kind is part of the time.
    MemoryStream stream(make());
    CPalette palette;
    for (auto _ : state) {
        stream.Rewind();
        benchmark::DoNotOptimize(LoadPalette(stream, stream.Size(), palette));
    }
}

template <FileKind kind>
Bytes SavedBytes() {
    return Saved(kind).Bytes();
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
    // mkdtemp replaces the XXXXXX in place, so the name must be a writable array. A null result
    // means no folder could be made there.
    char folder[] = "/dev/shm/zendrix-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no /dev/shm");
        return;
    }
    const std::filesystem::path target = std::filesystem::path(folder) / "p.pal";
    const CPalette palette = Sample();
    for (auto _ : state) {
        // Each iteration saves over the same target, so every save after the first replaces an
        // existing file.
        if (SavePaletteFile(target, FileKind::Riff, palette) != FileStatus::Ok) state.SkipWithError("save failed");
    }
    // Removes the folder and everything saved into it once timing ends.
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
BENCHMARK(BM_ReadAdded<FileKind::Gpl>)->Name("Read/Gpl");
BENCHMARK(BM_ReadAdded<FileKind::Hex>)->Name("Read/Hex");
BENCHMARK(BM_ReadAdded<FileKind::Act>)->Name("Read/Act");
BENCHMARK(BM_ReadShortRiff)->Name("Read/ShortRiff");
// BENCHMARK_CAPTURE passes the reader and the byte builder as extra arguments; Name replaces the
// generated name.
BENCHMARK_CAPTURE(BM_ReadImage, Png, ReadPngColourTable, IndexedPng)->Name("Read/Png");
BENCHMARK_CAPTURE(BM_ReadImage, Gif, ReadGif, Gif)->Name("Read/Gif");
BENCHMARK_CAPTURE(BM_ReadImage, Bmp, ReadBmpColourTable, Bmp)->Name("Read/Bmp");
BENCHMARK_CAPTURE(BM_LoadBytes, Gpl, SavedBytes<FileKind::Gpl>)->Name("Load/Gpl");
BENCHMARK_CAPTURE(BM_LoadBytes, Hex, SavedBytes<FileKind::Hex>)->Name("Load/Hex");
BENCHMARK_CAPTURE(BM_LoadBytes, Act, SavedBytes<FileKind::Act>)->Name("Load/Act");
BENCHMARK_CAPTURE(BM_LoadBytes, Png, IndexedPng)->Name("Load/Png");
BENCHMARK_CAPTURE(BM_LoadBytes, Gif, Gif)->Name("Load/Gif");
BENCHMARK_CAPTURE(BM_LoadBytes, Bmp, Bmp)->Name("Load/Bmp");
BENCHMARK(BM_SaveFileOnTmpfs)->Name("SaveFile/Riff/tmpfs");

}  // namespace
