// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "model/arrange.h"
#include "model/oklab.h"

namespace zendrix {
namespace {

// An image here is its indices alone; the colours come from the palette.
using Indices = std::vector<std::uint8_t>;

// The map is indexed by an old entry and gives its new place, so each pixel's index is replaced by
// where its entry went.
Indices Remapped(const Indices& image, const std::array<std::uint8_t, kEntryCount>& map) {
    Indices out = image;
    for (std::uint8_t& index : out) index = map[index];
    return out;
}

// Counts the pixels that use each entry; an empty image gives all zeros.
UseCounts CountUses(const Indices& image) {
    UseCounts uses{};
    for (std::uint8_t index : image) ++uses[index];
    return uses;
}

// A thin wrapper over a seeded mt19937, so every run with the same seed draws the same palettes,
// selections and images, and a failing round can be replayed.
class Random {
public:
    explicit Random(unsigned seed) : m_engine(seed) {}

    // Draws uniformly from 0 to n - 1, so n must be at least 1.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_engine); }
    bool OneIn(int n) { return Below(n) == 0; }

    // Few distinct colours now and then, so that duplicates, greys and equal keys turn up.
    PaletteEntries Palette() {
        PaletteEntries entries;
        // Half the palettes use every component value. The rest use 1 to 6 evenly spaced shades,
        // which makes equal colours and equal sort keys common.
        const int shades = OneIn(2) ? 256 : 1 + Below(6);
        const bool nodes = OneIn(3);
        for (std::size_t i = 0; i < kEntryCount; ++i) {
            entries.m_red[i] = Component(shades);
            // A quarter of the time green, and separately blue, copies red, which makes greys and
            // near-greys turn up.
            entries.m_green[i] = OneIn(4) ? entries.m_red[i] : Component(shades);
            entries.m_blue[i] = OneIn(4) ? entries.m_red[i] : Component(shades);
            // Half the flags are 0. Value 1 is the one HasNodes counts, and 2 and 255 are other
            // values that must still travel with their entries.
            const std::int32_t flags[] = {0, 0, 0, 1, 2, 255};
            entries.m_node[i] = nodes ? flags[Below(6)] : 0;
        }
        return entries;
    }

    EntrySet Selection() {
        // Six cases, with the last one taking two of the six draws: the whole palette, nothing,
        // one entry (often the first or last), a contiguous range, or a random scatter.
        switch (Below(6)) {
        case 0: return EntryRange(0, 255);
        case 1: return EntrySet();
        case 2: {
            const int one = OneIn(3) ? 0 : OneIn(2) ? 255 : Below(256);
            return EntryRange(one, one);
        }
        case 3: {
            const int first = Below(256);
            // Below(256 - first) is at most 255 - first, so the range never ends past entry 255.
            return EntryRange(first, first + Below(256 - first));
        }
        default: {
            EntrySet set;
            // Each entry is picked with chance density / 16, so scatters run from sparse (1/16) to
            // full (16/16).
            const int density = 1 + Below(16);
            for (std::size_t i = 0; i < kEntryCount; ++i) set[i] = Below(16) < density;
            return set;
        }
        }
    }

    Indices Image() {
        // Images hold 0 to 399 pixels, so an empty image is possible. Every index is below `used`,
        // which leaves the high entries unused in many images.
        Indices image(static_cast<std::size_t>(Below(400)));
        const int used = 1 + Below(256);
        for (std::uint8_t& index : image) index = static_cast<std::uint8_t>(Below(used));
        return image;
    }

    // Two sets of equal size with no entry in common.
    std::pair<EntrySet, EntrySet> SwapSets() {
        // Contiguous case. first leaves room for both ranges, and second starts at or after
        // first's end and ends by 255. For count 100, first is 0..56 and second runs from first +
        // 100 up to 156.
        if (OneIn(2)) {
            const int count = 1 + Below(128);
            const int first = Below(256 - 2 * count + 1);
            const int second = first + count + Below(256 - first - 2 * count + 1);
            return {EntryRange(first, first + count - 1), EntryRange(second, second + count - 1)};
        }
        // Scattered case. The first `count` shuffled entries go to `a` and the next `count` to
        // `b`, so the sets never overlap. count is at most 128 so both fit, and it may be 0,
        // giving two empty sets.
        std::vector<int> all(kEntryCount);
        for (int i = 0; i < kEntryCount; ++i) all[static_cast<std::size_t>(i)] = i;
        std::shuffle(all.begin(), all.end(), m_engine);
        const int count = Below(129);
        EntrySet a, b;
        for (int k = 0; k < count; ++k) {
            a.set(static_cast<std::size_t>(all[static_cast<std::size_t>(k)]));
            b.set(static_cast<std::size_t>(all[static_cast<std::size_t>(count + k)]));
        }
        return {a, b};
    }

private:
    // Spreads the shades evenly from 0 to 255: with 3 shades the values are 0, 127 and 255. With 1
    // shade the divisor is clamped to 1 and the value is always 0.
    std::uint8_t Component(int shades) { return static_cast<std::uint8_t>(Below(shades) * 255 / std::max(1, shades - 1)); }

    std::mt19937 m_engine;
};

// Only the flag value 1 counts here; 2 and 255 do not.
bool HasNodes(const PaletteEntries& entries) {
    return std::any_of(entries.m_node.begin(), entries.m_node.end(), [](std::int32_t flag) { return flag == 1; });
}

// What keeping the art's look rests on, for an operation that moved entries.
void ExpectKeepsTheLook(const PaletteEntries& before, const Arranged& after, const Indices& image) {
    EntrySet seen;
    // 256 targets all landing on different places is exactly what makes the permutation
    // one-to-one.
    for (std::uint8_t to : after.permutation) seen.set(to);
    ASSERT_TRUE(seen.all()) << "not a permutation";
    ASSERT_EQ(ApplyPermutation(before, after.permutation), after.entries);

    // Moving the pixels with the same permutation must leave every pixel showing the colour and
    // flag it had before.
    const Indices remapped = Remapped(image, after.permutation);
    for (std::size_t p = 0; p < image.size(); ++p) {
        ASSERT_EQ(after.entries.ColorOf(remapped[p]), before.ColorOf(image[p])) << " When pixel=" << p;
        ASSERT_EQ(after.entries.m_node[remapped[p]], before.m_node[image[p]]) << " When pixel=" << p;
    }

    // Undo: the inverse gives back the exact palette and indices.
    const Permutation back = Inverse(after.permutation);
    ASSERT_EQ(ApplyPermutation(after.entries, back), before);
    ASSERT_EQ(Remapped(remapped, back), image);

    // Without nodes the caller's recalculation changes nothing, so the look holds after it too.
    if (!HasNodes(before)) {
        // The check only runs when no flag equals 1, the case the comment above covers.
        CPalette recalculated;
        recalculated.SetEntries(after.entries);
        recalculated.RecalcRamps();
        ASSERT_EQ(recalculated.Entries(), after.entries);
    }
}

// Selected entries may only move among selected places, and every other entry must stay where it
// is.
void ExpectOnItsOwnPlaces(const Arranged& after, const EntrySet& places) {
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        if (places[i]) ASSERT_TRUE(places[after.permutation[i]]) << " When i=" << i;
        else ASSERT_EQ(after.permutation[i], i) << " When i=" << i;
    }
}

// The value of `key` at each selected place, in place order, after the operation.
template <typename Key>
std::vector<Key> AlongPlaces(const EntrySet& places, const std::function<Key(int)>& key) {
    std::vector<Key> along;
    for (int i = 0; i < kEntryCount; ++i) {
        if (places[static_cast<std::size_t>(i)]) along.push_back(key(i));
    }
    return along;
}

TEST(ArrangeProperties, EveryPixelKeepsItsColourAndTheInverseUndoesExactly) {
    // The fixed seed keeps the rounds the same on every run. Since the operation is round % 10,
    // each of the ten cases runs 300 times.
    Random random(20240917);
    for (int round = 0; round < 3000; ++round) {
        const PaletteEntries before = random.Palette();
        const EntrySet selection = random.Selection();
        const Indices image = random.Image();
        const UseCounts uses = CountUses(image);
        const int operation = round % 10;
        SCOPED_TRACE("round " + std::to_string(round) + ", operation " + std::to_string(operation) + ", " +
                     std::to_string(selection.count()) + " selected");

        switch (operation) {
        case 0: {
            // The gap ranges over 0..256, where 256 means after the last entry.
            const int gap = random.Below(257);
            const Arranged after = MoveBefore(before, selection, gap);
            ASSERT_NO_FATAL_FAILURE(ExpectKeepsTheLook(before, after, image));
            // The selection ends as one block, in its order.
            std::vector<int> block;
            // The new places of the selected entries, read in their old order, must be
            // consecutive. That shows both that they form one block and that they keep their
            // order.
            for (int i = 0; i < kEntryCount; ++i) {
                if (selection[static_cast<std::size_t>(i)]) block.push_back(after.permutation[static_cast<std::size_t>(i)]);
            }
            for (std::size_t k = 1; k < block.size(); ++k) ASSERT_EQ(block[k], block[k - 1] + 1);
            break;
        }
        case 1: {
            const int steps[] = {-16, -1, 1, 16};
            const int step = steps[random.Below(4)];
            const Arranged after = MoveBy(before, selection, step);
            ASSERT_NO_FATAL_FAILURE(ExpectKeepsTheLook(before, after, image));
            // An identity result means the move was refused. Otherwise every selected entry moved
            // by exactly `step`.
            if (!IsIdentity(after.permutation)) {
                for (std::size_t i = 0; i < kEntryCount; ++i) {
                    if (selection[i]) {
                        ASSERT_EQ(int{after.permutation[i]}, int(i) + step);
                    }
                }
            }
            break;
        }
        case 2: {
            // Swap uses its own pair of disjoint, equal-sized sets instead of the round's
            // selection.
            const auto [first, second] = random.SwapSets();
            const Arranged after = Swap(before, first, second);
            ASSERT_NO_FATAL_FAILURE(ExpectKeepsTheLook(before, after, image));
            ASSERT_NO_FATAL_FAILURE(ExpectOnItsOwnPlaces(after, first | second));
            break;
        }
        case 3: {
            const Arranged after = Reverse(before, selection);
            ASSERT_NO_FATAL_FAILURE(ExpectKeepsTheLook(before, after, image));
            ASSERT_NO_FATAL_FAILURE(ExpectOnItsOwnPlaces(after, selection));
            // Reversing the same places again must give back the original palette exactly.
            ASSERT_EQ(Reverse(after.entries, selection).entries, before);
            break;
        }
        case 4: {
            const Arranged after = Sort(before, selection, SortKey::Lightness);
            ASSERT_NO_FATAL_FAILURE(ExpectKeepsTheLook(before, after, image));
            ASSERT_NO_FATAL_FAILURE(ExpectOnItsOwnPlaces(after, selection));
            // Lightness read along the selected places, in place order, must never fall.
            const auto lightness = AlongPlaces<float>(selection, [&](int i) { return ToOkLab(after.entries.ColorOf(i)).L; });
            ASSERT_TRUE(std::is_sorted(lightness.begin(), lightness.end()));
            break;
        }
        case 5:
        case 6: {
            const SortKey key = operation == 5 ? SortKey::Hue : SortKey::Saturation;
            const Arranged after = Sort(before, selection, key);
            ASSERT_NO_FATAL_FAILURE(ExpectKeepsTheLook(before, after, image));
            ASSERT_NO_FATAL_FAILURE(ExpectOnItsOwnPlaces(after, selection));
            // Sorting what is sorted changes nothing.
            ASSERT_TRUE(IsIdentity(Sort(after.entries, selection, key).permutation));
            break;
        }
        case 7: {
            const Arranged after = SortByUse(before, selection, uses);
            ASSERT_NO_FATAL_FAILURE(ExpectKeepsTheLook(before, after, image));
            ASSERT_NO_FATAL_FAILURE(ExpectOnItsOwnPlaces(after, selection));
            // Uses are recounted from the remapped image, so they belong to the new places.
            // Comparing them in reverse place order requires the counts to never rise along the
            // selection.
            const UseCounts usesAfter = CountUses(Remapped(image, after.permutation));
            const auto counts = AlongPlaces<std::uint64_t>(selection, [&](int i) { return usesAfter[static_cast<std::size_t>(i)]; });
            ASSERT_TRUE(std::is_sorted(counts.rbegin(), counts.rend()));
            break;
        }
        case 8: {
            const Arranged after = GatherUnused(before, selection, uses);
            ASSERT_NO_FATAL_FAILURE(ExpectKeepsTheLook(before, after, image));
            ASSERT_NO_FATAL_FAILURE(ExpectOnItsOwnPlaces(after, selection));
            const UseCounts usesAfter = CountUses(Remapped(image, after.permutation));
            // A true "used" value must never follow a false one along the selection, so all used
            // entries come before the unused ones.
            const auto used = AlongPlaces<bool>(selection, [&](int i) { return usesAfter[static_cast<std::size_t>(i)] != 0; });
            ASSERT_TRUE(std::is_sorted(used.rbegin(), used.rend()));
            break;
        }
        case 9: {
            const Merged after = MergeDuplicates(before, selection);
            // MergeDuplicates never changes the palette. It only says which entries pixels should
            // move off (pixelMap) and which entries become free (freed).
            ASSERT_EQ(after.entries, before);
            const Indices remapped = Remapped(image, after.pixelMap);
            for (std::size_t p = 0; p < image.size(); ++p) {
                ASSERT_EQ(before.ColorOf(remapped[p]), before.ColorOf(image[p])) << " When pixel=" << p;
                ASSERT_FALSE(after.freed[remapped[p]]) << " When pixel=" << p;
            }
            // Only selected entries can be freed.
            ASSERT_EQ(after.freed & ~selection, EntrySet());
            // What stays selected and not freed holds each colour once.
            std::vector<ColorRef> kept;
            for (std::size_t i = 0; i < kEntryCount; ++i) {
                if (!selection[i]) {
                    ASSERT_EQ(after.pixelMap[i], i);
                } else if (after.freed[i]) {
                    // A freed entry points to an earlier entry that is selected and kept, so one
                    // remap step is enough.
                    ASSERT_LT(after.pixelMap[i], i);
                    ASSERT_TRUE(selection[after.pixelMap[i]] && !after.freed[after.pixelMap[i]]);
                } else {
                    kept.push_back(before.ColorOf(static_cast<int>(i)));
                }
            }
            // After sorting, any colour kept twice would sit next to its copy, and adjacent_find
            // would find it.
            std::sort(kept.begin(), kept.end());
            ASSERT_EQ(std::adjacent_find(kept.begin(), kept.end()), kept.end());
            break;
        }
        }
    }
}

}  // namespace
}  // namespace zendrix
