// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "art/live_mapping.h"
#include "tests/art/art_fixtures.h"
#include "tests/support/synthetic_images.h"

namespace zendrix {
namespace {

// Each test loops over all four dithers.
constexpr Dither kDithers[] = {Dither::None, Dither::Ordered4, Dither::Ordered8, Dither::FloydSteinberg};

// Gives a readable name for `SCOPED_TRACE`; a value outside the enum gets an empty name.
const char* NameOf(Dither dither) {
    switch (dither) {
        case Dither::None: return "none";
        case Dither::Ordered4: return "ordered 4";
        case Dither::Ordered8: return "ordered 8";
        case Dither::FloydSteinberg: return "Floyd-Steinberg";
    }
    return "";
}

// The part on screen, then pieces of every size, give what one whole mapping gives, after every
// kind of change.
TEST(LiveMapping, ThePartOnScreenThenPiecesGiveTheWholeMappingAfterEveryChange) {
    const RgbaImage photo = synthetic::Photo(61, 47, 3);
    const PaletteEntries first = test::RandomPalette(1);
    PaletteEntries second = first;
    // The xors make `second` differ from `first` in entries 40 and 200 only.
    second.m_red[40] ^= 0x55;
    second.m_blue[200] ^= 0x33;
    const EntrySet row = EntryRange(32, 63);
    for (const Dither dither : kDithers) {
        SCOPED_TRACE(NameOf(dither));
        LiveMapping live(photo, first, {}, dither);
        EXPECT_FALSE(live.Done());
        live.Finish();
        EXPECT_TRUE(live.Done());
        EXPECT_EQ(live.Indices().indices, MapImage(photo, first, {}, dither).indices);
        EXPECT_EQ(live.Result().alpha, MapImage(photo, first, {}, dither).alpha);

        const struct {
            const char* name;
            void (*change)(LiveMapping&, const PaletteEntries&, const EntrySet&);
            bool among;
        } changes[] = {
            {"entries", [](LiveMapping& l, const PaletteEntries& e, const EntrySet&) { l.SetEntries(e); }, false},
            {"among", [](LiveMapping& l, const PaletteEntries&, const EntrySet& a) { l.SetAmong(a); }, true},
        };
        for (const auto& change : changes) {
            SCOPED_TRACE(change.name);
            change.change(live, second, row);
            EXPECT_FALSE(live.Done());
            // For a change of entries, the set kept by `live` still applies, so the reference
            // mapping uses that same set.
            const EntrySet among = change.among ? row : live.Among();
            const MappedImage want = MapImage(photo, second, among, dither);
            // The rectangle is x, y, width, height, so it covers x 10..29 and y 12..20, as the
            // loops read it.
            live.MapArea({10, 12, 20, 9});
            for (int y = 12; y < 21; ++y) {
                for (int x = 10; x < 30; ++x) {
                    ASSERT_EQ(live.Indices().At(x, y), want.indices[want.Offset(x, y)]) << x << ", " << y;
                }
            }
            // The pieces grow as 7, 21, 63 and so on until `MapMore` reports the mapping done. The
            // final indices must not depend on where the pieces were cut.
            std::size_t piece = 7;
            while (!live.MapMore(piece)) piece *= 3;
            EXPECT_EQ(live.Indices().indices, want.indices);
            EXPECT_EQ(live.UsedEntries(), UsedEntries(want));
        }
        // Going back to `first` with no set leaves the next dither with the same starting point.
        live.SetAmong({});
        live.SetEntries(first);
        live.Finish();
    }
}

TEST(LiveMapping, OrderedDitherMapsTheAreaAloneAndTheRestKeepsItsEntries) {
    const RgbaImage photo = synthetic::Photo(40, 30, 5);
    LiveMapping live(photo, test::RandomPalette(2), {}, Dither::Ordered8);
    live.Finish();
    const std::vector<std::uint8_t> before = live.Indices().indices;
    live.SetEntries(test::GreyRamp());
    live.MapArea({0, 0, 8, 8});
    EXPECT_FALSE(live.Done());
    int kept = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Outside the 8 × 8 area every pixel must keep its earlier index, so 40·30 − 64 pixels
            // match.
            if (x >= 8 || y >= 8) kept += live.Indices().At(x, y) == before[live.Indices().Offset(x, y)];
        }
    }
    EXPECT_EQ(kept, 40 * 30 - 64);
}

TEST(LiveMapping, TheSameAmongOrDitherAgainIsNoChange) {
    LiveMapping live(synthetic::Photo(16, 16, 1), test::RandomPalette(3), EntryRange(0, 15));
    live.Finish();
    // Setting the set and the dither to what `live` already has leaves it done. Only a different
    // dither makes it map again, and that call also returns true.
    live.SetAmong(EntryRange(0, 15));
    EXPECT_TRUE(live.SetDither(Dither::None));
    EXPECT_TRUE(live.Done());
    EXPECT_TRUE(live.SetDither(Dither::Ordered4));
    EXPECT_EQ(live.CurrentDither(), Dither::Ordered4);
    EXPECT_FALSE(live.Done());
}

TEST(LiveMapping, AnEmptyImageIsMappedAtOnceAndPixelsThatDoNotFillItAreRefused) {
    LiveMapping empty(RgbaImage{}, test::GreyRamp());
    EXPECT_TRUE(empty.Done());
    // An empty image is done at once, so `MapMore` reports done immediately.
    EXPECT_TRUE(empty.MapMore());
    // Width 3 by height 2 needs 6 pixels; 1 pixel throws `std::invalid_argument`.
    EXPECT_THROW(LiveMapping(RgbaImage{3, 2, {test::Grey(1)}}, test::GreyRamp()), std::invalid_argument);
}

}  // namespace
}  // namespace zendrix
