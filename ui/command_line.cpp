// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <cassert>
#include <vector>

namespace zendrix {

namespace {

// Printed after the fault line on a bad usage.
constexpr std::string_view kUsageLines =
    "Usage: zendrix [FILE]\n"
    "       zendrix --help | --version\n";

// A fault never carries a FILE, so a bad line never opens the editor.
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

// QCommandLineParser parses; what it found is then taken in the order the words were given, so
// that the first of --help, --version or a fault decides, as GNU programs do.
CommandLine ParseCommandLine(std::span<const std::string_view> args) {
    QCommandLineParser parser;
    // "-platform" is one unknown option, not the letters p, l, a, ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringLiteral("help")), version(QStringLiteral("version"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("the palette or image to load at start"));
    // The parser expects the program's name as the first word, so one is put in front of `args`.
    QStringList words{QStringLiteral("zendrix")};
    for (const std::string_view arg : args) words << QString::fromUtf8(arg.data(), qsizetype(arg.size()));
    // The parser's result is used only to check the split below and to name unknown options; the
    // order of the words is read from `args` itself.
    const bool parsed = parser.parse(words);

    // The words the parser took as options, and those it left as FILEs (kept as given: a name
    // need not be UTF-8).
    std::vector<std::string_view> options;
    std::vector<std::string_view> files;
    bool optionsEnded = false;
    for (const std::string_view arg : args) {
        // Only the first "--" ends the options; a later "--" is taken as a FILE.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            options.push_back(arg);
        } else {
            files.push_back(arg);
        }
    }
    // A successful parse must find as many FILEs as this split does.
    assert(!parsed || qsizetype(files.size()) == parser.positionalArguments().size());
    for (const std::string_view option : options) {
        // The dashes are stripped: "--help=1" gives the name "help=1", which counts as valued, and
        // the option name "help".
        const std::string_view name = option.substr(option.find_first_not_of('-'));
        const bool valued = name.find('=') != std::string_view::npos;
        const QString optionName = QString::fromUtf8(name.substr(0, name.find('=')));
        // The loop returns on its first option, so "--version --help" prints the version and
        // "--bogus --help" is a fault.
        if (parser.unknownOptionNames().contains(optionName)) return Fault("unknown option " + Quoted(option));
        // A known option given a value, as "--version=2", is refused.
        if (valued) return Fault("unexpected value in " + Quoted(option));
        // The parser knows no other options.
        return {help.names().contains(optionName) ? CommandLine::Action::ShowHelp : CommandLine::Action::ShowVersion,
                std::nullopt,
                {}};
    }
    for (const std::string_view file : files) {
        // These checks run before the count, so "a.pal -" reports standard input, not a second
        // FILE.
        if (file == "-") return Fault("a palette cannot be read from standard input ('-'); name a FILE");
        if (file.empty()) return Fault("the FILE name is empty");
    }
    // For "a.pal b.pal c.pal" the fault names 'b.pal'.
    if (files.size() > 1) return Fault("only one FILE can be given, " + Quoted(files[1]) + " is a second");
    CommandLine line;
    // The path is made from the word's bytes as given, not from the parser's UTF-8 copy.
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
    // Reached only for a value outside the enum, which is treated as bad usage.
    return kExitBadUsage;
}

}  // namespace zendrix
