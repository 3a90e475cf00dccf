// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/memory_stream.h"

#include <algorithm>

namespace zendrix {

// Only the bytes and the position are reset; the failure offsets set by FailReadAt and FailWriteAt
// stay in force for the next use.
void MemoryStream::Clear() {
    m_bytes.clear();
    m_position = 0;
}

std::size_t MemoryStream::Read(std::span<std::uint8_t> buffer) {
    // A position at or past the end gives 0 bytes available rather than an unsigned wraparound, so
    // such a read returns 0.
    const std::size_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    const std::size_t count = std::min(buffer.size(), available);
    // The check runs before any byte is copied. From position 10, a 4-byte read with the failure
    // offset at 12 throws and leaves the position at 10. An empty read never throws.
    if (m_failReadAt >= m_position && m_failReadAt < m_position + count) {
        throw FileError("read failed");
    }
    std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position), count, buffer.begin());
    m_position += count;
    return count;
}

void MemoryStream::Write(std::span<const std::uint8_t> bytes) {
    std::size_t count = bytes.size();
    const bool fails = m_failWriteAt >= m_position && m_failWriteAt < m_position + count;
    // Only the bytes before the failure offset are stored. From position 8, a 10-byte write
    // failing at 12 stores 4 bytes, moves to 12, then throws.
    if (fails) count = static_cast<std::size_t>(m_failWriteAt - m_position);
    const std::size_t end = m_position + count;
    // Bytes past the current end extend the vector; bytes inside it are overwritten in place.
    if (end > m_bytes.size()) m_bytes.resize(end);
    std::copy_n(bytes.begin(), count, m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position));
    m_position = end;
    if (fails) throw FileError("write failed");
}

}  // namespace zendrix
