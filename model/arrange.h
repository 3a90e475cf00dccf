// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "model/palette.h"
#include "model/permutation.h"

namespace zendrix {

// The arranging operations: pure functions from entries and a set of entries to new entries.
// A colour's node flag always travels with it. None of them recalculates the ramps: the
// caller does that afterwards, as after every change. Entries that then lie between two nodes
// follow the ramps, so a pixel of such an entry may change colour even where the operation
// itself kept every pixel's colour.

// The entries an operation acts on: bit i set for entry i.
using EntrySet = std::bitset<kEntryCount>;

// How many pixels of an image use each entry.
using UseCounts = std::array<std::uint64_t, kEntryCount>;

// Entries first..last, both included; empty when first > last. Both must be in 0..255.
EntrySet EntryRange(int first, int last);

struct Arranged {
    PaletteEntries entries;
    Permutation permutation;  // old index -> new index; `entries` is the input with it applied
};

// Drag and drop: the selected entries, in their order, land as one block before entry `gap`
// (0..256; 256 is after the last entry). The others keep their order, close up and make room.
Arranged MoveBefore(const PaletteEntries& entries, const EntrySet& selection, int gap);

// Alt+arrows: every selected entry moves by `step` places (±1 an entry, ±16 a row) keeping
// the selection's shape; the others keep their order and fill the places left. When an entry
// would leave 0..255 nothing moves: the entries come back unchanged with the identity.
Arranged MoveBy(const PaletteEntries& entries, const EntrySet& selection, int step);

// The k-th entry of `first` and the k-th entry of `second` exchange places. The two sets must
// have the same size and no entry in common (std::invalid_argument otherwise).
Arranged Swap(const PaletteEntries& entries, const EntrySet& first, const EntrySet& second);

// Ctrl+drag: the selected entries' colours and flags, in their order, written over the entries
// from `target` (0..255) on; those that would land past entry 255 are left out. Not a
// permutation: pixels keep their indices, and the entries written over take new colours. Only
// the entries come back.
PaletteEntries CopyColours(const PaletteEntries& entries, const EntrySet& selection, int target);

// The selected entries in the opposite order, on the same places.
Arranged Reverse(const PaletteEntries& entries, const EntrySet& selection);

enum class SortKey {
    // OKLab L, dark first.
    Lightness,
    // OKLab hue angle from red through yellow, green, cyan and blue to magenta. Greys
    // (red = green = blue) have no hue and come first, dark first; equal hues go dark first.
    Hue,
    // OKLab chroma relative to lightness (C / L), greys (red = green = blue) and black 0,
    // greyest first.
    Saturation,
};

// The selected entries sorted by the key, on the same places; stable: equal keys keep their
// order.
Arranged Sort(const PaletteEntries& entries, const EntrySet& selection, SortKey key);

// The selected entries sorted by use, most used first, on the same places; stable.
Arranged SortByUse(const PaletteEntries& entries, const EntrySet& selection, const UseCounts& uses);

// The selected entries strictly between the first and the last selected one take the colour
// of the straight line from the first to the last at their own index, rounded exactly as
// CPalette::RecalcRamps rounds a ramp between two nodes there. Flags stay; no nodes are made.
// Fewer than three selected entries change nothing. Not a permutation: only the entries come
// back.
PaletteEntries Spread(const PaletteEntries& entries, const EntrySet& selection);

struct Merged {
    // The entries, unchanged: a freed entry keeps its colour and flag, because changing
    // either could change the ramps, and with them entries that pixels still use.
    PaletteEntries entries;
    // What each image index becomes: a freed entry -> the earliest selected entry of its
    // colour, every other entry -> itself. Not a permutation and not invertible: an undo keeps
    // the indices from before.
    std::array<std::uint8_t, kEntryCount> pixelMap;
    // The freed entries: once the map is applied, no pixel uses them.
    EntrySet freed;
};

// Every selected entry equal in colour (flags aside) to an earlier selected entry is freed:
// its pixels move to the earliest one.
Merged MergeDuplicates(const PaletteEntries& entries, const EntrySet& selection);

// The selected entries that no pixel uses move after those used, on the selection's places;
// each group keeps its order.
Arranged GatherUnused(const PaletteEntries& entries, const EntrySet& selection, const UseCounts& uses);

}  // namespace zendrix
