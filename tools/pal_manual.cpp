// SPDX-License-Identifier: GPL-3.0-or-later
// Writes zendrix-pal's manual page at build time: the page as configured, with its synopsis
// taken from the table of commands, so that the page and --help cannot drift apart.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/commands.h"

namespace {

constexpr std::string_view kMarker = ".\\\" The synopsis comes from zendrix-pal's table of commands.";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zendrix_pal_manual IN OUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::ostringstream page;
    bool replaced = false;
    for (std::string line; std::getline(in, line);) {
        if (line == kMarker) {
            page << zendrix::tool::ManualSynopsis();
            replaced = true;
        } else {
            page << line << '\n';
        }
    }
    if (!in.eof() || !replaced) {
        std::cerr << "zendrix_pal_manual: " << argv[1] << (replaced ? ": cannot be read\n" : ": no synopsis marker\n");
        return 1;
    }
    std::ofstream out(argv[2]);
    out << page.str();
    out.close();
    if (!out) {
        std::cerr << "zendrix_pal_manual: " << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
