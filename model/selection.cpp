// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/selection.h"

#include <algorithm>
#include <cassert>

namespace zendrix {

// The set starts holding just `entry`, so the rule that the set always holds the current entry is
// true from construction on.
Selection::Selection(std::uint8_t entry) : m_current(entry), m_anchor(entry) { m_entries.set(entry); }

// The range check comes first because `std::bitset::test` throws `std::out_of_range` for a
// position outside the set. `Toggled`'s search depends on getting a plain false for numbers such
// as -1 or 256.
bool Selection::Contains(int entry) const { return entry >= 0 && entry < kEntryCount && m_entries.test(entry); }

std::vector<std::uint8_t> Selection::Entries() const {
    std::vector<std::uint8_t> entries;
    entries.reserve(static_cast<std::size_t>(Count()));
    for (int i = 0; i < kEntryCount; ++i) {
        if (m_entries.test(i)) entries.push_back(static_cast<std::uint8_t>(i));
    }
    return entries;
}

// This makes one ascending pass. A set bit joins the last run when it directly follows that run's
// end; otherwise it opens a new one-entry run. For example, {2, 3, 4, 9} gives 2..4 and 9..9.
// `last + 1` is computed as an int, so 255 + 1 is 256 and cannot wrap to 0.
std::vector<Selection::Range> Selection::Ranges() const {
    std::vector<Range> ranges;
    for (int i = 0; i < kEntryCount; ++i) {
        if (!m_entries.test(i)) continue;
        if (!ranges.empty() && ranges.back().last + 1 == i) {
            ranges.back().last = static_cast<std::uint8_t>(i);
        } else {
            ranges.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)});
        }
    }
    return ranges;
}

// Building from `entry` makes it current; the anchor is then put back. The earlier set is dropped,
// so only anchor..entry remain. For example, anchor 5 and entry 2 give {2, 3, 4, 5} with current
// 2.
Selection Selection::ExtendedTo(std::uint8_t entry) const {
    Selection extended(entry);
    extended.m_anchor = m_anchor;
    for (int i = std::min(m_anchor, entry); i <= std::max(m_anchor, entry); ++i) extended.m_entries.set(i);
    return extended;
}

Selection Selection::Toggled(std::uint8_t entry) const {
    Selection toggled = *this;
    toggled.m_anchor = entry;
    if (!m_entries.test(entry)) {
        toggled.m_entries.set(entry);
        toggled.m_current = entry;
        return toggled;
    }
    // A click on the only selected entry moves just the anchor, so the set never becomes empty.
    if (!Many()) return toggled;
    toggled.m_entries.reset(entry);
    if (entry == m_current) {
        // This loop always ends: `Many()` held before the reset, so another entry is still set. At
        // each distance the lower side is tried first, which settles ties. For {3, 5, 7} with 5
        // current, distance 1 finds nothing and distance 2 finds 3.
        for (int distance = 1;; ++distance) {
            if (toggled.Contains(entry - distance)) {
                toggled.m_current = static_cast<std::uint8_t>(entry - distance);
                break;
            }
            if (toggled.Contains(entry + distance)) {
                toggled.m_current = static_cast<std::uint8_t>(entry + distance);
                break;
            }
        }
    }
    return toggled;
}

Selection Selection::Picked(std::uint8_t entry, Pick pick) const {
    switch (pick) {
        case Pick::Range: return ExtendedTo(entry);
        case Pick::Toggle: return Toggled(entry);
        case Pick::Only: break;
    }
    // `Only`, and any value outside the enum, gives a fresh one-entry selection.
    return Selection(entry);
}

Selection Selection::WithAll() const {
    Selection all = *this;
    all.m_entries.set();
    return all;
}

// `moved` maps old to new indices. The assert checks only in debug builds that no two entries land
// on one index, so the count is kept. For example, current 3 under a 3↔17 exchange becomes 17.
Selection Selection::Permuted(const Permutation& moved) const {
    assert(IsPermutation(moved));
    Selection permuted(moved[m_current]);
    permuted.m_anchor = moved[m_anchor];
    for (int i = 0; i < kEntryCount; ++i) {
        if (m_entries.test(i)) permuted.m_entries.set(moved[static_cast<std::size_t>(i)]);
    }
    return permuted;
}

}  // namespace zendrix
