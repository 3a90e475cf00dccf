#include "tools/tool_io.h"

#include <unistd.h>

#include <array>
#include <cerrno>

namespace zendrix::tool {

bool WriteAll(int fd, std::string_view text) {
    return zendrix::WriteAll(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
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

void Complain(std::string_view file, const FileResult& result) {
    std::string text(MessageText(result.status));
    if (const std::string reason = ReasonText(result); !reason.empty()) text += ": " + reason;
    Complain(file, text);
}

}  // namespace zendrix::tool
