#include "files/file_commands.h"

#include <array>
#include <memory>

#include "files/bgr15_file.h"
#include "files/file_stream.h"
#include "files/jasc_file.h"
#include "files/memory_stream.h"
#include "files/rgb24_file.h"
#include "files/riff_file.h"
#include "files/safe_save.h"

namespace zendrix {

namespace fs = std::filesystem;

FileResult LoadPalette(IByteStream& stream, std::uint64_t size, CPalette& palette) {
    // Read into a copy so that a failure part-way leaves the palette as it was.
    PaletteEntries loaded = palette.Entries();
    try {
        std::array<std::uint8_t, kJascHeadSize> head{};
        const std::size_t got = stream.Read(head);
        const bool text = HasJascSignature(std::span(head).first(got));
        if (text) ReadJasc(stream, std::span(head).first(got), size, loaded);
        // A text whose size is one of the binary sizes is read again as binary, which wins.
        stream.Rewind();
        if (size == kBgr15Size) {
            ReadBgr15(stream, loaded);
        } else if (size == kRgb24PlainSize || size == kRgb24Size) {
            ReadRgb24(stream, size, loaded);
        } else if (size == kRiffSize) {
            ReadRiff(stream, loaded);
        } else if (!text) {
            return {FileStatus::UnknownFormat};
        }
    } catch (const FileError& failure) {
        return {FileStatus::ReadError, failure.Error()};
    }
    palette.SetEntries(loaded);
    palette.RecalcRamps();
    return {};
}

FileResult LoadPaletteFile(const fs::path& path, CPalette& palette) {
    std::unique_ptr<FileStream> stream;
    if (FileResult opened = FileStream::OpenForReading(path, stream); opened.status != FileStatus::Ok) {
        return opened;
    }
    std::uint64_t size = 0;
    try {
        size = stream->Size();
    } catch (const FileError& failure) {
        return {FileStatus::ReadError, failure.Error()};
    }
    return LoadPalette(*stream, size, palette);
}

void SavePalette(IByteStream& stream, FileKind kind, const PaletteEntries& palette) {
    switch (kind) {
        case FileKind::Rgb24: WriteRgb24(stream, palette); return;
        case FileKind::Bgr15: WriteBgr15(stream, palette); return;
        case FileKind::Jasc: WriteJasc(stream, palette); return;
        case FileKind::Riff: WriteRiff(stream, palette); return;
    }
}

FileResult SavePaletteFile(const fs::path& path, FileKind kind, const PaletteEntries& palette) {
    MemoryStream bytes;
    SavePalette(bytes, kind, palette);
    return SaveFileContents(path, bytes.Bytes());
}

}  // namespace zendrix
