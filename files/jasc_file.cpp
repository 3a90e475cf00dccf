// SPDX-License-Identifier: GPL-3.0-or-later
// "JASC-PAL" text, ASCII, CR LF line breaks, none after the last line:
//
//   "JASC-PAL" CR LF "0100" CR LF "256"          19 bytes
//   CR LF "R G B"                                256 times, decimal, no leading zeros
//
// A text in that layout with any count n from 1 to 256, LF or CR LF line breaks and an
// optional fourth number (alpha) on each colour line is read line by line into entries 0 to
// n - 1, as other programs read it. Any other text goes to the backward scanner, which ignores
// the version and the count: the colour text T starts at byte 20, or right after the third LF
// when that comes earlier (LF-only headers are 18 bytes). T is decoded from its end backward,
// filling entries from 255 down. Within a line the numbers are read as the scanner below reads
// them, quirks included: files in the wild were written against this reading.

#include "files/jasc_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace zendrix {

namespace {

constexpr std::string_view kSignature = "JASC-PAL";
constexpr std::string_view kHeader = "JASC-PAL\r\n0100\r\n256";
constexpr std::size_t kMaxWrittenSize = kHeader.size() + kEntryCount * (2 + 3 * 3 + 2);

std::size_t ColourTextStart(std::span<const std::uint8_t> text) {
    const std::size_t head = std::min(text.size(), kJascHeadSize);
    int lineFeeds = 0;
    for (std::size_t k = 0; k < head; ++k) {
        if (text[k] == '\n' && ++lineFeeds == 3) return k + 1;
    }
    return head;
}

// Positions before t[0] count as non-digits; a units read there ends the decoding.
void DecodeColourText(std::span<const std::uint8_t> t, PaletteEntries& palette) {
    using Pos = std::ptrdiff_t;
    const auto isDigit = [&](Pos p) { return p >= 0 && t[p] >= '0' && t[p] <= '9'; };
    // Up to three digits, read backward; the first byte is taken as the units digit untested.
    // 8-bit arithmetic, so 300 gives 44 and a space as units digit gives 240.
    const auto number = [&](Pos& p, std::uint8_t& value) {
        if (p < 0) return false;
        value = static_cast<std::uint8_t>(t[p] - '0');
        --p;
        if (isDigit(p)) {
            value = static_cast<std::uint8_t>(value + 10 * (t[p] - '0'));
            --p;
            if (isDigit(p)) {
                value = static_cast<std::uint8_t>(value + 100 * (t[p] - '0'));
                --p;
            }
        }
        return true;
    };
    const auto skipSeparator = [&](Pos& p) {
        if (!isDigit(p)) --p;
    };

    Pos p = static_cast<Pos>(t.size()) - 1;
    int e = kEntryCount - 1;
    while (p > 0) {
        while (p >= 0 && !isDigit(p)) --p;
        if (p < 0) return;
        std::uint8_t red = 0, green = 0, blue = 0;
        number(p, blue);
        skipSeparator(p);
        if (!number(p, green)) return;
        skipSeparator(p);
        if (!number(p, red)) return;
        palette.m_red[e] = red;
        palette.m_green[e] = green;
        palette.m_blue[e] = blue;
        palette.m_node[e] = 0;
        if (e == 0) return;  // more than 256 lines: the first ones are not read
        --e;
    }
}

// A whole number 0..255 written with digits only, leading zeros allowed.
std::optional<std::uint8_t> Component(std::string_view word) {
    if (word.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// The words of a line split by runs of spaces, at most `most` of them; nothing for more.
std::optional<std::vector<std::string_view>> Words(std::string_view line, std::size_t most) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string_view::npos) return words;
        if (words.size() == most) return std::nullopt;
        const std::size_t end = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
}

std::optional<int> Count(std::string_view line) {
    const auto words = Words(line, 1);
    if (!words || words->size() != 1 || words->front().size() > 3) return std::nullopt;
    unsigned value = 0;
    for (const char c : words->front()) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > kEntryCount) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<Rgb> LayoutColour(std::string_view line) {
    const auto words = Words(line, 4);
    if (!words || words->size() < 3) return std::nullopt;
    std::array<std::uint8_t, 4> values{};
    for (std::size_t k = 0; k < words->size(); ++k) {
        const auto value = Component((*words)[k]);
        if (!value) return std::nullopt;
        values[k] = *value;
    }
    return Rgb{values[0], values[1], values[2]};
}

std::uint8_t* PutDecimal(std::uint8_t* at, unsigned value) {
    if (value >= 100) *at++ = static_cast<std::uint8_t>('0' + value / 100);
    if (value >= 10) *at++ = static_cast<std::uint8_t>('0' + value / 10 % 10);
    *at++ = static_cast<std::uint8_t>('0' + value % 10);
    return at;
}

}  // namespace

bool HasJascSignature(std::span<const std::uint8_t> head) {
    return head.size() >= kSignature.size() &&
           std::equal(kSignature.begin(), kSignature.end(), head.begin());
}

void ReadJasc(IByteStream& stream, std::span<const std::uint8_t> head, std::uint64_t size,
              PaletteEntries& palette) {
    if (size > kJascMaxSize) throw FileError("text longer than 1 MiB");
    std::vector<std::uint8_t> text(head.begin(), head.end());
    if (size > head.size()) {
        text.resize(static_cast<std::size_t>(size));
        const std::size_t got = stream.Read(std::span(text).subspan(head.size()));
        text.resize(head.size() + got);
    }
    DecodeColourText(std::span(text).subspan(ColourTextStart(text)), palette);
}

bool ReadJascLayout(IByteStream& stream, std::uint64_t size, PaletteEntries& palette) {
    const std::vector<std::uint8_t> text = ReadText(stream, size);
    std::array<Rgb, kEntryCount> colours{};
    int count = 0;
    int lines = 0;
    int read = 0;
    bool inLayout = true;
    ForEachLine(AsText(text), [&](std::string_view line) {
        switch (lines++) {
            case 0: inLayout = line == kSignature; break;
            case 1: inLayout = line == "0100"; break;
            case 2: {
                const auto n = Count(line);
                inLayout = n.has_value();
                count = n.value_or(0);
                break;
            }
            default: {
                const auto colour = LayoutColour(line);
                inLayout = colour.has_value();
                if (inLayout) colours[static_cast<std::size_t>(read++)] = *colour;
            }
        }
        return inLayout && (lines < 3 || read < count);
    });
    if (!inLayout || lines < 3 || read < count) return false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) StoreColour(palette, i, colours[i]);
    return true;
}

void ReadJascText(IByteStream& stream, std::uint64_t size, PaletteEntries& palette) {
    if (ReadJascLayout(stream, size, palette)) return;
    stream.Rewind();
    std::array<std::uint8_t, kJascHeadSize> head{};
    const std::size_t got = stream.Read(head);
    ReadJasc(stream, std::span(head).first(got), size, palette);
}

void WriteJasc(IByteStream& stream, const PaletteEntries& palette) {
    std::array<std::uint8_t, kMaxWrittenSize> bytes;
    std::uint8_t* at = std::copy(kHeader.begin(), kHeader.end(), bytes.data());
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        *at++ = '\r';
        *at++ = '\n';
        at = PutDecimal(at, palette.m_red[i]);
        *at++ = ' ';
        at = PutDecimal(at, palette.m_green[i]);
        *at++ = ' ';
        at = PutDecimal(at, palette.m_blue[i]);
    }
    stream.Write(std::span(bytes.data(), at));
}

}  // namespace zendrix
