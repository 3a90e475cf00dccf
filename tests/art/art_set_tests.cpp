// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "art/art_set.h"
#include "tests/art/art_fixtures.h"
#include "tests/support/synthetic_images.h"

namespace zendrix {
namespace {

// Pixel i gets index (i·7 + salt) mod 40, so indices stay in 0..39 and include 3 and 17. For
// example, salt 3 and i = 1 give 10. The table is empty unless one is passed.
IndexedImage Indexed(int width, int height, int salt, std::vector<Rgba> table = {}) {
    IndexedImage image{width, height, {}, std::move(table)};
    for (int i = 0; i < width * height; ++i) image.indices.push_back(static_cast<std::uint8_t>((i * 7 + salt) % 40));
    return image;
}

// The identity with a and b exchanged, so applying it twice gives the identity back.
Permutation Exchanging(int a, int b) {
    Permutation moved = IdentityPermutation();
    moved[static_cast<std::size_t>(a)] = static_cast<std::uint8_t>(b);
    moved[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(a);
    return moved;
}

// The indices a move should leave, computed independently of the art set.
std::vector<std::uint8_t> Moved(std::vector<std::uint8_t> indices, const Permutation& moved) {
    for (std::uint8_t& index : indices) index = moved[index];
    return indices;
}

TEST(ArtSet, AMoveRewritesEveryImageThatKeepsItsLookAndUndoAndRedoAreExact) {
    ArtSet art;
    const ArtId a = art.AddIndexed(Indexed(9, 5, 0));
    const ArtId b = art.AddIndexed(Indexed(4, 6, 3));
    const ArtId c = art.AddIndexed(Indexed(3, 3, 1));
    // An image that does not keep its look is expected to be left out of the edit, and to stay
    // saved.
    art.SetKeepLook(c, false);
    EXPECT_NE(a, b);
    EXPECT_EQ(art.Ids(), (std::vector<ArtId>{a, b, c}));
    const std::vector<std::uint8_t> was[] = {art.Indices(a).indices, art.Indices(b).indices, art.Indices(c).indices};
    const Permutation moved = Exchanging(3, 17);

    const ArtEdit edit = art.Permute(moved);
    EXPECT_EQ(edit.Images(), (std::vector<ArtId>{a, b}));
    EXPECT_EQ(art.Indices(a).indices, Moved(was[0], moved));
    EXPECT_EQ(art.Indices(b).indices, Moved(was[1], moved));
    EXPECT_EQ(art.Indices(c).indices, was[2]) << "it does not keep its look";
    EXPECT_TRUE(art.IsUnsaved(a));
    EXPECT_FALSE(art.IsUnsaved(c));

    art.Undo(edit);
    EXPECT_EQ(art.Indices(a).indices, was[0]);
    EXPECT_EQ(art.Indices(b).indices, was[1]);
    // After undo the image counts as saved again, since it is back at the state it was opened in.
    EXPECT_FALSE(art.IsUnsaved(a)) << "back as it was opened";
    art.Redo(edit);
    EXPECT_EQ(art.Indices(b).indices, Moved(was[1], moved));
    // An identity move makes an edit that changes nothing.
    EXPECT_TRUE(art.Permute(IdentityPermutation()).ChangesNothing());
}

// The saved state is tied to the edit steps rather than to the indices. A redo returns to the
// saved step; a new step with equal indices does not.
TEST(ArtSet, EachImageIsSavedAtTheStateItWasSavedIn) {
    ArtSet art;
    const ArtId id = art.AddIndexed(Indexed(5, 5, 0));
    const ArtEdit first = art.Permute(Exchanging(1, 2));
    const std::vector<std::uint8_t> saved = art.Indices(id).indices;
    art.MarkSaved(id);
    EXPECT_FALSE(art.IsUnsaved(id));
    const ArtEdit second = art.Permute(Exchanging(2, 3));
    EXPECT_TRUE(art.IsUnsaved(id));
    art.Undo(second);
    EXPECT_FALSE(art.IsUnsaved(id));
    art.Undo(first);
    EXPECT_TRUE(art.IsUnsaved(id)) << "before the save";
    art.Redo(first);
    EXPECT_FALSE(art.IsUnsaved(id));
    // Undone and made again as a new step: the same indices, but a step the save did not see.
    art.Undo(first);
    const ArtEdit again = art.Permute(Exchanging(1, 2));
    EXPECT_EQ(art.Indices(id).indices, saved);
    EXPECT_TRUE(art.IsUnsaved(id));
}

TEST(ArtSet, ARemovedImageIsPassedOverAndItsNumberNeverComesBack) {
    ArtSet art;
    const ArtId a = art.AddIndexed(Indexed(4, 4, 0));
    const ArtId b = art.AddIndexed(Indexed(4, 4, 1));
    const std::vector<std::uint8_t> bWas = art.Indices(b).indices;
    const ArtEdit edit = art.Permute(Exchanging(0, 5));
    // The edit still names `a`. Undo and redo must skip it, and a new image must never reuse its
    // id.
    art.Remove(a);
    EXPECT_FALSE(art.Contains(a));
    art.Undo(edit);
    EXPECT_EQ(art.Indices(b).indices, bWas);
    const ArtId c = art.AddIndexed(Indexed(4, 4, 0));
    EXPECT_NE(c, a);
    art.Redo(edit);
    // `c` was added after the edit was made, so redoing the edit leaves `c`'s indices untouched.
    EXPECT_EQ(art.Indices(c).indices, Indexed(4, 4, 0).indices) << "the edit was made for another image";
}

TEST(ArtSet, MergeAndMatchRewriteOnlyWhatTheyMayAndTrueColourIsNeverRewritten) {
    ArtSet art;
    // Index 5 transparent in the first image's table: its pixels must not take entry 4's.
    std::vector<Rgba> table(8, test::Grey(9));
    table[5].alpha = 0;
    const ArtId a = art.AddIndexed(IndexedImage{3, 1, {4, 5, 6}, table});
    const ArtId b = art.AddIndexed(IndexedImage{3, 1, {4, 5, 6}, {}});
    // The true-colour image is never in an edit's images, and asking it to keep its look is
    // refused.
    const ArtId photo = art.AddTrueColour(synthetic::Photo(4, 3, 1), test::GreyRamp(), {});
    EXPECT_FALSE(art.KeepsLook(photo));
    art.SetKeepLook(photo, true);
    EXPECT_FALSE(art.KeepsLook(photo)) << "a true-colour image is mapped again instead";
    PixelMap merge;
    for (std::size_t i = 0; i < kEntryCount; ++i) merge[i] = static_cast<std::uint8_t>(i);
    merge[5] = merge[6] = 4;
    const ArtEdit merged = art.Merge(merge);
    EXPECT_EQ(merged.Images(), (std::vector<ArtId>{a, b}));
    EXPECT_EQ(art.Indices(a).indices, (std::vector<std::uint8_t>{4, 5, 4}));
    EXPECT_EQ(art.Indices(b).indices, (std::vector<std::uint8_t>{4, 4, 4}));
    art.Undo(merged);

    // `Map` rewrites only `b`, and replaces its table with the one given. Undo restores the empty
    // table.
    const ArtEdit matched = art.Map(b, merge, {test::Grey(1)});
    EXPECT_EQ(matched.Images(), std::vector<ArtId>{b});
    EXPECT_EQ(art.Indices(b).table, std::vector<Rgba>{test::Grey(1)});
    art.Undo(matched);
    EXPECT_TRUE(art.Indices(b).table.empty());
    // Once the merge and the map are undone, the only transparent entry reported is index 5 from
    // `a`'s table.
    EXPECT_EQ(art.TransparentEntries(), [] {
        std::bitset<kEntryCount> five;
        five.set(5);
        return five;
    }());
}

TEST(ArtSet, UsesAddUpEveryImageWithTrueColourMappedToTheEnd) {
    ArtSet art;
    // No images means there are no counts at all, rather than zero counts.
    EXPECT_EQ(art.Uses(), std::nullopt);
    art.AddIndexed(IndexedImage{2, 2, {1, 1, 2, 7}, {}});
    const RgbaImage photo = test::ImageOf(3, 1, {test::Grey(0), test::Grey(7), test::Grey(7)});
    const ArtId id = art.AddTrueColour(photo, test::GreyRamp(), {});
    const std::optional<UseCounts> uses = art.Uses();
    ASSERT_TRUE(uses.has_value());
    // The indexed pixels 1, 1, 2, 7 add 2 to entry 1, 1 to entry 2 and 1 to entry 7. Under the
    // grey ramp the photo's greys 0, 7, 7 land on entries 0, 7, 7. Totals: entry 0 is 1, entry 1
    // is 2, entry 2 is 1, entry 7 is 3.
    EXPECT_EQ((*uses)[0], 1u);
    EXPECT_EQ((*uses)[1], 2u);
    EXPECT_EQ((*uses)[2], 1u);
    EXPECT_EQ((*uses)[7], 3u);
    EXPECT_TRUE(art.Mapping(id)->Done());

    // A change of the palette maps it again.
    PaletteEntries entries = test::GreyRamp();
    // With entry 7 at grey 200, the photo's grey-7 pixels no longer land on 7, which leaves only
    // the indexed pixel there.
    entries.m_red[7] = entries.m_green[7] = entries.m_blue[7] = 200;
    art.SetEntries(entries);
    EXPECT_FALSE(art.Mapping(id)->Done());
    EXPECT_EQ((*art.Uses())[7], 1u);
}

}  // namespace
}  // namespace zendrix
