// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/arrange.h"

#include <algorithm>
#include <cassert>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "model/oklab.h"

namespace zendrix {

namespace {

// Collects the set's indices in ascending order, so front() is the lowest selected entry and
// back() the highest; an empty set gives an empty vector.
std::vector<int> Members(const EntrySet& set) {
    std::vector<int> members;
    members.reserve(set.count());
    for (int i = 0; i < kEntryCount; ++i) {
        if (set[static_cast<std::size_t>(i)]) members.push_back(i);
    }
    return members;
}

Arranged Permuted(const PaletteEntries& entries, const Permutation& permutation) {
    return {ApplyPermutation(entries, permutation), permutation};
}

// The entry order[k] goes to places[k]; every other entry stays.
Arranged Placed(const PaletteEntries& entries, const std::vector<int>& places, const std::vector<int>& order) {
    assert(places.size() == order.size());
    Permutation permutation = IdentityPermutation();
    for (std::size_t k = 0; k < order.size(); ++k) {
        permutation[static_cast<std::size_t>(order[k])] = static_cast<std::uint8_t>(places[k]);
    }
    return Permuted(entries, permutation);
}

// The selection's entries placed back on its own places in the order `before` gives.
template <typename Before>
Arranged SortedOnItsPlaces(const PaletteEntries& entries, const EntrySet& selection, Before before) {
    // `places` is ascending and `order` is the same indices sorted, so the k-th smallest place
    // receives the k-th entry by `before`. For example, selection {3, 7, 9} sorted to {9, 3, 7}
    // sends 9 to 3, 3 to 7 and 7 to 9. The stable sort keeps ties in index order.
    const std::vector<int> places = Members(selection);
    std::vector<int> order = places;
    std::stable_sort(order.begin(), order.end(), before);
    return Placed(entries, places, order);
}

bool IsGrey(const PaletteEntries& entries, int i) {
    const auto k = static_cast<std::size_t>(i);
    return entries.m_red[k] == entries.m_green[k] && entries.m_green[k] == entries.m_blue[k];
}

// Compared lexicographically: group first, then primary, then secondary. Group 0 sorts before
// group 1, which is how greys come first under SortKey::Hue.
struct SortValue {
    int group = 0;
    float primary = 0;
    float secondary = 0;

    bool operator<(const SortValue& other) const {
        if (group != other.group) return group < other.group;
        if (primary != other.primary) return primary < other.primary;
        return secondary < other.secondary;
    }
};

// The hue angle is shifted into 0 .. 2π, so angles just below zero sort last instead of first.
// Saturation forces greys to 0 and guards L <= 0, so black never divides by zero.
SortValue ValueOf(const PaletteEntries& entries, int i, SortKey key) {
    const OkLab lab = ToOkLab(entries.ColorOf(i));
    const bool grey = IsGrey(entries, i);
    switch (key) {
    case SortKey::Lightness:
        return {0, lab.L, 0};
    case SortKey::Hue: {
        if (grey) return {0, lab.L, 0};
        float angle = Hue(lab);
        if (angle < 0) angle += 2 * std::numbers::pi_v<float>;
        return {1, angle, lab.L};
    }
    case SortKey::Saturation:
        return {0, grey || lab.L <= 0 ? 0.0f : Chroma(lab) / lab.L, 0};
    }
    // Reached only for a key outside the enum: every value is then equal, and the stable sort
    // changes nothing.
    return {};
}

}  // namespace

// When first > last the loop never runs and the set is empty.
EntrySet EntryRange(int first, int last) {
    assert(first >= 0 && last < kEntryCount);
    EntrySet set;
    for (int i = first; i <= last; ++i) set.set(static_cast<std::size_t>(i));
    return set;
}

// `order` lists all 256 entries in their final sequence: the unselected ones before `gap`, then
// the selection, then the unselected ones from `gap` on. With identity places, the k-th of them
// lands at k. For example, selection {5} with gap 2 gives 0, 1, 5, 2, 3, 4, 6, … A gap on a
// selected index works because selected entries are skipped by both loops.
Arranged MoveBefore(const PaletteEntries& entries, const EntrySet& selection, int gap) {
    assert(gap >= 0 && gap <= kEntryCount);
    std::vector<int> order;
    order.reserve(kEntryCount);
    for (int i = 0; i < gap; ++i) {
        if (!selection[static_cast<std::size_t>(i)]) order.push_back(i);
    }
    const std::vector<int> selected = Members(selection);
    order.insert(order.end(), selected.begin(), selected.end());
    for (int i = gap; i < kEntryCount; ++i) {
        if (!selection[static_cast<std::size_t>(i)]) order.push_back(i);
    }
    std::vector<int> places(kEntryCount);
    for (int k = 0; k < kEntryCount; ++k) places[static_cast<std::size_t>(k)] = k;
    return Placed(entries, places, order);
}

Arranged MoveBy(const PaletteEntries& entries, const EntrySet& selection, int step) {
    const std::vector<int> selected = Members(selection);
    // Since `selected` is ascending and every entry shifts by the same step, checking only the
    // first and last entry is enough to keep all of them in range.
    if (selected.empty() || selected.front() + step < 0 || selected.back() + step >= kEntryCount) {
        return {entries, IdentityPermutation()};
    }
    EntrySet taken;
    for (int i : selected) taken.set(static_cast<std::size_t>(i + step));
    std::vector<int> places = selected;
    for (int& place : places) place += step;
    std::vector<int> order = selected;
    // The others fill the places left, in their order.
    int free = 0;
    // The unselected entries equal the untaken places in number, so `free` never passes 255. For
    // example, selection {0} with step 1 takes place 1; entry 1 gets place 0, and entry 2 gets
    // place 2.
    for (int i = 0; i < kEntryCount; ++i) {
        if (selection[static_cast<std::size_t>(i)]) continue;
        while (taken[static_cast<std::size_t>(free)]) ++free;
        order.push_back(i);
        places.push_back(free++);
    }
    return Placed(entries, places, order);
}

// Both checks throw before anything is built. Placing b then a against a then b sends a[k] to b[k]
// and b[k] to a[k]; two empty sets give the identity.
Arranged Swap(const PaletteEntries& entries, const EntrySet& first, const EntrySet& second) {
    if (first.count() != second.count()) throw std::invalid_argument("the sets to swap differ in size");
    if ((first & second).any()) throw std::invalid_argument("the sets to swap overlap");
    const std::vector<int> a = Members(first);
    const std::vector<int> b = Members(second);
    std::vector<int> places = b;
    places.insert(places.end(), a.begin(), a.end());
    std::vector<int> order = a;
    order.insert(order.end(), b.begin(), b.end());
    return Placed(entries, places, order);
}

// Reads always come from `entries`, so an overlapping target copies the old colours. For example,
// selection {0, 1} with target 1 writes old 0 into 1 and old 1 (not the new 1) into 2.
PaletteEntries CopyColours(const PaletteEntries& entries, const EntrySet& selection, int target) {
    assert(target >= 0 && target < kEntryCount);
    PaletteEntries copied = entries;
    auto to = static_cast<std::size_t>(target);
    for (int from : Members(selection)) {
        if (to >= kEntryCount) break;
        const auto k = static_cast<std::size_t>(from);
        copied.m_node[to] = entries.m_node[k];
        copied.m_red[to] = entries.m_red[k];
        copied.m_green[to] = entries.m_green[k];
        copied.m_blue[to] = entries.m_blue[k];
        ++to;
    }
    return copied;
}

// The lowest selected entry goes to the highest selected place, and so on inward.
Arranged Reverse(const PaletteEntries& entries, const EntrySet& selection) {
    const std::vector<int> places = Members(selection);
    return Placed(entries, places, std::vector<int>(places.rbegin(), places.rend()));
}

Arranged Sort(const PaletteEntries& entries, const EntrySet& selection, SortKey key) {
    // Only the selected slots are filled; the others stay zero but are never compared, because the
    // comparator sees only selected indices.
    std::array<SortValue, kEntryCount> values{};
    for (int i = 0; i < kEntryCount; ++i) {
        if (selection[static_cast<std::size_t>(i)]) values[static_cast<std::size_t>(i)] = ValueOf(entries, i, key);
    }
    return SortedOnItsPlaces(entries, selection, [&values](int p, int q) {
        return values[static_cast<std::size_t>(p)] < values[static_cast<std::size_t>(q)];
    });
}

Arranged SortByUse(const PaletteEntries& entries, const EntrySet& selection, const UseCounts& uses) {
    return SortedOnItsPlaces(entries, selection, [&uses](int p, int q) {
        // Greater-than puts the most used first; equal counts keep their order through the stable
        // sort.
        return uses[static_cast<std::size_t>(p)] > uses[static_cast<std::size_t>(q)];
    });
}

PaletteEntries Spread(const PaletteEntries& entries, const EntrySet& selection) {
    const std::vector<int> selected = Members(selection);
    PaletteEntries spread = entries;
    if (selected.size() < 3) return spread;
    // Each component array is copied and RampSegment is run on the copy. Only the interior
    // selected entries are taken from it, so the endpoints and any unselected entries between them
    // keep their colours.
    for (auto component : {&PaletteEntries::m_red, &PaletteEntries::m_green, &PaletteEntries::m_blue}) {
        auto line = entries.*component;
        RampSegment(line, selected.front(), selected.back());
        for (std::size_t k = 1; k + 1 < selected.size(); ++k) {
            const auto i = static_cast<std::size_t>(selected[k]);
            (spread.*component)[i] = line[i];
        }
    }
    return spread;
}

Merged MergeDuplicates(const PaletteEntries& entries, const EntrySet& selection) {
    Merged merged{entries, IdentityPermutation(), {}};
    std::vector<int> kept;
    // `kept` holds the first entry of each colour met so far, in ascending order, so `*earlier` is
    // the earliest selected entry with that colour. Colours are compared through ColorOf, so node
    // flags play no part. For example, entries 3 and 9 with one colour give pixelMap[9] = 3 and
    // freed {9}.
    for (int i : Members(selection)) {
        const ColorRef colour = entries.ColorOf(i);
        const auto earlier =
            std::find_if(kept.begin(), kept.end(), [&](int k) { return entries.ColorOf(k) == colour; });
        if (earlier == kept.end()) {
            kept.push_back(i);
            continue;
        }
        merged.pixelMap[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*earlier);
        merged.freed.set(static_cast<std::size_t>(i));
    }
    return merged;
}

Arranged GatherUnused(const PaletteEntries& entries, const EntrySet& selection, const UseCounts& uses) {
    return SortedOnItsPlaces(entries, selection, [&uses](int p, int q) {
        // True only when a used entry is compared with an unused one. That makes two equivalence
        // classes, and the stable sort keeps the order within each.
        return uses[static_cast<std::size_t>(p)] != 0 && uses[static_cast<std::size_t>(q)] == 0;
    });
}

}  // namespace zendrix
