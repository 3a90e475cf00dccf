#pragma once

#include <span>
#include <stdexcept>
#include <string>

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

}  // namespace zendrix::tool
