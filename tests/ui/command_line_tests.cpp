// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"
#include "ui/command_line.h"

namespace zendrix {
namespace {

using Action = CommandLine::Action;

// One parse row: the arguments after the program name, the expected action and file, and for bad
// usage a piece of text the fault line must contain.
struct ParseCase {
    const char* name;
    std::vector<std::string_view> args;
    Action action;
    std::optional<std::string> file;
    std::string faultHas;  // with BadUsage: a part of the fault's line
};

TEST(CommandLineTest, ParsesArgumentsInOrder) {
    const ParseCase cases[] = {
        {"no arguments", {}, Action::RunEditor, std::nullopt, ""},
        {"one file", {"sunset.pal"}, Action::RunEditor, "sunset.pal", ""},
        {"file with spaces", {"my palettes/a b.pal"}, Action::RunEditor, "my palettes/a b.pal", ""},
        {"file name that is not UTF-8, kept as given", {"caf\xE9.pal"}, Action::RunEditor, "caf\xE9.pal", ""},
        {"help", {"--help"}, Action::ShowHelp, std::nullopt, ""},
        {"version", {"--version"}, Action::ShowVersion, std::nullopt, ""},
        {"help after a file", {"a.pal", "--help"}, Action::ShowHelp, std::nullopt, ""},
        {"help wins over a second file", {"a.pal", "b.pal", "--help"}, Action::ShowHelp, std::nullopt, ""},
        {"first of version and help", {"--version", "--help"}, Action::ShowVersion, std::nullopt, ""},
        {"unknown long option", {"--bogus"}, Action::BadUsage, std::nullopt, "unknown option '--bogus'"},
        {"short option", {"-h"}, Action::BadUsage, std::nullopt, "unknown option '-h'"},
        {"option with a value", {"--help=all"}, Action::BadUsage, std::nullopt, "'--help=all'"},
        {"version with a value", {"--version=2"}, Action::BadUsage, std::nullopt, "unexpected value in '--version=2'"},
        {"Qt's own option", {"-platform", "xcb"}, Action::BadUsage, std::nullopt, "'-platform'"},
        {"unknown option before help", {"-x", "--help"}, Action::BadUsage, std::nullopt, "'-x'"},
        {"unknown option after a file", {"a.pal", "--bogus"}, Action::BadUsage, std::nullopt, "'--bogus'"},
        {"second file", {"a.pal", "b.pal"}, Action::BadUsage, std::nullopt, "'b.pal' is a second"},
        {"standard input", {"-"}, Action::BadUsage, std::nullopt, "standard input"},
        {"empty name", {""}, Action::BadUsage, std::nullopt, "empty"},
        {"option-like file after --", {"--", "--help"}, Action::RunEditor, "--help", ""},
        {"dash file after --", {"--", "-dark.pal"}, Action::RunEditor, "-dark.pal", ""},
        {"file before --", {"a.pal", "--"}, Action::RunEditor, "a.pal", ""},
        {"second -- is a file", {"--", "--"}, Action::RunEditor, "--", ""},
        {"two files after --", {"--", "a.pal", "b.pal"}, Action::BadUsage, std::nullopt, "'b.pal'"},
        {"standard input after --", {"--", "-"}, Action::BadUsage, std::nullopt, "standard input"},
    };
    // Rows are independent; each is parsed on its own from a fresh argument list.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action);
        // The expected name is turned into a path so it compares against the parsed file; no file
        // is expected as nullopt on both sides.
        EXPECT_EQ(line.file, c.file ? std::optional<std::filesystem::path>(*c.file) : std::nullopt);
        if (c.action == Action::BadUsage) {
            // A fault must contain the expected piece of text and stay on one line, with no
            // newline in it.
            EXPECT_NE(line.fault.find(c.faultHas), std::string::npos) << line.fault;
            EXPECT_EQ(line.fault.find('\n'), std::string::npos) << line.fault;
        } else {
            // Any action other than bad usage carries an empty fault.
            EXPECT_EQ(line.fault, "");
        }
    }
}

// For a line that runs the editor, AnswerWithoutEditor returns nullopt and writes nothing to
// either stream, so start-up goes on to the editor.
TEST(CommandLineTest, OnlyTheEditorRunPrintsNothingAndGoesOn) {
    std::ostringstream out, err;
    EXPECT_EQ(AnswerWithoutEditor(ParseCommandLine(std::vector<std::string_view>{"a.pal"}), out, err),
              std::nullopt);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
}

// The real program, started with no display at all: what it prints and its exit status show
// that these answers come before Qt would need one.
struct ProgramCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;      // exactly
    std::string errHas;   // a part of standard error; "" for none at all
};

// Standard output for --help must match this text exactly, byte for byte.
constexpr const char* kHelp =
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

// The first two lines of the help; bad-usage runs print them on standard error after the fault.
constexpr const char* kUsage =
    "Usage: zendrix [FILE]\n"
    "       zendrix --help | --version\n";

TEST(EditorProgramTest, AnswersWithoutADisplay) {
    // Help and version exit with 0 and print only to standard output. Bad usage exits with 2,
    // prints nothing there, and puts its fault and the usage on standard error.
    const ProgramCase cases[] = {
        {"help", {"--help"}, 0, kHelp, ""},
        {"version", {"--version"}, 0, "zendrix " ZENDRIX_PROJECT_VERSION "\n", ""},
        {"unknown option", {"--bogus"}, 2, "", std::string("zendrix: unknown option '--bogus'\n") + kUsage},
        {"two files", {"a.pal", "b.pal"}, 2, "", kUsage},
    };
    testing_support::TempFolder scratch("zendrix-args");
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        // env -u removes each display variable before starting the program, so any attempt to open
        // a display would fail and the exact output would not match.
        std::vector<std::string> args = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                         ZENDRIX_EXE};
        // The case's own arguments follow the executable, so the program sees them as its
        // arguments.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const testing_support::ToolRun run = testing_support::RunProgram("env", args, scratch.Path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        // An empty expected piece means standard error must be entirely empty, not just free of
        // some text.
        if (c.errHas.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
        }
    }
}

}  // namespace
}  // namespace zendrix
