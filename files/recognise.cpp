#include "files/recognise.h"

#include <algorithm>
#include <array>
#include <vector>

#include "files/act_file.h"
#include "files/bgr15_file.h"
#include "files/byte_reading.h"
#include "files/gpl_file.h"
#include "files/hex_file.h"
#include "files/image_colour_table.h"
#include "files/jasc_file.h"
#include "files/memory_stream.h"
#include "files/rgb24_file.h"
#include "files/riff_file.h"

namespace zendrix {

namespace {

constexpr std::size_t kHeadSize = std::max({kJascHeadSize, kGimpHeadSize, kImageHeadSize, kRiffHeaderSize});

SourceKind KindBySize(std::uint64_t size) {
    if (size == kBgr15Size) return SourceKind::Bgr15;
    if (size == kRgb24PlainSize || size == kRgb24Size) return SourceKind::Rgb24;
    if (size == kRiffSize) return SourceKind::Riff;
    return SourceKind::Unknown;
}

FileStatus FromImage(ImageTable table) {
    return table == ImageTable::Read ? FileStatus::Ok : FileStatus::NoColourTable;
}

}  // namespace

Recognised Recognise(IByteStream& stream, std::uint64_t size) {
    std::array<std::uint8_t, kHeadSize> buffer{};
    const std::span<const std::uint8_t> head = std::span(buffer).first(stream.Read(buffer));

    const SourceKind bySize = KindBySize(size);
    if (HasJascSignature(head)) {
        return {bySize == SourceKind::Unknown ? SourceKind::Jasc : bySize, true};
    }
    if (HasGimpSignature(head)) return {SourceKind::Gimp};
    if (HasPngSignature(head)) return {SourceKind::Png};
    if (HasGifSignature(head)) return {SourceKind::Gif};
    if (bySize != SourceKind::Unknown) return {bySize};
    if (ShortRiffCount(head, size) != 0) return {SourceKind::ShortRiff};
    if (size == kActSize) return {SourceKind::Act};
    if (HasBmpHeaders(head)) return {SourceKind::Bmp};
    if (size <= kTextMaxSize) {
        stream.Rewind();
        if (IsHexList(ReadText(stream, size))) return {SourceKind::Hex};
    }
    return {};
}

FileStatus ReadAnyKind(IByteStream& stream, std::uint64_t size, PaletteEntries& palette) {
    const Recognised recognised = Recognise(stream, size);
    stream.Rewind();
    if (recognised.jascText) {
        if (!ReadJascLayout(stream, size, palette)) {
            stream.Rewind();
            std::array<std::uint8_t, kJascHeadSize> head{};
            const std::size_t got = stream.Read(head);
            ReadJasc(stream, std::span(head).first(got), size, palette);
        }
        // A text whose size is one of the binary sizes is read again as binary, which wins.
        stream.Rewind();
    }
    switch (recognised.kind) {
        case SourceKind::Unknown: return FileStatus::UnknownFormat;
        case SourceKind::Jasc: break;
        case SourceKind::Gimp: ReadGpl(stream, size, palette); break;
        case SourceKind::Png: return FromImage(ReadPngColourTable(stream, size, palette));
        case SourceKind::Gif: return FromImage(ReadGifColourTable(stream, palette));
        case SourceKind::Bgr15: ReadBgr15(stream, palette); break;
        case SourceKind::Rgb24: ReadRgb24(stream, size, palette); break;
        case SourceKind::Riff: ReadRiff(stream, palette); break;
        case SourceKind::ShortRiff: ReadShortRiff(stream, palette); break;
        case SourceKind::Act: ReadAct(stream, palette); break;
        case SourceKind::Bmp: return FromImage(ReadBmpColourTable(stream, size, palette));
        case SourceKind::Hex: ReadHex(stream, size, palette); break;
    }
    return FileStatus::Ok;
}

FileStatus LoadPaletteBytes(std::span<const std::uint8_t> bytes, CPalette& palette, AcceptedKinds accepted) {
    MemoryStream stream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (accepted == AcceptedKinds::Text) {
        try {
            const SourceKind kind = Recognise(stream, bytes.size()).kind;
            if (kind != SourceKind::Jasc && kind != SourceKind::Gimp && kind != SourceKind::Hex) {
                return FileStatus::UnknownFormat;
            }
        } catch (const FileError&) {
            return FileStatus::ReadError;
        }
        stream.Rewind();
    }
    return LoadPalette(stream, bytes.size(), palette).status;
}

}  // namespace zendrix
