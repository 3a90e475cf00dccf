// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>
#include <variant>
#include <vector>

#include "art/remap.h"
#include "files/image_file.h"
#include "files/indexed_png.h"
#include "tools/machine_commands.h"
#include "tools/pal_commands.h"
#include "tools/tool_io.h"

namespace zendrix::tool {

// The command line's "Match art to palette": IMAGE's pixels each keep their colour and alpha
// where PALETTE holds the colour, else take its entry nearest to the colour IMAGE's own table
// gave them, and OUT.png holds them with PALETTE's colours as its table, each entry with the
// alpha of the pixels that went to it (RemapToPalette). With --machine, PALETTE is snapped to the
// machine first, and no visible pixel takes a colour 0 that shows nothing.
int RunRemap(std::span<const std::string> args) {
    const MachineWords taken = TakeMachine(args);
    const std::vector<std::string>& words = taken.words;
    if (words.size() < 3) throw UsageError(words.empty() ? "missing IMAGE" : words.size() == 1 ? "missing PALETTE" : "missing OUT.png");
    if (words.size() > 3) throw UsageError("too many arguments");
    const std::string& input = words[0];
    const std::string& output = words[2];
    if (RefusedAsInput({input, words[1]}, output)) return kExitFailure;

    SayIfSaveInterrupted(input);
    ImageFile file;
    if (const FileResult read = ReadImageFile(input, file); read.status != FileStatus::Ok) {
        if (read.status == FileStatus::UnknownFormat) {
            Complain(input, kNotAnImage);
        } else {
            Complain(input, read);
        }
        return kExitFailure;
    }
    auto* image = std::get_if<IndexedImage>(&file.image);
    if (image == nullptr) {
        Complain(input, FileResult{FileStatus::NoColourTable});
        return kExitFailure;
    }
    CPalette palette;
    if (!Load(words[1], palette)) return kExitFailure;
    // On a machine: its colours, and no colour 0 that shows nothing for a visible pixel.
    EntrySet among;
    if (taken.machine) {
        SnapPalette(palette, *taken.machine);
        among = ShownAmong(*taken.machine, among);
    }

    PaletteRemap remap = RemapToPalette(*image, palette.Entries(), among);
    RemapIndices(*image, remap.map);
    image->table = std::move(remap.table);
    if (const FileResult saved = SaveIndexedPng(output, *image); saved.status != FileStatus::Ok) {
        Complain(output, saved);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace zendrix::tool
