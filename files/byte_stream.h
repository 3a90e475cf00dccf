// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace zendrix {

// Raised by a stream whose read, write or rewind failed, and by a reader for a broken file.
class FileError : public std::runtime_error {
public:
    explicit FileError(const char* what, int error = 0) : std::runtime_error(what), m_error(error) {}
    explicit FileError(const std::string& what, int error = 0) : std::runtime_error(what), m_error(error) {}
    // errno of the system call that failed, 0 when there is none.
    int Error() const { return m_error; }

private:
    int m_error;
};

// The small file interface every reader and writer works on.
class IByteStream {
public:
    virtual ~IByteStream() = default;
    // Reads up to buffer.size() bytes and returns how many came; fewer only at the end.
    virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
    virtual void Write(std::span<const std::uint8_t> bytes) = 0;
    virtual void Rewind() = 0;
    virtual std::uint64_t Size() = 0;
};

}  // namespace zendrix
