// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/machine.h"

namespace zendrix {
namespace {

using D = ColourDepth;
using Z = ColourZero;

// Splits a 0xRRGGBB literal into its three bytes, so Rgb(0x9BBC0F) has red 0x9B, green 0xBC and
// blue 0x0F; each cast keeps only the low byte left after its shift.
constexpr ColorRef Rgb(std::uint32_t rgb) {
    return MakeColorRef(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                        static_cast<std::uint8_t>(rgb));
}

// Looks a machine up by its command-line word. An unknown word records a failure but still returns
// the table's first machine, so the calling test goes on with a real Machine instead of
// dereferencing null.
const Machine& Named(const char* word) {
    const Machine* machine = MachineNamed(word);
    EXPECT_NE(machine, nullptr) << " When word=" << word;
    return machine != nullptr ? *machine : Machines().front();
}

// Table-wide rules: names and words are unique, each word finds its own row, and each depth has a
// machine that is that depth and nothing more.
TEST(Machines, OneTableWithUniqueNamesAndTheDepthsByTheirNames) {
    std::set<std::string> names, words;
    for (const Machine& m : Machines()) {
        SCOPED_TRACE(m.name);
        EXPECT_TRUE(names.insert(m.name).second);
        EXPECT_TRUE(words.insert(m.word).second);
        // Compares addresses: the lookup must return the table's own row, not an equal copy.
        EXPECT_EQ(MachineNamed(m.word), &m);
        // Command-line words are lower case and need no quoting in a shell.
        for (const char c : m.word) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') << c;
        // A machine has sub-palettes exactly when its colour-zero rule is something other than
        // Colour, so the two fields cannot disagree.
        EXPECT_EQ(m.layout.HasSubPalettes(), m.colourZero != Z::Colour);
        EXPECT_LE(m.layout.EntriesUsed(), kEntryCount);
    }
    // A depth's machine carries the depth itself rather than a colour set, and it has no
    // sub-palettes.
    for (const ColourDepth d : {D::Bits24, D::Bits18, D::Bits15, D::Bits12, D::Bits9, D::Bits6}) {
        SCOPED_TRACE(DepthName(d));
        const Machine& m = MachineOf(d);
        EXPECT_EQ(m.name, DepthName(d));
        EXPECT_EQ(m.word, DepthName(d));
        EXPECT_FALSE(m.colours.IsSet());
        EXPECT_EQ(m.colours.Depth(), d);
        EXPECT_FALSE(m.layout.HasSubPalettes());
    }
    // The editor's depths come first, in its order.
    for (std::size_t k = 0; k < kColourDepths.size(); ++k) EXPECT_EQ(Machines()[k].name, DepthName(kColourDepths[k]));
    // Matching is exact: an empty word, another case, a trailing space, a bare bit count and an
    // unlisted name all find nothing.
    for (const char* unknown : {"", "GBA", "15", "gba ", "genesis"}) EXPECT_EQ(MachineNamed(unknown), nullptr) << unknown;
}

// Where the depths' rule bites; the first five depths keep the rule their own tests pin, the
// 6-bit one spreads its four values over the whole range.
TEST(ColourConstraint, DepthsSnapAtTheirEdges) {
    const struct {
        ColourDepth depth;
        std::vector<std::pair<int, int>> inOut;
    } cases[] = {
        {D::Bits24, {{0, 0}, {127, 127}, {255, 255}}},
        {D::Bits18, {{1, 0}, {2, 4}, {250, 252}, {255, 252}}},
        {D::Bits15, {{3, 0}, {4, 8}, {244, 248}, {255, 248}}},
        {D::Bits12, {{7, 0}, {8, 16}, {232, 240}, {255, 240}}},
        {D::Bits9, {{15, 0}, {16, 32}, {208, 224}, {255, 224}}},
        {D::Bits6, {{0, 0}, {42, 0}, {43, 85}, {127, 85}, {128, 170}, {212, 170}, {213, 255}, {255, 255}}},
    };
    // Each pair is checked through red alone. Green 0 is held at every depth, and blue 255 is
    // compared with its own snap, for example 248 at 15-bit. A grey of `in` is held exactly when
    // `in` snaps to itself.
    for (const auto& c : cases) {
        const ColourConstraint constraint(c.depth);
        for (const auto& [in, out] : c.inOut) {
            SCOPED_TRACE(DepthName(c.depth) + " in=" + std::to_string(in));
            const auto v = static_cast<std::uint8_t>(in), w = static_cast<std::uint8_t>(out);
            EXPECT_EQ(constraint.Snap(MakeColorRef(v, 0, 255)), MakeColorRef(w, 0, SnapComponent(255, c.depth)));
            EXPECT_EQ(constraint.Holds(MakeColorRef(v, v, v)), in == out);
        }
    }
    // Every 6-bit value against a search of the four.
    for (int in = 0; in < 256; ++in) {
        // The four 6-bit values are 85 apart, so the midpoints 42.5, 127.5 and 212.5 are never
        // whole numbers. No input ties, and the strict < picks the same value that <= would.
        int best = 0;
        for (int held : {0, 85, 170, 255}) best = std::abs(held - in) < std::abs(best - in) ? held : best;
        ASSERT_EQ(SnapComponent(static_cast<std::uint8_t>(in), D::Bits6), best) << " When in=" << in;
    }
    // 255, 170 and 40 are the 6-bit values with indices 3, 2 and 0 (40 is nearer 0 than 85), and
    // the notation writes those indices.
    EXPECT_EQ(DepthNotation(MakeColorRef(255, 170, 40), D::Bits6), "3, 2, 0");
    // At 12-bit, 255 snaps to 240 (F), 128 stays 128 (8) and 0 stays 0, giving $F80. The
    // constraint writes the same text that DepthNotation writes for the depth.
    EXPECT_EQ(ColourConstraint(D::Bits12).Notation(MakeColorRef(255, 128, 0)), "$F80");
}

// Each set: its members hold and snap to themselves, other colours go to the member nearest in
// OKLab, and of members of equal colour the first one names it.
TEST(ColourConstraint, SetsSnapToTheNearestMemberTiesToTheFirst) {
    const struct {
        const char* machine;
        std::size_t size;
        ColorRef in;
        ColorRef out;
        const char* notation;
    } cases[] = {
        {"nes", 64, Rgb(0x000000), Rgb(0x000000), "$0D"},  // black is $0D, $0E, $0F, $1D ...
        {"nes", 64, Rgb(0x7C7C7C), Rgb(0x7C7C7C), "$00"},
        {"nes", 64, Rgb(0xFFFFFF), Rgb(0xFCFCFC), "$30"},  // $20 is F8F8F8
        {"nes", 64, Rgb(0x0000F0), Rgb(0x0000FC), "$01"},
        {"c64", 16, Rgb(0xFF0000), Rgb(0x9A6759), "colour 10"},
        {"c64", 16, Rgb(0x959595), Rgb(0x959595), "colour 15"},
        {"zx-spectrum", 16, Rgb(0x010101), Rgb(0x000000), "colour 0"},  // not 8, bright black
        {"zx-spectrum", 16, Rgb(0xE0E0E0), Rgb(0xD7D7D7), "colour 7"},
        {"cga", 16, Rgb(0xA05000), Rgb(0xAA5500), "colour 6"},
        {"game-boy", 4, Rgb(0xFFFFFF), Rgb(0x9BBC0F), "colour 0"},
        {"game-boy", 4, Rgb(0x000000), Rgb(0x0F380F), "colour 3"},
        {"pico-8", 16, Rgb(0xFF0040), Rgb(0xFF004D), "colour 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " " + c.notation);
        const ColourConstraint& set = Named(c.machine).colours;
        ASSERT_TRUE(set.IsSet());
        EXPECT_EQ(set.Colours().size(), c.size);
        EXPECT_EQ(set.Snap(c.in), c.out);
        EXPECT_EQ(set.Notation(c.in), c.notation);
        // Holds is true only for an exact member. A colour that must move to its nearest member,
        // such as white on the NES, is not held.
        EXPECT_EQ(set.Holds(c.in), c.in == c.out);
        EXPECT_TRUE(set.Holds(c.out));
    }
}

// Against a search of every member, first of the nearest, for colours all over the cube.
TEST(ColourConstraint, SetSnappingAgreesWithASearchOfEveryMember) {
    // A fixed seed gives the same 2000 colours on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const Machine& m : Machines()) {
        if (!m.colours.IsSet()) continue;
        SCOPED_TRACE(m.name);
        const std::vector<ColorRef>& members = m.colours.Colours();
        for (int k = 0; k < 2000; ++k) {
            // Masking to 24 bits leaves the top byte of the ColorRef zero, so each draw is a plain
            // colour from the cube.
            const ColorRef c = random() & 0xFF'FFFF;
            std::size_t best = 0;
            // The strict < keeps the earliest index among members at equal distance. That is the
            // rule under test: the first of equal colours wins.
            for (std::size_t j = 1; j < members.size(); ++j) {
                if (DistanceSquared(ToOkLab(c), ToOkLab(members[j])) < DistanceSquared(ToOkLab(c), ToOkLab(members[best]))) {
                    best = j;
                }
            }
            // NearestInSet gives the member's index, and Snap must give the colour at that same
            // index.
            ASSERT_EQ(m.colours.NearestInSet(c), static_cast<int>(best)) << std::hex << " When colour=" << c;
            ASSERT_EQ(m.colours.Snap(c), members[best]);
        }
    }
}

TEST(ColourConstraint, LockedToAPaletteFile) {
    // 0x102030 appears at positions 0 and 2. Black snaps to it, and its notation names entry 0,
    // the first of the two.
    const Machine locked = LockedTo("game.pal", {Rgb(0x102030), Rgb(0xFFFFFF), Rgb(0x102030)});
    EXPECT_EQ(locked.name, "game.pal");
    EXPECT_EQ(locked.colours.Name(), "game.pal");
    EXPECT_FALSE(locked.layout.HasSubPalettes());
    EXPECT_EQ(locked.colours.Snap(Rgb(0x000000)), Rgb(0x102030));
    EXPECT_EQ(locked.colours.Notation(Rgb(0x102030)), "entry 0");
    EXPECT_EQ(locked.colours.Notation(Rgb(0xEEEEEE)), "entry 1");
    // A locked palette must have at least one colour, and a list of 257 colours is rejected.
    EXPECT_THROW(LockedTo("empty.pal", {}), std::invalid_argument);
    EXPECT_THROW(LockedTo("long.pal", std::vector<ColorRef>(257)), std::invalid_argument);
}

// The depths' machines snap palettes exactly as the depths do: the same marks, the same
// changes, the same ramps.
TEST(ColourConstraint, DepthMachinesGiveWhatTheDepthsGive) {
    // A fixed seed again. Each depth gets 20 random palettes, each with up to six nodes (random
    // picks may land on the same entry).
    std::mt19937 random(3);
    for (const ColourDepth d : {D::Bits24, D::Bits18, D::Bits15, D::Bits12, D::Bits9, D::Bits6}) {
        SCOPED_TRACE(DepthName(d));
        const Machine& m = MachineOf(d);
        for (int round = 0; round < 20; ++round) {
            CPalette before;
            for (std::size_t i = 0; i < kEntryCount; ++i) {
                before.m_red[i] = static_cast<std::uint8_t>(random());
                before.m_green[i] = static_cast<std::uint8_t>(random());
                before.m_blue[i] = static_cast<std::uint8_t>(random());
            }
            for (int k = 0; k < 6; ++k) before.m_node[random() % kEntryCount] = 1;
            CPalette after = before;
            // One red byte is altered and one node flag toggled, so SnapChanges sees both a colour
            // change and a node change.
            after.m_red[random() % kEntryCount] ^= 0x33;
            after.m_node[random() % kEntryCount] ^= 1;
            EXPECT_EQ(UnheldEntries(before, m), UnheldEntries(before, d));
            EXPECT_EQ(SnapChanges(before, after, m.colours), SnapChanges(before, after, d));
            CPalette byMachine = before, byDepth = before;
            SnapPalette(byMachine, m);
            SnapPalette(byDepth, d);
            // Snapping through the machine and through the bare depth must leave the palettes
            // equal in every field.
            EXPECT_EQ(byMachine, byDepth);
        }
    }
}

// A set snaps palettes as a depth does: nodes first, then the ramps, every entry held after.
TEST(ColourConstraint, SnapPaletteToASetHoldsEveryEntry) {
    const Machine& gameBoy = Named("game-boy");
    CPalette p;
    p.m_node[0] = p.m_node[255] = 1;
    // The grey start palette has no entry inside the four-colour Game Boy set, so all 256 entries
    // start unheld.
    EXPECT_EQ(UnheldEntries(p, gameBoy).count(), 256u);
    SnapPalette(p, gameBoy);
    EXPECT_EQ(UnheldEntries(p, gameBoy).count(), 0u);
    // Black node 0 goes to the darkest green and white node 255 to the lightest. The ramp between
    // them then snaps entry by entry.
    EXPECT_EQ(p.ColorOf(0), Rgb(0x0F380F));
    EXPECT_EQ(p.ColorOf(255), Rgb(0x9BBC0F));
    EXPECT_EQ(p.ColorOf(1), Rgb(0x0F380F));  // the ramp from dark to light green, snapped
    EXPECT_EQ(p.ColorOf(254), Rgb(0x9BBC0F));
    EXPECT_TRUE(p.IsNode(0) && p.IsNode(255));

    // A change snaps only what it changed.
    CPalette grey;
    CPalette changed = grey;
    changed.m_red[7] = 200;
    const PaletteEntries snapped = SnapChanges(grey, changed, gameBoy.colours);
    // Only entry 7 changed, so only it is snapped, and to the same colour the set gives for (200,
    // 7, 7). Its grey neighbours stay unheld.
    EXPECT_EQ(snapped.ColorOf(7), gameBoy.colours.Snap(MakeColorRef(200, 7, 7)));
    for (int i : {0, 6, 8, 255}) EXPECT_EQ(snapped.ColorOf(i), grey.ColorOf(i)) << " When i=" << i;
}

// For each layout: its counts, which sub-palette sample entries fall in, where boundaries lie,
// which sub-palettes hold sprites, and how the layout is named.
TEST(SubPaletteLayout, BoundariesOfEachLayout) {
    const struct {
        const char* machine;
        int count, size, used;
        std::vector<std::pair<int, int>> subPaletteOf;  // entry, sub-palette (-1: none)
        std::vector<int> boundaries;                    // some entries a boundary lies before
        std::vector<int> inside;                        // some it does not
        std::vector<int> sprites;
        const char* name;
    } cases[] = {
        {"gba", 16, 16, 256, {{0, 0}, {15, 0}, {16, 1}, {53, 3}, {255, 15}}, {0, 16, 240, 256}, {1, 15, 17, 255}, {},
         "16 × 16"},
        {"mega-drive", 4, 16, 64, {{0, 0}, {47, 2}, {63, 3}, {64, -1}, {255, -1}}, {0, 48, 64}, {63, 65, 80}, {},
         "4 × 16"},
        {"master-system", 2, 16, 32, {{15, 0}, {16, 1}, {31, 1}, {32, -1}}, {0, 16, 32}, {31, 33, 48}, {1},
         "1 × 16 background + 1 × 16 sprite"},
        {"nes", 8, 4, 32, {{3, 0}, {4, 1}, {17, 4}, {31, 7}, {32, -1}}, {0, 4, 28, 32}, {3, 5, 36}, {4, 5, 6, 7},
         "4 × 4 background + 4 × 4 sprite"},
        {"gbc", 16, 4, 64, {{31, 7}, {32, 8}, {63, 15}, {64, -1}}, {0, 32, 60, 64}, {63, 65, 68}, {8, 15},
         "8 × 4 background + 8 × 4 sprite"},
        {"15-bit", 0, 0, 0, {{0, -1}, {255, -1}}, {}, {0, 16, 256}, {}, "none"},
        {"c64", 0, 0, 0, {{0, -1}}, {}, {0}, {}, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        const SubPaletteLayout& layout = Named(c.machine).layout;
        EXPECT_EQ(layout.count, c.count);
        EXPECT_EQ(layout.size, c.size);
        EXPECT_EQ(layout.EntriesUsed(), c.used);
        EXPECT_EQ(LayoutName(layout), c.name);
        for (const auto& [entry, s] : c.subPaletteOf) {
            // Entries past EntriesUsed, such as 64 on the Mega Drive, belong to no sub-palette.
            EXPECT_EQ(layout.SubPaletteOf(entry), s < 0 ? std::nullopt : std::optional<int>(s)) << " When entry=" << entry;
            if (s >= 0) {
                EXPECT_TRUE(layout.EntriesOf(s).test(static_cast<std::size_t>(entry)));
                // ColourOf is the offset inside the sub-palette. NES entry 17 is in sub-palette 4,
                // which starts at 16, so it is colour 1.
                EXPECT_EQ(layout.ColourOf(entry), entry - layout.FirstEntry(s));
            }
        }
        for (int e : c.boundaries) EXPECT_TRUE(layout.BoundaryBefore(e)) << " When entry=" << e;
        for (int e : c.inside) EXPECT_FALSE(layout.BoundaryBefore(e)) << " When entry=" << e;
        for (int s = 0; s < layout.count; ++s) {
            EXPECT_EQ(layout.EntriesOf(s).count(), static_cast<std::size_t>(c.size));
            // The GBC row lists only sprite sub-palettes 8 and 15, so this condition counts every
            // sub-palette from 8 up as sprites for that machine.
            const bool sprite = std::find(c.sprites.begin(), c.sprites.end(), s) != c.sprites.end() ||
                                (std::string(c.machine) == "gbc" && s >= 8);
            EXPECT_EQ(layout.IsSprites(s), sprite) << " When s=" << s;
        }
    }
    // The second argument replaces the × between count and size.
    EXPECT_EQ(LayoutName(Named("gba").layout, "x"), "16 x 16");
}

TEST(ColourZero, EachRule) {
    const struct {
        const char* machine;
        std::vector<int> transparent;  // sub-palettes whose colour 0 shows nothing
        std::vector<int> opaque;       // and some whose colour 0 shows a colour
        int ownColours;                // of sub-palette 0
        const char* name;
    } cases[] = {
        {"gba", {0, 1, 15}, {}, 15, "transparent in each"},
        {"mega-drive", {0, 3}, {}, 15, "transparent in each"},
        {"master-system", {1}, {0}, 16, "transparent in the sprites'"},
        {"gbc", {8, 15}, {0, 7}, 4, "transparent in the sprites'"},
        {"nes", {}, {0, 3, 4, 7}, 3, "the backdrop in each"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        const Machine& m = Named(c.machine);
        EXPECT_EQ(ColourZeroName(m.colourZero), c.name);
        EXPECT_EQ(m.OwnColours(0), c.ownColours);
        for (int s : c.transparent) {
            EXPECT_TRUE(m.ColourZeroTransparent(s)) << " When s=" << s;
            // FirstEntry(s) is colour 0 of sub-palette s, the entry the transparency rule acts on.
            const auto zero = static_cast<std::size_t>(m.layout.FirstEntry(s));
            EXPECT_TRUE(m.TransparentEntries().test(zero));
            EXPECT_FALSE(m.ShownEntries(s).test(zero));
            // A transparent colour 0 is left out of the shown entries, so each sub-palette shows
            // and owns size − 1 colours.
            EXPECT_EQ(m.ShownEntries(s).count(), static_cast<std::size_t>(m.layout.size - 1));
            EXPECT_EQ(m.OwnColours(s), m.layout.size - 1);
        }
        for (int s : c.opaque) {
            EXPECT_FALSE(m.ColourZeroTransparent(s)) << " When s=" << s;
            EXPECT_EQ(m.ShownEntries(s), m.layout.EntriesOf(s));
        }
        // Only the backdrop rule changes colours.
        CPalette p;
        const PaletteEntries mirrored = m.WithBackdrop(p);
        // Only the backdrop rule may rewrite colours. Every other rule must return the entries
        // unchanged.
        if (m.colourZero != Z::Backdrop) {
            EXPECT_EQ(mirrored, p.Entries());
        }
    }
    // The GBA has 16 sub-palettes with one transparent colour 0 in each.
    EXPECT_EQ(Named("gba").TransparentEntries().count(), 16u);
    // GBC sprite sub-palettes 8 to 15 are 4 entries each and start at entry 32, so their colour-0
    // entries are 32, 36 and so on up to 60.
    EXPECT_EQ(Named("gbc").TransparentEntries(), EntryRange(32, 32) | EntryRange(36, 36) | EntryRange(40, 40) |
                                                       EntryRange(44, 44) | EntryRange(48, 48) | EntryRange(52, 52) |
                                                       EntryRange(56, 56) | EntryRange(60, 60));

    // NES: entry 0's colour in 4, 8, ... 28 and nowhere else; flags stay.
    const Machine& nes = Named("nes");
    CPalette p;
    p.m_red[0] = 9;
    p.m_node[8] = 1;
    const PaletteEntries mirrored = nes.WithBackdrop(p);
    for (int i = 0; i < kEntryCount; ++i) {
        // Colour 0 of each of the NES's eight sub-palettes of 4, all within the 32 entries used:
        // 0, 4, … 28.
        const bool colourZero = i % 4 == 0 && i < 32;
        EXPECT_EQ(mirrored.ColorOf(i), colourZero ? MakeColorRef(9, 0, 0) : p.ColorOf(i)) << " When i=" << i;
    }
    EXPECT_EQ(mirrored.m_node, p.m_node);
    // After mirroring, the machine judges entry 4 the same way the colour set alone does.
    EXPECT_EQ(UnheldEntries(mirrored, nes).test(4), UnheldEntries(mirrored, nes.colours).test(4));
    // In the unmirrored grey palette the NES machine marks entry 4 as unheld.
    EXPECT_TRUE(UnheldEntries(p, nes).test(4));
    CPalette snapped = p;
    SnapPalette(snapped, nes);
    EXPECT_EQ(UnheldEntries(snapped, nes).count(), 0u);
    // After snapping, every sub-palette's colour 0 has entry 0's colour, so the mirroring survives
    // the snap.
    for (int s = 1; s < 8; ++s) EXPECT_EQ(snapped.ColorOf(4 * s), snapped.ColorOf(0)) << " When s=" << s;
}

// Builds a row from the same name functions the program uses, so a renamed rule or layout shows up
// as a mismatch with the README.
std::string ReadmeRow(const Machine& m) {
    return "| " + m.name + " | `" + m.word + "` | " + ColoursName(m.colours) + " | " + LayoutName(m.layout) + " | " +
           ColourZeroName(m.colourZero) + " |";
}

// The README's table of machines is this table, row for row and in its order.
TEST(Machines, TheReadmeTableIsTheTable) {
    // ZENDRIX_SOURCE_DIR is a string literal joined at compile time, so the file is found relative
    // to the source tree rather than the working directory.
    std::ifstream readme(ZENDRIX_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme) << "README.md not found";
    std::vector<std::string> rows;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        // Rows are gathered after the exact header line, skipping separator lines that start with
        // |---. The first later line that does not start with "| " ends the table.
        if (line == "| Machine | `--machine` | Colours | Sub-palettes | Colour 0 |") inTable = true;
        else if (inTable && line.rfind("|---", 0) != 0 && line.rfind("| ", 0) == 0) rows.push_back(line);
        else if (inTable && line.rfind("|---", 0) != 0) break;
    }
    // Same count and same order, so a machine added to the table without a README row, or listed
    // out of order, fails here.
    ASSERT_EQ(rows.size(), Machines().size());
    for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k], ReadmeRow(Machines()[k]));
}

}  // namespace
}  // namespace zendrix
