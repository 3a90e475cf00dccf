// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/colour_depth.h"

#include <cstdio>

namespace zendrix {

// Only kColourDepths is searched, so 6 gives nullopt even though Bits6 exists.
std::optional<ColourDepth> DepthOfBits(int bits) {
    for (ColourDepth depth : kColourDepths) {
        if (BitsOf(depth) == bits) return depth;
    }
    return std::nullopt;
}

std::string DepthName(ColourDepth depth) { return std::to_string(BitsOf(depth)) + "-bit"; }

// Rounds to the nearest multiple of `step`, halves up, then clamps. At 15-bit, 252 becomes (252 +
// 4) / 8 × 8 = 256, above 248, so 248. At 6 bits, 127 becomes 169 / 85 = 1, so 85, and 128 becomes
// 2, so 170. At 24-bit the step is 1 and the value stays.
std::uint8_t SnapComponent(std::uint8_t component, ColourDepth depth) {
    const int step = ComponentStep(depth);
    const int highest = depth == ColourDepth::Bits6 ? 255 : 256 - step;
    const int snapped = (int{component} + step / 2) / step * step;
    return static_cast<std::uint8_t>(snapped > highest ? highest : snapped);
}

ColorRef SnapColour(ColorRef colour, ColourDepth depth) {
    return MakeColorRef(SnapComponent(RedOf(colour), depth), SnapComponent(GreenOf(colour), depth),
                        SnapComponent(BlueOf(colour), depth));
}

// A colour is held exactly when snapping leaves it unchanged.
bool Holds(ColourDepth depth, ColorRef colour) { return SnapColour(colour, depth) == colour; }

SnapRule DepthRule(ColourDepth depth) {
    return [depth](ColorRef colour) { return SnapColour(colour, depth); };
}

EntrySet UnheldEntries(const PaletteEntries& entries, ColourDepth depth) {
    return UnheldEntries(entries, DepthRule(depth));
}

EntrySet UnheldEntries(const PaletteEntries& entries, const SnapRule& snap) {
    EntrySet unheld;
    for (int i = 0; i < kEntryCount; ++i) {
        const ColorRef colour = entries.ColorOf(i);
        unheld[static_cast<std::size_t>(i)] = snap(colour) != colour;
    }
    return unheld;
}

PaletteEntries Snapped(const PaletteEntries& entries, ColourDepth depth, const EntrySet& which) {
    return Snapped(entries, DepthRule(depth), which);
}

// Only the three components are written, so node flags and unlisted entries keep their values.
PaletteEntries Snapped(const PaletteEntries& entries, const SnapRule& snap, const EntrySet& which) {
    PaletteEntries result = entries;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        if (!which[i]) continue;
        const ColorRef near = snap(entries.ColorOf(static_cast<int>(i)));
        result.m_red[i] = RedOf(near);
        result.m_green[i] = GreenOf(near);
        result.m_blue[i] = BlueOf(near);
    }
    return result;
}

// `previous` is the last node seen; the inner loop runs only once a first node exists. Entries
// before the first node, after the last one, and between adjacent nodes are not marked. For
// example, nodes 2 and 5 mark 3 and 4.
EntrySet RampEntries(const PaletteEntries& entries) {
    EntrySet between;
    int previous = -1;
    for (int i = 0; i < kEntryCount; ++i) {
        if (!entries.IsNode(i)) continue;
        for (int j = previous + 1; previous >= 0 && j < i; ++j) between.set(static_cast<std::size_t>(j));
        previous = i;
    }
    return between;
}

void RecalcRampsAtDepth(CPalette& palette, ColourDepth depth) {
    // At 24 bits every snap is the identity, so only the plain recalculation is needed.
    if (depth == ColourDepth::Bits24) {
        palette.RecalcRamps();
        return;
    }
    RecalcRampsSnapped(palette, DepthRule(depth));
}

void RecalcRampsSnapped(CPalette& palette, const SnapRule& snap) {
    // Nodes are not in RampEntries, so their colours stay as they were, held or not.
    palette.RecalcRamps();
    palette.SetEntries(Snapped(palette.Entries(), snap, RampEntries(palette.Entries())));
}

namespace {

EntrySet ChangedColours(const PaletteEntries& reference, const PaletteEntries& after) {
    EntrySet changed;
    for (int i = 0; i < kEntryCount; ++i) changed[static_cast<std::size_t>(i)] = after.ColorOf(i) != reference.ColorOf(i);
    return changed;
}

}  // namespace

PaletteEntries SnapChanges(const PaletteEntries& reference, const PaletteEntries& after, ColourDepth depth) {
    if (depth == ColourDepth::Bits24) return after;
    return SnapChanges(reference, after, DepthRule(depth));
}

// The first snap can move a node, and the ramps from that node would then no longer match. In that
// case the ramps are rebuilt on a scratch palette, and every entry whose colour now differs from
// `reference` is snapped again. This includes ramp entries the action never touched.
PaletteEntries SnapChanges(const PaletteEntries& reference, const PaletteEntries& after, const SnapRule& snap) {
    const PaletteEntries snapped = Snapped(after, snap, ChangedColours(reference, after));
    bool nodeMoved = false;
    for (int i = 0; i < kEntryCount; ++i) nodeMoved = nodeMoved || (after.IsNode(i) && snapped.ColorOf(i) != after.ColorOf(i));
    if (!nodeMoved) return snapped;
    CPalette recalculated;
    recalculated.SetEntries(snapped);
    recalculated.RecalcRamps();
    return Snapped(recalculated.Entries(), snap, ChangedColours(reference, recalculated.Entries()));
}

void SnapPalette(CPalette& palette, ColourDepth depth) { SnapPalette(palette, DepthRule(depth)); }

void SnapPalette(CPalette& palette, const SnapRule& snap) {
    // The nodes are snapped first, so the ramps that follow start from held colours.
    palette.SetEntries(Snapped(palette.Entries(), snap, EntrySet().set()));
    RecalcRampsSnapped(palette, snap);
}

// Shifting right by 3 truncates to the top five bits. For example, red 255 gives 31, so the word
// is 0x001F.
std::uint16_t Bgr15Word(ColorRef colour) {
    const unsigned red = RedOf(colour) >> 3;
    const unsigned green = GreenOf(colour) >> 3;
    const unsigned blue = BlueOf(colour) >> 3;
    return static_cast<std::uint16_t>(red | (green << 5) | (blue << 10));
}

// The colour is snapped first, then shifted down to the depth's own bits. At 12-bit, red 255 snaps
// to 240 and shifts to 15, written "F". At 6 bits, 170 >> 6 gives 2. The longest text, "255, 255,
// 255", fits in 16 bytes.
std::string DepthNotation(ColorRef colour, ColourDepth depth) {
    const ColorRef near = SnapColour(colour, depth);
    const int shift = 8 - ComponentBits(depth);
    const unsigned red = RedOf(near) >> shift;
    const unsigned green = GreenOf(near) >> shift;
    const unsigned blue = BlueOf(near) >> shift;
    char text[16];
    switch (depth) {
        case ColourDepth::Bits24:
            std::snprintf(text, sizeof text, "#%02x%02x%02x", red, green, blue);
            break;
        case ColourDepth::Bits15:
            std::snprintf(text, sizeof text, "0x%04X", unsigned{Bgr15Word(near)});
            break;
        case ColourDepth::Bits12:
            std::snprintf(text, sizeof text, "$%X%X%X", red, green, blue);
            break;
        case ColourDepth::Bits18:
        case ColourDepth::Bits9:
        case ColourDepth::Bits6:
            std::snprintf(text, sizeof text, "%u, %u, %u", red, green, blue);
            break;
    }
    return text;
}

}  // namespace zendrix
