// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QToolTip>
#include <QUrl>

#include <fstream>

#include "files/file_commands.h"
#include "files/recognise.h"
#include "tests/support/test_support.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/editor_actions.h"

namespace zendrix {
namespace {

// Fixture for the dialog's keyboard, clipboard, context-menu, hover, import, export and drop
// actions; the tests drive the real window through QTest and read results from the scripted
// services' queues and counters.
class EditorActionsTest : public DialogFixture {
public:
    // Sends one press and release to the window, so the key goes to whichever widget holds focus,
    // as a user's key would.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Window(), static_cast<Qt::Key>(key), modifiers);
    }
    // `client` is in window coordinates; {} passes no modifiers.
    void RightClick(QPoint client) { QTest::mouseClick(Window(), Qt::RightButton, {}, client); }

    // The fields, the picture and PreviousCell as a click on `entry` leaves them.
    void ExpectSelected(int entry) const {
        EXPECT_EQ(State().m_selected, entry);
        const QString component = QString::number(State().m_red[static_cast<std::size_t>(entry)]);
        EXPECT_EQ(Fields(), (std::array<QString, 4>{component, QString::number(State().m_green[entry]),
                                                    QString::number(State().m_blue[entry]), QString::number(entry)}));
        // The previous cell is column entry % 16 and row entry / 16, so entry 37 gives {5, 2}.
        EXPECT_EQ(dialog->PreviousCell(), (CellPos{entry % 16, entry / 16}));
        // The picture on screen must equal a fresh drawing of the current palette.
        ExpectSamePicture(Shown(), Drawn(State()));
    }
};

TEST_F(EditorActionsTest, ArrowsHomeAndEndMoveTheSelectionAsAClickAndStayPutAtTheEdges) {
    // Each case clicks `from` first. Entries 0 and 255 end the list, row 0 (entries 0-15) has
    // nothing above it and row 15 (entries 240-255) nothing below it, while Left and Right cross a
    // row end, so 16 going Left reaches 15.
    const struct {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {
        {1, Qt::Key_Left, 0},      {0, Qt::Key_Left, 0},     {16, Qt::Key_Left, 15},  {15, Qt::Key_Right, 16},
        {254, Qt::Key_Right, 255}, {255, Qt::Key_Right, 255}, {20, Qt::Key_Up, 4},    {5, Qt::Key_Up, 5},
        {239, Qt::Key_Down, 255},  {240, Qt::Key_Down, 240}, {100, Qt::Key_Home, 0}, {0, Qt::Key_Home, 0},
        {100, Qt::Key_End, 255},   {255, Qt::Key_End, 255},
    };
    // Focus on OK (where it starts) and on another push button: Qt's buttons would take the
    // arrows to move the focus.
    for (int focus : {1, 1064}) {
        for (const auto& c : cases) {
            SCOPED_TRACE("focus on " + std::to_string(focus) + ", from " + std::to_string(c.from) + " key " +
                         QKeySequence(c.key).toString().toStdString());
            Click(CellCentre(c.from));
            // Focus is set after the click, so each case starts with focus on the button under
            // test.
            dialog->Control(focus)->setFocus();
            // The snapshot lets ExpectUnchanged check that a key at an edge leaves palette, fields
            // and picture as they were.
            const Snapshot before = Take();

            Key(c.key);

            if (c.to == c.from) {
                ExpectUnchanged(before);
            } else {
                ExpectSelected(c.to);
            }
            // The dialog takes the arrows itself, so focus never moves off the button.
            EXPECT_EQ(QApplication::focusWidget(), dialog->Control(focus));
        }
    }
    // None of the keys closes the dialog.
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(EditorActionsTest, InEditBoxesKeysKeepTheirEditingMeaning) {
    ClickControl(1059);
    Click(CellCentre(40));
    // A colour that a dialog-level paste would apply; the checks below show it reached only the
    // fields' own text.
    QGuiApplication::clipboard()->setText("#102030");
    // The undo count before the keys; none of them may add a step.
    const int steps = document->UndoStack().count();
    const CPalette before = State();
    for (int id : {1049, 1050, 1051, 1054}) {
        SCOPED_TRACE(id);
        // Clicking the field's centre gives it focus, so the keys go to the line edit.
        Click(Edit(id)->geometry().center());
        ASSERT_EQ(QApplication::focusWidget(), Edit(id));
        for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End,
                        Qt::Key_F2, Qt::Key_Insert, Qt::Key_Delete}) {
            Key(key);
        }
        // In an edit box these four are the field's own undo, redo, copy and paste.
        Key(Qt::Key_Z, Qt::ControlModifier);
        Key(Qt::Key_Y, Qt::ControlModifier);
        Key(Qt::Key_C, Qt::ControlModifier);
        Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(State(), before);
        EXPECT_EQ(document->UndoStack().count(), steps);
        EXPECT_EQ(services.colorRequests, 0);
        EXPECT_EQ(services.beeps, 0);
    }
    // The number fields took the paste themselves, at the cursor End left; the entry field is read-only.
    EXPECT_EQ(Fields(), (std::array<QString, 4>{"40#102030", "40#102030", "40#102030", "40"}));

    // Copying the read-only entry field's selected "40" replaces the colour text on the clipboard.
    Edit(1054)->selectAll();
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "40") << "the field's own copy";
}

TEST_F(EditorActionsTest, F2InsertAndDeleteDoWhatDoubleClickAddAndRemoveDo) {
    Click(CellCentre(30));
    // Insert makes the selected entry 30 a node; Fields()[3] is the entry field.
    Key(Qt::Key_Insert);
    EXPECT_TRUE(State().IsNode(30));
    EXPECT_EQ(Fields()[3], "30");

    // The scripted chooser returns the queued colour when F2 opens it, and colorRequests counts
    // the openings.
    services.colors.push_back(MakeColorRef(9, 8, 7));
    Key(Qt::Key_F2);
    EXPECT_EQ(services.colorRequests, 1);
    EXPECT_EQ(State().ColorOf(30), MakeColorRef(9, 8, 7));
    EXPECT_EQ(Fields(), (std::array<QString, 4>{"9", "8", "7", "30"}));

    // After the node goes, the fields still show the colour given by hand.
    Key(Qt::Key_Delete);
    EXPECT_FALSE(State().IsNode(30));
    EXPECT_EQ(Fields(), (std::array<QString, 4>{"9", "8", "7", "30"}));
    ExpectSamePicture(Shown(), Drawn(State()));
}

TEST_F(EditorActionsTest, CopyPutsTheSelectedColourAsHexText) {
    services.colors.push_back(MakeColorRef(0xAB, 0x0C, 0x5F));
    // The double-click opens the chooser, which gives entry 77 the queued colour.
    DoubleClick(CellCentre(77));
    // Other text first, so the check proves that Ctrl+C wrote the clipboard.
    QGuiApplication::clipboard()->setText("something else");
    Key(Qt::Key_C, Qt::ControlModifier);
    // Lower-case hex after a #, two digits per component: 0xAB, 0x0C and 0x5F give #ab0c5f.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "#ab0c5f");
}

TEST_F(EditorActionsTest, PasteAppliesAColourTextAsTheChooserWouldOrBeeps) {
    // Entry 10 a node, so that the pasted colour also ramps from it to node 20.
    Click(CellCentre(20));
    ClickControl(1059);
    Click(CellCentre(10));
    ClickControl(1059);
    // Accepted: #rrggbb, three decimals with commas and surrounding whitespace, short #rgb with
    // each digit doubled (F to FF, A to AA, 0 to 00) and bare hex. Refused: a colour name, empty
    // text, two components, and a component above 255.
    const struct {
        const char* text;
        std::optional<ColorRef> colour;
    } cases[] = {
        {"#0a1b2c", MakeColorRef(0x0A, 0x1B, 0x2C)},
        {"  200, 100, 50\n", MakeColorRef(200, 100, 50)},
        {"#FA0", MakeColorRef(0xFF, 0xAA, 0x00)},
        {"a0b0c0", MakeColorRef(0xA0, 0xB0, 0xC0)},
        {"red", std::nullopt},
        {"", std::nullopt},
        {"1, 2", std::nullopt},
        {"256 0 0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QGuiApplication::clipboard()->setText(c.text);
        // Each case starts from whatever the previous case left, so the expectation is built from
        // this snapshot.
        const Snapshot before = Take();
        const int beeps = services.beeps;

        Key(Qt::Key_V, Qt::ControlModifier);

        if (c.colour) {
            // SetSelectedColor on the snapshot recomputes the ramp from node 10 to node 20 just as
            // a chooser result would.
            CPalette expected = before.state;
            expected.SetSelectedColor(*c.colour);
            EXPECT_EQ(State(), expected);
            EXPECT_EQ(Fields(), (std::array<QString, 4>{QString::number(RedOf(*c.colour)),
                                                        QString::number(GreenOf(*c.colour)),
                                                        QString::number(BlueOf(*c.colour)), "10"}));
            ExpectSamePicture(Shown(), Drawn(expected));
            EXPECT_EQ(services.beeps, beeps);
        } else {
            ExpectUnchanged(before);
            // Refused text beeps once and changes nothing.
            EXPECT_EQ(services.beeps, beeps + 1);
        }
    }
}

TEST_F(EditorActionsTest, HoverShowsTheEntrysDetailsForNodesAndOtherEntries) {
    services.colors.push_back(MakeColorRef(0xE6, 0x28, 0x5A));
    // Entry 53 gets #e6285a and control 1059 is clicked while it is selected; the expected text
    // below calls it a node.
    DoubleClick(CellCentre(53));
    ClickControl(1059);
    const struct {
        int entry;
        const char* text;
    } cases[] = {
        {53, "Entry 53: #e6285a\nRed 230, green 40, blue 90\n15-bit 0x2CBC\nNode"},
        {200, "Entry 200: #c8c8c8\nRed 200, green 200, blue 200\n15-bit 0x6739\nNot a node"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const QPoint at = CellCentre(c.entry);
        // The event goes straight to the dialog with both the local and the global position, as a
        // resting pointer's tooltip request would.
        QHelpEvent help(QEvent::ToolTip, at, dialog->mapToGlobal(at));
        QApplication::sendEvent(dialog.get(), &help);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), c.text);
    }

    // (5, 5) lies on no cell, so the tooltip must go.
    QHelpEvent outside(QEvent::ToolTip, QPoint(5, 5), dialog->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(dialog.get(), &outside);
    // qWaitFor polls until the tooltip is hidden instead of checking once.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
}

TEST_F(EditorActionsTest, RightClickOnACellSelectsItThenOffersTheActionsWithTheirKeys) {
    // With nullopt the scripted menu returns no choice, as if dismissed, but it still records the
    // item texts.
    services.menuChoices.push_back(std::nullopt);
    RightClick(CellCentre(37));

    ExpectSelected(37);
    ASSERT_EQ(services.menus.size(), 1u);
    // Each item carries its shortcut in brackets, and "-" stands for a separator.
    EXPECT_EQ(services.menus[0],
              (QStringList{"Edit colour… (F2)", "Copy (Ctrl+C)", "Paste (Ctrl+V)", "Copy palette (Ctrl+Shift+C)",
                           "Paste palette (Ctrl+Shift+V)", "-", "Add node (Ins)", "Remove node (Del)", "-",
                           "Undo (Ctrl+Z)", "Redo (Ctrl+Shift+Z)", "-", "Import palette…", "Export palette…"}));

    // Choices are matched against the item text without its key hint.
    services.menuChoices.push_back("Add node");
    RightClick(CellCentre(38));
    EXPECT_TRUE(State().IsNode(38));
    // After Add node, the Undo item names the step it would undo.
    services.menuChoices.push_back("Undo Add node");
    RightClick(CellCentre(38));
    EXPECT_FALSE(State().IsNode(38));
    services.menuChoices.push_back(std::nullopt);
    RightClick(CellCentre(38));
    // After the undo, the Redo item names that step and keeps its key hint.
    EXPECT_TRUE(services.menus.back().contains("Redo Add node (Ctrl+Shift+Z)"));

    services.colors.push_back(MakeColorRef(1, 2, 3));
    // Edit colour in the menu takes the queued colour exactly as F2 does.
    services.menuChoices.push_back("Edit colour…");
    RightClick(CellCentre(39));
    EXPECT_EQ(State().ColorOf(39), MakeColorRef(1, 2, 3));
    EXPECT_EQ(Fields(), (std::array<QString, 4>{"1", "2", "3", "39"}));
}

TEST_F(EditorActionsTest, RightClickOutsideEveryCellShowsNoMenuAndChangesNothing) {
    Click(CellCentre(17));
    const Snapshot before = Take();
    // All four points lie off the grid: the corner, right of it, below it, and on a control.
    for (const QPoint point : {QPoint(5, 5), QPoint(410, 10), QPoint(20, 430), dialog->Control(1031)->geometry().center()}) {
        // x * 1000 + y packs the point into one traced number, so (410, 10) gives 410010.
        SCOPED_TRACE(point.x() * 1000 + point.y());
        RightClick(point);
        ExpectUnchanged(before);
    }
    // None of the right-clicks reached the menu service.
    EXPECT_TRUE(services.menus.empty());
}

// The platform turns the Menu key into this event for the focus widget, here the OK button.
TEST_F(EditorActionsTest, TheMenuKeyShowsTheMenuForTheSelectedEntry) {
    Click(CellCentre(17));
    const Snapshot before = Take();
    services.menuChoices.push_back(std::nullopt);
    // The Keyboard reason is what the Menu key gives. The position is on the OK button rather than
    // on a cell, so the menu serves the selected entry.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(2, 2), dialog->Control(1)->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(dialog->Control(1), &menuKey);
    // One menu is shown and, with no choice made, nothing changes.
    EXPECT_EQ(services.menus.size(), 1u);
    ExpectUnchanged(before);
}

TEST_F(EditorActionsTest, MoreEntriesFollowInTheOrderAdded) {
    // The action is parented to the dialog, which deletes it.
    auto* extra = new QAction("Preview", dialog.get());
    // Added after the built-in entries, so the separator and then the action end the menu.
    dialog->Actions().AddMenuSeparator();
    dialog->Actions().AddMenuAction(extra);
    // A menu built afresh from the actions must end with the two added items.
    const auto menu = dialog->Actions().CreateContextMenu();
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.back(), extra);
}

// "Import palette…" takes any kind the recognition takes and "Export palette…" writes the kind
// the dialog's filter chose; both count for "unsaved" as a load and a save do.
TEST_F(EditorActionsTest, ImportAndExportGoThroughEveryKind) {
    const testing_support::TempFolder folder("zendrix-import");
    const auto gimp = folder / "warm.gpl";
    // Two colour lines, the second with leading spaces and a name after its numbers.
    std::ofstream(gimp) << "GIMP Palette\nName: warm\n#\n255 0 0\tRed\n  0 128 255 Blue\n";
    // Entry 2 becomes a node, and the red field's text is kept to show that the import leaves the
    // fields alone.
    Click(CellCentre(2));
    ClickControl(1059);
    const QString fields = Edit(1049)->text();

    // The scripted open dialog returns this path when Import asks for one.
    services.importPaths.push_back(gimp);
    services.menuChoices.push_back("Import palette…");
    RightClick(CellCentre(2));

    EXPECT_EQ(State().ColorOf(0), MakeColorRef(255, 0, 0));
    EXPECT_EQ(State().ColorOf(1), MakeColorRef(0, 128, 255));
    EXPECT_TRUE(State().IsNode(2)) << "entries past the file's two colours keep what they had";
    EXPECT_EQ(Edit(1049)->text(), fields) << "a load leaves the fields alone";
    EXPECT_FALSE(document->HasUnsavedChanges());
    ExpectSamePicture(Shown(), Drawn(State()));

    services.colors.push_back(MakeColorRef(1, 2, 3));
    // The double-click gives entry 5 the queued colour, leaving unsaved changes.
    DoubleClick(CellCentre(5));
    ASSERT_TRUE(document->HasUnsavedChanges());
    const auto exported = folder / "out.act";
    // The scripted save dialog returns this path, with the ACT kind as the filter's choice.
    services.exportTargets.push_back(ExportTarget{exported, FileKind::Act});
    services.menuChoices.push_back("Export palette…");
    RightClick(CellCentre(5));

    EXPECT_FALSE(document->HasUnsavedChanges()) << "an export in any kind is a save";
    const std::string bytes = testing_support::FileContents(exported);
    // 772 is 256 three-byte entries (768 bytes) plus four more bytes.
    ASSERT_EQ(bytes.size(), 772u);
    // Entry 5's red, green and blue start at byte 5 * 3 = 15.
    EXPECT_EQ(bytes.substr(15, 3), "\x01\x02\x03");
    CPalette back;
    // Loading the written file back gives the same reds as the dialog.
    ASSERT_EQ(LoadPaletteFile(exported, back), FileStatus::Ok);
    EXPECT_EQ(back.m_red, State().m_red);

    // A cancelled dialog and a failed import change nothing and say why.
    const Snapshot before = Take();
    // nullopt is a cancelled open dialog, which shows no warning.
    services.importPaths.push_back(std::nullopt);
    services.menuChoices.push_back("Import palette…");
    RightClick(CellCentre(5));
    // A missing file fails with a warning, and it is the only warning counted below.
    services.importPaths.push_back(folder / "missing.gpl");
    services.menuChoices.push_back("Import palette…");
    RightClick(CellCentre(5));
    ExpectUnchanged(before);
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_EQ(services.warnings[0].text, "Unable to open file for reading");
}

TEST_F(EditorActionsTest, TheWholePaletteTravelsAsTextOnTheClipboard) {
    services.colors.push_back(MakeColorRef(0xAB, 0x0C, 0x5F));
    DoubleClick(CellCentre(1));
    // Ctrl+Shift+C copies every entry, not just the selected one.
    Key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    // One line per entry, each ending in a newline: 256 entries give 256 newlines.
    EXPECT_EQ(copied.count(u'\n'), 256);
    // Entry 0 is black, entry 1 has the chosen colour and entry 2 is still grey 2, because the
    // start palette holds grey i at entry i.
    EXPECT_TRUE(copied.startsWith("000000\nab0c5f\n020202\n")) << copied.left(30).toStdString();

    // With entry 7 selected, the fields show entry 7 before every paste.
    Click(CellCentre(7));
    // firstEntries lists colours the first entries must hold, and an empty list checks none. A
    // single bad line refuses the whole text.
    const struct {
        const char* name;
        QString text;
        bool loads;
        std::vector<ColorRef> firstEntries;
    } cases[] = {
        {"hex list", "ff0000\n#00ff00\n", true, {MakeColorRef(255, 0, 0), MakeColorRef(0, 255, 0)}},
        {"GIMP palette", "GIMP Palette\r\nName: x\r\n  1   2   3\tone\r\n", true, {MakeColorRef(1, 2, 3)}},
        {"JASC-PAL text", "JASC-PAL\r\n0100\r\n1\r\n9 8 7\r\n", true, {}},
        {"what was copied", copied, true, {MakeColorRef(0, 0, 0), MakeColorRef(0xAB, 0x0C, 0x5F)}},
        {"plain words", "not a palette", false, {}},
        {"one stray line", "ff0000\nnot a colour\n", false, {}},
        {"empty", "", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText(c.text);
        const Snapshot before = Take();
        const int beeps = services.beeps;
        // index(), not count(): earlier cases undo their step, which stays on the stack as redo.
        const int steps = document->UndoStack().index();

        Key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);

        // What a file of the same bytes would give, loaded into the same palette.
        CPalette expected = before.state;
        const QByteArray bytes = c.text.toUtf8();
        // The loader, run on the same bytes restricted to text kinds, decides the expected
        // palette, so the test follows its rules.
        const bool loads = LoadPaletteBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                      static_cast<std::size_t>(bytes.size())),
                                            expected, AcceptedKinds::Text) == FileStatus::Ok;
        // Fails if the case table no longer agrees with the loader.
        ASSERT_EQ(loads, c.loads);
        if (!loads) {
            ExpectUnchanged(before);
            EXPECT_EQ(services.beeps, beeps + 1);
            continue;
        }
        EXPECT_EQ(State(), expected);
        for (std::size_t i = 0; i < c.firstEntries.size(); ++i) {
            EXPECT_EQ(State().ColorOf(static_cast<int>(i)), c.firstEntries[i]) << " When i=" << i;
        }
        // The fields still show entry 7's earlier values.
        EXPECT_EQ(Fields(), before.fields) << "a load leaves the fields alone";
        ExpectSamePicture(Shown(), Drawn(expected));
        EXPECT_EQ(services.beeps, beeps);
        // A paste that changes nothing adds no undo step; one that changes the palette adds
        // exactly one.
        EXPECT_EQ(document->UndoStack().index(), steps + (expected == before.state ? 0 : 1));
        if (expected != before.state) {
            // Undo restores the snapshot, so the next case starts from the same palette.
            Key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(State(), before.state);
        }
    }
}

// Drag-and-drop fixture with its own temporary folder for the files it drags.
class DropTest : public EditorActionsTest {
public:
    // Sends the drag's entry and, when it was accepted, the drop, as a file manager's drag would.
    bool DragAndDrop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = CellCentre(100);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog.get(), &enter);
        // When the drag's entry is refused, no drop is sent, just as a refused drag never delivers
        // one.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog.get(), &drop);
        // Lets events posted while the drop was handled run before the result is read.
        QCoreApplication::processEvents();
        return drop.isAccepted();
    }

    testing_support::TempFolder folder{"zendrix-drop"};
};

TEST_F(DropTest, DroppingAFileLoadsTheFirstLocalOne) {
    CPalette first;
    // first.pal has entry 3 red and second.pal holds a default palette, so loading the wrong file
    // would show.
    first.SelectEntry(3);
    first.SetSelectedColor(MakeColorRef(255, 0, 0));
    ASSERT_EQ(SavePaletteFile(folder / "first.pal", FileKind::Rgb24, first), FileStatus::Ok);
    ASSERT_EQ(SavePaletteFile(folder / "second.pal", FileKind::Rgb24, CPalette()), FileStatus::Ok);
    ClickControl(1059);

    // The web URL comes first and must be skipped; of the two local files, only the first loads.
    ASSERT_TRUE(DragAndDrop({QUrl("https://example.org/x.pal"), QUrl::fromLocalFile(QString::fromStdString((folder / "first.pal").string())),
                             QUrl::fromLocalFile(QString::fromStdString((folder / "second.pal").string()))}));

    EXPECT_EQ(State().ColorOf(3), MakeColorRef(255, 0, 0));
    EXPECT_FALSE(State().IsNode(0));
    // A dropped file counts as a load.
    EXPECT_FALSE(document->HasUnsavedChanges());
    ExpectSamePicture(Shown(), Drawn(State()));
    // No file dialog was asked for.
    EXPECT_TRUE(services.pathRequests.empty());
}

TEST_F(DropTest, OnlyLocalFilesAreTakenAndAFailedLoadShowsItsMessage) {
    const Snapshot before = Take();
    // Neither a remote URL nor an empty list is accepted when the drag enters.
    EXPECT_FALSE(DragAndDrop({QUrl("https://example.org/x.pal")}));
    EXPECT_FALSE(DragAndDrop({}));
    ExpectUnchanged(before);

    // A local file is accepted even when it is missing; the load then fails with a warning.
    EXPECT_TRUE(DragAndDrop({QUrl::fromLocalFile(QString::fromStdString((folder / "missing.pal").string()))}));
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_EQ(services.warnings[0].text, "Unable to open file for reading");
    ExpectUnchanged(before);
}

}  // namespace
}  // namespace zendrix
