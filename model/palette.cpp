#include "palette.h"

#include <cassert>

namespace zendrix {

namespace {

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

}  // namespace

int CellSizeForDpi(int horizontalDpi) { return horizontalDpi < 100 ? 25 : 27; }

CPalette::CPalette(int horizontalDpi) {
    for (int i = 0; i < kEntryCount; ++i) {
        m_red[i] = m_green[i] = m_blue[i] = static_cast<std::uint8_t>(i);
        m_node[i] = 0;
    }
    m_gap = 0;
    m_cellHeight = m_cellWidth = CellSizeForDpi(horizontalDpi);
    m_selected = 0;
}

ColorRef CPalette::ColorOf(int index) const {
    return MakeColorRef(m_red[index], m_green[index], m_blue[index]);
}

void CPalette::RecalcRamps() {
    m_nodeList.clear();
    for (std::uint32_t i = 0; i < kEntryCount; ++i) {
        if (m_node[i] == 1) m_nodeList.push_back(i);
    }
    const std::size_t n = m_nodeList.size();
    if (n < 2) return;
    for (auto* component : {&m_red, &m_green, &m_blue}) {
        for (std::size_t k = 0; k + 1 < n; ++k) {
            RampSegment(*component, static_cast<int>(m_nodeList[k]), static_cast<int>(m_nodeList[k + 1]));
        }
    }
}

void CPalette::SelectEntry(int index) {
    assert(index >= 0 && index < kEntryCount);
    m_selected = index;
}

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
