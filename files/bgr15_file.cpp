// SPDX-License-Identifier: GPL-3.0-or-later
// "BGR 15": 256 little-endian 16-bit words, entry 0 first, no header.
//
//   bit  15   14..10    9..5     4..0
//        N    blue>>3   green>>3 red>>3      N = lowest bit of the node flag
//
// Only the top 5 bits of a component are kept, so components read back as multiples of 8.

#include "files/bgr15_file.h"

#include <array>

namespace zendrix {

void ReadBgr15(IByteStream& stream, PaletteEntries& palette) {
    std::array<std::uint8_t, kBgr15Size> bytes{};
    const std::size_t got = stream.Read(bytes);
    // A file that ends early is no failure: entries whose word never came whole keep their values.
    for (std::size_t i = 0; i < kEntryCount && 2 * i + 1 < got; ++i) {
        const unsigned v = unsigned{bytes[2 * i]} | (unsigned{bytes[2 * i + 1]} << 8);
        palette.m_red[i] = static_cast<std::uint8_t>((v & 0x1F) << 3);
        palette.m_green[i] = static_cast<std::uint8_t>(((v >> 5) & 0x1F) << 3);
        palette.m_blue[i] = static_cast<std::uint8_t>(((v >> 10) & 0x1F) << 3);
        palette.m_node[i] = static_cast<std::int32_t>(v >> 15);
    }
}

std::uint16_t Bgr15Word(ColorRef colour) {
    const unsigned red = RedOf(colour) >> 3;
    const unsigned green = GreenOf(colour) >> 3;
    const unsigned blue = BlueOf(colour) >> 3;
    return static_cast<std::uint16_t>(red | (green << 5) | (blue << 10));
}

void WriteBgr15(IByteStream& stream, const PaletteEntries& palette) {
    std::array<std::uint8_t, kBgr15Size> bytes;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        const unsigned node = static_cast<unsigned>(palette.m_node[i]) & 1;
        const unsigned v = Bgr15Word(palette.ColorOf(static_cast<int>(i))) | (node << 15);
        bytes[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    stream.Write(bytes);
}

}  // namespace zendrix
