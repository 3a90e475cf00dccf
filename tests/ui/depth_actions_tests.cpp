// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>
#include <functional>

#include "files/file_commands.h"
#include "model/arrange.h"
#include "tests/support/test_support.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/depth_actions.h"
#include "ui/editor_actions.h"
#include "view/entry_marks.h"

namespace zendrix {
namespace {

using D = ColourDepth;

// Depth actions are bound to the dialog they are built with, so Reopen builds new ones for each
// new dialog.
class DepthTest : public DialogFixture {
public:
    void SetUp() override {
        DialogFixture::SetUp();
        depth = new CDepthActions(*dialog);
    }
    void Reopen() {
        Open(96);
        depth = new CDepthActions(*dialog);
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Window(), static_cast<Qt::Key>(key), modifiers);
    }
    void RightClick(QPoint client) { QTest::mouseClick(Window(), Qt::RightButton, {}, client); }
    // Through the context menu, on the current entry's cell.
    void Choose(const QString& entry) {
        services.menuChoices.push_back(entry);
        RightClick(CellCentre(State().m_selected));
    }
    void ChooseDepth(ColourDepth d) { Choose(QString::fromStdString(DepthName(d))); }

    // The picture with the marks the depth puts on the entries it does not hold.
    CImage DrawnAt(const CPalette& palette, ColourDepth d) const {
        CImage image = Drawn(palette);
        DrawEntryMarks(image, dialog->Geometry(), UnheldEntries(palette, d));
        return image;
    }

    CDepthActions* depth = nullptr;
    testing_support::TempFolder folder{"zendrix-depth"};
};

TEST_F(DepthTest, TheMenuOffersEachDepthWithTheCurrentOneCheckedAndKeepsItForTheRun) {
    // A nullopt choice dismisses the menu, so only its contents are checked.
    services.menuChoices.push_back(std::nullopt);
    RightClick(CellCentre(5));
    ASSERT_EQ(services.menus.size(), 1u);
    EXPECT_EQ(services.menus[0].last(2), (QStringList{"-", "Colour depth"})) << "after the editor's own";
    QStringList entries;
    // Separators are listed as "-" so the order of items and separators can be compared as one
    // list.
    for (const QAction* action : depth->Menu()->actions()) entries << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(entries, (QStringList{"24-bit", "18-bit", "15-bit", "12-bit", "9-bit", "-", "Snap palette to depth"}));
    for (const ColourDepth d : kColourDepths) {
        EXPECT_EQ(depth->DepthAction(d)->isChecked(), d == D::Bits24) << BitsOf(d);
    }
    EXPECT_EQ(document->Depth(), D::Bits24);

    // Depths are chosen out of order, ending at 24-bit. Each choice checks exactly one action.
    for (const ColourDepth d : {D::Bits15, D::Bits9, D::Bits18, D::Bits12, D::Bits24}) {
        SCOPED_TRACE(BitsOf(d));
        ChooseDepth(d);
        EXPECT_EQ(document->Depth(), d);
        for (const ColourDepth other : kColourDepths) EXPECT_EQ(depth->DepthAction(other)->isChecked(), other == d);
    }
    // Choosing a depth neither adds an undo step nor leaves anything unsaved.
    EXPECT_EQ(document->UndoStack().count(), 0) << "no undo step";
    EXPECT_FALSE(document->HasUnsavedChanges());
}

// Each component snaps to the nearest multiple of its depth's step, with the top value as the cap.
// Steps are 4 at 18-bit, 8 at 15-bit, 16 at 12-bit and 32 at 9-bit. For example, at 15-bit, 100/8
// = 12.5 gives 104, 20 gives 24 and 255 caps at 248.
struct DepthCase {
    ColourDepth depth;
    int top;                  // the highest value a component holds
    ColorRef chosen;          // (255, 100, 20) snapped
    ColorRef typed;           // entry 10 with red 255, snapped
    std::array<int, 3> ramp;  // entries 17..19 between nodes 16 (grey 16) and 20 (white, snapped)
    std::array<int, 3> spread;  // entries 31..33 spread from grey 30 to (200, 200, 200)
};

const DepthCase kDepthCases[] = {
    {D::Bits24, 255, MakeColorRef(255, 100, 20), MakeColorRef(255, 10, 10), {75, 135, 195}, {72, 115, 157}},
    {D::Bits18, 252, MakeColorRef(252, 100, 20), MakeColorRef(252, 12, 12), {76, 136, 192}, {72, 116, 156}},
    {D::Bits15, 248, MakeColorRef(248, 104, 24), MakeColorRef(248, 8, 8), {72, 136, 192}, {72, 112, 160}},
    {D::Bits12, 240, MakeColorRef(240, 96, 16), MakeColorRef(240, 16, 16), {80, 128, 192}, {80, 112, 160}},
    {D::Bits9, 224, MakeColorRef(224, 96, 32), MakeColorRef(224, 0, 0), {64, 128, 160}, {64, 128, 160}},
};

// Builds an equal-component colour.
ColorRef Grey(int v) { return MakeColorRef(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)); }

// Colours chosen, typed, pasted, loaded or made by ramps and spreads keep to the depth; what
// was there before keeps its colour.
TEST_F(DepthTest, EachDepthSnapsWhatEachKindOfChangeMakes) {
    const std::filesystem::path file = folder / "loaded.pal";
    // Entry 10 in the file is the same colour that is chosen, so a load must snap it just as a
    // choice does.
    CPalette inFile;
    inFile.m_red[10] = 255;
    inFile.m_green[10] = 100;
    inFile.m_blue[10] = 20;
    ASSERT_EQ(SavePaletteFile(file, FileKind::Rgb24, inFile), FileStatus::Ok);

    for (const DepthCase& c : kDepthCases) {
        SCOPED_TRACE(DepthName(c.depth));
        const struct {
            const char* name;
            std::function<void(DepthTest&)> change;
            std::vector<std::pair<int, ColorRef>> expected;
        } changes[] = {
            {"chosen", [](DepthTest& t) {
                 t.Click(t.CellCentre(10));
                 t.services.colors.push_back(MakeColorRef(255, 100, 20));
                 // F2 takes the queued colour as the colour chosen for entry 10.
                 t.Key(Qt::Key_F2);
             }, {{10, c.chosen}, {11, Grey(11)}}},
            {"typed", [](DepthTest& t) {
                 t.Click(t.CellCentre(10));
                 t.Click(t.Edit(1049)->geometry().center());
                 t.Key(Qt::Key_A, Qt::ControlModifier);
                 // After select all, typing 255 and Return replaces the field's value. The
                 // expected colour keeps grey 10 snapped in the other components: 10 becomes 12 at
                 // 18-bit and 0 at 9-bit.
                 for (const Qt::Key key : {Qt::Key_2, Qt::Key_5, Qt::Key_5, Qt::Key_Return}) t.Key(key);
             }, {{10, c.typed}, {11, Grey(11)}}},
            {"pasted", [](DepthTest& t) {
                 t.Click(t.CellCentre(10));
                 // Pasted white snaps to the depth's top value in every component.
                 QGuiApplication::clipboard()->setText("#ffffff");
                 t.Key(Qt::Key_V, Qt::ControlModifier);
             }, {{10, Grey(c.top)}, {11, Grey(11)}}},
            {"loaded", [&](DepthTest& t) { t.dialog->LoadPath(file); }, {{10, c.chosen}, {11, Grey(11)}}},
            {"ramps", [](DepthTest& t) {
                 // Nodes 16 and 20 are set, and 20, selected last, gets white, so entries 17 to 19
                 // ramp between them.
                 for (int node : {16, 20}) {
                     t.Click(t.CellCentre(node));
                     t.ClickControl(1059);
                 }
                 t.services.colors.push_back(MakeColorRef(255, 255, 255));
                 t.Key(Qt::Key_F2);
             },
             {{15, Grey(15)}, {16, Grey(16)}, {17, Grey(c.ramp[0])}, {18, Grey(c.ramp[1])}, {19, Grey(c.ramp[2])},
              {20, Grey(c.top)}, {21, Grey(21)}}},
            {"spread", [](DepthTest& t) {
                 PaletteEntries entries = t.State();
                 entries.m_red[34] = entries.m_green[34] = entries.m_blue[34] = 200;
                 // Entry 34 is set to 200 in a copy and spread from 30 into the document in one
                 // replace. Entries outside 30 to 34 are left alone.
                 t.document->Replace(PaletteAction::Colour, Spread(entries, EntryRange(30, 34)));
             },
             {{30, Grey(30)}, {31, Grey(c.spread[0])}, {32, Grey(c.spread[1])}, {33, Grey(c.spread[2])},
              {34, SnapColour(Grey(200), c.depth)}}},
        };
        for (const auto& change : changes) {
            SCOPED_TRACE(change.name);
            // Each change starts on a new dialog, so earlier changes and depths do not carry over.
            Reopen();
            ChooseDepth(c.depth);
            change.change(*this);
            for (const auto& [entry, colour] : change.expected) {
                EXPECT_EQ(State().ColorOf(entry), colour) << " When entry=" << entry << std::hex;
            }
            // The picture must also mark nothing, since every changed entry is already held by the
            // depth.
            ExpectSamePicture(Shown(), DrawnAt(State(), c.depth));
        }
    }
}

TEST_F(DepthTest, MarksShowWhatTheDepthDoesNotHoldAndSnapPaletteToDepthIsOneStep) {
    Click(CellCentre(40));
    ClickControl(1059);
    Click(CellCentre(200));
    ClickControl(1059);
    services.colors.push_back(MakeColorRef(255, 0, 0));
    Key(Qt::Key_F2);
    const CPalette made = State();
    const QImage atFullDepth = Shown();
    ExpectSamePicture(atFullDepth, Drawn(made));
    // At 24-bit every colour is held, so there is nothing to snap.
    EXPECT_FALSE(depth->SnapAction()->isEnabled()) << "24-bit holds everything";

    ChooseDepth(D::Bits12);
    EXPECT_EQ(State(), made) << "choosing a depth changes no colour";
    ExpectSamePicture(Shown(), DrawnAt(made, D::Bits12));
    EXPECT_TRUE(depth->SnapAction()->isEnabled());
    // A click redraws two cells, as without a depth (node 200's frame reaches into its
    // neighbours' edges); the marks stay on all of them.
    Click(CellCentre(41));
    CPalette clicked = made;
    clicked.SelectEntry(41);
    CImage redrawn = Drawn(made);
    // Cell positions are entry % 16 for the column and entry / 16 for the row: 200 is column 8,
    // row 12, and 41 is column 9, row 2.
    DrawCell(redrawn, clicked, dialog->Geometry(), 200 % 16, 200 / 16, Face());
    DrawCell(redrawn, clicked, dialog->Geometry(), 41 % 16, 41 / 16, Face());
    DrawEntryMarks(redrawn, dialog->Geometry(), UnheldEntries(clicked, D::Bits12));
    ExpectSamePicture(Shown(), redrawn);

    // Snapping the whole palette is one undo step named after the action, and afterwards no entry
    // is left unheld.
    Choose("Snap palette to depth");
    CPalette snapped = clicked;
    SnapPalette(snapped, D::Bits12);
    EXPECT_EQ(State(), snapped);
    EXPECT_EQ(UnheldEntries(State(), D::Bits12).count(), 0u);
    EXPECT_EQ(State().ColorOf(200), MakeColorRef(240, 0, 0)) << "the node snapped";
    // Grey 40 at 12-bit: 40/16 = 2.5 rounds to 3, giving 48.
    EXPECT_EQ(State().ColorOf(40), MakeColorRef(48, 48, 48)) << "the node snapped";
    ExpectSamePicture(Shown(), Drawn(snapped));
    EXPECT_FALSE(depth->SnapAction()->isEnabled());
    EXPECT_EQ(document->UndoStack().undoText(), "Snap palette to depth");

    // Undo brings back the unsnapped colours, and with them the marks at 12-bit.
    document->UndoStack().undo();
    EXPECT_EQ(State(), clicked);
    ExpectSamePicture(Shown(), DrawnAt(clicked, D::Bits12));

    ChooseDepth(D::Bits24);
    ExpectSamePicture(Shown(), Drawn(clicked));
}

// A load the depth changed leaves the palette unsaved: it is not what the file holds.
TEST_F(DepthTest, ALoadTheDepthChangedIsUnsaved) {
    const std::filesystem::path held = folder / "held.pal";
    const std::filesystem::path unheld = folder / "unheld.pal";
    CPalette grey;
    // The saved grey palette is already held at 15-bit, so loading it snaps nothing.
    SnapPalette(grey, D::Bits15);
    ASSERT_EQ(SavePaletteFile(held, FileKind::Rgb24, grey), FileStatus::Ok);
    CPalette white;
    white.m_red[3] = 255;
    ASSERT_EQ(SavePaletteFile(unheld, FileKind::Rgb24, white), FileStatus::Ok);
    ChooseDepth(D::Bits15);

    dialog->LoadPath(held);
    EXPECT_FALSE(document->HasUnsavedChanges());
    dialog->LoadPath(unheld);
    // Red 255 snaps to 248 on load, so the palette no longer matches the file and counts as
    // unsaved.
    EXPECT_EQ(State().ColorOf(3), MakeColorRef(248, 0, 0));
    EXPECT_TRUE(document->HasUnsavedChanges());
}

TEST_F(DepthTest, TheTooltipWritesTheColourTheDepthsWay) {
    services.colors.push_back(MakeColorRef(0xE6, 0x28, 0x5A));
    // Entry 53 gets the queued colour, and per the expected texts it is a node.
    DoubleClick(CellCentre(53));
    ClickControl(1059);
    const struct {
        ColourDepth depth;
        int entry;
        const char* text;
    } cases[] = {
        {D::Bits24, 53, "Entry 53: #e6285a\nRed 230, green 40, blue 90\n15-bit 0x2CBC\nNode"},
        {D::Bits18, 53, "Entry 53: #e6285a\nRed 230, green 40, blue 90\n15-bit 0x2CBC\nNot held at 18-bit: nearest 58, 10, 23\nNode"},
        {D::Bits18, 200, "Entry 200: #c8c8c8\nRed 200, green 200, blue 200\n15-bit 0x6739\n18-bit 50, 50, 50\nNot a node"},
        {D::Bits15, 53, "Entry 53: #e6285a\nRed 230, green 40, blue 90\n15-bit 0x2CBC\nNot held at 15-bit: nearest 0x2CBD\nNode"},
        {D::Bits15, 200, "Entry 200: #c8c8c8\nRed 200, green 200, blue 200\n15-bit 0x6739\nNot a node"},
        {D::Bits12, 160, "Entry 160: #a0a0a0\nRed 160, green 160, blue 160\n15-bit 0x5294\n12-bit $AAA\nNot a node"},
        {D::Bits12, 53, "Entry 53: #e6285a\nRed 230, green 40, blue 90\n15-bit 0x2CBC\nNot held at 12-bit: nearest $E36\nNode"},
        {D::Bits9, 224, "Entry 224: #e0e0e0\nRed 224, green 224, blue 224\n15-bit 0x739C\n9-bit 7, 7, 7\nNot a node"},
        {D::Bits9, 53, "Entry 53: #e6285a\nRed 230, green 40, blue 90\n15-bit 0x2CBC\nNot held at 9-bit: nearest 7, 1, 3\nNode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(BitsOf(c.depth)) + ", entry " + std::to_string(c.entry));
        ChooseDepth(c.depth);
        const QPoint at = CellCentre(c.entry);
        // The tooltip event carries both the cell's client position and its global position, and
        // is sent straight to the dialog.
        QHelpEvent help(QEvent::ToolTip, at, dialog->mapToGlobal(at));
        QApplication::sendEvent(dialog.get(), &help);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), c.text);
    }
}

}  // namespace
}  // namespace zendrix
