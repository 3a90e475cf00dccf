#pragma once

#include <ostream>
#include <span>
#include <string>

#include "files/file_result.h"

namespace zendrix::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;  // main prints the usage text

// Each command gets the words after its name. Results go to `out`; a failure prints
// "zendrix-pal: FILE: MESSAGE" to `err`, with the editor's own message and, where the system
// gave one, ": REASON", and returns kExitFailure.
int ReportFailure(std::ostream& err, const std::string& file, const FileResult& result);

int RunDump(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunConvert(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunRender(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace zendrix::tool
