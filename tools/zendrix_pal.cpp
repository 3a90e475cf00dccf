// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_kinds.h"
#include "tools/pal_commands.h"
#include "tools/tool_io.h"

#ifndef ZENDRIX_VERSION
#error "ZENDRIX_VERSION comes from the project's version in CMake"
#endif

namespace {

using namespace zendrix::tool;

constexpr std::string_view kUsage =
    "Usage: zendrix-pal dump FILE\n"
    "       zendrix-pal convert IN OUT KIND\n"
    "       zendrix-pal batch KIND OUTDIR FILE...\n"
    "       zendrix-pal render FILE OUT.png [--cell 25|27]\n"
    "       zendrix-pal sort IN OUT KIND --by lightness|hue|saturation [--entries A-B]\n"
    "       zendrix-pal reverse IN OUT KIND [--entries A-B]\n"
    "       zendrix-pal swap IN OUT KIND A-B C-D\n"
    "       zendrix-pal --help | --version\n"
    "\n"
    "  dump     load FILE as the editor's \"Load Palette\" does and print 256 lines\n"
    "           \"I R G B F\": index, red, green, blue and node flag\n"
    "  convert  load IN the same way and save OUT as KIND; IN or OUT \"-\" stands for\n"
    "           standard input or standard output\n"
    "  batch    convert every FILE to KIND into the folder OUTDIR, each named after its\n"
    "           input with the kind's extension; goes on past a failure\n"
    "  render   load FILE the same way and write the editor's palette picture as PNG\n"
    "  sort     load IN the same way, sort the entries A to B (all when not given) by\n"
    "           OKLab lightness, hue or saturation and save OUT as KIND as convert does;\n"
    "           node flags move with their colours, then the ramps are recalculated\n"
    "  reverse  the same, turning the order of the entries A to B round\n"
    "  swap     the same, exchanging the entries A to B with as many from C to D\n"
    "\n";
constexpr std::string_view kAfterKinds =
    "A-B names the entries A to B, 0 to 255; a single number names one entry.\n"
    "Exit status: 0 on success, 1 when a file could not be read or written, 2 on bad usage.\n";

// The KIND words come from the table of kinds.
std::string Usage() {
    return std::string(kUsage) + "KIND is one of " + zendrix::KindWordList() + ".\n" + std::string(kAfterKinds);
}

int Run(const std::vector<std::string>& words) {
    if (words.empty()) throw UsageError("missing command");
    const std::string& command = words[0];
    const std::span<const std::string> rest(words.begin() + 1, words.end());
    if (command == "--help" || command == "--version") {
        if (!rest.empty()) throw UsageError("too many arguments");
        const std::string text = command == "--help" ? Usage() : "zendrix-pal " ZENDRIX_VERSION "\n";
        if (WriteAll(STDOUT_FILENO, text)) return kExitOk;
        Complain(kStandardOutput, {zendrix::FileStatus::WriteError, errno});
        return kExitFailure;
    }
    if (command == "dump") return RunDump(rest);
    if (command == "convert") return RunConvert(rest);
    if (command == "batch") return RunBatch(rest);
    if (command == "render") return RunRender(rest);
    if (command == "sort") return RunSort(rest);
    if (command == "reverse") return RunReverse(rest);
    if (command == "swap") return RunSwap(rest);
    throw UsageError("unknown command " + QuotedWord(command));
}

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe must show as a failed write, not end the process unannounced.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        WriteAll(STDERR_FILENO, "zendrix-pal: " + std::string(error.what()) + "\n");
        WriteAll(STDERR_FILENO, Usage());
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        // Where no command caught it with its file's name: a message and a failure, not an abort.
        WriteAll(STDERR_FILENO, "zendrix-pal: Cannot allocate memory\n");
        return kExitFailure;
    }
}
