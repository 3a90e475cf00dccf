// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tools/commands.h"
#include "tools/machine_commands.h"
#include "tools/pal_commands.h"
#include "tools/tool_io.h"

#ifndef ZENDRIX_VERSION
#error "ZENDRIX_VERSION comes from the project's version in CMake"
#endif

namespace {

using namespace zendrix::tool;

// Dispatch order: --machines, then --help and --version, then the table of commands; a word
// matching none of them is bad usage.
int Run(const std::vector<std::string>& words) {
    if (words.empty()) throw UsageError("missing command");
    const std::string& command = words[0];
    // Every word after the command, passed on to it.
    const std::span<const std::string> rest(words.begin() + 1, words.end());
    if (command == "--machines") return RunMachines(rest);
    if (command == "--help" || command == "--version") {
        if (!rest.empty()) throw UsageError("too many arguments");
        // The version is joined to the text at compile time by string-literal concatenation.
        const std::string text = command == "--help" ? HelpText() : "zendrix-pal " ZENDRIX_VERSION "\n";
        if (WriteAll(STDOUT_FILENO, text)) return kExitOk;
        Complain(kStandardOutput, {zendrix::FileStatus::WriteError, errno});
        return kExitFailure;
    }
    if (const Command* found = FindCommand(command)) return found->run(rest);
    throw UsageError("unknown command " + QuotedWord(command));
}

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe must show as a failed write, not end the process unannounced.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        // argv[0], the program's own name, is left out.
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        WriteAll(STDERR_FILENO, "zendrix-pal: " + std::string(error.what()) + "\n");
        WriteAll(STDERR_FILENO, HelpText());
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        // Where no command caught it with its file's name: a message and a failure, not an abort.
        WriteAll(STDERR_FILENO, "zendrix-pal: Cannot allocate memory\n");
        return kExitFailure;
    }
}
