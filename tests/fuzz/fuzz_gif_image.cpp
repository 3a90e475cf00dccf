// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/gif_image.h"
#include "files/memory_stream.h"

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

// Decodes the input as the preview opens a GIF, through giflib: a broken file is a FileError and
// nothing else; a decoded one has every pixel of its size, no more than the limit, and a table
// of a size GIF can state.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zendrix;
    constexpr std::uint64_t kMaxPixels = 1 << 20;
    MemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    GifImage image;
    try {
        if (ReadGifImage(stream, kMaxPixels, image) == ImageTable::Missing) {
            Check(image.indices.empty());
            return 0;
        }
    } catch (const FileError&) {
        Check(image.indices.empty());
        return 0;
    }
    Check(image.width > 0 && image.height > 0);
    Check(image.indices.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    Check(image.indices.size() <= kMaxPixels);
    const std::size_t count = image.table.size();
    Check(count >= 2 && count <= 256 && (count & (count - 1)) == 0);
    Check(image.transparent >= -1 && image.transparent <= 255);
    return 0;
}
