// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "files/byte_stream.h"

namespace zendrix {

// A stream over bytes in memory. It can be told to fail when a read or a write reaches a
// given offset, to stand in for a disk that gives out part-way.
class MemoryStream final : public IByteStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    // A read that would deliver the byte at `offset` raises FileError instead.
    void FailReadAt(std::uint64_t offset) { m_failReadAt = offset; }
    // A write that reaches `offset` stores the bytes before it and then raises FileError.
    void FailWriteAt(std::uint64_t offset) { m_failWriteAt = offset; }

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    // Empties the stream for reuse, keeping its storage and its failure points.
    void Clear();

    std::size_t Read(std::span<std::uint8_t> buffer) override;
    void Write(std::span<const std::uint8_t> bytes) override;
    void Rewind() override { m_position = 0; }
    std::uint64_t Size() override { return m_bytes.size(); }

private:
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    std::uint64_t m_failReadAt = kNever;
    std::uint64_t m_failWriteAt = kNever;
};

}  // namespace zendrix
