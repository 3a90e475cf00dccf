// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace zendrix {

inline constexpr int kEntryCount = 256;
inline constexpr int kGridColumns = 16;

// A colour travelling as one value: red in bits 0-7, green in 8-15, blue in 16-23.
using ColorRef = std::uint32_t;

constexpr ColorRef MakeColorRef(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return ColorRef{red} | (ColorRef{green} << 8) | (ColorRef{blue} << 16);
}
constexpr std::uint8_t RedOf(ColorRef c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t GreenOf(ColorRef c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t BlueOf(ColorRef c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

// The colours and node flags of the 256 entries, as one value: what a load commits, what
// "unsaved" compares and what an undo step restores.
struct PaletteEntries {
    // Only the value 1 marks a node; loaded files may leave any byte value 0..255 here.
    std::array<std::int32_t, kEntryCount> m_node{};
    std::array<std::uint8_t, kEntryCount> m_red{};
    std::array<std::uint8_t, kEntryCount> m_green{};
    std::array<std::uint8_t, kEntryCount> m_blue{};

    bool IsNode(int index) const { return m_node[static_cast<std::size_t>(index)] == 1; }
    ColorRef ColorOf(int index) const;

    bool operator==(const PaletteEntries&) const = default;
};

// The ramps' one rounding rule (stated at its definition): entries a+1 .. b-1 of one component
// become the straight line from entry a to entry b (a < b); a and b stay. Whatever must agree
// with the ramps uses this.
void RampSegment(std::array<std::uint8_t, kEntryCount>& component, int a, int b);

// The editor's palette: the entries and the selection. Members are public on purpose: the
// file readers and the picture work on them directly; the selection's type keeps it in 0..255.
class CPalette : public PaletteEntries {
public:
    // The grey start palette: entry i holds (i, i, i), no nodes, entry 0 selected.
    CPalette();

    std::uint8_t m_selected = 0;

    const PaletteEntries& Entries() const { return *this; }
    // Replaces colours and flags exactly as given, without recalculating; the selection stays.
    void SetEntries(const PaletteEntries& entries) { static_cast<PaletteEntries&>(*this) = entries; }

    // Recomputes every entry strictly between two consecutive nodes as a straight line.
    void RecalcRamps();

    void SelectEntry(std::uint8_t index);
    void SetSelectedColor(ColorRef color);
    void AddNode();
    void RemoveNode();
    void KillNodes();

    bool operator==(const CPalette&) const = default;
};

}  // namespace zendrix
