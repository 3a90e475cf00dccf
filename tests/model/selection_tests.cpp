// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/permutation.h"
#include "model/selection.h"

namespace zendrix {
namespace {

using Range = Selection::Range;

// Renders ranges as "first-last " pairs for failure messages.
std::string Describe(const std::vector<Range>& ranges) {
    std::string text;
    for (const Range& r : ranges) text += std::to_string(r.first) + "-" + std::to_string(r.last) + " ";
    return text;
}

// Entries, ranges, count and Contains all tell the same set.
void ExpectSet(const Selection& s, const std::vector<Range>& ranges) {
    EXPECT_EQ(s.Ranges(), ranges) << "got " << Describe(s.Ranges()) << "expected " << Describe(ranges);
    std::vector<std::uint8_t> entries;
    for (const Range& r : ranges) {
        // The expected ranges are listed in ascending order, so expanding them gives an ascending
        // entry list.
        for (int i = r.first; i <= r.last; ++i) entries.push_back(static_cast<std::uint8_t>(i));
    }
    EXPECT_EQ(s.Entries(), entries);
    EXPECT_EQ(s.Count(), static_cast<int>(entries.size()));
    EXPECT_EQ(s.Many(), entries.size() > 1);
    EXPECT_EQ(s.Set().count(), entries.size());
    for (int i = 0; i < kEntryCount; ++i) {
        const bool selected = std::find(entries.begin(), entries.end(), i) != entries.end();
        EXPECT_EQ(s.Contains(i), selected) << " When i=" << i;
        EXPECT_EQ(s.Set().test(static_cast<std::size_t>(i)), selected) << " When i=" << i;
    }
    // This is the invariant every gesture must keep: the current entry is always selected.
    EXPECT_TRUE(s.Contains(s.Current())) << "the current entry is always selected";
}

TEST(Selection, StartsWithEntryZeroAlone) {
    const Selection s;
    EXPECT_EQ(s.Current(), 0);
    EXPECT_EQ(s.Anchor(), 0);
    ExpectSet(s, {{0, 0}});
}

// Toggling an entry in makes it both current and anchor. Toggling out the current entry moves
// current to the nearest selected entry, with a tie going to the lower one, and the anchor goes to
// the toggled entry. Toggling the only entry leaves it selected.
TEST(Selection, GesturesGiveTheirEntriesCurrentEntryAndAnchor) {
    const struct {
        const char* name;
        Selection selection;
        int current;
        int anchor;
        std::vector<Range> ranges;
    } cases[] = {
        {"one entry", Selection(77), 77, 77, {{77, 77}}},
        {"extended up", Selection(10).ExtendedTo(13), 13, 10, {{10, 13}}},
        {"extended down", Selection(10).ExtendedTo(4), 4, 10, {{4, 10}}},
        {"extended again from the same anchor", Selection(10).ExtendedTo(13).ExtendedTo(8), 8, 10, {{8, 10}}},
        {"extended to itself", Selection(5).ExtendedTo(5), 5, 5, {{5, 5}}},
        {"the whole palette", Selection(0).ExtendedTo(255), 255, 0, {{0, 255}}},
        {"toggled in", Selection(10).Toggled(20), 20, 20, {{10, 10}, {20, 20}}},
        {"toggled in at both edges", Selection(255).Toggled(0), 0, 0, {{0, 0}, {255, 255}}},
        {"toggled out, not current", Selection(10).ExtendedTo(12).Toggled(11), 12, 11, {{10, 10}, {12, 12}}},
        {"current toggled out, tie goes to the lower", Selection(9).Toggled(11).Toggled(10).Toggled(10), 9, 10,
         {{9, 9}, {11, 11}}},
        {"current toggled out, nearest above", Selection(255).Toggled(7).Toggled(5).Toggled(5), 7, 5,
         {{7, 7}, {255, 255}}},
        {"current toggled out at the top edge", Selection(0).Toggled(255).Toggled(255), 0, 255, {{0, 0}}},
        {"the last entry stays", Selection(42).Toggled(42), 42, 42, {{42, 42}}},
        {"extended from a toggled entry", Selection(10).Toggled(20).ExtendedTo(22), 22, 20, {{20, 22}}},
        {"all", Selection(30).ExtendedTo(40).WithAll(), 40, 30, {{0, 255}}},
        {"only the current entry", Selection(30).ExtendedTo(40).OnlyCurrent(), 40, 40, {{40, 40}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.selection.Current(), c.current);
        EXPECT_EQ(c.selection.Anchor(), c.anchor);
        ExpectSet(c.selection, c.ranges);
    }
}

// Each Pick kind must act exactly as its gesture does, for entries inside and outside the
// selection and at both edges.
TEST(Selection, EachKindOfClickPicksAsItsGesture) {
    const Selection start = Selection(10).Toggled(30);
    for (int entry : {0, 10, 20, 30, 255}) {
        SCOPED_TRACE(entry);
        const auto e = static_cast<std::uint8_t>(entry);
        EXPECT_EQ(start.Picked(e, Pick::Only), Selection(e));
        EXPECT_EQ(start.Picked(e, Pick::Range), start.ExtendedTo(e));
        EXPECT_EQ(start.Picked(e, Pick::Toggle), start.Toggled(e));
    }
}

TEST(Selection, ContainsNothingOutsideThePalette) {
    const Selection all = Selection(3).WithAll();
    // Contains takes an int and answers false for every value outside 0..255, including values
    // that would wrap to a valid byte.
    for (int outside : {-1, 256, 1000, -256}) EXPECT_FALSE(all.Contains(outside)) << outside;
}

// Builds a permutation that sends entry i to target(i).
Permutation Made(const std::function<int(int)>& target) {
    Permutation p{};
    for (int i = 0; i < kEntryCount; ++i) p[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(target(i));
    return p;
}

// Permuted moves every selected entry, the current entry and the anchor through the permutation.
// Rotating by one sends 254, 255 and 3 to 255, 0 and 4, with current and anchor both going 3→4.
TEST(Selection, FollowsItsEntriesWhenTheyMove) {
    const struct {
        const char* name;
        Selection selection;
        Permutation moved;
        int current;
        int anchor;
        std::vector<Range> ranges;
    } cases[] = {
        {"nothing moved", Selection(3).ExtendedTo(5), IdentityPermutation(), 5, 3, {{3, 5}}},
        {"rotated by one, across the edge", Selection(254).ExtendedTo(255).Toggled(3),
         Made([](int i) { return (i + 1) % 256; }), 4, 4, {{0, 0}, {4, 4}, {255, 255}}},
        {"reversed", Selection(10).ExtendedTo(12), Made([](int i) { return 255 - i; }), 243, 245, {{243, 245}}},
        {"two entries swapped", Selection(1).ExtendedTo(2), Made([](int i) { return i == 2 ? 200 : i == 200 ? 2 : i; }),
         200, 1, {{1, 1}, {200, 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Selection moved = c.selection.Permuted(c.moved);
        EXPECT_EQ(moved.Current(), c.current);
        EXPECT_EQ(moved.Anchor(), c.anchor);
        ExpectSet(moved, c.ranges);
        // Applying the inverse must restore the original selection exactly, including current and
        // anchor.
        EXPECT_EQ(moved.Permuted(Inverse(c.moved)), c.selection) << "moving back gives it back";
    }
}

TEST(Permutation, InverseUndoesTheMove) {
    const Permutation rotated = Made([](int i) { return (i + 7) % 256; });
    const Permutation back = Inverse(rotated);
    for (int i = 0; i < kEntryCount; ++i) {
        // Looking up rotated[i] in back must give i again, for every entry.
        EXPECT_EQ(back[rotated[static_cast<std::size_t>(i)]], i) << " When i=" << i;
    }
    EXPECT_EQ(Inverse(back), rotated);
    EXPECT_EQ(Inverse(IdentityPermutation()), IdentityPermutation());
}

// A permutation must hit each index exactly once. All zeros fails, and so does a map that sends
// 255 to 0, because 0 is hit twice and 255 never.
TEST(Permutation, EveryIndexOnceMakesAPermutation) {
    EXPECT_TRUE(IsIdentity(IdentityPermutation()));
    EXPECT_FALSE(IsIdentity(Made([](int i) { return 255 - i; })));
    EXPECT_TRUE(IsPermutation(IdentityPermutation()));
    EXPECT_TRUE(IsPermutation(Made([](int i) { return 255 - i; })));
    EXPECT_FALSE(IsPermutation(Permutation{})) << "all to 0";
    EXPECT_FALSE(IsPermutation(Made([](int i) { return i == 255 ? 0 : i; })));
}

}  // namespace
}  // namespace zendrix
