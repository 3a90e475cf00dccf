// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "model/palette.h"
#include "model/permutation.h"

namespace zendrix {

// How a click or a move key picks an entry: alone, as the end of a range from the anchor
// (Shift), or toggled in or out (Ctrl).
enum class Pick { Only, Range, Toggle };

// The entries the user has selected: the current entry (the one the fields show and the chooser
// and the node buttons change) and a set of entries that always holds it, with the anchor a
// range is extended from. Every index is an entry: the type keeps them in 0..255.
class Selection {
public:
    // Consecutive entries first..last, both included.
    struct Range {
        std::uint8_t first = 0;
        std::uint8_t last = 0;
        bool operator==(const Range&) const = default;
    };

    // `entry` alone, as current entry and anchor.
    explicit Selection(std::uint8_t entry = 0);

    std::uint8_t Current() const { return m_current; }
    std::uint8_t Anchor() const { return m_anchor; }
    int Count() const { return static_cast<int>(m_entries.count()); }
    bool Many() const { return Count() > 1; }
    // False for any number outside 0..255.
    bool Contains(int entry) const;
    // Ascending.
    std::vector<std::uint8_t> Entries() const;
    // Bit i set for each selected entry i, as the arranging operations take the entries.
    const std::bitset<kEntryCount>& Set() const { return m_entries; }
    // The longest runs of consecutive selected entries, ascending.
    std::vector<Range> Ranges() const;

    // Shift+click: the entries from the anchor to `entry`; `entry` becomes current, the anchor stays.
    Selection ExtendedTo(std::uint8_t entry) const;
    // Ctrl+click: an entry not selected joins and becomes current; a selected one leaves, unless
    // it is the last. When the current entry leaves, the nearest selected entry (the lower on a
    // tie) becomes current. Either way the anchor moves to `entry`.
    Selection Toggled(std::uint8_t entry) const;
    // Ctrl+A: every entry; current entry and anchor stay.
    Selection WithAll() const;
    // What a click of that kind on `entry` makes of the selection.
    Selection Picked(std::uint8_t entry, Pick pick) const;
    // The current entry alone, as after a plain click on it.
    Selection OnlyCurrent() const { return Selection(m_current); }
    // The same entries after they moved by `moved` (old index -> new index).
    Selection Permuted(const Permutation& moved) const;

    bool operator==(const Selection&) const = default;

private:
    std::uint8_t m_current = 0;
    std::uint8_t m_anchor = 0;
    std::bitset<kEntryCount> m_entries;
};

}  // namespace zendrix
