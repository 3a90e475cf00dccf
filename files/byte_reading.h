// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "files/byte_stream.h"
#include "model/palette.h"

namespace zendrix {

// Texts longer than this are refused rather than read.
inline constexpr std::uint64_t kTextMaxSize = std::uint64_t{1} << 20;

// Reads buffer.size() bytes; raises FileError when the stream ends first, since a table or a
// chunk that runs past the end makes the file broken.
void ReadExactly(IByteStream& stream, std::span<std::uint8_t> buffer);
// Reads and drops `count` bytes, with the same rule.
void SkipExactly(IByteStream& stream, std::uint64_t count);
// The whole text of `size` bytes from the stream's position (fewer if it ends first); raises
// FileError for a text over kTextMaxSize bytes.
std::vector<std::uint8_t> ReadText(IByteStream& stream, std::uint64_t size);

// The bytes seen as characters, for the text kinds.
inline std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Calls `take` with each line of `text`, without its LF or CR LF; stops early when `take`
// returns false, and then returns false itself.
template <typename Take>
bool ForEachLine(std::string_view text, Take&& take) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!take(line)) return false;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return true;
}

struct Rgb {
    std::uint8_t red, green, blue;
};

// Entry `index` takes the colour as a loaded colour does: its node flag becomes 0.
inline void StoreColour(PaletteEntries& palette, std::size_t index, Rgb colour) {
    palette.m_red[index] = colour.red;
    palette.m_green[index] = colour.green;
    palette.m_blue[index] = colour.blue;
    palette.m_node[index] = 0;
}

constexpr std::uint16_t U16Le(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
constexpr std::uint32_t U32Le(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}
constexpr std::uint16_t U16Be(const std::uint8_t* at) {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}
constexpr std::uint32_t U32Be(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) |
           std::uint32_t{at[3]};
}

}  // namespace zendrix
