// SPDX-License-Identifier: GPL-3.0-or-later
#include <QClipboard>
#include <QGuiApplication>
#include <functional>

#include "files/file_commands.h"
#include "model/arrange.h"
#include "tests/support/test_support.h"
#include "tests/ui/dialog_fixture.h"

namespace zendrix {
namespace {

// Every entry a colour of its own, so the fields tell the entries apart.
CPalette Distinct() {
    // Red falls by one per entry, green rises by one every two entries and blue steps by 7,
    // wrapping at 256. Entry 100 is (155, 50, 188), since 700 - 512 = 188. Red alone makes every
    // entry differ.
    CPalette p;
    for (int i = 0; i < kEntryCount; ++i) {
        p.m_red[i] = static_cast<std::uint8_t>(255 - i);
        p.m_green[i] = static_cast<std::uint8_t>(i / 2);
        p.m_blue[i] = static_cast<std::uint8_t>(i * 7);
    }
    return p;
}

class FieldsTest : public DialogFixture {
public:
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Window(), static_cast<Qt::Key>(key), modifiers);
    }

    // The number fields and "Entry#" show the current entry.
    void ExpectFieldsShowTheCurrentEntry() const {
        const int i = State().m_selected;
        EXPECT_EQ(Fields(), (std::array<QString, 4>{QString::number(State().m_red[i]), QString::number(State().m_green[i]),
                                                    QString::number(State().m_blue[i]), QString::number(i)}));
    }

    testing_support::TempFolder folder{"zendrix-fields"};
};

// Each change starts from entry 100 selected and changes the current entry's colour.
TEST_F(FieldsTest, TheFieldsShowTheCurrentEntryAfterEveryKindOfChange) {
    const std::filesystem::path file = folder / "distinct.pal";
    // Saved as RGB 24, so loading it replaces every entry with the Distinct colours.
    ASSERT_EQ(SavePaletteFile(file, FileKind::Rgb24, Distinct()), FileStatus::Ok);
    // changesTheEntry is false where the entry ends with its old colour: undo, arrange and the
    // node button.
    const struct {
        const char* name;
        std::function<void(FieldsTest&)> change;
        bool changesTheEntry = true;  // against its colour before
    } cases[] = {
        {"Load Palette", [&](FieldsTest& t) {
             t.services.paths.push_back(file);
             // The queued path answers the open dialog of control 1064.
             t.ClickControl(1064);
         }},
        {"import or a drop", [&](FieldsTest& t) { t.dialog->LoadPath(file); }},
        {"paste", [](FieldsTest& t) {
             QGuiApplication::clipboard()->setText("#123456");
             t.Key(Qt::Key_V, Qt::ControlModifier);
         }},
        {"paste palette", [](FieldsTest& t) {
             QString hex;
             // XOR with 0xFFFFFF flips every bit, so each pasted colour differs from the Distinct
             // one in all three components.
             for (int i = 0; i < kEntryCount; ++i) hex += QString::asprintf("%06x\n", Distinct().ColorOf(i) ^ 0xFFFFFF);
             QGuiApplication::clipboard()->setText(hex);
             t.Key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
         }},
        {"take palette from image", [](FieldsTest& t) {
             t.dialog->TakeLoadedEntries(Distinct(), PaletteAction::TakePalette);
         }},
        {"undo", [](FieldsTest& t) {
             t.services.colors.push_back(MakeColorRef(1, 2, 3));
             t.dialog->EditColour();
             // Undo brings entry 100 back to its colour before the edit.
             t.Key(Qt::Key_Z, Qt::ControlModifier);
         }, false},
        {"redo", [](FieldsTest& t) {
             t.services.colors.push_back(MakeColorRef(1, 2, 3));
             t.dialog->EditColour();
             t.Key(Qt::Key_Z, Qt::ControlModifier);
             // Entry 100 is clicked again before the redo reapplies (1, 2, 3).
             t.Click(t.CellCentre(100));
             t.Key(Qt::Key_Y, Qt::ControlModifier);
         }},
        {"arrange", [](FieldsTest& t) {
             // Reversing entries 0-255 moves entry 100 to 255 - 100 = 155.
             const Arranged reversed = Reverse(t.State(), EntryRange(0, 255));
             t.document->Rearrange(PaletteAction::TakePalette, reversed.entries, reversed.permutation);
             ASSERT_EQ(t.State().m_selected, 155) << "the current entry moved with its colour";
         }, false},
        // The colour given by hand between two nodes goes back to the ramp's.
        {"a node button", [](FieldsTest& t) {
             t.Click(t.CellCentre(0));
             t.ClickControl(1059);
             t.Click(t.CellCentre(255));
             t.ClickControl(1059);
             t.Click(t.CellCentre(100));
             t.services.colors.push_back(MakeColorRef(0, 0, 255));
             t.dialog->EditColour();
             // The blue field shows the chooser's 255 before control 1030 is clicked.
             ASSERT_EQ(t.Fields()[2], "255");
             t.ClickControl(1030);
             // The ramp from black at node 0 to 255 grey at node 255 gives 100 at entry 100.
             ASSERT_EQ(t.State().ColorOf(100), MakeColorRef(100, 100, 100));
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(96);
        Click(CellCentre(100));
        // The colour before the change, used to check that the change reached the entry.
        const ColorRef before = State().ColorOf(100);
        c.change(*this);
        if (c.changesTheEntry) {
            EXPECT_NE(State().ColorOf(State().m_selected), before) << "the change reached the entry";
        }
        ExpectFieldsShowTheCurrentEntry();
    }
}

TEST_F(FieldsTest, TheChooserStartsAtTheCurrentEntrysColour) {
    services.colors.push_back(MakeColorRef(1, 2, 3));
    DoubleClick(CellCentre(200));
    // nullopt makes the chooser return nothing, so entry 200 keeps (1, 2, 3).
    services.colors.push_back(std::nullopt);
    Key(Qt::Key_F2);
    Click(CellCentre(17));
    services.colors.push_back(std::nullopt);
    DoubleClick(CellCentre(17));
    // colorStarts records where each opening started: entry 200's grey, then the colour just
    // given, then grey 17.
    EXPECT_EQ(services.colorStarts,
              (std::vector<ColorRef>{MakeColorRef(200, 200, 200), MakeColorRef(1, 2, 3), MakeColorRef(17, 17, 17)}));
}

}  // namespace
}  // namespace zendrix
