#include "files/file_stream.h"

#include <system_error>

namespace zendrix {

std::unique_ptr<FileStream> FileStream::OpenForReading(const std::filesystem::path& path) {
    // Checked before opening: opening a pipe would block, and a folder or device is no palette.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return nullptr;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    return std::unique_ptr<FileStream>(new FileStream(file));
}

std::unique_ptr<FileStream> FileStream::CreateNew(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (file == nullptr) return nullptr;
    return std::unique_ptr<FileStream>(new FileStream(file));
}

FileStream::~FileStream() {
    if (m_file != nullptr) std::fclose(m_file);
}

std::size_t FileStream::Read(std::span<std::uint8_t> buffer) {
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), m_file);
    if (count < buffer.size() && std::ferror(m_file)) throw FileError("read failed");
    return count;
}

void FileStream::Write(std::span<const std::uint8_t> bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
        throw FileError("write failed");
    }
}

void FileStream::Rewind() {
    if (std::fseek(m_file, 0, SEEK_SET) != 0) throw FileError("rewind failed");
    std::clearerr(m_file);
}

std::uint64_t FileStream::Size() {
    const long here = std::ftell(m_file);
    if (here < 0 || std::fseek(m_file, 0, SEEK_END) != 0) throw FileError("size unknown");
    const long end = std::ftell(m_file);
    if (end < 0 || std::fseek(m_file, here, SEEK_SET) != 0) throw FileError("size unknown");
    return static_cast<std::uint64_t>(end);
}

void FileStream::Close() {
    if (m_file == nullptr) return;
    std::FILE* file = m_file;
    m_file = nullptr;
    const bool flushed = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!flushed || !closed) throw FileError("write failed");
}

}  // namespace zendrix
