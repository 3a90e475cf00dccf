// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <string>

#include "files/colour_list_file.h"
#include "files/hex_file.h"
#include "files/memory_stream.h"
#include "model/arrange.h"
#include "tests/support/test_support.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/preview_fixture.h"
#include "ui/arrange_actions.h"
#include "ui/cell_drag.h"
#include "ui/preview_actions.h"
#include "ui/preview_window.h"

namespace zendrix {
namespace {

using testing_support::TempFolder;

// Every entry its own colour, nodes at 10, 30 and 60 with ramps between them, so that where an
// entry went shows, and so do flags that travel and ramps that follow.
PaletteEntries Labelled() {
    // Each entry gets a distinct colour: red is the index, green 255 minus it, and blue wraps
    // modulo 256 through the uint8_t cast. For example, entry 10 is red 10, green 245, blue 370 −
    // 256 = 114.
    PaletteEntries entries;
    for (int i = 0; i < kEntryCount; ++i) {
        entries.m_red[i] = static_cast<std::uint8_t>(i);
        entries.m_green[i] = static_cast<std::uint8_t>(255 - i);
        entries.m_blue[i] = static_cast<std::uint8_t>(i * 37);
    }
    // Only these three entries are flagged. WithRamps then derives the ramp colours between the
    // nodes, so every expected palette in the tests also passes through WithRamps before it is
    // compared.
    for (const int node : {10, 30, 60}) entries.m_node[node] = 1;
    return WithRamps(entries);
}

// The editor with its previews and the arranging, on the labelled palette, with no history.
class ArrangeTest : public DialogFixture {
public:
    // The order matters. The base fixture builds the dialog, document and services first, and both
    // action sets attach to that dialog. The palette is loaded and marked saved so that
    // HasUnsavedChanges starts false. BeginHistory comes last, so the load itself is not an undo
    // step and the undo count starts at 0.
    void SetUp() override {
        DialogFixture::SetUp();
        // The preview actions are built here even though ArrangeTest opens no preview, because
        // KeepLookTest reuses this setup and calls OpenPreview on them.
        previews = new CPreviewActions(*dialog, services);
        arrange = new CArrangeActions(*dialog, services);
        document->Replace(PaletteAction::Load, Labelled());
        document->MarkSaved();
        document->BeginHistory();
    }

    // A Shift-click extends the selection from the current entry to this one. A Ctrl-click adds
    // the cell to the selection, as the export test relies on when it adds entry 40 to 16..31.
    void ShiftClick(int entry) { QTest::mouseClick(Window(), Qt::LeftButton, Qt::ShiftModifier, CellCentre(entry)); }
    void CtrlClick(int entry) { QTest::mouseClick(Window(), Qt::LeftButton, Qt::ControlModifier, CellCentre(entry)); }
    // The key is taken as an int and cast, so callers can pass Qt::Key values as well as plain key
    // codes.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Window(), static_cast<Qt::Key>(key), modifiers);
    }
    // A plain click makes `first` the current entry and the whole selection. The Shift-click is
    // skipped when `first` equals `last`, which leaves a one-entry selection.
    void SelectRange(int first, int last) {
        Click(CellCentre(first));
        if (last != first) ShiftClick(last);
    }
    // The path, such as "Arrange > Reverse", is queued as the answer the services give when the
    // context menu asks for a choice. The right-click goes to the current entry, so it lands
    // inside the selection it acts on.
    void Choose(const QString& entry) {
        services.menuChoices.push_back(entry);
        QTest::mouseClick(Window(), Qt::RightButton, {}, CellCentre(document->Selected().Current()));
    }

    // Points in a cell's left and right half, where a drop puts entries before or after it.
    QPoint LeftHalf(int entry) const { return CellCentre(entry) - QPoint(dialog->Geometry().cellWidth / 4, 0); }
    // Each point is a quarter of a cell width off the centre. With a 20-pixel cell that is 5
    // pixels right or left, well inside that half.
    QPoint RightHalf(int entry) const { return CellCentre(entry) + QPoint(dialog->Geometry().cellWidth / 4, 0); }

    // A drag from `from` over the cells to `to`, released there with `modifiers` held.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The press alone only selects or keeps the selection. The first move goes two pixels past
        // the platform's drag distance so the drag really starts before the pointer heads for the
        // target.
        QTest::mousePress(Window(), Qt::LeftButton, {}, from);
        QTest::mouseMove(Window(), from + QPoint(QApplication::startDragDistance() + 2, 0));
        QTest::mouseMove(Window(), to);
        // The modifiers are held on release because they decide the kind of drop: none moves,
        // Shift swaps, Ctrl copies.
        QTest::mouseRelease(Window(), Qt::LeftButton, modifiers, to);
    }

    // What the editor shows after a change of its entries that took the selection from `from`
    // to `to`: the whole picture drawn again and then, where the selection moved, the old and
    // the new current cell drawn again as a click draws them, which near a node leaves that
    // cell's edge over its neighbour's.
    CImage Redrawn(const Selection& from, const Selection& to) const {
        // The expected picture is built the way the editor paints. First the full picture is drawn
        // for the current state. Cells are laid out 16 to a row, so entry 30 is column 14, row 1.
        CImage image = Drawn(State());
        // When the selection is unchanged, no cell is redrawn on its own, so no edge overlap is
        // expected.
        if (from != to) {
            DrawCell(image, State(), dialog->Geometry(), from.Current() % 16, from.Current() / 16, Face());
            DrawCell(image, State(), dialog->Geometry(), to.Current() % 16, to.Current() / 16, Face());
        }
        // The selection frames are drawn last, over the redrawn cells, for the selection as it is
        // after the change.
        DrawSelectionFrames(image, State(), to, dialog->Geometry());
        return image;
    }

    // The document holds `entries` and the selection, the picture shows both, and the step is
    // one undo step named `step` that gives back what was there before.
    void ExpectArranged(const PaletteEntries& entries, const Selection& selection, const QString& step,
                        const PaletteEntries& before, const Selection& selectionBefore) {
        // First the state after the step is checked, then it is undone and checked against
        // `before`, and finally it is redone.
        EXPECT_TRUE(SameEntries(entries, State().Entries()));
        EXPECT_EQ(document->Selected(), selection);
        ExpectSamePicture(Shown(), Redrawn(selectionBefore, selection));
        // Exactly one step is required. This holds only because every caller calls BeginHistory
        // right before acting.
        ASSERT_EQ(document->UndoStack().count(), 1);
        EXPECT_EQ(document->UndoStack().undoText(), step);
        document->UndoStack().undo();
        EXPECT_TRUE(SameEntries(before, State().Entries()));
        EXPECT_EQ(document->Selected(), selectionBefore);
        // After undo the selection has moved back, so the expected picture swaps the roles of the
        // two selections.
        ExpectSamePicture(Shown(), Redrawn(selection, selectionBefore));
        document->UndoStack().redo();
        EXPECT_TRUE(SameEntries(entries, State().Entries()));
    }

    // Only colour and node flag are compared, over all kEntryCount entries. The failure names the
    // first index that differs, which helps in a loop of cases.
    static ::testing::AssertionResult SameEntries(const PaletteEntries& expected, const PaletteEntries& actual) {
        for (int i = 0; i < kEntryCount; ++i) {
            if (expected.ColorOf(i) != actual.ColorOf(i) || expected.m_node[i] != actual.m_node[i]) {
                return ::testing::AssertionFailure() << "entry " << i << " differs";
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Both pointers are created in SetUp and used by the tests to reach the drag state and the
    // preview windows.
    CPreviewActions* previews = nullptr;
    CArrangeActions* arrange = nullptr;
};

TEST_F(ArrangeTest, AltArrowsMoveTheSelectionByAnEntryOrARowWithItsFlags) {
    const struct {
        const char* name;
        int first, last;
        Qt::Key key;
        int step;
    } cases[] = {
        {"a node and its neighbours one right", 29, 31, Qt::Key_Right, 1},
        {"one left", 29, 31, Qt::Key_Left, -1},
        {"a row down", 29, 31, Qt::Key_Down, 16},
        {"a row up", 29, 31, Qt::Key_Up, -16},
        {"the first entry right", 0, 0, Qt::Key_Right, 1},
        {"the last entry left", 255, 255, Qt::Key_Left, -1},
    };
    // Each case reloads the labelled palette and restarts the history, so the step a previous case
    // redid does not leak into the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        document->Replace(PaletteAction::Load, Labelled());
        SelectRange(c.first, c.last);
        document->BeginHistory();
        const PaletteEntries before = State().Entries();
        const Selection selected = document->Selected();

        Key(c.key, Qt::AltModifier);

        // The expected result comes from the model's MoveBy applied to the same selection set. The
        // test therefore checks that the key reaches the model, and that the selection follows the
        // returned permutation.
        const Arranged moved = MoveBy(before, selected.Set(), c.step);
        ExpectArranged(WithRamps(moved.entries), selected.Permuted(moved.permutation), "Move entries", before,
                       selected);
    }
}

// Each case would push a selected entry out of the palette. 0..3 can't go left, 250..255 can't go
// right, 5..20 would go up to −11, and 250..252 would go down to 266. Each must leave the picture,
// the palette and the history as they were.
TEST_F(ArrangeTest, AMoveThatWouldLeaveThePaletteChangesNothing) {
    for (const auto& [first, last, key] : {std::tuple{0, 3, Qt::Key_Left}, std::tuple{250, 255, Qt::Key_Right},
                                           std::tuple{5, 20, Qt::Key_Up}, std::tuple{250, 252, Qt::Key_Down}}) {
        SCOPED_TRACE(first);
        SelectRange(first, last);
        const Snapshot before = Take();
        Key(key, Qt::AltModifier);
        ExpectUnchanged(before);
        // No BeginHistory is needed in this loop, since nothing ever enters the stack after SetUp.
        EXPECT_EQ(document->UndoStack().count(), 0);
    }
}

TEST_F(ArrangeTest, DraggedCellsMoveSwapOrCopyWhereTheyAreDropped) {
    const PaletteEntries before = Labelled();
    // Copying writes colours in place without moving entries. It is paired with the identity
    // permutation so the selection is expected to stay where it was.
    const auto copied = [](const PaletteEntries& entries) { return Arranged{entries, IdentityPermutation()}; };
    const struct {
        const char* name;
        int first, last;
        std::function<QPoint(ArrangeTest&)> to;
        Qt::KeyboardModifiers modifiers;
        std::function<Arranged(const EntrySet&)> arranged;
        PaletteAction action;
    } cases[] = {
        {"one entry into the right half of a later cell: after it", 5, 5, [](ArrangeTest& t) { return t.RightHalf(40); },
         {}, [&](const EntrySet& s) { return MoveBefore(before, s, 41); }, PaletteAction::Move},
        {"a range into the left half of an earlier cell: before it", 29, 31,
         [](ArrangeTest& t) { return t.LeftHalf(2); }, {}, [&](const EntrySet& s) { return MoveBefore(before, s, 2); },
         PaletteAction::Move},
        {"after the last entry", 29, 31, [](ArrangeTest& t) { return t.RightHalf(255); }, {},
         [&](const EntrySet& s) { return MoveBefore(before, s, 256); }, PaletteAction::Move},
        {"Shift: exchanged with as many from the cell on", 29, 31, [](ArrangeTest& t) { return t.LeftHalf(100); },
         Qt::ShiftModifier, [&](const EntrySet& s) { return Swap(before, s, EntryRange(100, 102)); }, PaletteAction::Swap},
        {"Ctrl: colours and flags copied from the cell on", 29, 31, [](ArrangeTest& t) { return t.RightHalf(100); },
         Qt::ControlModifier, [&](const EntrySet& s) { return copied(CopyColours(before, s, 100)); },
         PaletteAction::CopyColours},
        {"Ctrl: copied up to the last entry, the rest left out", 29, 31, [](ArrangeTest& t) { return t.LeftHalf(254); },
         Qt::ControlModifier, [&](const EntrySet& s) { return copied(CopyColours(before, s, 254)); },
         PaletteAction::CopyColours},
    };
    // A drop in the right half of cell 40 means before 41, and the right half of 255 means before
    // 256, one past the end. Shift swaps with as many entries as are selected, starting at the
    // cell itself. Ctrl copies from the cell whichever half is hit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        document->Replace(PaletteAction::Load, before);
        SelectRange(c.first, c.last);
        document->BeginHistory();
        const Selection selected = document->Selected();

        Drag(CellCentre(c.first), c.to(*this), c.modifiers);

        // Once the button is released, the drag no longer reports a drop to draw.
        EXPECT_FALSE(arrange->CellDrag().ShownDrop().has_value()) << "the marker goes with the drag";
        const Arranged arranged = c.arranged(selected.Set());
        ExpectArranged(WithRamps(arranged.entries), selected.Permuted(arranged.permutation), ActionName(c.action),
                       before, selected);
    }
}

// The selection stays while the button is down because a drag may still follow. Releasing on the
// spot without moving then narrows it to the pressed cell, and it is no undo step.
TEST_F(ArrangeTest, PressingInsideASelectionKeepsItForADragAndAClickThereSelectsTheCellAlone) {
    SelectRange(20, 25);
    QTest::mousePress(Window(), Qt::LeftButton, {}, CellCentre(22));
    EXPECT_EQ(document->Selected().Count(), 6) << "kept while the button is down";
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, CellCentre(22));
    EXPECT_EQ(document->Selected(), Selection(22));
    EXPECT_EQ(document->UndoStack().count(), 0);

    // A press outside the selection selects the cell at once, and a drag then moves it alone.
    SelectRange(20, 25);
    // The press at 40 is outside 20..25, so it selects 40 alone at once. The drop before 0 moves
    // it to the front, and the selection follows it to entry 0.
    Drag(CellCentre(40), LeftHalf(0));
    EXPECT_TRUE(SameEntries(WithRamps(MoveBefore(Labelled(), EntryRange(40, 40), 0).entries), State().Entries()));
    EXPECT_EQ(document->Selected(), Selection(0));
}

// Starting at 30 in the selection 29..31, each modifier is checked against the drop the drag would
// make at the pointer.
TEST_F(ArrangeTest, TheMarkerShowsTheDropUnderThePointerAndEscapeCancelsTheDrag) {
    SelectRange(29, 31);
    const Snapshot before = Take();
    QTest::mousePress(Window(), Qt::LeftButton, {}, CellCentre(30));
    EXPECT_FALSE(arrange->CellDrag().ShownDrop().has_value()) << "not before the pointer moved far enough";
    QTest::mouseMove(Window(), RightHalf(70));
    // The right half of cell 70 gives a move to just before 71.
    EXPECT_EQ(arrange->CellDrag().ShownDrop(), (CellDrop{CellDrop::Kind::Move, 71}));
    // A bar between entries 70 and 71, black in the middle, white either side.
    const QImage shown = dialog->grab().toImage();
    // The bar sits on the left edge of cell 71. Checking a single column each side of the black
    // pixel pins it to one pixel wide inside a white border.
    const QRect after = dialog->CellRect(71);
    EXPECT_EQ(shown.pixel(after.left() - 1, after.center().y()), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(after.left() - 2, after.center().y()), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(after.left(), after.center().y()), qRgb(255, 255, 255));
    // Pressing Shift during the drag recomputes the drop without moving the pointer. A swap starts
    // at the cell under the pointer, 70, not after it as a move would.
    QTest::keyPress(Window(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(arrange->CellDrag().ShownDrop(), (CellDrop{CellDrop::Kind::Swap, 70}));
    QTest::mouseMove(Window(), RightHalf(254));
    // Shift is pressed again after the move so the drop is worked out at the new position with
    // Shift held. From 254, three entries would need 254..256, so no drop is offered.
    QTest::keyPress(Window(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(arrange->CellDrag().ShownDrop(), std::nullopt) << "three entries from 254 would run past the last";
    QTest::mouseMove(Window(), CellCentre(28));
    // Swapping 28..30 with 29..31 would overlap, so no drop is offered.
    QTest::keyPress(Window(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(arrange->CellDrag().ShownDrop(), std::nullopt) << "overlapping the selection";
    QTest::keyRelease(Window(), Qt::Key_Shift, Qt::NoModifier);
    QTest::keyPress(Window(), Qt::Key_Control, Qt::ControlModifier);
    // A copy onto 28 is offered even though it overlaps the selection. A copy from 254 is also
    // accepted in the drag test, where the entries that don't fit are left out.
    EXPECT_EQ(arrange->CellDrag().ShownDrop(), (CellDrop{CellDrop::Kind::Copy, 28}));
    QTest::keyRelease(Window(), Qt::Key_Control, Qt::NoModifier);

    // Escape ends the drag while the button is still down. The release that follows must not drop
    // anything, and the dialog must not close on that Escape.
    QTest::keyClick(Window(), Qt::Key_Escape);
    EXPECT_FALSE(arrange->CellDrag().ShownDrop().has_value());
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, CellCentre(28));
    ExpectUnchanged(before);
    EXPECT_EQ(document->Selected().Count(), 3) << "Escape ended the drag, not the selection";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(document->UndoStack().count(), 0);
}

// The queued nullopt dismisses the menu without a choice. The services still record its entries,
// with "-" for separators.
TEST_F(ArrangeTest, TheMenuOffersTheArrangingWithItsKeysAfterTheEditorsEntries) {
    SelectRange(29, 31);
    services.menuChoices.push_back(std::nullopt);
    QTest::mouseClick(Window(), Qt::RightButton, {}, CellCentre(30));
    ASSERT_EQ(services.menus.size(), 1u);
    EXPECT_EQ(services.menus[0].last(3), (QStringList{"-", "Arrange", "Export selection…"}));
    ASSERT_EQ(services.submenus.size(), 1u);
    // The submenu list starts with its own title, followed by its entries with their shortcuts in
    // brackets.
    EXPECT_EQ(services.submenus[0],
              (QStringList{"Arrange", "Move left (Alt+Left)", "Move right (Alt+Right)", "Move up (Alt+Up)",
                           "Move down (Alt+Down)", "-", "Swap with…", "Reverse", "Sort by lightness", "Sort by hue",
                           "Sort by saturation", "Sort by use in image", "-", "Spread", "Merge duplicates",
                           "Gather unused"}));
}

// Each case reloads the palette and restarts the history. The expected result comes from the model
// function the menu entry should call, named through ActionName as the undo text.
TEST_F(ArrangeTest, EachMenuEntryArrangesTheSelectionAsOneStep) {
    const PaletteEntries before = Labelled();
    const auto recoloured = [](const PaletteEntries& entries) { return Arranged{entries, IdentityPermutation()}; };
    const struct {
        const char* entry;
        int first, last;
        std::function<Arranged(const EntrySet&)> arranged;
        PaletteAction action;
    } cases[] = {
        {"Move right", 29, 31, [&](const EntrySet& s) { return MoveBy(before, s, 1); }, PaletteAction::Move},
        {"Move up", 29, 31, [&](const EntrySet& s) { return MoveBy(before, s, -16); }, PaletteAction::Move},
        {"Reverse", 0, 255, [&](const EntrySet& s) { return Reverse(before, s); }, PaletteAction::Reverse},
        {"Reverse", 8, 33, [&](const EntrySet& s) { return Reverse(before, s); }, PaletteAction::Reverse},
        {"Sort by lightness", 0, 255, [&](const EntrySet& s) { return Sort(before, s, SortKey::Lightness); },
         PaletteAction::SortByLightness},
        {"Sort by hue", 40, 90, [&](const EntrySet& s) { return Sort(before, s, SortKey::Hue); },
         PaletteAction::SortByHue},
        {"Sort by saturation", 100, 255, [&](const EntrySet& s) { return Sort(before, s, SortKey::Saturation); },
         PaletteAction::SortBySaturation},
        {"Spread", 100, 140, [&](const EntrySet& s) { return recoloured(Spread(before, s)); }, PaletteAction::Spread},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        document->Replace(PaletteAction::Load, before);
        SelectRange(c.first, c.last);
        document->BeginHistory();
        const Selection selected = document->Selected();

        Choose(QString("Arrange > ") + c.entry);

        const Arranged arranged = c.arranged(selected.Set());
        ExpectArranged(WithRamps(arranged.entries), selected.Permuted(arranged.permutation), ActionName(c.action),
                       before, selected);
    }
}

// Selections of one, two and three entries (20..20, 20..21, 20..22) are tried. Reverse and the
// sorts need at least two, Spread needs three, and the Move entries and Swap with… are always
// enabled.
TEST_F(ArrangeTest, EntriesThatNeedMoreThanOneEntryAreOffOrOnAsTheSelectionGrows) {
    const QStringList many = {"Reverse", "Sort by lightness", "Sort by hue", "Sort by saturation"};
    for (const auto& [last, enabled, spread] : {std::tuple{20, false, false}, std::tuple{21, true, false},
                                                std::tuple{22, true, true}}) {
        SCOPED_TRACE(last);
        SelectRange(20, last);
        // The menu is dismissed without a choice. Its actions stay on the dialog afterwards, so
        // their enabled state can be read.
        services.menuChoices.push_back(std::nullopt);
        QTest::mouseClick(Window(), Qt::RightButton, {}, CellCentre(20));
        const QMenu* menu = nullptr;
        // The Arrange submenu is reached through the dialog's own actions, where the action
        // carrying it is titled "Arrange".
        for (const QAction* action : dialog->actions()) {
            if (action->menu() != nullptr && action->text() == "Arrange") menu = action->menu();
        }
        ASSERT_NE(menu, nullptr);
        for (const QAction* action : menu->actions()) {
            SCOPED_TRACE(action->text().toStdString());
            if (many.contains(action->text())) {
                EXPECT_EQ(action->isEnabled(), enabled);
            } else if (action->text() == "Spread") {
                EXPECT_EQ(action->isEnabled(), spread);
            } else if (action->text().startsWith("Move") || action->text() == "Swap with…") {
                EXPECT_TRUE(action->isEnabled());
            }
        }
    }
}

// The dialog offers the first entry after the selection as the default, 31 + 1 = 32. Its range
// stops at 256 − 3 = 253 so that three entries fit.
TEST_F(ArrangeTest, SwapWithAsksWhereTheOtherEntriesStartAndRefusesAnOverlap) {
    const PaletteEntries before = Labelled();
    SelectRange(29, 31);
    const Selection selected = document->Selected();

    // Each queued number is the answer to the next number request; nullopt cancels it.
    services.numbers.push_back(std::nullopt);
    Choose("Arrange > Swap with…");
    ASSERT_EQ(services.numberRequests.size(), 1u);
    const auto& asked = services.numberRequests[0];
    EXPECT_EQ(asked.title, "Swap with");
    EXPECT_EQ(asked.label, "Swap the 3 selected entries with the 3 entries from:");
    EXPECT_EQ(asked.value, 32);
    EXPECT_EQ(asked.minimum, 0);
    EXPECT_EQ(asked.maximum, 253);
    EXPECT_EQ(document->UndoStack().count(), 0) << "cancelled";

    // Starting at 30 would swap 29..31 with 30..32, which overlap, so the step is refused with a
    // beep and no undo step.
    services.numbers.push_back(30);
    Choose("Arrange > Swap with…");
    EXPECT_EQ(services.beeps, 1);
    EXPECT_EQ(document->UndoStack().count(), 0) << "overlapping";

    services.numbers.push_back(0);
    Choose("Arrange > Swap with…");
    const Arranged swapped = Swap(before, selected.Set(), EntryRange(0, 2));
    ExpectArranged(WithRamps(swapped.entries), selected.Permuted(swapped.permutation), "Swap entries", before,
                   selected);

    // With one entry selected the label switches to the singular form. Because 255 has no entry
    // after it, the default falls back to 0.
    Click(CellCentre(255));
    services.numbers.push_back(std::nullopt);
    Choose("Arrange > Swap with…");
    EXPECT_EQ(services.numberRequests.back().label, "Swap entry 255 with entry:");
    EXPECT_EQ(services.numberRequests.back().value, 0) << "no entry after the last";
}

// Three entries are selected, so Ctrl+C copies them as a hex list rather than a single colour. The
// expected text is what WriteHexColours makes of the same three colours.
TEST_F(ArrangeTest, CtrlCCopiesSeveralSelectedColoursAsAHexListAndCtrlVWritesAListFromTheCurrentEntry) {
    SelectRange(8, 10);
    Key(Qt::Key_C, Qt::ControlModifier);
    MemoryStream expected;
    const std::vector<ColorRef> three = {State().ColorOf(8), State().ColorOf(9), State().ColorOf(10)};
    WriteHexColours(expected, three);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              std::string(expected.Bytes().begin(), expected.Bytes().end()));

    const struct {
        const char* name;
        int current;
        const char* text;
        std::vector<ColorRef> colours;
    } cases[] = {
        {"three over a node and the ramp after it", 30, "ff0000\n00ff00\n0000ff\n",
         {MakeColorRef(255, 0, 0), MakeColorRef(0, 255, 0), MakeColorRef(0, 0, 255)}},
        {"past the last entry", 254, "; list\n#102030\n405060\n708090\n",
         {MakeColorRef(0x10, 0x20, 0x30), MakeColorRef(0x40, 0x50, 0x60), MakeColorRef(0x70, 0x80, 0x90)}},
    };
    // Ctrl+V writes the list from the current entry onward. The first case overwrites node 30 and
    // the ramp entries after it. The second starts at 254, where only two entries remain, and its
    // text includes a comment line and a '#' prefix that the paste must accept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        document->Replace(PaletteAction::Load, Labelled());
        Click(CellCentre(c.current));
        document->BeginHistory();
        QGuiApplication::clipboard()->setText(c.text);
        Key(Qt::Key_V, Qt::ControlModifier);
        // The expected palette is PasteColours on the labelled palette, with the ramps recomputed
        // afterwards as the editor does.
        EXPECT_TRUE(SameEntries(WithRamps(PasteColours(Labelled(), c.current, c.colours)), State().Entries()));
        EXPECT_EQ(document->UndoStack().undoText(), "Paste colours");
        EXPECT_EQ(document->UndoStack().count(), 1);
        EXPECT_EQ(services.beeps, 0);
    }
}

// The selection 16..31 plus the Ctrl-clicked 40 gives 17 colours, collected in that order to
// compare with the file.
TEST_F(ArrangeTest, ExportSelectionWritesOnlyTheSelectedColoursInTheChosenKind) {
    const TempFolder folder("zendrix-export-selection");
    SelectRange(16, 31);
    CtrlClick(40);
    std::vector<ColorRef> colours;
    for (int i = 16; i <= 31; ++i) colours.push_back(State().ColorOf(i));
    colours.push_back(State().ColorOf(40));
    for (const FileKind kind : kColourListKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Each kind writes its own file, named by the kind's number. The file stem is also the
        // name passed to SaveColourList for the expected bytes.
        const auto path = folder / ("row" + std::to_string(static_cast<int>(kind)));
        services.exportSelectionTargets.push_back(ExportTarget{path, kind});
        Choose("Export selection…");
        MemoryStream expected;
        SaveColourList(expected, kind, colours, path.stem().string());
        EXPECT_EQ(testing_support::FileContents(path), std::string(expected.Bytes().begin(), expected.Bytes().end()));
    }
    // Exporting writes the file but leaves the palette's saved state alone.
    EXPECT_FALSE(document->HasUnsavedChanges()) << "nothing changed";

    // The folder "missing" does not exist, so opening the file fails. That failure must surface as
    // a warning text instead of a write.
    services.exportSelectionTargets.push_back(ExportTarget{folder / "missing" / "x.hex", FileKind::Hex});
    Choose("Export selection…");
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_EQ(services.warnings[0].text, "Unable to open file for writing");
}

// A palette without nodes, so that no ramp recolours an entry that moved, with entries 22 and 27
// the colour of entry 20; and an image that uses entries 16 to 35 a different number of times
// each, 30 and 31 not at all.
PaletteEntries Plain() {
    // The duplicates copy entry 20's colour channel by channel, so 20, 22 and 27 compare equal
    // while every other entry stays distinct.
    PaletteEntries entries = DistinctEntries(1);
    for (const std::size_t duplicate : {22u, 27u}) {
        entries.m_red[duplicate] = entries.m_red[20];
        entries.m_green[duplicate] = entries.m_green[20];
        entries.m_blue[duplicate] = entries.m_blue[20];
    }
    return entries;
}

QImage Art() {
    // Every pixel's index is 16 plus (x² + y) mod 20, so it falls in 16..35. For example, x = 3, y
    // = 2 gives 16 + 11 = 27. Results of 30 or 31 become 17, which leaves 18 entries used, the
    // count the tests read from the status bar.
    return MakeIndexed(24, 20, 40, [](int x, int y) {
        const int index = 16 + (x * x + y) % 20;
        return index == 30 || index == 31 ? 17 : index;
    });
}

// The editor with a preview of Art() open, on Plain().
class KeepLookTest : public ArrangeTest {
public:
    // The preview must be exposed before the tests act. The dialog is then made active again so
    // the key presses in the tests go to the editor, not the preview. BeginHistory comes last so
    // the Plain load is no undo step.
    void SetUp() override {
        ArrangeTest::SetUp();
        document->Replace(PaletteAction::Load, Plain());
        document->MarkSaved();
        const auto path = folder / "art.png";
        QFile file(QString::fromStdString(path.string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Encoded(Art(), "png"));
        file.close();
        // OpenPreview returns null when it could not open the image, and the assertion stops the
        // test before anything uses the pointer.
        preview = previews->OpenPreview(path);
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        document->BeginHistory();
    }

    // The colour each pixel of the preview's image shows through the palette.
    std::vector<ColorRef> Look() const {
        std::vector<ColorRef> look;
        for (const std::uint8_t index : preview->Image().indexed.indices) look.push_back(State().ColorOf(index));
        return look;
    }
    std::vector<std::uint8_t> Indices() const { return preview->Image().indexed.indices; }
    // The status bar label ending in "entries used" is searched for. An empty string is returned
    // when no such label exists.
    QString UsedText() const {
        for (const QLabel* label : preview->statusBar()->findChildren<QLabel*>()) {
            if (label->text().endsWith("entries used")) return label->text();
        }
        return {};
    }

    // This member is built when the fixture is constructed, before SetUp writes art.png into it.
    TempFolder folder{"zendrix-keep-look"};
    CPreviewWindow* preview = nullptr;
};

TEST_F(KeepLookTest, ThePreviewOffersTheLookToggleOnAndMatchingInItsImageMenu) {
    // The look is kept by default.
    EXPECT_TRUE(preview->KeepsLook());
    QStringList texts;
    // The first menu of the preview's menu bar is listed. " [x]" marks an entry that can be
    // checked, whatever its current state.
    for (const QAction* action : preview->menuBar()->actions().front()->menu()->actions()) {
        texts << (action->isSeparator() ? QString("-") : action->text() + (action->isCheckable() ? " [x]" : ""));
    }
    EXPECT_EQ(texts, (QStringList{"Take palette from image", "Match art to palette", "Keep the art's look [x]",
                                  "Save image with palette…", "-", "Close"}));
}

// For each way of moving entries, the pixels must change index yet show the same colours. Undo
// must restore both the palette and the indices, and redo must give the look again.
TEST_F(KeepLookTest, EveryArrangingThatMovesEntriesTakesThePixelsAlongAndUndoGivesBothBack) {
    const struct {
        const char* name;
        int first, last;
        std::function<void(KeepLookTest&)> act;
    } cases[] = {
        {"Alt+Right", 18, 21, [](KeepLookTest& t) { t.Key(Qt::Key_Right, Qt::AltModifier); }},
        {"Alt+Down", 16, 35, [](KeepLookTest& t) { t.Key(Qt::Key_Down, Qt::AltModifier); }},
        {"a drag", 17, 19, [](KeepLookTest& t) { t.Drag(t.CellCentre(18), t.LeftHalf(100)); }},
        {"a Shift drop", 17, 19,
         [](KeepLookTest& t) { t.Drag(t.CellCentre(18), t.LeftHalf(33), Qt::ShiftModifier); }},
        {"Swap with…", 16, 19,
         [](KeepLookTest& t) {
             t.services.numbers.push_back(0);
             t.Choose("Arrange > Swap with…");
         }},
        {"Reverse", 0, 255, [](KeepLookTest& t) { t.Choose("Arrange > Reverse"); }},
        {"Sort by lightness", 10, 40, [](KeepLookTest& t) { t.Choose("Arrange > Sort by lightness"); }},
        {"Sort by hue", 16, 35, [](KeepLookTest& t) { t.Choose("Arrange > Sort by hue"); }},
        {"Sort by saturation", 0, 255, [](KeepLookTest& t) { t.Choose("Arrange > Sort by saturation"); }},
        {"Sort by use in image", 16, 35, [](KeepLookTest& t) { t.Choose("Arrange > Sort by use in image"); }},
        {"Gather unused", 16, 35, [](KeepLookTest& t) { t.Choose("Arrange > Gather unused"); }},
        {"Merge duplicates", 16, 35, [](KeepLookTest& t) { t.Choose("Arrange > Merge duplicates"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        document->Replace(PaletteAction::Load, Plain());
        SelectRange(c.first, c.last);
        document->BeginHistory();
        // The used count is read before each case to confirm the art still uses its original 18
        // entries after the previous case's final undo.
        EXPECT_EQ(UsedText(), "18 of 256 entries used");
        const PaletteEntries entriesBefore = State().Entries();
        const std::vector<std::uint8_t> indicesBefore = Indices();
        const std::vector<ColorRef> look = Look();

        c.act(*this);

        ASSERT_EQ(document->UndoStack().count(), 1);
        EXPECT_NE(Indices(), indicesBefore) << "the pixels moved with their entries";
        EXPECT_EQ(Look(), look) << "every pixel shows the colour it showed";
        ExpectPreviewShows(*preview, State().Entries());

        document->UndoStack().undo();
        EXPECT_TRUE(SameEntries(entriesBefore, State().Entries()));
        EXPECT_EQ(Indices(), indicesBefore);
        ExpectPreviewShows(*preview, State().Entries());

        document->UndoStack().redo();
        EXPECT_EQ(Look(), look);
        document->UndoStack().undo();
        EXPECT_EQ(Indices(), indicesBefore);
        // No case may beep, since the image that Sort by use, Gather and Merge need is open.
        EXPECT_EQ(services.beeps, 0);
    }
}

// With the toggle off, a move leaves the indices alone, so the art takes on the moved colours.
TEST_F(KeepLookTest, WithTheToggleOffTheIndicesStayAndTheArtRecolours) {
    preview->SetKeepLook(false);
    SelectRange(18, 21);
    const std::vector<std::uint8_t> indices = Indices();
    const std::vector<ColorRef> look = Look();
    Key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(Indices(), indices);
    EXPECT_NE(Look(), look);
    ExpectPreviewShows(*preview, State().Entries());

    // A step taken with the toggle on is undone in full when it is off, and the other way round.
    document->UndoStack().undo();
    preview->SetKeepLook(true);
    SelectRange(18, 21);
    Key(Qt::Key_Right, Qt::AltModifier);
    preview->SetKeepLook(false);
    document->UndoStack().undo();
    EXPECT_EQ(Indices(), indices);
    EXPECT_EQ(Look(), look);
}

TEST_F(KeepLookTest, AStepUndoneAndReplacedByAnotherIsForgottenByTheImage) {
    SelectRange(18, 21);
    const std::vector<std::uint8_t> indices = Indices();
    Key(Qt::Key_Right, Qt::AltModifier);
    // Making a new step after an undo drops the undone Right from the redo history.
    document->UndoStack().undo();
    Key(Qt::Key_Left, Qt::AltModifier);
    // The look is taken after the Left step, so a redo that wrongly replayed Right would show up
    // as a change.
    const std::vector<ColorRef> look = Look();
    document->UndoStack().redo();
    EXPECT_EQ(Look(), look) << "nothing to redo";
    document->UndoStack().undo();
    EXPECT_EQ(Indices(), indices);
}

// Two steps in a row are undone and redone one at a time, the art's with the palette's.
TEST_F(KeepLookTest, TwoStepsAreUndoneAndRedoneOneAtATime) {
    const std::vector<std::uint8_t> start = Indices();
    const PaletteEntries startEntries = State().Entries();
    SelectRange(18, 21);
    Key(Qt::Key_Right, Qt::AltModifier);
    const std::vector<std::uint8_t> afterFirst = Indices();
    const PaletteEntries firstEntries = State().Entries();
    SelectRange(16, 35);
    Choose("Arrange > Reverse");
    const std::vector<std::uint8_t> afterSecond = Indices();
    const PaletteEntries secondEntries = State().Entries();
    ASSERT_NE(afterFirst, start);
    ASSERT_NE(afterSecond, afterFirst);
    const struct {
        const char* name;
        bool undo;
        // The references bind to the locals above, which outlive the loop.
        const std::vector<std::uint8_t>& indices;
        const PaletteEntries& entries;
    } walk[] = {
        {"first undo", true, afterFirst, firstEntries},
        {"second undo", true, start, startEntries},
        {"first redo", false, afterFirst, firstEntries},
        {"second redo", false, afterSecond, secondEntries},
    };
    for (const auto& w : walk) {
        SCOPED_TRACE(w.name);
        if (w.undo) {
            document->UndoStack().undo();
        } else {
            document->UndoStack().redo();
        }
        EXPECT_TRUE(SameEntries(w.entries, State().Entries()));
        EXPECT_EQ(Indices(), w.indices);
        ExpectPreviewShows(*preview, State().Entries());
    }
}

// At a reduced depth an arrangement moves colours the depth does not hold without snapping
// them, and the art keeps its look; undo and redo give both back.
TEST_F(KeepLookTest, AnArrangementAtAReducedDepthMovesColoursAsTheyAre) {
    // SnapPalette is applied to a copy only. The assertion proves Plain holds colours that 15 bits
    // can't represent, which the test needs for its point to hold.
    document->SetDepth(ColourDepth::Bits15);
    CPalette snapped = State();
    SnapPalette(snapped, ColourDepth::Bits15);
    ASSERT_NE(snapped.Entries(), State().Entries()) << "the colours must be ones 15 bits do not hold";
    const PaletteEntries before = State().Entries();
    const std::vector<ColorRef> look = Look();
    const std::vector<std::uint8_t> indices = Indices();
    SelectRange(16, 35);
    Choose("Arrange > Reverse");
    // Reversing 16..35 maps entry i to 16 + 35 − i = 51 − i. For example, entry 16 now holds what
    // 35 held.
    for (int i = 16; i <= 35; ++i) EXPECT_EQ(State().ColorOf(i), before.ColorOf(51 - i)) << " When i=" << i;
    EXPECT_EQ(Look(), look);
    document->UndoStack().undo();
    EXPECT_TRUE(SameEntries(before, State().Entries()));
    EXPECT_EQ(Indices(), indices);
    document->UndoStack().redo();
    EXPECT_EQ(Look(), look);
}

// After reversing 16..35, each saved pixel must hold 51 minus its old index, and the saved colour
// table must give that pixel the colour it had in Plain.
TEST_F(KeepLookTest, SavingTheImageWritesTheIndicesThatMovedWithTheirEntries) {
    SelectRange(16, 35);
    Choose("Arrange > Reverse");
    const auto out = folder / "out.png";
    services.imagePaths.push_back(out);
    preview->SaveImageWithPalette();
    const QImage saved(QString::fromStdString(out.string()));
    ASSERT_EQ(saved.format(), QImage::Format_Indexed8);
    const QImage art = Art();
    for (int y = 0; y < art.height(); ++y) {
        for (int x = 0; x < art.width(); ++x) {
            // For example, a pixel of index 27 is saved as 24, whose table colour is Plain's entry
            // 27.
            ASSERT_EQ(saved.pixelIndex(x, y), 51 - art.pixelIndex(x, y)) << x << ", " << y;
            ASSERT_EQ(ToColorRef(saved.color(saved.pixelIndex(x, y))), Plain().ColorOf(art.pixelIndex(x, y)));
        }
    }
}

// Merging moves pixels that use 22 and 27 onto 20, the first entry of the same colour. That leaves
// 18 − 2 = 16 entries used.
TEST_F(KeepLookTest, MergingGivesTheFreedEntriesPixelsToTheFirstOfTheirColour) {
    SelectRange(16, 35);
    Choose("Arrange > Merge duplicates");
    const QImage art = Art();
    for (int y = 0; y < art.height(); ++y) {
        for (int x = 0; x < art.width(); ++x) {
            const int was = art.pixelIndex(x, y);
            ASSERT_EQ(preview->Image().indexed.At(x, y), was == 22 || was == 27 ? 20 : was) << x << ", " << y;
        }
    }
    EXPECT_EQ(UsedText(), "16 of 256 entries used") << "16 to 35 but for 22, 27, 30 and 31";
    EXPECT_EQ(document->UndoStack().undoText(), "Merge duplicates");
    // The merge made an undo step, yet the palette's saved state stays clean.
    EXPECT_FALSE(document->HasUnsavedChanges()) << "no entry changed";
}

TEST_F(KeepLookTest, WhatNeedsAnImageBeepsWithoutOne) {
    // Deleting the preview leaves the editor with no image for the three image-based entries.
    delete preview;
    SelectRange(16, 35);
    for (const char* entry : {"Arrange > Sort by use in image", "Arrange > Gather unused", "Arrange > Merge duplicates"}) {
        SCOPED_TRACE(entry);
        const int beeps = services.beeps;
        Choose(entry);
        EXPECT_EQ(services.beeps, beeps + 1);
        EXPECT_EQ(document->UndoStack().count(), 0);
    }
}

// A palette that holds the art's own colours, index i's at entry 100 + i.
PaletteEntries HoldingArtColours() {
    // The art's colour table is copied into Plain, index i at entry 100 + i. Each art colour then
    // has an exact match in the palette.
    PaletteEntries entries = Plain();
    const QImage art = Art();
    for (int i = 0; i < art.colorCount(); ++i) {
        const QRgb c = art.color(i);
        const auto e = static_cast<std::size_t>(100 + i);
        entries.m_red[e] = static_cast<std::uint8_t>(qRed(c));
        entries.m_green[e] = static_cast<std::uint8_t>(qGreen(c));
        entries.m_blue[e] = static_cast<std::uint8_t>(qBlue(c));
    }
    return entries;
}

// The menu action at index 1 is "Match art to palette", as the menu test lists. With one entry
// selected, every pixel must land on its exact colour at 100 + i. With 120..125 selected, only art
// indices 20..25 have an exact match there, and every other pixel must still land somewhere in
// 120..125.
TEST_F(KeepLookTest, MatchingTheArtGivesEachPixelTheEntryNearestToItsOwnColourInOneStep) {
    const struct {
        const char* name;
        int first, last;
        // The entry a pixel of index i takes.
        std::function<int(int)> entry;
    } cases[] = {
        {"one entry selected: among all", 5, 5, [](int i) { return 100 + i; }},
        {"several selected: only among them", 120, 125, [](int i) { return i >= 20 && i <= 25 ? 100 + i : -1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        document->Replace(PaletteAction::Load, HoldingArtColours());
        SelectRange(c.first, c.last);
        document->BeginHistory();
        const std::vector<std::uint8_t> before = Indices();
        // Matching also changes the image's colour table, so undo is checked to restore the table
        // as well as the indices.
        const std::vector<Rgba> tableBefore = preview->Image().indexed.table;

        preview->findChild<QMenuBar*>()->actions().front()->menu()->actions()[1]->trigger();

        const QImage art = Art();
        for (int y = 0; y < art.height(); ++y) {
            for (int x = 0; x < art.width(); ++x) {
                const int index = preview->Image().indexed.At(x, y);
                const int expected = c.entry(art.pixelIndex(x, y));
                if (expected >= 0) {
                    ASSERT_EQ(index, expected) << x << ", " << y;
                } else {
                    ASSERT_TRUE(index >= 120 && index <= 125) << x << ", " << y;
                }
            }
        }
        ExpectPreviewShows(*preview, State().Entries());
        ASSERT_EQ(document->UndoStack().count(), 1);
        EXPECT_EQ(document->UndoStack().undoText(), "Match art to palette");
        // Matching changes the art, not the palette, so the palette still equals what was loaded.
        EXPECT_TRUE(SameEntries(HoldingArtColours(), State().Entries())) << "the palette did not change";
        document->UndoStack().undo();
        EXPECT_EQ(Indices(), before);
        EXPECT_EQ(preview->Image().indexed.table, tableBefore);
        ExpectPreviewShows(*preview, State().Entries());
        document->UndoStack().redo();
        EXPECT_NE(Indices(), before);
        document->UndoStack().undo();
    }

    // Matched already: nothing changes, and no step is made.
    document->Replace(PaletteAction::Load, HoldingArtColours());
    // A single selected entry makes the match search the whole palette. The first match runs
    // before BeginHistory, so only the second, which finds nothing to change, could add a step.
    Click(CellCentre(0));
    preview->findChild<QMenuBar*>()->actions().front()->menu()->actions()[1]->trigger();
    document->BeginHistory();
    preview->findChild<QMenuBar*>()->actions().front()->menu()->actions()[1]->trigger();
    EXPECT_EQ(document->UndoStack().count(), 0);
}

}  // namespace
}  // namespace zendrix
