// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zendrix::tool {

// One of zendrix-pal's commands: its word, what follows the word on its usage line, its help
// (lines, without the indent --help gives them) and what runs it with the words after its own.
struct Command {
    std::string_view word;
    std::string_view usage;
    std::string_view help;
    int (*run)(std::span<const std::string> args);
};

// Every command, in the order --help lists them.
std::span<const Command> Commands();
// The command of that word, or nullptr.
const Command* FindCommand(std::string_view word);

// --help, and what follows every usage error: each command's usage line, then its help, then
// the KIND words (from the table of kinds), ranges and exit statuses.
std::string HelpText();
// The manual page's synopsis in roff: each usage line, words in bold, what stands for a
// value in italics, lines broken with .br.
std::string ManualSynopsis();

}  // namespace zendrix::tool
