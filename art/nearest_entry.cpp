// SPDX-License-Identifier: GPL-3.0-or-later
#include "art/nearest_entry.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <limits>

#include "art/lanes.h"

namespace zendrix {

namespace {

constexpr int kLevels = NearestLookup::kLevels;
constexpr int kTopBits = NearestLookup::kCellBits - kLevels + 1;

constexpr int BitsOf(int level) { return kTopBits + level; }
constexpr int CellCount(int level) { return 1 << (3 * BitsOf(level)); }

int ParentOf(int level, int cell) {
    const int bits = BitsOf(level), mask = (1 << bits) - 1;
    const int r = cell >> (2 * bits), g = (cell >> bits) & mask, b = cell & mask;
    return ((r >> 1) << (2 * (bits - 1))) | ((g >> 1) << (bits - 1)) | (b >> 1);
}

using Shape = NearestLookup::CellShape;

double Distance(const Shape& p, const Shape& q) {
    const double dL = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
    return std::sqrt(dL * dL + da * da + db * db);
}

// The smallest cells' middles are the means of their eight corners' OKLab values, their radii
// the farthest corner's distance: the conversion is so close to linear across 8 × 8 × 8 colours
// that no colour inside lies farther. The radius is still grown by a margin, and a test checks
// it against every 8-bit colour. A larger cell holds eight smaller ones: its radius reaches
// the farthest of theirs.
std::array<std::vector<Shape>, kLevels> MakeShapes() {
    std::array<std::vector<Shape>, kLevels> shapes;
    for (int level = 0; level < kLevels; ++level) shapes[static_cast<std::size_t>(level)].resize(CellCount(level));

    constexpr int side = 1 << NearestLookup::kCellBits;
    constexpr int step = 256 / side;
    for (int r = 0; r < side; ++r) {
        for (int g = 0; g < side; ++g) {
            for (int b = 0; b < side; ++b) {
                std::array<OkLab, 8> corners;
                Shape shape;
                for (std::size_t k = 0; k < corners.size(); ++k) {
                    const auto component = [&](int cell, std::size_t bit) {
                        return static_cast<std::uint8_t>(cell * step + ((k & bit) ? step - 1 : 0));
                    };
                    corners[k] = ToOkLab(component(r, 1), component(g, 2), component(b, 4));
                    shape.L += corners[k].L / 8.0;
                    shape.a += corners[k].a / 8.0;
                    shape.b += corners[k].b / 8.0;
                }
                for (const OkLab& c : corners) {
                    shape.radius = std::max(shape.radius, Distance(shape, {c.L, c.a, c.b, 0}));
                }
                shape.radius = shape.radius * 1.01 + 1e-6;
                shapes[kLevels - 1][static_cast<std::size_t>(NearestLookup::CellOf(
                    static_cast<std::uint8_t>(r * step), static_cast<std::uint8_t>(g * step),
                    static_cast<std::uint8_t>(b * step)))] = shape;
            }
        }
    }
    for (int level = kLevels - 2; level >= 0; --level) {
        const auto& smaller = shapes[static_cast<std::size_t>(level + 1)];
        auto& larger = shapes[static_cast<std::size_t>(level)];
        for (std::size_t cell = 0; cell < smaller.size(); ++cell) {
            Shape& l = larger[static_cast<std::size_t>(ParentOf(level + 1, static_cast<int>(cell)))];
            l.L += smaller[cell].L / 8.0;
            l.a += smaller[cell].a / 8.0;
            l.b += smaller[cell].b / 8.0;
        }
        for (std::size_t cell = 0; cell < smaller.size(); ++cell) {
            Shape& l = larger[static_cast<std::size_t>(ParentOf(level + 1, static_cast<int>(cell)))];
            l.radius = std::max(l.radius, Distance(l, smaller[cell]) + smaller[cell].radius);
        }
    }
    return shapes;
}

const std::array<std::vector<Shape>, kLevels>& Shapes() {
    static const std::array<std::vector<Shape>, kLevels> shapes = MakeShapes();
    return shapes;
}

int ComponentStep(ColorRef p, ColorRef q) {
    return std::max(
        {std::abs(RedOf(p) - RedOf(q)), std::abs(GreenOf(p) - GreenOf(q)), std::abs(BlueOf(p) - BlueOf(q))});
}

EntrySet Effective(const EntrySet& among) { return among.none() ? EntrySet{}.set() : among; }

// The set's entries but those whose colour an earlier one of the set has: ties go to the
// lowest, so a later one never wins.
std::vector<std::uint8_t> DistinctEntries(const std::array<ColorRef, kEntryCount>& colours, const EntrySet& set) {
    std::vector<std::uint8_t> distinct;
    for (int i = 0; i < kEntryCount; ++i) {
        const auto e = static_cast<std::size_t>(i);
        if (!set[e]) continue;
        const bool repeated = std::any_of(distinct.begin(), distinct.end(),
                                          [&](std::uint8_t earlier) { return colours[earlier] == colours[e]; });
        if (!repeated) distinct.push_back(static_cast<std::uint8_t>(i));
    }
    return distinct;
}

// Where a chunk has no entry: far enough that its distance overflows to infinity, which no
// real distance reaches.
constexpr float kFarAway = 1e30f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

using lanes::Float4;
using lanes::Int4;
using lanes::Load;
using lanes::Select;

// The squared distances, in DistanceSquared's order of operations so that every comparison
// comes out as NearestEntry's does, to the last bit.
Float4 DistancesSquared(Float4 L, Float4 a, Float4 b, Float4 toL, Float4 toA, Float4 toB) {
    const Float4 dL = L - toL, da = a - toA, db = b - toB;
    return dL * dL + da * da + db * db;
}

// The entry of the nearest lane, the lowest of equally near ones: lanes compared in pairs,
// then the pairs' winners.
std::int32_t LowestOfNearest(Float4 distance, Int4 entry) {
    const auto fold = [&](Float4 otherDistance, Int4 otherEntry) {
        const Int4 other = (otherDistance < distance) | ((otherDistance == distance) & (otherEntry < entry));
        distance = Select(other, otherDistance, distance);
        entry = Select(other, otherEntry, entry);
    };
    fold(__builtin_shufflevector(distance, distance, 1, 0, 3, 2), __builtin_shufflevector(entry, entry, 1, 0, 3, 2));
    fold(__builtin_shufflevector(distance, distance, 2, 3, 0, 1), __builtin_shufflevector(entry, entry, 2, 3, 0, 1));
    return entry[0];
}

int SpreadOf(const std::array<ColorRef, kEntryCount>& colours, const EntrySet& set) {
    std::vector<int> steps;
    const std::vector<std::uint8_t> distinct = DistinctEntries(colours, set);
    for (std::uint8_t i : distinct) {
        int closest = 255;
        for (std::uint8_t j : distinct) {
            if (j != i) closest = std::min(closest, ComponentStep(colours[i], colours[j]));
        }
        steps.push_back(closest);
    }
    if (steps.size() < 2) return 0;
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

}  // namespace

int PaletteSpread(const PaletteEntries& entries, const EntrySet& among) {
    std::array<ColorRef, kEntryCount> colours;
    for (int i = 0; i < kEntryCount; ++i) colours[static_cast<std::size_t>(i)] = entries.ColorOf(i);
    return SpreadOf(colours, Effective(among));
}

std::uint8_t NearestEntry(const PaletteEntries& entries, ColorRef colour, const EntrySet& among) {
    const EntrySet set = Effective(among);
    const OkLab target = ToOkLab(colour);
    std::uint8_t best = 0;
    float bestDistance = kInfinity;
    for (int i = 0; i < kEntryCount; ++i) {
        if (!set[static_cast<std::size_t>(i)]) continue;
        const float d = DistanceSquared(target, ToOkLab(entries.ColorOf(i)));
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<std::uint8_t>(i);
        }
    }
    return best;
}

const NearestLookup::CellShape& NearestLookup::ShapeOf(int cell) {
    return Shapes()[kLevels - 1][static_cast<std::size_t>(cell)];
}

NearestLookup::NearestLookup(const PaletteEntries& entries, const EntrySet& among) {
    static std::atomic<std::uint64_t> lookups{0};
    m_identity = ++lookups;
    Rebuild(entries, among);
}

void NearestLookup::Rebuild(const PaletteEntries& entries, const EntrySet& among) {
    const EntrySet set = Effective(among);
    ++m_generation;
    if (!RebuildAround(entries, set)) RebuildAll(entries, set);
    m_set = set;
    m_spread = SpreadOf(m_colours, set);
    std::fill(m_remembered.begin(), m_remembered.end(), 0);
}

void NearestLookup::TakeColours(const PaletteEntries& entries) {
    for (int i = 0; i < kEntryCount; ++i) {
        const auto e = static_cast<std::size_t>(i);
        m_colours[e] = entries.ColorOf(i);
        const OkLab lab = ToOkLab(m_colours[e]);
        m_L[e] = lab.L;
        m_a[e] = lab.a;
        m_b[e] = lab.b;
    }
}

void NearestLookup::RebuildAll(const PaletteEntries& entries, const EntrySet& set) {
    TakeColours(entries);
    for (int level = 0; level < kLevels; ++level) {
        const auto lv = static_cast<std::size_t>(level);
        m_words[lv].assign(static_cast<std::size_t>(CellCount(level)), 0);
        m_reach[lv].resize(static_cast<std::size_t>(CellCount(level)));
    }
    m_chunks.clear();
    m_liveChunks = 0;
    const std::vector<std::uint8_t> distinct = DistinctEntries(m_colours, set);
    m_rootList = Store(distinct.size(), distinct.data());
    m_keptCells.reset();
}

bool NearestLookup::RebuildAround(const PaletteEntries& entries, const EntrySet& set) {
    // A set of one colour has no lists to keep; a change of the set changes every list.
    if (m_generation == 1 || set != m_set || (m_rootList & kSingle)) return false;
    // Lists made again leave their old chunks unused: start afresh when those outweigh the rest.
    if (m_chunks.size() > 2 * m_liveChunks + 65536) return false;

    std::array<std::uint8_t, kFewChanges> changed{};
    std::size_t count = 0;
    for (int i = 0; i < kEntryCount; ++i) {
        const auto e = static_cast<std::size_t>(i);
        if (!set[e] || entries.ColorOf(i) == m_colours[e]) continue;
        if (count == changed.size()) return false;
        changed[count++] = static_cast<std::uint8_t>(i);
    }
    // Which entry stands for a repeated colour would change the lists' members, not only
    // their values: only an entry whose colour is its own before and after is followed.
    for (std::size_t c = 0; c < count; ++c) {
        const std::size_t k = changed[c];
        for (std::size_t j = 0; j < kEntryCount; ++j) {
            if (j == k || !set[j]) continue;
            const bool sharedBefore = m_colours[j] == m_colours[k];
            const bool sharedAfter = entries.ColorOf(static_cast<int>(j)) == entries.ColorOf(static_cast<int>(k));
            if (sharedBefore || sharedAfter) return false;
        }
    }

    std::array<OkLab, kFewChanges> before{};
    for (std::size_t c = 0; c < count; ++c) before[c] = {m_L[changed[c]], m_a[changed[c]], m_b[changed[c]]};
    TakeColours(entries);

    // Every distinct colour of the set is in the root list: its values follow the entries.
    Chunk* const root = m_chunks.data() + (m_rootList & kChunkMask);
    const std::size_t rootCount = ((m_rootList >> kCountShift) & 0xFF) + 1;
    for (std::size_t k = 0; k < rootCount; ++k) {
        Chunk& chunk = root[k / 4];
        const auto e = static_cast<std::size_t>(chunk.entry[k % 4]);
        chunk.L[k % 4] = m_L[e];
        chunk.a[k % 4] = m_a[e];
        chunk.b[k % 4] = m_b[e];
    }

    // A cell is made again when a changed entry was within its reach (it may be in the list,
    // carrying its old values, or have been the nearest that set the reach) or now is (it may
    // win there). Any other cell's answers stay: the entries that win there have not moved,
    // and no colour of the cell lies nearer to a changed entry than to its nearest list entry.
    m_keptCells.set();
    for (int level = 0; level < kLevels; ++level) {
        const auto lv = static_cast<std::size_t>(level);
        const std::vector<Shape>& shapes = Shapes()[lv];
        for (std::size_t cell = 0; cell < m_words[lv].size(); ++cell) {
            const std::uint32_t word = m_words[lv][cell];
            if (word == 0) continue;
            const auto L = static_cast<float>(shapes[cell].L), a = static_cast<float>(shapes[cell].a),
                       b = static_cast<float>(shapes[cell].b);
            const float reach = m_reach[lv][cell];
            bool touched = false;
            for (std::size_t c = 0; c < count && !touched; ++c) {
                const std::size_t k = changed[c];
                touched = DistanceSquared(before[c], {L, a, b}) <= reach ||
                          DistanceSquared({m_L[k], m_a[k], m_b[k]}, {L, a, b}) <= reach;
            }
            if (!touched) continue;
            m_liveChunks -= ChunksOf(word);
            m_words[lv][cell] = 0;
            if (level == kLevels - 1) m_keptCells.reset(cell);
        }
    }
    return true;
}

std::uint8_t NearestLookup::Measure(std::uint32_t word, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const std::uint8_t entry = NearestIn(word, ToOkLab(red, green, blue));
    if (m_remembered.empty()) m_remembered.assign(std::size_t(1) << kRememberedBits, 0);
    m_remembered[RememberedAt(red, green, blue)] =
        static_cast<std::uint16_t>((RememberedTag(red, green, blue) << 8) | entry);
    return entry;
}

std::uint32_t NearestLookup::Store(std::size_t count, const std::uint8_t* entries) {
    if (count == 1) return kSingle | entries[0];
    m_liveChunks += (count + 3) / 4;
    const auto word =
        static_cast<std::uint32_t>(m_chunks.size()) | static_cast<std::uint32_t>((count - 1) << kCountShift);
    for (std::size_t k = 0; k < count; k += 4) {
        Chunk chunk;
        for (std::size_t lane = 0; lane < 4; ++lane) {
            const bool used = k + lane < count;
            const std::uint8_t e = used ? entries[k + lane] : 0;
            chunk.L[lane] = used ? m_L[e] : kFarAway;
            chunk.a[lane] = used ? m_a[e] : kFarAway;
            chunk.b[lane] = used ? m_b[e] : kFarAway;
            chunk.entry[lane] = e;
        }
        m_chunks.push_back(chunk);
    }
    return word;
}

std::uint32_t NearestLookup::Make(int level, int cell) {
    const auto lv = static_cast<std::size_t>(level);
    std::uint32_t parent = m_rootList;
    if (level > 0) {
        const int parentCell = ParentOf(level, cell);
        parent = m_words[lv - 1][static_cast<std::size_t>(parentCell)];
        if (parent == 0) parent = Make(level - 1, parentCell);
    }
    const Shape& shape = Shapes()[lv][static_cast<std::size_t>(cell)];
    const auto fL = static_cast<float>(shape.L), fa = static_cast<float>(shape.a), fb = static_cast<float>(shape.b);
    if (parent & kSingle) {
        // The one entry is the nearest: its distance sets the reach, as for a list.
        const std::size_t e = parent & 0xFF;
        const float d = DistanceSquared({m_L[e], m_a[e], m_b[e]}, {fL, fa, fb});
        const double reach = std::sqrt(double{d}) + 2 * shape.radius + 1e-5;
        m_reach[lv][static_cast<std::size_t>(cell)] = std::max(static_cast<float>(reach * reach), d);
        return m_words[lv][static_cast<std::size_t>(cell)] = parent;
    }

    // Every entry that may be nearest to some colour of the cell: none farther from its middle
    // than the nearest entry plus twice the radius. The small constant keeps entries whose
    // distances could tie with the nearest one's after rounding.
    const std::size_t count = ((parent >> kCountShift) & 0xFF) + 1;
    const Chunk* chunks = m_chunks.data() + (parent & kChunkMask);
    const Float4 toL = {fL, fL, fL, fL}, toA = {fa, fa, fa, fa}, toB = {fb, fb, fb, fb};
    std::array<float, kEntryCount + 3> distances;
    Float4 nearest = {kInfinity, kInfinity, kInfinity, kInfinity};
    for (std::size_t k = 0; k < count; k += 4) {
        const Chunk& c = chunks[k / 4];
        const Float4 d = DistancesSquared(Load(c.L), Load(c.a), Load(c.b), toL, toA, toB);
        std::memcpy(&distances[k], &d, sizeof d);
        nearest = Select(d < nearest, d, nearest);
    }
    const float best = std::min(std::min(nearest[0], nearest[1]), std::min(nearest[2], nearest[3]));
    const double reach = std::sqrt(double{best}) + 2 * shape.radius + 1e-5;
    const auto reachSquared = static_cast<float>(reach * reach);
    m_reach[lv][static_cast<std::size_t>(cell)] = reachSquared;

    std::array<std::uint8_t, kEntryCount> list;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k) {
        list[kept] = static_cast<std::uint8_t>(chunks[k / 4].entry[k % 4]);
        kept += distances[k] <= reachSquared ? 1 : 0;
    }
    // Storing may move m_chunks, which `chunks` points into: it is not used after this.
    return m_words[lv][static_cast<std::size_t>(cell)] = Store(kept, list.data());
}

std::uint8_t NearestLookup::NearestIn(std::uint32_t word, const OkLab& lab) const {
    const Chunk* chunk = m_chunks.data() + (word & kChunkMask);
    const Chunk* const end = chunk + (((word >> kCountShift) & 0xFF) + 4) / 4;
    const Float4 L = {lab.L, lab.L, lab.L, lab.L}, a = {lab.a, lab.a, lab.a, lab.a}, b = {lab.b, lab.b, lab.b, lab.b};
    // Four entries at a time, each lane keeping the nearest it has seen (the first of equals:
    // a lane meets its entries in rising order).
    Float4 best = {kInfinity, kInfinity, kInfinity, kInfinity};
    Int4 bestEntry = {0, 0, 0, 0};
    for (; chunk != end; ++chunk) {
        const Float4 d = DistancesSquared(L, a, b, Load(chunk->L), Load(chunk->a), Load(chunk->b));
        const Int4 closer = d < best;
        best = Select(closer, d, best);
        bestEntry = Select(closer, Load(chunk->entry), bestEntry);
    }
    return static_cast<std::uint8_t>(LowestOfNearest(best, bestEntry));
}

void NearestLookup::NearestInCell(int cell, const float* L, const float* a, const float* b, std::size_t count,
                                  std::uint8_t* entries) {
    const std::uint32_t word = Cell(cell);
    if (word & kSingle) {
        std::fill(entries, entries + count, static_cast<std::uint8_t>(word));
        return;
    }
    const Chunk* chunks = m_chunks.data() + (word & kChunkMask);
    const std::size_t listSize = ((word >> kCountShift) & 0xFF) + 1;
    // Four colours at a time, each lane meeting the list's entries in rising order and keeping
    // the first of equally near ones.
    for (std::size_t k = 0; k < count; k += 4) {
        const Float4 cL = Load(L + k), ca = Load(a + k), cb = Load(b + k);
        Float4 best = {kInfinity, kInfinity, kInfinity, kInfinity};
        Int4 bestEntry = {0, 0, 0, 0};
        for (std::size_t j = 0; j < listSize; ++j) {
            const Chunk& c = chunks[j / 4];
            const std::size_t lane = j % 4;
            const Float4 d =
                DistancesSquared(cL, ca, cb, Float4{} + c.L[lane], Float4{} + c.a[lane], Float4{} + c.b[lane]);
            const Int4 closer = d < best;
            best = Select(closer, d, best);
            bestEntry = Select(closer, Int4{} + c.entry[lane], bestEntry);
        }
        const std::size_t kept = std::min<std::size_t>(4, count - k);
        for (std::size_t lane = 0; lane < kept; ++lane) entries[k + lane] = static_cast<std::uint8_t>(bestEntry[lane]);
    }
}

}  // namespace zendrix
