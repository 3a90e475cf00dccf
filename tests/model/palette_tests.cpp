// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "model/palette.h"

namespace zendrix {
namespace {

// An entry index paired with the red value its node should carry.
struct NodeValue {
    int index;
    std::uint8_t red;
};

// A palette whose only nodes are `nodes`, with the given reds; everything else is grey.
CPalette WithRedNodes(std::initializer_list<NodeValue> nodes) {
    // The default palette is a grey ramp. Only red and the node flag are set here, so green and
    // blue stay equal to the index. Flag 1 is the value RecalcRamps treats as a node.
    CPalette p;
    for (const auto& n : nodes) {
        p.m_node[n.index] = 1;
        p.m_red[n.index] = n.red;
    }
    return p;
}

// A fresh palette has every component equal to its index, no node flags, and entry 0 selected.
TEST(PaletteStart, GreyRampNoNodesEntryZeroSelected) {
    const CPalette p;
    for (int i = 0; i < kEntryCount; ++i) {
        EXPECT_EQ(p.m_red[i], i) << " When i=" << i;
        EXPECT_EQ(p.m_green[i], i) << " When i=" << i;
        EXPECT_EQ(p.m_blue[i], i) << " When i=" << i;
        EXPECT_EQ(p.m_node[i], 0) << " When i=" << i;
    }
    EXPECT_EQ(p.ColorOf(128), MakeColorRef(128, 128, 128));
    EXPECT_EQ(p.m_selected, 0);
}

// Red sits in the lowest byte, green in the next and blue in the third. So 0x11, 0x22, 0x33 packs
// to 0x332211, and the accessors unpack it.
TEST(ColorRefLayout, RedInLowByte) {
    EXPECT_EQ(MakeColorRef(0x11, 0x22, 0x33), 0x332211u);
    EXPECT_EQ(RedOf(0x332211), 0x11);
    EXPECT_EQ(GreenOf(0x332211), 0x22);
    EXPECT_EQ(BlueOf(0x332211), 0x33);
}

// Reds of the segment's entries after one recalculation. These pin the double rounding
// (product, then sum, each rounded; truncation toward zero) and that the first node keeps
// its own colour.
struct RampCase {
    const char* name;
    NodeValue first;
    NodeValue second;
    // The list covers the first node and every entry up to, but not including, the second node.
    // For adjacent nodes it is just the first node's value.
    std::vector<std::uint8_t> reds;  // entries first.index .. second.index - 1
};

// Each case places two red nodes on a grey palette and recalculates once. The listed reds pin the
// exact rounding; "equal colours" checks that a flat ramp stays at 77.
TEST(RecalcRamps, SegmentValues) {
    const std::vector<std::uint8_t> twos(48, 2);
    // Entry 49 keeps the first node's 1, and each of entries 50..97 must come out as 2.
    std::vector<std::uint8_t> from49{1};
    from49.insert(from49.end(), twos.begin(), twos.end());
    const RampCase cases[] = {
        {"falling 1..4", {1, 100}, {4, 0}, {100, 66, 33}},
        {"rising 1..4", {1, 0}, {4, 100}, {0, 33, 67}},
        {"product just under one", {49, 1}, {98, 2}, from49},
        {"product just under 117", {27, 128}, {30, 141}, {128, 133, 137}},
        {"product just past -29", {7, 29}, {14, 0}, {29, 24, 20, 16, 12, 8, 4}},
        {"falling 15..18 high", {15, 129}, {18, 104}, {129, 120, 112}},
        {"falling 15..18 low", {15, 25}, {18, 0}, {25, 16, 8}},
        {"rounding of the sum", {193, 251}, {196, 0}, {251, 166, 82}},
        {"no fused multiply-add", {81, 241}, {91, 0}, {241, 216, 192, 168, 144, 120, 96, 72, 48, 24}},
        {"adjacent nodes", {40, 200}, {41, 7}, {200}},
        {"equal colours", {10, 77}, {20, 77}, {77, 77, 77, 77, 77, 77, 77, 77, 77, 77}},
        // s*j + t lands in (-1, 0) from entry 11 on: truncation gives 0 where floor would wrap to 255.
        {"just below zero", {5, 1}, {15, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the two case nodes exist, so only their segment may change.
        CPalette p = WithRedNodes({c.first, c.second});
        p.RecalcRamps();
        for (std::size_t k = 0; k < c.reds.size(); ++k) {
            EXPECT_EQ(p.m_red[c.first.index + k], c.reds[k]) << " When entry=" << c.first.index + k;
        }
        // The second node keeps its own red as well.
        EXPECT_EQ(p.m_red[c.second.index], c.second.red) << " second node";
        // Outside the segment nothing moves.
        for (int i = 0; i < kEntryCount; ++i) {
            if (i >= c.first.index && i <= c.second.index) continue;
            // Reds outside the segment are still the grey start value, which equals the index.
            EXPECT_EQ(p.m_red[i], i) << " When i=" << i;
        }
    }
}

// With nodes at both ends of the grey start, the ramp from 0 to 255 reproduces every index, so no
// component moves.
TEST(RecalcRamps, GreyStartWithEndNodesIsUnchanged) {
    CPalette p;
    p.m_node[0] = p.m_node[255] = 1;
    const CPalette before = p;
    p.RecalcRamps();
    EXPECT_EQ(p.m_red, before.m_red);
    EXPECT_EQ(p.m_green, before.m_green);
    EXPECT_EQ(p.m_blue, before.m_blue);
}

// Only flag value 1 makes a node, and fewer than two nodes draws no ramp. In the third case only
// entry 200 carries 1, so it counts as a single node.
TEST(RecalcRamps, FewerThanTwoNodesAndNonOneFlagsChangeNothing) {
    const struct {
        const char* name;
        std::vector<std::pair<int, std::int32_t>> flags;
    } cases[] = {
        {"no node", {}},
        {"one node", {{30, 1}}},
        {"flags 2 and 255 are not nodes", {{30, 2}, {90, 255}, {200, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPalette p;
        // Entry 60 lies inside either ramp, so any ramp drawn would show here.
        p.m_red[60] = 0;  // would be overwritten by a ramp 30..90 or 30..200
        for (const auto& [index, flag] : c.flags) p.m_node[index] = flag;
        const CPalette before = p;
        p.RecalcRamps();
        EXPECT_EQ(p.m_red, before.m_red);
        // The flags are compared too, so RecalcRamps must not rewrite them.
        EXPECT_EQ(p.m_node, before.m_node);
    }
}

// Nodes sit at 0, 100 and 255, and each component ramps on its own in each segment. At entry 50,
// halfway through 0..100, red stays 0, green 0→200 gives 100 and blue 0→100 gives 50.
TEST(RecalcRamps, EveryComponentAndSegmentIsRamped) {
    CPalette p;
    for (int i : {0, 100, 255}) p.m_node[i] = 1;
    p.m_red[100] = 0;
    p.m_green[100] = 200;
    p.m_blue[255] = 0;
    p.RecalcRamps();
    EXPECT_EQ(p.ColorOf(100), MakeColorRef(0, 200, 100));  // nodes keep their colour
    EXPECT_EQ(p.ColorOf(50), MakeColorRef(0, 100, 50));
    EXPECT_EQ(p.ColorOf(150), MakeColorRef(82, 218, 67));
    EXPECT_EQ(p.ColorOf(255), MakeColorRef(255, 255, 0));
}

// After 300 more recalculations the reds must equal those after the first, and the first node must
// still hold its red.
TEST(RecalcRamps, IsIdempotent) {
    // These used to drift: each recalculation lowered the first node of a falling ramp.
    for (auto nodes : {std::pair<NodeValue, NodeValue>{{1, 101}, {4, 0}}, {{1, 250}, {252, 0}}}) {
        CPalette p = WithRedNodes({nodes.first, nodes.second});
        p.RecalcRamps();
        const CPalette once = p;
        for (int k = 0; k < 300; ++k) p.RecalcRamps();
        EXPECT_EQ(p.m_red, once.m_red);
        EXPECT_EQ(p.m_red[1], nodes.first.red);
    }
}

// The second pass has nodes at 20, 30 and 40 only, so it ramps 20..40. Entries 0..20 keep the
// first pass's ramp even though 10 is no longer a node.
TEST(RecalcRamps, EntriesOutsideTheNodesKeepEarlierRamps) {
    CPalette p = WithRedNodes({{10, 0}, {20, 100}});
    p.RecalcRamps();
    const auto afterFirst = p.m_red;
    p.m_node[10] = 0;
    p.m_node[30] = p.m_node[40] = 1;
    p.RecalcRamps();
    for (int i = 0; i <= 20; ++i) EXPECT_EQ(p.m_red[i], afterFirst[i]) << " When i=" << i;
}

// What undo and a load's commit rely on: the entries go in exactly, with no ramp on top.
TEST(PaletteEntriesValue, SetEntriesReplacesColoursAndFlagsOnly) {
    // These entries come from a two-node palette that was never recalculated, plus a flag of 2 at
    // entry 9. Both must survive SetEntries unchanged.
    PaletteEntries entries = WithRedNodes({{1, 101}, {4, 0}}).Entries();
    entries.m_node[9] = 2;
    CPalette p;
    // The selection set here must outlast SetEntries, which replaces only colours and flags.
    p.SelectEntry(200);
    p.SetEntries(entries);
    EXPECT_EQ(p.Entries(), entries);
    // Entry 2 lies between the nodes but keeps its grey value 2, because SetEntries does not ramp.
    EXPECT_EQ(p.m_red[2], 2) << "no recalculation";
    EXPECT_EQ(p.m_selected, 200);
    // This guard keeps the equality above from passing trivially against a default palette.
    EXPECT_NE(p.Entries(), CPalette().Entries());
}

// Entry 7 lies inside the 0..255 ramp but stays 0, so selecting does not recalculate.
TEST(EditingOperations, SelectEntryOnlySelects) {
    CPalette p;
    p.m_node[0] = p.m_node[255] = 1;
    p.m_red[7] = 0;
    p.SelectEntry(200);
    EXPECT_EQ(p.m_selected, 200);
    EXPECT_EQ(p.m_red[7], 0);
}

// Adding nodes at 0 and 255 on the grey start leaves every red as it was. Colouring node 255 red
// then ramps red 0→255, so red equals the index, while green and blue ramp 0→0.
TEST(EditingOperations, EndNodesThenRedEndGiveBlackToRed) {
    CPalette p;
    p.SelectEntry(0);
    p.AddNode();
    p.SelectEntry(255);
    p.AddNode();
    EXPECT_EQ(p.m_red, CPalette().m_red);
    p.SetSelectedColor(MakeColorRef(255, 0, 0));
    EXPECT_EQ(p.ColorOf(128), MakeColorRef(128, 0, 0));
    EXPECT_EQ(p.ColorOf(255), MakeColorRef(255, 0, 0));
    EXPECT_EQ(p.ColorOf(0), MakeColorRef(0, 0, 0));
}

// Colouring a non-node writes only that entry and draws no ramp.
TEST(EditingOperations, ColouringANonNodeWaitsForTheNextRecalculation) {
    CPalette p;
    p.m_node[0] = p.m_node[255] = 1;
    p.SelectEntry(128);
    p.SetSelectedColor(MakeColorRef(0, 0, 255));
    CPalette expected;
    expected.m_node = p.m_node;
    expected.m_red[128] = 0;
    expected.m_green[128] = 0;
    expected.m_blue[128] = 255;
    EXPECT_EQ(p.m_red, expected.m_red);
    EXPECT_EQ(p.m_blue, expected.m_blue);

    p.SelectEntry(10);
    // Entry 128 is not a node, so the 0..10..255 ramps pass over it and return it to grey.
    p.AddNode();  // any recalculation restores the ramp value
    EXPECT_EQ(p.ColorOf(128), MakeColorRef(128, 128, 128));
}

// AddNode makes the coloured entry 128 a node that keeps its blue.
TEST(EditingOperations, AddNodeOnColouredEntryKeepsItsColour) {
    CPalette p;
    p.m_node[0] = p.m_node[255] = 1;
    p.SelectEntry(128);
    p.SetSelectedColor(MakeColorRef(0, 0, 255));
    p.AddNode();
    EXPECT_EQ(p.ColorOf(128), MakeColorRef(0, 0, 255));
    // Blue goes from 0 to 255 over 128 steps. Entry 64 lands at 127.5, which is held as 127.
    EXPECT_EQ(p.ColorOf(64), MakeColorRef(0, 0, 127));  // ramp from node 0 to the blue node
}

// Node 4 has red 0, and node 1 is added and coloured red 100. Segment 1..4 then matches the
// "falling 1..4" case, so entry 2 is 66.
TEST(EditingOperations, ColouringANodeStoresTheChosenColour) {
    CPalette p;
    p.m_node[4] = 1;
    p.m_red[4] = 0;
    p.SelectEntry(1);
    p.AddNode();
    p.SetSelectedColor(MakeColorRef(100, 0, 0));
    EXPECT_EQ(p.ColorOf(1), MakeColorRef(100, 0, 0));
    EXPECT_EQ(p.m_red[2], 66);
}

// Adding a node where one already exists must leave every red as after the first AddNode, with
// node 1 still at 101.
TEST(EditingOperations, AddingANodeAgainChangesNothing) {
    CPalette p = WithRedNodes({{1, 101}, {4, 0}});
    p.SelectEntry(1);
    p.AddNode();
    const CPalette once = p;
    p.AddNode();
    p.SelectEntry(4);
    p.AddNode();
    p.SelectEntry(1);
    EXPECT_EQ(p.m_red, once.m_red);
    EXPECT_EQ(p.m_red[1], 101);
}

// Removing or clearing nodes resets only flags and never recolours.
TEST(EditingOperations, RemoveAndKillNodesKeepColours) {
    CPalette p = WithRedNodes({{0, 255}, {255, 0}});
    p.RecalcRamps();
    const auto ramp = p.m_red;
    p.SelectEntry(255);
    p.RemoveNode();
    EXPECT_EQ(p.m_red, ramp);
    EXPECT_EQ(p.m_node[255], 0);

    p.m_node[3] = 2;
    p.m_node[9] = 1;
    // KillNodes clears every flag, including values other than 1.
    p.KillNodes();
    EXPECT_EQ(p.m_node, decltype(p.m_node){});
    EXPECT_EQ(p.m_red, ramp);
    p.SelectEntry(40);
    // After KillNodes, adding and then removing node 40 leaves at most one node, so no ramp is
    // drawn.
    p.AddNode();
    p.RemoveNode();
    EXPECT_EQ(p.m_red, ramp);
}

}  // namespace
}  // namespace zendrix
