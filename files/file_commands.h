// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>

#include "files/byte_stream.h"
#include "files/file_result.h"
#include "model/palette.h"

namespace zendrix {

enum class FileKind { Rgb24, Bgr15, Jasc, Riff, Gpl, Hex, Act };

// The load command on an open stream of `size` bytes: recognises the kind, reads into a copy
// of `palette`, and only when the whole reading succeeded commits it and recalculates the
// ramps. On any failure `palette` is left exactly as it was; running out of memory is a
// ReadError with ENOMEM.
FileResult LoadPalette(IByteStream& stream, std::uint64_t size, CPalette& palette);
// The same on a file, opened as FileStream::OpenForReading opens it.
FileResult LoadPaletteFile(const std::filesystem::path& path, CPalette& palette);

// Writes the whole palette in one kind; throws FileError when a write fails. `name` is the
// palette's name where the kind stores one (GIMP palettes): the file's name without extension.
void SavePalette(IByteStream& stream, FileKind kind, const PaletteEntries& palette, std::string_view name = {});
class SaveRun;

// Writes the palette in memory in full, then saves it by SaveFileContents, or as one save of
// `run`. Running out of memory is a WriteError with ENOMEM.
FileResult SavePaletteFile(const std::filesystem::path& path, FileKind kind, const PaletteEntries& palette);
FileResult SavePaletteFile(const std::filesystem::path& path, FileKind kind, const PaletteEntries& palette,
                           SaveRun& run);

}  // namespace zendrix
