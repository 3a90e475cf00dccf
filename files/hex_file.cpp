// SPDX-License-Identifier: GPL-3.0-or-later
// Hex list, text, one colour a line, LF or CR LF line ends:
//
//   "; comment"          skipped, as are empty lines; spaces and tabs around a line are trimmed
//   "ff8000"             RRGGBB, hex digits in either case, optionally after "#"
//   "#80ff8000"          AARRGGBB, the alpha ignored
//
// Written as 256 lines "rrggbb", lower case, LF after each.

#include "files/hex_file.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "files/byte_reading.h"

namespace zendrix {

namespace {

// Some editors start their text files with this byte order mark.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::string_view Trimmed(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

std::optional<unsigned> HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

std::optional<Rgb> ColourLine(std::string_view line) {
    if (line.starts_with('#')) line.remove_prefix(1);
    if (line.size() != 6 && line.size() != 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : line) {
        const auto digit = HexDigit(c);
        if (!digit) return std::nullopt;
        value = (value << 4) | *digit;
    }
    return Rgb{static_cast<std::uint8_t>((value >> 16) & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
               static_cast<std::uint8_t>(value & 0xFF)};
}

// The number of colours, or nothing when a line is neither empty, a comment nor a colour;
// stores the first 256 into `palette` when one is given.
std::optional<std::size_t> ParseHexList(std::string_view text, PaletteEntries* palette) {
    if (text.starts_with(kUtf8Mark)) text.remove_prefix(kUtf8Mark.size());
    std::size_t count = 0;
    const bool parsed = ForEachLine(text, [&](std::string_view line) {
        line = Trimmed(line);
        if (line.empty() || line.starts_with(';')) return true;
        const auto colour = ColourLine(line);
        if (!colour) return false;
        if (palette != nullptr && count < kEntryCount) {
            StoreColour(*palette, count, *colour);
        }
        ++count;
        return true;
    });
    if (!parsed) return std::nullopt;
    return count;
}

}  // namespace

bool IsHexList(std::span<const std::uint8_t> text) {
    const auto count = ParseHexList(AsText(text), nullptr);
    return count && *count > 0;
}

void ReadHex(IByteStream& stream, std::uint64_t size, PaletteEntries& palette) {
    const std::vector<std::uint8_t> text = ReadText(stream, size);
    const auto count = ParseHexList(AsText(text), &palette);
    if (!count || *count == 0) throw FileError("not a hex list");
}

void WriteHex(IByteStream& stream, const PaletteEntries& palette) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::array<std::uint8_t, kEntryCount * 7> text;
    std::uint8_t* at = text.data();
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        for (std::uint8_t component : {palette.m_red[i], palette.m_green[i], palette.m_blue[i]}) {
            *at++ = static_cast<std::uint8_t>(kDigits[component >> 4]);
            *at++ = static_cast<std::uint8_t>(kDigits[component & 0xF]);
        }
        *at++ = '\n';
    }
    stream.Write(text);
}

}  // namespace zendrix
