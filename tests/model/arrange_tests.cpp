// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/arrange.h"

namespace zendrix {
namespace {

// Every entry's colour is its own, and the flags vary (nodes, other values), so that where an
// entry went shows in both.
PaletteEntries Labelled() {
    // Red equals the index, so every colour is distinct. Blue is i * 37 wrapped to a byte. The
    // flag is 1 on multiples of 3, 2 on the remaining multiples of 7 and 0 elsewhere, so 21 gets 1
    // and 14 gets 2.
    PaletteEntries entries;
    for (int i = 0; i < kEntryCount; ++i) {
        entries.m_red[i] = static_cast<std::uint8_t>(i);
        entries.m_green[i] = static_cast<std::uint8_t>(255 - i);
        entries.m_blue[i] = static_cast<std::uint8_t>(i * 37);
        entries.m_node[i] = i % 3 == 0 ? 1 : i % 7 == 0 ? 2 : 0;
    }
    return entries;
}

EntrySet Entries(std::initializer_list<int> indices) {
    EntrySet set;
    for (int i : indices) set.set(static_cast<std::size_t>(i));
    return set;
}

// Both ends are included: Through(3, 5) is {3, 4, 5}.
std::vector<int> Through(int first, int last) {
    std::vector<int> run(static_cast<std::size_t>(last - first + 1));
    std::iota(run.begin(), run.end(), first);
    return run;
}

std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// From entry `at` on, the new entries are the old entries `from`, in that order.
struct Span {
    int at;
    std::vector<int> from;
};

// For each new place, the old entry that is there; every place not in a span keeps its own.
std::array<int, kEntryCount> Sources(const std::vector<Span>& spans) {
    // Every place starts as its own source. Each span then overwrites places at, at + 1, ..., and
    // a later span wins where two spans overlap.
    std::array<int, kEntryCount> source{};
    std::iota(source.begin(), source.end(), 0);
    for (const Span& span : spans) {
        for (std::size_t k = 0; k < span.from.size(); ++k) source[span.at + k] = span.from[k];
    }
    return source;
}

// Compares both the colour and the flag, so an entry that moved with the wrong flag still fails.
void ExpectEntry(const PaletteEntries& got, int place, const PaletteEntries& before, int from) {
    EXPECT_EQ(got.ColorOf(place), before.ColorOf(from)) << " When place=" << place << " from=" << from;
    EXPECT_EQ(got.m_node[place], before.m_node[from]) << " When place=" << place << " from=" << from;
}

void ExpectEntries(const PaletteEntries& got, const PaletteEntries& before, const std::vector<Span>& spans) {
    const auto source = Sources(spans);
    for (int j = 0; j < kEntryCount; ++j) ExpectEntry(got, j, before, source[j]);
}

// The entries are the expected ones, and the permutation says where each went.
void ExpectArranged(const Arranged& got, const PaletteEntries& before, const std::vector<Span>& spans) {
    ExpectEntries(got.entries, before, spans);
    const auto source = Sources(spans);
    for (int j = 0; j < kEntryCount; ++j) {
        // The permutation maps an old entry to its new place, so the old entry found at place j
        // must map to j.
        EXPECT_EQ(got.permutation[source[j]], j) << " When old=" << source[j];
    }
    EXPECT_EQ(ApplyPermutation(before, got.permutation), got.entries);
}

struct MoveCase {
    const char* name;
    EntrySet selection;
    int where;  // a gap for MoveBefore, a step for MoveBy
    std::vector<Span> spans;
};

TEST(MoveBefore, DropsTheSelectionAsOneBlockBeforeTheGap) {
    const PaletteEntries before = Labelled();
    // Unselected entries keep their order, and the selection is inserted as one block where the
    // gap (before entry `where`) was. For {2, 5, 7} before gap 4, the order becomes 0, 1, 3, 2, 5,
    // 7, 4, 6, 8, ... Cases with no spans expect nothing to move.
    const MoveCase cases[] = {
        {"one entry forward", Entries({5}), 9, {{5, {6, 7, 8, 5}}}},
        {"one entry back", Entries({9}), 2, {{2, {9, 2, 3, 4, 5, 6, 7, 8}}}},
        {"a block forward", Entries({3, 4}), 8, {{3, {5, 6, 7, 3, 4}}}},
        {"scattered entries close up", Entries({2, 5, 7}), 4, {{2, {3, 2, 5, 7, 4, 6}}}},
        {"first entry after the last", Entries({0}), 256, {{0, Joined(Through(1, 255), {0})}}},
        {"last entry before the first", Entries({255}), 0, {{0, Joined({255}, Through(0, 254))}}},
        {"first and last to the middle", Entries({0, 255}), 128, {{0, Joined(Through(1, 127), Joined({0, 255}, Through(128, 254)))}}},
        {"gap inside the selection", Entries({3, 4, 5}), 4, {}},
        {"gap just after the selection", Entries({3}), 4, {}},
        {"whole palette", EntryRange(0, 255), 100, {}},
        {"nothing selected", EntrySet(), 50, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectArranged(MoveBefore(before, c.selection, c.where), before, c.spans);
    }
}

TEST(MoveBy, MovesTheSelectionByAnEntryOrARowKeepingItsShape) {
    const PaletteEntries before = Labelled();
    // A step of 16 moves by one row. Each selected entry moves by the step, and the entries it
    // passes fill the places left behind. If any selected entry would leave 0..255, nothing moves:
    // in {0, 7} left by one, 7 stays as well.
    const MoveCase cases[] = {
        {"right by one", Entries({5}), 1, {{5, {6, 5}}}},
        {"left by one", Entries({5}), -1, {{4, {5, 4}}}},
        {"a block right", Entries({3, 4, 5}), 1, {{3, {6, 3, 4, 5}}}},
        {"a block down a row", Entries({3, 4}), 16, {{3, Joined(Through(5, 20), {3, 4})}}},
        {"up a row", Entries({20}), -16, {{4, Joined({20}, Through(4, 19))}}},
        {"scattered entries keep their gaps", Entries({2, 4}), 1, {{2, {3, 2, 5, 4}}}},
        {"a column right", Entries({16, 32, 48}), 1, {{16, {17, 16}}, {32, {33, 32}}, {48, {49, 48}}}},
        {"first entry right", Entries({0}), 1, {{0, {1, 0}}}},
        {"last entry left", Entries({255}), -1, {{254, {255, 254}}}},
        {"last entry cannot go right", Entries({255}), 1, {}},
        {"first entry cannot go left", Entries({0, 7}), -1, {}},
        {"first row cannot go up", Entries({10}), -16, {}},
        {"last row cannot go down", Entries({240, 3}), 16, {}},
        {"whole palette", EntryRange(0, 255), 1, {}},
        {"nothing selected", EntrySet(), 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectArranged(MoveBy(before, c.selection, c.where), before, c.spans);
    }
}

TEST(Swap, ExchangesTheKthEntriesOfTwoEqualSets) {
    const PaletteEntries before = Labelled();
    const struct {
        const char* name;
        EntrySet first;
        EntrySet second;
        std::vector<Span> spans;
    } cases[] = {
        {"two entries", Entries({3}), Entries({7}), {{3, {7}}, {7, {3}}}},
        {"first and last two", EntryRange(0, 1), EntryRange(254, 255), {{0, {254, 255}}, {254, {0, 1}}}},
        {"neighbouring ranges", EntryRange(4, 5), EntryRange(6, 7), {{4, {6, 7, 4, 5}}}},
        {"given the later one first", EntryRange(6, 7), EntryRange(4, 5), {{4, {6, 7, 4, 5}}}},
        {"the two halves", EntryRange(0, 127), EntryRange(128, 255), {{0, Joined(Through(128, 255), Through(0, 127))}}},
        {"scattered sets", Entries({1, 9}), Entries({2, 3}), {{1, {2, 1, 9}}, {9, {3}}}},
        {"nothing", EntrySet(), EntrySet(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectArranged(Swap(before, c.first, c.second), before, c.spans);
    }
}

TEST(Swap, RefusesSetsOfDifferentSizesOrSharingAnEntry) {
    const PaletteEntries before = Labelled();
    // Unequal sizes (4 and 2), overlapping ranges (2..3 shared) and a set swapped with itself must
    // all throw.
    EXPECT_THROW(Swap(before, EntryRange(0, 3), EntryRange(8, 9)), std::invalid_argument);
    EXPECT_THROW(Swap(before, EntryRange(0, 3), EntryRange(2, 5)), std::invalid_argument);
    EXPECT_THROW(Swap(before, Entries({4}), Entries({4})), std::invalid_argument);
}

TEST(CopyColours, WritesTheSelectionsColoursAndFlagsFromTheTargetOn) {
    const PaletteEntries before = Labelled();
    const struct {
        const char* name;
        EntrySet selection;
        int target;
        std::vector<Span> spans;
    } cases[] = {
        {"one entry", Entries({3}), 10, {{10, {3}}}},
        {"over itself, one on", EntryRange(3, 5), 4, {{4, {3, 4, 5}}}},
        {"over itself, one back", EntryRange(3, 5), 2, {{2, {3, 4, 5}}}},
        {"scattered entries packed", Entries({1, 5}), 200, {{200, {1, 5}}}},
        {"past the last entry left out", EntryRange(0, 2), 254, {{254, {0, 1}}}},
        {"last entry over the first", Entries({255}), 0, {{0, {255}}}},
        {"onto its own place", Entries({7}), 7, {}},
        {"whole palette onto entry 0", EntryRange(0, 255), 0, {}},
        {"whole palette onto entry 1", EntryRange(0, 255), 1, {{1, Through(0, 254)}}},
        {"nothing", EntrySet(), 9, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectEntries(CopyColours(before, c.selection, c.target), before, c.spans);
    }
}

TEST(PasteColours, WritesTheColoursFromTheFirstEntryOnAndKeepsTheFlags) {
    const PaletteEntries before = Labelled();
    const std::vector<ColorRef> three = {MakeColorRef(1, 2, 3), MakeColorRef(4, 5, 6), MakeColorRef(7, 8, 9)};
    const struct {
        const char* name;
        int first;
        std::vector<ColorRef> colours;
        int written;  // how many of them land
    } cases[] = {
        {"three from entry 10", 10, three, 3},
        {"from entry 0", 0, three, 3},
        {"the last two places", 254, three, 2},
        {"only the last place", 255, three, 1},
        {"more than 256 from entry 0", 0, std::vector<ColorRef>(300, MakeColorRef(9, 9, 9)), 256},
        {"none", 40, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PaletteEntries got = PasteColours(before, c.first, c.colours);
        for (int j = 0; j < kEntryCount; ++j) {
            // k is the pixel's position in the pasted list; places outside 0..written - 1 must
            // keep their old colour.
            const int k = j - c.first;
            const bool written = k >= 0 && k < c.written;
            EXPECT_EQ(got.ColorOf(j), written ? c.colours[static_cast<std::size_t>(k)] : before.ColorOf(j))
                << " When j=" << j;
            EXPECT_EQ(got.m_node[j], before.m_node[j]) << " When j=" << j;
        }
    }
}

TEST(Reverse, TurnsTheSelectionsOrderRoundOnItsPlaces) {
    const PaletteEntries before = Labelled();
    const struct {
        const char* name;
        EntrySet selection;
        std::vector<Span> spans;
    } cases[] = {
        {"a range", EntryRange(2, 5), {{2, {5, 4, 3, 2}}}},
        {"scattered entries", Entries({1, 4, 9}), {{1, {9}}, {9, {1}}}},
        {"first and last", Entries({0, 255}), {{0, {255}}, {255, {0}}}},
        {"whole palette", EntryRange(0, 255), {{0, [] { auto r = Through(0, 255); return std::vector<int>(r.rbegin(), r.rend()); }()}}},
        {"one entry", Entries({77}), {}},
        {"nothing", EntrySet(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectArranged(Reverse(before, c.selection), before, c.spans);
    }
}

struct Colour {
    std::uint8_t red, green, blue;
};

constexpr Colour kBlack{0, 0, 0}, kWhite{255, 255, 255}, kGrey128{128, 128, 128}, kGrey100{100, 100, 100},
    kRed{255, 0, 0}, kPink{255, 0, 128}, kOrange{255, 128, 0}, kYellow{255, 255, 0}, kGreen{0, 255, 0},
    kCyan{0, 255, 255}, kBlue{0, 0, 255}, kMagenta{255, 0, 255}, kPaleRed{200, 150, 150}, kMuted{100, 120, 100};

// Labelled entries with `colours` put at entries at, at + 1, ...
PaletteEntries WithColours(int at, const std::vector<Colour>& colours) {
    // Only the colours at `at` onwards change, and the flags stay Labelled's. at plus the number
    // of colours must not pass 256.
    PaletteEntries entries = Labelled();
    for (std::size_t k = 0; k < colours.size(); ++k) {
        entries.m_red[at + k] = colours[k].red;
        entries.m_green[at + k] = colours[k].green;
        entries.m_blue[at + k] = colours[k].blue;
    }
    return entries;
}

// OKLab values of the colours (lightness L; hue in degrees; chroma / L):
//   black 0; blue .452, 264°, .69; grey100 .503; muted .550, 145°, .070; grey128 .600;
//   pink .645, 2°; red .628, 29°, .41; magenta .702, 328°; palered .721, 19°, .084;
//   orange .732, 53°; green .866, 142°, .34; cyan .905, 195°, .17; yellow .968, 110°, .22; white 1.
TEST(Sort, OrdersTheSelectionByTheKeyOnItsPlaces) {
    const struct {
        const char* name;
        SortKey key;
        int at;
        std::vector<Colour> colours;
        std::vector<int> order;  // positions in `colours`, as sorted
    } cases[] = {
        {"lightness, dark first", SortKey::Lightness, 10,
         {kYellow, kBlue, kWhite, kGrey128, kBlack, kRed, kMagenta}, {4, 1, 3, 5, 6, 0, 2}},
        {"hue from red round to magenta, greys first", SortKey::Hue, 0,
         {kBlue, kGrey100, kPink, kMagenta, kBlack, kGreen, kOrange, kYellow, kCyan, kRed},
         {4, 1, 2, 9, 6, 7, 5, 8, 0, 3}},
        {"saturation, greys first in their order", SortKey::Saturation, 246,
         {kBlue, kWhite, kPaleRed, kRed, kMuted, kBlack, kCyan}, {1, 5, 4, 2, 6, 3, 0}},
        {"lightness of the last entries", SortKey::Lightness, 253, {kWhite, kGrey100, kBlack}, {2, 1, 0}},
        // Dark red (40, 0, 0): chroma .071, the least of the three, but .41 of its lightness .174.
        {"saturation is chroma relative to lightness, not chroma", SortKey::Saturation, 100,
         {Colour{40, 0, 0}, kYellow, kGreen}, {1, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PaletteEntries before = WithColours(c.at, c.colours);
        std::vector<int> from;
        for (int k : c.order) from.push_back(c.at + k);
        // The selection is exactly the run of colours written, so the flags and colours outside it
        // are Labelled's.
        const EntrySet selection = EntryRange(c.at, c.at + static_cast<int>(c.colours.size()) - 1);
        ExpectArranged(Sort(before, selection, c.key), before, {{c.at, from}});
    }
}

TEST(Sort, EqualColoursKeepTheirOrderAndTheirFlags) {
    for (SortKey key : {SortKey::Lightness, SortKey::Hue, SortKey::Saturation}) {
        SCOPED_TRACE(static_cast<int>(key));
        // Three equal reds carry flags 0, 1 and 2 in place order. Whatever the key, they must come
        // out in that same order with their own flags.
        PaletteEntries before = WithColours(20, {kRed, kWhite, kRed, kBlack, kRed});
        before.m_node[20] = 0;
        before.m_node[22] = 1;
        before.m_node[24] = 2;
        const Arranged got = Sort(before, EntryRange(20, 24), key);
        std::vector<std::int32_t> flagsOfReds;
        for (int place = 20; place <= 24; ++place) {
            if (got.entries.ColorOf(place) == MakeColorRef(255, 0, 0)) flagsOfReds.push_back(got.entries.m_node[place]);
        }
        EXPECT_EQ(flagsOfReds, (std::vector<std::int32_t>{0, 1, 2}));
    }
}

TEST(Sort, LeavesEverythingOutsideTheSelection) {
    const PaletteEntries before = WithColours(0, {kWhite, kBlack, kWhite, kBlack, kWhite});
    // Only places 0, 3 and 4 take part. The black from 3 goes to 0, the whites from 0 and 4 fill 3
    // and 4 in that order, and 1 and 2 stay untouched.
    ExpectArranged(Sort(before, Entries({0, 3, 4}), SortKey::Lightness), before, {{0, {3}}, {3, {0, 4}}});
}

TEST(SortByUse, MostUsedFirstAndEqualUsesKeepTheirOrder) {
    const PaletteEntries before = Labelled();
    UseCounts uses{};
    const struct {
        const char* name;
        EntrySet selection;
        std::vector<std::pair<int, std::uint64_t>> counts;
        std::vector<Span> spans;
    } cases[] = {
        {"a range", EntryRange(10, 15), {{10, 5}, {12, 9}, {13, 5}, {14, 1}, {15, 9}}, {{10, {12, 15, 10, 13, 14, 11}}}},
        {"first and last", Entries({0, 255}), {{255, 1}}, {{0, {255}}, {255, {0}}}},
        {"more than 32 bits", Entries({1, 2}), {{1, 1}, {2, std::uint64_t{1} << 40}}, {{1, {2, 1}}}},
        {"whole palette unused", EntryRange(0, 255), {}, {}},
        {"whole palette, the last most used", EntryRange(0, 255), {{255, 3}}, {{0, Joined({255}, Through(0, 254))}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts are reset for each case, so one case's uses do not leak into the next.
        uses.fill(0);
        for (const auto& [entry, count] : c.counts) uses[static_cast<std::size_t>(entry)] = count;
        ExpectArranged(SortByUse(before, c.selection, uses), before, c.spans);
    }
}

TEST(GatherUnused, MovesUnusedEntriesAfterTheUsedOnesOfTheSelection) {
    const PaletteEntries before = Labelled();
    UseCounts uses{};
    const struct {
        const char* name;
        EntrySet selection;
        std::vector<int> used;
        std::vector<Span> spans;
    } cases[] = {
        {"a range", EntryRange(3, 8), {4, 7, 8}, {{3, {4, 7, 8, 3, 5, 6}}}},
        {"used outside the selection stay", EntryRange(3, 5), {2, 5, 6}, {{3, {5, 3, 4}}}},
        {"first, middle and last", Entries({0, 100, 255}), {100}, {{0, {100}}, {100, {0}}}},
        {"all used", EntryRange(0, 255), Through(0, 255), {}},
        {"none used", EntryRange(0, 255), {}, {}},
        {"whole palette, only the last used", EntryRange(0, 255), {255}, {{0, Joined({255}, Through(0, 254))}}},
        {"one entry", Entries({9}), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uses.fill(0);
        for (int entry : c.used) uses[static_cast<std::size_t>(entry)] = 7;
        ExpectArranged(GatherUnused(before, c.selection, uses), before, c.spans);
    }
}

TEST(Spread, InnerEntriesAgreeWithTheRampBetweenTwoNodes) {
    const struct {
        const char* name;
        int first;
        int last;
        Colour from;
        Colour to;
    } cases[] = {
        {"short falling ramp", 1, 4, {100, 0, 7}, {0, 100, 7}},
        {"product just under one", 49, 98, {1, 0, 0}, {2, 0, 0}},
        {"rounding of the sum", 193, 196, {251, 1, 2}, {0, 3, 4}},
        {"no fused multiply-add", 81, 91, {241, 0, 0}, {0, 0, 0}},
        {"just below zero", 5, 15, {1, 0, 0}, {0, 0, 0}},
        {"whole palette", 0, 255, {0, 255, 10}, {255, 0, 250}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPalette palette;
        palette.m_red[c.first] = c.from.red;
        palette.m_green[c.first] = c.from.green;
        palette.m_blue[c.first] = c.from.blue;
        palette.m_red[c.last] = c.to.red;
        palette.m_green[c.last] = c.to.green;
        palette.m_blue[c.last] = c.to.blue;
        // Spread sees only the two end colours, with the flags as the palette has them. The ends
        // are made nodes only afterwards, so RecalcRamps can fill in the same ramp for comparison.
        const PaletteEntries spread = Spread(palette.Entries(), EntryRange(c.first, c.last));
        // Spread must not change any flag.
        EXPECT_EQ(spread.m_node, palette.m_node);
        palette.m_node[c.first] = palette.m_node[c.last] = 1;
        palette.RecalcRamps();
        for (int i = 0; i < kEntryCount; ++i) EXPECT_EQ(spread.ColorOf(i), palette.ColorOf(i)) << " When i=" << i;
    }
}

// In the scattered case, 12 is 2/10 of the way from 10 to 20 and gets (20, 40, 10), and 17 at 7/10
// gets (70, 140, 35). In the range 1..4, entry 2's red is 100 * 2/3, about 66.7, and is expected
// as 66.
TEST(Spread, OnlySelectedInnerEntriesChangeAndNoFlagMoves) {
    PaletteEntries before = Labelled();
    const auto set = [&before](int i, Colour c) {
        before.m_red[i] = c.red;
        before.m_green[i] = c.green;
        before.m_blue[i] = c.blue;
    };
    set(10, {0, 0, 0});
    set(20, {100, 200, 50});
    set(1, {100, 0, 0});
    set(4, {0, 0, 30});
    const struct {
        const char* name;
        EntrySet selection;
        std::vector<std::pair<int, ColorRef>> changed;
    } cases[] = {
        {"scattered: the line at each entry's own index", Entries({10, 12, 17, 20}),
         {{12, MakeColorRef(20, 40, 10)}, {17, MakeColorRef(70, 140, 35)}}},
        {"a range where the rounding bites", EntryRange(1, 4), {{2, MakeColorRef(66, 0, 10)}, {3, MakeColorRef(33, 0, 20)}}},
        {"two entries", Entries({10, 20}), {}},
        {"one entry", Entries({10}), {}},
        {"nothing", EntrySet(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaletteEntries expected = before;
        for (const auto& [i, colour] : c.changed) {
            expected.m_red[i] = RedOf(colour);
            expected.m_green[i] = GreenOf(colour);
            expected.m_blue[i] = BlueOf(colour);
        }
        EXPECT_EQ(Spread(before, c.selection), expected);
    }
}

TEST(MergeDuplicates, FreesLaterEntriesOfAColourAndMapsThemToTheEarliest) {
    PaletteEntries before = Labelled();
    const auto set = [&before](int i, ColorRef c) {
        before.m_red[i] = RedOf(c);
        before.m_green[i] = GreenOf(c);
        before.m_blue[i] = BlueOf(c);
    };
    const ColorRef a = MakeColorRef(1, 2, 3), b = MakeColorRef(1, 2, 4), c = MakeColorRef(9, 9, 9);
    // a sits at 0, 2, 5 and 255, b at 1 and 4, and c at 3 and 254. Labelled's own colours are all
    // distinct, so these are the only duplicates.
    for (auto [i, colour] : {std::pair{0, a}, {1, b}, {2, a}, {3, c}, {4, b}, {5, a}, {254, c}, {255, a}}) set(i, colour);
    // Entry 0 is a node, entries 2 and 5 are not: flags do not count.
    const struct {
        const char* name;
        EntrySet selection;
        std::vector<std::pair<int, int>> moved;  // freed entry -> earlier entry
    } cases[] = {
        {"a range", EntryRange(0, 5), {{2, 0}, {4, 1}, {5, 0}}},
        {"an earlier entry outside the selection does not count", EntryRange(1, 5), {{4, 1}, {5, 2}}},
        {"first and last", Entries({0, 255}), {{255, 0}}},
        {"whole palette", EntryRange(0, 255), {{2, 0}, {4, 1}, {5, 0}, {254, 3}, {255, 0}}},
        {"no duplicates", Entries({0, 1, 3}), {}},
        {"one entry", Entries({5}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Merged got = MergeDuplicates(before, c.selection);
        EXPECT_EQ(got.entries, before);
        // The expected map is the identity except that each freed entry points to its earlier
        // entry.
        auto expectedMap = IdentityPermutation();
        EntrySet expectedFreed;
        for (auto [freed, earlier] : c.moved) {
            expectedMap[static_cast<std::size_t>(freed)] = static_cast<std::uint8_t>(earlier);
            expectedFreed.set(static_cast<std::size_t>(freed));
        }
        EXPECT_EQ(got.pixelMap, expectedMap);
        EXPECT_EQ(got.freed, expectedFreed);
    }
}

TEST(Permutations, InverseAndIdentity) {
    const Arranged moved = MoveBefore(Labelled(), Entries({3, 200}), 100);
    const Permutation back = Inverse(moved.permutation);
    // Moving 3 and 200 before gap 100 must change something, and applying the inverse must give
    // Labelled back.
    EXPECT_FALSE(IsIdentity(moved.permutation));
    EXPECT_EQ(ApplyPermutation(moved.entries, back), Labelled());
    // back undoes the permutation entry by entry.
    for (int i = 0; i < kEntryCount; ++i) EXPECT_EQ(back[moved.permutation[i]], i) << " When i=" << i;
    EXPECT_TRUE(IsIdentity(IdentityPermutation()));
    EXPECT_EQ(Inverse(IdentityPermutation()), IdentityPermutation());
    EXPECT_EQ(EntryRange(3, 5), Entries({3, 4, 5}));
    // A range whose last entry comes before its first is empty, and 0..255 holds all 256 entries.
    EXPECT_EQ(EntryRange(5, 4), EntrySet());
    EXPECT_EQ(EntryRange(0, 255).count(), 256u);
}

}  // namespace
}  // namespace zendrix
