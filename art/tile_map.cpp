// SPDX-License-Identifier: GPL-3.0-or-later
#include "art/tile_map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "art/lanes.h"
#include "art/nearest_entry.h"

namespace zendrix {

namespace {

// Caps the sub-palette count at 32 because `pending` and the `changed` masks in SetPalette give
// each sub-palette one bit of a std::uint32_t; it also sizes MapTile's ordering array.
constexpr int kMostSubPalettes = 32;
// Where a sub-palette's list of colours is padded: farther than any colour, and finite squared.
constexpr float kFarAway = 1e15f;
// Starting value for the lane minima in Nearest and LeastDistanceSquared, so the first chunk's
// distances always replace it, padding (kFarAway squared, about 1e30, still finite) included.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The bound is exact arithmetic done in floats: it must never shut out a sub-palette that rounding
// alone would let win, so it is shrunk a little before it is believed.
bool BoundShutsOut(double bound, int pixels, double best) { return bound * (1 - 1e-4) - 1e-5 * (pixels + 1) > best; }

// Holds an ordered-dither channel to a byte: for example, 250 + 12 gives 255 and 5 − 12 gives 0.
std::uint8_t Clamp8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

using lanes::Float4;
using lanes::Int4;
using lanes::Load;

// The squared distances from one colour to four, in DistanceSquared's order of operations.
Float4 DistancesSquared(const OkLab& colour, const float* L, const float* a, const float* b) {
    // `Float4{} + scalar` broadcasts the one colour's component into all four lanes before
    // subtracting the four entries' components.
    const Float4 dL = Float4{} + colour.L - Load(L), da = Float4{} + colour.a - Load(a), db = Float4{} + colour.b - Load(b);
    return dL * dL + da * da + db * db;
}

}  // namespace

// Validates the machine and tile, sizes the tile grid and result, caches OKLab values if the image
// is small enough, summarises every tile for the bound, then sizes the per-tile scratch and the
// two diffusion rows.
TileMapper::TileMapper(const RgbaImage& image, const Machine& machine, TileSize tile, Dither dither,
                       std::size_t cachedPixels)
    : m_image(image), m_machine(machine), m_tile(tile), m_dither(dither) {
    const SubPaletteLayout& layout = machine.layout;
    // More than kMostSubPalettes would overflow the bit masks, and fewer than 2 colours leaves
    // nothing to choose between.
    if (!layout.HasSubPalettes() || layout.count > kMostSubPalettes || layout.size < 2 ||
        layout.EntriesUsed() > kEntryCount) {
        throw std::invalid_argument("TileMapper: the machine has no sub-palettes to map tiles to");
    }
    if (!tile.Valid()) throw std::invalid_argument("TileMapper: a tile is 1 to 64 pixels each way");
    if (!image.PixelsFillIt()) throw std::invalid_argument("TileMapper: the pixels do not fill width × height");
    m_count = layout.count;
    // Rounds up so a partial last column or row still gets a tile: a 20-pixel-wide image with
    // 8-wide tiles has 3 columns, the last 4 pixels wide.
    m_columns = (image.width + tile.width - 1) / tile.width;
    m_rows = (image.height + tile.height - 1) / tile.height;
    m_tiles.resize(std::size_t(m_columns) * std::size_t(m_rows));
    m_result.width = image.width;
    m_result.height = image.height;
    m_result.indices.assign(image.pixels.size(), 0);
    m_result.alpha.resize(image.pixels.size());
    // The cache is all or nothing: when it is left empty, PixelLab converts from the image on
    // every call.
    const bool keepLab = image.pixels.size() <= cachedPixels;
    if (keepLab) {
        m_L.assign(image.pixels.size(), 0);
        m_a.assign(image.pixels.size(), 0);
        m_b.assign(image.pixels.size(), 0);
    }
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const Rgba p = image.pixels[i];
        m_result.alpha[i] = p.alpha;
        // Transparent pixels keep 0 in the cache; every reader (Summarise, Measure, ChooseEntries,
        // Diffuse) checks alpha first and never uses them as colours.
        if (p.alpha == 0 || !keepLab) continue;
        const OkLab lab = ToOkLab(p.red, p.green, p.blue);
        m_L[i] = lab.L;
        m_a[i] = lab.a;
        m_b[i] = lab.b;
    }
    // Must follow the loop above: Summarise reads m_result.alpha and PixelLab, both filled there.
    for (std::size_t tile = 0; tile < m_tiles.size(); ++tile) Summarise(tile);
    m_shown.resize(std::size_t(m_count));
    // A sub-palette's shown entries depend only on the machine, so they are found once here;
    // SetPalette and the chunk lists rely on them.
    for (int s = 0; s < m_count; ++s) m_shownEntries.push_back(machine.ShownEntries(s));
    const std::size_t tilePixels = std::size_t(tile.width) * std::size_t(tile.height);
    m_scratch.resize(tilePixels);
    m_bestScratch.resize(tilePixels);
    // Three channels per slot, with one extra slot on each side of the tile's width to catch error
    // pushed off either edge.
    m_error.resize(3 * (std::size_t(tile.width) + 2));
    m_nextError.resize(m_error.size());
}

TileMapper::~TileMapper() = default;

// The groups: the tile's colours where it has few, else clusters found by a few rounds of
// k-means from spread-out starts.
void TileMapper::Summarise(std::size_t tile) {
    TileState& t = m_tiles[tile];
    // Tiles are numbered row by row, so index 7 with 3 columns is column 1, row 2.
    const int column = static_cast<int>(tile % std::size_t(m_columns)), row = static_cast<int>(tile / std::size_t(m_columns));
    const int x0 = column * m_tile.width, y0 = row * m_tile.height;
    // Clipped to the image, so edge tiles count only their real pixels.
    const int x1 = std::min(x0 + m_tile.width, m_image.width), y1 = std::min(y0 + m_tile.height, m_image.height);
    std::vector<OkLab> pixels;
    std::vector<ColorRef> colours;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::size_t i = m_result.Offset(x, y);
            if (m_result.alpha[i] == 0) {
                ++t.transparent;
                continue;
            }
            pixels.push_back(PixelLab(i));
            const Rgba p = m_image.pixels[i];
            colours.push_back(MakeColorRef(p.red, p.green, p.blue));
        }
    }
    t.visible = static_cast<int>(pixels.size());
    if (pixels.empty()) return;
    std::vector<OkLab> middles;
    // Distinct colours decide the case: a tile with at most kGroups colours uses them as exact
    // middles.
    std::vector<ColorRef> distinct = colours;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (distinct.size() <= std::size_t{kGroups}) {
        // Each middle equals its pixels' OKLab value, so their spreads come out 0 and the bound is
        // as tight as it can be.
        for (const ColorRef c : distinct) middles.push_back(ToOkLab(c));
    } else {
        // Farthest-point seeding: start from the first pixel, then repeatedly add the pixel
        // farthest from every middle chosen so far; the strict `>` keeps the earliest pixel on
        // ties.
        middles.push_back(pixels[0]);
        while (middles.size() < std::size_t{kGroups}) {
            std::size_t farthest = 0;
            float far = -1;
            for (std::size_t k = 0; k < pixels.size(); ++k) {
                float nearest = std::numeric_limits<float>::infinity();
                for (const OkLab& m : middles) nearest = std::min(nearest, DistanceSquared(pixels[k], m));
                if (nearest > far) {
                    far = nearest;
                    farthest = k;
                }
            }
            middles.push_back(pixels[farthest]);
        }
    }
    std::vector<int> groupOf(pixels.size());
    // Puts each pixel in the group with the nearest middle, the lowest-numbered group winning
    // ties.
    const auto assign = [&] {
        for (std::size_t k = 0; k < pixels.size(); ++k) {
            int nearest = 0;
            for (std::size_t g = 1; g < middles.size(); ++g) {
                if (DistanceSquared(pixels[k], middles[g]) < DistanceSquared(pixels[k], middles[std::size_t(nearest)])) {
                    nearest = static_cast<int>(g);
                }
            }
            groupOf[k] = nearest;
        }
    };
    assign();
    // The k-means rounds only run in the clustered case; in the few-colours case the middles are
    // already exact.
    for (int round = 0; round < 4 && distinct.size() > std::size_t{kGroups}; ++round) {
        std::vector<double> L(middles.size()), a(middles.size()), b(middles.size()), n(middles.size());
        for (std::size_t k = 0; k < pixels.size(); ++k) {
            const auto g = std::size_t(groupOf[k]);
            L[g] += pixels[k].L;
            a[g] += pixels[k].a;
            b[g] += pixels[k].b;
            n[g] += 1;
        }
        for (std::size_t g = 0; g < middles.size(); ++g) {
            // A group left empty keeps its previous middle instead of dividing by zero.
            if (n[g] > 0) middles[g] = {float(L[g] / n[g]), float(a[g] / n[g]), float(b[g] / n[g])};
        }
        assign();
    }
    // When a tile has fewer than kGroups colours, the remaining groups keep 0 pixels, and
    // LowerBound skips them.
    for (std::size_t g = 0; g < middles.size(); ++g) t.groups[g].middle = middles[g];
    for (std::size_t k = 0; k < pixels.size(); ++k) {
        Group& group = t.groups[std::size_t(groupOf[k])];
        ++group.pixels;
        // Sums plain distances, not squares, because the bound subtracts them from the middle's
        // distance (triangle inequality).
        group.spread += std::sqrt(double{DistanceSquared(pixels[k], group.middle)});
    }
}

void TileMapper::SetPalette(const PaletteEntries& entries) {
    // The backdrop is mirrored in before comparing, so a change to entry 0 also counts for every
    // colour 0 that shows it.
    const PaletteEntries shown = m_machine.WithBackdrop(entries);
    std::uint32_t changed = 0;
    for (int s = 0; s < m_count; ++s) {
        const EntrySet& set = m_shownEntries[std::size_t(s)];
        // On the first call every sub-palette counts as changed; afterwards only a sub-palette
        // whose shown entries changed colour does.
        bool differs = !m_havePalette;
        for (std::size_t e = 0; e < kEntryCount && !differs; ++e) {
            differs = set.test(e) && shown.ColorOf(static_cast<int>(e)) != m_entries.ColorOf(static_cast<int>(e));
        }
        if (differs) changed |= 1u << s;
    }
    for (int e = 0; e < kEntryCount; ++e) {
        // Only entries whose colour changed are converted to OKLab again.
        if (!m_havePalette || shown.ColorOf(e) != m_entries.ColorOf(e)) m_entryLab[std::size_t(e)] = ToOkLab(shown.ColorOf(e));
    }
    m_entries = shown;
    m_havePalette = true;
    // Chunk lists are rebuilt only for the changed sub-palettes; the others keep theirs.
    for (int s = 0; s < m_count; ++s) {
        if (!(changed & (1u << s))) continue;
        const auto k = std::size_t(s);
        ShownColours& colours = m_shown[k];
        colours.chunks.clear();
        std::size_t count = 0;
        for (std::size_t e = 0; e < kEntryCount; ++e) {
            if (!m_shownEntries[k].test(e)) continue;
            // A new chunk starts with all four lanes padded far away but given the real entry `e`,
            // so a padded lane can only win if it is effectively never nearest. For example, 15
            // shown entries make 4 chunks with one padded lane in the last.
            if (count % 4 == 0) colours.chunks.push_back({{kFarAway, kFarAway, kFarAway, kFarAway},
                                                          {kFarAway, kFarAway, kFarAway, kFarAway},
                                                          {kFarAway, kFarAway, kFarAway, kFarAway},
                                                          {std::int32_t(e), std::int32_t(e), std::int32_t(e), std::int32_t(e)}});
            Chunk& chunk = colours.chunks.back();
            chunk.L[count % 4] = m_entryLab[e].L;
            chunk.a[count % 4] = m_entryLab[e].a;
            chunk.b[count % 4] = m_entryLab[e].b;
            chunk.entry[count % 4] = std::int32_t(e);
            ++count;
        }
        colours.spread = PaletteSpread(shown, m_shownEntries[k]);
        // The ordered offsets depend on the spread, so they are redone whenever the colours are.
        if (m_dither == Dither::Ordered4 || m_dither == Dither::Ordered8) {
            colours.offsets = OrderedOffsets(OrderedSide(m_dither), colours.spread);
        }
    }
    if (changed == 0) return;
    // Only marks tiles; nothing is remapped until MapArea or MapAll visits them.
    for (TileState& t : m_tiles) t.pending |= changed;
}

void TileMapper::MapArea(PixelRect area) {
    // Before the first SetPalette there are no entries to map to.
    if (!m_havePalette) return;
    const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
    const int x1 = std::min(area.x + area.width, m_image.width), y1 = std::min(area.y + area.height, m_image.height);
    if (x0 >= x1 || y0 >= y1) return;
    // Covers every tile row the clipped area touches: rows y 5 to 19 with 8-high tiles give rows 0
    // to 2.
    for (int row = y0 / m_tile.height; row <= (y1 - 1) / m_tile.height; ++row) {
        for (int column = x0 / m_tile.width; column <= (x1 - 1) / m_tile.width; ++column) {
            const std::size_t tile = TileIndex(column, row);
            if (m_tiles[tile].pending != 0) MapTile(tile);
        }
    }
}

void TileMapper::MapAll() { MapArea({0, 0, m_image.width, m_image.height}); }

bool TileMapper::Done() const {
    // False before any palette, even though no tile is pending then.
    return m_havePalette && std::all_of(m_tiles.begin(), m_tiles.end(), [](const TileState& t) { return t.pending == 0; });
}

std::vector<int> TileMapper::TakeChangedTiles() {
    std::vector<int> changed;
    for (std::size_t k = 0; k < m_tiles.size(); ++k) {
        if (!m_tiles[k].changed) continue;
        changed.push_back(static_cast<int>(k));
        // Clearing as it reports means each change is handed out once.
        m_tiles[k].changed = false;
    }
    return changed;
}

double TileMapper::LowerBound(const TileState& tile, int subPalette) const {
    // No pixel is nearer to an entry than the entry's distance from its group's middle less the
    // pixel's own distance from it: summed over a group, the nearest entry's distance times the
    // pixels, less the group's spread.
    const bool showsTransparent =
        m_machine.ColourZeroTransparent(subPalette) || m_machine.colourZero == ColourZero::Backdrop;
    // A transparent pixel costs exactly 1 where colour 0 shows a colour, matching Measure, so it
    // enters the bound unchanged.
    double bound = showsTransparent ? 0.0 : double(tile.transparent);
    const ShownColours& shown = m_shown[std::size_t(subPalette)];
    for (const Group& group : tile.groups) {
        if (group.pixels == 0) continue;
        // For example, 10 pixels, a nearest entry at distance 0.05 and a spread of 0.2 give 0.5 −
        // 0.2 = 0.3; a negative result is floored at 0.
        bound += std::max(0.0, group.pixels * std::sqrt(double{LeastDistanceSquared(shown, group.middle)}) - group.spread);
    }
    return bound;
}

void TileMapper::MapTile(std::size_t tile) {
    TileState& t = m_tiles[tile];
    const int column = static_cast<int>(tile % std::size_t(m_columns)), row = static_cast<int>(tile / std::size_t(m_columns));
    const int x0 = column * m_tile.width, y0 = row * m_tile.height;
    const int width = std::min(m_tile.width, m_image.width - x0), height = std::min(m_tile.height, m_image.height - y0);
    int best = -1;
    double bestError = 0;
    // The tile is mapped afresh if it was never mapped or its own sub-palette changed, since then
    // its stored error is stale.
    if (!t.mapped || (t.pending & (1u << t.best))) {
        // Afresh: the sub-palettes in order of their bounds, until the bound shuts the rest out.
        std::array<std::pair<double, int>, kMostSubPalettes> order;
        for (int s = 0; s < m_count; ++s) order[std::size_t(s)] = {LowerBound(t, s), s};
        // Pairs sort by bound, then by index, so sub-palettes with equal bounds are tried lowest
        // first.
        std::sort(order.begin(), order.begin() + m_count);
        for (int k = 0; k < m_count; ++k) {
            const auto [bound, s] = order[std::size_t(k)];
            // Bounds rise from here on, so once one is shut out all the rest are too.
            if (best >= 0 && BoundShutsOut(bound, t.visible, bestError)) break;
            const double error = Measure(tile, s, m_scratch.data());
            if (best < 0 || error < bestError || (error == bestError && s < best)) {
                best = s;
                bestError = error;
                // Swapping keeps the winner's entries in m_bestScratch while m_scratch is reused
                // for the next measure.
                std::swap(m_scratch, m_bestScratch);
            }
        }
    } else {
        // Only the changed sub-palettes can take the tile from the one it has.
        const int held = t.best;
        // The held sub-palette did not change, so its stored error is still exact and is the one
        // to beat.
        bestError = t.error;
        for (int s = 0; s < m_count; ++s) {
            if (!(t.pending & (1u << s))) continue;
            if (BoundShutsOut(LowerBound(t, s), t.visible, bestError)) continue;
            const double error = Measure(tile, s, m_scratch.data());
            // On equal error the lower index wins, compared against the current best or, until one
            // is found, the held sub-palette.
            if (error < bestError || (error == bestError && s < (best >= 0 ? best : held))) {
                best = s;
                bestError = error;
                std::swap(m_scratch, m_bestScratch);
            }
        }
    }
    t.pending = 0;
    t.mapped = true;
    // `best` stays −1 only in the incremental branch, when no changed sub-palette beats the held
    // one.
    if (best < 0) return;  // the tile keeps its sub-palette and its pixels
    t.changed = t.changed || best != t.best;
    t.best = best;
    t.error = bestError;
    for (int y = 0; y < height; ++y) {
        // Scratch rows are packed at the tile's clipped width, not the full tile width.
        const std::uint8_t* from = m_bestScratch.data() + std::size_t(y) * std::size_t(width);
        std::uint8_t* to = m_result.indices.data() + m_result.Offset(x0, y0 + y);
        // A tile is reported as changed if its sub-palette or any of its indices changed.
        if (!t.changed && !std::equal(from, from + width, to)) t.changed = true;
        std::copy(from, from + width, to);
    }
}

double TileMapper::Measure(std::size_t tile, int subPalette, std::uint8_t* out) {
    ++m_measured;
    ChooseEntries(tile, subPalette, out);
    const TileState& t = m_tiles[tile];
    const int column = static_cast<int>(tile % std::size_t(m_columns)), row = static_cast<int>(tile / std::size_t(m_columns));
    const int x0 = column * m_tile.width, y0 = row * m_tile.height;
    const int width = std::min(m_tile.width, m_image.width - x0), height = std::min(m_tile.height, m_image.height - y0);
    double error = 0;
    for (int y = 0; y < height; ++y) {
        const std::size_t at = m_result.Offset(x0, y0 + y);
        const std::uint8_t* entries = out + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            // Transparent pixels took colour 0 and add no distance here; their cost is added
            // below.
            if (m_result.alpha[at + std::size_t(x)] == 0) continue;
            const OkLab& shown = m_entryLab[entries[x]];
            error += std::sqrt(DistanceSquared(PixelLab(at + std::size_t(x)), shown));
        }
    }
    const bool showsTransparent =
        m_machine.ColourZeroTransparent(subPalette) || m_machine.colourZero == ColourZero::Backdrop;
    // Adds 1 per transparent pixel where colour 0 shows a colour of its own.
    if (!showsTransparent) error += t.transparent;
    return error;
}

// As NearestEntry among the shown entries: each lane meets its entries in rising order and keeps
// the first of the nearest, then the lanes' winners are compared.
std::uint8_t TileMapper::Nearest(const ShownColours& shown, const OkLab& colour) {
    // Each lane takes its chunk slot in rising entry order and replaces its best only on a strict
    // `<`, so within a lane the first nearest entry stays.
    Float4 best = Float4{} + kInfinity;
    Int4 bestEntry = {0, 0, 0, 0};
    for (const Chunk& chunk : shown.chunks) {
        const Float4 d = DistancesSquared(colour, chunk.L, chunk.a, chunk.b);
        const Int4 closer = d < best;
        best = lanes::Select(closer, d, best);
        bestEntry = lanes::Select(closer, Load(chunk.entry), bestEntry);
    }
    std::size_t nearest = 0;
    for (std::size_t lane = 1; lane < 4; ++lane) {
        // Across lanes, equal distances go to the lower entry, so ties resolve as in a single
        // rising scan.
        if (best[lane] < best[nearest] || (best[lane] == best[nearest] && bestEntry[lane] < bestEntry[nearest])) {
            nearest = lane;
        }
    }
    return static_cast<std::uint8_t>(bestEntry[nearest]);
}

// Used only by the bound, which needs the distance but not which entry gives it.
float TileMapper::LeastDistanceSquared(const ShownColours& shown, const OkLab& colour) {
    Float4 least = Float4{} + kInfinity;
    for (const Chunk& chunk : shown.chunks) {
        const Float4 d = DistancesSquared(colour, chunk.L, chunk.a, chunk.b);
        least = d < least ? d : least;
    }
    return std::min(std::min(least[0], least[1]), std::min(least[2], least[3]));
}

void TileMapper::ChooseEntries(std::size_t tile, int subPalette, std::uint8_t* out) {
    if (m_dither == Dither::FloydSteinberg) {
        Diffuse(tile, subPalette, out);
        return;
    }
    const ShownColours& shown = m_shown[std::size_t(subPalette)];
    // The sub-palette's first entry is its colour 0, taken by fully transparent pixels.
    const auto zero = static_cast<std::uint8_t>(m_machine.layout.FirstEntry(subPalette));
    const int column = static_cast<int>(tile % std::size_t(m_columns)), row = static_cast<int>(tile / std::size_t(m_columns));
    const int x0 = column * m_tile.width, y0 = row * m_tile.height;
    const int width = std::min(m_tile.width, m_image.width - x0), height = std::min(m_tile.height, m_image.height - y0);
    // A matrix side of 0 means no dither: pixels use their cached colour directly.
    const int n = m_dither == Dither::None ? 0 : OrderedSide(m_dither);
    for (int y = y0; y < y0 + height; ++y) {
        const std::size_t rowStart = m_result.Offset(0, y);
        for (int x = x0; x < x0 + width; ++x) {
            const std::size_t i = rowStart + std::size_t(x);
            std::uint8_t& entry = *out++;
            const Rgba p = m_image.pixels[i];
            if (p.alpha == 0) {
                entry = zero;
            } else if (n == 0) {
                entry = Nearest(shown, PixelLab(i));
            } else {
                // The matrix is indexed by image coordinates, not tile ones, so the pattern runs
                // on unbroken across tile edges; the same offset goes to all three channels.
                const int offset = shown.offsets[std::size_t((y % n) * n + x % n)];
                entry = Nearest(shown, ToOkLab(Clamp8(p.red + offset), Clamp8(p.green + offset), Clamp8(p.blue + offset)));
            }
        }
    }
}

// Floyd–Steinberg as ImageMapper does it, within the tile: the error starts at nothing and what
// would leave the tile is dropped.
void TileMapper::Diffuse(std::size_t tile, int subPalette, std::uint8_t* out) {
    const ShownColours& shown = m_shown[std::size_t(subPalette)];
    const auto zero = static_cast<std::uint8_t>(m_machine.layout.FirstEntry(subPalette));
    // The spread caps how much quantisation error one pixel can pass on.
    const int limit = shown.spread;
    const int column = static_cast<int>(tile % std::size_t(m_columns)), row = static_cast<int>(tile / std::size_t(m_columns));
    const int x0 = column * m_tile.width, y0 = row * m_tile.height;
    const int width = std::min(m_tile.width, m_image.width - x0), height = std::min(m_tile.height, m_image.height - y0);
    // Each tile starts diffusion afresh, with no error from its neighbours.
    std::fill(m_error.begin(), m_error.end(), 0);
    std::fill(m_nextError.begin(), m_nextError.end(), 0);
    for (int y = y0; y < y0 + height; ++y) {
        const Rgba* source = m_image.pixels.data() + m_result.Offset(x0, y);
        std::uint8_t* entries = out + std::size_t(y - y0) * std::size_t(width);
        // Slot x + 1 is the tile's pixel x; slots 0 and width + 1 catch what falls off its sides.
        int* error = m_error.data() + 3;
        int* next = m_nextError.data() + 3;
        // The direction alternates with the image row's parity, not the tile row's, so tiles agree
        // with whole-image serpentine order.
        const int step = y % 2 == 0 ? 1 : -1;
        const int ahead = 3 * step;
        // Error for the next pixel in scan direction (7 sixteenths) is carried in registers rather
        // than in the row buffer.
        int carryRed = 0, carryGreen = 0, carryBlue = 0;
        for (int k = 0, x = step > 0 ? 0 : width - 1; k < width; ++k, x += step) {
            const Rgba p = source[x];
            if (p.alpha == 0) {
                entries[x] = zero;
                // A transparent pixel passes no carried error on to the pixel after it.
                carryRed = carryGreen = carryBlue = 0;
                continue;
            }
            const int* here = error + 3 * x;
            // Error is held in sixteenths; adding 8 before the shift rounds it: 20 stored plus 14
            // carried gives (34 + 8) >> 4 = 2.
            const int red = std::clamp(p.red + ((here[0] + carryRed + 8) >> 4), 0, 255);
            const int green = std::clamp(p.green + ((here[1] + carryGreen + 8) >> 4), 0, 255);
            const int blue = std::clamp(p.blue + ((here[2] + carryBlue + 8) >> 4), 0, 255);
            const std::uint8_t entry =
                Nearest(shown, ToOkLab(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue)));
            entries[x] = entry;
            // The error is measured against the chosen entry's true RGB, then clamped to ±spread.
            const int qRed = std::clamp(red - m_entries.m_red[entry], -limit, limit);
            const int qGreen = std::clamp(green - m_entries.m_green[entry], -limit, limit);
            const int qBlue = std::clamp(blue - m_entries.m_blue[entry], -limit, limit);
            carryRed = 7 * qRed;
            carryGreen = 7 * qGreen;
            carryBlue = 7 * qBlue;
            ShareBelow(next + 3 * x, ahead, qRed, qGreen, qBlue);
        }
        // The row that was collecting error for the one below becomes the current row, and the new
        // collecting row starts at zero.
        std::swap(m_error, m_nextError);
        std::fill(m_nextError.begin(), m_nextError.end(), 0);
    }
}

// Indices are copied unchanged, so they are only meaningful with the same machine layout the
// mapping used.
IndexedImage TiledWithPalette(const MappedImage& image, const PaletteEntries& entries, const Machine& machine) {
    const PaletteEntries shown = machine.WithBackdrop(entries);
    const EntrySet transparent = machine.TransparentEntries();
    IndexedImage out;
    out.width = image.width;
    out.height = image.height;
    out.indices = image.indices;
    out.table.resize(kEntryCount);
    for (std::size_t e = 0; e < kEntryCount; ++e) {
        // Transparent entries get alpha 0 and every other entry alpha 255.
        out.table[e] = {shown.m_red[e], shown.m_green[e], shown.m_blue[e], std::uint8_t(transparent.test(e) ? 0 : 255)};
    }
    return out;
}

}  // namespace zendrix
