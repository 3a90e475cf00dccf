// SPDX-License-Identifier: GPL-3.0-or-later
#include <optional>
#include <string>
#include <vector>

#include "model/colour_depth.h"
#include "model/palette.h"
#include "tools/machine_commands.h"
#include "tools/pal_commands.h"
#include "tools/tool_io.h"

namespace zendrix::tool {

namespace {

ColourDepth DepthNamed(const std::string& word) {
    for (ColourDepth depth : kColourDepths) {
        if (depth != ColourDepth::Bits24 && word == std::to_string(BitsOf(depth))) return depth;
    }
    throw UsageError("--depth takes 18, 15, 12 or 9, not " + QuotedWord(word));
}

}  // namespace

// Loads IN, snaps every entry to the depth as the editor's "Snap palette to depth" does (nodes
// first, then the ramps recalculated and snapped), or to the machine (its backdrop mirrored
// too), saves OUT.
int RunSnap(std::span<const std::string> args) {
    const MachineWords taken = TakeMachine(args);
    std::vector<std::string> words;
    std::optional<std::string> depthWord;
    for (std::size_t k = 0; k < taken.words.size(); ++k) {
        if (taken.words[k] == "--depth") {
            if (depthWord) throw UsageError("--depth given twice");
            if (k + 1 >= taken.words.size()) throw UsageError("missing the depth after --depth");
            depthWord = taken.words[++k];
        } else {
            words.push_back(taken.words[k]);
        }
    }
    const char* names[] = {"IN", "OUT", "KIND"};
    if (words.size() < 3) throw UsageError("missing " + std::string(names[words.size()]));
    if (words.size() > 3) throw UsageError("too many arguments");
    const FileKind kind = KindOf(words[2]);
    if (depthWord && taken.machine) throw UsageError("--depth and --machine cannot both be given");
    if (!depthWord && !taken.machine) throw UsageError("missing --depth");
    const std::optional<ColourDepth> depth = depthWord ? std::optional(DepthNamed(*depthWord)) : std::nullopt;

    CPalette palette;
    if (!Load(words[0], palette)) return kExitFailure;
    if (depth) SnapPalette(palette, *depth);
    else SnapPalette(palette, *taken.machine);
    return Save(words[0], words[1], kind, palette);
}

}  // namespace zendrix::tool
