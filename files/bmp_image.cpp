// SPDX-License-Identifier: GPL-3.0-or-later
// BMP, numbers little-endian:
//
//   0 14  "BM", u32 file size, 4 reserved bytes, u32 offset of the pixels
//  14     u32 header size H, then
//           H = 12:   u16 width, u16 height, u16 planes, u16 bits per pixel
//           H >= 40:  i32 width, i32 height (below 0: the top row is stored first), u16 planes,
//                     u16 bits per pixel, u32 compression, u32 image size, 2 x i32 resolution,
//                     u32 colours used (0: 2^bits), u32 colours important;
//                     H >= 52: u32 red, green and blue masks; H >= 56: u32 alpha mask
//  14+H   with compression 3 (or 6) and no masks in the header: the three (four) masks
//         colour table, 1 to 8 bits a pixel only: B G R after a 12-byte header, B G R 0 after a
//         longer one; it ends at the offset of the pixels at the latest
//  offset rows, the bottom one first unless the height is negative, each padded to 4 bytes;
//         1, 2 and 4 bits a pixel from a byte's high bits on; 16 bits x R5 G5 B5 and 32 bits
//         B G R x unless masks say otherwise; 24 bits B G R
//
// Compression 0: none; 1: RLE8 (8 bits); 2: RLE4 (4 bits); 3 and 6: masks (16 and 32 bits).
// RLE data, bottom row first, in pairs (n, v): n > 0 is n pixels of v (RLE4: v's two nibbles in
// turn); (0, 0) ends the line, (0, 1) the image, (0, 2) is followed by dx, dy, a move right and
// up; (0, n >= 3) is followed by n pixels as they are (RLE4: two a byte), padded to 2 bytes.

#include "files/bmp_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

#include "files/byte_reading.h"

namespace zendrix {

namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::uint32_t kCoreHeader = 12;
constexpr std::uint32_t kInfoHeader = 40;
constexpr std::uint32_t kLargestHeader = 124;

constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

// The stream, and how far into the file it is.
class Reader {
public:
    explicit Reader(IByteStream& stream) : m_stream(stream) {}

    void Read(std::span<std::uint8_t> bytes) {
        ReadExactly(m_stream, bytes);
        m_position += bytes.size();
    }
    void Skip(std::uint64_t count) {
        SkipExactly(m_stream, count);
        m_position += count;
    }
    std::uint64_t Position() const { return m_position; }

private:
    IByteStream& m_stream;
    std::uint64_t m_position = 0;
};

// One component's bits in a pixel, widened to 8 bits by repeating them (5 bits abcde become
// abcdeabc) or narrowed to their top 8.
class Channel {
public:
    Channel() = default;
    explicit Channel(std::uint32_t mask)
        : m_mask(mask),
          m_shift(mask == 0 ? 0 : std::countr_zero(mask)),
          m_bits(mask == 0 ? 0 : 32 - std::countl_zero(mask >> m_shift)) {}

    bool Present() const { return m_mask != 0; }
    std::uint8_t Of(std::uint32_t pixel) const {
        if (m_bits == 0) return 0;
        const std::uint32_t value = (pixel & m_mask) >> m_shift;
        if (m_bits >= 8) return static_cast<std::uint8_t>(value >> (m_bits - 8));
        std::uint32_t widened = value << (8 - m_bits);
        for (int filled = m_bits; filled < 8; filled *= 2) widened |= widened >> filled;
        return static_cast<std::uint8_t>(widened);
    }

private:
    std::uint32_t m_mask = 0;
    int m_shift = 0;
    int m_bits = 0;
};

struct Layout {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    bool core = false;
    unsigned bits = 0;
    std::uint32_t compression = kNone;
    std::uint32_t used = 0;  // colours in the table, 0 for 2^bits
    std::array<Channel, 4> channels;  // red, green, blue, alpha
};

[[noreturn]] void Refuse(const std::string& reason) { throw FileError(reason.c_str()); }

void CheckCompression(const Layout& layout, bool core) {
    const unsigned bits = layout.bits;
    switch (layout.compression) {
        case kNone: break;
        case kRle8:
            if (bits != 8) Refuse("RLE8 with " + std::to_string(bits) + " bits a pixel");
            break;
        case kRle4:
            if (bits != 4) Refuse("RLE4 with " + std::to_string(bits) + " bits a pixel");
            break;
        case kBitFields:
        case kAlphaBitFields:
            if (bits != 16 && bits != 32) Refuse("masks with " + std::to_string(bits) + " bits a pixel");
            break;
        default: Refuse("compression " + std::to_string(layout.compression) + " is not supported");
    }
    if (core && layout.compression != kNone) Refuse("compression in a 12-byte header");
    if (layout.topDown && (layout.compression == kRle8 || layout.compression == kRle4)) {
        Refuse("compressed rows stored top first");
    }
}

// Reads the headers and any masks after them; leaves the reader at the colour table.
Layout ReadLayout(Reader& in, std::uint32_t headerSize) {
    std::array<std::uint8_t, kLargestHeader> header{};
    const std::uint32_t kept = std::min(headerSize, kLargestHeader);
    in.Read(std::span(header).subspan(4, kept - 4));
    in.Skip(headerSize - kept);

    Layout layout;
    const bool core = headerSize == kCoreHeader;
    layout.core = core;
    if (core) {
        layout.width = U16Le(&header[4]);
        layout.height = U16Le(&header[6]);
        layout.bits = U16Le(&header[10]);
    } else {
        layout.width = static_cast<std::int32_t>(U32Le(&header[4]));
        layout.height = static_cast<std::int32_t>(U32Le(&header[8]));
        layout.bits = U16Le(&header[14]);
        layout.compression = U32Le(&header[16]);
        layout.used = U32Le(&header[32]);
    }
    if (layout.height < 0) {
        layout.topDown = true;
        layout.height = -layout.height;
    }
    if (layout.width <= 0 || layout.height == 0) Refuse("empty image");
    constexpr std::array<unsigned, 7> kBits = {1, 2, 4, 8, 16, 24, 32};
    if (std::find(kBits.begin(), kBits.end(), layout.bits) == kBits.end()) {
        Refuse(std::to_string(layout.bits) + " bits a pixel");
    }
    CheckCompression(layout, core);

    std::array<std::uint32_t, 4> masks{};
    if (layout.bits == 16) masks = {0x7C00, 0x03E0, 0x001F, 0};
    if (layout.bits == 32) masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};
    if (layout.compression == kBitFields || layout.compression == kAlphaBitFields) {
        // Masks in the header, then the rest of those needed right after it.
        const std::size_t inHeader = std::min<std::size_t>(4, (headerSize - kInfoHeader) / 4);
        const std::size_t needed = layout.compression == kAlphaBitFields ? 4 : 3;
        std::array<std::uint8_t, 16> bytes{};
        std::copy_n(header.begin() + kInfoHeader, 4 * inHeader, bytes.begin());
        if (inHeader < needed) in.Read(std::span(bytes).subspan(4 * inHeader, 4 * (needed - inHeader)));
        for (std::size_t i = 0; i < std::max(needed, inHeader); ++i) masks[i] = U32Le(&bytes[4 * i]);
    }
    for (std::size_t i = 0; i < masks.size(); ++i) layout.channels[i] = Channel(masks[i]);
    return layout;
}

// The table ends where the pixels start, when the offset says so.
std::vector<Rgba> ReadTable(Reader& in, const Layout& layout, std::uint32_t offset) {
    const std::size_t stride = layout.core ? 3 : 4;
    std::uint64_t count = layout.used != 0 ? layout.used : std::uint64_t{1} << layout.bits;
    if (offset >= in.Position() + stride) count = std::min<std::uint64_t>(count, (offset - in.Position()) / stride);
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(count, 256));
    std::array<std::uint8_t, 4 * 256> bytes;
    in.Read(std::span(bytes).first(taken * stride));
    in.Skip((count - taken) * stride);
    std::vector<Rgba> table(taken);
    for (std::size_t i = 0; i < taken; ++i) {
        const std::uint8_t* entry = &bytes[i * stride];
        table[i] = {entry[2], entry[1], entry[0], 255};
    }
    return table;
}

template <typename Store>
void ForEachStoredRow(Reader& in, const Layout& layout, Store&& store) {
    const std::uint64_t stride = (static_cast<std::uint64_t>(layout.width) * layout.bits + 31) / 32 * 4;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
    for (std::int64_t stored = 0; stored < layout.height; ++stored) {
        in.Read(row);
        store(layout.topDown ? stored : layout.height - 1 - stored, row.data());
    }
}

void ReadIndices(Reader& in, const Layout& layout, IndexedImage& image) {
    const auto width = static_cast<std::size_t>(layout.width);
    const unsigned bits = layout.bits;
    const unsigned mask = (1u << bits) - 1;
    ForEachStoredRow(in, layout, [&](std::int64_t y, const std::uint8_t* row) {
        std::uint8_t* out = image.indices.data() + static_cast<std::size_t>(y) * width;
        if (bits == 8) {
            std::copy_n(row, width, out);
            return;
        }
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t bit = x * bits;
            out[x] = static_cast<std::uint8_t>((row[bit / 8] >> (8 - bits - bit % 8)) & mask);
        }
    });
}

void ReadColours(Reader& in, const Layout& layout, RgbaImage& image) {
    const auto width = static_cast<std::size_t>(layout.width);
    const Channel& red = layout.channels[0];
    const Channel& green = layout.channels[1];
    const Channel& blue = layout.channels[2];
    const Channel& alpha = layout.channels[3];
    ForEachStoredRow(in, layout, [&](std::int64_t y, const std::uint8_t* row) {
        Rgba* out = image.pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            if (layout.bits == 24) {
                out[x] = {row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
                continue;
            }
            const std::uint32_t pixel = layout.bits == 16 ? U16Le(&row[2 * x]) : U32Le(&row[4 * x]);
            out[x] = {red.Of(pixel), green.Of(pixel), blue.Of(pixel),
                      alpha.Present() ? alpha.Of(pixel) : std::uint8_t{255}};
        }
    });
}

// Decodes RLE8 or RLE4 data into indices that start as 0. Pixels past a line's end are dropped.
void ReadRunLengths(Reader& in, const Layout& layout, IndexedImage& image) {
    const bool four = layout.compression == kRle4;
    const std::int64_t width = layout.width;
    const std::int64_t height = layout.height;
    // y counts rows from the bottom, as the data does.
    std::int64_t x = 0;
    std::int64_t y = 0;
    const auto put = [&](std::uint8_t index) {
        if (x < width) image.indices[static_cast<std::size_t>((height - 1 - y) * width + x)] = index;
        ++x;
    };
    const auto nibble = [](std::uint8_t byte, unsigned i) {
        return static_cast<std::uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F);
    };
    while (y < height) {
        std::array<std::uint8_t, 2> pair;
        in.Read(pair);
        if (pair[0] > 0) {
            for (unsigned i = 0; i < pair[0]; ++i) put(four ? nibble(pair[1], i) : pair[1]);
            continue;
        }
        switch (pair[1]) {
            case 0:
                x = 0;
                ++y;
                break;
            case 1: return;
            case 2: {
                std::array<std::uint8_t, 2> move;
                in.Read(move);
                x += move[0];
                y += move[1];
                break;
            }
            default: {
                const unsigned count = pair[1];
                const std::size_t bytes = four ? (count + 1) / 2 : count;
                std::array<std::uint8_t, 256> data;
                in.Read(std::span(data).first(bytes + bytes % 2));
                for (unsigned i = 0; i < count; ++i) put(four ? nibble(data[i / 2], i) : data[i]);
            }
        }
    }
}

// A file whose offset points back into its headers keeps its pixels right after them.
void SkipToPixels(Reader& in, std::uint32_t offset) {
    if (offset > in.Position()) in.Skip(offset - in.Position());
}

}  // namespace

DecodedImage ReadBmpImage(IByteStream& stream, std::uint64_t maxBytes) {
    Reader in(stream);
    std::array<std::uint8_t, kFileHeader + 4> start;
    in.Read(start);
    if (start[0] != 'B' || start[1] != 'M') Refuse("not a BMP");
    const std::uint32_t offset = U32Le(&start[10]);
    const std::uint32_t headerSize = U32Le(&start[14]);
    if (headerSize != kCoreHeader && headerSize < kInfoHeader) {
        Refuse("header of " + std::to_string(headerSize) + " bytes");
    }
    const Layout layout = ReadLayout(in, headerSize);
    const bool indexed = layout.bits <= 8;
    CheckImageSize(static_cast<std::uint64_t>(layout.width), static_cast<std::uint64_t>(layout.height),
                   indexed ? 1 : 4, maxBytes);
    const auto pixels = static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);

    DecodedImage decoded;
    if (indexed) {
        IndexedImage& image = decoded.emplace<IndexedImage>();
        image.table = ReadTable(in, layout, offset);
        image.width = static_cast<int>(layout.width);
        image.height = static_cast<int>(layout.height);
        image.indices.resize(pixels);
        SkipToPixels(in, offset);
        if (layout.compression == kNone) {
            ReadIndices(in, layout, image);
        } else {
            ReadRunLengths(in, layout, image);
        }
    } else {
        RgbaImage& image = decoded.emplace<RgbaImage>();
        image.width = static_cast<int>(layout.width);
        image.height = static_cast<int>(layout.height);
        image.pixels.resize(pixels);
        SkipToPixels(in, offset);
        ReadColours(in, layout, image);
    }
    return decoded;
}

}  // namespace zendrix
