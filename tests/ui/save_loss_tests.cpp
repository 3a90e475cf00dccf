// SPDX-License-Identifier: GPL-3.0-or-later
#include <QMessageBox>
#include <QPushButton>

#include "files/file_commands.h"
#include "model/colour_depth.h"
#include "tests/support/test_support.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/question_box.h"
#include "ui/save_loss.h"

namespace zendrix {
namespace {

// Each case pairs a kind and a SaveLoss with the expected question; in these cases the first
// number counts the dropped nodes and the second the changed colours. One node or one colour takes
// the singular ("drops the node", "1 colour"), both losses join with "and", and {0, 0} gives an
// empty text even for kinds that could lose something.
TEST(LossQuestion, NamesTheKindAndWhatItLoses) {
    const struct {
        FileKind kind;
        SaveLoss loss;
        const char* text;
    } cases[] = {
        {FileKind::Jasc, {4, 0}, "Saving as JASC-PAL drops the 4 nodes."},
        {FileKind::Bgr15, {0, 173}, "Saving as BGR 15 changes 173 colours: it keeps the top 5 bits of each component."},
        {FileKind::Gpl, {1, 0}, "Saving as GIMP palette drops the node."},
        {FileKind::Hex, {2, 0}, "Saving as hex list drops the 2 nodes."},
        {FileKind::Act, {256, 0}, "Saving as Photoshop colour table drops the 256 nodes."},
        {FileKind::Bgr15, {0, 1}, "Saving as BGR 15 changes 1 colour: it keeps the top 5 bits of each component."},
        {FileKind::Bgr15, {3, 7},
         "Saving as BGR 15 drops the 3 nodes and changes 7 colours: it keeps the top 5 bits of each component."},
        {FileKind::Rgb24, {0, 0}, ""},
        {FileKind::Jasc, {0, 0}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LossQuestion(c.kind, c.loss), c.text);
}

// Enter and Save must both answer true, and Escape and Cancel false, so the real box must make
// Save its default button and Cancel its escape button; AnswerQuestionBox checks the caption,
// icon, text and owner as well.
TEST(LossQuestionBox, CaptionTextButtonsSaveAsDefaultAndEscapeCancels) {
    QWidget owner;
    owner.show();
    QtModalServices services;
    const struct {
        const char* name;
        void (*answer)(QMessageBox&);
        bool save;
    } cases[] = {
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, true},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
        {"Save", [](QMessageBox& box) { box.button(QMessageBox::Save)->click(); }, true},
        {"Cancel", [](QMessageBox& box) { box.button(QMessageBox::Cancel)->click(); }, false},
    };
    const QString question = "Saving as JASC-PAL drops the 4 nodes.";
    // The buttons are listed in sorted order because AnswerQuestionBox sorts the box's button
    // texts, with their ampersands removed, before comparing.
    const QuestionBoxLooks looks{question, {"Cancel", "Save"}, QMessageBox::Save};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a new box through AskSaveWithLoss with the same owner and question, and
        // the box's answer must come back as the result.
        EXPECT_EQ(AnswerQuestionBox(owner, looks, c.answer, [&] { return services.AskSaveWithLoss(owner, question); }),
                  c.save);
    }
}

// The grey start palette with four nodes at 0, 85, 170 and 255 (a ramp of greys between them),
// and the same snapped to 15 bits, which BGR 15 holds exactly; without nodes, entry 1 differs
// from the start so that there is something to save.
PaletteEntries WithNodes(bool fifteenBit) {
    CPalette palette;
    // Entries 0, 85, 170 and 255 become nodes, and RecalcRamps then fills the entries between
    // them.
    for (int node : {0, 85, 170, 255}) palette.m_node[node] = 1;
    palette.RecalcRamps();
    // Snapping after the ramps gives colours that BGR 15 stores unchanged, so the "15-bit greys"
    // rows expect no BGR 15 question.
    if (fifteenBit) SnapPalette(palette, ColourDepth::Bits15);
    return palette.Entries();
}
PaletteEntries WithoutNodes(bool fifteenBit) {
    CPalette palette;
    // Only entry 1 differs from a fresh palette, so that Replace leaves unsaved changes;
    // unsnapped, the BGR 15 row still expects 224 changed colours.
    palette.m_red[1] = 16;
    palette.m_blue[1] = 248;
    if (fifteenBit) SnapPalette(palette, ColourDepth::Bits15);
    return palette.Entries();
}

// Every file saved by these tests goes into this temporary folder.
class SaveLossTest : public DialogFixture {
public:
    testing_support::TempFolder folder{"zendrix-save-loss"};
};

// Each written kind with and without nodes, in colours 15 bits hold and in colours they do not;
// each question answered Save and Cancel.
TEST_F(SaveLossTest, ALossySaveAsksFirstAndLeavesThePaletteUnsaved) {
    const struct {
        const char* name;
        PaletteEntries entries;
    } palettes[] = {
        {"nodes, 24-bit greys", WithNodes(false)},
        {"nodes, 15-bit greys", WithNodes(true)},
        {"no nodes, 24-bit greys", WithoutNodes(false)},
        {"no nodes, 15-bit greys", WithoutNodes(true)},
    };
    // Each question column lines up with `palettes` by index. Rgb24 and Riff never ask, BGR 15
    // asks only for unsnapped colours, and the four node-dropping kinds ask only when the palette
    // has nodes.
    const struct {
        FileKind kind;
        const char* question[4];  // for each palette above; "" asks nothing
    } kinds[] = {
        {FileKind::Rgb24, {"", "", "", ""}},
        {FileKind::Riff, {"", "", "", ""}},
        {FileKind::Bgr15,
         {"Saving as BGR 15 changes 224 colours: it keeps the top 5 bits of each component.", "",
          "Saving as BGR 15 changes 224 colours: it keeps the top 5 bits of each component.", ""}},
        {FileKind::Jasc, {"Saving as JASC-PAL drops the 4 nodes.", "Saving as JASC-PAL drops the 4 nodes.", "", ""}},
        {FileKind::Gpl, {"Saving as GIMP palette drops the 4 nodes.", "Saving as GIMP palette drops the 4 nodes.", "", ""}},
        {FileKind::Hex, {"Saving as hex list drops the 4 nodes.", "Saving as hex list drops the 4 nodes.", "", ""}},
        {FileKind::Act,
         {"Saving as Photoshop colour table drops the 4 nodes.", "Saving as Photoshop colour table drops the 4 nodes.",
          "", ""}},
    };
    // n gives each pass a fresh file name, so exists(path) shows whether this pass wrote its file.
    int n = 0;
    for (const auto& k : kinds) {
        for (std::size_t p = 0; p < std::size(palettes); ++p) {
            for (const bool save : {true, false}) {
                const QString question = k.question[p];
                // When no question is expected there is no Cancel to give, and that pass would
                // repeat the Save pass, so it is skipped.
                if (question.isEmpty() && !save) continue;
                SCOPED_TRACE(std::string(InfoOf(k.kind).name) + ", " + palettes[p].name + (save ? ", Save" : ", Cancel"));
                Open(96);
                document->Replace(PaletteAction::Load, palettes[p].entries);
                ASSERT_TRUE(document->HasUnsavedChanges());
                services.lossQuestions.clear();
                // An answer is queued only when a question is expected; a question that was not
                // expected finds the queue empty, and Next then fails the test.
                if (!question.isEmpty()) services.lossAnswers.push_back(save);
                const std::filesystem::path path = folder / ("saved" + std::to_string(n++));

                dialog->SaveToPath(path, k.kind);

                EXPECT_EQ(services.lossQuestions, question.isEmpty() ? QStringList{} : QStringList{question});
                EXPECT_EQ(std::filesystem::exists(path), save);
                // A save that asked leaves the document unsaved even when the file was written, so
                // closing still asks about what the file lost; only a save that loses nothing
                // clears it.
                EXPECT_EQ(document->HasUnsavedChanges(), !question.isEmpty()) << "saved only when nothing was lost";
                EXPECT_TRUE(services.warnings.empty());
                if (save) {
                    CPalette loaded;
                    // Each written file must load back without error.
                    EXPECT_EQ(LoadPaletteFile(path, loaded).status, FileStatus::Ok);
                }
            }
        }
    }
}

// The question on close still protects the nodes after a save that dropped them, until a save
// that keeps them; through the buttons and "Export palette…".
TEST_F(SaveLossTest, AfterALossySaveClosingStillAsksUntilASaveKeepsEverything) {
    document->Replace(PaletteAction::Load, WithNodes(false));
    services.paths.push_back(folder / "lossy.pal");
    services.lossAnswers.push_back(true);
    // The first save is answered Save and must ask the JASC question for the 4 nodes.
    ClickControl(1069);  // Save JASC
    ASSERT_EQ(services.lossQuestions, QStringList{"Saving as JASC-PAL drops the 4 nodes."});
    services.exportTargets.push_back(ExportTarget{folder / "lossy.gpl", FileKind::Gpl});
    services.lossAnswers.push_back(true);
    services.menuChoices.push_back(QStringLiteral("Export palette…"));
    // The right click pops the context menu, and the queued choice "Export palette…" then uses the
    // queued GIMP target and the second Save answer.
    QTest::mouseClick(Window(), Qt::RightButton, {}, CellCentre(0));
    ASSERT_EQ(services.lossQuestions.size(), 2);
    EXPECT_EQ(services.lossQuestions[1], "Saving as GIMP palette drops the 4 nodes.");
    EXPECT_TRUE(std::filesystem::exists(folder / "lossy.gpl"));

    // Cancelling the close question must keep the dialog open, because both lossy saves left the
    // document unsaved.
    services.closeAnswers.push_back(SaveAnswer::Cancel);
    ClickControl(1);  // OK
    EXPECT_EQ(services.closeQuestions, 1);
    EXPECT_TRUE(dialog->isVisible());

    services.paths.push_back(folder / "whole.pal");
    // RIFF keeps everything, so it asks no question and clears the unsaved state; the OK that
    // follows closes the dialog without a second close question.
    ClickControl(1070);  // Save RIFF keeps nodes and colours
    EXPECT_EQ(services.lossQuestions.size(), 2) << "no question";
    ClickControl(1);
    EXPECT_EQ(services.closeQuestions, 1);
    EXPECT_FALSE(dialog->isVisible());
}

}  // namespace
}  // namespace zendrix
