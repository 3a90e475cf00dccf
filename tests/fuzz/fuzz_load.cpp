// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/file_commands.h"
#include "files/jasc_file.h"
#include "files/memory_stream.h"
#include "files/recognise.h"

namespace {

using namespace zendrix;

// Nodes, a hand colour between them and a selection, so that any change shows.
CPalette Start() {
    CPalette p;
    p.m_node[0] = p.m_node[255] = 1;
    p.m_node[7] = 2;
    p.m_red[100] = 1;
    p.SelectEntry(42);
    return p;
}

void Check(bool holds) {
    if (!holds) std::abort();
}

PaletteEntries KeptByRgb24(PaletteEntries entries) {
    bool dark = true;
    for (int i = 0; i < kEntryCount; ++i) {
        dark = dark && entries.m_red[i] <= 31 && entries.m_green[i] <= 31 && entries.m_blue[i] <= 31;
        entries.m_node[i] &= 0xFF;
    }
    // A table of 5-bit components reads back scaled by 8.
    for (int i = 0; dark && i < kEntryCount; ++i) {
        entries.m_red[i] = static_cast<std::uint8_t>(entries.m_red[i] << 3);
        entries.m_green[i] = static_cast<std::uint8_t>(entries.m_green[i] << 3);
        entries.m_blue[i] = static_cast<std::uint8_t>(entries.m_blue[i] << 3);
    }
    return entries;
}

PaletteEntries KeptByBgr15(PaletteEntries entries) {
    for (int i = 0; i < kEntryCount; ++i) {
        entries.m_red[i] &= 0xF8;
        entries.m_green[i] &= 0xF8;
        entries.m_blue[i] &= 0xF8;
        entries.m_node[i] &= 1;
    }
    return entries;
}

// Text kinds and the Photoshop table: every colour exactly, no flags.
PaletteEntries KeptByJasc(PaletteEntries entries) {
    entries.m_node.fill(0);
    return entries;
}

PaletteEntries KeptByRiff(PaletteEntries entries) {
    for (auto& flag : entries.m_node) flag &= 0xFF;
    return entries;
}

// What a save and load in each kind gives back, before the load's ramp recalculation.
struct Kind {
    FileKind kind;
    PaletteEntries (*kept)(PaletteEntries);
};
constexpr Kind kKinds[] = {
    {FileKind::Rgb24, KeptByRgb24}, {FileKind::Bgr15, KeptByBgr15}, {FileKind::Jasc, KeptByJasc},
    {FileKind::Riff, KeptByRiff},   {FileKind::Gpl, KeptByJasc},    {FileKind::Hex, KeptByJasc},
    {FileKind::Act, KeptByJasc},
};

// The input as a real file, loaded by path: one in-memory file, rewritten for every input.
FileResult LoadThroughFile(const std::vector<std::uint8_t>& bytes, CPalette& palette) {
    static const int file = memfd_create("zendrix-fuzz", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    Check(file >= 0 && ftruncate(file, 0) == 0);
    Check(pwrite(file, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    return LoadPaletteFile(path, palette);
}

}  // namespace

// Loads the input as the editor does. A failed load must change nothing, a read failing
// part-way must change nothing, a load by path must match one from memory, and whatever
// loaded must come back from a save and load in every kind as that kind keeps it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const CPalette start = Start();

    // A leading 0..3 also claims a binary size the bytes may not fill, as a file that
    // shrinks between the size query and the reading would.
    constexpr std::array<std::uint64_t, 4> kClaimed = {512, 768, 1024, 1048};
    const std::uint64_t claimed = size > 0 && data[0] < kClaimed.size() ? kClaimed[data[0]] : size;

    CPalette palette = start;
    MemoryStream stream(bytes);
    const FileResult result = LoadPalette(stream, claimed, palette);
    MemoryStream probe(bytes);
    const SourceKind kind = Recognise(probe, claimed).kind;
    // Only the kinds known by a signature or by their structure can be broken, and a text over
    // the size limit is refused rather than read.
    const bool mayBreak = kind == SourceKind::Gimp || kind == SourceKind::Png || kind == SourceKind::Gif ||
                          kind == SourceKind::Bmp;
    const bool overLong = HasJascSignature(bytes) && claimed > kJascMaxSize;
    Check(result == FileStatus::Ok || result == FileStatus::UnknownFormat ||
          (mayBreak && (result == FileStatus::ReadError || result == FileStatus::NoColourTable)) ||
          (result == FileStatus::ReadError && overLong));
    Check((result == FileStatus::UnknownFormat) == (kind == SourceKind::Unknown));
    Check(palette.m_selected == start.m_selected);
    if (result.status != FileStatus::Ok) Check(palette == start);

    if (size > 0) {
        MemoryStream failing(bytes);
        failing.FailReadAt(data[size - 1] * size / 256);
        CPalette untouched = start;
        if (LoadPalette(failing, claimed, untouched) != FileStatus::Ok) Check(untouched == start);
    }

    CPalette fromMemory = start;
    MemoryStream whole(bytes);
    const FileResult memoryResult = LoadPalette(whole, size, fromMemory);
    CPalette fromFile = start;
    const FileResult fileResult = LoadThroughFile(bytes, fromFile);
    Check(fileResult.status == memoryResult.status && fromFile == fromMemory);

    if (result.status == FileStatus::Ok) {
        for (const Kind& kind : kKinds) {
            MemoryStream saved;
            SavePalette(saved, kind.kind, palette, "fuzz");
            saved.Rewind();
            // A binary table whose first colours spell a "JASC-PAL", GIMP, PNG or GIF signature is
            // read as that kind, as the order of recognition says; its colours need not come back.
            const SourceKind read = Recognise(saved, saved.Size()).kind;
            const bool binary = kind.kind == FileKind::Rgb24 || kind.kind == FileKind::Bgr15 ||
                                kind.kind == FileKind::Act;
            if (binary && (read == SourceKind::Jasc || read == SourceKind::Gimp || read == SourceKind::Png ||
                           read == SourceKind::Gif)) {
                continue;
            }
            saved.Rewind();
            CPalette again = start;
            Check(LoadPalette(saved, saved.Size(), again) == FileStatus::Ok);
            CPalette expected = start;
            expected.SetEntries(kind.kept(palette.Entries()));
            expected.RecalcRamps();
            Check(again == expected);
        }
    }
    return 0;
}
