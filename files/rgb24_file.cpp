// SPDX-License-Identifier: GPL-3.0-or-later
// "RGB 24": a headerless table, entry 0 first, one unsigned byte per field.
//
//   1,024-byte form (written):  R G B F  x 256   F = low byte of the node flag
//     768-byte form (read only): R G B    x 256   flags cleared
//
// A table whose components are all 0..31 holds 5-bit components and is scaled by 8 on reading.

#include "files/rgb24_file.h"

#include <array>

namespace zendrix {

void ReadRgb24(IByteStream& stream, std::uint64_t size, PaletteEntries& palette) {
    const std::size_t stride = size == kRgb24Size ? 4 : 3;
    std::array<std::uint8_t, kRgb24Size> bytes{};
    const std::size_t got = stream.Read(std::span(bytes).first(stride * kEntryCount));
    // A file that ends early is no failure: fields that never came keep their values.
    const auto field = [&](std::size_t k, std::uint8_t old) { return k < got ? bytes[k] : old; };

    bool fullRange = false;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        const std::size_t k = i * stride;
        palette.m_red[i] = field(k, palette.m_red[i]);
        palette.m_green[i] = field(k + 1, palette.m_green[i]);
        palette.m_blue[i] = field(k + 2, palette.m_blue[i]);
        if (palette.m_red[i] > 31 || palette.m_green[i] > 31 || palette.m_blue[i] > 31) fullRange = true;
        palette.m_node[i] = stride == 4 ? field(k + 3, 0) : 0;
    }
    if (fullRange) return;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        palette.m_red[i] = static_cast<std::uint8_t>(palette.m_red[i] << 3);
        palette.m_green[i] = static_cast<std::uint8_t>(palette.m_green[i] << 3);
        palette.m_blue[i] = static_cast<std::uint8_t>(palette.m_blue[i] << 3);
    }
}

void WriteRgb24(IByteStream& stream, const PaletteEntries& palette) {
    std::array<std::uint8_t, kRgb24Size> bytes;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        bytes[4 * i] = palette.m_red[i];
        bytes[4 * i + 1] = palette.m_green[i];
        bytes[4 * i + 2] = palette.m_blue[i];
        bytes[4 * i + 3] = static_cast<std::uint8_t>(palette.m_node[i] & 0xFF);
    }
    stream.Write(bytes);
}

}  // namespace zendrix
