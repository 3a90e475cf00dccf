// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/arrange.h"
#include "model/palette.h"

namespace zendrix {

// The colour depths of the machines palettes are made for, by bits a colour. At a depth of
// 3 × d bits a component holds only the values k × 2^(8 - d), k = 0 .. 2^d - 1: the top d bits
// of a byte, the rest zero (how the "BGR 15" kind reads its five bits back). At 6 bits the
// four values are spread over the whole range instead, 0, 85, 170 and 255 (the two bits
// repeated), as the machines with 2 bits a component show them: with the rest zero, white
// would be out of reach. Their top two bits are still k.
enum class ColourDepth {
    Bits24 = 24,  // everything: 8 bits a component
    Bits18 = 18,  // VGA: 6 bits
    Bits15 = 15,  // 5 bits, as the "BGR 15" kind stores a colour
    Bits12 = 12,  // 4 bits
    Bits9 = 9,    // 3 bits
    Bits6 = 6,    // 2 bits
};

// The depths the editor's "Colour depth" menu offers.
inline constexpr std::array<ColourDepth, 5> kColourDepths = {
    ColourDepth::Bits24, ColourDepth::Bits18, ColourDepth::Bits15, ColourDepth::Bits12, ColourDepth::Bits9,
};

constexpr int BitsOf(ColourDepth depth) { return static_cast<int>(depth); }
constexpr int ComponentBits(ColourDepth depth) { return BitsOf(depth) / 3; }
// The distance between two values a component can hold: 1, 4, 8, 16 or 32; 85 at 6 bits.
constexpr int ComponentStep(ColourDepth depth) {
    return depth == ColourDepth::Bits6 ? 85 : 1 << (8 - ComponentBits(depth));
}

// 24, 18, 15, 12 or 9; nullopt for any other number.
std::optional<ColourDepth> DepthOfBits(int bits);
// "24-bit", "18-bit", ...
std::string DepthName(ColourDepth depth);

// The nearest value the depth holds. A component halfway between two (4 at 15-bit, between
// 0 and 8) goes up; values above the highest one (249..255 at 15-bit) go down to it. At 6 bits
// no value lies halfway: 0..42 go to 0, 43..127 to 85, 128..212 to 170, 213..255 to 255.
std::uint8_t SnapComponent(std::uint8_t component, ColourDepth depth);
ColorRef SnapColour(ColorRef colour, ColourDepth depth);
bool Holds(ColourDepth depth, ColorRef colour);

// Gives each colour the nearest colour held: a depth's rule, or a machine's. The functions below
// take one, or a depth for its own.
using SnapRule = std::function<ColorRef(ColorRef)>;
SnapRule DepthRule(ColourDepth depth);

// The entries whose colour the depth does not hold.
EntrySet UnheldEntries(const PaletteEntries& entries, ColourDepth depth);
EntrySet UnheldEntries(const PaletteEntries& entries, const SnapRule& snap);

// The entries in `which` snapped; flags and the other entries stay.
PaletteEntries Snapped(const PaletteEntries& entries, ColourDepth depth, const EntrySet& which);
PaletteEntries Snapped(const PaletteEntries& entries, const SnapRule& snap, const EntrySet& which);

// The entries a ramp recalculation writes: every one strictly between two consecutive nodes.
EntrySet RampEntries(const PaletteEntries& entries);

// CPalette::RecalcRamps, then every entry it wrote snapped. The ramps' own rule gives the
// line, the snap rounds each of its entries; nodes and the entries outside every ramp keep
// their colours, held or not.
void RecalcRampsAtDepth(CPalette& palette, ColourDepth depth);
void RecalcRampsSnapped(CPalette& palette, const SnapRule& snap);

// What an action's result becomes at the depth. `reference` holds the colours the entries had
// before the action, at their new places when it moved entries. Every entry whose colour the
// action changed is snapped; where that changes a node, the ramps are recalculated and the
// entries they change snapped as well. Entries the action left alone keep their colours, held
// or not, and flags never change.
PaletteEntries SnapChanges(const PaletteEntries& reference, const PaletteEntries& after, ColourDepth depth);
PaletteEntries SnapChanges(const PaletteEntries& reference, const PaletteEntries& after, const SnapRule& snap);

// Every entry snapped, then the ramps recalculated at the depth from the snapped nodes:
// afterwards the depth holds every entry. Flags and the selection stay.
void SnapPalette(CPalette& palette, ColourDepth depth);
void SnapPalette(CPalette& palette, const SnapRule& snap);

// The 15-bit word the "BGR 15" kind stores a colour as, without the node bit: the top five bits
// of red in bits 0-4, of green in 5-9, of blue in 10-14. It keeps the top bits whatever the
// depth: a colour that 15 bits do not hold is stored rounded down, not snapped.
std::uint16_t Bgr15Word(ColorRef colour);

// The depth's own way of writing the nearest colour it holds:
//   18-bit  "63, 32, 0"  each component 0..63 (VGA's DAC values)
//   15-bit  "0x7FFF"     the "BGR 15" word
//   12-bit  "$F80"       one hex digit a component, red first
//    9-bit  "7, 4, 0"    each component 0..7
//    6-bit  "3, 2, 0"    each component 0..3
//   24-bit  "#ff8000"
std::string DepthNotation(ColorRef colour, ColourDepth depth);

}  // namespace zendrix
