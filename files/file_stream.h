// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "files/byte_stream.h"
#include "files/file_result.h"
#include "files/unique_fd.h"

namespace zendrix {

// A stream over an open file descriptor; failures raise FileError with the system's errno.
class FileStream final : public IByteStream {
public:
    explicit FileStream(UniqueFd fd) : m_fd(std::move(fd)) {}

    // Opens a regular file for reading. The path is opened first and the open file checked
    // afterwards, without blocking, so that a pipe or device put in the file's place can
    // neither stall nor mislead the load. A final symbolic link is followed: palettes are
    // opened through links. Anything but a regular file is CannotOpenForReading.
    static FileResult OpenForReading(const std::filesystem::path& path, std::unique_ptr<FileStream>& stream);

    std::size_t Read(std::span<std::uint8_t> buffer) override;
    void Write(std::span<const std::uint8_t> bytes) override;
    void Rewind() override;
    // The size of the open file now.
    std::uint64_t Size() override;

private:
    UniqueFd m_fd;
};

// Writes every byte, going on after short writes and interruptions; false with errno set
// when the system refuses.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes);

// Why a name that is no folder and no regular file can't be read or saved as a file: "it is a
// pipe, not a file", ...
std::string_view NotAFileReason(mode_t mode);

// Reads a whole regular file, opened as OpenForReading opens it. A file of more than
// `maxSize` bytes is refused as ReadError with EFBIG ("File too large").
FileResult ReadFileContents(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                            std::uint64_t maxSize);

}  // namespace zendrix
