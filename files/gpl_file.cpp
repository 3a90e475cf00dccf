// SPDX-License-Identifier: GPL-3.0-or-later
// GIMP palette, text, LF or CR LF line ends:
//
//   "GIMP Palette"                      the whole first line
//   "Name: " name                       skipped, as are "Columns: " lines,
//   "Columns: 16"                       lines starting with "#" and blank lines
//   "#"
//   "  0 128 255" TAB "Index 0"         R G B, whole numbers 0..255 split by spaces or tabs,
//   ...                                 then, after whitespace, an optional name
//
// Written with 256 colour lines, each number right-aligned in 3 columns, LF after every line.

#include "files/gpl_file.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "files/byte_reading.h"

namespace zendrix {

namespace {

constexpr std::string_view kSignature = "GIMP Palette";

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsSkipped(std::string_view line) {
    return line.empty() || line.starts_with('#') || line.starts_with("Name:") || line.starts_with("Columns:") ||
           std::all_of(line.begin(), line.end(), IsBlank);
}

// A whole number 0..255 at `at`, which moves past its digits; `why` says what is wrong with a
// larger one.
std::optional<std::uint8_t> Component(std::string_view line, std::size_t& at, std::string& why) {
    const std::size_t start = at;
    unsigned value = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        value = std::min(value * 10 + static_cast<unsigned>(line[at] - '0'), 1000u);
        ++at;
    }
    if (at == start) return std::nullopt;
    if (value > 255) {
        constexpr std::size_t kShown = 12;
        const std::string_view digits = line.substr(start, at - start);
        why = std::string(digits.substr(0, kShown)) + (digits.size() > kShown ? "..." : "") + " is more than 255";
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// The colour a line holds, or nothing with `why` saying what is wrong with it.
std::optional<Rgb> ColourLine(std::string_view line, std::string& why) {
    why = "not three whole numbers 0..255";
    std::size_t at = 0;
    std::array<std::uint8_t, 3> rgb{};
    for (std::size_t k = 0; k < rgb.size(); ++k) {
        const std::size_t blanks = at;
        while (at < line.size() && IsBlank(line[at])) ++at;
        if (k > 0 && at == blanks) return std::nullopt;
        const auto value = Component(line, at, why);
        if (!value) return std::nullopt;
        rgb[k] = *value;
    }
    if (at < line.size() && !IsBlank(line[at])) return std::nullopt;
    return Rgb{rgb[0], rgb[1], rgb[2]};
}

void PutRightAligned(std::string& out, unsigned value) {
    char digits[3] = {' ', ' ', ' '};
    for (int k = 2; k >= 0; --k) {
        digits[k] = static_cast<char>('0' + value % 10);
        value /= 10;
        if (value == 0) break;
    }
    out.append(digits, 3);
}

}  // namespace

bool HasGimpSignature(std::span<const std::uint8_t> head) {
    const std::string_view text = AsText(head);
    if (!text.starts_with(kSignature)) return false;
    const std::string_view end = text.substr(kSignature.size());
    return end.empty() || end.starts_with('\n') || end == "\r" || end.starts_with("\r\n");
}

void ReadGpl(IByteStream& stream, std::uint64_t size, PaletteEntries& palette) {
    const std::vector<std::uint8_t> text = ReadText(stream, size);
    std::size_t count = 0;
    std::size_t lineNumber = 0;
    std::string why;
    const bool readable = ForEachLine(AsText(text), [&](std::string_view line) {
        if (++lineNumber == 1 || IsSkipped(line)) return true;
        const auto colour = ColourLine(line, why);
        if (!colour) return false;
        if (count < kEntryCount) StoreColour(palette, count, *colour);
        ++count;
        return true;
    });
    if (!readable) throw FileError("colour line " + std::to_string(lineNumber) + ": " + why);
}

void WriteGpl(IByteStream& stream, const PaletteEntries& palette, std::string_view name) {
    std::string text = "GIMP Palette\nName: ";
    // A line break in the name would end the line early and make the file unreadable.
    std::replace_copy_if(name.begin(), name.end(), std::back_inserter(text),
                         [](char c) { return c == '\n' || c == '\r'; }, ' ');
    text += "\nColumns: 16\n#\n";
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        PutRightAligned(text, palette.m_red[i]);
        text += ' ';
        PutRightAligned(text, palette.m_green[i]);
        text += ' ';
        PutRightAligned(text, palette.m_blue[i]);
        text += "\tIndex ";
        text += std::to_string(i);
        text += '\n';
    }
    stream.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace zendrix
