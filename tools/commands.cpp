// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/commands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include "files/file_kinds.h"
#include "tools/machine_commands.h"
#include "tools/pal_commands.h"

namespace zendrix::tool {

namespace {

// The table's order is the order of --help, of the manual synopsis and of FindCommand's search. A
// usage string may hold several lines separated by '\n', as snap's does, and each line is printed
// with the program and the command word. Help text is split on '\n' as well.
constexpr std::array kCommands = {
    Command{"dump", "FILE",
            "load FILE as the editor's \"Load Palette\" does and print 256 lines\n"
            "\"I R G B F\": index, red, green, blue and node flag",
            RunDump},
    Command{"convert", "IN OUT KIND",
            "load IN the same way and save OUT as KIND; IN or OUT \"-\" stands for\n"
            "standard input or standard output",
            RunConvert},
    Command{"batch", "KIND OUTDIR FILE...",
            "convert every FILE to KIND into the folder OUTDIR, each named after its\n"
            "input with the kind's extension; goes on past a failure",
            RunBatch},
    Command{"render", "FILE OUT.png [--cell 25|27]",
            "load FILE the same way and write the editor's palette picture as PNG", RunRender},
    Command{"sort", "IN OUT KIND --by lightness|hue|saturation [--entries A-B]",
            "load IN the same way, sort the entries A to B (all when not given) by\n"
            "OKLab lightness, hue or saturation and save OUT as KIND as convert does;\n"
            "node flags move with their colours, then the ramps are recalculated",
            RunSort},
    Command{"reverse", "IN OUT KIND [--entries A-B]", "the same, turning the order of the entries A to B round",
            RunReverse},
    Command{"swap", "IN OUT KIND A-B C-D", "the same, exchanging the entries A to B with as many from C to D",
            RunSwap},
    Command{"map", "PALETTE IMAGE OUT.png [--dither none|ordered4|ordered8|fs] [--entries A-B] [--machine NAME]",
            "load PALETTE the same way, read IMAGE (PNG, GIF or BMP) and write OUT.png\n"
            "indexed, each pixel its nearest entry in OKLab (among A to B when given),\n"
            "without dither (none, the default), with a Bayer 4 x 4 or 8 x 8 matrix or\n"
            "with Floyd-Steinberg error diffusion; fully transparent pixels take the\n"
            "lowest entry no other pixel uses, made transparent",
            RunMap},
    Command{"quantize", "IMAGE N OUT KIND [--machine NAME]",
            "choose N colours (2 to 256) that represent IMAGE, put them in entries 0\n"
            "to N - 1 of the grey start palette and save OUT as KIND as convert does",
            RunQuantize},
    Command{"snap", "IN OUT KIND --depth 18|15|12|9\nIN OUT KIND --machine NAME",
            "load IN the same way, give every entry the nearest colour of 18, 15, 12\n"
            "or 9 bits (6, 5, 4 or 3 a component) and save OUT as KIND as convert\n"
            "does; nodes first, then the ramps are recalculated and snapped too",
            RunSnap},
    Command{"remap", "IMAGE PALETTE OUT.png [--machine NAME]",
            "give each pixel of the indexed PNG, GIF or BMP IMAGE the entry of PALETTE\n"
            "(loaded as FILE is) nearest in OKLab to the colour it had, and write it as\n"
            "an indexed PNG with PALETTE's colours as its table",
            RunRemap},
    Command{"tiles", "PALETTE IMAGE OUT.png --machine NAME [--tile WxH] [--dither none|ordered4|ordered8|fs]",
            "map IMAGE as the machine shows it: each tile (8 x 8 unless --tile says\n"
            "WxH, 1 to 64 each way) takes the sub-palette that shows it with the least\n"
            "OKLab error after the dither, each pixel an entry of it, so that its index\n"
            "is sub-palette x size + colour; transparent pixels take colour 0",
            RunTiles},
    Command{"subpalettes", "IMAGE N OUT KIND --machine NAME [--tile WxH]",
            "make N sub-palettes (1 to the machine's number) that show IMAGE's tiles,\n"
            "exactly where its colours fit; sub-palette s goes to entries s x size on,\n"
            "the rest is the grey start palette's; saved as KIND as convert does",
            RunSubPalettes},
};

// The program's name is used both in the plain help and, escaped, in the roff synopsis.
constexpr std::string_view kProgram = "zendrix-pal";
// This is printed as the last usage line of both --help and the synopsis, with no command word.
constexpr std::string_view kHelpAndVersion = "--machines | --help | --version";
constexpr std::string_view kMachinesHelp = "  --machines  list the machines NAME names, with their colours and sub-palettes\n";
constexpr std::string_view kWithMachine =
    "With --machine, snap gives every entry the nearest colour the machine shows (and\n"
    "its backdrop to every colour 0 where it has one); map, remap and tiles use PALETTE\n"
    "snapped so, and give no visible pixel a colour 0 that shows nothing; quantize\n"
    "makes colours the machine shows.\n";
// The help's first column: two spaces, then the word padded to the longest.
constexpr std::size_t kHelpIndent = 11;

// These lines close --help, after the list of KIND words.
constexpr std::string_view kAfterKinds =
    "A-B names the entries A to B, 0 to 255; a single number names one entry.\n"
    "Exit status: 0 on success, 1 when a file could not be read or written, 2 on bad usage.\n";

// The parts of `text` between `separator`s.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    // Each separator ends a part, so "18|15" gives "18" and "15", "a||b" gives an empty middle
    // part, and an empty text still gives one empty part.
    std::vector<std::string_view> parts;
    for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator)) {
        parts.push_back(text.substr(0, at));
        // Dropping the separator along with the part lets the next find search only what remains.
        text.remove_prefix(at + 1);
    }
    parts.push_back(text);
    return parts;
}

// Roff's minus sign, so that the options can be copied from the page.
std::string Roff(std::string_view text) {
    // For example, "--cell" becomes "\-\-cell".
    std::string out;
    for (const char c : text) {
        if (c == '-') out += '\\';
        out += c;
    }
    return out;
}

// One word of a usage line: brackets as they are, a value's name (capitals) in italics, words to
// type in bold with the bars between alternatives as they are.
std::string RoffWord(std::string_view word) {
    std::string out;
    // Leading brackets are copied before the font change. Trailing ones are collected and appended
    // after the closing \fR, so they stay in the regular font.
    while (!word.empty() && word.front() == '[') {
        out += '[';
        word.remove_prefix(1);
    }
    std::string closing;
    while (!word.empty() && word.back() == ']') {
        closing += ']';
        word.remove_suffix(1);
    }
    // The cast keeps isupper defined for bytes above 127. Any word starting with a capital, such
    // as "OUT.png" or "WxH", is italicised whole, with no splitting on bars.
    if (!word.empty() && std::isupper(static_cast<unsigned char>(word.front()))) {
        out += "\\fI" + Roff(word) + "\\fR";
    } else {
        bool first = true;
        for (const std::string_view choice : Split(word, '|')) {
            // std::exchange yields true only the first time, so a bar is placed between
            // alternatives and never before the first.
            if (!std::exchange(first, false)) out += '|';
            // A lone "|" splits into two empty choices and comes out as a bare bar, which is how
            // the help-and-version line keeps its separators.
            if (!choice.empty()) out += "\\fB" + Roff(choice) + "\\fR";
        }
    }
    return out + closing;
}

std::string RoffUsage(std::string_view command, std::string_view usage) {
    // An empty command gives just the bold program name, which is used for the help-and-version
    // line.
    std::string line = "\\fB" + Roff(kProgram) + (command.empty() ? "" : " " + Roff(command)) + "\\fR";
    for (const std::string_view word : Split(usage, ' ')) line += " " + RoffWord(word);
    return line + "\n";
}

}  // namespace

std::span<const Command> Commands() { return kCommands; }

// This is an exact, case-sensitive linear search over the table.
const Command* FindCommand(std::string_view word) {
    const auto found =
        std::find_if(kCommands.begin(), kCommands.end(), [word](const Command& c) { return c.word == word; });
    return found == kCommands.end() ? nullptr : &*found;
}

std::string HelpText() {
    std::string text;
    for (const Command& c : kCommands) {
        for (const std::string_view usage : Split(c.usage, '\n')) {
            // Continuation lines get seven spaces, the width of "Usage: ", so every usage line
            // lines up under the first.
            text += std::string(text.empty() ? "Usage: " : "       ") + std::string(kProgram) + " " +
                    std::string(c.word) + " " + std::string(usage) + "\n";
        }
    }
    text += "       " + std::string(kProgram) + " " + std::string(kHelpAndVersion) + "\n\n";
    for (const Command& c : kCommands) {
        std::string indent = "  " + std::string(c.word);
        // A word too long for the column stands on a line of its own.
        if (indent.size() >= kHelpIndent) {
            text += indent + "\n";
            indent.clear();
        }
        // Padding brings the first help line's column to kHelpIndent. For example, "  map" becomes
        // 11 characters, while "  subpalettes" is 13 and was already moved to a line of its own.
        indent.resize(kHelpIndent, ' ');
        for (const std::string_view line : Split(c.help, '\n')) {
            // The first line takes the word column, and std::exchange swaps in blanks for every
            // later line of the same help.
            text += std::exchange(indent, std::string(kHelpIndent, ' ')) + std::string(line) + "\n";
        }
    }
    text += std::string(kMachinesHelp) + "\n" + std::string(kWithMachine);
    // The KIND words come from the table of kinds at run time, not from this file.
    return text + "\nKIND is one of " + KindWordList() + ".\n" + std::string(kAfterKinds);
}

// Every usage line of every command ends with .br. The help-and-version line comes last, without
// one.
std::string ManualSynopsis() {
    std::string roff;
    for (const Command& c : kCommands) {
        for (const std::string_view usage : Split(c.usage, '\n')) roff += RoffUsage(c.word, usage) + ".br\n";
    }
    return roff + RoffUsage({}, kHelpAndVersion);
}

}  // namespace zendrix::tool
