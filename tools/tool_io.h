#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_commands.h"
#include "files/file_stream.h"

namespace zendrix::tool {

inline constexpr std::string_view kStandardInput = "standard input";
inline constexpr std::string_view kStandardOutput = "standard output";

using zendrix::WriteAll;
// Writes every byte of `text`; false with errno set on any error (a full disk, a closed pipe).
bool WriteAll(int fd, std::string_view text);
// Everything up to the end; nothing when a read fails.
std::optional<std::vector<std::uint8_t>> ReadAll(int fd);

// "zendrix-pal: FILE: message" on standard error, and ": reason" where the system gave one.
void Complain(std::string_view file, const FileResult& result);
void Complain(std::string_view file, std::string_view text);

}  // namespace zendrix::tool
