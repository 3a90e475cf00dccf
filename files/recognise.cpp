// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/recognise.h"

#include <vector>

#include "files/memory_stream.h"

namespace zendrix {

Recognised Recognise(IByteStream& stream, std::uint64_t size) {
    Probe probe(stream, size);
    const std::vector<const PaletteKindInfo*> order = RecognitionOrder();
    for (const PaletteKindInfo* kind : order) {
        // The first kind in the order whose sniff matches decides the result.
        if (!kind->sniff(probe)) continue;
        if (kind->source != SourceKind::Jasc) return {kind->source};
        // A "JASC-PAL" match scans the whole order again. The first size-known kind that also
        // matches is returned with jascText set, so a text of a binary size is read both ways.
        for (const PaletteKindInfo* binary : order) {
            if (binary->bySize && binary->sniff(probe)) return {binary->source, true};
        }
        return {SourceKind::Jasc, true};
    }
    // No kind matched: Unknown, with jascText false.
    return {};
}

FileStatus ReadAnyKind(IByteStream& stream, std::uint64_t size, PaletteEntries& palette) {
    const Recognised recognised = Recognise(stream, size);
    // Recognise leaves the stream anywhere, so reading must start again from byte 0.
    stream.Rewind();
    if (recognised.jascText) {
        KindReadAs(SourceKind::Jasc).read(stream, size, palette);
        // A text whose size is one of the binary sizes is read again as binary, which wins.
        stream.Rewind();
        // The text reading stands only when no binary kind was chosen.
        if (recognised.kind == SourceKind::Jasc) return FileStatus::Ok;
    }
    if (recognised.kind == SourceKind::Unknown) return FileStatus::UnknownFormat;
    return KindReadAs(recognised.kind).read(stream, size, palette);
}

FileResult LoadPaletteBytes(std::span<const std::uint8_t> bytes, CPalette& palette, AcceptedKinds accepted) {
    MemoryStream stream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // A kind other than the three text kinds is refused before LoadPalette can touch `palette`. A
    // FileError from this check becomes a ReadError result instead of propagating.
    if (accepted == AcceptedKinds::Text) {
        try {
            const SourceKind kind = Recognise(stream, bytes.size()).kind;
            if (kind != SourceKind::Jasc && kind != SourceKind::Gimp && kind != SourceKind::Hex) {
                return {.status = FileStatus::UnknownFormat};
            }
        } catch (const FileError& failure) {
            return FromFileError(FileStatus::ReadError, failure);
        }
        stream.Rewind();
    }
    return LoadPalette(stream, bytes.size(), palette);
}

}  // namespace zendrix
