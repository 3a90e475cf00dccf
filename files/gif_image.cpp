// GIF, numbers little-endian; only what leads to the first image is read:
//
//   0  6  "GIF87a" or "GIF89a"
//   6  7  screen: u16 width, u16 height, flags, background index, aspect
//         flags bit 7: a global colour table follows; bits 0-2: N, it holds 2^(N+1) colours
//  13     global colour table: R G B x 2^(N+1)
//         then blocks, each starting with one byte:
//           0x21 extension: label, then sub-blocks (u8 size 1..255, data), then a 0 byte;
//                label 0xF9 (graphic control): first sub-block flags, u16 delay, index;
//                flags bit 0: the index is transparent
//           0x2C image: u16 left, u16 top, u16 width, u16 height, flags
//                flags bit 7: a local colour table follows (size in bits 0-2, as above);
//                bit 6: rows interlaced (every 8th from 0, every 8th from 4, every 4th from 2,
//                every 2nd from 1); then the LZW minimum code size and the codes in sub-blocks
//           0x3B end of file
//
// LZW codes are packed least significant bit first. With minimum size M, code 2^M clears the
// table and 2^M + 1 ends the data; codes start M + 1 bits wide and widen with the table, up
// to 12 bits and 4,096 entries.

#include "files/gif_image.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "files/byte_reading.h"

namespace zendrix {

namespace {

constexpr std::size_t kHeadSize = 13;
constexpr std::size_t kDescriptorSize = 9;
constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2C;
constexpr std::uint8_t kGraphicControl = 0xF9;
constexpr std::uint8_t kHasTable = 0x80;
constexpr std::uint8_t kInterlaced = 0x40;
constexpr int kMaxCodeBits = 12;
constexpr int kMaxCodes = 1 << kMaxCodeBits;

std::uint8_t ReadByte(IByteStream& stream) {
    std::array<std::uint8_t, 1> byte;
    ReadExactly(stream, byte);
    return byte[0];
}

std::vector<ColorRef> ReadTable(IByteStream& stream, std::uint8_t flags) {
    const std::size_t count = std::size_t{2} << (flags & 0x07);
    std::array<std::uint8_t, 3 * kEntryCount> bytes;
    ReadExactly(stream, std::span(bytes).first(3 * count));
    std::vector<ColorRef> table(count);
    for (std::size_t i = 0; i < count; ++i) table[i] = MakeColorRef(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
    return table;
}

// Reads an extension's sub-blocks up to their terminator; the first one's bytes go to `first`
// as far as they fit. Returns the first sub-block's size.
std::size_t ReadSubBlocks(IByteStream& stream, std::span<std::uint8_t> first) {
    std::array<std::uint8_t, 255> block;
    std::size_t firstSize = 0;
    for (bool isFirst = true;; isFirst = false) {
        const std::uint8_t size = ReadByte(stream);
        if (size == 0) return firstSize;
        ReadExactly(stream, std::span(block).first(size));
        if (isFirst) {
            firstSize = size;
            std::copy_n(block.begin(), std::min<std::size_t>(size, first.size()), first.begin());
        }
    }
}

// The image data's codes, taken from its sub-blocks.
class CodeReader {
public:
    explicit CodeReader(IByteStream& stream) : m_stream(stream) {}

    // The next code of `width` bits, or nothing once the sub-blocks have ended.
    std::optional<int> Next(int width) {
        while (m_bitCount < width) {
            if (m_position == m_size && !NextBlock()) return std::nullopt;
            m_bits |= std::uint32_t{m_block[m_position++]} << m_bitCount;
            m_bitCount += 8;
        }
        const int code = static_cast<int>(m_bits & ((1u << width) - 1));
        m_bits >>= width;
        m_bitCount -= width;
        return code;
    }

private:
    bool NextBlock() {
        if (m_ended) return false;
        m_size = ReadByte(m_stream);
        m_position = 0;
        m_ended = m_size == 0;
        ReadExactly(m_stream, std::span(m_block).first(m_size));
        return !m_ended;
    }

    IByteStream& m_stream;
    std::array<std::uint8_t, 255> m_block{};
    std::size_t m_size = 0;
    std::size_t m_position = 0;
    bool m_ended = false;
    std::uint32_t m_bits = 0;
    int m_bitCount = 0;
};

// Where the image's rows go among the frame's rows, in the order the file stores them.
std::vector<int> RowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    constexpr std::array<std::array<int, 2>, 4> kPasses = {{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
    for (const auto& [start, step] : kPasses) {
        for (int y = start; y < height; y += step) rows.push_back(y);
    }
    return rows;
}

// Writes the decoded indices into the image's place in the frame, row by row as stored.
class PixelSink {
public:
    PixelSink(GifImage& image, int left, int top, int width, int height, bool interlaced)
        : m_image(image), m_left(left), m_top(top), m_width(width), m_rows(RowOrder(height, interlaced)) {}

    bool Full() const { return m_row == m_rows.size(); }

    void Put(std::span<const std::uint8_t> run) {
        while (!run.empty() && !Full()) {
            const std::size_t count = std::min<std::size_t>(run.size(), static_cast<std::size_t>(m_width - m_column));
            const std::size_t y = static_cast<std::size_t>(m_top + m_rows[m_row]);
            const std::size_t x = static_cast<std::size_t>(m_left + m_column);
            std::copy_n(
                run.begin(), count,
                m_image.indices.begin() + static_cast<std::ptrdiff_t>(y * static_cast<std::size_t>(m_image.width) + x));
            run = run.subspan(count);
            m_column += static_cast<int>(count);
            if (m_column == m_width) {
                m_column = 0;
                ++m_row;
            }
        }
    }

private:
    GifImage& m_image;
    int m_left;
    int m_top;
    int m_width;
    std::vector<int> m_rows;
    std::size_t m_row = 0;
    int m_column = 0;
};

void DecodeLzw(IByteStream& stream, PixelSink& sink) {
    const int minimum = ReadByte(stream);
    if (minimum < 1 || minimum > 8) throw FileError("bad LZW code size");
    const int clear = 1 << minimum;
    const int end = clear + 1;

    std::array<std::uint16_t, kMaxCodes> prefix{};
    std::array<std::uint8_t, kMaxCodes> suffix{};
    std::array<std::uint8_t, kMaxCodes> first{};
    std::array<std::uint16_t, kMaxCodes> length{};
    for (int code = 0; code < clear; ++code) {
        suffix[code] = first[code] = static_cast<std::uint8_t>(code);
        length[code] = 1;
    }
    std::array<std::uint8_t, kMaxCodes> run;

    CodeReader reader(stream);
    int width = minimum + 1;
    int next = clear + 2;
    int previous = -1;
    while (!sink.Full()) {
        const std::optional<int> read = reader.Next(width);
        if (!read || *read == end) throw FileError("image data ends early");
        const int code = *read;
        if (code == clear) {
            width = minimum + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code > next || (code == next && previous < 0)) {
            throw FileError("unknown LZW code");
        }
        if (previous >= 0 && next < kMaxCodes) {
            // For the code being defined right now, its first byte is the previous string's.
            prefix[next] = static_cast<std::uint16_t>(previous);
            first[next] = first[previous];
            suffix[next] = code == next ? first[previous] : first[code];
            length[next] = static_cast<std::uint16_t>(length[previous] + 1);
            ++next;
            if (next == (1 << width) && width < kMaxCodeBits) ++width;
        }
        const std::size_t size = length[code];
        int walk = code;
        for (std::size_t i = size; i-- > 0;) {
            run[i] = suffix[walk];
            walk = prefix[walk];
        }
        sink.Put(std::span(run).first(size));
        previous = code;
    }
}

}  // namespace

ImageTable ReadGifImage(IByteStream& stream, std::uint64_t maxPixels, GifImage& image) {
    std::array<std::uint8_t, kHeadSize> head;
    ReadExactly(stream, head);
    if (!HasGifSignature(head)) throw FileError("not a GIF");
    std::vector<ColorRef> global;
    if ((head[10] & kHasTable) != 0) global = ReadTable(stream, head[10]);

    int transparent = -1;
    for (;;) {
        const std::uint8_t block = ReadByte(stream);
        if (block == kImage) break;
        if (block != kExtension) throw FileError("no image");
        std::array<std::uint8_t, 4> control{};
        const std::uint8_t label = ReadByte(stream);
        const std::size_t size = ReadSubBlocks(stream, control);
        if (label == kGraphicControl && size >= control.size()) {
            transparent = (control[0] & 0x01) != 0 ? control[3] : -1;
        }
    }

    std::array<std::uint8_t, kDescriptorSize> descriptor;
    ReadExactly(stream, descriptor);
    const int left = U16Le(&descriptor[0]);
    const int top = U16Le(&descriptor[2]);
    const int width = U16Le(&descriptor[4]);
    const int height = U16Le(&descriptor[6]);
    const std::uint8_t flags = descriptor[8];
    std::vector<ColorRef> table = (flags & kHasTable) != 0 ? ReadTable(stream, flags) : std::move(global);
    if (table.empty()) return ImageTable::Missing;
    if (width == 0 || height == 0) throw FileError("empty image");

    GifImage decoded;
    decoded.width = std::max<int>(U16Le(&head[6]), left + width);
    decoded.height = std::max<int>(U16Le(&head[8]), top + height);
    const std::uint64_t pixels = std::uint64_t(decoded.width) * std::uint64_t(decoded.height);
    if (pixels > maxPixels) throw FileError("image too large");
    decoded.indices.assign(static_cast<std::size_t>(pixels), head[11]);
    PixelSink sink(decoded, left, top, width, height, (flags & kInterlaced) != 0);
    DecodeLzw(stream, sink);
    decoded.table = std::move(table);
    decoded.transparent = transparent;
    image = std::move(decoded);
    return ImageTable::Read;
}

}  // namespace zendrix
