// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/colour_depth.h"

#include <cstdio>

namespace zendrix {

std::optional<ColourDepth> DepthOfBits(int bits) {
    for (ColourDepth depth : kColourDepths) {
        if (BitsOf(depth) == bits) return depth;
    }
    return std::nullopt;
}

std::string DepthName(ColourDepth depth) { return std::to_string(BitsOf(depth)) + "-bit"; }

std::uint8_t SnapComponent(std::uint8_t component, ColourDepth depth) {
    const int step = ComponentStep(depth);
    const int highest = 256 - step;
    const int snapped = (int{component} + step / 2) / step * step;
    return static_cast<std::uint8_t>(snapped > highest ? highest : snapped);
}

ColorRef SnapColour(ColorRef colour, ColourDepth depth) {
    return MakeColorRef(SnapComponent(RedOf(colour), depth), SnapComponent(GreenOf(colour), depth),
                        SnapComponent(BlueOf(colour), depth));
}

bool Holds(ColourDepth depth, ColorRef colour) { return SnapColour(colour, depth) == colour; }

EntrySet UnheldEntries(const PaletteEntries& entries, ColourDepth depth) {
    EntrySet unheld;
    for (int i = 0; i < kEntryCount; ++i) unheld[static_cast<std::size_t>(i)] = !Holds(depth, entries.ColorOf(i));
    return unheld;
}

PaletteEntries Snapped(const PaletteEntries& entries, ColourDepth depth, const EntrySet& which) {
    PaletteEntries result = entries;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        if (!which[i]) continue;
        result.m_red[i] = SnapComponent(entries.m_red[i], depth);
        result.m_green[i] = SnapComponent(entries.m_green[i], depth);
        result.m_blue[i] = SnapComponent(entries.m_blue[i], depth);
    }
    return result;
}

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
    palette.RecalcRamps();
    if (depth == ColourDepth::Bits24) return;
    palette.SetEntries(Snapped(palette.Entries(), depth, RampEntries(palette.Entries())));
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
    const PaletteEntries snapped = Snapped(after, depth, ChangedColours(reference, after));
    bool nodeMoved = false;
    for (int i = 0; i < kEntryCount; ++i) nodeMoved = nodeMoved || (after.IsNode(i) && snapped.ColorOf(i) != after.ColorOf(i));
    if (!nodeMoved) return snapped;
    CPalette recalculated;
    recalculated.SetEntries(snapped);
    recalculated.RecalcRamps();
    return Snapped(recalculated.Entries(), depth, ChangedColours(reference, recalculated.Entries()));
}

void SnapPalette(CPalette& palette, ColourDepth depth) {
    palette.SetEntries(Snapped(palette.Entries(), depth, EntrySet().set()));
    RecalcRampsAtDepth(palette, depth);
}

std::uint16_t Bgr15Word(ColorRef colour) {
    const unsigned red = RedOf(colour) >> 3;
    const unsigned green = GreenOf(colour) >> 3;
    const unsigned blue = BlueOf(colour) >> 3;
    return static_cast<std::uint16_t>(red | (green << 5) | (blue << 10));
}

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
            std::snprintf(text, sizeof text, "%u, %u, %u", red, green, blue);
            break;
    }
    return text;
}

}  // namespace zendrix
