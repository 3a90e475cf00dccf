// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small indexed images for the preview's tests, written the way each kind is found in the
// wild: by Qt's own writers where they write the kind, by hand where they do not.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/palette.h"

namespace zendrix {

// An 8-bit image with a table of `colours` entries, each pixel's index from `index`.
inline QImage MakeIndexed(int width, int height, int colours, const std::function<int(int, int)>& index) {
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i) table << qRgb((i * 97 + 13) & 0xFF, (i * 29 + 200) & 0xFF, (i * 151) & 0xFF);
    image.setColorTable(table);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.scanLine(y)[x] = static_cast<uchar>(index(x, y));
    }
    return image;
}

// Every index below `colours`, in an order where neighbours differ.
inline QImage MakeIndexed(int width, int height, int colours) {
    return MakeIndexed(width, height, colours, [=](int x, int y) { return (x * 7 + y * 3) % colours; });
}

inline QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// An entry colour no image table above uses, different for every entry and every `salt`.
inline PaletteEntries DistinctEntries(int salt) {
    PaletteEntries entries;
    for (int i = 0; i < kEntryCount; ++i) {
        const auto e = static_cast<std::size_t>(i);
        entries.m_red[e] = static_cast<std::uint8_t>(i);
        entries.m_green[e] = static_cast<std::uint8_t>(255 - i);
        entries.m_blue[e] = static_cast<std::uint8_t>(i * 5 + salt * 40 + 1);
    }
    return entries;
}

inline QRgb EntryColour(const PaletteEntries& entries, int index) {
    const auto e = static_cast<std::size_t>(index);
    return qRgb(entries.m_red[e], entries.m_green[e], entries.m_blue[e]);
}

namespace png_fixture {

inline std::uint32_t Crc32(const QByteArray& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (char ch : bytes) {
        c ^= static_cast<std::uint8_t>(ch);
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

inline void PutU32(QByteArray& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>((v >> shift) & 0xFF));
}

inline void PutChunk(QByteArray& out, const char* type, const QByteArray& data) {
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    out.append(typed);
    PutU32(out, Crc32(typed));
}

// zlib data in one stored (uncompressed) block: enough for the small images here.
inline QByteArray Stored(const QByteArray& raw) {
    QByteArray out("\x78\x01", 2);
    const auto size = static_cast<std::uint16_t>(raw.size());
    out.append('\1');
    out.append(static_cast<char>(size & 0xFF)).append(static_cast<char>(size >> 8));
    out.append(static_cast<char>(~size & 0xFF)).append(static_cast<char>((~size >> 8) & 0xFF));
    out.append(raw);
    std::uint32_t a = 1, b = 0;
    for (char ch : raw) {
        a = (a + static_cast<std::uint8_t>(ch)) % 65521;
        b = (b + a) % 65521;
    }
    PutU32(out, (b << 16) | a);
    return out;
}

}  // namespace png_fixture

// A palette PNG of 1, 2, 4 or 8 bits per pixel with the indices of `image` (which must fit).
inline QByteArray PalettePng(const QImage& image, int bitDepth) {
    using namespace png_fixture;
    QByteArray out("\x89PNG\r\n\x1A\n", 8);
    QByteArray header;
    PutU32(header, static_cast<std::uint32_t>(image.width()));
    PutU32(header, static_cast<std::uint32_t>(image.height()));
    header.append(static_cast<char>(bitDepth)).append('\3').append('\0').append('\0').append('\0');
    PutChunk(out, "IHDR", header);
    QByteArray table;
    for (QRgb c : image.colorTable()) {
        for (int component : {qRed(c), qGreen(c), qBlue(c)}) table.append(static_cast<char>(component));
    }
    PutChunk(out, "PLTE", table);
    QByteArray raw;
    for (int y = 0; y < image.height(); ++y) {
        raw.append('\0');
        int bits = 0, filled = 0;
        for (int x = 0; x < image.width(); ++x) {
            bits = (bits << bitDepth) | image.constScanLine(y)[x];
            filled += bitDepth;
            if (filled == 8) {
                raw.append(static_cast<char>(bits));
                bits = filled = 0;
            }
        }
        if (filled > 0) raw.append(static_cast<char>(bits << (8 - filled)));
    }
    PutChunk(out, "IDAT", Stored(raw));
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace zendrix
