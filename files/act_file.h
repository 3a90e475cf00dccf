// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "files/byte_stream.h"
#include "model/palette.h"

namespace zendrix {

inline constexpr std::uint64_t kActSize = 772;

// Reads the 772-byte table from the stream's position: its colours go to the first entries,
// the rest keep theirs. Raises FileError when the stream ends early.
void ReadAct(IByteStream& stream, PaletteEntries& palette);
void WriteAct(IByteStream& stream, const PaletteEntries& palette);

}  // namespace zendrix
