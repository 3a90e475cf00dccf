// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <stdexcept>
#include <string>

#include "files/file_commands.h"
#include "model/palette.h"

namespace zendrix::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Bad usage: main prints "zendrix-pal: " and the text, then the usage, and exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each command gets the words after its name. Results go to standard output; a failure prints
// a message on standard error and returns kExitFailure.
int RunDump(std::span<const std::string> args);
int RunConvert(std::span<const std::string> args);
int RunBatch(std::span<const std::string> args);
int RunRender(std::span<const std::string> args);
int RunSort(std::span<const std::string> args);
int RunReverse(std::span<const std::string> args);
int RunSwap(std::span<const std::string> args);

// What convert does, for the commands that change a palette between loading and saving.
// A KIND word, or UsageError.
FileKind KindOf(const std::string& name);
// Loads as "Load Palette" does, "-" being standard input; false after saying why.
bool Load(const std::string& input, CPalette& palette);
// Saves as KIND, "-" being standard output (named after `input`); an exit status, after saying
// why on failure.
int Save(const std::string& input, const std::string& output, FileKind kind, const CPalette& palette);

}  // namespace zendrix::tool
