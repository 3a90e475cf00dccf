// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <variant>

#include "art/image.h"
#include "files/byte_stream.h"
#include "files/file_result.h"

namespace zendrix {

// The image files read here, each by its own unit: PNG through libpng, GIF through giflib, BMP
// by our own decoder.
enum class ImageFormat { Png, Gif, Bmp };

// The most the decoded pixels of one image may take: one byte a pixel for indices, four for
// colours. A 16,384 × 16,384 indexed image takes a quarter of it.
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t{1} << 30;

// Indices with the file's own table when it has one; colours for true-colour and greyscale
// files.
using DecodedImage = std::variant<IndexedImage, RgbaImage>;

struct ImageFile {
    ImageFormat format = ImageFormat::Png;
    DecodedImage image;
};

// The format by a file's first bytes (kImageHeadSize of them, fewer only when the file is
// shorter); nothing for any other file.
std::optional<ImageFormat> ImageFormatOf(std::span<const std::uint8_t> head);

// Raises FileError naming the size when `width` × `height` pixels of `bytesPerPixel` bytes each
// take more than `maxBytes`.
void CheckImageSize(std::uint64_t width, std::uint64_t height, unsigned bytesPerPixel, std::uint64_t maxBytes);

// Reads a PNG, GIF or BMP from the stream's start, as it decodes: the file is never held whole.
// UnknownFormat for any other file; NoColourTable for a GIF with neither a global nor a local
// table; ReadError for a broken file or one whose pixels would take more than `maxBytes`, with
// the reader's reason, or with ENOMEM when memory runs out. `image` changes only on success.
FileResult ReadImage(IByteStream& stream, ImageFile& image, std::uint64_t maxBytes = kMaxImageBytes);
// The same on a file, opened as FileStream::OpenForReading opens it.
FileResult ReadImageFile(const std::filesystem::path& path, ImageFile& image,
                         std::uint64_t maxBytes = kMaxImageBytes);

}  // namespace zendrix
