// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/command_line.h"

#include <vector>

namespace zendrix {

namespace {

constexpr std::string_view kUsageLines =
    "Usage: zendrix [FILE]\n"
    "       zendrix --help | --version\n";

CommandLine Fault(std::string text) {
    return {CommandLine::Action::BadUsage, std::nullopt, std::move(text)};
}

std::string Quoted(std::string_view word) { return "'" + std::string(word) + "'"; }

}  // namespace

const std::string_view kEditorHelp =
    "Usage: zendrix [FILE]\n"
    "       zendrix --help | --version\n"
    "\n"
    "Edit one palette of 256 RGB colours: the colour table of an 8-bit indexed image.\n"
    "FILE, when given, is loaded at start as \"Load Palette\" loads it: a palette of any\n"
    "kind Zendrix reads, or an indexed image, which opens in a preview beside the editor.\n"
    "\n"
    "Options:\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

std::string EditorVersionLine() { return "zendrix " ZENDRIX_VERSION "\n"; }

CommandLine ParseCommandLine(std::span<const std::string_view> args) {
    std::vector<std::string_view> files;
    bool optionsEnded = false;
    for (const std::string_view arg : args) {
        if (!optionsEnded) {
            if (arg == "--") {
                optionsEnded = true;
                continue;
            }
            if (arg == "--help") return {CommandLine::Action::ShowHelp, std::nullopt, {}};
            if (arg == "--version") return {CommandLine::Action::ShowVersion, std::nullopt, {}};
            if (arg.size() > 1 && arg.front() == '-') return Fault("unknown option " + Quoted(arg));
        }
        if (arg == "-") return Fault("a palette cannot be read from standard input ('-'); name a FILE");
        if (arg.empty()) return Fault("the FILE name is empty");
        files.push_back(arg);
    }
    if (files.size() > 1) return Fault("only one FILE can be given, " + Quoted(files[1]) + " is a second");
    CommandLine line;
    if (!files.empty()) line.file = std::filesystem::path(files.front());
    return line;
}

std::optional<int> AnswerWithoutEditor(const CommandLine& line, std::ostream& out, std::ostream& err) {
    switch (line.action) {
        case CommandLine::Action::RunEditor:
            return std::nullopt;
        case CommandLine::Action::ShowHelp:
            out << kEditorHelp;
            return 0;
        case CommandLine::Action::ShowVersion:
            out << EditorVersionLine();
            return 0;
        case CommandLine::Action::BadUsage:
            err << "zendrix: " << line.fault << "\n" << kUsageLines;
            return kExitBadUsage;
    }
    return kExitBadUsage;
}

}  // namespace zendrix
