#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/file_commands.h"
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

}  // namespace

// Loads the input as the editor does. A failed load must change nothing, a read failing
// part-way must change nothing, and whatever loaded must save and load again in every kind;
// the kinds that keep every colour exactly must give the same colours back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const CPalette start = Start();

    // A leading 0..3 also claims a binary size the bytes may not fill, as a file that
    // shrinks between the size query and the reading would.
    constexpr std::array<std::uint64_t, 4> kClaimed = {512, 768, 1024, 1048};
    const std::uint64_t claimed = size > 0 && data[0] < kClaimed.size() ? kClaimed[data[0]] : size;

    CPalette palette = start;
    MemoryStream stream(bytes);
    const FileStatus status = LoadPalette(stream, claimed, palette);
    MemoryStream probe(bytes);
    const SourceKind kind = Recognise(probe, claimed).kind;
    // Only the kinds known by a signature or by their structure can be broken.
    const bool mayBreak = kind == SourceKind::Gimp || kind == SourceKind::Png || kind == SourceKind::Gif ||
                          kind == SourceKind::Bmp;
    Check(status == FileStatus::Ok || status == FileStatus::UnknownFormat ||
          (mayBreak && (status == FileStatus::ReadError || status == FileStatus::NoColourTable)));
    Check((status == FileStatus::UnknownFormat) == (kind == SourceKind::Unknown));
    Check(palette.m_selected == start.m_selected);
    if (status != FileStatus::Ok) Check(palette == start);

    if (size > 0) {
        MemoryStream failing(bytes);
        failing.FailReadAt(data[size - 1] * size / 256);
        CPalette untouched = start;
        if (LoadPalette(failing, claimed, untouched) != FileStatus::Ok) Check(untouched == start);
    }

    if (status == FileStatus::Ok) {
        for (FileKind kind : {FileKind::Rgb24, FileKind::Bgr15, FileKind::Jasc, FileKind::Riff, FileKind::Gpl,
                              FileKind::Hex, FileKind::Act}) {
            MemoryStream saved;
            SavePalette(saved, kind, palette, "fuzz");
            saved.Rewind();
            // A binary table whose first colours spell a "JASC-PAL", GIMP, PNG or GIF signature is
            // read as that kind, as the order of recognition says; its colours need not come back.
            const SourceKind read = Recognise(saved, saved.Size()).kind;
            const bool binary = kind == FileKind::Rgb24 || kind == FileKind::Bgr15 || kind == FileKind::Act;
            if (binary && (read == SourceKind::Jasc || read == SourceKind::Gimp || read == SourceKind::Png ||
                           read == SourceKind::Gif)) {
                continue;
            }
            saved.Rewind();
            CPalette reloaded = start;
            Check(LoadPalette(saved, saved.Size(), reloaded) == FileStatus::Ok);
            const bool sameColours = reloaded.m_red == palette.m_red && reloaded.m_green == palette.m_green &&
                                     reloaded.m_blue == palette.m_blue;
            if (kind == FileKind::Riff) Check(sameColours && reloaded.m_node == palette.m_node);
            if (kind == FileKind::Gpl || kind == FileKind::Hex || kind == FileKind::Act) {
                Check(sameColours && reloaded.m_node == PaletteEntries{}.m_node);
            }
        }
    }
    return 0;
}
