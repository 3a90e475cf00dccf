// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include "files/file_commands.h"
#include "tests/support/test_support.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/compare_window.h"
#include "view/entry_marks.h"

namespace zendrix {
namespace {

// Zero reads as "no entry", one takes the singular, and every other count takes the plural.
TEST(DifferenceCount, SaysHowManyEntriesDiffer) {
    EXPECT_EQ(DifferenceCount(0), "no entry differs");
    EXPECT_EQ(DifferenceCount(1), "1 entry differs");
    EXPECT_EQ(DifferenceCount(12), "12 entries differ");
    EXPECT_EQ(DifferenceCount(256), "256 entries differ");
}

// A node flag alone makes an entry differ, just as a colour component does. Setting blue 255 to 0
// differs because it changes the default value.
TEST(DifferingEntries, ColoursAndNodeFlagsCount) {
    CPalette ours;
    CPalette theirs;
    theirs.m_red[3] = 99;
    theirs.m_node[7] = 1;
    theirs.m_blue[255] = 0;
    const std::bitset<kEntryCount> differing = DifferingEntries(ours, theirs);
    EXPECT_EQ(differing.count(), 3u);
    EXPECT_TRUE(differing[3] && differing[7] && differing[255]);
}

class CompareTest : public DialogFixture {
public:
    void SetUp() override {
        DialogFixture::SetUp();
        compare = new CCompareActions(*dialog, services);
        // The file: the grey start palette with entries 3 and 200 coloured and 7 a node.
        inFile.m_red[3] = 255;
        inFile.m_green[200] = 0;
        inFile.m_node[7] = 1;
        // The file is written once per test; every comparison in that test reads this same path.
        ASSERT_EQ(SavePaletteFile(path, FileKind::Rgb24, inFile), FileStatus::Ok);
    }

    // What the comparison should show: the file's palette with the editor's current entry
    // ringed and each entry that differs from the editor's marked.
    CImage Expected(CCompareWindow& window) const {
        // The file's palette is shown, but with the editor's current entry selected, so the ring
        // follows the editor and not the file.
        CPalette shown = inFile;
        shown.SelectEntry(State().m_selected);
        CImage image;
        // The window's button colour is the background, so the expected picture matches what the
        // window paints.
        const ColorRef face = ToColorRef(window.palette().color(QPalette::Button).rgb());
        CreateImage(image, dialog->Geometry(), face);
        DrawAll(image, shown, dialog->Geometry(), face);
        DrawEntryMarks(image, dialog->Geometry(), DifferingEntries(State(), inFile));
        return image;
    }
    void ExpectShows(CCompareWindow& window) const {
        const CImage expected = Expected(window);
        const QImage shown = window.grab().toImage();
        int drawn = 0;
        int painted = 0;
        for (int y = 0; y < expected.Height(); ++y) {
            for (int x = 0; x < expected.Width(); ++x) {
                // Two checks: the picture the window holds, and what it actually paints after it
                // is offset by kImageOrigin in the grab.
                drawn += window.Image().Pixel(x, y) != expected.Pixel(x, y);
                painted += ToColorRef(shown.pixel(kImageOrigin + x, kImageOrigin + y)) != expected.Pixel(x, y);
            }
        }
        EXPECT_EQ(drawn, 0) << "pixels of the picture";
        EXPECT_EQ(painted, 0) << "pixels the window shows";
    }

    CCompareActions* compare = nullptr;
    CPalette inFile;
    testing_support::TempFolder folder{"zendrix-compare"};
    std::filesystem::path path = folder / "other.pal";
};

TEST_F(CompareTest, MarksEachDifferingEntryCountsThemAndFollowsTheEditor) {
    services.importPaths.push_back(path);
    services.menuChoices.push_back(QStringLiteral("Compare with…"));
    // The queued menu choice and import path answer the context menu and the file question in that
    // order.
    QTest::mouseClick(Window(), Qt::RightButton, {}, CellCentre(0));
    ASSERT_EQ(compare->Windows().size(), 1);
    CCompareWindow& window = *compare->Windows()[0];
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), "other.pal - 3 entries differ");
    EXPECT_EQ(window.Differing(), 3);
    ExpectShows(window);

    // The editor gives entry 3 the file's colour and makes 9 a node.
    Click(CellCentre(3));
    services.colors.push_back(MakeColorRef(255, 3, 3));
    dialog->EditColour();
    Click(CellCentre(9));
    ClickControl(1059);
    EXPECT_EQ(window.windowTitle(), "other.pal - 3 entries differ");
    ExpectShows(window);
    EXPECT_FALSE(DifferingEntries(State(), inFile)[3]);

    // The two undos remove the node and the colour, then loading the file itself leaves no
    // difference.
    document->UndoStack().undo();
    document->UndoStack().undo();
    document->Replace(PaletteAction::Load, inFile);
    EXPECT_EQ(window.windowTitle(), "other.pal - no entry differs");
    ExpectShows(window);
}

TEST_F(CompareTest, AClickThereSelectsTheEntryInTheEditor) {
    CCompareWindow* window = compare->OpenComparison(path);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (const int entry : {200, 0, 255}) {
        // A click on a cell of the comparison selects that entry in the editor; the current-entry
        // field shows its number and the ring moves in both.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, window->CellRect(entry).center());
        EXPECT_EQ(State().m_selected, entry);
        EXPECT_EQ(Fields()[3], QString::number(entry));
        ExpectShows(*window);
    }
    const CPalette before = State();
    // A click outside every cell changes nothing and adds no undo step.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(State(), before) << "outside every cell";
    EXPECT_EQ(document->UndoStack().count(), 0);
}

TEST_F(CompareTest, AFileThatDoesNotLoadOpensNothingAndSaysWhy) {
    EXPECT_EQ(compare->OpenComparison(folder / "missing.pal"), nullptr);
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_EQ(services.warnings[0].text, "Unable to open file for reading");
    EXPECT_TRUE(compare->Windows().isEmpty());
    // A nullopt import path stands for a refused file question; the menu choice then opens no
    // window.
    services.importPaths.push_back(std::nullopt);
    services.menuChoices.push_back(QStringLiteral("Compare with…"));
    QTest::mouseClick(Window(), Qt::RightButton, {}, CellCentre(0));
    EXPECT_TRUE(compare->Windows().isEmpty());
}

}  // namespace
}  // namespace zendrix
