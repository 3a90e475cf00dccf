// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "art/nearest_entry.h"
#include "tests/art/art_fixtures.h"

namespace zendrix {
namespace {

using test::PaletteOf;

// Every entry of the set measured, the lowest of equally near ones kept.
class BruteForce {
public:
    // The reference the faster searches are checked against: each entry's colour is turned to
    // OKLab once here and then compared at every query.
    BruteForce(const PaletteEntries& entries, const EntrySet& among) : m_among(among) {
        for (int i = 0; i < kEntryCount; ++i) m_lab[static_cast<std::size_t>(i)] = ToOkLab(entries.ColorOf(i));
    }
    // The strict less-than keeps the lowest index among equal distances. With an empty set every
    // entry counts, and otherwise at least one does, so best is always set by the end.
    std::uint8_t Nearest(ColorRef colour) const {
        const OkLab target = ToOkLab(colour);
        int best = -1;
        float bestDistance = 0;
        for (int i = 0; i < kEntryCount; ++i) {
            if (m_among.any() && !m_among[static_cast<std::size_t>(i)]) continue;
            const float d = DistanceSquared(target, m_lab[static_cast<std::size_t>(i)]);
            if (best < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return static_cast<std::uint8_t>(best);
    }

private:
    EntrySet m_among;
    // Indexed by entry number and filled for all kEntryCount entries, whether they are in the set
    // or not.
    std::array<OkLab, kEntryCount> m_lab{};
};


constexpr ColorRef kRed = MakeColorRef(255, 0, 0);
constexpr ColorRef kDarkRed = MakeColorRef(128, 0, 0);
constexpr ColorRef kBlue = MakeColorRef(0, 0, 255);
constexpr ColorRef kWhite = MakeColorRef(255, 255, 255);
constexpr ColorRef kBlack = MakeColorRef(0, 0, 0);

// Each row must give the same answer from NearestEntry, the brute force above and NearestLookup.
// EntryRange includes both its ends, as 255 to 255 gives 255. In OKLab a grey's lightness is the
// cube root of its linear light: about 0.60 for 128 and 0.47 for 90, either side of 0.5, midway
// between black and white.
TEST(NearestEntry, NamedCases) {
    const struct {
        const char* name;
        PaletteEntries entries;
        ColorRef colour;
        EntrySet among;
        int expected;
    } cases[] = {
        {"an entry's own colour", PaletteOf({kBlack, kRed, kBlue, kWhite}), kBlue, {}, 2},
        {"the closer of two reds", PaletteOf({kBlack, kRed, kDarkRed}, kWhite), MakeColorRef(150, 10, 10), {}, 2},
        {"equal colours: the lowest entry", PaletteOf({kBlack, kWhite, kRed, kBlue, kRed}, kWhite), kRed, {}, 2},
        {"the rest of the palette repeats one colour: its first entry", PaletteOf({kRed, kBlue}), kBlack, {}, 2},
        {"outside the set a closer entry is passed over", PaletteOf({kRed, kDarkRed, kBlue}, kBlue), kRed,
         EntryRange(1, 2), 1},
        {"equal colours within the set: the set's lowest", PaletteOf({kRed, kBlue, kRed, kRed}, kBlack), kRed,
         EntryRange(1, 255), 2},
        {"a set of one entry gives it for any colour", PaletteOf({kRed, kBlue}), kRed, EntryRange(1, 1), 1},
        {"the last entry", PaletteOf({}, kBlack), kBlack, EntryRange(255, 255), 255},
        {"an empty set means every entry", PaletteOf({kRed, kBlue}, kWhite), kBlue, {}, 1},
        {"lightness counts: mid grey goes to white before black", PaletteOf({kBlack, kWhite}, kBlack),
         MakeColorRef(128, 128, 128), {}, 1},
        {"and a darker grey to black", PaletteOf({kBlack, kWhite}, kBlack), MakeColorRef(90, 90, 90), {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NearestEntry(c.entries, c.colour, c.among), c.expected);
        EXPECT_EQ(BruteForce(c.entries, c.among).Nearest(c.colour), c.expected);
        EXPECT_EQ(NearestLookup(c.entries, c.among).Nearest(c.colour), c.expected);
    }
}

struct LookupCase {
    std::string name;
    PaletteEntries entries;
    EntrySet among;
};

// Each palette comes with the set searched in; an empty set stands for every entry.
std::vector<LookupCase> LookupCases() {
    // Entries 0 to 15 have red and green equal to the index and blue running down from 15, all in
    // the darkest corner of the cube, with black behind them.
    PaletteEntries darks = PaletteOf({}, kBlack);
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        darks.m_red[static_cast<std::size_t>(i)] = darks.m_green[static_cast<std::size_t>(i)] = v;
        darks.m_blue[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(15 - i);
    }
    EntrySet everyThird;
    // Entries 0, 3, 6 up to 255, 86 in all.
    for (int i = 0; i < kEntryCount; i += 3) everyThird.set(static_cast<std::size_t>(i));
    return {
        {"grey ramp", test::GreyRamp(), {}},
        {"random colours", test::RandomPalette(1), {}},
        {"random colours, a row of 16", test::RandomPalette(2), EntryRange(32, 47)},
        {"random colours, every third", test::RandomPalette(3), everyThird},
        {"random colours, one entry", test::RandomPalette(4), EntryRange(200, 200)},
        {"two colours", PaletteOf({kBlack, kWhite}, kBlack), {}},
        {"sixteen dark colours, then black repeated", darks, {}},
        {"primaries, the rest white", PaletteOf({kRed, MakeColorRef(0, 255, 0), kBlue, kBlack}, kWhite), {}},
    };
}

// The lookup against measuring every entry: at every colour of five bits a component, at
// every colour of the darkest cells (where OKLab is most stretched) and at random colours.
TEST(NearestLookup, AgreesWithMeasuringEveryEntry) {
    // A fixed seed, so every run asks the same random colours.
    std::mt19937 random(7);
    for (const LookupCase& c : LookupCases()) {
        SCOPED_TRACE(c.name);
        NearestLookup lookup(c.entries, c.among);
        const BruteForce bruteForce(c.entries, c.among);
        std::vector<ColorRef> colours;
        // All 32768 five-bit colours, widened to eight bits by repeating the top bits: 31 becomes
        // 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
        for (int r = 0; r < 32; ++r) {
            for (int g = 0; g < 32; ++g) {
                for (int b = 0; b < 32; ++b) {
                    const auto expand = [](int v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); };
                    colours.push_back(MakeColorRef(expand(r), expand(g), expand(b)));
                }
            }
        }
        // Every colour with each component from 0 to 15.
        for (int r = 0; r < 16; ++r) {
            for (int g = 0; g < 16; ++g) {
                for (int b = 0; b < 16; ++b) {
                    colours.push_back(MakeColorRef(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                                   static_cast<std::uint8_t>(b)));
                }
            }
        }
        // Random colours masked to the low 24 bits, the three 8-bit components.
        for (int k = 0; k < 20000; ++k) colours.push_back(random() & 0xFFFFFF);
        int mismatches = 0;
        for (ColorRef colour : colours) {
            const int expected = bruteForce.Nearest(colour);
            const int got = lookup.Nearest(colour);
            // Every mismatch is counted, but only the first five are reported so that a broken
            // lookup does not flood the log.
            if (got != expected && ++mismatches <= 5) {
                ADD_FAILURE() << "colour " << std::hex << colour << std::dec << ": " << got << " instead of "
                              << expected;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// What makes the lookup exact: every 8-bit colour lies within its cell's radius.
TEST(NearestLookup, EveryColourLiesWithinItsCellsRadius) {
    // Goes through all 16777216 colours.
    int outside = 0;
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b) {
                const auto red = static_cast<std::uint8_t>(r), green = static_cast<std::uint8_t>(g),
                           blue = static_cast<std::uint8_t>(b);
                // CellOf places a colour in a cell, and ShapeOf gives that cell's centre in OKLab
                // and a radius that must bound every colour of it.
                const NearestLookup::CellShape& shape = NearestLookup::ShapeOf(NearestLookup::CellOf(red, green, blue));
                const OkLab p = ToOkLab(red, green, blue);
                const double dL = p.L - shape.L, da = p.a - shape.a, db = p.b - shape.b;
                // Measured in double from the OKLab components; a colour exactly on the radius
                // counts as inside.
                if (std::sqrt(dL * dL + da * da + db * db) > shape.radius && ++outside <= 5) {
                    ADD_FAILURE() << "rgb " << r << "," << g << "," << b << " lies outside its cell";
                }
            }
        }
    }
    EXPECT_EQ(outside, 0);
}

TEST(NearestLookup, RebuildFollowsTheNewEntries) {
    PaletteEntries entries = PaletteOf({kBlack, kWhite}, kBlack);
    NearestLookup lookup(entries);
    EXPECT_EQ(lookup.Nearest(kDarkRed), 0);
    // The fill is black, so entry 5 becomes (250,0,0), the nearest entry to dark red, and ColourOf
    // then reports that colour.
    entries.m_red[5] = 250;
    lookup.Rebuild(entries);
    EXPECT_EQ(lookup.Nearest(kDarkRed), 5);
    EXPECT_EQ(lookup.ColourOf(5), MakeColorRef(250, 0, 0));
    // Rebuilding with only 0 and 1 leaves entry 5 out again, so dark red returns to black.
    lookup.Rebuild(entries, EntryRange(0, 1));
    EXPECT_EQ(lookup.Nearest(kDarkRed), 0);
}

// Live editing rebuilds after each change. After a change of a few entries of the same set
// the lookup keeps the cells the change cannot reach: its answers must stay exact, and every
// answer given before the change for a colour of a kept cell must still be the right one.
TEST(NearestLookup, RebuildAfterAFewChangesStaysExactAndKeepsOnlyWhatStillHolds) {
    // The steps run in order on one palette and one lookup, each starting from what the step
    // before left.
    std::mt19937 random(11);
    const auto randomColour = [&] { return static_cast<ColorRef>(random() & 0xFFFFFF); };
    const auto set = [](PaletteEntries& p, int i, ColorRef c) {
        p.m_red[static_cast<std::size_t>(i)] = RedOf(c);
        p.m_green[static_cast<std::size_t>(i)] = GreenOf(c);
        p.m_blue[static_cast<std::size_t>(i)] = BlueOf(c);
    };
    // What the test expects of the asked colours: None when none fell in a kept cell, All when all
    // did, Some otherwise.
    enum class Kept { None, Some, All };
    struct Step {
        const char* name;
        std::function<void(PaletteEntries&, EntrySet&)> change;
        Kept kept;
    };
    // The expectations mark where reuse stops. Eight moved entries keep some cells but nine
    // rebuild everything, as do an entry taking another's colour, the same entry leaving it again,
    // or a new set. A move outside the set keeps all cells.
    const Step steps[] = {
        {"one entry moves a little", [&](PaletteEntries& p, EntrySet&) { p.m_green[10] += 6; }, Kept::Some},
        {"one entry moves across the cube", [&](PaletteEntries& p, EntrySet&) { set(p, 20, randomColour()); },
         Kept::Some},
        {"eight entries move",
         [&](PaletteEntries& p, EntrySet&) {
             for (int i = 40; i < 48; ++i) set(p, i, randomColour());
         },
         Kept::Some},
        {"nine entries move: built afresh",
         [&](PaletteEntries& p, EntrySet&) {
             for (int i = 60; i < 69; ++i) set(p, i, randomColour());
         },
         Kept::None},
        {"an entry takes another's colour", [&](PaletteEntries& p, EntrySet&) { set(p, 30, p.ColorOf(31)); },
         Kept::None},
        {"and leaves it again", [&](PaletteEntries& p, EntrySet&) { set(p, 30, randomColour()); }, Kept::None},
        {"nothing changes", [](PaletteEntries&, EntrySet&) {}, Kept::All},
        {"the set changes", [](PaletteEntries&, EntrySet& among) { among = EntryRange(0, 127); }, Kept::None},
        {"an entry outside the set moves", [&](PaletteEntries& p, EntrySet&) { set(p, 200, randomColour()); },
         Kept::All},
        {"an entry of the set moves onto the colour of one outside it",
         [&](PaletteEntries& p, EntrySet&) { set(p, 100, p.ColorOf(200)); }, Kept::Some},
    };

    PaletteEntries entries = test::RandomPalette(12);
    EntrySet among;
    NearestLookup lookup(entries, among);
    std::vector<ColorRef> colours;
    // A grid of 16 levels a component (0, 17, 34 up to 255), 4096 colours.
    for (int k = 0; k < 4096; ++k) {
        const auto step = [&](int shift) { return static_cast<std::uint8_t>(((k >> shift) & 15) * 17); };
        colours.push_back(MakeColorRef(step(8), step(4), step(0)));
    }
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const PaletteEntries before = entries;
        step.change(entries, among);
        // Where the change happened: colours around every entry's old and new colour.
        std::vector<ColorRef> asked = colours;
        // Entries whose colour is unchanged need no extra probes.
        for (int i = 0; i < kEntryCount; ++i) {
            if (before.ColorOf(i) == entries.ColorOf(i)) continue;
            for (ColorRef centre : {before.ColorOf(i), entries.ColorOf(i)}) {
                // 500 colours within 12 of the centre in each component, clamped to 0..255.
                for (int k = 0; k < 500; ++k) {
                    const auto near = [&](std::uint8_t v) {
                        return static_cast<std::uint8_t>(std::clamp(int(v) + int(random() % 25) - 12, 0, 255));
                    };
                    asked.push_back(MakeColorRef(near(RedOf(centre)), near(GreenOf(centre)), near(BlueOf(centre))));
                }
            }
        }
        for (int k = 0; k < 2000; ++k) asked.push_back(randomColour());
        // Answers before the change, from a lookup that has made the cells they need.
        std::vector<std::uint8_t> earlier;
        // Asking before the rebuild records the old answers. It also makes the lookup build the
        // cells these colours fall in, so the rebuild has cells to keep or drop.
        for (ColorRef c : asked) earlier.push_back(lookup.Nearest(c));

        lookup.Rebuild(entries, among);
        const BruteForce bruteForce(entries, among);
        int kept = 0, mismatches = 0;
        for (std::size_t k = 0; k < asked.size(); ++k) {
            const ColorRef c = asked[k];
            const int expected = bruteForce.Nearest(c);
            // Whether the rebuild reused this colour's cell is read before Nearest is asked for
            // the colour.
            const bool cellKept = lookup.KeptCell(NearestLookup::CellOf(RedOf(c), GreenOf(c), BlueOf(c)));
            kept += cellKept ? 1 : 0;
            const int got = lookup.Nearest(c);
            // A kept cell must give the same answer as before, and that answer must still be
            // right. A remade cell only needs to be right now.
            if ((got != expected || (cellKept && earlier[k] != expected)) && ++mismatches <= 5) {
                ADD_FAILURE() << "colour " << std::hex << c << std::dec << ": " << got << ", before the change "
                              << int(earlier[k]) << " in a " << (cellKept ? "kept" : "new") << " cell, instead of "
                              << expected;
            }
        }
        EXPECT_EQ(mismatches, 0);
        // The class counts every asked colour, random ones included, so Some needs at least one
        // colour in a kept cell and one in a remade cell.
        const Kept seen = kept == 0 ? Kept::None : kept == int(asked.size()) ? Kept::All : Kept::Some;
        EXPECT_EQ(seen, step.kept) << kept << " of " << asked.size() << " colours in kept cells";
    }
}

// A cell that only one entry can win keeps that answer through a rebuild only while no changed
// entry comes within twice the cell's radius of the distance to it: here a second entry moves
// in beside the cell, outside its radius of that distance but inside twice it, and wins some
// of its colours.
TEST(NearestLookup, AOneEntryCellIsMadeAgainWhenAnEntryMovesWithinItsReach) {
    const struct {
        ColorRef only;
        ColorRef movedTo;
        ColorRef colour;  // of the cell asked about
    } cases[] = {
        {MakeColorRef(168, 206, 45), MakeColorRef(153, 239, 38), MakeColorRef(152, 221, 8)},
        {MakeColorRef(228, 32, 147), MakeColorRef(210, 0, 94), MakeColorRef(232, 0, 112)},
        {MakeColorRef(119, 40, 187), MakeColorRef(70, 26, 191), MakeColorRef(96, 0, 184)},
    };
    EntrySet both;
    both.set(0);
    both.set(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.only << " and " << c.movedTo);
        // far is the complement of the only colour, set well away so that before the move entry 0
        // wins the whole cell.
        const ColorRef far = MakeColorRef(255 - RedOf(c.only), 255 - GreenOf(c.only), 255 - BlueOf(c.only));
        PaletteEntries entries = PaletteOf({c.only, far}, kBlack);
        NearestLookup lookup(entries, both);
        const auto eachColourOfTheCell = [&](const std::function<void(ColorRef)>& visit) {
            // The 512 colours sharing the top five bits of each component with c.colour. Bits 0 to
            // 2 of k step red, bits 3 to 5 green and bits 6 to 8 blue.
            for (int k = 0; k < 512; ++k) {
                visit(MakeColorRef(static_cast<std::uint8_t>((RedOf(c.colour) & ~7) + (k & 7)),
                                   static_cast<std::uint8_t>((GreenOf(c.colour) & ~7) + ((k >> 3) & 7)),
                                   static_cast<std::uint8_t>((BlueOf(c.colour) & ~7) + (k >> 6))));
            }
        };
        // Before the move every colour of the cell goes to entry 0, so the lookup can hold it as a
        // one-entry cell.
        eachColourOfTheCell([&](ColorRef colour) { ASSERT_EQ(lookup.Nearest(colour), 0); });
        entries.m_red[1] = RedOf(c.movedTo);
        entries.m_green[1] = GreenOf(c.movedTo);
        entries.m_blue[1] = BlueOf(c.movedTo);
        // After the rebuild each colour of the cell must match NearestEntry on the moved palette.
        lookup.Rebuild(entries, both);
        int wonByTheMovedEntry = 0;
        eachColourOfTheCell([&](ColorRef colour) {
            const std::uint8_t expected = NearestEntry(entries, colour, both);
            wonByTheMovedEntry += expected == 1;
            EXPECT_EQ(lookup.Nearest(colour), expected) << std::hex << colour;
        });
        // Guards the case itself: the moved entry must win some colour of the cell, or the rebuild
        // would prove nothing.
        EXPECT_GT(wonByTheMovedEntry, 0);
    }
}

// Puts greys of the given values in entries 0 onward and leaves the rest black.
PaletteEntries GreysAt(std::initializer_list<int> values) {
    PaletteEntries entries = PaletteOf({}, kBlack);
    std::size_t i = 0;
    for (const int v : values) {
        entries.m_red[i] = entries.m_green[i] = entries.m_blue[i] = static_cast<std::uint8_t>(v);
        ++i;
    }
    return entries;
}

// Black to white gives 255, so a step is not the Euclidean RGB distance, which would be about 441.
// Greys 17 apart each have their closest other 17 away. Repeated colours count once, or a
// duplicate's step would be 0. A single colour has no other and gives 0. In the three-colour row
// the steps are 10, 10 and 40, with median 10.
TEST(NearestLookup, SpreadIsTheMedianStepToTheClosestOtherColour) {
    PaletteEntries sixteenGreys = PaletteOf({}, kBlack);
    for (int i = 0; i < 16; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 17);
        sixteenGreys.m_red[static_cast<std::size_t>(i)] = sixteenGreys.m_green[static_cast<std::size_t>(i)] =
            sixteenGreys.m_blue[static_cast<std::size_t>(i)] = v;
    }
    const struct {
        const char* name;
        PaletteEntries entries;
        EntrySet among;
        int expected;
    } cases[] = {
        {"black and white", PaletteOf({kBlack, kWhite}, kBlack), {}, 255},
        {"sixteen even greys", sixteenGreys, {}, 17},
        {"repeated colours count once", PaletteOf({kBlack, kBlack, kWhite, kWhite}, kWhite), {}, 255},
        {"one colour", PaletteOf({}, kRed), {}, 0},
        {"only the set counts", sixteenGreys, EntryRange(0, 1), 17},
        {"three colours: the middle step", PaletteOf({MakeColorRef(0, 0, 0), MakeColorRef(10, 0, 0),
                                                      MakeColorRef(10, 40, 0)}, kBlack),
         {}, 10},
        // Steps 1, 1, 2, 4, 8, 16, 32: the fourth of seven, not a neighbour of it.
        {"seven colours of distinct steps", GreysAt({0, 1, 3, 7, 15, 31, 63}), EntryRange(0, 6), 4},
        // Steps 1, 1, 2, 4, 8, 16, 32, 64: of eight, the upper of the middle two.
        {"eight colours of distinct steps", GreysAt({0, 1, 3, 7, 15, 31, 63, 127}), EntryRange(0, 7), 8},
    };
    // Spread is read straight after building from the row's palette and set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NearestLookup(c.entries, c.among).Spread(), c.expected);
    }
}

}  // namespace
}  // namespace zendrix
