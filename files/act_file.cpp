// SPDX-License-Identifier: GPL-3.0-or-later
// Photoshop colour table, 772 bytes, numbers big-endian:
//
//   offset  size  content
//        0   768  R G B x 256, entry 0 first
//      768     2  u16 colour count: 1..256 colours are taken, 0 or more than 256 mean all 256
//      770     2  u16 transparent index, 0xFFFF for none (not kept)
//
// Written with the count 256 and no transparent colour. The plain 768-byte table is "RGB 24".

#include "files/act_file.h"

#include <array>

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
    std::array<std::uint8_t, kActSize> bytes;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        bytes[3 * i] = palette.m_red[i];
        bytes[3 * i + 1] = palette.m_green[i];
        bytes[3 * i + 2] = palette.m_blue[i];
    }
    bytes[kTableSize] = 0x01;
    bytes[kTableSize + 1] = 0x00;
    bytes[kTableSize + 2] = 0xFF;
    bytes[kTableSize + 3] = 0xFF;
    stream.Write(bytes);
}

}  // namespace zendrix
