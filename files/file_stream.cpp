// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace zendrix {

FileResult FileStream::OpenForReading(const std::filesystem::path& path, std::unique_ptr<FileStream>& stream) {
    const auto refused = [](int error) { return FileResult{FileStatus::CannotOpenForReading, error}; };
    // O_NONBLOCK keeps open() from waiting on a FIFO with no writer, O_NOCTTY keeps a terminal
    // from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of child
    // processes.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return refused(errno);
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) return refused(errno);
    // A directory gets EISDIR so that ReasonText gives the system's wording; other non-regular
    // kinds carry NotAFileReason's text as detail, with errno 0.
    if (S_ISDIR(status.st_mode)) return refused(EISDIR);
    if (!S_ISREG(status.st_mode)) return {FileStatus::CannotOpenForReading, 0, std::string(NotAFileReason(status.st_mode))};
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    // Blocking mode is restored once the file is known to be regular, so later reads wait for data
    // instead of failing with EAGAIN.
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return refused(errno);
    stream = std::make_unique<FileStream>(std::move(fd));
    return {};
}

std::size_t FileStream::Read(std::span<std::uint8_t> buffer) {
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t count = ::read(m_fd.Get(), buffer.data() + got, buffer.size() - got);
        // A zero count is end of file, so the result can be shorter than the buffer, and callers
        // tell the end by that.
        if (count == 0) break;
        if (count < 0) {
            if (errno == EINTR) continue;
            throw FileError("read failed", errno);
        }
        got += static_cast<std::size_t>(count);
    }
    return got;
}

void FileStream::Write(std::span<const std::uint8_t> bytes) {
    if (!WriteAll(m_fd.Get(), bytes)) throw FileError("write failed", errno);
}

void FileStream::Rewind() {
    if (::lseek(m_fd.Get(), 0, SEEK_SET) < 0) throw FileError("rewind failed", errno);
}

std::uint64_t FileStream::Size() {
    struct stat status {};
    if (::fstat(m_fd.Get(), &status) != 0) throw FileError("size unknown", errno);
    return static_cast<std::uint64_t>(status.st_size);
}

std::string_view NotAFileReason(mode_t mode) {
    if (S_ISFIFO(mode)) return "it is a pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    return "it is not a file";
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write leaves the rest of the span for the next call.
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return true;
}

FileResult ReadFileContents(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                            std::uint64_t maxSize) {
    std::unique_ptr<FileStream> stream;
    if (FileResult opened = FileStream::OpenForReading(path, stream); opened.status != FileStatus::Ok) {
        return opened;
    }
    // One below size_t's largest, so that limit + 1 below still fits in a size_t.
    constexpr std::uint64_t kLargest = std::numeric_limits<std::size_t>::max() - 1;
    const std::uint64_t limit = std::min(maxSize, kLargest);
    try {
        // The size may change while the file is read: read to its end, one byte past the limit
        // at most, which tells a file that grew too large.
        std::size_t capacity = static_cast<std::size_t>(std::min(stream->Size(), limit)) + 1;
        std::size_t got = 0;
        for (;;) {
            bytes.resize(capacity);
            got += stream->Read(std::span(bytes).subspan(got));
            // Stops when the file ends before the buffer is full, or once a buffer of limit + 1
            // bytes is full. Example: a file reported at 100 bytes with a limit of 1000 gets a
            // 101-byte buffer, and if it has grown to 300 the capacity goes 101, 202, 404, where
            // 300 bytes stop the loop.
            if (got < capacity || capacity > limit) break;
            capacity = static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{capacity} * 2, limit + 1));
        }
        bytes.resize(got);
        // Getting limit + 1 bytes means the file is over the limit; the buffer is emptied so a
        // caller never sees part of a file.
        if (got > limit) {
            bytes.clear();
            return {FileStatus::ReadError, EFBIG};
        }
    } catch (const FileError& failure) {
        bytes.clear();
        return {FileStatus::ReadError, failure.Error()};
    }
    return {};
}

}  // namespace zendrix
