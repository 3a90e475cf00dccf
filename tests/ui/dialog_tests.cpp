// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>

#include "tests/ui/dialog_fixture.h"

namespace zendrix {
namespace {

// White is what a pixel just inside a cell's corner shows while that cell carries the selection
// ring; entry 0 has it at start.
constexpr ColorRef kWhite = 0xFFFFFF;
// The node ring's colour, checked on a cell's outer edge after "Add".
constexpr ColorRef kNodeRed = MakeColorRef(255, 0, 0);

using DialogTest = DialogFixture;

// Image coordinates of a 25-pixel cell's rings and colour square.
int CellLeft(int entry) { return (entry % 16) * 25; }
// These helpers assume 25-pixel cells, which is the cell width at 96 dpi, the resolution this
// fixture opens at; entry 200 gives column 8 × 25 = 200 and row 12 × 25 = 300.
int CellTop(int entry) { return (entry / 16) * 25; }

// The fresh dialog's picture must match a drawing of a default palette made independently of the
// dialog.
TEST_F(DialogTest, StartsWithZeroFieldsAnEmptyEntryFieldAndTheStartPicture) {
    EXPECT_EQ(Fields(), (std::array<QString, 4>{"0", "0", "0", ""}));
    EXPECT_EQ(State(), CPalette());
    EXPECT_TRUE(dialog->Image().IsCreated());
    const QImage shown = Shown();
    EXPECT_EQ(ShownAt(shown, 1, 1), kWhite) << "entry 0 carries the selection ring";
    ExpectSamePicture(shown, Drawn(CPalette()));
}

TEST_F(DialogTest, ClickingEntry200ShowsItsIndexAndComponents) {
    Click(CellCentre(200));

    EXPECT_EQ(Fields(), (std::array<QString, 4>{"200", "200", "200", "200"}));
    EXPECT_EQ(State().m_selected, 200);
    // 200 = 12 × 16 + 8, so the remembered cell is column 8, row 12.
    EXPECT_EQ(dialog->PreviousCell(), (CellPos{8, 12}));
    const QImage shown = Shown();
    EXPECT_EQ(ShownAt(shown, CellLeft(200) + 1, CellTop(200) + 1), kWhite);
    EXPECT_EQ(ShownAt(shown, 1, 1), Face()) << "entry 0 lost its ring";
    CPalette expected;
    expected.SelectEntry(200);
    ExpectSamePicture(shown, Drawn(expected));
}

// Editing the red field and then pressing "Add" (1059) makes the selected entry 0 a node but
// leaves its red at 0 and the typed text in place.
TEST_F(DialogTest, TypedComponentIsNeverReadIntoThePalette) {
    Click(Edit(1049)->geometry().center());
    QTest::keyClick(Window(), Qt::Key_Backspace);
    QTest::keyClick(Window(), Qt::Key_9);
    QTest::keyClick(Window(), Qt::Key_9);
    ASSERT_EQ(Edit(1049)->text(), "99");

    ClickControl(1059);

    EXPECT_EQ(State().m_node[0], 1);
    EXPECT_EQ(State().m_red[0], 0);
    EXPECT_EQ(Edit(1049)->text(), "99");
    const QImage shown = Shown();
    // The red ring covers the cell's outer column from row 0 to row 24, while pixel (2, 2) inside
    // it keeps entry 0's black.
    EXPECT_EQ(ShownAt(shown, 0, 0), kNodeRed);
    EXPECT_EQ(ShownAt(shown, 0, 24), kNodeRed);
    EXPECT_EQ(ShownAt(shown, 2, 2), 0u) << "entry 0 is still black";
    CPalette expected;
    expected.AddNode();
    ExpectSamePicture(shown, Drawn(expected));
}

// Nodes at 0 and 255, as a user makes them: click, "Add", click, "Add".
class NodesDialogTest : public DialogFixture {
protected:
    // Nodes are made through the window, clicking each cell before "Add", so the fixture's state
    // is reached the same way a user would reach it.
    void SetUp() override {
        DialogFixture::SetUp();
        Click(CellCentre(0));
        ClickControl(1059);
        Click(CellCentre(255));
        ClickControl(1059);
        ASSERT_TRUE(State().IsNode(0) && State().IsNode(255));
    }
};

TEST_F(NodesDialogTest, ColouringAnEntryBetweenNodesThenRemoveRestoresItsRampValue) {
    // The scripted chooser answers each request with the next queued colour, and colorRequests
    // counts how many times it was asked.
    services.colors.push_back(MakeColorRef(0, 0, 255));
    DoubleClick(CellCentre(128));

    EXPECT_EQ(services.colorRequests, 1);
    EXPECT_EQ(State().m_selected, 128) << "the first click of the double-click selects";
    EXPECT_EQ(Fields(), (std::array<QString, 4>{"0", "0", "255", "128"}));
    EXPECT_EQ(State().ColorOf(128), MakeColorRef(0, 0, 255));
    EXPECT_EQ(ShownAt(Shown(), CellLeft(128) + 12, CellTop(128) + 12), MakeColorRef(0, 0, 255));
    ExpectSamePicture(Shown(), Drawn(State()));

    // With nodes at 0 and 255, removing entry 128's own colour gives back its ramp value, 128
    // grey, while the fields keep the chosen blue.
    ClickControl(1030);

    EXPECT_EQ(State().ColorOf(128), MakeColorRef(128, 128, 128));
    EXPECT_EQ(Fields(), (std::array<QString, 4>{"0", "0", "255", "128"}));
    EXPECT_EQ(ShownAt(Shown(), CellLeft(128) + 12, CellTop(128) + 12), MakeColorRef(128, 128, 128));
}

// Colouring node 255 red ramps the span from entry 0 to red, so entry 128 becomes (128, 0, 0).
TEST_F(NodesDialogTest, ColouringANodeRampsAndTheNodeButtonsLeaveTheFieldsAlone) {
    services.colors.push_back(MakeColorRef(255, 0, 0));
    DoubleClick(CellCentre(255));

    EXPECT_EQ(Fields(), (std::array<QString, 4>{"255", "0", "0", "255"}));
    EXPECT_EQ(State().ColorOf(128), MakeColorRef(128, 0, 0));
    EXPECT_EQ(ShownAt(Shown(), CellLeft(128) + 12, CellTop(128) + 12), MakeColorRef(128, 0, 0));
    ExpectSamePicture(Shown(), Drawn(State()));

    // 1031 is "Kill Nodes": it clears every node flag but keeps the ramped colours and the fields.
    ClickControl(1031);

    for (int i = 0; i < kEntryCount; ++i) ASSERT_EQ(State().m_node[i], 0) << "entry " << i;
    EXPECT_EQ(State().ColorOf(128), MakeColorRef(128, 0, 0)) << "killing nodes restores no colour";
    EXPECT_EQ(Fields(), (std::array<QString, 4>{"255", "0", "0", "255"}));
    EXPECT_EQ(ShownAt(Shown(), 0, 0), Face()) << "the red ring is gone";
    ExpectSamePicture(Shown(), Drawn(State()));
}

// Entry 17 is selected first, so every double-click that opens the chooser recolours entry 17.
TEST_F(DialogTest, DoubleClickOpensTheChooserOnlyOutsideButtonsAndEditBoxes) {
    Click(CellCentre(17));
    QLabel* labelR = nullptr;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text() == "R") labelR = label;
    }
    ASSERT_NE(labelR, nullptr);
    const QRect load = dialog->Control(1064)->geometry();
    const QRect saveRgb = dialog->Control(1066)->geometry();
    const struct {
        const char* name;
        QPoint point;
        bool opens;
    } cases[] = {
        {"label R", labelR->geometry().center(), true},
        {"inside the Files frame, between buttons", {load.center().x(), (load.bottom() + saveRgb.top()) / 2}, true},
        {"margin left of the picture", {4, 200}, true},
        {"Kill Nodes button", dialog->Control(1031)->geometry().center(), false},
        {"red field", Edit(1049)->geometry().center(), false},
        {"entry field", Edit(1054)->geometry().center(), false},
    };
    // Each case uses a different colour by adding 30 to the base: 10, 20, 30, then 40, 50, 60, and
    // so on, up to 160, 170, 180 for the sixth case, well inside 8 bits.
    std::uint8_t component = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int requests = services.colorRequests;
        const CPalette before = State();
        const ColorRef colour = MakeColorRef(component, component + 10, component + 20);
        // Only the cases expected to open the chooser queue an answer.
        if (c.opens) services.colors.push_back(colour);

        DoubleClick(c.point);

        if (c.opens) {
            EXPECT_EQ(services.colorRequests, requests + 1);
            EXPECT_EQ(State().ColorOf(17), colour);
            EXPECT_EQ(Fields()[0], QString::number(component));
            EXPECT_EQ(Fields()[2], QString::number(component + 20));
            EXPECT_EQ(ShownAt(Shown(), CellLeft(17) + 12, CellTop(17) + 12), colour);
        } else {
            EXPECT_EQ(services.colorRequests, requests);
            EXPECT_EQ(State(), before);
        }
        component = static_cast<std::uint8_t>(component + 30);
    }
}

TEST_F(DialogTest, CancellingTheChooserChangesNothing) {
    Click(CellCentre(17));
    const Snapshot before = Take();
    // An empty answer stands for the user cancelling the chooser.
    services.colors.push_back(std::nullopt);

    DoubleClick(CellCentre(17));

    EXPECT_EQ(services.colorRequests, 1);
    ExpectUnchanged(before);
}

// The points sit just outside the 16 × 16 grid on each side, and on the strip below it.
TEST_F(DialogTest, AClickOutsideEveryCellChangesNothing) {
    Click(CellCentre(17));
    const Snapshot before = Take();
    const struct {
        const char* name;
        QPoint point;
    } cases[] = {
        {"top-left margin", {5, 5}},
        {"just left of the grid", {9, 10}},
        {"just right of the grid", {410, 10}},
        {"between grid and strip", {10, 410}},
        {"strip", {20, 430}},
        {"strip row right of entry 255", {300, 430}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Click(c.point);
        ExpectUnchanged(before);
    }
}

TEST_F(DialogTest, ClickingTheSelectedCellWritesTheFieldsAgain) {
    Click(CellCentre(17));
    const CPalette before = State();
    const QImage picture = Shown();
    Click(Edit(1049)->geometry().center());
    // End and two backspaces delete "17", so after typing 5 the field reads "5".
    QTest::keyClick(Window(), Qt::Key_End);
    QTest::keyClick(Window(), Qt::Key_Backspace);
    QTest::keyClick(Window(), Qt::Key_Backspace);
    QTest::keyClick(Window(), Qt::Key_5);
    ASSERT_EQ(Edit(1049)->text(), "5");

    // A click on the already selected cell rewrites every field from the palette, undoing the
    // typed value without changing the palette or the picture.
    Click(CellCentre(17));

    EXPECT_EQ(Fields(), (std::array<QString, 4>{"17", "17", "17", "17"}));
    EXPECT_EQ(State(), before);
    ExpectSamePicture(Shown(), picture);
}

// Open(96) gives each close path a fresh dialog. Escape rejects without releasing the picture,
// whereas OK, Enter and the close box all release it.
TEST_F(DialogTest, OkAndTheCloseBoxReleaseThePictureEscapeKeepsIt) {
    for (const ClosePath& c : kClosePaths) {
        SCOPED_TRACE(c.name);
        Open(96);
        c.close(*this);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), c.result);
        EXPECT_EQ(dialog->Image().IsCreated(), !c.released);
        const QImage shown = Shown();
        // Pixel (1, 1) is entry 0's white selection ring, so it shows white only while the picture
        // is still held.
        EXPECT_EQ(ShownAt(shown, 1, 1) == kWhite, !c.released) << "the picture shows only while held";
    }
}

}  // namespace
}  // namespace zendrix
