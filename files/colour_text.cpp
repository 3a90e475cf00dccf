// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/colour_text.h"

#include <array>
#include <cstdint>

namespace zendrix {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

// Only space and tab separate decimal numbers; other white space counts only where Trimmed strips
// it from the ends.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<unsigned> HexDigit(char c) {
    if (IsDigit(c)) return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    // Since a first non-space exists, a last one does too; "  #abc \n" becomes "#abc".
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// Three or six hex digits; three stand for each digit doubled, as in CSS.
std::optional<ColorRef> ParseHex(std::string_view digits) {
    if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
    const std::size_t width = digits.size() / 3;
    std::array<std::uint8_t, 3> components{};
    for (std::size_t k = 0; k < 3; ++k) {
        unsigned value = 0;
        for (std::size_t j = 0; j < width; ++j) {
            const auto digit = HexDigit(digits[k * width + j]);
            if (!digit) return std::nullopt;
            value = value * 16 + *digit;
        }
        // Multiplying by 17 repeats the digit: "f" is 15 × 17 = 255, and "8" is 136, that is 0x88.
        components[k] = static_cast<std::uint8_t>(width == 1 ? value * 17 : value);
    }
    return MakeColorRef(components[0], components[1], components[2]);
}

// "r g b", "r,g,b", "r, g, b": a separator is blanks with at most one comma among them.
std::optional<ColorRef> ParseDecimal(std::string_view text) {
    std::array<std::uint8_t, 3> components{};
    std::size_t at = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        if (k > 0) {
            const std::size_t start = at;
            bool comma = false;
            // Takes blanks and the first comma; a second comma ends the loop, so "10,,20,30" fails
            // on the digit scan that follows.
            while (at < text.size() && (IsBlank(text[at]) || (text[at] == ',' && !comma))) {
                comma = comma || text[at] == ',';
                ++at;
            }
            // Numbers need a separator between them; with digits capped at three, "100200300"
            // reads 100 and then fails here.
            if (at == start) return std::nullopt;
        }
        const std::size_t start = at;
        unsigned value = 0;
        while (at < text.size() && IsDigit(text[at]) && at - start < 3) value = value * 10 + unsigned(text[at++] - '0');
        // A number is one to three digits: "256" is read in full and refused, and "0255" stops
        // after "025" and then fails for lack of a separator.
        if (at == start || value > 255) return std::nullopt;
        components[k] = static_cast<std::uint8_t>(value);
    }
    // Anything after the third number, as in "1 2 3 4", rejects the whole text.
    if (at != text.size()) return std::nullopt;
    return MakeColorRef(components[0], components[1], components[2]);
}

}  // namespace

std::string FormatColourHex(ColorRef colour) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "#";
    for (const std::uint8_t component : {RedOf(colour), GreenOf(colour), BlueOf(colour)}) {
        text += kDigits[component >> 4];
        text += kDigits[component & 0xF];
    }
    return text;
}

std::optional<ColorRef> ParseColourText(std::string_view text) {
    text = Trimmed(text);
    // A leading '#' commits to hex, so "#10 20 30" gives no colour rather than being read as
    // decimal.
    if (!text.empty() && text.front() == '#') return ParseHex(text.substr(1));
    // Six characters without '#' try hex first: "102030" is a hex colour, while "10 2 3" fails as
    // hex and is read as decimal.
    if (text.size() == 6) {
        if (const auto colour = ParseHex(text)) return colour;
    }
    return ParseDecimal(text);
}

}  // namespace zendrix
