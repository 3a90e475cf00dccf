// SPDX-License-Identifier: GPL-3.0-or-later
#include "art/live_mapping.h"

#include <algorithm>
#include <limits>
#include <new>

namespace zendrix {

// m_colours is declared before m_mapper, so the mapper is built on the colours held here, not on
// the moved-from argument. m_shown starts with every index 0 and no table; an image with no rows
// counts as done from the start.
LiveMapping::LiveMapping(RgbaImage colours, const PaletteEntries& entries, const EntrySet& among, Dither dither)
    : m_colours(std::move(colours)),
      m_entries(entries),
      m_among(among),
      m_dither(dither),
      m_lookup(entries, among),
      m_mapper(std::make_unique<ImageMapper>(m_colours, dither)),
      m_shown{m_colours.width, m_colours.height, std::vector<std::uint8_t>(m_colours.pixels.size()), {}},
      m_done(m_colours.height <= 0) {}

void LiveMapping::SetEntries(const PaletteEntries& entries) {
    m_entries = entries;
    // Every call rebuilds the lookup and starts over, even when the entries are the same.
    m_lookup.Rebuild(m_entries, m_among);
    Restart();
}

void LiveMapping::SetAmong(const EntrySet& among) {
    if (among == m_among) return;
    m_among = among;
    m_lookup.Rebuild(m_entries, m_among);
    Restart();
}

bool LiveMapping::SetDither(Dither dither) {
    if (dither == m_dither) return true;
    try {
        // The new mapper is built before anything changes, so when memory runs out the old mapper
        // and dither stay in use.
        m_mapper = std::make_unique<ImageMapper>(m_colours, dither);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_dither = dither;
    Restart();
    return true;
}

void LiveMapping::Restart() {
    m_mapper->Restart();
    m_done = m_colours.height <= 0;
}

void LiveMapping::MapArea(PixelRect area) {
    if (m_done || area.width <= 0 || area.height <= 0) return;
    const int before = m_mapper->RowsDone();
    m_mapper->MapArea(m_lookup, area);
    // Rows mapped in order since the last call are copied, and so are the area's own rows, which
    // unordered mapping may fill without moving RowsDone.
    Copy(before, m_mapper->RowsDone());
    Copy(area.y, area.y + area.height);
    m_done = m_mapper->RowsDone() >= m_colours.height;
}

bool LiveMapping::MapMore(std::size_t pixels) {
    if (m_done) return true;
    // Rows per piece: pixels over width, at least one row and at most the whole height. Example:
    // width 1000 and 262,144 pixels give 262 rows.
    const auto rows = static_cast<int>(std::clamp<std::size_t>(pixels / std::size_t(std::max(1, m_colours.width)), 1,
                                                               std::size_t(m_colours.height)));
    const int before = m_mapper->RowsDone();
    m_mapper->MapRows(m_lookup, before + rows);
    Copy(before, m_mapper->RowsDone());
    m_done = m_mapper->RowsDone() >= m_colours.height;
    return m_done;
}

void LiveMapping::Finish() {
    // Each call asks for the whole height, so one pass normally ends it.
    while (!MapMore(std::numeric_limits<std::size_t>::max())) {
    }
}

void LiveMapping::Copy(int rowBegin, int rowEnd) {
    rowBegin = std::max(rowBegin, 0);
    rowEnd = std::min(rowEnd, m_colours.height);
    // Only copied rows change m_shown, so rows not yet mapped again keep the entries they showed
    // before.
    if (rowBegin >= rowEnd) return;
    const std::vector<std::uint8_t>& mapped = m_mapper->Result().indices;
    const auto width = static_cast<std::ptrdiff_t>(m_colours.width);
    std::copy(mapped.begin() + rowBegin * width, mapped.begin() + rowEnd * width,
              m_shown.indices.begin() + rowBegin * width);
}

}  // namespace zendrix
