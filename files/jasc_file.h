// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "files/byte_reading.h"
#include "files/byte_stream.h"
#include "model/palette.h"

namespace zendrix {

// The load command reads this many bytes first and looks for the signature in them.
inline constexpr std::size_t kJascHeadSize = 20;
// Longer texts are refused rather than read.
inline constexpr std::uint64_t kJascMaxSize = kTextMaxSize;

// True when `head` starts with "JASC-PAL".
bool HasJascSignature(std::span<const std::uint8_t> head);

// Decodes a text of `size` bytes whose first bytes, `head` (at most 20), were already read
// from `stream`; reads the rest. Raises FileError for a text over kJascMaxSize bytes.
void ReadJasc(IByteStream& stream, std::span<const std::uint8_t> head, std::uint64_t size,
              PaletteEntries& palette);
// Reads the text of `size` bytes from the stream's start. When it has the published layout -
// "JASC-PAL", "0100", a count n from 1 to 256, then at least n colour lines of three or four
// whole numbers 0..255 separated by spaces, a fourth (alpha) ignored, and anything after them
// ignored - puts its n colours into entries 0 to n - 1 and returns true. Any other text leaves
// `palette` as it was and gives false: ReadJasc reads it then. Raises FileError for a text over
// kJascMaxSize bytes.
bool ReadJascLayout(IByteStream& stream, std::uint64_t size, PaletteEntries& palette);
// The load command's reading of a "JASC-PAL" text of `size` bytes from the stream's start:
// ReadJascLayout, and for any other text ReadJasc.
void ReadJascText(IByteStream& stream, std::uint64_t size, PaletteEntries& palette);
void WriteJasc(IByteStream& stream, const PaletteEntries& palette);

}  // namespace zendrix
