#pragma once

#include <array>
#include <cstdint>
#include <vector>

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

// Cell size in pixels for a screen's horizontal dots per inch (0 when no screen is known).
int CellSizeForDpi(int horizontalDpi);

// The editor's whole palette state. Members are public on purpose: the file readers and the
// picture work on them directly, and every invariant is kept by the operations below.
class CPalette {
public:
    explicit CPalette(int horizontalDpi = 0);

    // Only the value 1 marks a node; loaded files may leave any byte value 0..255 here.
    std::array<std::int32_t, kEntryCount> m_node{};
    std::int32_t m_gap = 0;
    std::int32_t m_cellHeight = 25;
    std::int32_t m_cellWidth = 25;
    // Cell of the selection as recorded by the last selection click (kept by the window).
    std::int32_t m_prevCol = 0;
    std::int32_t m_prevRow = 0;
    std::array<std::uint8_t, kEntryCount> m_red{};
    std::array<std::uint8_t, kEntryCount> m_green{};
    std::array<std::uint8_t, kEntryCount> m_blue{};
    // Scratch list rebuilt by every RecalcRamps; means nothing between calls.
    std::vector<std::uint32_t> m_nodeList;
    std::int32_t m_selected = 0;

    bool IsNode(int index) const { return m_node[static_cast<std::size_t>(index)] == 1; }
    ColorRef ColorOf(int index) const;

    // Recomputes every entry strictly between two consecutive nodes as a straight line.
    void RecalcRamps();

    void SelectEntry(int index);
    void SetSelectedColor(ColorRef color);
    void AddNode();
    void RemoveNode();
    void KillNodes();

    bool operator==(const CPalette&) const = default;
};

}  // namespace zendrix
