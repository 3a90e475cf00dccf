#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "files/byte_stream.h"
#include "model/palette.h"

namespace zendrix {

enum class FileKind { Rgb24, Bgr15, Jasc, Riff, Gpl, Hex, Act };

enum class FileStatus {
    Ok,
    CannotOpenForReading,
    ReadError,
    CannotOpenForWriting,
    WriteError,
    UnknownFormat,
    NoColourTable,
};

// The exact text the user sees for a failure (empty for Ok); the editor shows it in a
// message box, the command-line tool prints it.
std::string_view MessageText(FileStatus status);

// The load command on an open stream of `size` bytes: recognises the kind, reads into a copy
// of `palette`, and only when the whole reading succeeded commits it and recalculates the
// ramps. On any failure `palette` is left exactly as it was.
FileStatus LoadPalette(IByteStream& stream, std::uint64_t size, CPalette& palette);
FileStatus LoadPaletteFile(const std::filesystem::path& path, CPalette& palette);

// Writes the whole palette in one kind; throws FileError when a write fails. `name` is the
// palette's name where the kind stores one (GIMP palettes): the file's name without extension.
void SavePalette(IByteStream& stream, FileKind kind, const PaletteEntries& palette, std::string_view name = {});
// Writes through a temporary file in the target's folder and replaces the target only when
// every byte was written; an existing file is untouched on failure.
FileStatus SavePaletteFile(const std::filesystem::path& path, FileKind kind, const PaletteEntries& palette);

}  // namespace zendrix
