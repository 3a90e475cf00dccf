// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_kinds.h"
#include "tools/machine_commands.h"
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
    "       zendrix-pal map PALETTE IMAGE OUT.png [--dither none|ordered4|ordered8|fs] [--entries A-B] [--machine NAME]\n"
    "       zendrix-pal quantize IMAGE N OUT KIND [--machine NAME]\n"
    "       zendrix-pal snap IN OUT KIND --depth 18|15|12|9\n"
    "       zendrix-pal snap IN OUT KIND --machine NAME\n"
    "       zendrix-pal remap IMAGE PALETTE OUT.png [--machine NAME]\n"
    "       zendrix-pal tiles PALETTE IMAGE OUT.png --machine NAME [--tile WxH] [--dither none|ordered4|ordered8|fs]\n"
    "       zendrix-pal subpalettes IMAGE N OUT KIND --machine NAME [--tile WxH]\n"
    "       zendrix-pal --machines | --help | --version\n"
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
    "  map      load PALETTE the same way, read IMAGE (PNG, GIF or BMP) and write OUT.png\n"
    "           indexed, each pixel its nearest entry in OKLab (among A to B when given),\n"
    "           without dither (none, the default), with a Bayer 4 x 4 or 8 x 8 matrix or\n"
    "           with Floyd-Steinberg error diffusion; fully transparent pixels take the\n"
    "           lowest entry no other pixel uses, made transparent\n"
    "  quantize choose N colours (2 to 256) that represent IMAGE, put them in entries 0\n"
    "           to N - 1 of the grey start palette and save OUT as KIND as convert does\n"
    "  snap     load IN the same way, give every entry the nearest colour of 18, 15, 12\n"
    "           or 9 bits (6, 5, 4 or 3 a component) and save OUT as KIND as convert\n"
    "           does; nodes first, then the ramps are recalculated and snapped too\n"
    "  remap    give each pixel of the indexed PNG, GIF or BMP IMAGE the entry of PALETTE\n"
    "           (loaded as FILE is) nearest in OKLab to the colour it had, and write it as\n"
    "           an indexed PNG with PALETTE's colours as its table\n"
    "  tiles    map IMAGE as the machine shows it: each tile (8 x 8 unless --tile says\n"
    "           WxH, 1 to 64 each way) takes the sub-palette that shows it with the least\n"
    "           OKLab error after the dither, each pixel an entry of it, so that its index\n"
    "           is sub-palette x size + colour; transparent pixels take colour 0\n"
    "  subpalettes\n"
    "           make N sub-palettes (1 to the machine's number) that show IMAGE's tiles,\n"
    "           exactly where its colours fit; sub-palette s goes to entries s x size on,\n"
    "           the rest is the grey start palette's; saved as KIND as convert does\n"
    "  --machines  list the machines NAME names, with their colours and sub-palettes\n"
    "\n"
    "With --machine, snap gives every entry the nearest colour the machine shows (and\n"
    "its backdrop to every colour 0 where it has one); map, remap and tiles use PALETTE\n"
    "snapped so, and give no visible pixel a colour 0 that shows nothing; quantize\n"
    "makes colours the machine shows.\n"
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
    if (command == "--machines") return RunMachines(rest);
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
    if (command == "map") return RunMap(rest);
    if (command == "quantize") return RunQuantize(rest);
    if (command == "snap") return RunSnap(rest);
    if (command == "remap") return RunRemap(rest);
    if (command == "tiles") return RunTiles(rest);
    if (command == "subpalettes") return RunSubPalettes(rest);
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
