// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <charconv>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "art/image.h"
#include "art/map_image.h"
#include "art/quantise.h"
#include "art/subpalettes.h"
#include "files/image_file.h"
#include "files/indexed_png.h"
#include "files/memory_stream.h"
#include "model/palette.h"
#include "tools/image_io.h"
#include "tools/machine_commands.h"
#include "tools/pal_commands.h"
#include "tools/tool_io.h"

namespace zendrix::tool {

namespace {

// "-" in any file argument stands for standard input when reading and for standard output when
// writing.
constexpr std::string_view kStandardStream = "-";
// RunMap reports this under the output's name when WithTable gives nothing back, so no PNG is
// written in that case.
constexpr std::string_view kNoEntryForTransparency =
    "every entry is used, none is left for the transparent pixels (--entries can leave one free)";

}  // namespace

// Options are removed before this is called, so only positional words are counted.
// names.begin()[words.size()] is the first name with no word. For example, words {"a.pal"} against
// PALETTE IMAGE OUT.png throws "missing IMAGE".
void ExpectWords(const std::vector<std::string>& words, std::initializer_list<const char*> names) {
    if (words.size() < names.size()) throw UsageError("missing " + std::string(names.begin()[words.size()]));
    if (words.size() > names.size()) throw UsageError("too many arguments");
}

// The result is a view into `name` or into a constant, so the caller's string must outlive it.
std::string_view ShownName(const std::string& name) { return name == kStandardStream ? kStandardInput : name; }

// The text is the system's message for ENOMEM. The return value is kExitFailure, so callers can
// return it as it stands.
int OutOfMemory(const std::string& image) {
    Complain(ShownName(image), std::generic_category().message(ENOMEM));
    return kExitFailure;
}

namespace {

// Every pixel as a colour: an indexed image's pixels take its own table's colours (opaque black
// past the table's end, as the indexed PNG writer gives them), alpha included.
RgbaImage ToColours(DecodedImage&& decoded) {
    // A decoded colour image is moved out unchanged. Only an indexed one needs its indices looked
    // up in its table.
    if (auto* colours = std::get_if<RgbaImage>(&decoded)) return std::move(*colours);
    const IndexedImage& indexed = std::get<IndexedImage>(decoded);
    RgbaImage image{indexed.width, indexed.height, {}};
    image.pixels.reserve(indexed.indices.size());
    for (const std::uint8_t index : indexed.indices) {
        image.pixels.push_back(index < indexed.table.size() ? indexed.table[index] : Rgba{0, 0, 0, 255});
    }
    return image;
}

// Reads the whole of IMAGE, either from standard input into memory or from the named file.
// `decoded` is replaced only when the status is Ok, and is left untouched on any failure.
FileResult ReadDecoded(const std::string& input, DecodedImage& decoded) {
    ImageFile file;
    FileResult result;
    if (input == kStandardStream) {
        try {
            std::vector<std::uint8_t> bytes;
            // This limit is effectively unbounded, so standard input is read to its end. Unlike
            // palette loading, an image is never cut short.
            if (!ReadUpTo(STDIN_FILENO, bytes, std::numeric_limits<std::size_t>::max() - 1)) {
                // errno still holds the cause of the failed read, which Complain turns into its
                // message.
                return {FileStatus::ReadError, errno};
            }
            MemoryStream stream(std::move(bytes));
            result = ReadImage(stream, file);
        } catch (const std::bad_alloc&) {
            return {FileStatus::ReadError, ENOMEM};
        }
    } else {
        result = ReadImageFile(input, file);
    }
    if (result.status == FileStatus::Ok) decoded = std::move(file.image);
    return result;
}

}  // namespace

// Every failure is reported here before nullopt is returned. An unknown format gets kNotAnImage,
// other read failures their own status, and running out of memory during the colour conversion a
// read error with ENOMEM. Callers therefore only need to return kExitFailure.
std::optional<RgbaImage> ReadColours(const std::string& input) {
    DecodedImage decoded;
    const FileResult result = ReadDecoded(input, decoded);
    if (result.status == FileStatus::UnknownFormat) {
        Complain(ShownName(input), kNotAnImage);
        return std::nullopt;
    }
    if (result.status != FileStatus::Ok) {
        Complain(ShownName(input), result);
        return std::nullopt;
    }
    try {
        return ToColours(std::move(decoded));
    } catch (const std::bad_alloc&) {
        Complain(ShownName(input), FileResult{FileStatus::ReadError, ENOMEM});
        return std::nullopt;
    }
}

// The match is exact and case-sensitive, so "FS" or "Ordered4" is a usage error.
Dither DitherNamed(const std::string& name) {
    if (name == "none") return Dither::None;
    if (name == "ordered4") return Dither::Ordered4;
    if (name == "ordered8") return Dither::Ordered8;
    if (name == "fs") return Dither::FloydSteinberg;
    throw UsageError("--dither takes none, ordered4, ordered8 or fs, not " + QuotedWord(name));
}

namespace {

// `positional` keeps the non-option words in their order. `dither` stays None and `entries` stays
// empty unless the option is given.
struct MapArgs {
    std::vector<std::string> positional;
    Dither dither = Dither::None;
    std::optional<Range> entries;
};

// PALETTE IMAGE OUT.png, with "--dither WORD" and "--entries A-B" anywhere, once each.
MapArgs ParseMapArgs(std::span<const std::string> args) {
    MapArgs parsed;
    // A separate flag is needed because Dither::None is both the default and a value that can be
    // given, so a repeated "--dither none" could not otherwise be caught.
    bool ditherGiven = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& word = args[k];
        if (word == "--dither") {
            if (ditherGiven) throw UsageError("--dither given twice");
            if (k + 1 >= args.size()) throw UsageError("missing the method after --dither");
            ditherGiven = true;
            // The pre-increment consumes the method word, so it is never also taken as a
            // positional word.
            parsed.dither = DitherNamed(args[++k]);
        } else if (word == "--entries") {
            if (parsed.entries) throw UsageError("--entries given twice");
            if (k + 1 >= args.size()) throw UsageError("missing the range after --entries");
            parsed.entries = ParseRange(args[++k]);
        } else {
            parsed.positional.push_back(word);
        }
    }
    // The count is checked only after every option is removed, which is what lets options appear
    // anywhere on the line.
    ExpectWords(parsed.positional, {"PALETTE", "IMAGE", "OUT.png"});
    // Standard input can be read only once, so it can supply the palette or the image but not
    // both.
    if (parsed.positional[0] == kStandardStream && parsed.positional[1] == kStandardStream) {
        throw UsageError("PALETTE and IMAGE cannot both be standard input");
    }
    return parsed;
}

// The mapped pixels with the palette's colours as their table, as the editor saves them
// (WithPalette); nothing when transparent pixels have no unused entry to take: the tool
// refuses rather than show them.
std::optional<IndexedImage> WithTable(const MappedImage& mapped, const PaletteEntries& entries) {
    // Only an alpha of exactly 0 counts as transparent; partly transparent pixels were mapped like
    // any other.
    const bool anyTransparent = std::find(mapped.alpha.begin(), mapped.alpha.end(), 0) != mapped.alpha.end();
    // For example, if all 256 entries are used by visible pixels and one pixel has alpha 0, there
    // is nothing left for it to take.
    if (anyTransparent && UsedEntries(mapped).all()) return std::nullopt;
    return WithPalette(mapped, entries);
}

}  // namespace

// Either encodes into memory and writes to standard output, or lets SaveIndexedPng write the named
// file.
int WriteIndexedPng(const std::string& output, const IndexedImage& image) {
    if (output == kStandardStream) {
        const std::vector<std::uint8_t> bytes = EncodeIndexedPng(image);
        if (!bytes.empty() && WriteAll(STDOUT_FILENO, bytes)) return kExitOk;
        // An empty encoding is a failure with errno 0, because no system call failed and errno
        // would otherwise be stale.
        Complain(kStandardOutput, {FileStatus::WriteError, bytes.empty() ? 0 : errno});
        return kExitFailure;
    }
    const FileResult saved = SaveIndexedPng(output, image);
    if (saved.status == FileStatus::Ok) return kExitOk;
    Complain(output, saved);
    return kExitFailure;
}

namespace {

// N: a whole number of colours, 2 to 256.
int ColourCount(const std::string& word) {
    // from_chars takes no leading '+' or whitespace, and the end check rejects trailing text. For
    // example, "16" gives 16, while "16k", "1" and "300" are all refused.
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc() || end != word.data() + word.size() || value < 2 ||
        value > kEntryCount) {
        throw UsageError("N is a number of colours from 2 to 256, not " + QuotedWord(word));
    }
    return value;
}

}  // namespace

// Usage is checked first, then the output is refused if it names an input, all before anything is
// read. The palette is then loaded and, on a machine, snapped, so that the lookup sees the
// machine's colours; after that the image is read, mapped and written.
int RunMap(std::span<const std::string> args) {
    const MachineWords taken = TakeMachine(args);
    const MapArgs parsed = ParseMapArgs(taken.words);
    const std::string& paletteName = parsed.positional[0];
    const std::string& imageName = parsed.positional[1];
    const std::string& output = parsed.positional[2];
    if (RefusedAsInput({paletteName, imageName}, output)) return kExitFailure;

    // On a machine: its colours, and no colour 0 that shows nothing for a visible pixel.
    EntrySet among = parsed.entries ? parsed.entries->Entries() : EntrySet{};
    if (taken.machine) among = ShownAmong(*taken.machine, among);
    CPalette palette;
    if (!Load(paletteName, palette)) return kExitFailure;
    if (taken.machine) SnapPalette(palette, *taken.machine);
    SayIfSaveInterrupted(imageName);
    const std::optional<RgbaImage> colours = ReadColours(imageName);
    if (!colours) return kExitFailure;

    std::optional<IndexedImage> image;
    try {
        NearestLookup lookup(palette.Entries(), among);
        // Grouping the pixels by colour pays off over many palettes, not over one.
        ImageMapper mapper(*colours, parsed.dither, 0);
        // Every row is mapped in one call, from the first to colours->height.
        mapper.MapRows(lookup, colours->height);
        // The mapped indices get the snapped palette's entries as their table.
        image = WithTable(mapper.Result(), palette.Entries());
    } catch (const std::bad_alloc&) {
        return OutOfMemory(imageName);
    }
    // The only way to reach here with no image is that WithTable found no free entry for
    // transparent pixels.
    if (!image) {
        Complain(output, kNoEntryForTransparency);
        return kExitFailure;
    }
    return WriteIndexedPng(output, *image);
}

// N and KIND are checked before RefusedAsInput and before any file is read, so a usage error is
// reported ahead of any file error.
int RunQuantize(std::span<const std::string> args) {
    const MachineWords taken = TakeMachine(args);
    const std::vector<std::string>& words = taken.words;
    ExpectWords(words, {"IMAGE", "N", "OUT", "KIND"});
    const int count = ColourCount(words[1]);
    const FileKind kind = KindOf(words[3]);
    if (RefusedAsInput({words[0]}, words[2])) return kExitFailure;

    SayIfSaveInterrupted(words[0]);
    const std::optional<RgbaImage> image = ReadColours(words[0]);
    if (!image) return kExitFailure;
    std::vector<ColorRef> colours;
    try {
        // With a machine, the chosen colours are limited to those in the machine's colour list. A
        // runtime_error from either routine is reported with its own message.
        colours = taken.machine ? QuantiseHeld(*image, count, taken.machine->colours) : QuantiseColours(*image, count);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(words[0]);
    } catch (const std::runtime_error& failure) {
        Complain(ShownName(words[0]), failure.what());
        return kExitFailure;
    }
    // An empty result means nothing visible was found to take colours from.
    if (colours.empty()) {
        Complain(ShownName(words[0]), kNoPixelShows);
        return kExitFailure;
    }
    // As loading an image's colour table does: entries 0 to n - 1 without nodes, the rest of
    // the grey start palette kept.
    CPalette palette;
    // The default palette supplies every entry, so only the first colours.size() entries change.
    // For example, with N = 16, entries 0 to 15 take the new colours and entries 16 to 255 keep
    // their start values.
    PaletteEntries entries = palette.Entries();
    for (std::size_t k = 0; k < colours.size(); ++k) {
        entries.m_red[k] = RedOf(colours[k]);
        entries.m_green[k] = GreenOf(colours[k]);
        entries.m_blue[k] = BlueOf(colours[k]);
        entries.m_node[k] = 0;
    }
    palette.SetEntries(entries);
    // The ramps are recalculated only after all entries are set, so they are based on the new
    // colours.
    palette.RecalcRamps();
    // IMAGE's name is passed as the input so that Save can name a palette written to standard
    // output after it.
    return Save(words[0], words[2], kind, palette);
}

}  // namespace zendrix::tool
