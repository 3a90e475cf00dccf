// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "model/colour_depth.h"

namespace zendrix {
namespace {

using D = ColourDepth;

TEST(ColourDepth, BitsStepsNamesAndTheNumbersThatNameADepth) {
    const struct {
        ColourDepth depth;
        int componentBits;
        int step;
        const char* name;
    } cases[] = {
        {D::Bits24, 8, 1, "24-bit"}, {D::Bits18, 6, 4, "18-bit"}, {D::Bits15, 5, 8, "15-bit"},
        {D::Bits12, 4, 16, "12-bit"}, {D::Bits9, 3, 32, "9-bit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComponentBits(c.depth), c.componentBits);
        EXPECT_EQ(ComponentStep(c.depth), c.step);
        EXPECT_EQ(DepthName(c.depth), c.name);
        EXPECT_EQ(DepthOfBits(BitsOf(c.depth)), c.depth);
    }
    for (int bits : {0, 8, 16, 21, 32, -15}) EXPECT_EQ(DepthOfBits(bits), std::nullopt) << " When bits=" << bits;
}

// The cases where the rule bites: halfway values go up, values past the highest held one come
// down to it, held values stay.
TEST(SnapComponent, NearestHeldValueHalfwayUp) {
    const struct {
        ColourDepth depth;
        std::vector<std::pair<int, int>> inOut;
    } cases[] = {
        {D::Bits24, {{0, 0}, {1, 1}, {127, 127}, {255, 255}}},
        {D::Bits18, {{1, 0}, {2, 4}, {3, 4}, {5, 4}, {6, 8}, {249, 248}, {250, 252}, {251, 252}, {252, 252}, {255, 252}}},
        {D::Bits15, {{3, 0}, {4, 8}, {11, 8}, {12, 16}, {200, 200}, {244, 248}, {248, 248}, {252, 248}, {255, 248}}},
        {D::Bits12, {{7, 0}, {8, 16}, {23, 16}, {24, 32}, {232, 240}, {240, 240}, {248, 240}, {255, 240}}},
        {D::Bits9, {{15, 0}, {16, 32}, {47, 32}, {48, 64}, {208, 224}, {224, 224}, {240, 224}, {255, 224}}},
    };
    for (const auto& c : cases) {
        for (const auto& [in, out] : c.inOut) {
            EXPECT_EQ(SnapComponent(static_cast<std::uint8_t>(in), c.depth), out)
                << " When depth=" << BitsOf(c.depth) << " in=" << in;
        }
    }
}

// Against a search of every held value: the snap is a held value, no held value is nearer, and
// of two equally near the higher one wins.
TEST(SnapComponent, AgreesWithASearchOfEveryHeldValue) {
    for (ColourDepth depth : kColourDepths) {
        const int step = ComponentStep(depth);
        for (int in = 0; in < 256; ++in) {
            int best = 0;
            for (int k = 0; k < (1 << ComponentBits(depth)); ++k) {
                const int held = k * step;
                if (std::abs(held - in) <= std::abs(best - in)) best = held;
            }
            ASSERT_EQ(SnapComponent(static_cast<std::uint8_t>(in), depth), best)
                << " When depth=" << BitsOf(depth) << " in=" << in;
        }
    }
}

TEST(SnapColour, EachComponentOnItsOwnAndHoldsTellsWhetherItChanges) {
    const struct {
        const char* name;
        ColourDepth depth;
        ColorRef in;
        ColorRef out;
    } cases[] = {
        {"white at 24-bit", D::Bits24, MakeColorRef(255, 255, 255), MakeColorRef(255, 255, 255)},
        {"white at 15-bit", D::Bits15, MakeColorRef(255, 255, 255), MakeColorRef(248, 248, 248)},
        {"mixed at 15-bit", D::Bits15, MakeColorRef(230, 40, 90), MakeColorRef(232, 40, 88)},
        {"held at 15-bit", D::Bits15, MakeColorRef(8, 16, 32), MakeColorRef(8, 16, 32)},
        {"mixed at 18-bit", D::Bits18, MakeColorRef(230, 40, 90), MakeColorRef(232, 40, 92)},
        {"mixed at 12-bit", D::Bits12, MakeColorRef(230, 40, 90), MakeColorRef(224, 48, 96)},
        {"mixed at 9-bit", D::Bits9, MakeColorRef(230, 40, 90), MakeColorRef(224, 32, 96)},
        {"black everywhere", D::Bits9, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SnapColour(c.in, c.depth), c.out);
        EXPECT_EQ(Holds(c.depth, c.in), c.in == c.out);
        EXPECT_TRUE(Holds(c.depth, c.out));
    }
}

TEST(UnheldEntries, OfTheGreyStartPalette) {
    // Grey i is held where i is a multiple of the step.
    const struct {
        ColourDepth depth;
        std::size_t unheld;
    } cases[] = {{D::Bits24, 0}, {D::Bits18, 192}, {D::Bits15, 224}, {D::Bits12, 240}, {D::Bits9, 248}};
    const CPalette grey;
    for (const auto& c : cases) {
        const EntrySet unheld = UnheldEntries(grey, c.depth);
        EXPECT_EQ(unheld.count(), c.unheld) << " When depth=" << BitsOf(c.depth);
        for (int i = 0; i < kEntryCount; ++i) {
            EXPECT_EQ(unheld[static_cast<std::size_t>(i)], i % ComponentStep(c.depth) != 0)
                << " When depth=" << BitsOf(c.depth) << " i=" << i;
        }
    }
}

TEST(Snapped, OnlyTheEntriesGivenAndNeverTheFlags) {
    CPalette p;
    p.m_node[5] = 1;
    p.m_node[6] = 2;
    const PaletteEntries snapped = Snapped(p, D::Bits15, EntryRange(5, 6));
    EXPECT_EQ(snapped.ColorOf(5), MakeColorRef(8, 8, 8));
    EXPECT_EQ(snapped.ColorOf(6), MakeColorRef(8, 8, 8));
    EXPECT_EQ(snapped.m_node, p.m_node);
    for (int i : {0, 4, 7, 255}) EXPECT_EQ(snapped.ColorOf(i), p.ColorOf(i)) << " When i=" << i;
}

TEST(RampEntries, EveryEntryStrictlyBetweenTwoNodes) {
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> flags;  // entry, flag
        EntrySet expected;
    } cases[] = {
        {"no node", {}, {}},
        {"one node", {{9, 1}}, {}},
        {"adjacent nodes", {{3, 1}, {4, 1}}, {}},
        {"two segments", {{3, 1}, {7, 1}, {9, 1}}, EntryRange(4, 6) | EntryRange(8, 8)},
        {"first and last entry", {{0, 1}, {255, 1}}, EntryRange(1, 254)},
        {"flags other than 1 are no nodes", {{3, 1}, {5, 2}, {7, 255}, {9, 1}}, EntryRange(4, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaletteEntries entries;
        for (const auto& [entry, flag] : c.flags) entries.m_node[static_cast<std::size_t>(entry)] = flag;
        EXPECT_EQ(RampEntries(entries), c.expected);
    }
}

// Nodes at 16 (black) and 20 (200, 200, 200) give the line 50, 100, 150 at entries 17..19,
// each then snapped. The nodes keep their colours even where the depth does not hold them, and
// the entries outside the ramp keep theirs.
TEST(RecalcRampsAtDepth, TheRampsRuleThenEachRampEntrySnapped) {
    const struct {
        ColourDepth depth;
        std::array<int, 3> ramp;  // entries 17, 18, 19
    } cases[] = {
        {D::Bits24, {50, 100, 150}}, {D::Bits18, {52, 100, 152}}, {D::Bits15, {48, 104, 152}},
        {D::Bits12, {48, 96, 144}}, {D::Bits9, {64, 96, 160}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DepthName(c.depth));
        CPalette p;
        p.m_node[16] = p.m_node[20] = 1;
        p.m_red[16] = p.m_green[16] = p.m_blue[16] = 0;
        p.m_red[20] = p.m_green[20] = p.m_blue[20] = 200;
        p.m_selected = 18;
        RecalcRampsAtDepth(p, c.depth);
        for (int k = 0; k < 3; ++k) {
            const auto v = static_cast<std::uint8_t>(c.ramp[static_cast<std::size_t>(k)]);
            EXPECT_EQ(p.ColorOf(17 + k), MakeColorRef(v, v, v)) << " When entry=" << 17 + k;
        }
        EXPECT_EQ(p.ColorOf(16), 0u);
        EXPECT_EQ(p.ColorOf(20), MakeColorRef(200, 200, 200));
        EXPECT_EQ(p.ColorOf(15), MakeColorRef(15, 15, 15));
        EXPECT_EQ(p.ColorOf(21), MakeColorRef(21, 21, 21));
        EXPECT_EQ(p.m_selected, 18);
        // A second recalculation changes nothing.
        const PaletteEntries once = p.Entries();
        RecalcRampsAtDepth(p, c.depth);
        EXPECT_EQ(p.Entries(), once);
    }
}

// The grey start palette with nodes at 0 and 255: the last node comes down to the highest held
// grey, the ramp between follows it, and afterwards the depth holds every entry.
TEST(SnapPalette, NodesSnappedFirstThenTheRampsAndEveryEntryHeld) {
    const struct {
        ColourDepth depth;
        int last;       // entry 255 afterwards
        int entry100;  // on the ramp from 0 to `last`, snapped
        int entry254;
    } cases[] = {
        {D::Bits24, 255, 100, 254}, {D::Bits18, 252, 100, 252}, {D::Bits15, 248, 96, 248},
        {D::Bits12, 240, 96, 240}, {D::Bits9, 224, 96, 224},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DepthName(c.depth));
        CPalette p;
        p.m_node[0] = p.m_node[255] = 1;
        p.m_node[7] = 2;
        const auto flags = p.m_node;
        SnapPalette(p, c.depth);
        EXPECT_EQ(UnheldEntries(p, c.depth).count(), 0u);
        EXPECT_EQ(p.m_node, flags);
        EXPECT_EQ(p.m_red[255], c.last);
        EXPECT_EQ(p.m_green[100], c.entry100);
        EXPECT_EQ(p.m_blue[254], c.entry254);
    }
}

// Each case: the palette before an action and what the action made of it, as the editor's
// actions make them.
TEST(SnapChanges, WhatAnActionChangedIsSnappedAndNothingElse) {
    struct Expected {
        int entry;
        ColorRef colour;
    };
    const struct {
        const char* name;
        ColourDepth depth;
        std::function<void(CPalette&)> action;
        bool moved;  // the reference is the palette before, reversed as the action reversed it
        std::vector<Expected> expected;
    } cases[] = {
        {"24-bit keeps everything", D::Bits24, [](CPalette& p) { p.m_red[3] = 255; }, false,
         {{3, MakeColorRef(255, 3, 3)}, {5, MakeColorRef(5, 5, 5)}}},
        {"a coloured entry, the other unheld entries stay", D::Bits15, [](CPalette& p) { p.m_red[3] = 255; }, false,
         {{3, MakeColorRef(248, 0, 0)}, {5, MakeColorRef(5, 5, 5)}, {255, MakeColorRef(255, 255, 255)}}},
        {"a load of equal colours changes nothing", D::Bits12,
         [](CPalette& p) {
             for (int i = 0; i < 4; ++i) p.m_red[i] = p.m_green[i] = p.m_blue[i] = static_cast<std::uint8_t>(i);
             p.m_red[4] = 9;
         },
         false, {{2, MakeColorRef(2, 2, 2)}, {3, MakeColorRef(3, 3, 3)}, {4, MakeColorRef(16, 0, 0)}}},
        {"moved colours are no new colours", D::Bits9,
         [](CPalette& p) {
             CPalette reversed = p;
             for (int i = 0; i < kEntryCount; ++i) {
                 const int from = kEntryCount - 1 - i;
                 p.m_red[i] = reversed.m_red[from];
                 p.m_green[i] = reversed.m_green[from];
                 p.m_blue[i] = reversed.m_blue[from];
             }
             p.m_blue[0] = 100;
         },
         true, {{0, MakeColorRef(224, 224, 96)}, {1, MakeColorRef(254, 254, 254)}, {200, MakeColorRef(55, 55, 55)}}},
        // Node 20 given white: the ramp from 16 was made from 255; snapping the node to 248 makes
        // it again from 248 (62, 124, 186), and its entries are snapped too.
        {"a node snapped makes its ramps again", D::Bits15,
         [](CPalette& p) {
             p.m_red[20] = p.m_green[20] = p.m_blue[20] = 255;
             p.RecalcRamps();
         },
         false,
         {{16, 0}, {17, MakeColorRef(64, 64, 64)}, {18, MakeColorRef(128, 128, 128)}, {19, MakeColorRef(184, 184, 184)},
          {20, MakeColorRef(248, 248, 248)}, {21, MakeColorRef(21, 21, 21)}, {15, MakeColorRef(15, 15, 15)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPalette before;
        before.m_node[16] = before.m_node[20] = 1;
        before.m_red[16] = before.m_green[16] = before.m_blue[16] = 0;
        before.m_red[20] = before.m_green[20] = before.m_blue[20] = 200;
        before.RecalcRamps();
        CPalette after = before;
        c.action(after);
        PaletteEntries reference = before;
        if (c.moved) {
            for (int i = 0; i < kEntryCount; ++i) {
                const int from = kEntryCount - 1 - i;
                reference.m_red[i] = before.m_red[from];
                reference.m_green[i] = before.m_green[from];
                reference.m_blue[i] = before.m_blue[from];
            }
        }
        const PaletteEntries result = SnapChanges(reference, after, c.depth);
        EXPECT_EQ(result.m_node, after.m_node);
        for (const Expected& e : c.expected) {
            EXPECT_EQ(result.ColorOf(e.entry), e.colour) << " When entry=" << e.entry << std::hex;
        }
    }
}

// A node the action moved, once snapped, makes its ramp again. Of the ramp's entries, each one
// that differs from before the action is snapped, whether the action changed it (its value from
// the node as given may even be its value from the snapped node) or only the new ramp does;
// each one that comes out as before stays as it was, also where the action had changed it.
// Along long ramps there are all of these.
TEST(SnapChanges, AfterASnappedNodeEachRampEntryThatDiffersFromBeforeIsSnapped) {
    constexpr int kFirst = 16, kLast = 76;
    int changedOnlyByTheNewRamp = 0, sameFromBothNodes = 0, asBefore = 0, backAsBefore = 0;
    for (const auto& [was, given] : {std::pair{200, 255}, std::pair{250, 253}, std::pair{243, 249}}) {
        SCOPED_TRACE(testing::Message() << "node " << was << " given " << given);
        const auto setGrey = [](CPalette& p, int i, std::uint8_t v) {
            p.m_red[std::size_t(i)] = p.m_green[std::size_t(i)] = p.m_blue[std::size_t(i)] = v;
        };
        CPalette before;
        before.m_node[kFirst] = before.m_node[kLast] = 1;
        setGrey(before, kFirst, 0);
        setGrey(before, kLast, std::uint8_t(was));
        before.RecalcRamps();
        CPalette after = before;
        setGrey(after, kLast, std::uint8_t(given));
        after.RecalcRamps();
        CPalette remade = after;
        setGrey(remade, kLast, RedOf(SnapColour(after.ColorOf(kLast), D::Bits15)));
        remade.RecalcRamps();

        const PaletteEntries result = SnapChanges(before, after, D::Bits15);
        for (int i = kFirst; i <= kLast; ++i) {
            const ColorRef now = remade.ColorOf(i);
            const bool differs = now != before.ColorOf(i);
            changedOnlyByTheNewRamp += differs && after.ColorOf(i) == before.ColorOf(i);
            sameFromBothNodes += differs && now == after.ColorOf(i) && !Holds(D::Bits15, now);
            asBefore += !differs && !Holds(D::Bits15, now);
            backAsBefore += !differs && after.ColorOf(i) != now && !Holds(D::Bits15, now);
            EXPECT_EQ(result.ColorOf(i), differs ? SnapColour(now, D::Bits15) : now) << " When i=" << i << std::hex;
        }
    }
    EXPECT_GT(changedOnlyByTheNewRamp, 0);
    EXPECT_GT(sameFromBothNodes, 0);
    EXPECT_GT(asBefore, 0);
    EXPECT_GT(backAsBefore, 0);
}

TEST(DepthNotation, TheNearestHeldColourInEachDepthsOwnWriting) {
    const struct {
        ColourDepth depth;
        ColorRef colour;
        const char* text;
    } cases[] = {
        {D::Bits24, MakeColorRef(230, 40, 90), "#e6285a"},
        {D::Bits18, MakeColorRef(252, 128, 0), "63, 32, 0"},
        {D::Bits18, MakeColorRef(255, 255, 255), "63, 63, 63"},
        {D::Bits15, MakeColorRef(248, 248, 248), "0x7FFF"},
        {D::Bits15, MakeColorRef(255, 255, 255), "0x7FFF"},
        {D::Bits15, MakeColorRef(8, 16, 32), "0x1041"},
        // Snapped first: 4 goes up to 8, where the stored word would round it down to 0.
        {D::Bits15, MakeColorRef(4, 4, 4), "0x0421"},
        {D::Bits12, MakeColorRef(240, 128, 0), "$F80"},
        {D::Bits12, MakeColorRef(16, 160, 208), "$1AD"},
        {D::Bits9, MakeColorRef(224, 128, 0), "7, 4, 0"},
        {D::Bits9, MakeColorRef(255, 100, 20), "7, 3, 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DepthNotation(c.colour, c.depth), c.text)
            << " When depth=" << BitsOf(c.depth) << " colour=" << std::hex << c.colour;
    }
}

}  // namespace
}  // namespace zendrix
