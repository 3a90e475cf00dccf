// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "files/byte_stream.h"
#include "model/palette.h"

namespace zendrix {

// Enough of a file's start to see the signature line and its line end.
inline constexpr std::size_t kGimpHeadSize = 14;

// True when the first line of the file is exactly "GIMP Palette"; `head` holds its first
// bytes, fewer only when the file is shorter.
bool HasGimpSignature(std::span<const std::uint8_t> head);

// Reads a GIMP palette of `size` bytes from the stream's position: its colours go to the first
// entries, the rest keep theirs. Raises FileError for a line that is neither a colour nor one
// of the lines skipped, and for a text over kTextMaxSize bytes.
void ReadGpl(IByteStream& stream, std::uint64_t size, PaletteEntries& palette);
// `name` goes on the "Name: " line.
void WriteGpl(IByteStream& stream, const PaletteEntries& palette, std::string_view name);

}  // namespace zendrix
