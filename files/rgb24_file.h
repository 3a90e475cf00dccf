// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "files/byte_stream.h"
#include "model/palette.h"

namespace zendrix {

inline constexpr std::uint64_t kRgb24Size = 1024;
inline constexpr std::uint64_t kRgb24PlainSize = 768;

// Reads a table of `size` bytes (768 or 1,024) from the stream's current position.
void ReadRgb24(IByteStream& stream, std::uint64_t size, PaletteEntries& palette);
void WriteRgb24(IByteStream& stream, const PaletteEntries& palette);

}  // namespace zendrix
