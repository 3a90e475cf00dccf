// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tool_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "files/quoted_name.h"
#include "files/safe_save.h"

namespace zendrix::tool {

bool WriteAll(int fd, std::string_view text) {
    // The characters are viewed as bytes and handed to zendrix::WriteAll.
    return zendrix::WriteAll(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool ReadUpTo(int fd, std::vector<std::uint8_t>& bytes, std::size_t limit) {
    std::array<std::uint8_t, 65536> buffer;
    // Reading goes on while `bytes` is at most `limit`, so the vector can end up to one buffer
    // (65536 bytes) past it. For example, with a limit of 10 a single full read stops the loop at
    // 65536, which lets the caller tell that the input was too large.
    while (bytes.size() <= limit) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal is simply retried.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    return true;
}

void Complain(std::string_view file, std::string_view text) {
    std::string line = "zendrix-pal: ";
    line += QuotedName(file);
    line += ": ";
    line += text;
    line += '\n';
    WriteAll(STDERR_FILENO, line);
}

std::string QuotedWord(std::string_view word) {
    const std::string quoted = QuotedName(word);
    // QuotedName leaves a plain word as it is, so that case gets double quotes; any other form is
    // used exactly as QuotedName gives it.
    return quoted == word ? '"' + quoted + '"' : quoted;
}

void SayIfSaveInterrupted(const std::string& file, const std::function<void()>& beforeSaying) {
    if (file == "-") return;
    if (const std::optional<std::filesystem::path> copy = InterruptedSaveCopy(file)) {
        if (beforeSaying) beforeSaying();
        Complain(file, std::string(kInterruptedSave) + "; " + KeptCopyText(*copy));
    }
}

std::optional<FileId> IdOf(const std::filesystem::path& path) {
    struct stat status {};
    // stat follows symbolic links, so a link to an input gives the same id as the input.
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileId{status.st_dev, status.st_ino};
}

bool RefusedAsInput(std::initializer_list<std::string> inputs, const std::string& output) {
    if (output == "-") return false;
    const std::optional<FileId> outputId = IdOf(output);
    // An output that does not exist yet cannot be an input, so there is nothing to refuse.
    if (!outputId) return false;
    for (const std::string& input : inputs) {
        if (input != "-" && IdOf(input) == outputId) {
            Complain(output, kWillNotOverwrite);
            return true;
        }
    }
    return false;
}

void Complain(std::string_view file, const FileResult& result) {
    std::string text(MessageText(result.status));
    // ": reason" is added only when ReasonText has something to say.
    if (const std::string reason = ReasonText(result); !reason.empty()) text += ": " + reason;
    Complain(file, text);
}

}  // namespace zendrix::tool
