// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/resource.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <csignal>
#include <fstream>

#include "files/file_commands.h"
#include "tests/support/test_support.h"
#include "tests/ui/dialog_fixture.h"

namespace zendrix {
namespace {

// The Load button's id; it asks for a path with PathMode::Open, while every save button asks with
// PathMode::Save.
constexpr int kLoad = 1064;

struct SaveButton {
    int id;
    FileKind kind;
    const char* name;
};
// Each save button with the kind it writes and a name used both in the trace and as the file name.
constexpr SaveButton kSaveButtons[] = {
    {1066, FileKind::Rgb24, "Save RGB 24"},
    {1068, FileKind::Bgr15, "Save BGR 15"},
    {1069, FileKind::Jasc, "Save JASC"},
    {1070, FileKind::Riff, "Save RIFF"},
};

// Binary mode, so the bytes land exactly as given.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A dialog whose palette differs from the start one in colours, nodes and selection, with a
// fresh temporary folder for files.
class FileCommandTest : public DialogFixture {
public:
    // Leaves nodes at entries 3 and 60, entry 60 coloured (200, 40, 8) and entry 17 selected.
    void SetUp() override {
        DialogFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        Click(CellCentre(3));
        ClickControl(1059);
        services.colors.push_back(MakeColorRef(200, 40, 8));
        DoubleClick(CellCentre(60));
        ClickControl(1059);
        Click(CellCentre(17));
        // A colour left in the queue would answer a later chooser.
        ASSERT_TRUE(services.colors.empty());
    }

    // File("") is the folder itself.
    std::filesystem::path File(const char* name) const {
        return std::filesystem::path(folder.path().toStdString()) / name;
    }

    // Runs `command` and checks that the palette, the fields and the picture stayed as they were
    // and that exactly `message` was shown, with the path and the system's `reason` below it.
    void ExpectFailure(int button, const std::filesystem::path& path, const char* message, const char* reason) {
        const Snapshot before = Take();
        // Cleared so the count below covers only this command.
        services.warnings.clear();
        services.paths.push_back(path);

        ClickControl(button);

        ASSERT_EQ(services.warnings.size(), 1u);
        EXPECT_EQ(services.warnings[0].caption, QCoreApplication::applicationName());
        EXPECT_EQ(services.warnings[0].text, message);
        const QString shownPath = QString::fromStdString(path.string());
        // With an empty reason the detail is the path alone; otherwise it is the path, a newline
        // and the reason.
        EXPECT_EQ(services.warnings[0].detail, *reason ? shownPath + '\n' + reason : shownPath);
        ExpectUnchanged(before);
    }

    // A fresh QTemporaryDir for each test, removed with the fixture.
    QTemporaryDir folder;
};

TEST_F(FileCommandTest, CancellingAnyFileDialogChangesNothing) {
    const Snapshot before = Take();
    std::vector<int> buttons = {kLoad};
    for (const SaveButton& save : kSaveButtons) buttons.push_back(save.id);
    for (int button : buttons) {
        SCOPED_TRACE(button);
        // nullopt is a cancelled file dialog.
        services.paths.push_back(std::nullopt);
        ClickControl(button);
        EXPECT_EQ(services.pathRequests.back(), button == kLoad ? PathMode::Open : PathMode::Save);
        EXPECT_TRUE(services.paths.empty());
        EXPECT_TRUE(services.warnings.empty());
        ExpectUnchanged(before);
    }
    // Nothing was written into the folder.
    EXPECT_TRUE(std::filesystem::is_empty(File("")));
}

TEST_F(FileCommandTest, AFailedLoadShowsItsMessageAndChangesNothing) {
    // Five bytes, too few for any known format.
    WriteFile(File("short.pal"), "hello");
    {
        SCOPED_TRACE("missing file");
        ExpectFailure(kLoad, File("missing.pal"), "Unable to open file for reading", "No such file or directory");
    }
    {
        SCOPED_TRACE("a name that looks like markup");
        // Angle brackets and a non-ASCII letter must appear in the message exactly as written.
        ExpectFailure(kLoad, File("<i>ünter</i>.pal"), "Unable to open file for reading", "No such file or directory");
    }
    {
        SCOPED_TRACE("folder");
        ExpectFailure(kLoad, File(""), "Unable to open file for reading", "Is a directory");
    }
    {
        SCOPED_TRACE("unknown format");
        ExpectFailure(kLoad, File("short.pal"), "Unknown palette file format", "");
    }
    {
        // Opens as a regular file, but neither its size nor its first bytes can be read.
        SCOPED_TRACE("read error");
        ExpectFailure(kLoad, "/proc/self/mem", "Error during reading", "Input/output error");
    }
}

// The message stays the same; the reader's reason goes below the path, as the system's does.
TEST_F(FileCommandTest, ABrokenFileShowsTheReadersReason) {
    WriteFile(File("warm.gpl"), "GIMP Palette\nName: warm\n255 128 0\n255 300 0\n");
    ExpectFailure(kLoad, File("warm.gpl"), "Error during reading", "colour line 4: 300 is more than 255");
}

TEST_F(FileCommandTest, AFailedSaveShowsItsMessageAndLeavesAnExistingFileIntact) {
    // The parent folder does not exist, and the save must not create it.
    ExpectFailure(1069, File("no such folder") / "x.pal", "Unable to open file for writing", "No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(File("no such folder")));

    // 2000 bytes, more than the 100-byte limit set below, so the check can show the old contents
    // survive.
    const std::string original(2000, 'x');
    WriteFile(File("kept.pal"), original);
    // A file size limit below a RIFF palette makes the write itself fail.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, writing past the limit fails with EFBIG instead of ending the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so setrlimit can raise it back afterwards.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ExpectFailure(1070, File("kept.pal"), "Error during writing", "File too large");
    // The limit and the handler are restored before the checks that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(testing_support::FileContents(File("kept.pal")), original);
    // Only kept.pal is in the folder, so the failed save left no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(File("")), {}), 1) << "no temporary left";
}

// A name with control characters shows quoted, so that it cannot pass for a line of the message.
TEST_F(FileCommandTest, AFileMessageQuotesControlCharactersInTheName) {
    const std::string folderName = folder.path().toStdString();
    // An escape, a bell and a newline, followed by text that reads like the system's reason.
    const std::string name = "x\x1B]0;owned\a\nNo such file or directory.pal";
    // Shell-style quoting: plain runs go in single quotes and control characters as $'…' with
    // \033, \a and \n.
    const std::string quoted = "'" + folderName + "/x'$'\\033'']0;owned'$'\\a\\n''No such file or directory.pal'";
    const struct {
        const char* name;
        int button;
        std::filesystem::path path;
        const char* message;
        std::string shownPath;
    } cases[] = {
        {"load", kLoad, File(name.c_str()), "Unable to open file for reading", quoted},
        {"save", 1069, File(name.c_str()) / "p.pal", "Unable to open file for writing", quoted.substr(0, quoted.size() - 1) + "/p.pal'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Snapshot before = Take();
        services.warnings.clear();
        services.paths.push_back(c.path);
        ClickControl(c.button);
        ASSERT_EQ(services.warnings.size(), 1u);
        EXPECT_EQ(services.warnings[0].text, c.message);
        // Exactly one reason line follows the quoted path.
        EXPECT_EQ(services.warnings[0].detail.toStdString(), c.shownPath + "\nNo such file or directory");
        ExpectUnchanged(before);
    }
}

TEST_F(FileCommandTest, EachKindSavesAndLoadsBack) {
    for (const SaveButton& save : kSaveButtons) {
        SCOPED_TRACE(save.name);
        const std::filesystem::path path = File(save.name);
        // An older file already sits at the path, so the save must replace it.
        WriteFile(path, "an older file, replaced");
        services.paths.push_back(path);
        ClickControl(save.id);
        ASSERT_TRUE(services.warnings.empty());

        CPalette expected;
        ASSERT_EQ(LoadPaletteFile(path, expected), FileStatus::Ok);
        // Text carries no nodes; the 15-bit table keeps five bits of each component.
        if (save.kind != FileKind::Jasc) {
            EXPECT_EQ(expected.m_node, State().m_node);
        }
        if (save.kind != FileKind::Bgr15) {
            EXPECT_EQ(expected.m_red, State().m_red);
            EXPECT_EQ(expected.m_green, State().m_green);
            EXPECT_EQ(expected.m_blue, State().m_blue);
        }

        // A fresh window loads it: selection and fields stay, the picture shows the file.
        ScriptedServices otherServices;
        CPaletteDocument otherDocument;
        // A second window with its own services and document, sharing nothing with the fixture's.
        CDialogPalette other(otherServices, otherDocument, 96);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        // Entry 60 is selected in the new window before it loads.
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, CellCentre(60));
        const auto fields = [&] {
            std::array<QString, 4> texts;
            int i = 0;
            // Same control order as Fields(): red, green, blue, entry.
            for (int id : {1049, 1050, 1051, 1054}) texts[i++] = static_cast<QLineEdit*>(other.Control(id))->text();
            return texts;
        };
        const auto fieldsBefore = fields();
        otherServices.paths.push_back(path);
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, other.Control(kLoad)->geometry().center());

        EXPECT_TRUE(otherServices.warnings.empty());
        EXPECT_EQ(otherDocument.Palette().m_red, expected.m_red);
        EXPECT_EQ(otherDocument.Palette().m_node, expected.m_node);
        // A load keeps the selection.
        EXPECT_EQ(otherDocument.Palette().m_selected, 60);
        EXPECT_EQ(fields(), fieldsBefore);
        CPalette shown = expected;
        // The expected picture is the file's palette with entry 60 selected.
        shown.SelectEntry(60);
        ExpectSamePicture(other.grab(other.PictureRect()).toImage(), Drawn(shown));
    }
}

}  // namespace
}  // namespace zendrix
