// "JASC-PAL" text, ASCII, CR LF line breaks, none after the last line:
//
//   "JASC-PAL" CR LF "0100" CR LF "256"          19 bytes: the count, 256 for a palette
//   CR LF "R G B"                                count times, decimal, no leading zeros
//
// Reading ignores the version and the count: the colour text T starts at byte 20, or right
// after the third LF when that comes earlier (LF-only headers are 18 bytes). T is decoded
// from its end backward, filling entries from 255 down, so a short text fills the highest
// entries. Within a line the numbers are read as the scanner below reads them, quirks
// included: files in the wild were written against this reading.

#include "files/jasc_file.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <string_view>
#include <vector>

namespace zendrix {

namespace {

constexpr std::string_view kSignature = "JASC-PAL";
// Followed by the count.
constexpr std::string_view kHeaderStart = "JASC-PAL\r\n0100\r\n";
constexpr std::size_t kMaxWrittenSize = kHeaderStart.size() + 3 + kEntryCount * (2 + 3 * 3 + 2);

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
    if (size > kJascMaxSize) throw FileError("text too long");
    std::vector<std::uint8_t> text(head.begin(), head.end());
    if (size > head.size()) {
        text.resize(static_cast<std::size_t>(size));
        const std::size_t got = stream.Read(std::span(text).subspan(head.size()));
        text.resize(head.size() + got);
    }
    DecodeColourText(std::span(text).subspan(ColourTextStart(text)), palette);
}

void WriteJasc(IByteStream& stream, const PaletteEntries& palette) {
    std::array<ColorRef, kEntryCount> colours;
    for (int i = 0; i < kEntryCount; ++i) colours[static_cast<std::size_t>(i)] = palette.ColorOf(i);
    WriteJascColours(stream, colours);
}

void WriteJascColours(IByteStream& stream, std::span<const ColorRef> colours) {
    assert(!colours.empty() && colours.size() <= kEntryCount);
    std::array<std::uint8_t, kMaxWrittenSize> bytes;
    std::uint8_t* at = std::copy(kHeaderStart.begin(), kHeaderStart.end(), bytes.data());
    at = PutDecimal(at, static_cast<unsigned>(colours.size()));
    for (const ColorRef colour : colours) {
        *at++ = '\r';
        *at++ = '\n';
        at = PutDecimal(at, RedOf(colour));
        *at++ = ' ';
        at = PutDecimal(at, GreenOf(colour));
        *at++ = ' ';
        at = PutDecimal(at, BlueOf(colour));
    }
    stream.Write(std::span(bytes.data(), at));
}

}  // namespace zendrix
