// SPDX-License-Identifier: GPL-3.0-or-later
// Photoshop colour table, 772 bytes, numbers big-endian:
//
//   offset  size  content
//        0   768  R G B x 256, entry 0 first
//      768     2  u16 colour count: 1..256 colours are taken, 0 or more than 256 mean all 256
//      770     2  u16 transparent index, 0xFFFF for none (not kept)
//
// Written with the count of colours written (256 for a palette) and no transparent colour. The plain 768-byte table is "RGB 24".

#include "files/act_file.h"

#include <array>
#include <cassert>

#include "files/byte_reading.h"

namespace zendrix {

namespace {

constexpr std::size_t kTableSize = 3 * kEntryCount;

}  // namespace

void ReadAct(IByteStream& stream, PaletteEntries& palette) {
    std::array<std::uint8_t, kActSize> bytes;
    ReadExactly(stream, bytes);
    const unsigned stated = U16Be(&bytes[kTableSize]);
    const std::size_t count = stated >= 1 && stated <= kEntryCount ? stated : kEntryCount;
    for (std::size_t i = 0; i < count; ++i) {
        StoreColour(palette, i, {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]});
    }
}

void WriteAct(IByteStream& stream, const PaletteEntries& palette) {
    std::array<ColorRef, kEntryCount> colours;
    for (int i = 0; i < kEntryCount; ++i) colours[static_cast<std::size_t>(i)] = palette.ColorOf(i);
    WriteActColours(stream, colours);
}

void WriteActColours(IByteStream& stream, std::span<const ColorRef> colours) {
    assert(!colours.empty() && colours.size() <= kEntryCount);
    std::array<std::uint8_t, kActSize> bytes{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        bytes[3 * i] = RedOf(colours[i]);
        bytes[3 * i + 1] = GreenOf(colours[i]);
        bytes[3 * i + 2] = BlueOf(colours[i]);
    }
    bytes[kTableSize] = static_cast<std::uint8_t>(colours.size() >> 8);
    bytes[kTableSize + 1] = static_cast<std::uint8_t>(colours.size() & 0xFF);
    bytes[kTableSize + 2] = 0xFF;
    bytes[kTableSize + 3] = 0xFF;
    stream.Write(bytes);
}

}  // namespace zendrix
