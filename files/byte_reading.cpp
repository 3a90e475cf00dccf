// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/byte_reading.h"

#include <algorithm>
#include <array>

namespace zendrix {

void ReadExactly(IByteStream& stream, std::span<std::uint8_t> buffer) {
    if (stream.Read(buffer) != buffer.size()) throw FileError("file ends early");
}

// Skips by reading through a 4096-byte scratch buffer, so it needs nothing from the stream beyond
// Read; a count of 0 reads nothing.
void SkipExactly(IByteStream& stream, std::uint64_t count) {
    std::array<std::uint8_t, 4096> scratch;
    while (count > 0) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count, scratch.size()));
        ReadExactly(stream, std::span(scratch).first(piece));
        count -= piece;
    }
}

std::vector<std::uint8_t> ReadText(IByteStream& stream, std::uint64_t size) {
    if (size > kTextMaxSize) throw FileError("text longer than 1 MiB");
    std::vector<std::uint8_t> text(static_cast<std::size_t>(size));
    // Shrinking to what came gives a shorter text at the stream's end, where ReadExactly would
    // raise an error.
    text.resize(stream.Read(text));
    return text;
}

}  // namespace zendrix
