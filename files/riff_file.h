#pragma once

#include <cstdint>

#include "files/byte_stream.h"
#include "model/palette.h"

namespace zendrix {

inline constexpr std::uint64_t kRiffSize = 1048;

// Reads the 1,048-byte file from the stream's current position; the header is not checked.
void ReadRiff(IByteStream& stream, PaletteEntries& palette);
void WriteRiff(IByteStream& stream, const PaletteEntries& palette);

}  // namespace zendrix
