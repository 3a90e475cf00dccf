// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "art/image.h"
#include "files/file_result.h"

namespace zendrix {

// An indexed PNG of the image's indices with its table: PLTE holds the table's colours and,
// where an entry is not opaque, tRNS the alphas up to the last such entry. The bit depth (1, 2,
// 4 or 8) and the table are the smallest that keep every pixel: the table ends at the highest
// index used, and an index past the image's own table gets opaque black. Nothing else is
// written (no pHYs, no text). Empty bytes when the image has no pixels or its indices do not
// fill width × height.
std::vector<std::uint8_t> EncodeIndexedPng(const IndexedImage& image);

// The bytes of EncodeIndexedPng saved by SaveFileContents; an image it cannot encode is a
// WriteError that changes nothing.
FileResult SaveIndexedPng(const std::filesystem::path& target, const IndexedImage& image);

}  // namespace zendrix
