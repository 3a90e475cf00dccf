// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace zendrix {

// What the editor's arguments ask for. Parsing (QCommandLineParser) needs no display and no
// application object, so it runs before the application starts.
struct CommandLine {
    enum class Action { RunEditor, ShowHelp, ShowVersion, BadUsage };

    Action action = Action::RunEditor;
    std::optional<std::filesystem::path> file;  // with RunEditor: the palette or image to load at start
    std::string fault;                          // with BadUsage: what was wrong, one line
};

inline constexpr int kExitBadUsage = 2;

extern const std::string_view kEditorHelp;
std::string EditorVersionLine();

// `args` are the words after the program's name. Options are taken in order, wherever they
// stand, as GNU programs do: the first of --help, --version or an unknown option decides;
// "--" ends the options. A lone "-" (standard input) is refused: the editor loads from files.
CommandLine ParseCommandLine(std::span<const std::string_view> args);

// Prints what `line` asks for and returns the exit status; none when the editor is to start.
std::optional<int> AnswerWithoutEditor(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace zendrix
