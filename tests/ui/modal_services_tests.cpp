// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>

#include "tests/ui/question_box.h"
#include "ui/dialog_palette.h"
#include "ui/file_dialog.h"
#include "ui/modal_services.h"
#include "ui/palette_app.h"

namespace zendrix {
namespace {

// The names the dialog lists in its current folder, sorted, once the listing has filled in.
QStringList Listed(const QFileDialog& dialog, qsizetype expectedCount) {
    // "listView" is the object name of the list inside Qt's non-native file dialog. Without it, a
    // marker string is returned so the comparison fails visibly.
    const auto* view = dialog.findChild<QAbstractItemView*>("listView");
    if (view == nullptr) return {"(no list view)"};
    QStringList shown;
    // The file system model fills its rows after the folder is set, so this polls until the
    // expected count appears. On timeout the last listing is still returned, and the caller's
    // comparison shows what was there.
    static_cast<void>(QTest::qWaitFor([&] {
        shown.clear();
        // The view shows a proxy model. Reading rows under the view's root index lists just the
        // current folder, and column 0 holds the names.
        const QAbstractItemModel* proxy = view->model();
        const QModelIndex viewRoot = view->rootIndex();
        for (int row = 0; row < proxy->rowCount(viewRoot); ++row) shown << proxy->index(row, 0, viewRoot).data().toString();
        // Sorting makes the result independent of the view's order. QStringList::sort is case
        // sensitive by default, so "B.PAL" comes before "a.pal".
        shown.sort();
        return shown.size() == expectedCount;
    }));
    return shown;
}

// A plain QFileDialog set up only by ConfigureFileDialog, in a temporary folder of five files. The
// three palette names differ only in the case of their extension.
class FileDialogSetUpTest : public testing::TestWithParam<PathMode> {
public:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // a.pal, B.PAL and c.Pal should pass the *.PAL filter in any case; d.txt and palette
        // should not.
        for (const char* name : {"a.pal", "B.PAL", "c.Pal", "d.txt", "palette"}) {
            std::ofstream(folder.filePath(name).toStdString()) << "x";
        }
        ConfigureFileDialog(dialog, GetParam());
        dialog.setDirectory(folder.path());
        // open() shows the dialog without blocking, so the test goes on. Waiting until it is
        // active makes the focus checks below meaningful.
        dialog.open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    QTemporaryDir folder;
    QFileDialog dialog;
};

TEST_P(FileDialogSetUpTest, ShowsPalFilesInAnyCaseAndStartsWithTheWildcardName) {
    EXPECT_EQ(dialog.nameFilters(), QStringList{"Palette files (*.PAL)"});
    EXPECT_EQ(dialog.defaultSuffix(), "PAL");
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog.acceptMode(), GetParam() == PathMode::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(name, nullptr) << "the file name has the focus";
    // The name box must start with the wildcard and hold focus, so typing acts on it at once.
    EXPECT_EQ(name->text(), "*.PAL");

    // Three of the five files pass the filter.
    EXPECT_EQ(Listed(dialog, 3), (QStringList{"B.PAL", "a.pal", "c.Pal"}));
}

// The start name is expected to be selected, so the typed path replaces it rather than following
// it. Return accepts, and the default suffix turns "new" into "new.PAL".
TEST_P(FileDialogSetUpTest, ATypedNameWithoutExtensionGetsPal) {
    auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(name, nullptr);
    const QString typed = folder.filePath("new");
    QTest::keyClicks(name, typed);
    EXPECT_EQ(name->text(), typed) << "typing replaces the wildcard name";
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFiles(), QStringList{typed + ".PAL"});
}

// The dialog every file command opens, in a folder of a few files and a subfolder.
class PaletteFileDialogTest : public testing::TestWithParam<PathMode> {
public:
    // mkpath on each file's parent makes the sub folder, so the set holds five files at the top
    // and two in sub.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        for (const char* name : {"a.pal", "B.PAL", "c.Pal", "d.txt", "palette", "sub/e.txt", "sub/f.pal"}) {
            QDir(folder.path()).mkpath(QFileInfo(folder.filePath(name)).path());
            std::ofstream(folder.filePath(name).toStdString()) << "x";
        }
        // Built with no parent, in the parameter's mode, starting in the test folder.
        dialog = std::make_unique<CPaletteFileDialog>(nullptr, GetParam(), folder.path());
        dialog->open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        // "fileNameEdit" is the object name of the name box in Qt's widget-based file dialog.
        name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
    }

    // Clears first so the typed text never follows whatever the box holds, then confirms with
    // Return.
    void Confirm(const QString& typed) {
        name->clear();
        QTest::keyClicks(name, typed);
        QTest::keyClick(name, Qt::Key_Return);
    }

    // Every file, hidden ones included, in all subfolders, relative to the test folder and sorted.
    // Comparing before and after shows whether confirming a wildcard created anything.
    QStringList FilesOnDisk() const {
        QStringList files;
        QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files << QDir(folder.path()).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    QTemporaryDir folder;
    std::unique_ptr<CPaletteFileDialog> dialog;
    QLineEdit* name = nullptr;
};

TEST_P(PaletteFileDialogTest, AWildcardNameFiltersTheListingAndNamesNoFile) {
    const QStringList before = FilesOnDisk();
    const struct {
        const char* typed;
        const char* folder;  // relative to the test folder
        QStringList listed;
    } cases[] = {
        {"*.PAL", "", {"B.PAL", "a.pal", "c.Pal", "sub"}},
        {"*.txt", "", {"d.txt", "sub"}},
        {"?.pAl", "", {"B.PAL", "a.pal", "c.Pal", "sub"}},
        {"pal*", "", {"palette", "sub"}},
        {"sub/*.txt", "sub", {"e.txt"}},
        {"*", "sub", {"e.txt", "f.pal"}},
    };
    // The start name first, as the dialog opens with it.
    ASSERT_EQ(name->text(), "*.PAL");
    // The start name is confirmed once before the loop, so the loop does not type "*.PAL" again.
    // Every later case is typed and confirmed.
    QTest::keyClick(name, Qt::Key_Return);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        if (std::string(c.typed) != "*.PAL") Confirm(QString::fromUtf8(c.typed));
        EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.filePath(c.folder)).canonicalPath());
        EXPECT_EQ(Listed(*dialog, c.listed.size()), c.listed);
        EXPECT_EQ(name->text(), QString::fromUtf8(c.typed).section('/', -1)) << "the pattern stays in the name box";
    }
    EXPECT_EQ(FilesOnDisk(), before) << "no file was made";

    // The palette filter is still there to go back to.
    EXPECT_EQ(dialog->nameFilters().first(), "Palette files (*.PAL)");
    // Going back to the palette filter in sub lists only f.pal. sub holds no folders, so no "sub"
    // entry appears.
    dialog->selectNameFilter(dialog->nameFilters().first());
    EXPECT_EQ(Listed(*dialog, 1), QStringList{"f.pal"});

    // A plain name still confirms, in the folder the wildcard opened.
    Confirm("new");
    // "new" is taken in sub, the folder the wildcard opened, and gets the .PAL suffix.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->selectedFiles(), QStringList{QDir(dialog->directory()).filePath("new.PAL")});
}

TEST_P(PaletteFileDialogTest, AWildcardUnderNoFolderChangesNothing) {
    // nowhere does not exist, so the dialog must stay open in the test folder with its palette
    // filter.
    Confirm("nowhere/*.txt");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Palette files (*.PAL)"});
}

TEST_P(PaletteFileDialogTest, AFileThatReallyHasAWildcardInItsNameCanBeChosen) {
    // A real file with '*' in its name. Confirming its exact name must pick the file rather than
    // treat the name as a pattern.
    std::ofstream(folder.filePath("odd*.pal").toStdString()) << "x";
    // Saving over it asks first, as for any existing file.
    bool asked = false;
    // The zero timer fires inside the event loop of any box that Confirm opens. If a box is active
    // it presses Yes and records that it was asked. Only a save is expected to ask, because the
    // file already exists.
    QTimer::singleShot(0, [&] {
        if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = true;
            question->button(QMessageBox::Yes)->click();
        }
    });
    Confirm("odd*.pal");
    EXPECT_EQ(asked, GetParam() == PathMode::Save);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->selectedFiles(), QStringList{folder.filePath("odd*.pal")});
}

INSTANTIATE_TEST_SUITE_P(Modes, PaletteFileDialogTest, testing::Values(PathMode::Open, PathMode::Save),
                         [](const auto& info) { return info.param == PathMode::Open ? "Open" : "Save"; });

// Runs `answer` on the file dialog that `ask` opens, once it is active.
template <class Ask>
auto AnswerFileDialog(Ask ask, const std::function<void(QFileDialog&, QLineEdit&)>& answer) {
    // The timer is queued before ask(), so it fires once the dialog's own event loop is running,
    // with the dialog as the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // If no file dialog comes up, the failure is recorded and any other modal widget is
        // closed, so ask() can return.
        if (dialog == nullptr || !QTest::qWaitForWindowActive(dialog)) {
            ADD_FAILURE() << "no file dialog";
            if (QApplication::activeModalWidget() != nullptr) QApplication::activeModalWidget()->close();
            return;
        }
        // The answer gets the dialog and its name box.
        answer(*dialog, *dialog->findChild<QLineEdit*>("fileNameEdit"));
    });
    return ask();
}

// Answers the file dialog that AskPath opens, as a user would, then returns what AskPath gave.
std::optional<std::filesystem::path> Ask(QtModalServices& services, PathMode mode, QString* openedIn,
                                         const std::function<void(QFileDialog&, QLineEdit&)>& answer) {
    // A fresh owner for each ask; AskPath parents its dialog to it.
    QWidget owner;
    return AnswerFileDialog([&] { return services.AskPath(owner, mode); },
                            [&](QFileDialog& dialog, QLineEdit& name) {
                                *openedIn = QDir(dialog.directory()).canonicalPath();
                                answer(dialog, name);
                            });
}

// Clearing first keeps the start name, such as "*.PAL", from prefixing the typed text.
void Type(QLineEdit& name, const QString& text) {
    name.clear();
    QTest::keyClicks(&name, text);
    QTest::keyClick(&name, Qt::Key_Return);
}

TEST(FileDialogFolder, EachDialogOpensWhereTheLastOneWasConfirmedForTheRunOnly) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath("one/two"));
    const QString one = QDir(folder.filePath("one")).canonicalPath();
    const QString two = QDir(folder.filePath("one/two")).canonicalPath();
    // The process's current folder, where the first dialog of a services object is expected to
    // open.
    const QString start = QDir::current().canonicalPath();
    QtModalServices services;
    QString openedIn;

    // An absolute path typed into the first dialog confirms it in two, which later dialogs should
    // then open in.
    const auto saved = Ask(services, PathMode::Save, &openedIn, [&](QFileDialog&, QLineEdit& name) {
        Type(name, two + "/first.pal");
    });
    EXPECT_EQ(openedIn, start) << "the first dialog opens in the current folder";
    EXPECT_EQ(saved, std::filesystem::path((two + "/first.pal").toStdString()));

    // A name typed in the next dialog is taken in the folder it opened in.
    const auto loaded = Ask(services, PathMode::Open, &openedIn, [&](QFileDialog&, QLineEdit& name) {
        // The relative name is resolved in the folder the dialog opened in, two.
        Type(name, "second.pal");
    });
    EXPECT_EQ(openedIn, two);
    EXPECT_EQ(loaded, std::filesystem::path((two + "/second.pal").toStdString()));

    // Moving about in a dialog that is then cancelled moves nothing.
    const auto cancelled = Ask(services, PathMode::Save, &openedIn, [&](QFileDialog& dialog, QLineEdit&) {
        // The move to one is cancelled with Escape, so the next dialog must still open in two.
        dialog.setDirectory(one);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(openedIn, two);
    EXPECT_EQ(cancelled, std::nullopt);
    // Rejecting directly must also leave two as the start.
    Ask(services, PathMode::Open, &openedIn, [&](QFileDialog& dialog, QLineEdit&) { dialog.reject(); });
    EXPECT_EQ(openedIn, two);

    // A new services object starts again at the current folder, so the remembered folder belongs
    // to each object.
    QtModalServices nextRun;
    Ask(nextRun, PathMode::Open, &openedIn, [&](QFileDialog& dialog, QLineEdit&) { dialog.reject(); });
    EXPECT_EQ(openedIn, start) << "nothing carries over to another run";
    // The dialogs must not change the process's current folder.
    EXPECT_EQ(QDir::current().canonicalPath(), start) << "the process's current folder stays";
}

// The fault this guards against: Enter on the start name saved a file called "*.PAL".
TEST(FileDialogWildcard, EnterOnTheStartNameInASaveSavesNothing) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QtModalServices services;
    QString openedIn;
    // Confirming a load there makes the save dialog open in the test's folder.
    Ask(services, PathMode::Open, &openedIn,
        [&](QFileDialog&, QLineEdit& name) { Type(name, folder.filePath("x.pal")); });

    // An editor at 96 dpi on an empty document, sharing the services whose remembered folder is
    // now the test folder.
    CPaletteDocument document;
    CDialogPalette editor(services, document, 96);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    bool stayedOpen = false;
    // Answers the save dialog opened by the click below. Return on "*.PAL" must leave the dialog
    // open, and Escape then closes it so the click can return.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        EXPECT_EQ(name->text(), "*.PAL");
        QTest::keyClick(name, Qt::Key_Return);
        stayedOpen = dialog->isVisible();
        // Cancelling a dialog that already closed would hide what it answered.
        if (stayedOpen) QTest::keyClick(name, Qt::Key_Escape);
    });
    // The click runs the save and returns only once its dialog has closed, so stayedOpen has been
    // set by then.
    QTest::mouseClick(editor.Control(1066), Qt::LeftButton);
    EXPECT_TRUE(stayedOpen);
    // The folder must hold no file, which shows the wildcard name was never saved.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(ImageDialogSetUp, OpensAnyImageQtReadsAndSavesPngOrTheBmpItCameFrom) {
    QFileDialog open;
    // Open mode with no suggestion: one filter of image patterns, then all files.
    ConfigureImageDialog(open, PathMode::Open, {});
    EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
    ASSERT_EQ(open.nameFilters().size(), 2);
    // Checks only that a few common patterns are in the first filter, not the whole list.
    for (const char* pattern : {"*.png", "*.gif", "*.bmp"}) EXPECT_TRUE(open.nameFilters()[0].contains(pattern)) << pattern;
    EXPECT_EQ(open.nameFilters()[1], "All files (*)");

    QTemporaryDir folder;
    struct Case {
        QString suggested;
        QStringList filters;
        QString suffix;
    };
    // The suggested name's extension decides the filters and the default suffix: a PNG suggestion
    // offers only PNG, and a BMP suggestion offers BMP first, then PNG.
    const Case cases[] = {
        {folder.filePath("art.png"), {"PNG image (*.png)"}, "png"},
        {folder.filePath("art.bmp"), {"BMP image (*.bmp)", "PNG image (*.png)"}, "bmp"},
    };
    for (const Case& c : cases) {
        QFileDialog save;
        ConfigureImageDialog(save, PathMode::Save, c.suggested);
        EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(save.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(save.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(save.nameFilters(), c.filters);
        EXPECT_EQ(save.defaultSuffix(), c.suffix);
        save.open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&save));
        auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(name, nullptr);
        // Whether the box holds a bare name or a full path, resolving it in the folder must give
        // the suggestion.
        EXPECT_EQ(QDir(folder.path()).filePath(name->text()), c.suggested);
        name->clear();
        QTest::keyClicks(name, folder.filePath("new"));
        QTest::keyClick(name, Qt::Key_Return);
        // A bare name gets the suffix, so "new" becomes "new.bmp" in the BMP case.
        EXPECT_EQ(save.selectedFiles(), QStringList{folder.filePath("new." + c.suffix)});
    }
}

TEST(ImageDialogFolder, OpeningStartsWhereTheLastDialogWasConfirmedAndMovesItToo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath("art"));
    const QString art = QDir(folder.filePath("art")).canonicalPath();
    QtModalServices services;
    QString openedIn;
    // Confirming a palette load in art makes art the folder that services remember.
    Ask(services, PathMode::Open, &openedIn, [&](QFileDialog&, QLineEdit& name) { Type(name, art + "/x.pal"); });

    QWidget owner;
    // Answers the image dialog: it records where the dialog opened, moves to the test folder and
    // confirms sprite.png there.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        openedIn = QDir(dialog->directory()).canonicalPath();
        dialog->setDirectory(folder.path());
        Type(*dialog->findChild<QLineEdit*>("fileNameEdit"), "sprite.png");
    });
    // The file is made before asking, because the open dialog shown earlier accepts only existing
    // files.
    std::ofstream(folder.filePath("sprite.png").toStdString()) << "x";
    const auto image = services.AskImagePath(owner, PathMode::Open, {});
    EXPECT_EQ(openedIn, art);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(QFileInfo(QString::fromStdString(image->string())).canonicalFilePath(),
              QFileInfo(folder.filePath("sprite.png")).canonicalFilePath());

    // The next palette dialog must open where the image dialog was confirmed, so both share one
    // remembered folder.
    Ask(services, PathMode::Open, &openedIn, [&](QFileDialog& dialog, QLineEdit&) { dialog.reject(); });
    EXPECT_EQ(openedIn, QDir(folder.path()).canonicalPath());
}

TEST(ExportDialog, TheChosenFilterDecidesTheKindAndTheExtensionOfABareName) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QtModalServices services;
    QWidget owner;
    const struct {
        const char* filter;
        const char* typed;
        FileKind kind;
        const char* saved;
    } cases[] = {
        {"GIMP palette (*.gpl)", "warm", FileKind::Gpl, "warm.gpl"},
        {"Hex list (*.hex)", "lospec", FileKind::Hex, "lospec.hex"},
        {"Photoshop colour table (*.act)", "table.bin", FileKind::Act, "table.bin"},
        {"RIFF palette (*.pal)", "game", FileKind::Riff, "game.pal"},
        // A typed wildcard only filters; the kind stays the one last chosen.
        {"JASC-PAL text (*.pal)", "*.txt", FileKind::Jasc, nullptr},
        // An extension that only one kind has decides the kind; ".pal" follows the filter.
        {"RGB 24 table (*.pal)", "trap.hex", FileKind::Hex, "trap.hex"},
        {"RGB 24 table (*.pal)", "warm.GPL", FileKind::Gpl, "warm.GPL"},
        {"Hex list (*.hex)", "table.act", FileKind::Act, "table.act"},
        {"GIMP palette (*.gpl)", "game.pal", FileKind::Gpl, "game.pal"},
        {"BGR 15 table (*.pal)", "bare", FileKind::Bgr15, "bare.pal"},
    };
    // Each case picks a filter and types a name. An extension used by one kind only decides the
    // kind: "trap.hex" under RGB 24 gives Hex. ".pal" is shared by four kinds, so "game.pal" under
    // GIMP stays Gpl. A bare name gets the filter's extension.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        QStringList filters;
        const auto target = AnswerFileDialog([&] { return services.AskExportTarget(owner); },
                                             [&](QFileDialog& dialog, QLineEdit& name) {
                                                 filters = dialog.nameFilters();
                                                 dialog.setDirectory(folder.path());
                                                 // selectNameFilter only sets the filter, so the
                                                 // signal is emitted by hand as a user's pick would
                                                 // emit it.
                                                 dialog.selectNameFilter(c.filter);
                                                 emit dialog.filterSelected(c.filter);
                                                 Type(name, c.typed);
                                                 // In the wildcard case the first name only filters.
                                                 // "mine" then confirms, with the kind chosen in this
                                                 // case and the .pal extension.
                                                 if (c.saved == nullptr) Type(name, "mine");
                                             });
        // All seven export kinds, in this order, in every dialog.
        EXPECT_EQ(filters, (QStringList{"RGB 24 table (*.pal)", "BGR 15 table (*.pal)", "JASC-PAL text (*.pal)",
                                        "RIFF palette (*.pal)", "GIMP palette (*.gpl)", "Hex list (*.hex)",
                                        "Photoshop colour table (*.act)"}));
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->kind, c.kind);
        const QString saved = c.saved == nullptr ? QStringLiteral("mine.pal") : QString::fromUtf8(c.saved);
        EXPECT_EQ(target->path, std::filesystem::path(QDir(folder.path()).filePath(saved).toStdString()));
    }
}

// "Export selection…": only the kinds that hold a list of colours, chosen as in the export dialog.
TEST(ExportSelectionDialog, OffersOnlyTheKindsThatHoldAListOfColours) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QtModalServices services;
    QWidget owner;
    const struct {
        const char* filter;
        const char* typed;
        FileKind kind;
        const char* saved;
    } cases[] = {
        {"JASC-PAL text (*.pal)", "row", FileKind::Jasc, "row.pal"},
        {"GIMP palette (*.gpl)", "row", FileKind::Gpl, "row.gpl"},
        {"JASC-PAL text (*.pal)", "row.act", FileKind::Act, "row.act"},
    };
    // Only four kinds are offered. "row.act" typed under JASC-PAL gives Act because the extension
    // decides, as in the export dialog.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QStringList filters;
        const auto target = AnswerFileDialog([&] { return services.AskExportSelectionTarget(owner); },
                                             [&](QFileDialog& dialog, QLineEdit& name) {
                                                 filters = dialog.nameFilters();
                                                 dialog.setDirectory(folder.path());
                                                 dialog.selectNameFilter(c.filter);
                                                 emit dialog.filterSelected(c.filter);
                                                 Type(name, c.typed);
                                             });
        EXPECT_EQ(filters, (QStringList{"JASC-PAL text (*.pal)", "GIMP palette (*.gpl)", "Hex list (*.hex)",
                                        "Photoshop colour table (*.act)"}));
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->kind, c.kind);
        EXPECT_EQ(target->path, std::filesystem::path(QDir(folder.path()).filePath(c.saved).toStdString()));
    }
}

// "Swap with…" asks with Qt's own number dialog, offered at the value.
TEST(NumberDialog, GivesTheNumberTypedWithinTheRangeOrNothingWhenCancelled) {
    QtModalServices services;
    QWidget owner;
    // An empty entry accepts the offered 32, "7" accepted gives 7, and Escape gives nothing.
    const struct {
        const char* typed;
        bool accept;
        std::optional<int> expected;
    } cases[] = {{"", true, 32}, {"7", true, 7}, {"7", false, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QString label;
        // Fires inside the number dialog's event loop, which AskNumber starts.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr || !QTest::qWaitForWindowActive(dialog)) {
                ADD_FAILURE() << "no number dialog";
                return;
            }
            // The dialog's label text, to check that the prompt passed to AskNumber is shown.
            label = dialog->findChild<QLabel*>()->text();
            if (*c.typed != '\0') {
                auto* edit = dialog->findChild<QLineEdit*>();
                // Selecting all makes the typed digits replace the offered value.
                edit->selectAll();
                QTest::keyClicks(edit, c.typed);
            }
            QTest::keyClick(dialog, c.accept ? Qt::Key_Return : Qt::Key_Escape);
        });
        // Asks with 32 offered in the range 0 to 253; both 32 and 7 fall inside it.
        EXPECT_EQ(services.AskNumber(owner, "Swap with", "from:", 32, 0, 253), c.expected);
        EXPECT_EQ(label, "from:");
    }
}

TEST(ImportDialog, ListsWhatTheEditorReadsAndAllFiles) {
    QtModalServices services;
    QWidget owner;
    QStringList filters;
    QString name;
    const auto path = AnswerFileDialog([&] { return services.AskImportPath(owner); },
                                       [&](QFileDialog& dialog, QLineEdit& edit) {
                                           filters = dialog.nameFilters();
                                           name = edit.text();
                                           // Rejecting closes the dialog, so AskImportPath must
                                           // return nothing.
                                           dialog.reject();
                                       });
    EXPECT_EQ(path, std::nullopt);
    EXPECT_EQ(filters, (QStringList{"Palettes and indexed images (*.pal *.gpl *.hex *.txt *.act *.png *.gif *.bmp)",
                                    "All files (*)"}));
    EXPECT_EQ(name, "") << "no start name that would have to be cleared first";
}

// The import dialog's first filter. The load dialog offers it second.
const QString kReadable = "Palettes and indexed images (*.pal *.gpl *.hex *.txt *.act *.png *.gif *.bmp)";

// Picks `filter` as a user does in the dialog's list of filters.
void ChooseFilter(QFileDialog& dialog, const QString& filter) {
    // Sets the filter and then emits the signal a user's choice would emit, so both paths run.
    dialog.selectNameFilter(filter);
    emit dialog.filterSelected(filter);
}

TEST(LoadDialog, ThePaletteFilterFirstThenEveryKindTheEditorReadsAndAllFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"a.pal", "b.gpl", "c.hex", "d.png", "e.doc", "f.TXT"}) {
        std::ofstream(folder.filePath(name).toStdString()) << "x";
    }
    QtModalServices services;
    QString openedIn;
    QStringList filters;
    QString selected, name;
    // The listings under the three filters, in the order they are chosen.
    QStringList listed[3];
    Ask(services, PathMode::Open, &openedIn, [&](QFileDialog& dialog, QLineEdit& edit) {
        filters = dialog.nameFilters();
        selected = dialog.selectedNameFilter();
        name = edit.text();
        dialog.setDirectory(folder.path());
        // Only a.pal passes the palette filter here.
        listed[0] = Listed(dialog, 1);
        ChooseFilter(dialog, kReadable);
        // Five files pass the readable filter: f.TXT matches *.txt despite its case, and e.doc is
        // left out.
        listed[1] = Listed(dialog, 5);
        ChooseFilter(dialog, "All files (*)");
        // All six files, e.doc included.
        listed[2] = Listed(dialog, 6);
        dialog.reject();
    });
    EXPECT_EQ(filters, (QStringList{"Palette files (*.PAL)", kReadable, "All files (*)"}));
    EXPECT_EQ(selected, "Palette files (*.PAL)");
    EXPECT_EQ(name, "*.PAL");
    EXPECT_EQ(listed[0], QStringList{"a.pal"});
    EXPECT_EQ(listed[1], (QStringList{"a.pal", "b.gpl", "c.hex", "d.png", "f.TXT"}));
    EXPECT_EQ(listed[2].size(), 6);

    // A save dialog offers only the palette filter.
    Ask(services, PathMode::Save, &openedIn, [&](QFileDialog& dialog, QLineEdit&) {
        filters = dialog.nameFilters();
        dialog.reject();
    });
    EXPECT_EQ(filters, QStringList{"Palette files (*.PAL)"}) << "the save buttons write one kind each";
}

// Each of the import and export dialogs opens with the filter last confirmed in it, for the run.
TEST(ExportDialog, OpensWithTheFilterLastConfirmedInIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QWidget owner;
    QtModalServices services;
    // Records the filter and suffix the dialog opened with, picks a filter if one is given, and
    // confirms the typed name or cancels if none is given.
    const auto exportWith = [&](QtModalServices& asked, QString* opened, const char* choose, const char* typed) {
        const auto ask = [&] { return asked.AskExportTarget(owner); };
        return AnswerFileDialog(ask, [&](QFileDialog& dialog, QLineEdit& name) {
            *opened = dialog.selectedNameFilter() + " " + dialog.defaultSuffix();
            dialog.setDirectory(folder.path());
            if (choose != nullptr) ChooseFilter(dialog, choose);
            if (typed == nullptr) {
                dialog.reject();
            } else {
                Type(name, typed);
            }
        });
    };
    QString opened;
    // The first export opens with RGB 24 and its pal suffix; choosing Hex and confirming makes Hex
    // the remembered filter.
    exportWith(services, &opened, "Hex list (*.hex)", "one");
    EXPECT_EQ(opened, "RGB 24 table (*.pal) pal");
    // Opens with Hex. GIMP is chosen but cancelled, so it is not remembered.
    exportWith(services, &opened, "GIMP palette (*.gpl)", nullptr);
    EXPECT_EQ(opened, "Hex list (*.hex) hex");
    // Still opens with Hex, so the bare "two" is saved as two.hex of the Hex kind.
    const auto two = exportWith(services, &opened, nullptr, "two");
    EXPECT_EQ(opened, "Hex list (*.hex) hex") << "a cancelled dialog changes nothing";
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->kind, FileKind::Hex);
    EXPECT_EQ(two->path.filename(), "two.hex");
    // A new services object opens with RGB 24 again.
    QtModalServices fresh;
    exportWith(fresh, &opened, nullptr, nullptr);
    EXPECT_EQ(opened, "RGB 24 table (*.pal) pal");

    // notes.doc passes only the all-files filter.
    std::ofstream(folder.filePath("notes.doc").toStdString()) << "x";
    QString importOpened;
    const auto importWith = [&](const char* choose) {
        const auto ask = [&] { return services.AskImportPath(owner); };
        return AnswerFileDialog(ask, [&](QFileDialog& dialog, QLineEdit& name) {
            importOpened = dialog.selectedNameFilter();
            dialog.setDirectory(folder.path());
            if (choose != nullptr) ChooseFilter(dialog, choose);
            Type(name, "notes.doc");
        });
    };
    // The first import opens with the readable filter. Confirming under all files makes the next
    // import open with all files.
    importWith("All files (*)");
    EXPECT_EQ(importOpened, kReadable);
    importWith(nullptr);
    EXPECT_EQ(importOpened, "All files (*)");
}

TEST(ColourChooserSetUp, CustomColoursStartWhiteOnceAndThenKeepWhatTheUserSets) {
    QtModalServices services;
    // QColorDialog's custom colours are process-wide, so making services must leave every slot
    // white.
    for (int i = 0; i < QColorDialog::customCount(); ++i) EXPECT_EQ(QColorDialog::customColor(i), QColor(Qt::white)) << i;
    QColorDialog::setCustomColor(3, Qt::red);
    // A second services object must not reset the red that the user set.
    QtModalServices again;
    EXPECT_EQ(QColorDialog::customColor(3), QColor(Qt::red));
    // Sets slot 3 back to white, so later tests start from all white.
    QColorDialog::setCustomColor(3, Qt::white);
}

TEST(ColourChooserSetUp, StartsAtTheColourGivenAndGivesBackTheOneChosen) {
    QWidget owner;
    owner.show();
    QtModalServices services;
    const struct {
        const char* name;
        ColorRef initial;
        std::optional<QColor> choose;  // nothing: cancel
        std::optional<ColorRef> result;
    } cases[] = {
        {"confirmed as it opened", MakeColorRef(10, 20, 30), QColor(10, 20, 30), MakeColorRef(10, 20, 30)},
        {"another colour chosen", MakeColorRef(200, 0, 100), QColor(1, 2, 3), MakeColorRef(1, 2, 3)},
        {"cancelled", MakeColorRef(255, 255, 255), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QColor> started;
        // Fires inside the chooser's event loop: it records the colour the chooser started at,
        // then accepts the case's colour or rejects.
        QTimer::singleShot(0, [&] {
            auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (chooser == nullptr) {
                ADD_FAILURE() << "no colour chooser";
                if (QApplication::activeModalWidget() != nullptr) QApplication::activeModalWidget()->close();
                return;
            }
            started = chooser->currentColor();
            if (c.choose) {
                chooser->setCurrentColor(*c.choose);
                chooser->accept();
            } else {
                chooser->reject();
            }
        });
        EXPECT_EQ(services.ChooseColor(owner, c.initial), c.result);
        // The chooser must start at the initial ColorRef's red, green and blue.
        EXPECT_EQ(started, QColor(RedOf(c.initial), GreenOf(c.initial), BlueOf(c.initial)));
    }
}

// The second line holds text that looks like markup, to show it is displayed literally.
const QStringList kLosses = {"The palette has unsaved changes.",
                              "<b>sprite</b>.png: its pixels were remapped and not saved"};

// Every line of what would be lost below the question, a name that looks like markup as it is.
void ExpectLossesShown(const QMessageBox& box) {
    // Renders the informative text as HTML. Its plain text must equal the losses joined by
    // newlines, so the tags must have been escaped, not applied.
    QTextDocument shown;
    shown.setHtml(box.informativeText());
    EXPECT_EQ(shown.toPlainText(), kLosses.join('\n'));
}

TEST(SaveChangesQuestion, CaptionQuestionLossesButtonsAndSaveAsDefault) {
    QWidget owner;
    owner.show();
    QtModalServices services;
    const struct {
        const char* name;
        void (*answer)(QMessageBox&);
        SaveAnswer result;
    } cases[] = {
        {"Escape",
         [](QMessageBox& box) {
             ExpectLossesShown(box);
             QTest::keyClick(&box, Qt::Key_Escape);
         },
         SaveAnswer::Cancel},
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, SaveAnswer::Save},
        {"Save", [](QMessageBox& box) { box.button(QMessageBox::Save)->click(); }, SaveAnswer::Save},
        {"Discard", [](QMessageBox& box) { box.button(QMessageBox::Discard)->click(); }, SaveAnswer::Discard},
        {"Cancel", [](QMessageBox& box) { box.button(QMessageBox::Cancel)->click(); }, SaveAnswer::Cancel},
    };
    // Save is the default, so Enter gives Save.
    const QuestionBoxLooks looks{"Save the changes before closing?", {"Cancel", "Discard", "Save"},
                                 QMessageBox::Save};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnswerQuestionBox(owner, looks, c.answer, [&] { return services.AskSaveChanges(owner, kLosses); }),
                  c.result);
    }
}

TEST(WarningBoxSetUp, ShowsTheTextsAsTheyAreWithTheDetailBelow) {
    QMessageBox box;
    // Markup-like text and a newline in the detail, both of which must come through as written.
    const QString detail = "/tmp/<b>x</b>.pal\nPermission denied";
    ConfigureWarningBox(box, "Zendrix", "Unable to open file for reading", detail);
    EXPECT_EQ(box.icon(), QMessageBox::Warning);
    EXPECT_EQ(box.windowTitle(), "Zendrix");
    EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // The object names that QMessageBox gives to its main and informative labels.
    const auto* text = box.findChild<QLabel*>("qt_msgbox_label");
    const auto* below = box.findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(text->text(), "Unable to open file for reading");
    QTextDocument shown;
    shown.setHtml(below->text());
    EXPECT_EQ(shown.toPlainText(), detail);
    EXPECT_TRUE(below->isVisible()) << "shown at once, not behind a button";
    // The detail must sit at or below the main text.
    EXPECT_GE(below->geometry().top(), text->geometry().bottom());
    box.close();
}

// The test program starts as the editor does, so Qt's user settings are already nowhere.
TEST(KeepNoSettings, DialogHistoryHasNowhereToGo) {
    // The probe goes to the QtProject user settings. They must resolve under /dev/null/ and be
    // neither writable nor created.
    KeepNoSettings();
    QSettings settings(QSettings::UserScope, "QtProject");
    settings.setValue("probe", 1);
    settings.sync();
    EXPECT_TRUE(settings.fileName().startsWith("/dev/null/")) << settings.fileName().toStdString();
    EXPECT_FALSE(settings.isWritable());
    EXPECT_FALSE(QFileInfo::exists(settings.fileName()));
}

// One instance per mode, named Open or Save.
INSTANTIATE_TEST_SUITE_P(Modes, FileDialogSetUpTest, testing::Values(PathMode::Open, PathMode::Save),
                         [](const auto& info) { return info.param == PathMode::Open ? "Open" : "Save"; });

}  // namespace
}  // namespace zendrix
