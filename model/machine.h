// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/arrange.h"
#include "model/colour_depth.h"
#include "model/oklab.h"
#include "model/palette.h"

namespace zendrix {

// How a fixed set writes the colour it holds: the machine's own colour number.
enum class SetNotation {
    Dollar,  // "$0F": two hex digits, as NES programs write them
    Colour,  // "colour 7"
    Entry,   // "entry 7": a set taken from a palette file
};

// The colours a machine can show: every colour of a depth, or a fixed set that every entry must
// come from. A set snaps a colour to its member nearest in OKLab, of equally near ones the one
// that comes first in the set.
class ColourConstraint {
public:
    explicit ColourConstraint(ColourDepth depth = ColourDepth::Bits24) : m_depth(depth) {}
    // `colours` in the set's own order, 1 to 256 of them (else std::invalid_argument).
    static ColourConstraint FixedSet(std::string name, std::vector<ColorRef> colours, SetNotation notation);

    bool IsSet() const { return !m_colours.empty(); }
    // The depth, for a constraint that is not a set.
    ColourDepth Depth() const { return m_depth; }
    // The set's colours in its own order; empty for a depth.
    const std::vector<ColorRef>& Colours() const { return m_colours; }
    // "15-bit", or the set's name.
    std::string Name() const;
    // Whether every colour is held (24-bit): nothing to snap.
    bool HoldsEverything() const { return !IsSet() && m_depth == ColourDepth::Bits24; }

    ColorRef Snap(ColorRef colour) const;
    bool Holds(ColorRef colour) const;
    // The place in the set of the colour Snap gives; for a set only.
    int NearestInSet(ColorRef colour) const;
    SnapRule Rule() const;
    // The nearest held colour in the machine's own writing: DepthNotation for a depth, "$30",
    // "colour 7" or "entry 7" for a set.
    std::string Notation(ColorRef colour) const;

    bool operator==(const ColourConstraint& other) const {
        return m_depth == other.m_depth && m_colours == other.m_colours && m_name == other.m_name &&
               m_notation == other.m_notation;
    }

private:
    ColourDepth m_depth = ColourDepth::Bits24;
    std::string m_name;
    std::vector<ColorRef> m_colours;
    std::vector<OkLab> m_lab;
    SetNotation m_notation = SetNotation::Colour;
};

// How a machine's colour memory is cut up: `count` sub-palettes of `size` colours, sub-palette s
// at entries s × size to s × size + size − 1; the last `sprites` of them are the sprites'. A tile
// of art shows through one sub-palette. No sub-palettes: count 0.
struct SubPaletteLayout {
    int count = 0;
    int size = 0;
    int sprites = 0;

    bool HasSubPalettes() const { return count > 0; }
    // The entries the sub-palettes take, from entry 0; the rest belong to none.
    int EntriesUsed() const { return count * size; }
    // The sub-palette an entry belongs to; nothing past EntriesUsed() or without sub-palettes.
    std::optional<int> SubPaletteOf(int entry) const;
    // An entry's colour number within its sub-palette.
    int ColourOf(int entry) const { return entry % size; }
    int FirstEntry(int subPalette) const { return subPalette * size; }
    EntrySet EntriesOf(int subPalette) const;
    // Whether a sub-palette boundary lies just before `entry`: the first entry of each
    // sub-palette, and the entry after the last one.
    bool BoundaryBefore(int entry) const;
    bool IsSprites(int subPalette) const { return subPalette >= count - sprites; }

    bool operator==(const SubPaletteLayout&) const = default;
};

// What colour 0 of each sub-palette is.
enum class ColourZero {
    Colour,              // a colour like the others
    Transparent,         // it shows nothing, in every sub-palette
    TransparentSprites,  // it shows nothing in the sprites' sub-palettes, a colour in the others
    Backdrop,            // entry 0's colour, the backdrop, in every sub-palette
};

// A machine palettes are made for: the colours it shows, how its colour memory is cut up and
// what colour 0 of each part is.
struct Machine {
    std::string name;  // as the menu shows it: "Game Boy Advance"
    std::string word;  // as the command line names it: "gba"
    ColourConstraint colours;
    SubPaletteLayout layout;
    ColourZero colourZero = ColourZero::Colour;

    // Whether colour 0 of the sub-palette shows nothing.
    bool ColourZeroTransparent(int subPalette) const;
    // Entry 0's colour in colour 0 of every sub-palette where the machine has a backdrop;
    // otherwise the entries as they are. Flags stay.
    PaletteEntries WithBackdrop(const PaletteEntries& entries) const;
    // The colour-0 entries that show nothing.
    EntrySet TransparentEntries() const;
    // The entries of the sub-palette a visible pixel may show: all but a colour 0 that shows
    // nothing.
    EntrySet ShownEntries(int subPalette) const;
    // The colours one tile can show with the sub-palette (Backdrop: colour 0 counted once for
    // all sub-palettes, so one fewer here).
    int OwnColours(int subPalette) const;
};

// Every machine, in the menu's order: the depths by their names first (24-bit is no machine at
// all), then the consoles and computers.
const std::vector<Machine>& Machines();
// The machine a command line names ("gba", "15-bit"); nullptr for none.
const Machine* MachineNamed(std::string_view word);
// The depth's own entry of the table.
const Machine& MachineOf(ColourDepth depth);
// "Lock to palette file…": every entry must take one of `colours` (as an "entry N"), no
// sub-palettes. `name` names the file.
Machine LockedTo(std::string name, std::vector<ColorRef> colours);

// For the README's table and zendrix-pal --machines: "every colour", "15-bit: 5 bits a
// component", "64 fixed colours".
std::string ColoursName(const ColourConstraint& colours);
// "16 × 16", "4 × 4 background + 4 × 4
// sprite", "none"; `times` is the sign between the numbers.
std::string LayoutName(const SubPaletteLayout& layout, std::string_view times = "×");
// "a colour", "transparent in each", "transparent in the sprites'", "the backdrop in each".
std::string ColourZeroName(ColourZero rule);

// The constraint's rules on whole palettes (as the depth's in colour_depth.h).
EntrySet UnheldEntries(const PaletteEntries& entries, const ColourConstraint& colours);
// The same, and where the machine has a backdrop every colour 0 other than entry 0's colour.
EntrySet UnheldEntries(const PaletteEntries& entries, const Machine& machine);
PaletteEntries SnapChanges(const PaletteEntries& reference, const PaletteEntries& after,
                           const ColourConstraint& colours);
// Every entry snapped, the ramps recalculated and snapped, then the backdrop mirrored: afterwards
// every entry is a colour the machine shows, as the machine shows it.
void SnapPalette(CPalette& palette, const Machine& machine);

}  // namespace zendrix
