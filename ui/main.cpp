// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>
#include <string_view>
#include <vector>

#include "ui/command_line.h"
#include "ui/palette_app.h"

// The arguments are answered before Qt starts, so --help and --version need no display.
// Only the program name reaches Qt: no Qt option on the command line changes the editor.
int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const zendrix::CommandLine line = zendrix::ParseCommandLine(args);
    if (const std::optional<int> status = zendrix::AnswerWithoutEditor(line, std::cout, std::cerr)) {
        return *status;
    }

    static char fallbackName[] = "zendrix";
    char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    zendrix::CPaletteApp app(qtArgc, qtArgv);
    return app.InitInstance(line.file);
}
