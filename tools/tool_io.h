// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/file_commands.h"
#include "files/file_stream.h"

namespace zendrix::tool {

inline constexpr std::string_view kStandardInput = "standard input";
inline constexpr std::string_view kStandardOutput = "standard output";
// What map, quantize and remap say of an IMAGE that is no image.
inline constexpr std::string_view kNotAnImage = "Unknown image file format (zendrix-pal reads PNG, GIF and BMP)";

using zendrix::WriteAll;
// Writes every byte of `text`; false with errno set on any error (a full disk, a closed pipe).
bool WriteAll(int fd, std::string_view text);
// Appends what `fd` gives until its end, or until `bytes` holds more than `limit` bytes; false
// with errno set when a read fails.
bool ReadUpTo(int fd, std::vector<std::uint8_t>& bytes, std::size_t limit);

// "zendrix-pal: FILE: message" on standard error, and ": reason" where the system gave one. FILE
// is printed as QuotedName prints it; a name inside `text` must be quoted by the caller.
void Complain(std::string_view file, const FileResult& result);
void Complain(std::string_view file, std::string_view text);
// Before a load of `file` ("-" is none): that a save of it was interrupted and where the bytes it
// had before are kept, after `beforeSaying` where there is something to say. The load goes on.
void SayIfSaveInterrupted(const std::string& file, const std::function<void()>& beforeSaying = {});

// A file, whatever its name: device and inode.
using FileId = std::pair<dev_t, ino_t>;
std::optional<FileId> IdOf(const std::filesystem::path& path);
// What batch, map, quantize and remap say of an output that is one of their inputs.
inline constexpr std::string_view kWillNotOverwrite = "will not overwrite an input";
// True, after saying so, when `output` is one of `inputs`: the same file under any name, a hard
// link included. "-" is neither.
bool RefusedAsInput(std::initializer_list<std::string> inputs, const std::string& output);

// A word from the command line inside a message: "word" in double quotes, or as QuotedName
// shows it when it holds control characters.
std::string QuotedWord(std::string_view word);

}  // namespace zendrix::tool
