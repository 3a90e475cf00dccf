// SPDX-License-Identifier: GPL-3.0-or-later
// RIFF palette, 1,048 bytes, numbers little-endian:
//
//   offset  size  content
//        0     4  "RIFF"
//        4     4  u32 size of the rest: 1,040
//        8     4  form type "PAL "
//       12     4  chunk id "data"
//       16     4  u32 chunk size: 1,028
//       20     2  u16 palette version: 0x0300
//       22     2  u16 entry count: 256
//       24  1024  R G B F x 256, entry 0 first   F = low byte of the node flag
//
// Reading skips the header untested: the size alone says a file is of this kind.
//
// A short RIFF palette has the same header with a count of 1..255 (the sizes 4 + 4 x count and
// 24 + 4 x count - 8 follow it) and is 24 + 4 x count bytes long. It is known by its header:
// "RIFF", "PAL ", "data", version 0x0300, and a size that matches the count.

#include "files/riff_file.h"

#include <algorithm>
#include <array>

#include "files/byte_reading.h"

namespace zendrix {

namespace {

constexpr std::size_t kHeaderSize = kRiffHeaderSize;
constexpr std::uint16_t kVersion = 0x0300;

using FourCc = std::array<std::uint8_t, 4>;

constexpr FourCc MakeFourCc(const char (&text)[5]) {
    return {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
            static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])};
}

bool HasFourCc(std::span<const std::uint8_t> head, std::size_t at, FourCc code) {
    return std::equal(code.begin(), code.end(), head.begin() + static_cast<std::ptrdiff_t>(at));
}

void PutFourCc(std::uint8_t* at, FourCc code) {
    for (std::size_t k = 0; k < code.size(); ++k) at[k] = code[k];
}

void PutU16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    at[2] = static_cast<std::uint8_t>((value >> 16) & 0xFF);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace

void ReadRiff(IByteStream& stream, PaletteEntries& palette) {
    std::array<std::uint8_t, kRiffSize> bytes{};
    const std::size_t got = stream.Read(bytes);
    // A file that ends early is no failure: fields that never came keep their values.
    const auto field = [&](std::size_t k, std::uint8_t old) { return k < got ? bytes[k] : old; };
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        const std::size_t k = kHeaderSize + 4 * i;
        palette.m_red[i] = field(k, palette.m_red[i]);
        palette.m_green[i] = field(k + 1, palette.m_green[i]);
        palette.m_blue[i] = field(k + 2, palette.m_blue[i]);
        if (k + 3 < got) palette.m_node[i] = bytes[k + 3];
    }
}

void WriteRiff(IByteStream& stream, const PaletteEntries& palette) {
    std::array<std::uint8_t, kRiffSize> bytes;
    std::uint8_t* const head = bytes.data();
    PutFourCc(head, MakeFourCc("RIFF"));
    PutU32(head + 4, kRiffSize - 8);
    PutFourCc(head + 8, MakeFourCc("PAL "));
    PutFourCc(head + 12, MakeFourCc("data"));
    PutU32(head + 16, kRiffSize - 20);
    PutU16(head + 20, kVersion);
    PutU16(head + 22, kEntryCount);
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        std::uint8_t* const entry = head + kHeaderSize + 4 * i;
        entry[0] = palette.m_red[i];
        entry[1] = palette.m_green[i];
        entry[2] = palette.m_blue[i];
        entry[3] = static_cast<std::uint8_t>(palette.m_node[i] & 0xFF);
    }
    stream.Write(bytes);
}

int ShortRiffCount(std::span<const std::uint8_t> head, std::uint64_t size) {
    if (head.size() < kHeaderSize || !HasFourCc(head, 0, MakeFourCc("RIFF")) ||
        !HasFourCc(head, 8, MakeFourCc("PAL ")) || !HasFourCc(head, 12, MakeFourCc("data")) ||
        U16Le(&head[20]) != kVersion) {
        return 0;
    }
    const int count = U16Le(&head[22]);
    if (count < 1 || count >= kEntryCount || size != kHeaderSize + 4 * std::uint64_t(count)) return 0;
    return count;
}

void ReadShortRiff(IByteStream& stream, PaletteEntries& palette) {
    std::array<std::uint8_t, kRiffSize> bytes;
    ReadExactly(stream, std::span(bytes).first(kHeaderSize));
    const std::size_t count = U16Le(&bytes[22]);
    if (count < 1 || count >= kEntryCount) throw FileError("bad entry count");
    ReadExactly(stream, std::span(bytes).subspan(kHeaderSize, 4 * count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* const entry = &bytes[kHeaderSize + 4 * i];
        palette.m_red[i] = entry[0];
        palette.m_green[i] = entry[1];
        palette.m_blue[i] = entry[2];
        palette.m_node[i] = entry[3];
    }
}

}  // namespace zendrix
