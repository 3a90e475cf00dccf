// SPDX-License-Identifier: GPL-3.0-or-later
#include "art/subpalettes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <stdexcept>
#include <unordered_map>

#include "art/quantise.h"
#include "model/oklab.h"

namespace zendrix {

namespace {

// What a sub-palette can take: how many colours of a tile's own, and whether a tile with
// transparent pixels shows right through it (colour 0 shows nothing, or the backdrop).
struct BinKind {
    // The number of the sub-palette's own colours that a tile may use.
    int capacity = 0;
    bool takesTransparent = false;

    // The default equality lets KindsOf merge sub-palettes that have the same capacity and
    // transparency into one kind.
    bool operator==(const BinKind&) const = default;
};

// A sub-palette takes transparent tiles when its colour 0 is transparent, or when the machine uses
// colour 0 as the backdrop.
BinKind KindOf(const Machine& machine, int subPalette) {
    return {machine.OwnColours(subPalette),
            machine.ColourZeroTransparent(subPalette) || machine.colourZero == ColourZero::Backdrop};
}

// The art cut into tiles: each tile's visible pixels (their places in the image) and its
// colours held to the machine's, each once, in rising order.
struct Tile {
    // Indices into image.pixels, row by row. Transparent pixels are not listed.
    std::vector<std::size_t> pixels;
    // Kept sorted and unique, because UnionSize, Union and std::includes all rely on that.
    std::vector<ColorRef> colours;
    bool transparent = false;
};

std::vector<Tile> CutIntoTiles(const RgbaImage& image, TileSize size, const std::vector<ColorRef>& held) {
    // Rounded up, so a partial tile at the edge counts. For example, width 20 with tiles 8 wide
    // gives 3 columns, and the last one is 4 pixels wide.
    const int columns = (image.width + size.width - 1) / size.width;
    const int rows = (image.height + size.height - 1) / size.height;
    std::vector<Tile> tiles(std::size_t(columns) * std::size_t(rows));
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(image.width) + std::size_t(x);
            Tile& tile = tiles[std::size_t(y / size.height) * std::size_t(columns) + std::size_t(x / size.width)];
            // A transparent pixel only marks its tile. A fully transparent tile ends with no
            // pixels and no colours, but with `transparent` set.
            if (image.pixels[i].alpha == 0) {
                tile.transparent = true;
                continue;
            }
            tile.pixels.push_back(i);
            // Only visible pixels read `held`; HeldColours leaves transparent ones at 0.
            tile.colours.push_back(held[i]);
        }
    }
    for (Tile& tile : tiles) {
        std::sort(tile.colours.begin(), tile.colours.end());
        tile.colours.erase(std::unique(tile.colours.begin(), tile.colours.end()), tile.colours.end());
    }
    return tiles;
}

// Each visible pixel's colour held to the machine's (each distinct colour snapped once).
std::vector<ColorRef> HeldColours(const RgbaImage& image, const ColourConstraint& constraint) {
    // Caches Snap, so each distinct colour is snapped once however many pixels show it.
    std::unordered_map<ColorRef, ColorRef> snapped;
    std::vector<ColorRef> held(image.pixels.size());
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const Rgba p = image.pixels[i];
        if (p.alpha == 0) continue;
        const ColorRef colour = MakeColorRef(p.red, p.green, p.blue);
        const auto [at, added] = snapped.try_emplace(colour, 0);
        if (added) at->second = constraint.Snap(colour);
        held[i] = at->second;
    }
    return held;
}

// A merge walk over two sorted, duplicate-free lists that counts the colours they share. For
// example, {1,3,5} and {3,4} share one colour, giving 3 + 2 − 1 = 4.
std::size_t UnionSize(const std::vector<ColorRef>& p, const std::vector<ColorRef>& q) {
    std::size_t shared = 0;
    for (auto a = p.begin(), b = q.begin(); a != p.end() && b != q.end();) {
        if (*a < *b) ++a;
        else if (*b < *a) ++b;
        else ++shared, ++a, ++b;
    }
    return p.size() + q.size() - shared;
}

std::vector<ColorRef> Union(const std::vector<ColorRef>& p, const std::vector<ColorRef>& q) {
    std::vector<ColorRef> u;
    // On sorted, unique inputs, set_union gives a sorted, unique result, which keeps every bin in
    // the form UnionSize needs.
    std::set_union(p.begin(), p.end(), q.begin(), q.end(), std::back_inserter(u));
    return u;
}

// Packing colour sets into sub-palettes, as the exact tile converters do: a set of colours per
// tile (the same sets once, sets inside others left out), the largest first.
struct Item {
    std::vector<ColorRef> colours;
    bool transparent = false;
    std::size_t first = 0;  // the first tile, row by row, that needs it
};

struct Packing {
    // The three vectors run in parallel by bin: bins[b] holds sorted colours, kinds[b] is an index
    // into the Packer's kinds, and firsts[b] is the earliest tile of any item in the bin.
    std::vector<std::vector<ColorRef>> bins;
    std::vector<int> kinds;
    std::vector<std::size_t> firsts;
};

class Packer {
public:
    Packer(std::vector<Item> items, std::vector<BinKind> kinds, std::vector<int> available)
        : m_items(std::move(items)), m_kinds(std::move(kinds)), m_available(std::move(available)) {
        // Sets are ordered largest first, then transparent before opaque at equal size, then by
        // colours, so the order does not depend on the input. Because of this order, a set can
        // only fall inside one already kept.
        std::sort(m_items.begin(), m_items.end(), [](const Item& p, const Item& q) {
            if (p.colours.size() != q.colours.size()) return p.colours.size() > q.colours.size();
            if (p.transparent != q.transparent) return p.transparent;
            return p.colours < q.colours;
        });
        // A set inside another one that goes where it can go needs no place of its own.
        std::vector<Item> kept;
        for (Item& item : m_items) {
            // A transparent set can only be absorbed by a transparent one, since the bin of the
            // containing set must then take transparency. An opaque set can be absorbed by either.
            const auto within = std::find_if(kept.begin(), kept.end(), [&](const Item& k) {
                return (k.transparent || !item.transparent) &&
                       std::includes(k.colours.begin(), k.colours.end(), item.colours.begin(), item.colours.end());
            });
            // An absorbed set hands its first tile to its container, so Placed still orders bins
            // by the earliest tile that needs them.
            if (within != kept.end()) within->first = std::min(within->first, item.first);
            else kept.push_back(std::move(item));
        }
        m_items = std::move(kept);
    }

    // As few bins as the greedy fill and a bounded search find; nothing when they cannot fit.
    std::optional<Packing> Pack() {
        // The greedy result is the bound to beat. Each search then asks for one bin fewer than the
        // best packing so far.
        std::optional<Packing> best = Greedy();
        // With no greedy packing, the limit is every sub-palette available across all kinds.
        const int most = std::accumulate(m_available.begin(), m_available.end(), 0);
        int limit = best ? static_cast<int>(best->bins.size()) - 1 : most;
        // Items beyond a few thousand would make the search deep; the greedy fill stands then.
        if (m_items.size() > 2048) return best;
        // The loop ends at the lower bound, or when a search fails. A search that runs out of
        // steps counts as a failure.
        while (limit >= LowerBound()) {
            std::optional<Packing> found = Search(limit);
            if (!found) break;
            best = std::move(found);
            limit = static_cast<int>(best->bins.size()) - 1;
        }
        return best;
    }

private:
    // The distinct colours over all items, divided by the largest capacity still available and
    // rounded up, with a minimum of 1. For example, 10 colours with a largest capacity of 3 give
    // 4.
    int LowerBound() const {
        std::vector<ColorRef> all;
        for (const Item& item : m_items) all.insert(all.end(), item.colours.begin(), item.colours.end());
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        // Starting at 1 avoids dividing by zero when no kind is available or every capacity is 0.
        int largest = 1;
        for (std::size_t k = 0; k < m_kinds.size(); ++k) {
            if (m_available[k] > 0) largest = std::max(largest, m_kinds[k].capacity);
        }
        return std::max(1, static_cast<int>((all.size() + std::size_t(largest) - 1) / std::size_t(largest)));
    }

    bool Takes(int kind, const Item& item) const {
        return (m_kinds[std::size_t(kind)].takesTransparent || !item.transparent) &&
               static_cast<int>(item.colours.size()) <= m_kinds[std::size_t(kind)].capacity;
    }

    // For a new bin: the kind that takes the item with the most room, one that keeps transparent
    // tiles out preferred, so that bins which take them stay for them.
    int NewKind(const Item& item, const std::vector<int>& opened) const {
        // Kinds already opened as often as they are available are skipped. A larger capacity wins;
        // at equal capacity, a kind that keeps transparent tiles out replaces the one chosen so
        // far. The result is −1 when no kind can take the item.
        int chosen = -1;
        for (int k = 0; k < static_cast<int>(m_kinds.size()); ++k) {
            if (opened[std::size_t(k)] >= m_available[std::size_t(k)] || !Takes(k, item)) continue;
            const BinKind& kind = m_kinds[std::size_t(k)];
            if (chosen < 0 || kind.capacity > m_kinds[std::size_t(chosen)].capacity ||
                (kind.capacity == m_kinds[std::size_t(chosen)].capacity && !kind.takesTransparent)) {
                chosen = k;
            }
        }
        return chosen;
    }

    // Each item into the bin it adds the fewest colours to (of equal ones, the one sharing the
    // most, then the first), or a new one.
    std::optional<Packing> Greedy() const {
        Packing packing;
        std::vector<int> opened(m_kinds.size(), 0);
        for (const Item& item : m_items) {
            int chosen = -1;
            std::size_t chosenAdds = 0, chosenShares = 0;
            for (std::size_t b = 0; b < packing.bins.size(); ++b) {
                const std::size_t u = UnionSize(packing.bins[b], item.colours);
                const BinKind& kind = m_kinds[std::size_t(packing.kinds[b])];
                // A bin is a candidate only if the union still fits its capacity and it takes the
                // item's transparency.
                if (u > std::size_t(kind.capacity) || (item.transparent && !kind.takesTransparent)) continue;
                // For example, with bin {1,2,3} and item {2,4}, u is 4, so the item adds 1 colour
                // and shares 1.
                const std::size_t adds = u - packing.bins[b].size(), shares = item.colours.size() - adds;
                if (chosen < 0 || adds < chosenAdds || (adds == chosenAdds && shares > chosenShares)) {
                    chosen = static_cast<int>(b);
                    chosenAdds = adds;
                    chosenShares = shares;
                }
            }
            if (chosen < 0) {
                const int kind = NewKind(item, opened);
                // With no bin and no kind left for a single item, the whole greedy fill fails.
                if (kind < 0) return std::nullopt;
                ++opened[std::size_t(kind)];
                packing.bins.emplace_back();
                packing.kinds.push_back(kind);
                packing.firsts.push_back(item.first);
                chosen = static_cast<int>(packing.bins.size()) - 1;
            }
            const auto b = std::size_t(chosen);
            packing.bins[b] = Union(packing.bins[b], item.colours);
            packing.firsts[b] = std::min(packing.firsts[b], item.first);
        }
        return packing;
    }

    // A depth-first search for a packing of at most `limit` bins, trying for each item the bins
    // it adds the fewest colours to, then a new bin of each kind; it gives up after a number of
    // steps.
    std::optional<Packing> Search(int limit) {
        // The limit and the step count are reset for each call, so every Search has its own budget
        // of kSteps.
        m_limit = limit;
        m_steps = 0;
        Packing packing;
        std::vector<int> opened(m_kinds.size(), 0);
        if (Place(0, packing, opened)) return packing;
        return std::nullopt;
    }

    bool Place(std::size_t index, Packing& packing, std::vector<int>& opened) {
        // Every item is placed: the packing as it stands is the answer.
        if (index == m_items.size()) return true;
        // Each call counts one step. Going past the budget makes this call and every caller return
        // false, so Pack stops searching.
        if (++m_steps > kSteps) return false;
        const Item& item = m_items[index];
        std::vector<std::pair<std::size_t, std::size_t>> fits;  // colours added, bin
        for (std::size_t b = 0; b < packing.bins.size(); ++b) {
            const std::size_t u = UnionSize(packing.bins[b], item.colours);
            const BinKind& kind = m_kinds[std::size_t(packing.kinds[b])];
            if (u <= std::size_t(kind.capacity) && (!item.transparent || kind.takesTransparent)) {
                fits.push_back({u - packing.bins[b].size(), b});
            }
        }
        // Bins are tried by colours added, fewest first. A stable sort keeps the lower bin first
        // among equals.
        std::stable_sort(fits.begin(), fits.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
        for (const auto& [adds, b] : fits) {
            // The bin is copied so it can be restored when the deeper placement fails.
            std::vector<ColorRef> before = packing.bins[b];
            const std::size_t first = packing.firsts[b];
            packing.bins[b] = Union(before, item.colours);
            packing.firsts[b] = std::min(first, item.first);
            if (Place(index + 1, packing, opened)) return true;
            packing.bins[b] = std::move(before);
            packing.firsts[b] = first;
            if (adds == 0) return false;  // nothing fits better than a bin that needs nothing new
            if (m_steps > kSteps) return false;
        }
        // New bins open only below the limit, so a packing found never has more than m_limit bins.
        if (static_cast<int>(packing.bins.size()) >= m_limit) return false;
        for (int k = 0; k < static_cast<int>(m_kinds.size()); ++k) {
            if (opened[std::size_t(k)] >= m_available[std::size_t(k)] || !Takes(k, item)) continue;
            ++opened[std::size_t(k)];
            // A new bin starts as exactly the item's colours, which are already sorted.
            packing.bins.push_back(item.colours);
            packing.kinds.push_back(k);
            packing.firsts.push_back(item.first);
            if (Place(index + 1, packing, opened)) return true;
            // Undo the new bin and its count before trying the next kind.
            packing.bins.pop_back();
            packing.kinds.pop_back();
            packing.firsts.pop_back();
            --opened[std::size_t(k)];
            if (m_steps > kSteps) return false;
        }
        return false;
    }

    static constexpr long kSteps = 200'000;
    std::vector<Item> m_items;
    std::vector<BinKind> m_kinds;
    std::vector<int> m_available;
    int m_limit = 0;
    long m_steps = 0;
};

// The distinct kinds of the chosen sub-palettes, how many of each, and each one's kind.
struct Kinds {
    std::vector<BinKind> kinds;
    std::vector<int> available;
    std::vector<int> ofChosen;
};

// Groups the chosen sub-palettes by kind, in order of first appearance. For example, chosen
// sub-palettes of kinds A, B, A give kinds [A,B], available [2,1] and ofChosen [0,1,0].
Kinds KindsOf(const Machine& machine, std::span<const int> chosen) {
    Kinds k;
    for (const int s : chosen) {
        const BinKind kind = KindOf(machine, s);
        auto at = std::find(k.kinds.begin(), k.kinds.end(), kind);
        if (at == k.kinds.end()) {
            k.kinds.push_back(kind);
            k.available.push_back(0);
            at = k.kinds.end() - 1;
        }
        const auto index = static_cast<int>(at - k.kinds.begin());
        ++k.available[std::size_t(index)];
        k.ofChosen.push_back(index);
    }
    return k;
}

std::optional<Packing> PackTiles(const std::vector<Tile>& tiles, const Kinds& kinds, std::optional<ColorRef> backdrop) {
    std::vector<Item> items;
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        Item item{tiles[t].colours, tiles[t].transparent, t};
        // The backdrop colour is shown by colour 0 everywhere, so no sub-palette needs to hold it.
        if (backdrop) item.colours.erase(std::remove(item.colours.begin(), item.colours.end(), *backdrop), item.colours.end());
        // A tile with no colours left and no transparent pixels needs no sub-palette. A fully
        // transparent tile stays, because its sub-palette must take transparency.
        if (item.colours.empty() && !item.transparent) continue;
        items.push_back(std::move(item));
    }
    // Equal sets once.
    std::sort(items.begin(), items.end(), [](const Item& p, const Item& q) {
        return std::tie(p.colours, p.transparent, p.first) < std::tie(q.colours, q.transparent, q.first);
    });
    items.erase(std::unique(items.begin(), items.end(),
                            [](const Item& p, const Item& q) { return p.colours == q.colours && p.transparent == q.transparent; }),
                items.end());
    return Packer(std::move(items), kinds.kinds, kinds.available).Pack();
}

// The backdrop for an exact packing: a colour every tile that fills a whole sub-palette holds,
// else one of the colours most tiles hold. The one that packs into the fewest sub-palettes wins.
std::optional<Packing> PackWithBackdrop(const std::vector<Tile>& tiles, const Kinds& kinds, int size, ColorRef& backdrop) {
    // Every tile is counted into tilesHolding before the sort below reads it, so that lookup adds
    // no new colours.
    std::vector<ColorRef> candidates;
    bool anyFull = false;
    std::unordered_map<ColorRef, int> tilesHolding;
    for (const Tile& tile : tiles) {
        for (const ColorRef c : tile.colours) ++tilesHolding[c];
        // Only tiles with at least `size` colours, as many as a whole sub-palette has entries,
        // narrow the candidates.
        if (static_cast<int>(tile.colours.size()) < size) continue;
        // The first such tile gives the candidates, and each later one keeps only the colours it
        // also holds, found by binary search on its sorted colours.
        if (!anyFull) candidates = tile.colours;
        else candidates.erase(std::remove_if(candidates.begin(), candidates.end(), [&](ColorRef c) {
                                  return !std::binary_search(tile.colours.begin(), tile.colours.end(), c);
                              }), candidates.end());
        anyFull = true;
    }
    if (!anyFull) {
        // With no full tile, every colour any tile holds is a candidate.
        for (const auto& [colour, count] : tilesHolding) candidates.push_back(colour);
    }
    // Candidates held by more tiles come first; ties go by colour value.
    std::sort(candidates.begin(), candidates.end(), [&](ColorRef p, ColorRef q) {
        return tilesHolding[p] != tilesHolding[q] ? tilesHolding[p] > tilesHolding[q] : p < q;
    });
    // Each candidate costs a full packing, so at most six are tried.
    if (candidates.size() > 6) candidates.resize(6);
    std::optional<Packing> best;
    for (const ColorRef candidate : candidates) {
        std::optional<Packing> packing = PackTiles(tiles, kinds, candidate);
        // Only strictly fewer bins replaces the best, so ties keep the candidate that more tiles
        // hold. With no candidate that packs, the result is nullopt and `backdrop` is not written.
        if (packing && (!best || packing->bins.size() < best->bins.size())) {
            best = std::move(packing);
            backdrop = candidate;
        }
    }
    return best;
}

// The entries of the sub-palette a made one's colours go to: all but a colour 0 that shows
// nothing or is the backdrop.
std::vector<int> OwnEntries(const Machine& machine, int subPalette) {
    std::vector<int> entries;
    const int first = machine.layout.FirstEntry(subPalette);
    // The sub-palette gives layout.size entries, or one fewer when colour 0 is skipped.
    const bool skipZero = machine.ColourZeroTransparent(subPalette) || machine.colourZero == ColourZero::Backdrop;
    for (int c = skipZero ? 1 : 0; c < machine.layout.size; ++c) entries.push_back(first + c);
    return entries;
}

void Put(PaletteEntries& entries, const Machine& machine, int subPalette, std::vector<ColorRef> colours) {
    // Colours go darkest first by OKLab L. Equal L falls back to colour value, so the order is
    // fixed.
    std::sort(colours.begin(), colours.end(), [](ColorRef p, ColorRef q) {
        const float lp = ToOkLab(p).L, lq = ToOkLab(q).L;
        return lp != lq ? lp < lq : p < q;
    });
    const std::vector<int> own = OwnEntries(machine, subPalette);
    // Colours beyond the own entries are dropped. Own entries beyond the colours keep their
    // earlier values.
    for (std::size_t k = 0; k < colours.size() && k < own.size(); ++k) {
        const auto e = std::size_t(own[k]);
        entries.m_red[e] = RedOf(colours[k]);
        entries.m_green[e] = GreenOf(colours[k]);
        entries.m_blue[e] = BlueOf(colours[k]);
    }
}

// Entry 0 of the whole palette carries the backdrop.
void PutBackdrop(PaletteEntries& entries, ColorRef backdrop) {
    entries.m_red[0] = RedOf(backdrop);
    entries.m_green[0] = GreenOf(backdrop);
    entries.m_blue[0] = BlueOf(backdrop);
}

// The bins to the chosen sub-palettes of their kinds, in the order the tiles first need them.
PaletteEntries Placed(const Packing& packing, const Kinds& kinds, const Machine& machine, std::span<const int> chosen,
                      const PaletteEntries& start) {
    std::vector<std::size_t> order(packing.bins.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Bins are ordered by the first tile, row by row, that needs them.
    std::sort(order.begin(), order.end(), [&](std::size_t p, std::size_t q) { return packing.firsts[p] < packing.firsts[q]; });
    PaletteEntries entries = start;
    std::vector<bool> taken(chosen.size(), false);
    for (const std::size_t b : order) {
        std::size_t k = 0;
        while (taken[k] || kinds.ofChosen[k] != packing.kinds[b]) ++k;
        taken[k] = true;
        Put(entries, machine, chosen[k], packing.bins[b]);
    }
    return entries;
}

// A group's pixels' colours with how many pixels show each: every colour where there are at most
// kColours, else the pixels gathered in boxes of 16 × 16 × 16 values, each box at its pixels'
// mean. Enough to judge colours by.
struct Histogram {
    static constexpr std::size_t kColours = 4096;
    std::vector<OkLab> lab;
    std::vector<double> weight;
};

Histogram MakeHistogram(const RgbaImage& image, const std::vector<std::size_t>& pixels) {
    std::vector<ColorRef> colours;
    colours.reserve(pixels.size());
    for (const std::size_t i : pixels) colours.push_back(MakeColorRef(image.pixels[i].red, image.pixels[i].green, image.pixels[i].blue));
    std::sort(colours.begin(), colours.end());
    Histogram h;
    // unique moves the distinct colours to the front, and only that prefix is read below.
    const std::size_t distinct = static_cast<std::size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
    if (distinct <= Histogram::kColours) {
        std::unordered_map<ColorRef, std::size_t> at;
        for (std::size_t k = 0; k < distinct; ++k) {
            at[colours[k]] = k;
            h.lab.push_back(ToOkLab(colours[k]));
        }
        h.weight.assign(distinct, 0);
        for (const std::size_t i : pixels) {
            h.weight[at[MakeColorRef(image.pixels[i].red, image.pixels[i].green, image.pixels[i].blue)]] += 1;
        }
        return h;
    }
    std::vector<double> L(Histogram::kColours), a(Histogram::kColours), b(Histogram::kColours), n(Histogram::kColours);
    for (const std::size_t i : pixels) {
        const Rgba p = image.pixels[i];
        // The top four bits of each component pick one of 16 × 16 × 16 = 4096 boxes. For example,
        // red 0xA3 falls in red box 0xA.
        const std::size_t box = std::size_t(p.red >> 4) << 8 | std::size_t(p.green >> 4) << 4 | std::size_t(p.blue >> 4);
        const OkLab lab = ToOkLab(p.red, p.green, p.blue);
        L[box] += lab.L;
        a[box] += lab.a;
        b[box] += lab.b;
        n[box] += 1;
    }
    for (std::size_t box = 0; box < Histogram::kColours; ++box) {
        if (n[box] == 0) continue;
        // A box stands at the OKLab mean of its own pixels, not at the box's middle.
        h.lab.push_back({float(L[box] / n[box]), float(a[box] / n[box]), float(b[box] / n[box])});
        h.weight.push_back(n[box]);
    }
    return h;
}

float Distance(const OkLab& p, const OkLab& q) { return std::sqrt(DistanceSquared(p, q)); }

// Colours the constraint holds near an OKLab point, to try in its place: its snap, and for a
// depth the held values either side of each component, for a set the four nearest members.
std::vector<ColorRef> HeldNear(const ColourConstraint& constraint, const OkLab& point) {
    const ColorRef near = FromOkLab(point);
    std::vector<ColorRef> candidates{constraint.Snap(near)};
    // For a set, the candidates are the snap plus up to four members nearest the point in OKLab.
    // The snap may repeat one of them.
    if (constraint.IsSet()) {
        const std::vector<ColorRef>& members = constraint.Colours();
        std::vector<std::pair<float, ColorRef>> byDistance;
        for (const ColorRef m : members) byDistance.push_back({DistanceSquared(point, ToOkLab(m)), m});
        const std::size_t kept = std::min<std::size_t>(4, byDistance.size());
        std::partial_sort(byDistance.begin(), byDistance.begin() + static_cast<std::ptrdiff_t>(kept), byDistance.end());
        for (std::size_t k = 0; k < kept; ++k) candidates.push_back(byDistance[k].second);
        return candidates;
    }
    const ColourDepth depth = constraint.Depth();
    // Snaps the values half a step below and above v, clamped to 0..255. The eight combinations of
    // the three components, plus the snap, give up to nine candidates, some possibly equal.
    const auto either = [&](std::uint8_t v) {
        const int step = ComponentStep(depth);
        const int below = SnapComponent(static_cast<std::uint8_t>(std::max(0, v - step / 2)), depth);
        const int above = SnapComponent(static_cast<std::uint8_t>(std::min(255, v + step / 2)), depth);
        return std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(below), static_cast<std::uint8_t>(above)};
    };
    for (const std::uint8_t r : either(RedOf(near))) {
        for (const std::uint8_t g : either(GreenOf(near))) {
            for (const std::uint8_t b : either(BlueOf(near))) candidates.push_back(MakeColorRef(r, g, b));
        }
    }
    return candidates;
}

// Coordinate descent on the colours that are free to move: each in turn goes to the held colour
// near the middle of the pixels it serves (for a small set, any of its members) that lowers the
// histogram's summed distance most, the others staying, for a few rounds.
void RefineHeld(const Histogram& h, std::vector<ColorRef>& free, const std::optional<ColorRef>& fixed,
                const ColourConstraint& constraint) {
    // Sets of at most this many members are all tried for every colour, in each round.
    constexpr std::size_t kWholeSet = 64;
    std::vector<ColorRef> members;
    if (constraint.IsSet() && constraint.Colours().size() <= kWholeSet) {
        members = constraint.Colours();
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
    }
    std::vector<float> others(h.lab.size());
    for (int round = 0; round < 4; ++round) {
        bool moved = false;
        for (std::size_t j = 0; j < free.size(); ++j) {
            // Each pixel's distance to the nearest of the other colours.
            std::fill(others.begin(), others.end(), std::numeric_limits<float>::infinity());
            std::vector<OkLab> rest;
            if (fixed) rest.push_back(ToOkLab(*fixed));
            for (std::size_t k = 0; k < free.size(); ++k) {
                if (k != j) rest.push_back(ToOkLab(free[k]));
            }
            for (std::size_t i = 0; i < h.lab.size(); ++i) {
                for (const OkLab& r : rest) others[i] = std::min(others[i], Distance(h.lab[i], r));
            }
            // A candidate's cost is each histogram point's weight times its distance to the nearer
            // of the candidate and the other colours. Only colour j moves in this measure.
            const auto cost = [&](const OkLab& lab) {
                double sum = 0;
                for (std::size_t i = 0; i < h.lab.size(); ++i) sum += h.weight[i] * std::min(Distance(h.lab[i], lab), others[i]);
                return sum;
            };
            const OkLab current = ToOkLab(free[j]);
            double L = 0, a = 0, b = 0, w = 0;
            for (std::size_t i = 0; i < h.lab.size(); ++i) {
                // Only points strictly nearer to the current colour than to every other colour
                // count as served by it; ties go to the others.
                if (!(Distance(h.lab[i], current) < others[i])) continue;
                L += h.weight[i] * h.lab[i].L;
                a += h.weight[i] * h.lab[i].a;
                b += h.weight[i] * h.lab[i].b;
                w += h.weight[i];
            }
            std::vector<ColorRef> candidates = members;
            if (w > 0) {
                const std::vector<ColorRef> near = HeldNear(constraint, {float(L / w), float(a / w), float(b / w)});
                candidates.insert(candidates.end(), near.begin(), near.end());
            }
            ColorRef best = free[j];
            double bestCost = cost(current);
            for (const ColorRef c : candidates) {
                // Colours already among the free ones, or equal to the fixed colour, are skipped,
                // so every colour stays distinct. The current colour is skipped too, but it is the
                // baseline cost anyway.
                if (std::find(free.begin(), free.end(), c) != free.end() || (fixed && c == *fixed)) continue;
                const double candidate = cost(ToOkLab(c));
                // A move is taken only on strict improvement, so the summed distance never rises.
                // At most four rounds run, fewer when a round moves nothing.
                if (candidate < bestCost) {
                    bestCost = candidate;
                    best = c;
                }
            }
            moved = moved || best != free[j];
            free[j] = best;
        }
        if (!moved) break;
    }
}

// Up to `count` colours the constraint holds for a group's pixels (besides the backdrop, where
// there is one): all of their held colours when they have no more, else libimagequant's
// quantised, held and refined.
std::vector<ColorRef> GroupColours(const RgbaImage& image, const std::vector<std::size_t>& pixels,
                                   const std::vector<ColorRef>& held, int count, const std::optional<ColorRef>& backdrop,
                                   const ColourConstraint& constraint) {
    std::vector<ColorRef> distinct;
    for (const std::size_t i : pixels) distinct.push_back(held[i]);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (backdrop) distinct.erase(std::remove(distinct.begin(), distinct.end(), *backdrop), distinct.end());
    // When the distinct held colours fit, they are returned as they are, sorted by colour value.
    if (static_cast<int>(distinct.size()) <= count) return distinct;

    // With a backdrop, one more colour is asked for, so the quantiser can spend one near the
    // backdrop and that one can then be dropped.
    const int asked = count + (backdrop ? 1 : 0);
    std::vector<ColorRef> free;
    // QuantiseColours refuses fewer than 2 colours. With a count of 1 and no backdrop, free starts
    // empty and the filling loop below supplies the colour.
    if (asked >= 2) {
        // The pixels are laid out in rows at most 1024 wide, and the last row is padded with
        // transparent pixels that QuantiseColours leaves out. For example, 2500 pixels give 1024 ×
        // 3 with 572 padding pixels.
        const int width = static_cast<int>(std::min<std::size_t>(pixels.size(), 1024));
        RgbaImage line{width, static_cast<int>((pixels.size() + std::size_t(width) - 1) / std::size_t(width)), {}};
        line.pixels.resize(std::size_t(line.width) * std::size_t(line.height), Rgba{0, 0, 0, 0});
        for (std::size_t k = 0; k < pixels.size(); ++k) line.pixels[k] = image.pixels[pixels[k]];
        for (Rgba& p : line.pixels) p.alpha = p.alpha == 0 ? 0 : 255;
        for (const ColorRef c : QuantiseColours(line, asked)) {
            // Snapping can make two quantised colours equal; the duplicates are dropped, so free
            // may end up shorter than asked.
            const ColorRef h = constraint.Snap(c);
            if (std::find(free.begin(), free.end(), h) == free.end()) free.push_back(h);
        }
    }
    if (backdrop) {
        // The backdrop serves every tile anyway: the colour nearest to it makes way.
        const auto at = std::find(free.begin(), free.end(), *backdrop);
        if (at != free.end()) {
            free.erase(at);
        } else if (static_cast<int>(free.size()) > count) {
            const OkLab b = ToOkLab(*backdrop);
            free.erase(std::min_element(free.begin(), free.end(), [&](ColorRef p, ColorRef q) {
                return DistanceSquared(ToOkLab(p), b) < DistanceSquared(ToOkLab(q), b);
            }));
        }
    }
    if (static_cast<int>(free.size()) > count) free.resize(std::size_t(count));
    const Histogram h = MakeHistogram(image, pixels);
    // Snapping can bring two colours together: the pixels worst served fill what is left.
    while (static_cast<int>(free.size()) < count) {
        double worst = -1;
        ColorRef pick = 0;
        for (std::size_t i = 0; i < h.lab.size(); ++i) {
            // With no backdrop and free empty, every distance is infinite, so the first point with
            // a new snap is picked.
            float d = backdrop ? Distance(h.lab[i], ToOkLab(*backdrop)) : std::numeric_limits<float>::infinity();
            for (const ColorRef c : free) d = std::min(d, Distance(h.lab[i], ToOkLab(c)));
            const ColorRef candidate = constraint.Snap(FromOkLab(h.lab[i]));
            const bool fresh = std::find(free.begin(), free.end(), candidate) == free.end() && (!backdrop || candidate != *backdrop);
            if (fresh && h.weight[i] * d > worst) {
                worst = h.weight[i] * d;
                pick = candidate;
            }
        }
        if (worst < 0) break;
        free.push_back(pick);
    }
    RefineHeld(h, free, backdrop, constraint);
    return free;
}

// Lloyd's k-means on the tiles' mean colours, from k-means++ starts: the first grouping.
std::vector<int> GroupByMeanColour(const std::vector<OkLab>& means, const std::vector<double>& weights, int groups) {
    // A fixed seed makes the grouping the same on every run.
    std::mt19937 random(1);
    std::vector<OkLab> centres;
    std::vector<double> nearest(means.size(), std::numeric_limits<double>::infinity());
    std::size_t first = 0;
    // The first centre is the tile with the most visible pixels; ties go to the lowest index.
    for (std::size_t t = 1; t < means.size(); ++t) first = weights[t] > weights[first] ? t : first;
    centres.push_back(means[first]);
    while (static_cast<int>(centres.size()) < groups) {
        double total = 0;
        for (std::size_t t = 0; t < means.size(); ++t) {
            // nearest[t] is the squared distance to the nearest centre so far. Only the newest
            // centre can lower it.
            nearest[t] = std::min(nearest[t], double{DistanceSquared(means[t], centres.back())});
            total += weights[t] * nearest[t];
        }
        // When every tile sits on a centre, fewer centres than groups are made, and the higher
        // group numbers get no tiles.
        if (!(total > 0)) break;
        // Picks a tile with probability proportional to its weight times its squared distance. If
        // rounding leaves `pick` positive, the last tile is taken.
        double pick = std::uniform_real_distribution<double>(0, total)(random);
        std::size_t t = 0;
        for (; t + 1 < means.size(); ++t) {
            pick -= weights[t] * nearest[t];
            if (pick <= 0) break;
        }
        centres.push_back(means[t]);
    }
    std::vector<int> group(means.size(), 0);
    for (int round = 0; round < 10; ++round) {
        for (std::size_t t = 0; t < means.size(); ++t) {
            for (std::size_t c = 1; c < centres.size(); ++c) {
                // Compared against the tile's current centre with strict less-than, so ties keep
                // the earlier group. Ten rounds always run, with no check for convergence.
                if (DistanceSquared(means[t], centres[c]) < DistanceSquared(means[t], centres[std::size_t(group[t])])) {
                    group[t] = static_cast<int>(c);
                }
            }
        }
        std::vector<double> L(centres.size()), a(centres.size()), b(centres.size()), w(centres.size());
        for (std::size_t t = 0; t < means.size(); ++t) {
            const auto c = std::size_t(group[t]);
            L[c] += weights[t] * means[t].L;
            a[c] += weights[t] * means[t].a;
            b[c] += weights[t] * means[t].b;
            w[c] += weights[t];
        }
        for (std::size_t c = 0; c < centres.size(); ++c) {
            // A centre with no tiles stays where it is.
            if (w[c] > 0) centres[c] = {float(L[c] / w[c]), float(a[c] / w[c]), float(b[c] / w[c])};
        }
    }
    return group;
}

double SumOfTileErrors(const TileMapper& mapper) {
    double sum = 0;
    for (int row = 0; row < mapper.Rows(); ++row) {
        for (int column = 0; column < mapper.Columns(); ++column) sum += mapper.TileError(column, row);
    }
    return sum;
}

std::size_t VisiblePixels(const RgbaImage& image) {
    return static_cast<std::size_t>(std::count_if(image.pixels.begin(), image.pixels.end(), [](const Rgba& p) { return p.alpha != 0; }));
}

MadeSubPalettes MakeLossy(const RgbaImage& image, const Machine& machine, TileSize size, std::span<const int> chosen,
                          const PaletteEntries& start, const std::vector<Tile>& tiles, const std::vector<ColorRef>& held) {
    std::optional<ColorRef> backdrop;
    if (machine.colourZero == ColourZero::Backdrop) {
        // The colour most pixels show, held.
        backdrop = 0;
        std::unordered_map<ColorRef, std::size_t> counts;
        for (const Tile& tile : tiles) {
            for (const std::size_t i : tile.pixels) ++counts[held[i]];
        }
        std::size_t most = 0;
        for (const auto& [colour, count] : counts) {
            if (count > most || (count == most && colour < *backdrop)) {
                most = count;
                backdrop = colour;
            }
        }
    }

    std::vector<OkLab> means(tiles.size());
    std::vector<double> weights(tiles.size());
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        double L = 0, a = 0, b = 0;
        for (const std::size_t i : tiles[t].pixels) {
            const OkLab lab = ToOkLab(image.pixels[i].red, image.pixels[i].green, image.pixels[i].blue);
            L += lab.L;
            a += lab.a;
            b += lab.b;
        }
        const double n = static_cast<double>(tiles[t].pixels.size());
        weights[t] = n;
        // A tile with no visible pixels gets weight 0, and its mean stays zero.
        if (n > 0) means[t] = {float(L / n), float(a / n), float(b / n)};
    }
    std::vector<int> group = GroupByMeanColour(means, weights, static_cast<int>(chosen.size()));
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        // Tiles with no visible pixels are kept out of every group.
        if (tiles[t].pixels.empty()) group[t] = -1;
    }

    TileMapper mapper(image, machine, size, Dither::None);
    PaletteEntries entries = start;
    // The backdrop goes into entry 0 before the sub-palettes are made, so the mapper measures with
    // it.
    if (backdrop) PutBackdrop(entries, *backdrop);
    PaletteEntries best = entries;
    double bestError = std::numeric_limits<double>::infinity();
    std::vector<int> bestGroup = group;
    // Each round makes every group's colours, maps all tiles, measures the error, then regroups
    // the tiles by where the mapper put them.
    for (int round = 0; round < 10; ++round) {
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            std::vector<std::size_t> pixels;
            for (std::size_t t = 0; t < tiles.size(); ++t) {
                if (group[t] == static_cast<int>(k)) pixels.insert(pixels.end(), tiles[t].pixels.begin(), tiles[t].pixels.end());
            }
            // An empty group's sub-palette keeps the entries it had, from `start` or from an
            // earlier round.
            if (pixels.empty()) continue;
            Put(entries, machine, chosen[k],
                GroupColours(image, pixels, held, machine.OwnColours(chosen[k]), backdrop, machine.colours));
        }
        mapper.SetPalette(entries);
        mapper.MapAll();
        const double error = SumOfTileErrors(mapper);
        // A round that does not lower the error ends the loop, keeping the earlier best. A gain
        // under 0.1% is kept but is the last: for example, a best of 1000 and an error of 999.5
        // gives 999.5 > 999.
        if (!(error < bestError)) break;
        const bool slowing = error > bestError * 0.999;
        best = entries;
        bestError = error;
        if (slowing) break;

        // Each tile to the group of the sub-palette that shows it best; a group left empty takes
        // the worse half of the tiles of the group that does worst.
        std::vector<double> groupError(chosen.size(), 0);
        for (std::size_t t = 0; t < tiles.size(); ++t) {
            if (tiles[t].pixels.empty()) continue;
            const int column = static_cast<int>(t % std::size_t(mapper.Columns())), row = static_cast<int>(t / std::size_t(mapper.Columns()));
            const auto at = std::find(chosen.begin(), chosen.end(), mapper.SubPaletteOfTile(column, row));
            // Tiles the mapper put in a sub-palette outside `chosen` get −1.
            group[t] = at == chosen.end() ? -1 : static_cast<int>(at - chosen.begin());
            if (group[t] >= 0) groupError[std::size_t(group[t])] += mapper.TileError(column, row);
        }
        // For each empty group k, the tiles of the group with the highest error are ranked by
        // error per pixel, worst first, and the worse half moves to k. That group's error is then
        // halved and shared with k, so the next empty group may pick another.
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            if (std::find(group.begin(), group.end(), static_cast<int>(k)) != group.end()) continue;
            const auto worst = static_cast<int>(std::max_element(groupError.begin(), groupError.end()) - groupError.begin());
            std::vector<std::pair<double, std::size_t>> members;
            for (std::size_t t = 0; t < tiles.size(); ++t) {
                if (group[t] != worst) continue;
                const int column = static_cast<int>(t % std::size_t(mapper.Columns())), row = static_cast<int>(t / std::size_t(mapper.Columns()));
                members.push_back({mapper.TileError(column, row) / double(tiles[t].pixels.size()), t});
            }
            // A group of fewer than two tiles is not split.
            if (members.size() < 2) continue;
            std::sort(members.begin(), members.end(), std::greater<>());
            for (std::size_t m = 0; m < members.size() / 2; ++m) group[members[m].second] = static_cast<int>(k);
            groupError[std::size_t(worst)] /= 2;
            groupError[k] = groupError[std::size_t(worst)];
        }
    }
    MadeSubPalettes made;
    made.entries = machine.WithBackdrop(best);
    made.exact = false;
    const std::size_t visible = VisiblePixels(image);
    // The error per visible pixel. It is 0 when no pixel shows.
    made.meanError = visible == 0 ? 0 : bestError / double(visible);
    // The palette with the backdrop is mapped again, to count how many distinct chosen
    // sub-palettes the tiles use.
    mapper.SetPalette(made.entries);
    mapper.MapAll();
    std::vector<bool> used(chosen.size(), false);
    for (int row = 0; row < mapper.Rows(); ++row) {
        for (int column = 0; column < mapper.Columns(); ++column) {
            const auto at = std::find(chosen.begin(), chosen.end(), mapper.SubPaletteOfTile(column, row));
            if (at != chosen.end()) used[std::size_t(at - chosen.begin())] = true;
        }
    }
    made.used = static_cast<int>(std::count(used.begin(), used.end(), true));
    return made;
}

}  // namespace

std::vector<ColorRef> QuantiseHeld(const RgbaImage& image, int count, const ColourConstraint& constraint) {
    // When the constraint holds every colour, QuantiseColours and its own checks apply.
    if (constraint.HoldsEverything()) return QuantiseColours(image, count);
    if (count < 2 || count > kEntryCount) throw std::invalid_argument("QuantiseHeld: count must be 2..256");
    if (!image.PixelsFillIt()) throw std::invalid_argument("QuantiseHeld: the pixels do not fill width × height");
    std::vector<std::size_t> pixels;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        if (image.pixels[i].alpha != 0) pixels.push_back(i);
    }
    if (pixels.empty()) return {};
    // No backdrop here: all `count` colours are free to move.
    return GroupColours(image, pixels, HeldColours(image, constraint), count, std::nullopt, constraint);
}

double MeanTileError(const RgbaImage& image, const Machine& machine, TileSize tile, const PaletteEntries& entries) {
    const std::size_t visible = VisiblePixels(image);
    if (visible == 0) return 0;
    TileMapper mapper(image, machine, tile, Dither::None);
    mapper.SetPalette(entries);
    mapper.MapAll();
    return SumOfTileErrors(mapper) / double(visible);
}

MadeSubPalettes MakeSubPalettes(const RgbaImage& image, const Machine& machine, TileSize tile,
                                std::span<const int> chosen, const PaletteEntries& start) {
    if (!machine.layout.HasSubPalettes()) throw std::invalid_argument("MakeSubPalettes: the machine has no sub-palettes");
    if (!tile.Valid()) throw std::invalid_argument("MakeSubPalettes: a tile is 1 to 64 pixels each way");
    if (!image.PixelsFillIt()) throw std::invalid_argument("MakeSubPalettes: the pixels do not fill width × height");
    // A sub-palette out of the layout's range, or listed twice, is refused.
    std::vector<int> seen;
    for (const int s : chosen) {
        if (s < 0 || s >= machine.layout.count || std::find(seen.begin(), seen.end(), s) != seen.end()) {
            throw std::invalid_argument("MakeSubPalettes: each sub-palette chosen once, within the layout");
        }
        seen.push_back(s);
    }
    MadeSubPalettes made;
    made.entries = start;
    // With nothing to pack, the entries stay as `start`, counted as exact, with the mean error
    // measured on them.
    if (chosen.empty() || VisiblePixels(image) == 0) {
        made.exact = true;
        made.meanError = MeanTileError(image, machine, tile, start);
        return made;
    }

    const std::vector<ColorRef> held = HeldColours(image, machine.colours);
    const std::vector<Tile> tiles = CutIntoTiles(image, tile, held);
    const Kinds kinds = KindsOf(machine, chosen);
    std::optional<Packing> packing;
    std::optional<ColorRef> backdrop;
    if (machine.colourZero == ColourZero::Backdrop) {
        ColorRef chosenBackdrop = 0;
        packing = PackWithBackdrop(tiles, kinds, machine.layout.size, chosenBackdrop);
        // The backdrop chosen is taken only when some candidate packed.
        if (packing) backdrop = chosenBackdrop;
    } else {
        packing = PackTiles(tiles, kinds, std::nullopt);
    }
    // When no exact packing fits the chosen sub-palettes, the colours are chosen by grouping tiles
    // instead, and the result is not exact.
    if (!packing) return MakeLossy(image, machine, tile, chosen, start, tiles, held);

    PaletteEntries entries = Placed(*packing, kinds, machine, chosen, start);
    if (backdrop) PutBackdrop(entries, *backdrop);
    made.entries = machine.WithBackdrop(entries);
    made.exact = true;
    // Each bin fills one chosen sub-palette, so `used` is the number of bins.
    made.used = static_cast<int>(packing->bins.size());
    made.meanError = MeanTileError(image, machine, tile, made.entries);
    return made;
}

}  // namespace zendrix
