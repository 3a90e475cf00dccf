// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "files/byte_stream.h"
#include "model/colour_depth.h"
#include "model/palette.h"

namespace zendrix {

inline constexpr std::uint64_t kBgr15Size = 512;

// Each entry is stored as Bgr15Word (model/colour_depth.h) with the node bit on top.

// Reads the 512-byte table from the stream's current position.
void ReadBgr15(IByteStream& stream, PaletteEntries& palette);
void WriteBgr15(IByteStream& stream, const PaletteEntries& palette);

}  // namespace zendrix
