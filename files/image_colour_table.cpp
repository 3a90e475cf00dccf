// SPDX-License-Identifier: GPL-3.0-or-later
// The colour tables of indexed images; no pixel is decoded.
//
// PNG, numbers big-endian:
//   0  8  signature 89 "PNG" 0D 0A 1A 0A
//   8     chunks: u32 length, 4-character type, data, u32 CRC-32 of type and data
//         IHDR first (byte 9 of its data: colour type, 3 = indexed); PLTE, when there is one,
//         comes before the first IDAT: R G B x 1..256
//
// GIF, numbers little-endian:
//   0  6  "GIF87a" or "GIF89a"
//   6  7  screen: u16 width, u16 height, flags, background index, aspect
//         flags bit 7: a global colour table follows; bits 0-2: N, the table holds 2^(N+1) colours
//  13     global colour table: R G B x 2^(N+1)
//         then blocks: 0x21 extension (label, sub-blocks of u8 size 1..255 and data, a 0 byte),
//         0x2C image (u16 left, top, width, height, flags: bit 7 and bits 0-2 as the screen's,
//         for the image's own table, which follows), 0x3B end of file
//
// BMP, numbers little-endian:
//   0 14  "BM", u32 file size, 4 reserved bytes, u32 offset of the pixels
//  14     u32 header size H, then
//           H = 12:   u16 width, u16 height, u16 planes, u16 bits per pixel
//           H >= 40:  i32 width, i32 height, u16 planes, u16 bits per pixel, u32 compression,
//                     u32 image size, 2 x i32 resolution, u32 colours used (0: 2^bits), ...
//  14+H   colour table, 1, 2, 4 or 8 bits per pixel only: B G R after a 12-byte header,
//         B G R 0 after a longer one; 2^bits entries after a 12-byte header

#include "files/image_colour_table.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "files/byte_reading.h"

namespace zendrix {

namespace {

bool StartsWith(std::span<const std::uint8_t> head, std::string_view signature) {
    return AsText(head).starts_with(signature);
}

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";
constexpr std::size_t kPngChunkHead = 8;
constexpr std::uint32_t kPngMaxLength = 0x7FFFFFFF;
constexpr std::uint32_t kPngHeaderLength = 13;
constexpr std::uint8_t kPngIndexed = 3;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool ChunkIs(const std::uint8_t* type, std::string_view name) {
    return std::equal(name.begin(), name.end(), type);
}

constexpr std::string_view kGif87 = "GIF87a";
constexpr std::string_view kGif89 = "GIF89a";
constexpr std::size_t kGifHeadSize = 13;
constexpr std::size_t kGifDescriptorSize = 9;
constexpr std::uint8_t kGifHasTable = 0x80;
constexpr std::uint8_t kGifExtension = 0x21;
constexpr std::uint8_t kGifImage = 0x2C;
constexpr std::uint8_t kGifEnd = 0x3B;

std::uint8_t ReadByte(IByteStream& stream) {
    std::array<std::uint8_t, 1> byte;
    ReadExactly(stream, byte);
    return byte[0];
}

// A GIF colour table of the size `flags` gives, into the first entries.
void ReadGifTable(IByteStream& stream, std::uint8_t flags, PaletteEntries& palette) {
    const std::size_t count = std::size_t{2} << (flags & 0x07);
    std::array<std::uint8_t, 3 * kEntryCount> table;
    ReadExactly(stream, std::span(table).first(3 * count));
    for (std::size_t i = 0; i < count; ++i) {
        StoreColour(palette, i, {table[3 * i], table[3 * i + 1], table[3 * i + 2]});
    }
}

// Reads up to the first image's descriptor and its own table; true when it has one, which
// then is in the first entries. False at the end of the file before any image.
bool ReadFirstImageTable(IByteStream& stream, PaletteEntries& palette) {
    for (;;) {
        const std::uint8_t block = ReadByte(stream);
        if (block == kGifEnd) return false;
        if (block == kGifExtension) {
            ReadByte(stream);
            while (const std::uint8_t size = ReadByte(stream)) SkipExactly(stream, size);
            continue;
        }
        if (block != kGifImage) throw FileError("unknown block");
        std::array<std::uint8_t, kGifDescriptorSize> descriptor;
        ReadExactly(stream, descriptor);
        const std::uint8_t flags = descriptor[8];
        if ((flags & kGifHasTable) == 0) return false;
        ReadGifTable(stream, flags, palette);
        return true;
    }
}

constexpr std::size_t kBmpFileHeader = 14;
constexpr std::uint32_t kBmpCoreHeader = 12;
constexpr std::uint32_t kBmpInfoHeader = 40;

std::uint16_t BmpBitsPerPixel(std::span<const std::uint8_t> head, std::uint32_t headerSize) {
    return U16Le(&head[kBmpFileHeader + (headerSize == kBmpCoreHeader ? 10 : 14)]);
}

}  // namespace

bool HasPngSignature(std::span<const std::uint8_t> head) { return StartsWith(head, kPngSignature); }

bool HasGifSignature(std::span<const std::uint8_t> head) {
    return StartsWith(head, kGif87) || StartsWith(head, kGif89);
}

bool HasBmpHeaders(std::span<const std::uint8_t> head) {
    if (head.size() < kImageHeadSize || !StartsWith(head, "BM")) return false;
    const std::uint32_t headerSize = U32Le(&head[kBmpFileHeader]);
    if (headerSize != kBmpCoreHeader && headerSize < kBmpInfoHeader) return false;
    const std::uint16_t bits = BmpBitsPerPixel(head, headerSize);
    constexpr std::array<std::uint16_t, 7> kBits = {1, 2, 4, 8, 16, 24, 32};
    return std::find(kBits.begin(), kBits.end(), bits) != kBits.end();
}

ImageTable ReadPngColourTable(IByteStream& stream, std::uint64_t size, PaletteEntries& palette) {
    SkipExactly(stream, kPngSignature.size());
    std::uint64_t position = kPngSignature.size();
    std::uint8_t colourType = 0;
    for (;;) {
        std::array<std::uint8_t, kPngChunkHead> head;
        ReadExactly(stream, head);
        const std::uint32_t length = U32Be(head.data());
        const std::uint8_t* const type = head.data() + 4;
        if (length > kPngMaxLength || position + kPngChunkHead + length + 4 > size) {
            throw FileError("chunk past the end");
        }
        position += kPngChunkHead + length + 4;
        if (ChunkIs(type, "IDAT") || ChunkIs(type, "IEND")) {
            if (colourType == kPngIndexed) throw FileError("indexed image without PLTE");
            return ImageTable::Missing;
        }
        if (ChunkIs(type, "IHDR") && length == kPngHeaderLength) {
            std::array<std::uint8_t, kPngHeaderLength + 4> data;
            ReadExactly(stream, data);
            colourType = data[9];
            continue;
        }
        if (!ChunkIs(type, "PLTE")) {
            SkipExactly(stream, std::uint64_t{length} + 4);
            continue;
        }
        if (length == 0 || length % 3 != 0 || length > 3 * kEntryCount) throw FileError("bad PLTE length");
        // The checksum covers the type and the data.
        std::array<std::uint8_t, 4 + 3 * kEntryCount + 4> chunk;
        std::copy_n(type, 4, chunk.begin());
        const std::span<std::uint8_t> rest = std::span(chunk).subspan(4, length + 4);
        ReadExactly(stream, rest);
        const std::uint32_t stored = U32Be(&rest[length]);
        if (Crc32(std::span(chunk).first(4 + length)) != stored) throw FileError("bad PLTE checksum");
        for (std::size_t i = 0; i < length / 3; ++i) {
            StoreColour(palette, i, {rest[3 * i], rest[3 * i + 1], rest[3 * i + 2]});
        }
        return ImageTable::Read;
    }
}

ImageTable ReadGifColourTable(IByteStream& stream, PaletteEntries& palette) {
    std::array<std::uint8_t, kGifHeadSize> head;
    ReadExactly(stream, head);
    // The first image's own table applies to it, and wins over the global one.
    PaletteEntries global = palette;
    const bool hasGlobal = (head[10] & kGifHasTable) != 0;
    if (hasGlobal) ReadGifTable(stream, head[10], global);
    if (ReadFirstImageTable(stream, palette)) return ImageTable::Read;
    if (!hasGlobal) return ImageTable::Missing;
    palette = global;
    return ImageTable::Read;
}

ImageTable ReadBmpColourTable(IByteStream& stream, std::uint64_t size, PaletteEntries& palette) {
    std::array<std::uint8_t, kBmpFileHeader + kBmpInfoHeader> head{};
    std::uint64_t consumed = kBmpFileHeader + kBmpCoreHeader;
    ReadExactly(stream, std::span(head).first(consumed));
    const std::uint32_t headerSize = U32Le(&head[kBmpFileHeader]);
    const bool core = headerSize == kBmpCoreHeader;
    if (!core) {
        ReadExactly(stream, std::span(head).subspan(consumed));
        consumed = head.size();
    }
    const unsigned bits = BmpBitsPerPixel(head, headerSize);
    if (bits > 8) return ImageTable::Missing;

    const std::uint32_t used = core ? 0 : U32Le(&head[kBmpFileHeader + 32]);
    const std::uint64_t count = used != 0 ? used : std::uint64_t{1} << bits;
    const std::uint64_t stride = core ? 3 : 4;
    const std::uint64_t tableStart = kBmpFileHeader + std::uint64_t{headerSize};
    // Pixels follow the table: one that reaches the file's end leaves none.
    if (tableStart + count * stride >= size) throw FileError("colour table past the end");
    SkipExactly(stream, tableStart - consumed);

    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(count, kEntryCount));
    std::array<std::uint8_t, 4 * kEntryCount> table;
    ReadExactly(stream, std::span(table).first(taken * stride));
    for (std::size_t i = 0; i < taken; ++i) {
        const std::uint8_t* const entry = &table[i * stride];
        StoreColour(palette, i, {entry[2], entry[1], entry[0]});
    }
    return ImageTable::Read;
}

}  // namespace zendrix
