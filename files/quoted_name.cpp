// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/quoted_name.h"

#include <cstdint>

namespace zendrix {

namespace {

// The length of the UTF-8 sequence of a printable character at the start of `text`, or 0 when
// the first byte is a control character or starts no valid sequence.
std::size_t PrintableLength(std::string_view text) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    // Callers pass only non-empty text, so byte(0) is always in range.
    const std::uint8_t lead = byte(0);
    if (lead < 0x20 || lead == 0x7F) return 0;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t code = 0;
    // 0xC0 and 0xC1 could only begin overlong two-byte forms, and 0x80 to 0xBF or 0xF5 and up
    // begin no sequence, so all of these fall to the final branch and count as unprintable.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the name is unprintable, so its lead byte gets escaped.
    if (text.size() < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(k) & 0x3F);
    }
    // Two-byte overlongs are already ruled out by the lead range; three- and four-byte ones are
    // caught here, with surrogates and code points above 0x10FFFF.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool invalid = overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
    // C2 80 to C2 9F encode the C1 controls, which are escaped like the C0 ones.
    const bool c1Control = code >= 0x80 && code <= 0x9F;
    return invalid || c1Control ? 0 : length;
}

void AppendEscaped(std::string& out, std::uint8_t c) {
    switch (c) {
        case '\a': out += "\\a"; return;
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\v': out += "\\v"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
    }
    out += '\\';
    // Three octal digits: ESC, 0x1B = 27, gives 0, 3, 3, so "\033".
    out += static_cast<char>('0' + (c >> 6));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

// Printable text in single quotes; a quote inside it as \' between the quoted pieces.
void AppendQuoted(std::string& out, std::string_view text) {
    for (;;) {
        const std::size_t quote = text.find('\'');
        const std::string_view piece = text.substr(0, quote);
        // Empty pieces are dropped, so "it's" becomes 'it'\''s' and a leading quote gives \' with
        // no '' before it.
        if (!piece.empty()) out.append("'").append(piece).append("'");
        if (quote == std::string_view::npos) return;
        out += "\\'";
        text.remove_prefix(quote + 1);
    }
}

}  // namespace

std::string QuotedName(std::string_view name) {
    std::size_t at = 0;
    // A first pass over the whole name: when every character is printable the name is returned
    // untouched.
    while (at < name.size()) {
        const std::size_t length = PrintableLength(name.substr(at));
        if (length == 0) break;
        at += length;
    }
    if (at == name.size()) return std::string(name);

    std::string out;
    at = 0;
    while (at < name.size()) {
        std::size_t end = at;
        for (std::size_t length; end < name.size() && (length = PrintableLength(name.substr(end))) != 0;) end += length;
        AppendQuoted(out, name.substr(at, end - at));
        if (end == name.size()) break;
        out += "$'";
        // PrintableLength rejects at the lead byte, so a broken multi-byte sequence is escaped one
        // byte at a time, its continuation bytes included.
        while (end < name.size() && PrintableLength(name.substr(end)) == 0) {
            AppendEscaped(out, static_cast<std::uint8_t>(name[end]));
            ++end;
        }
        out += '\'';
        at = end;
    }
    return out;
}

}  // namespace zendrix
