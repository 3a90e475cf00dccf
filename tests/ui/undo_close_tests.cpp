// SPDX-License-Identifier: GPL-3.0-or-later
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <functional>

#include "files/file_commands.h"
#include "tests/files/palette_compare.h"
#include "tests/support/test_support.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/preview_actions.h"

namespace zendrix {
namespace {

constexpr ColorRef kBlue = MakeColorRef(0, 0, 255);

// Nodes at 0 and 255 over the grey start, entry 128 coloured blue by hand (a recalculation
// would overwrite it with its ramp value), entry 64 selected. Every step below starts here.
class EditorTest : public DialogFixture {
public:
    void SetUp() override {
        DialogFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeStartState());
    }

    void MakeStartState() {
        // Add (1059) on entries 0 and 255 makes them nodes.
        Click(CellCentre(0));
        ClickControl(1059);
        Click(CellCentre(255));
        ClickControl(1059);
        // The colour is queued for the chooser that the double-click opens. Entry 128 takes blue
        // without recalculation.
        services.colors.push_back(kBlue);
        DoubleClick(CellCentre(128));
        Click(CellCentre(64));
        ASSERT_EQ(State().ColorOf(128), kBlue);
        // An empty queue shows the chooser was asked exactly once.
        ASSERT_TRUE(services.colors.empty());
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Window(), static_cast<Qt::Key>(key), modifiers);
    }
    void Undo() { Key(Qt::Key_Z, Qt::ControlModifier); }

    // The dialog holds and shows `entries`, with the selected entry's components in its fields.
    void ExpectShown(const PaletteEntries& entries) const {
        // The entries are compared first, then the fields are checked against the selected entry,
        // and then the picture against a fresh drawing.
        EXPECT_TRUE(SameEntries(entries, State()));
        const auto i = static_cast<std::size_t>(State().m_selected);
        EXPECT_EQ(Fields()[0], QString::number(entries.m_red[i]));
        EXPECT_EQ(Fields()[1], QString::number(entries.m_green[i]));
        EXPECT_EQ(Fields()[2], QString::number(entries.m_blue[i]));
        ExpectSamePicture(Shown(), Drawn(State()));
    }

    std::filesystem::path SavedFile(const char* name, const CPalette& palette) {
        const std::filesystem::path path = folder / name;
        // Saved as Rgb24, which the load steps then read back.
        EXPECT_EQ(SavePaletteFile(path, FileKind::Rgb24, palette), FileStatus::Ok);
        return path;
    }

    testing_support::TempFolder folder{"zendrix-editor"};
};

// A palette unlike the start state: a red ramp over 16..32.
CPalette OtherPalette() {
    // Nodes at 16 and 32, with 16 red, so the ramp between them turns from red towards entry 32's
    // grey.
    CPalette palette;
    palette.SelectEntry(16);
    palette.AddNode();
    palette.SetSelectedColor(MakeColorRef(255, 0, 0));
    palette.SelectEntry(32);
    palette.AddNode();
    return palette;
}

struct StepCase {
    const char* name;
    std::function<void(EditorTest&)> act;
};

// Each step is one user action taken from the start state, where entry 64 is selected.
const StepCase kSteps[] = {
    {"colour of node 255",
     [](EditorTest& t) {
         t.Click(t.CellCentre(255));
         t.services.colors.push_back(MakeColorRef(255, 0, 0));
         // The double-click opens the chooser, which returns the queued red for node 255.
         t.DoubleClick(t.CellCentre(255));
     }},
    {"Add on entry 64, which ramps over the blue entry", [](EditorTest& t) { t.ClickControl(1059); }},
    {"Remove on node 0", [](EditorTest& t) {
         t.Click(t.CellCentre(0));
         t.ClickControl(1030);
     }},
    {"Kill Nodes", [](EditorTest& t) { t.ClickControl(1031); }},
    {"load", [](EditorTest& t) {
         // The saved file's path is queued for the open dialog that Load (1064) shows.
         t.services.paths.push_back(t.SavedFile("other.pal", OtherPalette()));
         t.ClickControl(1064);
     }},
    {"paste", [](EditorTest& t) {
         // The clipboard text is parsed as a colour and pasted into the selected entry 64.
         QGuiApplication::clipboard()->setText("#102030");
         t.Key(Qt::Key_V, Qt::ControlModifier);
     }},
    {"F2", [](EditorTest& t) {
         // F2 opens the chooser, which returns the queued colour.
         t.services.colors.push_back(MakeColorRef(1, 2, 3));
         t.Key(Qt::Key_F2);
     }},
    {"Insert on entry 128 keeps its blue as a node", [](EditorTest& t) {
         t.Click(t.CellCentre(128));
         t.Key(Qt::Key_Insert);
     }},
    {"Delete on node 255", [](EditorTest& t) {
         t.Click(t.CellCentre(255));
         t.Key(Qt::Key_Delete);
     }},
};

TEST_F(EditorTest, EachActionIsOneStepThatUndoAndRedoRestoreExactly) {
    for (const StepCase& step : kSteps) {
        SCOPED_TRACE(step.name);
        // The dialog is reopened for every step, so each one starts from the same state.
        Open(96);
        ASSERT_NO_FATAL_FAILURE(MakeStartState());
        const int steps = document->UndoStack().count();
        const PaletteEntries before = State().Entries();

        step.act(*this);

        const PaletteEntries after = State().Entries();
        // A step that changed nothing would make the undo checks meaningless, so this assertion
        // stops it first.
        ASSERT_NE(after, before) << "the action changed nothing";
        EXPECT_EQ(document->UndoStack().count(), steps + 1);
        // The selection and entry field after the action, which undo must not move.
        const std::uint8_t selected = State().m_selected;
        const QString entryField = Fields()[3];

        Undo();
        ExpectShown(before);
        EXPECT_EQ(State().m_selected, selected);
        EXPECT_EQ(Fields()[3], entryField);

        // Both Ctrl+Shift+Z and Ctrl+Y redo, and each is checked after its own undo.
        Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        ExpectShown(after);
        Undo();
        Key(Qt::Key_Y, Qt::ControlModifier);
        ExpectShown(after);
        EXPECT_EQ(State().m_selected, selected);
        // Redo must not add steps to the stack.
        EXPECT_EQ(document->UndoStack().count(), steps + 1);
    }
}

// Over a flat grey ramp between nodes 0 and 255, where recalculating changes nothing.
TEST_F(EditorTest, AnActionThatChangesNothingIsNoStep) {
    const struct {
        const char* name;
        std::function<void(EditorTest&)> act;
    } cases[] = {
        {"Add on a node", [](EditorTest& t) {
             // Entry 255 is already a node, so Add there changes nothing.
             t.Click(t.CellCentre(255));
             t.ClickControl(1059);
         }},
        {"Remove on an ordinary entry", [](EditorTest& t) { t.ClickControl(1030); }},
        {"the colour the entry already has", [](EditorTest& t) {
             // On the flat ramp from 0 to 255, entry 64 is already (64, 64, 64).
             t.services.colors.push_back(MakeColorRef(64, 64, 64));
             t.DoubleClick(t.CellCentre(64));
         }},
        {"chooser cancelled", [](EditorTest& t) {
             // nullopt makes the chooser report a cancel.
             t.services.colors.push_back(std::nullopt);
             t.Key(Qt::Key_F2);
         }},
        {"failed load", [](EditorTest& t) {
             // Loading a file that is not there fails and must add no step.
             t.services.paths.push_back(t.folder / "missing.pal");
             t.ClickControl(1064);
         }},
        {"refused paste", [](EditorTest& t) {
             QGuiApplication::clipboard()->setText("not a colour");
             t.Key(Qt::Key_V, Qt::ControlModifier);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(96);
        // Only the nodes at 0 and 255 are made, with no blue entry, so the ramp is flat grey and
        // recalculating leaves it as it is.
        for (int node : {0, 255}) {
            Click(CellCentre(node));
            ClickControl(1059);
        }
        Click(CellCentre(64));
        const int steps = document->UndoStack().count();
        const PaletteEntries before = State().Entries();

        c.act(*this);

        EXPECT_EQ(State().Entries(), before);
        EXPECT_EQ(document->UndoStack().count(), steps);
    }
}

TEST_F(EditorTest, AThousandStepsUndoBackToTheStart) {
    Open(96);
    const CPalette start = State();
    for (int i = 0; i < 1000; ++i) {
        // Entries wrap with i % kEntryCount, but the colour encodes i's low and high bytes, so
        // each call differs from the entry's earlier value. For example, i = 300 gives (44, 1, 7)
        // on entry 44, which had (44, 0, 7).
        dialog->SelectEntry(i % kEntryCount);
        dialog->ApplyColour(MakeColorRef(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 7),
                            PaletteAction::Colour);
    }
    // All thousand steps stay on the stack.
    ASSERT_EQ(document->UndoStack().count(), 1000);
    for (int i = 0; i < 1000; ++i) document->UndoStack().undo();
    EXPECT_FALSE(document->UndoStack().canUndo());
    ExpectShown(start);
}

// What the whole-palette paste and "Take palette from image" commit: exactly what was given,
// shown as a load shows it (fields untouched), as one step.
TEST_F(EditorTest, TakingLoadedEntriesIsOneExactStep) {
    PaletteEntries replacement = OtherPalette().Entries();
    // Node flag 2 and red 7 on entry 20, inside the 16 to 32 ramp, must both be kept exactly as
    // given.
    replacement.m_node[3] = 2;
    replacement.m_red[20] = 7;  // inside the ramp: kept as given, not recalculated
    const PaletteEntries before = State().Entries();
    const std::array<QString, 4> fields = Fields();
    QSignalSpy changes(document.get(), &CPaletteDocument::Changed);

    dialog->TakeLoadedEntries(replacement, PaletteAction::PastePalette);

    EXPECT_TRUE(SameEntries(replacement, State()));
    EXPECT_EQ(Fields(), fields);
    ExpectSamePicture(Shown(), Drawn(State()));
    // The commit emits Changed once, and the undo once more.
    EXPECT_EQ(changes.count(), 1);
    Undo();
    ExpectShown(before);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(EditorTest, SignalsFollowEveryChangeOfEntriesAndOfTheSelection) {
    QSignalSpy changes(document.get(), &CPaletteDocument::Changed);
    // The current entry at each selection signal.
    std::vector<int> selections;
    // Records the current entry at each SelectionChanged emission.
    QObject::connect(document.get(), &CPaletteDocument::SelectionChanged,
                     [&] { selections.push_back(document->Selected().Current()); });

    Click(CellCentre(64));
    // Entry 64 is already selected from the start state, so clicking it emits nothing.
    EXPECT_EQ(selections.size(), 0u) << "the same entry again";
    Click(CellCentre(70));
    // The Right arrow moves the selection from 70 to 71.
    Key(Qt::Key_Right);
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[0], 70);
    EXPECT_EQ(selections[1], 71);

    // Add on entry 71 makes it a node, which is one change.
    ClickControl(1059);
    EXPECT_EQ(changes.count(), 1);
    Undo();
    Key(Qt::Key_Y, Qt::ControlModifier);
    // Undo and redo each emit Changed once.
    EXPECT_EQ(changes.count(), 3);
    // Entry 71 is a node again, so a second Add changes nothing.
    ClickControl(1059);
    EXPECT_EQ(changes.count(), 3) << "no change, no signal";
    EXPECT_EQ(selections.size(), 2u) << "undo and redo keep the selection";
}

// What counts as saved: the start, a load and a save, and an undo back to one of them.
TEST_F(EditorTest, LoadAndSaveMarkTheStateSavedAndUndoCanReachIt) {
    Open(96);
    EXPECT_FALSE(document->HasUnsavedChanges());
    ClickControl(1059);
    EXPECT_TRUE(document->HasUnsavedChanges());
    Undo();
    EXPECT_FALSE(document->HasUnsavedChanges());
    // Add then Remove brings back the start's colours and flags without an undo, and that state
    // counts as saved too.
    ClickControl(1059);
    ClickControl(1030);
    EXPECT_FALSE(document->HasUnsavedChanges()) << "back to the start's colours and flags";

    ClickControl(1059);
    services.paths.push_back(folder / "saved.pal");
    // Confirms the save in a format that loses the nodes.
    services.lossAnswers.push_back(true);
    // 1069 saves as text, which keeps no nodes, so the state with the new node is not counted as
    // saved.
    ClickControl(1069);
    ASSERT_TRUE(services.warnings.empty());
    EXPECT_TRUE(document->HasUnsavedChanges()) << "saved as text, which keeps no nodes, does not count";
    services.paths.push_back(folder / "saved.pal");
    // 1070 saves a RIFF palette, which keeps the node, so this state counts as saved.
    ClickControl(1070);
    ASSERT_TRUE(services.warnings.empty());
    EXPECT_FALSE(document->HasUnsavedChanges()) << "a RIFF palette keeps the node";
    Undo();
    EXPECT_TRUE(document->HasUnsavedChanges());
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(document->HasUnsavedChanges());

    services.paths.push_back(SavedFile("other.pal", OtherPalette()));
    // A load marks the loaded state as saved, and undoing the load leaves it unsaved.
    ClickControl(1064);
    EXPECT_FALSE(document->HasUnsavedChanges());
    Undo();
    EXPECT_TRUE(document->HasUnsavedChanges()) << "the load itself is a step";
}

// As a drop or "Import palette…" loads: the file loaded into a fresh window, one step, nothing
// unsaved.
TEST_F(EditorTest, LoadingAPathIsTheLoadCommandWithoutItsDialog) {
    Open(96);
    const std::filesystem::path file = SavedFile("start.pal", OtherPalette());
    // LoadPath loads straight from the path, so no path is requested from the user.
    dialog->LoadPath(file);
    CPalette expected = OtherPalette();
    expected.SelectEntry(0);
    ExpectSamePicture(Shown(), Drawn(expected));
    EXPECT_EQ(Fields(), (std::array<QString, 4>{QString::number(expected.m_red[0]), QString::number(expected.m_green[0]),
                                                QString::number(expected.m_blue[0]), "0"}));
    EXPECT_TRUE(services.pathRequests.empty());
    EXPECT_FALSE(document->HasUnsavedChanges());
    // Undoing the load returns to the default CPalette.
    Undo();
    EXPECT_EQ(State(), CPalette());

    Open(96);
    const Snapshot before = Take();
    // A missing file gives one warning and changes neither the state nor the undo stack.
    dialog->LoadPath(folder / "missing.pal");
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_EQ(services.warnings[0].text, "Unable to open file for reading");
    ExpectUnchanged(before);
    EXPECT_EQ(document->UndoStack().count(), 0);
}

// `zendrix FILE`: the file begins the history, so undo never goes back past it.
TEST_F(EditorTest, TheStartFileBeginsTheHistory) {
    Open(96);
    const std::filesystem::path file = SavedFile("start.pal", OtherPalette());
    // OpenStartFile loads the palette as the start of the history, so there is nothing before it
    // to undo.
    auto* previews = new CPreviewActions(*dialog, services);
    previews->OpenStartFile(file);
    CPalette expected = OtherPalette();
    expected.SelectEntry(0);
    ExpectSamePicture(Shown(), Drawn(expected));
    EXPECT_FALSE(document->UndoStack().canUndo());
    EXPECT_FALSE(document->HasUnsavedChanges());

    ClickControl(1059);
    // Three undos are more than the one step taken, and they stop at the start file.
    for (int i = 0; i < 3; ++i) Undo();
    ExpectShown(OtherPalette());
    EXPECT_FALSE(document->HasUnsavedChanges());
}

TEST_F(EditorTest, EveryClosePathAsksFirstWhenThereAreUnsavedChanges) {
    for (const ClosePath& path : kClosePaths) {
        SCOPED_TRACE(path.name);
        Open(96);
        ClickControl(1059);
        const Snapshot before = Take();

        // Cancel must keep the editor open with its image and its unsaved changes.
        services.closeAnswers.push_back(SaveAnswer::Cancel);
        path.close(*this);
        EXPECT_EQ(services.closeQuestions, 1);
        EXPECT_TRUE(dialog->isVisible()) << "Cancel keeps the editor open";
        EXPECT_TRUE(dialog->Image().IsCreated());
        ExpectUnchanged(before);
        EXPECT_TRUE(document->HasUnsavedChanges());

        services.closeAnswers.push_back(SaveAnswer::Discard);
        path.close(*this);
        EXPECT_EQ(services.closeQuestions, 2);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), path.result);
        EXPECT_EQ(dialog->Image().IsCreated(), !path.released);
        // Resets the question count, so that each close path is checked for exactly two questions.
        services.closeQuestions = 0;
    }
}

TEST_F(EditorTest, NothingUnsavedClosesAtOnce) {
    const struct {
        const char* name;
        void (*prepare)(EditorTest&);
    } states[] = {
        {"edited, then undone", [](EditorTest& t) {
             t.ClickControl(1059);
             t.Undo();
         }},
        {"edited, then saved", [](EditorTest& t) {
             t.ClickControl(1059);
             t.services.paths.push_back(t.folder / "saved.pal");
             // 1066 saves to the queued path, so nothing is left unsaved.
             t.ClickControl(1066);
         }},
        {"edited, then loaded", [](EditorTest& t) {
             t.ClickControl(1059);
             t.services.paths.push_back(t.SavedFile("other.pal", OtherPalette()));
             t.ClickControl(1064);
         }},
    };
    for (const auto& state : states) {
        for (const ClosePath& path : kClosePaths) {
            SCOPED_TRACE(std::string(state.name) + ", " + path.name);
            Open(96);
            state.prepare(*this);
            path.close(*this);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), path.result);
            EXPECT_EQ(dialog->Image().IsCreated(), !path.released);
        }
    }
    // Across every state and every close path, no question was asked.
    EXPECT_EQ(services.closeQuestions, 0);
}

}  // namespace
}  // namespace zendrix
