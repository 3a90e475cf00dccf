// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "files/byte_stream.h"
#include "model/palette.h"

namespace zendrix {

// Enough of a file's start for the image signatures and a BMP's bits per pixel.
inline constexpr std::size_t kImageHeadSize = 30;

// `head` holds a file's first bytes, fewer only when the file is shorter.
bool HasPngSignature(std::span<const std::uint8_t> head);
bool HasGifSignature(std::span<const std::uint8_t> head);
// "BM", a 12-byte or a 40-or-more-byte header, and 1, 2, 4, 8, 16, 24 or 32 bits per pixel.
bool HasBmpHeaders(std::span<const std::uint8_t> head);

enum class ImageTable { Read, Missing };

// Each reads an image file of `size` bytes from its start and stores its colour table in the
// first entries; the rest keep theirs. Missing: the image has no colour table and nothing was
// stored. A broken file (a chunk or table past the end, a bad checksum) raises FileError.
ImageTable ReadPngColourTable(IByteStream& stream, std::uint64_t size, PaletteEntries& palette);
// A GIF's table is its first image's own where it has one, else the file's global table.
ImageTable ReadGifColourTable(IByteStream& stream, PaletteEntries& palette);
ImageTable ReadBmpColourTable(IByteStream& stream, std::uint64_t size, PaletteEntries& palette);

}  // namespace zendrix
