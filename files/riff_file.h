// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "files/byte_stream.h"
#include "model/palette.h"

namespace zendrix {

inline constexpr std::uint64_t kRiffSize = 1048;

// Reads the 1,048-byte file from the stream's current position; the header is not checked.
void ReadRiff(IByteStream& stream, PaletteEntries& palette);
void WriteRiff(IByteStream& stream, const PaletteEntries& palette);

inline constexpr std::size_t kRiffHeaderSize = 24;

// The entry count of a short RIFF palette, 1..255, or 0 when `head` (the file's first 24 bytes,
// fewer only when the file is shorter) and the file's `size` are not one.
int ShortRiffCount(std::span<const std::uint8_t> head, std::uint64_t size);
// Reads a short RIFF palette from the stream's position: its entries take their colours and flag
// bytes, the rest keep theirs. Raises FileError for a count out of 1..255 or an early end.
void ReadShortRiff(IByteStream& stream, PaletteEntries& palette);

}  // namespace zendrix
