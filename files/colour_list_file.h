// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <string_view>

#include "files/byte_stream.h"
#include "files/file_commands.h"
#include "files/file_result.h"
#include "model/palette.h"

namespace zendrix {

// The kinds that hold a list of 1 to 256 colours rather than a table of 256 entries: "Export
// selection…" writes only the selected colours in them.
inline constexpr std::array<FileKind, 4> kColourListKinds = {FileKind::Jasc, FileKind::Gpl, FileKind::Hex,
                                                             FileKind::Act};
bool HoldsColourList(FileKind kind);

// Writes 1 to 256 colours, and nothing else, in one of kColourListKinds: "JASC-PAL" with their
// number on its count line, a GIMP palette or hex list of as many lines, a Photoshop table
// with their number as its count. Throws FileError when a write fails. `name` is the palette's
// name where the kind stores one (GIMP palettes).
void SaveColourList(IByteStream& stream, FileKind kind, std::span<const ColorRef> colours,
                    std::string_view name = {});
// Writes the list in memory in full, then saves it by SaveFileContents, named by the file.
FileResult SaveColourListFile(const std::filesystem::path& path, FileKind kind, std::span<const ColorRef> colours);

}  // namespace zendrix
