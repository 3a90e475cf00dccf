// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/files/palette_compare.h"
#include "ui/palette_document.h"

namespace zendrix {
namespace {

// What the document told its listeners, in order.
struct Heard {
    // The lambdas capture `this` and the document, so a Heard must stay at its address and not
    // outlive the document while signals can still arrive.
    explicit Heard(CPaletteDocument& document) {
        QObject::connect(&document, &CPaletteDocument::Changed, [this, &document](const PaletteChange& c) {
            changes.push_back(c);
            // Reads the selection at the moment Changed fires, so a test can tell whether the
            // selection had already moved before the entries' listeners ran.
            selectedAtChange.push_back(document.Selected());
            order += "entries ";
        });
        QObject::connect(&document, &CPaletteDocument::SelectionChanged, [this, &document](const Selection& before) {
            // SelectionChanged hands over only the old selection; the new one is read from the
            // document while the signal is being delivered.
            selections.push_back({before, document.Selected()});
            order += "selection ";
        });
    }
    struct SelectionStep {
        Selection before;
        Selection after;
    };
    std::vector<PaletteChange> changes;
    std::vector<Selection> selectedAtChange;
    std::vector<SelectionStep> selections;
    // One word per signal, each followed by a space, so a Changed then a SelectionChanged reads
    // "entries selection ".
    std::string order;
};

// Entry 1 to 2, 2 to 200 and 200 to 1: a move that is not its own way back.
Permutation Rotation() {
    // Starting from the identity leaves every other entry in place; the three-cycle's inverse (2
    // to 1, 200 to 2, 1 to 200) differs from it, so a test that mixed up a move and its undo would
    // fail.
    Permutation p = IdentityPermutation();
    p[1] = 2;
    p[2] = 200;
    p[200] = 1;
    return p;
}



// A new document holds a default palette, selects entry 0, has no undo steps and caps its history
// at 1000 steps.
TEST(PaletteDocument, StartsGreyWithEntryZeroSelectedNothingUnsavedNoHistory) {
    CPaletteDocument document;
    EXPECT_EQ(document.Palette(), CPalette());
    EXPECT_EQ(document.Selected(), Selection(0));
    EXPECT_FALSE(document.HasUnsavedChanges());
    EXPECT_EQ(document.UndoStack().count(), 0);
    EXPECT_EQ(document.UndoStack().undoLimit(), 1000);
}

// Each kind of change: one undo step, one Changed with what it did, undo and redo exact.
TEST(PaletteDocument, EachChangeIsOneStepThatListenersHearWithItsEntries) {
    // Each case names the action the signal must report and, only for a rearrangement, the
    // permutation it must report as moved.
    const struct {
        const char* name;
        PaletteAction action;
        std::function<bool(CPaletteDocument&)> change;
        std::optional<Permutation> moved;
    } cases[] = {
        {"edit on the current entry", PaletteAction::AddNode,
         [](CPaletteDocument& d) { return d.Edit(PaletteAction::AddNode, [](CPalette& p) { p.AddNode(); }); },
         std::nullopt},
        {"replace exactly, nothing recalculated", PaletteAction::PastePalette,
         [](CPaletteDocument& d) {
             // Sets node flags on 10 and 20 and red on 15 with no other adjustment, so the entries
             // differ from the start.
             PaletteEntries entries = d.Entries();
             entries.m_node[10] = entries.m_node[20] = 1;
             entries.m_red[15] = 99;
             return d.Replace(PaletteAction::PastePalette, entries);
         },
         std::nullopt},
        {"rearrange", PaletteAction::Colour,
         [](CPaletteDocument& d) { return d.Rearrange(PaletteAction::Colour, ApplyPermutation(d.Entries(), Rotation()), Rotation()); },
         Rotation()},
    };
    // A fresh document per case, with entry 5 selected, so that Edit acts on entry 5 and the
    // palette's m_selected must still be 5 afterwards.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPaletteDocument document;
        document.Select(Selection(5));
        const PaletteEntries before = document.Entries();
        Heard heard(document);

        ASSERT_TRUE(c.change(document));
        const PaletteEntries after = document.Entries();
        ASSERT_NE(after, before);
        EXPECT_EQ(document.UndoStack().count(), 1);
        EXPECT_TRUE(document.HasUnsavedChanges());
        ASSERT_EQ(heard.changes.size(), 1u);
        EXPECT_EQ(heard.changes[0].action, c.action);
        EXPECT_EQ(heard.changes[0].cause, ChangeCause::Action);
        EXPECT_TRUE(SameEntries(after, heard.changes[0].entries));
        EXPECT_EQ(heard.changes[0].moved, c.moved);
        EXPECT_EQ(document.Palette().m_selected, 5);

        // Undoing the only step returns to the content the document started with, so it no longer
        // counts as unsaved.
        document.UndoStack().undo();
        EXPECT_TRUE(SameEntries(before, document.Entries()));
        EXPECT_FALSE(document.HasUnsavedChanges());
        ASSERT_EQ(heard.changes.size(), 2u);
        EXPECT_EQ(heard.changes[1].cause, ChangeCause::Undo);
        EXPECT_TRUE(SameEntries(before, heard.changes[1].entries));
        // An undone rearrangement reports the inverse permutation as moved; for Rotation that maps
        // 2 back to 1, 200 to 2 and 1 to 200.
        EXPECT_EQ(heard.changes[1].moved, c.moved ? std::optional(Inverse(*c.moved)) : std::nullopt);

        document.UndoStack().redo();
        EXPECT_TRUE(SameEntries(after, document.Entries()));
        ASSERT_EQ(heard.changes.size(), 3u);
        EXPECT_EQ(heard.changes[2].cause, ChangeCause::Redo);
        EXPECT_TRUE(SameEntries(after, heard.changes[2].entries));
        EXPECT_EQ(heard.changes[2].moved, c.moved);
    }
}

// On a default document each call changes nothing, so each must return false and leave no step and
// no signal of either kind.
TEST(PaletteDocument, AChangeThatChangesNothingIsNoStepAndNoSignal) {
    CPaletteDocument document;
    Heard heard(document);
    EXPECT_FALSE(document.Edit(PaletteAction::RemoveNode, [](CPalette& p) { p.RemoveNode(); }));
    EXPECT_FALSE(document.Edit(PaletteAction::Colour, [](CPalette& p) { p.SetSelectedColor(0); }));
    EXPECT_FALSE(document.Replace(PaletteAction::Load, CPalette().Entries()));
    EXPECT_FALSE(document.Rearrange(PaletteAction::Colour, document.Entries(), IdentityPermutation()));
    EXPECT_EQ(document.UndoStack().count(), 0);
    EXPECT_TRUE(heard.changes.empty());
    EXPECT_TRUE(heard.selections.empty());
}

// Two entries of one colour exchanged change no colour, but what refers to them still moves.
TEST(PaletteDocument, AMoveOfEqualColoursIsStillAStep) {
    // Entries 1 and 2 get colour 200,200,200; the ASSERT confirms that rotating the entries then
    // gives the same entries, so all three entries the cycle touches share one colour.
    CPaletteDocument document;
    PaletteEntries same = document.Entries();
    for (const std::size_t i : {1, 2}) same.m_red[i] = same.m_green[i] = same.m_blue[i] = 200;
    ASSERT_TRUE(document.Replace(PaletteAction::Load, same));
    ASSERT_EQ(ApplyPermutation(same, Rotation()), same);
    Heard heard(document);
    // The entries are unchanged, yet the call must still count, because the permutation itself is
    // recorded and reported as moved.
    EXPECT_TRUE(document.Rearrange(PaletteAction::Colour, same, Rotation()));
    // Two steps: the Load that set up the colours and the rearrangement.
    EXPECT_EQ(document.UndoStack().count(), 2);
    ASSERT_EQ(heard.changes.size(), 1u);
    EXPECT_EQ(heard.changes[0].moved, Rotation());
}

// Selection(10).ExtendedTo(14) spans 10 to 14 with 14 as the current entry, which the palette's
// m_selected follows.
TEST(PaletteDocument, SelectingIsNoStepAndTheCurrentEntryIsTheSelectedOne) {
    CPaletteDocument document;
    Heard heard(document);
    const Selection range = Selection(10).ExtendedTo(14);
    EXPECT_TRUE(document.Select(range));
    EXPECT_EQ(document.Selected(), range);
    EXPECT_EQ(document.Palette().m_selected, 14);
    // Selecting what is already selected returns false and emits nothing, so only one
    // SelectionChanged is heard.
    EXPECT_FALSE(document.Select(range)) << "the same again";
    ASSERT_EQ(heard.selections.size(), 1u);
    EXPECT_EQ(heard.selections[0].before, Selection(0));
    EXPECT_EQ(heard.selections[0].after, range);
    EXPECT_EQ(document.UndoStack().count(), 0);
    EXPECT_FALSE(document.HasUnsavedChanges());
    EXPECT_TRUE(heard.changes.empty());

    // The edits act on the current entry.
    document.Edit(PaletteAction::AddNode, [](CPalette& p) { p.AddNode(); });
    // AddNode on the palette acts on m_selected, which is 14 after the selection.
    EXPECT_TRUE(document.Palette().IsNode(14));
}

// Undo and redo put the entries back and leave the selection as the user left it since.
TEST(PaletteDocument, UndoAcrossSelectionChangesKeepsTheSelection) {
    // The colour edit lands on entry 33, the current end of the range 30 to 33; then a new
    // selection with 7 as its current entry replaces it.
    CPaletteDocument document;
    document.Select(Selection(30).ExtendedTo(33));
    document.Edit(PaletteAction::Colour, [](CPalette& p) { p.SetSelectedColor(MakeColorRef(1, 2, 3)); });
    const Selection later = Selection(100).Toggled(7);
    document.Select(later);
    Heard heard(document);

    document.UndoStack().undo();
    // Undo restores entry 33 to the grey 33,33,33 it started with, but the selection stays the
    // later one, with no SelectionChanged.
    EXPECT_EQ(document.Entries().ColorOf(33), MakeColorRef(33, 33, 33));
    EXPECT_EQ(document.Selected(), later);
    EXPECT_EQ(document.Palette().m_selected, 7);
    document.UndoStack().redo();
    EXPECT_EQ(document.Entries().ColorOf(33), MakeColorRef(1, 2, 3));
    EXPECT_EQ(document.Selected(), later);
    EXPECT_TRUE(heard.selections.empty());
}

// The selected entries travel with a rearrangement, and back with its undo.
TEST(PaletteDocument, TheSelectionMovesWithItsEntries) {
    // Selects 0, 1 and 2; the rotation sends 1 to 2 and 2 to 200, so the selection becomes 0, 2
    // and 200, with current 2 moving to 200 and anchor 0 staying.
    CPaletteDocument document;
    const Selection selected = Selection(0).ExtendedTo(2);
    document.Select(selected);
    Heard heard(document);

    document.Rearrange(PaletteAction::Colour, ApplyPermutation(document.Entries(), Rotation()), Rotation());
    EXPECT_EQ(document.Selected().Entries(), (std::vector<std::uint8_t>{0, 2, 200}));
    EXPECT_EQ(document.Selected().Current(), 200);
    EXPECT_EQ(document.Selected().Anchor(), 0);
    EXPECT_EQ(document.Palette().m_selected, 200);
    ASSERT_EQ(heard.selections.size(), 1u);
    EXPECT_EQ(heard.selections[0].before, selected);
    // Changed is emitted before SelectionChanged, yet the next check shows the selection was
    // already moved when Changed was heard.
    EXPECT_EQ(heard.order, "entries selection ");
    EXPECT_EQ(heard.selectedAtChange[0], document.Selected()) << "listeners of the entries see the moved selection";

    // Undo applies the inverse, so the selection returns to 0 to 2 and a second SelectionChanged
    // reports 0, 2, 200 as the old selection.
    document.UndoStack().undo();
    EXPECT_EQ(document.Selected(), selected);
    ASSERT_EQ(heard.selections.size(), 2u);
    EXPECT_EQ(heard.selections[1].before.Entries(), (std::vector<std::uint8_t>{0, 2, 200}));
}

// Adding and then removing the node leaves two steps but the starting content, and
// HasUnsavedChanges compares content, not the step count.
TEST(PaletteDocument, UnsavedIsDecidedByContent) {
    CPaletteDocument document;
    const auto add = [&] { document.Edit(PaletteAction::AddNode, [](CPalette& p) { p.AddNode(); }); };
    const auto remove = [&] { document.Edit(PaletteAction::RemoveNode, [](CPalette& p) { p.RemoveNode(); }); };
    add();
    EXPECT_TRUE(document.HasUnsavedChanges());
    remove();
    EXPECT_FALSE(document.HasUnsavedChanges()) << "back to the start's colours and flags";
    add();
    // MarkSaved makes the content after the add the saved state, so undoing it counts as unsaved
    // and redoing it does not.
    document.MarkSaved();
    EXPECT_FALSE(document.HasUnsavedChanges());
    document.UndoStack().undo();
    EXPECT_TRUE(document.HasUnsavedChanges());
    document.UndoStack().redo();
    EXPECT_FALSE(document.HasUnsavedChanges());
}

// BeginHistory empties the undo stack, so the Load can no longer be undone and the loaded, saved
// entries are where undo stops.
TEST(PaletteDocument, HistoryBeginsWhereItIsToldTo) {
    CPaletteDocument document;
    PaletteEntries loaded = document.Entries();
    loaded.m_red.fill(9);
    document.Replace(PaletteAction::Load, loaded);
    document.MarkSaved();
    document.BeginHistory();
    EXPECT_FALSE(document.UndoStack().canUndo());
    EXPECT_TRUE(SameEntries(loaded, document.Entries()));

    document.Edit(PaletteAction::AddNode, [](CPalette& p) { p.AddNode(); });
    // Only one step exists; the two further undos find nothing to undo and leave the entries as
    // loaded.
    for (int i = 0; i < 3; ++i) document.UndoStack().undo();
    EXPECT_TRUE(SameEntries(loaded, document.Entries())) << "undo stops at the start";
    EXPECT_FALSE(document.HasUnsavedChanges());
}

// 1001 edits of entry 0, each a different colour from the one before, so each counts as a step;
// i=1 gives 1,0,7 and i=256 gives 0,1,7.
TEST(PaletteDocument, KeepsTheLastThousandSteps) {
    CPaletteDocument document;
    for (int i = 1; i <= 1001; ++i) {
        document.Edit(PaletteAction::Colour, [i](CPalette& p) {
            p.SetSelectedColor(MakeColorRef(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 7));
        });
    }
    EXPECT_EQ(document.UndoStack().count(), 1000);
    while (document.UndoStack().canUndo()) document.UndoStack().undo();
    // The limit drops the oldest step, so undoing everything stops at the first edit's colour
    // 1,0,7 rather than at the starting grey.
    EXPECT_EQ(document.Entries().ColorOf(0), MakeColorRef(1, 0, 7)) << "the first step is gone";
}

// Open images: one undo step holds the palette's change and every image's edit.

// An indexed image of `width` × 3 whose pixels use entries 0 to 4 and 200.
PreviewImage Art(int width, int salt) {
    // Pixel i uses entry 200 when i % 6 is 5, otherwise (i + salt) % 5; with salt 3, pixel 0 uses
    // entry 3 and pixel 5 entry 200.
    IndexedImage image{width, 3, {}, {}};
    for (int i = 0; i < width * 3; ++i) image.indices.push_back(static_cast<std::uint8_t>(i % 6 == 5 ? 200 : (i + salt) % 5));
    return {image, "png", QString("art%1.png").arg(salt), {}};
}

// What each pixel of the image shows through the document's palette.
std::vector<ColorRef> Look(const CPaletteDocument& document, ArtId id) {
    std::vector<ColorRef> look;
    // Maps each pixel's index through the document's current entries.
    for (const std::uint8_t index : document.Art().Indices(id).indices) look.push_back(document.Entries().ColorOf(index));
    return look;
}

// A palette of distinct colours, so that a pixel's look tells its entry.
PaletteEntries Distinct() {
    // Red equals the index while it fits a byte, so no two entries share a colour and a pixel's
    // colour names its entry.
    PaletteEntries entries;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        entries.m_red[i] = static_cast<std::uint8_t>(i);
        entries.m_green[i] = static_cast<std::uint8_t>(255 - i);
        entries.m_blue[i] = static_cast<std::uint8_t>(i * 7);
    }
    return entries;
}

TEST(PaletteDocument, EachArrangingStepTakesEveryOpenImageAlongAndUndoAndRedoAreExact) {
    PixelMap merge;
    // Every entry maps to itself except 2, which maps to 1, so entries 1 and 2 merge.
    for (std::size_t i = 0; i < kEntryCount; ++i) merge[i] = static_cast<std::uint8_t>(i);
    merge[2] = 1;
    const struct {
        const char* name;
        std::function<bool(CPaletteDocument&, ArtId)> change;
        bool keepsLook;
    } cases[] = {
        {"a move", [](CPaletteDocument& d, ArtId) { return d.Rearrange(PaletteAction::Move, ApplyPermutation(d.Entries(), Rotation()), Rotation()); }, true},
        {"a merge", [&merge](CPaletteDocument& d, ArtId) { return d.RemapArt(PaletteAction::MergeDuplicates, merge); }, false},
        {"a match of the first image", [&merge](CPaletteDocument& d, ArtId first) { return d.MapArt(PaletteAction::MatchArt, first, merge, {}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPaletteDocument document;
        // Loading Distinct and then starting the history leaves the case's change as the only
        // step.
        document.Replace(PaletteAction::Load, Distinct());
        document.BeginHistory();
        const ArtId first = document.OpenImage(Art(7, 0));
        const ArtId second = document.OpenImage(Art(4, 3));
        const ArtId apart = document.OpenImage(Art(5, 1));
        // With keep-look off, this image is left out of every case's rewrite.
        document.SetKeepLook(apart, false);
        const std::vector<std::uint8_t> was[] = {document.Art().Indices(first).indices,
                                                 document.Art().Indices(second).indices,
                                                 document.Art().Indices(apart).indices};
        const std::vector<ColorRef> looks[] = {Look(document, first), Look(document, second)};
        Heard heard(document);

        ASSERT_TRUE(c.change(document, first));
        EXPECT_EQ(document.UndoStack().count(), 1);
        ASSERT_EQ(heard.changes.size(), 1u);
        // A match rewrites only the image it is given, so the second image keeps its indices only
        // in that case.
        const bool matched = c.name == std::string("a match of the first image");
        const std::vector<ArtId> rewritten = matched ? std::vector<ArtId>{first} : std::vector<ArtId>{first, second};
        EXPECT_EQ(heard.changes[0].art, rewritten);
        EXPECT_NE(document.Art().Indices(first).indices, was[0]);
        EXPECT_EQ(document.Art().Indices(second).indices == was[1], matched);
        EXPECT_EQ(document.Art().Indices(apart).indices, was[2]) << "it does not keep its look";
        if (c.keepsLook) {
            EXPECT_EQ(Look(document, first), looks[0]);
            EXPECT_EQ(Look(document, second), looks[1]);
        }
        const std::vector<std::uint8_t> after[] = {document.Art().Indices(first).indices,
                                                   document.Art().Indices(second).indices};

        document.UndoStack().undo();
        EXPECT_EQ(document.Art().Indices(first).indices, was[0]);
        EXPECT_EQ(document.Art().Indices(second).indices, was[1]);
        EXPECT_TRUE(SameEntries(Distinct(), document.Entries()));
        // Undo reports the same rewritten images as the step itself.
        EXPECT_EQ(heard.changes.back().art, heard.changes[0].art);
        // Undo returns each image to the indices it was opened with, so none of them counts as
        // unsaved.
        EXPECT_TRUE(document.UnsavedImages().empty());

        document.UndoStack().redo();
        EXPECT_EQ(document.Art().Indices(first).indices, after[0]);
        EXPECT_EQ(document.Art().Indices(second).indices, after[1]);
        EXPECT_EQ(heard.changes.back().cause, ChangeCause::Redo);
        // Redo gives the rewritten images their new indices again, which differ from what they
        // were opened with.
        EXPECT_EQ(document.UnsavedImages(), rewritten);
    }
}

TEST(PaletteDocument, AnImageClosedIsPassedOverAndEachImageIsSavedWhereItWasSaved) {
    CPaletteDocument document;
    document.Replace(PaletteAction::Load, Distinct());
    const ArtId first = document.OpenImage(Art(7, 0));
    const ArtId second = document.OpenImage(Art(4, 3));
    const std::vector<std::uint8_t> was = document.Art().Indices(second).indices;
    ASSERT_TRUE(document.Rearrange(PaletteAction::Move, ApplyPermutation(document.Entries(), Rotation()), Rotation()));
    // Saving records the moved indices as the first image's saved state and gives it the new path.
    document.MarkImageSaved(first, "saved.png");
    EXPECT_EQ(document.FileOf(first).path, "saved.png");
    EXPECT_EQ(document.UnsavedImages(), std::vector<ArtId>{second});

    document.UndoStack().undo();
    // Undo takes the first image back from the indices in its saved file, while the second returns
    // to the indices it was opened with.
    EXPECT_EQ(document.UnsavedImages(), std::vector<ArtId>{first}) << "the saved file holds the moved indices";
    // Once closed, the first image is passed over by the redo and undo below, which still apply to
    // the second.
    document.CloseImage(first);
    EXPECT_FALSE(document.Art().Contains(first));
    document.UndoStack().redo();
    document.UndoStack().undo();
    EXPECT_EQ(document.Art().Indices(second).indices, was);
    EXPECT_TRUE(document.UnsavedImages().empty());
}

// The edits live in the steps: dropped with the oldest step at the limit and with the whole
// history when it begins again, and the images stay as the steps left them.
TEST(PaletteDocument, TheImagesEditsGoWithTheStepsTheHistoryDrops) {
    CPaletteDocument document;
    document.Replace(PaletteAction::Load, Distinct());
    document.BeginHistory();
    const ArtId first = document.OpenImage(Art(64, 0));
    const ArtId second = document.OpenImage(Art(32, 1));
    const std::vector<ColorRef> looks[] = {Look(document, first), Look(document, second)};
    // One rearrangement by Rotation, which keeps every open image's look.
    const auto step = [&] {
        ASSERT_TRUE(document.Rearrange(PaletteAction::Move, ApplyPermutation(document.Entries(), Rotation()), Rotation()));
    };
    step();
    const std::size_t oneStep = document.ArtHistoryBytes();
    // One step keeps an edit for each of the two images, so its bytes exceed two permutations.
    EXPECT_GT(oneStep, 2 * sizeof(Permutation)) << "each image keeps its part";
    const std::vector<std::uint8_t> afterFirst = document.Art().Indices(first).indices;
    for (int i = 2; i <= 1001; ++i) step();
    EXPECT_EQ(document.UndoStack().count(), 1000);
    // Every step is the same rotation over the same two images and costs the same; at the limit
    // the first step and its image edits are dropped, leaving 1000 times one step's bytes.
    EXPECT_EQ(document.ArtHistoryBytes(), 1000 * oneStep) << "the first step's edits went with it";

    while (document.UndoStack().canUndo()) document.UndoStack().undo();
    EXPECT_EQ(document.Art().Indices(first).indices, afterFirst) << "undo stops after the first step";
    EXPECT_EQ(Look(document, first), looks[0]);
    EXPECT_EQ(Look(document, second), looks[1]);

    document.UndoStack().redo();
    // Starting the history again discards every step with its image edits, but leaves the images
    // as the steps left them.
    document.BeginHistory();
    EXPECT_EQ(document.ArtHistoryBytes(), 0u);
    EXPECT_FALSE(document.UndoStack().canUndo());
    EXPECT_EQ(Look(document, first), looks[0]);
    // The images still differ from what they were opened with, so they stay unsaved though no step
    // remains.
    EXPECT_EQ(document.UnsavedImages(), (std::vector<ArtId>{first, second})) << "still not saved";
    step();
    // The first undo reverses the new step; the second finds nothing, and the second image keeps
    // its look.
    document.UndoStack().undo();
    document.UndoStack().undo();
    EXPECT_EQ(Look(document, second), looks[1]);
}

}  // namespace
}  // namespace zendrix
