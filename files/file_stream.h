#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

#include "files/byte_stream.h"

namespace zendrix {

// A stream over a file on disk.
class FileStream final : public IByteStream {
public:
    // Opens an existing regular file for reading; nullptr when the path is anything else (a
    // folder, a device, a pipe) or cannot be opened.
    static std::unique_ptr<FileStream> OpenForReading(const std::filesystem::path& path);
    // Creates a new file for writing; nullptr when the file already exists or cannot be created.
    static std::unique_ptr<FileStream> CreateNew(const std::filesystem::path& path);

    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::size_t Read(std::span<std::uint8_t> buffer) override;
    void Write(std::span<const std::uint8_t> bytes) override;
    void Rewind() override;
    std::uint64_t Size() override;

    // Flushes and closes; raises FileError when the data could not all reach the file.
    void Close();

private:
    explicit FileStream(std::FILE* file) : m_file(file) {}

    std::FILE* m_file;
};

}  // namespace zendrix
