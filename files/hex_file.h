// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "files/byte_stream.h"
#include "model/palette.h"

namespace zendrix {

// True when every line of `text`, spaces trimmed, is empty, a ";" comment or a colour, and at
// least one is a colour.
bool IsHexList(std::span<const std::uint8_t> text);

// Reads a hex list of `size` bytes from the stream's position: its colours go to the first
// entries, the rest keep theirs. Raises FileError when the text is no hex list.
void ReadHex(IByteStream& stream, std::uint64_t size, PaletteEntries& palette);
void WriteHex(IByteStream& stream, const PaletteEntries& palette);

}  // namespace zendrix
