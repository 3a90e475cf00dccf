// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QClipboard>
#include <functional>

#include "tests/ui/dialog_fixture.h"

namespace zendrix {
namespace {

using Range = Selection::Range;

// Adds helpers that send Shift and Ctrl clicks on a cell centre, and keys with modifiers, to the
// dialog's window.
class SelectionTest : public DialogFixture {
public:
    void ShiftClick(int entry) { QTest::mouseClick(Window(), Qt::LeftButton, Qt::ShiftModifier, CellCentre(entry)); }
    void CtrlClick(int entry) { QTest::mouseClick(Window(), Qt::LeftButton, Qt::ControlModifier, CellCentre(entry)); }
    // The key arrives as an int, so both Qt::Key values and plain codes can be passed, and it is
    // cast back for QTest.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Window(), static_cast<Qt::Key>(key), modifiers);
    }

    // The document holds the selection, the fields show the current entry as a click on it
    // shows it, and the picture and the marks below it show the selection.
    void ExpectSelection(int current, const std::vector<Range>& ranges) const {
        const Selection& selected = document->Selected();
        EXPECT_EQ(selected.Current(), current);
        EXPECT_EQ(State().m_selected, current);
        EXPECT_EQ(selected.Ranges(), ranges);
        // current serves as the index into the entry arrays, so it must be one of the 256 entries,
        // 0 to 255.
        const auto i = static_cast<std::size_t>(current);
        EXPECT_EQ(Fields(), (std::array<QString, 4>{QString::number(State().m_red[i]), QString::number(State().m_green[i]),
                                                    QString::number(State().m_blue[i]), QString::number(current)}));
        // The previous cell is the current entry's column and row in a grid 16 cells wide: entry
        // 36 gives {4, 2}.
        EXPECT_EQ(dialog->PreviousCell(), (CellPos{current % 16, current / 16}));
        ExpectSamePicture(Shown(), Drawn(State(), selected));
        ExpectSamePicture(ShownMarks(), Marks(selected));
    }
};

// Each case reopens the dialog, acts, and checks the current entry and the sorted, inclusive
// ranges. Up and Down move by 16: Shift+Down from 20 spans {20, 36}. Ctrl+click inside a range
// splits it: 21 taken from {20, 22} leaves {20, 20} and {22, 22}. The anchor stays at the last
// plain or Ctrl click, so Shift+click 18 after 20..23 gives {18, 20}.
TEST_F(SelectionTest, ClicksAndKeysSelectAsTheirGesturesSay) {
    using T = SelectionTest;
    const struct {
        const char* name;
        std::function<void(T&)> act;
        int current;
        std::vector<Range> ranges;
    } cases[] = {
        {"Shift+click below", [](T& t) { t.Click(t.CellCentre(20)), t.ShiftClick(23); }, 23, {{20, 23}}},
        {"Shift+click above", [](T& t) { t.Click(t.CellCentre(20)), t.ShiftClick(3); }, 3, {{3, 20}}},
        {"Shift+click again from the same anchor",
         [](T& t) { t.Click(t.CellCentre(20)), t.ShiftClick(23), t.ShiftClick(18); }, 18, {{18, 20}}},
        {"Ctrl+click adds", [](T& t) { t.Click(t.CellCentre(20)), t.CtrlClick(40); }, 40, {{20, 20}, {40, 40}}},
        {"Ctrl+click takes away", [](T& t) { t.Click(t.CellCentre(20)), t.ShiftClick(22), t.CtrlClick(21); }, 22,
         {{20, 20}, {22, 22}}},
        {"Ctrl+click on the only entry keeps it", [](T& t) { t.Click(t.CellCentre(20)), t.CtrlClick(20); }, 20,
         {{20, 20}}},
        {"Shift+click after Ctrl+click", [](T& t) { t.Click(t.CellCentre(20)), t.CtrlClick(40), t.ShiftClick(42); },
         42, {{40, 42}}},
        {"Shift+Right twice", [](T& t) { t.Click(t.CellCentre(20)), t.Key(Qt::Key_Right, Qt::ShiftModifier),
                                          t.Key(Qt::Key_Right, Qt::ShiftModifier); }, 22, {{20, 22}}},
        {"Shift+Left", [](T& t) { t.Click(t.CellCentre(20)), t.Key(Qt::Key_Left, Qt::ShiftModifier); }, 19,
         {{19, 20}}},
        {"Shift+Down", [](T& t) { t.Click(t.CellCentre(20)), t.Key(Qt::Key_Down, Qt::ShiftModifier); }, 36,
         {{20, 36}}},
        {"Shift+Up past the top edge", [](T& t) { t.Click(t.CellCentre(5)), t.Key(Qt::Key_Up, Qt::ShiftModifier); },
         5, {{5, 5}}},
        {"Shift+Home", [](T& t) { t.Click(t.CellCentre(20)), t.Key(Qt::Key_Home, Qt::ShiftModifier); }, 0,
         {{0, 20}}},
        {"Shift+End", [](T& t) { t.Click(t.CellCentre(20)), t.Key(Qt::Key_End, Qt::ShiftModifier); }, 255,
         {{20, 255}}},
        {"Ctrl+A", [](T& t) { t.Click(t.CellCentre(20)), t.Key(Qt::Key_A, Qt::ControlModifier); }, 20, {{0, 255}}},
        {"a plain click after a range", [](T& t) { t.Click(t.CellCentre(20)), t.ShiftClick(25), t.Click(t.CellCentre(22)); },
         22, {{22, 22}}},
        {"a plain arrow after a range", [](T& t) { t.Click(t.CellCentre(20)), t.ShiftClick(25), t.Key(Qt::Key_Right); },
         26, {{26, 26}}},
        {"a plain arrow onto the current entry's own place after a range",
         [](T& t) { t.Click(t.CellCentre(20)), t.ShiftClick(25), t.Key(Qt::Key_End), t.Key(Qt::Key_Home),
                    t.ShiftClick(3), t.Key(Qt::Key_Home); },
         0, {{0, 0}}},
        {"a plain arrow past the edge keeps the range",
         [](T& t) { t.Click(t.CellCentre(250)), t.ShiftClick(255), t.Key(Qt::Key_Right); }, 255, {{250, 255}}},
        {"Escape keeps only the current entry",
         [](T& t) { t.Click(t.CellCentre(20)), t.ShiftClick(25), t.CtrlClick(100), t.Key(Qt::Key_Escape); }, 100,
         {{100, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(96);
        c.act(*this);
        ExpectSelection(c.current, c.ranges);
        EXPECT_TRUE(dialog->isVisible());
        // Changing the selection must push no command onto the undo stack.
        EXPECT_EQ(document->UndoStack().count(), 0) << "selecting is no undo step";
    }
}

// With one entry selected the picture is the picture it always was, whatever happened before:
// a range selected and given up leaves the same pixels as plain clicks, node rings included.
TEST_F(SelectionTest, OneEntrySelectedShowsNoMarkAndThePictureOfPlainClicks) {
    // Both runs start from this state, so their pictures can be compared: a fresh dialog with
    // control 1059 clicked on entry 1 and entry 0 selected afterwards.
    const auto withNode = [&] {
        Open(96);
        Click(CellCentre(1));
        ClickControl(1059);
        Click(CellCentre(0));
    };
    withNode();
    ShiftClick(3);
    CtrlClick(18);
    Key(Qt::Key_Escape);
    const QImage afterRange = Shown();
    ExpectSamePicture(ShownMarks(), Marks(document->Selected()));
    // These are the marks for one selected entry; comparing them with the marks after entry 18
    // alone is selected shows that which single entry is selected makes no difference.
    const CImage background = Marks(Selection(3));

    withNode();
    Click(CellCentre(18));
    // Shift and Ctrl clicks ending in Escape leave entry 18 alone, and the picture must be the
    // same, pixel for pixel, as after a plain click on 18.
    ExpectSamePicture(afterRange, Shown());
    ExpectSamePicture(ShownMarks(), background);
}

TEST_F(SelectionTest, EscapeClosesOnlyOnceOneEntryIsSelected) {
    Click(CellCentre(20));
    ClickControl(1059);
    ShiftClick(30);
    // This Escape only shrinks the range to the current entry 30; only the next Escape, with one
    // entry left, goes on to the close question.
    Key(Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(services.closeQuestions, 0) << "reducing the selection asks nothing";
    EXPECT_EQ(document->Selected(), Selection(30));

    services.closeAnswers.push_back(SaveAnswer::Discard);
    Key(Qt::Key_Escape);
    EXPECT_EQ(services.closeQuestions, 1);
    EXPECT_FALSE(dialog->isVisible());
    // Discard lets the dialog close, and closing by Escape rejects it.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

// The entry fields keep their own meaning of the new keys.
TEST_F(SelectionTest, InEditBoxesShiftMovesAndCtrlAKeepTheirEditingMeaning) {
    Click(CellCentre(40));
    const Selection before = document->Selected();
    // The click puts the focus in edit 1049, which shows the entry number "40", so the keys that
    // follow edit its text and do not select entries.
    Click(Edit(1049)->geometry().center());
    ASSERT_EQ(QApplication::focusWidget(), Edit(1049));
    Key(Qt::Key_End);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(Edit(1049)->selectedText(), "0");
    Key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(Edit(1049)->selectedText(), "40");
    Key(Qt::Key_Right);
    ASSERT_EQ(Edit(1049)->selectedText(), "");
    // Right first clears the text selection, so Ctrl+A has to select the whole "40" again by
    // itself.
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Edit(1049)->selectedText(), "40");
    EXPECT_EQ(document->Selected(), before);
}

TEST_F(SelectionTest, ARightClickInsideTheSelectionKeepsItAndOutsideSelectsTheCell) {
    Click(CellCentre(20));
    ShiftClick(23);
    services.menuChoices.push_back(std::nullopt);
    // The queued nullopt dismisses the menu; right-clicking 21 inside 20..23 must leave both the
    // range and the current entry 23.
    QTest::mouseClick(Window(), Qt::RightButton, {}, CellCentre(21));
    ExpectSelection(23, {{20, 23}});

    services.menuChoices.push_back(std::nullopt);
    QTest::mouseClick(Window(), Qt::RightButton, {}, CellCentre(50));
    ExpectSelection(50, {{50, 50}});
    // Each right click showed exactly one menu.
    EXPECT_EQ(services.menus.size(), 2u);
}

// Undo and redo change the entries back and forth; the selection stays as the user left it,
// and the fields show its current entry.
TEST_F(SelectionTest, UndoAcrossSelectionChangesKeepsTheSelectionAndShowsIt) {
    Click(CellCentre(20));
    ShiftClick(23);
    services.colors.push_back(MakeColorRef(200, 100, 0));
    // F2 asks for a colour and applies the queued one to the current entry 23.
    QTest::keyClick(Window(), Qt::Key_F2);
    ASSERT_EQ(State().ColorOf(23), MakeColorRef(200, 100, 0));
    CtrlClick(40);
    // Ctrl+click 40 makes 40 current, then Ctrl+click 23 removes 23, leaving {20, 22} and {40,
    // 40}.
    CtrlClick(23);

    Key(Qt::Key_Z, Qt::ControlModifier);
    // Undo brings back entry 23's grey, but the selection stays as the clicks left it.
    EXPECT_EQ(State().ColorOf(23), MakeColorRef(23, 23, 23));
    ExpectSelection(40, {{20, 22}, {40, 40}});

    QGuiApplication::clipboard()->setText("#0a0b0c");
    Key(Qt::Key_V, Qt::ControlModifier);
    // The paste acts on the current entry 40, not on the whole selection.
    EXPECT_EQ(State().ColorOf(40), MakeColorRef(10, 11, 12)) << "edits act on the current entry";
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Y, Qt::ControlModifier);
    // Undo and redo of the paste must still leave the selection and its current entry as they
    // were.
    ExpectSelection(40, {{20, 22}, {40, 40}});
}

}  // namespace
}  // namespace zendrix
