#pragma once

#include <ostream>
#include <span>
#include <string>

namespace zendrix::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;  // main prints the usage text

// Each command gets the words after its name. Results go to `out`; a failure prints the
// editor's own message to `err`, nothing to `out`, and returns kExitFailure.
int RunDump(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunConvert(std::span<const std::string> args, std::ostream& out, std::ostream& err);
int RunRender(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace zendrix::tool
