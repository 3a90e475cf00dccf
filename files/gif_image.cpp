// SPDX-License-Identifier: GPL-3.0-or-later
// GIF through giflib, fed from the stream as it decodes; only the first image is read.
// Numbers little-endian:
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

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <new>
#include <span>

#include "files/byte_reading.h"
#include "files/image_file.h"

namespace zendrix {

namespace {

constexpr std::size_t kHeadSize = 13;
constexpr int kMaxCodes = 1 << 12;

// giflib takes a code its table does not hold yet as whatever the table holds there; such data
// is broken. This follows the codes of the image's data as giflib reads it, up to the image's
// last pixel, and notes the first code that is not defined.
class LzwCheck {
public:
    LzwCheck(int minimum, std::uint64_t pixels) : m_clear(1 << minimum), m_minimum(minimum), m_left(pixels) {
        for (int code = 0; code < m_clear; ++code) m_length[static_cast<std::size_t>(code)] = 1;
        Clear();
    }

    bool Broken() const { return m_broken; }

    // The data's bytes as they come: sub-block sizes and contents.
    void Take(std::span<const std::uint8_t> bytes) {
        for (const std::uint8_t byte : bytes) {
            if (m_done) return;
            if (m_blockLeft == 0) {
                m_blockLeft = byte;
                m_done = byte == 0;
                continue;
            }
            --m_blockLeft;
            m_bits |= std::uint32_t{byte} << m_bitCount;
            m_bitCount += 8;
            while (m_bitCount >= m_width && !m_done) {
                const int code = static_cast<int>(m_bits & ((1u << m_width) - 1));
                m_bits >>= m_width;
                m_bitCount -= m_width;
                Code(code);
            }
        }
    }

private:
    void Clear() {
        m_width = m_minimum + 1;
        m_next = m_clear + 2;
        m_previous = -1;
    }

    void Code(int code) {
        if (code == m_clear) return Clear();
        if (code == m_clear + 1) {
            m_done = true;
            return;
        }
        if (code > m_next || (code == m_next && m_previous < 0)) {
            m_broken = m_done = true;
            return;
        }
        if (m_previous >= 0 && m_next < kMaxCodes) {
            m_length[static_cast<std::size_t>(m_next)] =
                static_cast<std::uint16_t>(m_length[static_cast<std::size_t>(m_previous)] + 1);
            ++m_next;
            if (m_next == (1 << m_width) && m_width < 12) ++m_width;
        }
        m_left -= std::min<std::uint64_t>(m_left, m_length[static_cast<std::size_t>(code)]);
        m_done = m_left == 0;
        m_previous = code;
    }

    int m_clear;
    int m_minimum;
    std::uint64_t m_left;
    std::array<std::uint16_t, kMaxCodes> m_length{};
    int m_width = 0;
    int m_next = 0;
    int m_previous = -1;
    std::size_t m_blockLeft = 0;
    std::uint32_t m_bits = 0;
    int m_bitCount = 0;
    bool m_done = false;
    bool m_broken = false;
};

// What giflib reads from: the head already read here, then the stream.
class Source {
public:
    Source(IByteStream& stream, std::span<const std::uint8_t> head) : m_stream(stream), m_head(head) {}

    static int Read(GifFileType* gif, GifByteType* buffer, int length) {
        return static_cast<Source*>(gif->UserData)->Fill(std::span(buffer, static_cast<std::size_t>(length)));
    }

    // After giflib gave up: the stream's own failure, or giflib's reason.
    [[noreturn]] void Raise(int error) const {
        if (m_failure) std::rethrow_exception(m_failure);
        if (m_ended) throw FileError("file ends early");
        throw FileError(GifErrorString(error));
    }

    std::uint8_t LastByte() const { return m_last; }
    void Watch(LzwCheck* check) { m_check = check; }

private:
    int Fill(std::span<std::uint8_t> buffer) noexcept {
        const std::size_t fromHead = std::min(buffer.size(), m_head.size());
        std::copy_n(m_head.begin(), fromHead, buffer.begin());
        m_head = m_head.subspan(fromHead);
        std::size_t got = fromHead;
        try {
            got += m_stream.Read(buffer.subspan(fromHead));
        } catch (...) {
            m_failure = std::current_exception();
            return 0;
        }
        m_ended = m_ended || got < buffer.size();
        if (got > 0) m_last = buffer[got - 1];
        if (m_check != nullptr) m_check->Take(buffer.first(got));
        return static_cast<int>(got);
    }

    IByteStream& m_stream;
    std::span<const std::uint8_t> m_head;
    std::exception_ptr m_failure;
    bool m_ended = false;
    std::uint8_t m_last = 0;
    LzwCheck* m_check = nullptr;
};

class GifFile {
public:
    explicit GifFile(Source& source) : m_source(source) {
        int error = 0;
        m_gif = DGifOpen(&source, &Source::Read, &error);
        if (m_gif == nullptr) {
            if (error == D_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
            source.Raise(error);
        }
    }
    ~GifFile() {
        int ignored = 0;
        DGifCloseFile(m_gif, &ignored);
    }
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;

    GifFileType* operator->() const { return m_gif; }
    GifFileType* Get() const { return m_gif; }
    // Raises the failure when giflib's call did not succeed.
    void Check(int result) const {
        if (result == GIF_OK) return;
        if (m_gif->Error == D_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
        m_source.Raise(m_gif->Error);
    }

private:
    Source& m_source;
    GifFileType* m_gif = nullptr;
};

std::vector<ColorRef> TableOf(const ColorMapObject* map) {
    std::vector<ColorRef> table;
    if (map == nullptr) return table;
    for (int i = 0; i < map->ColorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        table.push_back(MakeColorRef(c.Red, c.Green, c.Blue));
    }
    return table;
}

// Reads the blocks up to the first image's descriptor; returns the index the last graphic
// control extension before it marks transparent, or -1.
int SkipToImage(const GifFile& gif) {
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        gif.Check(DGifGetRecordType(gif.Get(), &record));
        if (record == IMAGE_DESC_RECORD_TYPE) return transparent;
        if (record != EXTENSION_RECORD_TYPE) throw FileError("no image");
        int label = 0;
        GifByteType* block = nullptr;
        gif.Check(DGifGetExtension(gif.Get(), &label, &block));
        // Only a graphic control extension says what is transparent, and only with its flag set.
        if (label == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
            GraphicsControlBlock control{};
            DGifExtensionToGCB(4, block + 1, &control);
            transparent = control.TransparentColor;
        }
        while (block != nullptr) gif.Check(DGifGetExtensionNext(gif.Get(), &block));
    }
}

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

}  // namespace

ImageTable ReadGifImage(IByteStream& stream, std::uint64_t maxPixels, GifImage& image) {
    std::array<std::uint8_t, kHeadSize> head;
    ReadExactly(stream, head);
    if (!HasGifSignature(head)) throw FileError("not a GIF");
    Source source(stream, head);
    const GifFile gif(source);
    const int transparent = SkipToImage(gif);
    gif.Check(DGifGetImageDesc(gif.Get()));
    // giflib has just read the image's LZW minimum code size.
    const int minimum = source.LastByte();
    const GifImageDesc& desc = gif->Image;

    std::vector<ColorRef> table = TableOf(desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap);
    if (table.empty()) return ImageTable::Missing;
    if (desc.Width <= 0 || desc.Height <= 0) throw FileError("empty image");
    if (minimum < 1 || minimum > 8) throw FileError("bad LZW code size");

    GifImage decoded;
    decoded.width = std::max(gif->SWidth, desc.Left + desc.Width);
    decoded.height = std::max(gif->SHeight, desc.Top + desc.Height);
    const std::uint64_t pixels = std::uint64_t(decoded.width) * std::uint64_t(decoded.height);
    CheckImageSize(static_cast<std::uint64_t>(decoded.width), static_cast<std::uint64_t>(decoded.height), 1,
                   maxPixels);
    decoded.indices.assign(static_cast<std::size_t>(pixels), static_cast<std::uint8_t>(gif->SBackGroundColor));

    LzwCheck check(minimum, std::uint64_t(desc.Width) * std::uint64_t(desc.Height));
    source.Watch(&check);
    const std::size_t frameWidth = static_cast<std::size_t>(decoded.width);
    for (const int row : RowOrder(desc.Height, desc.Interlace)) {
        const std::size_t y = static_cast<std::size_t>(desc.Top + row);
        GifPixelType* line = decoded.indices.data() + y * frameWidth + static_cast<std::size_t>(desc.Left);
        gif.Check(DGifGetLine(gif.Get(), line, desc.Width));
        if (check.Broken()) throw FileError("unknown LZW code");
    }
    source.Watch(nullptr);
    decoded.table = std::move(table);
    decoded.transparent = transparent;
    image = std::move(decoded);
    return ImageTable::Read;
}

}  // namespace zendrix
