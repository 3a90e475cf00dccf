#include "tools/tool_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace zendrix::tool {

namespace fs = std::filesystem;

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

bool WriteAll(int fd, std::string_view text) {
    return WriteAll(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<std::vector<std::uint8_t>> ReadAll(int fd) {
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 65536> buffer;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return bytes;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
}

void Complain(std::string_view file, std::string_view text) {
    std::string line = "zendrix-pal: ";
    line += file;
    line += ": ";
    line += text;
    line += '\n';
    WriteAll(STDERR_FILENO, line);
}

void Complain(std::string_view file, FileStatus status) {
    // When the save routine reports why a file failed (the reason text of its result), ": "
    // and that reason belong after the message.
    Complain(file, MessageText(status));
}

// Until the project's own trusted save takes bytes, the picture goes through this.
FileStatus SaveBytesReplacing(const fs::path& path, std::span<const std::uint8_t> bytes) {
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return FileStatus::CannotOpenForWriting;
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return FileStatus::CannotOpenForWriting;

    mode_t mode = existing.st_mode & 07777;
    if (!exists) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return FileStatus::Ok;
    ::unlink(temporary.c_str());
    return FileStatus::WriteError;
}

}  // namespace zendrix::tool
