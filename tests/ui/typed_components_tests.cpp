// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include "tests/ui/dialog_fixture.h"
#include "ui/typed_components.h"

namespace zendrix {
namespace {

// Surrounding spaces and leading zeros are accepted, but "0255" is refused although its value is
// in range, so four digits are too many. Signs, exponents, hex, inner spaces and non-ASCII digits
// are all refused.
TEST(ParseComponent, WholeNumbersFrom0To255Only) {
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"0", 0},         {"255", 255},     {"7", 7},          {"007", 7},        {" 42 ", 42},
        {"", std::nullopt}, {"  ", std::nullopt}, {"256", std::nullopt}, {"-1", std::nullopt}, {"+1", std::nullopt},
        {"1e2", std::nullopt}, {"12a", std::nullopt}, {"0x1F", std::nullopt}, {"1 2", std::nullopt},
        {"0255", std::nullopt}, {"٣", std::nullopt},
    };
    // The text is decoded as UTF-8, so the non-ASCII digit reaches the parser as a single
    // character.
    for (const auto& c : cases) EXPECT_EQ(ParseComponent(QString::fromUtf8(c.text)), c.value) << "\"" << c.text << "\"";
}

class TypedComponentsTest : public DialogFixture {
public:
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Window(), key, modifiers);
    }
    // Replaces the field's text as a user does: into the field, select everything, type.
    void Type(int id, const QString& text) {
        // Clicking into the field must give it focus, or the keys below would go elsewhere.
        Click(Edit(id)->geometry().center());
        ASSERT_EQ(QApplication::focusWidget(), Edit(id));
        // Select all, then Backspace, empties the field, so the typed text replaces whatever was
        // there.
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_Backspace);
        // Each character is sent through toLatin1, so only Latin-1 text can be typed this way.
        for (const QChar c : text) QTest::keyClick(Window(), c.toLatin1());
        ASSERT_EQ(Edit(id)->text(), text);
    }
};

enum class Finish { Enter, Tab, ClickOnThePicture };

// Entry 100 is (100, 100, 100); the text goes into one field, which is then left one way or
// another. A click on the picture (on entry 101) applies the value to entry 100 before it
// selects entry 101.
TEST_F(TypedComponentsTest, EachFieldAppliesAWholeNumberOnEnterTabOrAClickAndRefusesAnythingElse) {
    const struct {
        const char* name;
        const char* text;
        Finish finish;
        std::optional<int> applied;  // nothing: refused with a beep
    } cases[] = {
        {"valid, Enter", "200", Finish::Enter, 200},
        {"valid, Tab", "0", Finish::Tab, 0},
        {"valid, click on the picture", "255", Finish::ClickOnThePicture, 255},
        {"spaces and leading zeros, Enter", " 07", Finish::Enter, 7},
        {"out of range, Enter", "256", Finish::Enter, std::nullopt},
        {"out of range, Tab", "999", Finish::Tab, std::nullopt},
        {"negative, click on the picture", "-5", Finish::ClickOnThePicture, std::nullopt},
        {"empty, Enter", "", Finish::Enter, std::nullopt},
        {"empty, Tab", "", Finish::Tab, std::nullopt},
        {"empty, click on the picture", "", Finish::ClickOnThePicture, std::nullopt},
        {"no number, Enter", "12a", Finish::Enter, std::nullopt},
    };
    // The three component fields in red, green, blue order: f picks which byte of the ColorRef
    // changes, and Fields() lists the components in the same order.
    const int fields[] = {1049, 1050, 1051};
    for (std::size_t f = 0; f < 3; ++f) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(fields[f]) + ", " + c.name);
            // The dialog is reopened for each case, so the state, the undo stack and the selection
            // all start fresh.
            Open(96);
            Click(CellCentre(100));
            const CPalette before = State();
            const int beeps = services.beeps;
            Type(fields[f], QString::fromUtf8(c.text));

            switch (c.finish) {
                case Finish::Enter: Key(Qt::Key_Return); break;
                case Finish::Tab: Key(Qt::Key_Tab); break;
                case Finish::ClickOnThePicture: Click(CellCentre(101)); break;
            }

            CPalette expected = before;
            if (c.applied) {
                ColorRef colour = before.ColorOf(100);
                // Replaces byte f of the colour. For example, f = 1 with 200 clears bits 8 to 15
                // and ORs in 200 << 8, turning (100, 100, 100) into (100, 200, 100).
                colour = (colour & ~(ColorRef{0xFF} << (8 * f))) | (ColorRef(*c.applied) << (8 * f));
                expected.SetSelectedColor(colour);
            }
            // A click on the picture applies the value first, then selects entry 101.
            if (c.finish == Finish::ClickOnThePicture) expected.SelectEntry(101);
            EXPECT_EQ(State(), expected);
            // A valid value adds one undo step, and a refused one adds none.
            EXPECT_EQ(document->UndoStack().count(), c.applied ? 1 : 0);
            // A refused value gives exactly one beep, and a valid one none.
            EXPECT_EQ(services.beeps - beeps, c.applied ? 0 : 1);
            ExpectSamePicture(Shown(), Drawn(expected));
            // The fields show whichever entry is selected afterwards, which is 101 after a click
            // on the picture.
            const int current = expected.m_selected;
            EXPECT_EQ(Fields(), (std::array<QString, 4>{QString::number(expected.m_red[current]),
                                                        QString::number(expected.m_green[current]),
                                                        QString::number(expected.m_blue[current]),
                                                        QString::number(current)}));
            EXPECT_TRUE(dialog->isVisible()) << "Enter in a number field does not press OK";
            EXPECT_EQ(dialog->result(), 0);
            EXPECT_EQ(services.closeQuestions, 0);
            // Enter keeps the focus in the field, while Tab moves it on.
            if (c.finish == Finish::Enter) {
                EXPECT_EQ(QApplication::focusWidget(), Edit(fields[f]));
            }
            if (c.finish == Finish::Tab) {
                EXPECT_NE(QApplication::focusWidget(), Edit(fields[f]));
            }

            // Undo restores the colours but keeps the selection, so the expected state selects
            // whatever the finish left selected.
            if (c.applied) {
                document->UndoStack().undo();
                CPalette undone = before;
                undone.SelectEntry(expected.m_selected);
                EXPECT_EQ(State(), undone) << "one undo step takes it back";
            }
        }
    }
}

TEST_F(TypedComponentsTest, TheSameValueAgainIsNoStep) {
    Click(CellCentre(100));
    // Entry 100 already has green 100, so typing the same value must add no step and give no beep.
    Type(1050, "100");
    Key(Qt::Key_Return);
    EXPECT_EQ(document->UndoStack().count(), 0);
    EXPECT_EQ(services.beeps, 0);
    CPalette unchanged;
    unchanged.SelectEntry(100);
    EXPECT_EQ(State(), unchanged);
}

// As the chooser would: a node's new component recalculates the ramps on both sides.
TEST_F(TypedComponentsTest, ANodesTypedComponentRecalculatesTheRamps) {
    // Add (1059) on entries 0, 128 and 255 makes them nodes.
    for (int entry : {0, 128, 255}) {
        Click(CellCentre(entry));
        ClickControl(1059);
    }
    Click(CellCentre(128));
    // Node 128's red goes to 0. Both ramps beside it are recalculated, so entry 64, between two
    // red-0 nodes, gets red 0.
    Type(1049, "0");
    Key(Qt::Key_Return);

    CPalette expected;
    for (int entry : {0, 128, 255}) expected.m_node[entry] = 1;
    expected.SelectEntry(128);
    expected.SetSelectedColor(MakeColorRef(0, 128, 128));
    EXPECT_EQ(State(), expected);
    EXPECT_EQ(State().m_red[64], 0) << "the ramp from entry 0";
    ExpectSamePicture(Shown(), Drawn(expected));
    // Four steps: the three Adds and the typed value.
    EXPECT_EQ(document->UndoStack().count(), 4);
}

// Enter elsewhere still presses OK, as before.
TEST_F(TypedComponentsTest, EnterOutsideTheNumberFieldsStillClosesWithOk) {
    Type(1049, "12");
    // Clicking into field 1054 leaves the red field, which applies the 12.
    Click(Edit(1054)->geometry().center());
    EXPECT_EQ(State().m_red[0], 12);
    // The queued answer discards the changes when the editor asks about them. Enter outside the
    // number fields presses OK, which asks that question once.
    services.closeAnswers.push_back(SaveAnswer::Discard);
    Key(Qt::Key_Return);
    EXPECT_EQ(services.closeQuestions, 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

}  // namespace
}  // namespace zendrix
