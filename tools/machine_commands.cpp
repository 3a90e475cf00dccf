// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/machine_commands.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <numeric>
#include <optional>
#include <stdexcept>

#include "art/subpalettes.h"
#include "art/tile_map.h"
#include "tools/image_io.h"
#include "tools/pal_commands.h"
#include "tools/tool_io.h"

namespace zendrix::tool {

namespace {

// A whole number from `low` to `high` that fills the word, or nothing.
std::optional<int> Number(std::string_view word, int low, int high) {
    // value starts at 0 only so it has a value; from_chars sets it solely on success, and every
    // failure is caught by the test below anyway.
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Each case is rejected: an empty word, anything from_chars cannot read (a leading space or
    // '+'), an int overflow (result_out_of_range), trailing text ("12a" stops before 'a'), and a
    // value outside low..high ("-3" parses, then fails low). "07" is read as 7.
    if (word.empty() || error != std::errc() || end != word.data() + word.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// "WxH", each 1 to 64.
TileSize TileNamed(const std::string& word) {
    // Splits at the first 'x'. "8x16" gives "8" and "16"; "x8" leaves an empty width and "8x8x8" a
    // height of "8x8", and Number refuses both, so they reach the throw.
    const std::size_t x = word.find('x');
    if (x != std::string::npos) {
        const std::optional<int> width = Number(std::string_view(word).substr(0, x), 1, TileSize::kLargest);
        const std::optional<int> height = Number(std::string_view(word).substr(x + 1), 1, TileSize::kLargest);
        if (width && height) return {*width, *height};
    }
    throw UsageError("--tile takes WxH, each 1 to 64, not " + QuotedWord(word));
}

// The words with "--tile WxH" and, where `dither` is given, "--dither WORD" taken out.
struct TileArgs {
    // The words that are neither option in their original order, each option's value having been
    // consumed with it.
    std::vector<std::string> positional;
    // Left as TileSize's default when --tile is not given.
    TileSize tile;
    // None both when --dither is absent and when the command takes no dither.
    Dither dither = Dither::None;
};

// An option's value is taken with ++k, so it never becomes positional, even when it looks like an
// option ("--tile --tile" tries to read "--tile" as a size). With takesDither false, "--dither"
// and the word after it both stay positional.
TileArgs ParseTileArgs(const std::vector<std::string>& words, bool takesDither) {
    TileArgs parsed;
    bool tileGiven = false, ditherGiven = false;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& word = words[k];
        if (word == "--tile") {
            if (tileGiven) throw UsageError("--tile given twice");
            if (k + 1 >= words.size()) throw UsageError("missing the size after --tile");
            tileGiven = true;
            parsed.tile = TileNamed(words[++k]);
        } else if (word == "--dither" && takesDither) {
            if (ditherGiven) throw UsageError("--dither given twice");
            if (k + 1 >= words.size()) throw UsageError("missing the method after --dither");
            ditherGiven = true;
            parsed.dither = DitherNamed(words[++k]);
        } else {
            parsed.positional.push_back(word);
        }
    }
    return parsed;
}

// The machine, which must be given and have sub-palettes.
const Machine& TilingMachine(const Machine* machine, const std::string& word) {
    // `word` is only used in the message, so the name appears as the user typed it.
    if (machine == nullptr) throw UsageError("missing --machine");
    if (!machine->layout.HasSubPalettes()) throw UsageError("the machine " + QuotedWord(word) + " has no sub-palettes");
    return *machine;
}

}  // namespace

// Every word but "--machine" and its value is kept in order. The name is stored before the lookup,
// so an unknown name throws with the word as typed.
MachineWords TakeMachine(std::span<const std::string> args) {
    MachineWords taken;
    bool given = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (args[k] != "--machine") {
            taken.words.push_back(args[k]);
            continue;
        }
        if (given) throw UsageError("--machine given twice");
        if (k + 1 >= args.size()) throw UsageError("missing the machine after --machine");
        given = true;
        taken.name = args[++k];
        taken.machine = MachineNamed(taken.name);
        if (taken.machine == nullptr) {
            throw UsageError("unknown machine " + QuotedWord(args[k]) + " (zendrix-pal --machines lists them)");
        }
    }
    return taken;
}

EntrySet ShownAmong(const Machine& machine, const EntrySet& among) {
    // An empty `among` means every entry (EntrySet().set() turns all bits on); then the machine's
    // transparent colour-0 entries are taken out. For example, among = {0} on a machine whose
    // colour 0 shows nothing leaves none, which throws.
    const EntrySet shown = (among.none() ? EntrySet().set() : among) & ~machine.TransparentEntries();
    if (shown.none()) throw UsageError("--entries names only colours 0, which show nothing on " + machine.name);
    return shown;
}

// One line a machine: its word, then what it is.
int RunMachines(std::span<const std::string> args) {
    if (!args.empty()) throw UsageError("too many arguments");
    std::string text;
    for (const Machine& m : Machines()) {
        std::string line = m.word;
        // Pads the word to 15 characters with at least one space after it, so "zx" becomes 15
        // characters wide and a 20-character word gets one space.
        line.resize(std::max<std::size_t>(line.size() + 1, 15), ' ');
        // The name is printed only when it differs from the command-line word.
        if (m.name != m.word) line += m.name + ": ";
        line += ColoursName(m.colours);
        if (m.layout.HasSubPalettes()) {
            line += "; sub-palettes " + LayoutName(m.layout, "x") + ", colour 0 " + ColourZeroName(m.colourZero);
        }
        text += line + "\n";
    }
    if (WriteAll(STDOUT_FILENO, text)) return kExitOk;
    // errno is read straight after the failed write, before anything else can change it.
    Complain(kStandardOutput, {FileStatus::WriteError, errno});
    return kExitFailure;
}

// PALETTE, snapped to the machine, and IMAGE mapped tile by tile to it.
int RunTiles(std::span<const std::string> args) {
    const MachineWords taken = TakeMachine(args);
    // The machine is taken first, then the options, then the positional count is checked. So a
    // missing --machine is only reported once the word count is right.
    const TileArgs parsed = ParseTileArgs(taken.words, true);
    ExpectWords(parsed.positional, {"PALETTE", "IMAGE", "OUT.png"});
    const Machine& machine = TilingMachine(taken.machine, taken.name);
    const std::string& paletteName = parsed.positional[0];
    const std::string& imageName = parsed.positional[1];
    // Both names being "-" would make both loads read standard input.
    if (paletteName == "-" && imageName == "-") throw UsageError("PALETTE and IMAGE cannot both be standard input");
    // Checked before anything is read, so an output that is one of the inputs is never opened for
    // writing.
    if (RefusedAsInput({paletteName, imageName}, parsed.positional[2])) return kExitFailure;

    CPalette palette;
    if (!Load(paletteName, palette)) return kExitFailure;
    // The palette is snapped to the machine's colours before the mapper sees its entries.
    SnapPalette(palette, machine);
    SayIfSaveInterrupted(imageName);
    const std::optional<RgbaImage> image = ReadColours(imageName);
    if (!image) return kExitFailure;
    std::optional<IndexedImage> tiled;
    try {
        TileMapper mapper(*image, machine, parsed.tile, parsed.dither);
        mapper.SetPalette(palette.Entries());
        mapper.MapAll();
        tiled = TiledWithPalette(mapper.Result(), palette.Entries(), machine);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(imageName);
    }
    return WriteIndexedPng(parsed.positional[2], *tiled);
}

// N sub-palettes made from IMAGE, from sub-palette 0 on, in the grey start palette.
int RunSubPalettes(std::span<const std::string> args) {
    const MachineWords taken = TakeMachine(args);
    const TileArgs parsed = ParseTileArgs(taken.words, false);
    ExpectWords(parsed.positional, {"IMAGE", "N", "OUT", "KIND"});
    const Machine& machine = TilingMachine(taken.machine, taken.name);
    // N runs from 1 to the machine's sub-palette count.
    const std::optional<int> count = Number(parsed.positional[1], 1, machine.layout.count);
    if (!count) {
        throw UsageError("N is a number of sub-palettes from 1 to " + std::to_string(machine.layout.count) + ", not " +
                         QuotedWord(parsed.positional[1]));
    }
    const FileKind kind = KindOf(parsed.positional[3]);
    const std::string& input = parsed.positional[0];
    if (RefusedAsInput({input}, parsed.positional[2])) return kExitFailure;

    SayIfSaveInterrupted(input);
    const std::optional<RgbaImage> image = ReadColours(input);
    if (!image) return kExitFailure;
    // An image with every pixel fully transparent gives nothing to build from, so it is refused
    // before any work.
    if (std::none_of(image->pixels.begin(), image->pixels.end(), [](const Rgba& p) { return p.alpha != 0; })) {
        Complain(ShownName(input), kNoPixelShows);
        return kExitFailure;
    }
    std::vector<int> chosen(std::size_t(*count), 0);
    // chosen becomes 0..N-1, so N = 3 gives {0, 1, 2}.
    std::iota(chosen.begin(), chosen.end(), 0);
    CPalette palette;
    try {
        // The fresh palette's own entries are the base that MakeSubPalettes fills.
        palette.SetEntries(MakeSubPalettes(*image, machine, parsed.tile, chosen, palette.Entries()).entries);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(input);
    } catch (const std::runtime_error& failure) {
        Complain(ShownName(input), failure.what());
        return kExitFailure;
    }
    // `input` is passed so that "-" as output has a name to go by.
    return Save(input, parsed.positional[2], kind, palette);
}

}  // namespace zendrix::tool
