// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writes small BMP files for tests field by field, pixel bytes as given, so that any layout,
// compression and damage can be made.

#include <array>
#include <cstdint>
#include <vector>

namespace zendrix::testing_support {

using BmpBytes = std::vector<std::uint8_t>;

struct BmpFile {
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;  // below 0: the top row is stored first
    std::uint16_t bits = 8;
    std::uint32_t compression = 0;
    std::uint32_t used = 0;
    // In the header from offset 40 on when it is long enough, else right after it.
    std::vector<std::uint32_t> masks;
    std::vector<std::array<std::uint8_t, 3>> table;  // red, green, blue
    // Bytes between the table and the pixels, which the offset skips.
    std::uint32_t gap = 0;
    // The pixel data exactly as stored.
    BmpBytes pixels;
};

inline void PutLe(BmpBytes& out, std::uint32_t value, int size) {
    for (int k = 0; k < size; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

inline BmpBytes EncodeBmp(const BmpFile& f) {
    BmpBytes header;
    PutLe(header, f.headerSize, 4);
    if (f.headerSize == 12) {
        PutLe(header, static_cast<std::uint32_t>(f.width), 2);
        PutLe(header, static_cast<std::uint32_t>(f.height), 2);
        PutLe(header, 1, 2);
        PutLe(header, f.bits, 2);
    } else {
        PutLe(header, static_cast<std::uint32_t>(f.width), 4);
        PutLe(header, static_cast<std::uint32_t>(f.height), 4);
        PutLe(header, 1, 2);
        PutLe(header, f.bits, 2);
        for (std::uint32_t v : {f.compression, static_cast<std::uint32_t>(f.pixels.size()), 2835u, 2835u, f.used, 0u}) {
            PutLe(header, v, 4);
        }
        std::size_t mask = 0;
        while (header.size() + 4 <= f.headerSize && mask < f.masks.size()) PutLe(header, f.masks[mask++], 4);
        header.resize(f.headerSize, 0);
        for (; mask < f.masks.size(); ++mask) PutLe(header, f.masks[mask], 4);
    }
    for (const auto& c : f.table) {
        header.insert(header.end(), {c[2], c[1], c[0]});
        if (f.headerSize != 12) header.push_back(0);
    }
    header.resize(header.size() + f.gap, 0xEE);
    const auto offset = static_cast<std::uint32_t>(14 + header.size());
    BmpBytes out = {'B', 'M'};
    PutLe(out, offset + static_cast<std::uint32_t>(f.pixels.size()), 4);
    PutLe(out, 0, 4);
    PutLe(out, offset, 4);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), f.pixels.begin(), f.pixels.end());
    return out;
}

// Rows of indices of `bits` each (1 to 8), packed from a byte's high bits on and padded to 4
// bytes, in the order given.
inline BmpBytes PackedRows(const std::vector<std::vector<std::uint8_t>>& rows, int bits) {
    BmpBytes out;
    for (const auto& row : rows) {
        const std::size_t start = out.size();
        int filled = 0;
        std::uint8_t byte = 0;
        for (std::uint8_t index : row) {
            byte = static_cast<std::uint8_t>(byte | (index << (8 - bits - filled)));
            filled += bits;
            if (filled == 8) {
                out.push_back(byte);
                byte = 0;
                filled = 0;
            }
        }
        if (filled > 0) out.push_back(byte);
        while ((out.size() - start) % 4 != 0) out.push_back(0);
    }
    return out;
}

}  // namespace zendrix::testing_support
