// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <vector>

#include "art/image.h"
#include "art/tile_map.h"
#include "model/machine.h"
#include "model/palette.h"

namespace zendrix {

// Sub-palettes made from art, and how well the art shows through them.
struct MadeSubPalettes {
    // The start palette with the chosen sub-palettes filled: each one's own colours (all but a
    // colour 0 that shows nothing or is the backdrop) darkest first from its first own entry;
    // entries a sub-palette does not need keep the start palette's colours. Where the machine has
    // a backdrop, entry 0 holds the one chosen, mirrored into every colour 0.
    PaletteEntries entries;
    // Whether the art shows exactly: every tile's colours, held to the machine's colours, fit in
    // one of the sub-palettes.
    bool exact = false;
    // How many of the chosen sub-palettes hold colours of the art.
    int used = 0;
    // MeanTileError of the art through `entries`.
    double meanError = 0;
};

// Fills the sub-palettes `chosen` (each 0 to the layout's count − 1, no repeats) from the art.
// Every colour made is one the machine shows (ColourConstraint::Snap). When the art, its colours
// snapped, can be shown exactly, it is: the tiles' colour sets are packed into as few
// sub-palettes as a search finds (first fit by shared colours, then a bounded search for fewer)
// and no snapped pixel changes. Otherwise the least mean error the rounds reach: tiles grouped by
// their mean colour, each group's pixels quantised (QuantiseColours) to its sub-palette's own
// colours and held to the machine's, then each tile moved to the sub-palette that shows it best
// and the groups quantised again, as long as the error falls. The machine must have
// sub-palettes, `chosen` be valid and the pixels fill the image (else std::invalid_argument).
MadeSubPalettes MakeSubPalettes(const RgbaImage& image, const Machine& machine, TileSize tile,
                                std::span<const int> chosen, const PaletteEntries& start);

// Up to `count` colours (2 to 256) the constraint holds that represent the image's visible
// pixels: QuantiseColours' colours held to the constraint and refined within it, as for a
// sub-palette; exactly QuantiseColours' where the constraint holds every colour.
std::vector<ColorRef> QuantiseHeld(const RgbaImage& image, int count, const ColourConstraint& constraint);

// The mean over the art's visible pixels of the error TileMapper finds without dither (a
// transparent pixel that has to show a colour counting 1, as there); 0 when no pixel shows.
double MeanTileError(const RgbaImage& image, const Machine& machine, TileSize tile, const PaletteEntries& entries);

}  // namespace zendrix
