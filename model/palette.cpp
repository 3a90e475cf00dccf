// SPDX-License-Identifier: GPL-3.0-or-later
#include "palette.h"

namespace zendrix {

// One component over one segment a..b (a < b). The rounding is the contract: IEEE double,
// each operation rounded on its own in this order (s, s*a, s*j, then +t), truncation toward
// zero, low 8 bits stored. Built with -ffp-contract=off so s*j + t is never fused.
// The first node (entry a) only supplies t and is never rewritten, so nodes keep their colour
// and recalculating is idempotent; entries a+1 .. b-1 get exactly the line through a.
void RampSegment(std::array<std::uint8_t, kEntryCount>& c, int a, int b) {
    const double s = static_cast<double>(int{c[b]} - int{c[a]}) / static_cast<double>(b - a);
    const double sa = s * static_cast<double>(a);
    const int t = int{c[a]} - static_cast<int>(sa);
    for (int j = a + 1; j < b; ++j) {
        const double sj = s * static_cast<double>(j);
        const double v = sj + static_cast<double>(t);
        c[j] = static_cast<std::uint8_t>(static_cast<int>(v));
    }
}

CPalette::CPalette() {
    for (int i = 0; i < kEntryCount; ++i) {
        m_red[i] = m_green[i] = m_blue[i] = static_cast<std::uint8_t>(i);
        m_node[i] = 0;
    }
    m_selected = 0;
}

ColorRef PaletteEntries::ColorOf(int index) const {
    return MakeColorRef(m_red[index], m_green[index], m_blue[index]);
}

void CPalette::RecalcRamps() {
    std::array<int, kEntryCount> nodes;
    std::size_t n = 0;
    for (int i = 0; i < kEntryCount; ++i) {
        if (IsNode(i)) nodes[n++] = i;
    }
    if (n < 2) return;
    for (auto* component : {&m_red, &m_green, &m_blue}) {
        for (std::size_t k = 0; k + 1 < n; ++k) RampSegment(*component, nodes[k], nodes[k + 1]);
    }
}

void CPalette::SelectEntry(std::uint8_t index) { m_selected = index; }

void CPalette::SetSelectedColor(ColorRef color) {
    m_red[m_selected] = RedOf(color);
    m_green[m_selected] = GreenOf(color);
    m_blue[m_selected] = BlueOf(color);
    if (m_node[m_selected] == 1) RecalcRamps();
}

void CPalette::AddNode() {
    m_node[m_selected] = 1;
    RecalcRamps();
}

void CPalette::RemoveNode() {
    m_node[m_selected] = 0;
    RecalcRamps();
}

void CPalette::KillNodes() {
    m_node.fill(0);
    RecalcRamps();
}

}  // namespace zendrix
