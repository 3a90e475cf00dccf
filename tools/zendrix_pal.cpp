#include <iostream>
#include <string>
#include <vector>

#include "tools/pal_commands.h"

namespace {

constexpr const char* kUsage =
    "Usage: zendrix-pal dump FILE\n"
    "       zendrix-pal convert IN OUT KIND\n"
    "       zendrix-pal render FILE OUT.png [--cell 25|27]\n"
    "       zendrix-pal --help\n"
    "\n"
    "  dump     load FILE as the editor's \"Load Palette\" does and print 256 lines\n"
    "           \"I R G B F\": index, red, green, blue and node flag\n"
    "  convert  load IN the same way and save OUT as KIND: rgb24, bgr15, jasc or riff\n"
    "  render   load FILE the same way and write the editor's palette picture as PNG\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace zendrix::tool;
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        std::cout << kUsage;
        return kExitOk;
    }
    int status = kExitUsage;
    if (!words.empty()) {
        const std::span<const std::string> rest(words.begin() + 1, words.end());
        if (words[0] == "dump") status = RunDump(rest, std::cout, std::cerr);
        else if (words[0] == "convert") status = RunConvert(rest, std::cout, std::cerr);
        else if (words[0] == "render") status = RunRender(rest, std::cout, std::cerr);
    }
    if (status == kExitUsage) std::cerr << kUsage;
    return status;
}
