// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "files/byte_stream.h"
#include "model/palette.h"

namespace zendrix {

inline constexpr std::uint64_t kBgr15Size = 512;

// The 15-bit word a colour is stored as, without the node bit.
std::uint16_t Bgr15Word(ColorRef colour);

// Reads the 512-byte table from the stream's current position.
void ReadBgr15(IByteStream& stream, PaletteEntries& palette);
void WriteBgr15(IByteStream& stream, const PaletteEntries& palette);

}  // namespace zendrix
