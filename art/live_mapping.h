// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bitset>
#include <cstddef>
#include <memory>

#include "art/image.h"
#include "art/map_image.h"
#include "art/nearest_entry.h"
#include "model/palette.h"

namespace zendrix {

// A true-colour image kept mapped to a palette while the palette is edited. After each change
// of the entries, of the entries mapped among or of the dither, the image is to be mapped
// again: whoever shows it maps the part on screen first (MapArea) and the rest a piece at a
// time when there is nothing else to do (MapMore). Until then, pixels not yet mapped again keep
// the entry they had.
class LiveMapping {
public:
    // About a quarter of a million pixels a piece, so that input is answered in between.
    static constexpr std::size_t kPiecePixels = std::size_t{1} << 18;

    // Maps nothing yet. Pixels that do not fill width × height are refused
    // (std::invalid_argument); std::bad_alloc when the mapping's memory cannot be had.
    LiveMapping(RgbaImage colours, const PaletteEntries& entries, const EntrySet& among = {},
                Dither dither = Dither::None);
    // The mapper keeps a reference to the colours held here.
    LiveMapping(const LiveMapping&) = delete;
    LiveMapping& operator=(const LiveMapping&) = delete;

    // The palette changed.
    void SetEntries(const PaletteEntries& entries);
    // The entries a pixel may take: all when `among` is empty. Nothing to do when it is the same.
    void SetAmong(const EntrySet& among);
    // False when memory for the new dither ran out: the old one stays.
    bool SetDither(Dither dither);

    // Maps at least the pixels of `area` (clipped to the image), or more where that costs less.
    void MapArea(PixelRect area);
    // Maps about `pixels` more of what is left; true once everything is mapped.
    bool MapMore(std::size_t pixels = kPiecePixels);
    void Finish();
    bool Done() const { return m_done; }

    const RgbaImage& Colours() const { return m_colours; }
    EntrySet Among() const { return m_among; }
    Dither CurrentDither() const { return m_dither; }
    // Every pixel's entry as mapped so far (0 under a fully transparent pixel), without a table.
    const IndexedImage& Indices() const { return m_shown; }
    // The source's alpha of each pixel: 0 where it shows nothing.
    const std::vector<std::uint8_t>& Alpha() const { return m_mapper->Result().alpha; }
    // The whole mapping; Finish first.
    const MappedImage& Result() const { return m_mapper->Result(); }
    // The entries visible pixels use; Finish first.
    std::bitset<kEntryCount> UsedEntries() const { return zendrix::UsedEntries(m_mapper->Result()); }

private:
    void Restart();
    void Copy(int rowBegin, int rowEnd);

    RgbaImage m_colours;
    PaletteEntries m_entries;
    EntrySet m_among;
    Dither m_dither;
    NearestLookup m_lookup;
    std::unique_ptr<ImageMapper> m_mapper;
    IndexedImage m_shown;
    bool m_done = false;
};

}  // namespace zendrix
