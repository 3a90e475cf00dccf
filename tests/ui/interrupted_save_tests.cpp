// SPDX-License-Identifier: GPL-3.0-or-later
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/file_commands.h"
#include "files/memory_stream.h"
#include "tests/support/test_support.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/question_box.h"

namespace zendrix {
namespace {

namespace fs = std::filesystem;

// Id of the control that Load() clicks to start a load; the layout test's tab order includes the
// same id.
constexpr int kLoad = 1064;

// Writes the palette's entries as a RIFF palette into memory and returns the bytes, so the tests
// can both write the two files and compare a file byte for byte with what a save of a given
// palette would hold.
std::string RiffOf(const CPalette& palette) {
    MemoryStream stream;
    SavePalette(stream, FileKind::Riff, palette.Entries());
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// A default palette that differs only in entry 5's red. The file and its copy differ only there,
// so m_red[5] after a load shows whose bytes were read: 111 for the interrupted file, 222 for the
// copy.
CPalette WithRed(std::uint8_t red) {
    CPalette palette;
    palette.m_red[5] = red;
    return palette;
}

// A palette file whose save was interrupted: it holds what the save left, the copy beside it
// the bytes it had before.
class InterruptedSaveTest : public DialogFixture {
public:
    // Runs before each test. It leaves the situation an interrupted save leaves: the file holds
    // the 111 version, and the copy beside it, named with the ".zendrix-old" suffix, holds the 222
    // version.
    void SetUp() override {
        DialogFixture::SetUp();
        std::ofstream(file, std::ios::binary) << RiffOf(WithRed(111));
        std::ofstream(copy, std::ios::binary) << RiffOf(WithRed(222));
    }

    // Queues the file as the next path the fake services return, then clicks the load control.
    // Each load needs its own push, because every load asks for a path again.
    void Load() {
        services.paths.push_back(file);
        ClickControl(kLoad);
    }

    testing_support::TempFolder folder{"zendrix-interrupted"};
    fs::path file = folder / "game.pal";
    fs::path copy = folder / "game.pal.zendrix-old";
};

TEST_F(InterruptedSaveTest, TheLoadOffersToRestoreTheBytesTheFileHadBefore) {
    // The answer is queued before the load that asks for it. Restoring is expected to do four
    // things: put the copy's bytes back into the file, remove the copy, load the 222 palette
    // without marking it unsaved, and raise no warning.
    services.restoreAnswers.push_back(RestoreAnswer::Restore);
    Load();
    ASSERT_EQ(services.restoreQuestions.size(), 1u);
    EXPECT_EQ(services.restoreQuestions[0], QString::fromStdString(file.string() +
                                                                   "\nThe file as it was before that save is kept in " +
                                                                   copy.string() + "."));
    EXPECT_EQ(State().m_red[5], 222);
    EXPECT_EQ(testing_support::FileContents(file), RiffOf(WithRed(222)));
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(document->HasUnsavedChanges());
    EXPECT_TRUE(services.warnings.empty());

    // No answer is queued this time. The count stays at one because, with the copy gone, the load
    // asks nothing.
    Load();
    EXPECT_EQ(services.restoreQuestions.size(), 1u) << "asked once: the copy is gone";
}

TEST_F(InterruptedSaveTest, OpenAsItIsLoadsTheFileAndCancelLoadsNothing) {
    // Cancel must leave the editor's palette at its default and push nothing onto the undo stack.
    services.restoreAnswers.push_back(RestoreAnswer::Cancel);
    Load();
    EXPECT_EQ(State(), CPalette());
    EXPECT_EQ(document->UndoStack().count(), 0);

    // Open as it is loads the file's own 111 bytes, is asked a second time, and keeps the copy for
    // a later load.
    services.restoreAnswers.push_back(RestoreAnswer::OpenAsItIs);
    Load();
    EXPECT_EQ(State().m_red[5], 111);
    EXPECT_EQ(services.restoreQuestions.size(), 2u);
    EXPECT_EQ(testing_support::FileContents(copy), RiffOf(WithRed(222))) << "the copy stays";
    EXPECT_TRUE(services.warnings.empty());
}

// Restore is the default; Escape cancels.
TEST(RestoreQuestionBox, CaptionTextButtonsRestoreAsDefaultAndEscapeCancels) {
    QWidget owner;
    owner.show();
    QtModalServices services;
    // Each case names the key or button, says how to press it on the box, and gives the answer it
    // must produce. Enter picks the default, Restore; Escape cancels; the No button carries the
    // "Open as it is" label.
    const struct {
        const char* name;
        void (*answer)(QMessageBox&);
        RestoreAnswer expected;
    } cases[] = {
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, RestoreAnswer::Restore},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, RestoreAnswer::Cancel},
        {"Open as it is", [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, RestoreAnswer::OpenAsItIs},
    };
    // The expected question, the button labels, and the default button, which is QMessageBox::Yes,
    // the one that yields Restore.
    const QuestionBoxLooks looks{"A save of this file was interrupted. Put back the file as it was before that save?",
                                 {"Cancel", "Open as it is", "Restore"}, QMessageBox::Yes};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case asks afresh through the same services object and compares the answer that
        // AskRestoreInterruptedSave returns.
        EXPECT_EQ(AnswerQuestionBox(owner, looks, c.answer,
                                    [&] { return services.AskRestoreInterruptedSave(owner, "game.pal"); }),
                  c.expected);
    }
}

}  // namespace
}  // namespace zendrix
