// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "art/image.h"
#include "art/map_image.h"
#include "model/machine.h"
#include "model/palette.h"

namespace zendrix {

// The tiles art is cut into: 8 × 8 unless chosen, 1 to 64 pixels each way.
struct TileSize {
    int width = 8;
    int height = 8;

    static constexpr int kLargest = 64;
    bool Valid() const { return width >= 1 && width <= kLargest && height >= 1 && height <= kLargest; }
    bool operator==(const TileSize&) const = default;
};

// True-colour art mapped as a machine with sub-palettes shows it: each tile (the last column and
// row of tiles may be narrower) takes one sub-palette, each of its pixels an entry of it, so a
// pixel's entry is sub-palette × size + colour.
//
// Within a sub-palette a pixel takes the entry ImageMapper would give it among the sub-palette's
// shown entries (Machine::ShownEntries: a colour 0 that shows nothing is never taken by a
// visible pixel; where the machine has a backdrop, colour 0 shows entry 0's colour), with the
// dither confined to the tile: ordered dither scaled to the sub-palette's spread, error diffusion
// starting afresh in each tile and dropping what falls off its edges, its rows in the image's
// alternate directions. A fully transparent pixel takes colour 0.
//
// Each tile takes the sub-palette that shows it with the least error, the lowest of equal ones.
// A tile's error in a sub-palette: the OKLab distance (as a float) of each visible pixel's colour
// to the colour its entry shows, summed row by row in double, then 1 for each transparent pixel
// where colour 0 shows a colour of its own (not the backdrop): such a pixel would show.
//
// Live editing changes a few entries at a time. SetPalette notes which sub-palettes changed;
// mapping then visits only the tiles such a change can reach: a tile whose sub-palette changed
// is mapped afresh, and for any other only the changed sub-palettes are measured, and only where
// a bound leaves room for them to win. The bound: a tile's pixels fall into a few groups (its
// colours, or clusters of them), and no pixel lies nearer to a sub-palette than its group's
// middle does, less the pixel's own distance from that middle. Holds a reference to the image,
// which must outlive it and stay unchanged.
class TileMapper {
public:
    // Images of up to this many pixels have their pixels' OKLab values kept (12 bytes a pixel);
    // larger ones have them worked out each time they are needed.
    static constexpr std::size_t kCachedPixels = std::size_t(2048) * 2048;

    // The machine must have sub-palettes (2 to 256 colours each, at most 32 of them) and the
    // tile size be valid; pixels must fill width × height (else std::invalid_argument).
    // `cachedPixels` moves the limit above (tests map small images both ways).
    TileMapper(const RgbaImage& image, const Machine& machine, TileSize tile, Dither dither,
               std::size_t cachedPixels = kCachedPixels);
    ~TileMapper();
    TileMapper(const TileMapper&) = delete;
    TileMapper& operator=(const TileMapper&) = delete;

    // The entries to map to; the first call maps everything, later ones what their changes reach.
    void SetPalette(const PaletteEntries& entries);
    // Maps what is left to map of the tiles that `area` touches; MapAll of every tile.
    void MapArea(PixelRect area);
    void MapAll();
    bool Done() const;

    const MappedImage& Result() const { return m_result; }
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    TileSize Tile() const { return m_tile; }
    // The sub-palette of tile (column, row), of the tile holding pixel (x, y).
    int SubPaletteOfTile(int column, int row) const { return m_tiles[TileIndex(column, row)].best; }
    int SubPaletteAt(int x, int y) const { return SubPaletteOfTile(x / m_tile.width, y / m_tile.height); }
    // The tile's error in its sub-palette (as the class comment defines it).
    double TileError(int column, int row) const { return m_tiles[TileIndex(column, row)].error; }
    // The tiles (column + row × Columns()) whose pixels or sub-palette changed since the last call.
    std::vector<int> TakeChangedTiles();
    // How many sub-palettes were measured on tiles since constructed: the work done.
    std::uint64_t Measured() const { return m_measured; }

private:
    // Some of a tile's visible pixels: their middle, how many, and their distances to it summed.
    struct Group {
        OkLab middle;
        int pixels = 0;
        double spread = 0;
    };
    static constexpr int kGroups = 4;
    struct TileState {
        std::array<Group, kGroups> groups{};
        int visible = 0;
        int transparent = 0;
        int best = 0;
        double error = 0;
        std::uint32_t pending = 0;  // sub-palettes changed since the tile was mapped
        bool mapped = false;
        bool changed = false;
    };

    void Summarise(std::size_t tile);
    std::size_t TileIndex(int column, int row) const { return std::size_t(row) * std::size_t(m_columns) + std::size_t(column); }
    void MapTile(std::size_t tile);
    // The tile's error in the sub-palette, its entries into `out` (row by row within the tile).
    double Measure(std::size_t tile, int subPalette, std::uint8_t* out);
    double LowerBound(const TileState& tile, int subPalette) const;
    void ChooseEntries(std::size_t tile, int subPalette, std::uint8_t* out);
    void Diffuse(std::size_t tile, int subPalette, std::uint8_t* out);

    const RgbaImage& m_image;
    Machine m_machine;
    TileSize m_tile;
    Dither m_dither;
    int m_columns = 0;
    int m_rows = 0;
    int m_count = 0;
    std::vector<TileState> m_tiles;
    OkLab PixelLab(std::size_t i) const {
        if (m_L.empty()) return ToOkLab(m_image.pixels[i].red, m_image.pixels[i].green, m_image.pixels[i].blue);
        return {m_L[i], m_a[i], m_b[i]};
    }
    // The visible pixels' OKLab values, row by row (transparent ones left 0); empty past
    // kCachedPixels.
    std::vector<float> m_L, m_a, m_b;
    // Per sub-palette: its shown entries in rising order with their OKLab values, four at a
    // time component by component (past the end: far-away colours); their spread, and what the
    // ordered dither adds at each place of its matrix for that spread.
    struct alignas(16) Chunk {
        float L[4];
        float a[4];
        float b[4];
        std::int32_t entry[4];
    };
    struct ShownColours {
        std::vector<Chunk> chunks;
        int spread = 0;
        std::vector<int> offsets;
    };
    static std::uint8_t Nearest(const ShownColours& shown, const OkLab& colour);
    static float LeastDistanceSquared(const ShownColours& shown, const OkLab& colour);
    std::vector<ShownColours> m_shown;
    std::vector<EntrySet> m_shownEntries;
    std::array<OkLab, kEntryCount> m_entryLab{};
    PaletteEntries m_entries;
    bool m_havePalette = false;
    MappedImage m_result;
    std::vector<std::uint8_t> m_scratch, m_bestScratch;
    std::vector<int> m_error, m_nextError;
    std::uint64_t m_measured = 0;
};

// The mapped art as an indexed file holds it: the machine's view of `entries` as its table
// (the backdrop mirrored), each colour 0 that shows nothing transparent, the rest opaque.
IndexedImage TiledWithPalette(const MappedImage& image, const PaletteEntries& entries, const Machine& machine);

}  // namespace zendrix
