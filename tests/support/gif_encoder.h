// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writes small GIF files for tests: a real LZW encoder (the table grows to 12 bits and is
// cleared when full), and the pieces to build broken files from.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zendrix::testing_support {

using GifBytes = std::vector<std::uint8_t>;
using GifColour = std::array<std::uint8_t, 3>;

struct GifPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;   // row by row, top first
    std::vector<GifColour> globalTable;  // 2, 4, ... 256 colours, or none
    std::vector<GifColour> localTable;
    int transparent = -1;
    bool interlaced = false;
    int minCodeSize = 8;
    // Where the image sits on a screen of this size; 0 means the image's own size.
    int left = 0;
    int top = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    std::uint8_t background = 0;
    bool commentBeforeImage = false;
    // Whole extension blocks (0x21, label, sub-blocks, 0) put right before the image.
    std::vector<GifBytes> extensions;
};

inline void PutU16(GifBytes& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Bits 0-2 of a table's flags: its size as 2^(N+1).
inline std::uint8_t TableSizeBits(std::size_t count) {
    std::uint8_t bits = 0;
    while ((std::size_t{2} << bits) < count) ++bits;
    return bits;
}

inline void PutTable(GifBytes& out, const std::vector<GifColour>& table) {
    for (const GifColour& c : table) out.insert(out.end(), c.begin(), c.end());
}

// Packs codes least significant bit first, each of the width given beside it.
struct CodePacker {
    GifBytes bytes;
    std::uint32_t bits = 0;
    int count = 0;
    void Put(int code, int width) {
        bits |= static_cast<std::uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    GifBytes Finish() {
        if (count > 0) bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        count = 0;
        bits = 0;
        return bytes;
    }
};

inline GifBytes LzwEncode(const std::vector<std::uint8_t>& indices, int minCodeSize) {
    const int clear = 1 << minCodeSize;
    CodePacker packer;
    std::unordered_map<std::uint32_t, int> table;
    int width = minCodeSize + 1;
    int next = clear + 2;
    packer.Put(clear, width);
    if (indices.empty()) {
        packer.Put(clear + 1, width);
        return packer.Finish();
    }
    int prefix = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | indices[i];
        if (const auto found = table.find(key); found != table.end()) {
            prefix = found->second;
            continue;
        }
        packer.Put(prefix, width);
        // The decoder defines each entry one code later than the encoder, so it widens one
        // code later too.
        table.emplace(key, next++);
        if (next > (1 << width) && width < 12) ++width;
        if (next == 4096) {
            packer.Put(clear, width);
            table.clear();
            width = minCodeSize + 1;
            next = clear + 2;
        }
        prefix = indices[i];
    }
    packer.Put(prefix, width);
    packer.Put(clear + 1, width);
    return packer.Finish();
}

// The file up to the image's code size byte.
inline GifBytes GifHead(const GifPicture& p) {
    GifBytes out = {'G', 'I', 'F', '8', '9', 'a'};
    PutU16(out, p.screenWidth != 0 ? p.screenWidth : p.width);
    PutU16(out, p.screenHeight != 0 ? p.screenHeight : p.height);
    out.push_back(p.globalTable.empty() ? 0 : static_cast<std::uint8_t>(0x80 | TableSizeBits(p.globalTable.size())));
    out.push_back(p.background);
    out.push_back(0);
    PutTable(out, p.globalTable);
    if (p.commentBeforeImage) {
        const GifBytes comment = {0x21, 0xFE, 3, 'h', 'i', '!', 2, 'o', 'k', 0};
        out.insert(out.end(), comment.begin(), comment.end());
    }
    if (p.transparent >= 0) {
        const GifBytes control = {0x21, 0xF9, 4, 0x01, 0, 0, static_cast<std::uint8_t>(p.transparent), 0};
        out.insert(out.end(), control.begin(), control.end());
    }
    for (const GifBytes& extension : p.extensions) out.insert(out.end(), extension.begin(), extension.end());
    out.push_back(0x2C);
    PutU16(out, p.left);
    PutU16(out, p.top);
    PutU16(out, p.width);
    PutU16(out, p.height);
    std::uint8_t flags = p.interlaced ? 0x40 : 0;
    if (!p.localTable.empty()) flags |= static_cast<std::uint8_t>(0x80 | TableSizeBits(p.localTable.size()));
    out.push_back(flags);
    PutTable(out, p.localTable);
    out.push_back(static_cast<std::uint8_t>(p.minCodeSize));
    return out;
}

// Code bytes cut into sub-blocks of at most 255, the terminator, and the end of the file.
inline void PutImageData(GifBytes& out, const GifBytes& codes) {
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        const std::size_t size = std::min<std::size_t>(255, codes.size() - at);
        out.push_back(static_cast<std::uint8_t>(size));
        out.insert(out.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                   codes.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    out.push_back(0);
    out.push_back(0x3B);
}

// The indices as the file stores them: rows in interlace order when the picture says so.
inline std::vector<std::uint8_t> StoredOrder(const GifPicture& p) {
    if (!p.interlaced) return p.indices;
    std::vector<std::uint8_t> stored;
    const int passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    for (const auto& pass : passes) {
        for (int y = pass[0]; y < p.height; y += pass[1]) {
            const auto row = p.indices.begin() + static_cast<std::ptrdiff_t>(y) * p.width;
            stored.insert(stored.end(), row, row + p.width);
        }
    }
    return stored;
}

inline GifBytes EncodeGif(const GifPicture& p) {
    GifBytes out = GifHead(p);
    PutImageData(out, LzwEncode(StoredOrder(p), p.minCodeSize));
    return out;
}

// A table of `count` colours, all different.
inline std::vector<GifColour> DistinctTable(int count) {
    std::vector<GifColour> table;
    for (int i = 0; i < count; ++i) {
        table.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>((i * 53) & 0xFF)});
    }
    return table;
}

// Indices that keep an LZW table busy: a fixed pseudo-random sequence below `colours`.
inline std::vector<std::uint8_t> NoisyIndices(int count, int colours) {
    std::vector<std::uint8_t> indices;
    std::uint32_t state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        indices.push_back(static_cast<std::uint8_t>((state >> 16) % static_cast<std::uint32_t>(colours)));
    }
    return indices;
}

}  // namespace zendrix::testing_support
