#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>
#include <fstream>

#include "ui/modal_services.h"
#include "ui/palette_app.h"

namespace zendrix {
namespace {

class FileDialogSetUpTest : public testing::TestWithParam<PathMode> {
public:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        for (const char* name : {"a.pal", "B.PAL", "c.Pal", "d.txt", "palette"}) {
            std::ofstream(folder.filePath(name).toStdString()) << "x";
        }
        ConfigureFileDialog(dialog, GetParam());
        dialog.setDirectory(folder.path());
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
    EXPECT_EQ(name->text(), "*.PAL");

    const auto* view = dialog.findChild<QAbstractItemView*>("listView");
    ASSERT_NE(view, nullptr);
    QStringList shown;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        shown.clear();
        const QAbstractItemModel* proxy = view->model();
        const QModelIndex viewRoot = view->rootIndex();
        for (int row = 0; row < proxy->rowCount(viewRoot); ++row) shown << proxy->index(row, 0, viewRoot).data().toString();
        shown.sort();
        return shown.size() == 3;
    })) << shown.join(' ').toStdString();
    EXPECT_EQ(shown, (QStringList{"B.PAL", "a.pal", "c.Pal"}));
}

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

TEST(ColourChooserSetUp, CustomColoursStartWhiteOnceAndThenKeepWhatTheUserSets) {
    QtModalServices services;
    for (int i = 0; i < QColorDialog::customCount(); ++i) EXPECT_EQ(QColorDialog::customColor(i), QColor(Qt::white)) << i;
    QColorDialog::setCustomColor(3, Qt::red);
    QtModalServices again;
    EXPECT_EQ(QColorDialog::customColor(3), QColor(Qt::red));
    QColorDialog::setCustomColor(3, Qt::white);
}

TEST(WarningBoxSetUp, ShowsTheTextsAsTheyAreWithTheDetailBelow) {
    QMessageBox box;
    const QString detail = "/tmp/<b>x</b>.pal\nPermission denied";
    ConfigureWarningBox(box, "Zendrix", "Unable to open file for reading", detail);
    EXPECT_EQ(box.icon(), QMessageBox::Warning);
    EXPECT_EQ(box.windowTitle(), "Zendrix");
    EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const auto* text = box.findChild<QLabel*>("qt_msgbox_label");
    const auto* below = box.findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(text->text(), "Unable to open file for reading");
    QTextDocument shown;
    shown.setHtml(below->text());
    EXPECT_EQ(shown.toPlainText(), detail);
    EXPECT_TRUE(below->isVisible()) << "shown at once, not behind a button";
    EXPECT_GE(below->geometry().top(), text->geometry().bottom());
    box.close();
}

// The test program starts as the editor does, so Qt's user settings are already nowhere.
TEST(KeepNoSettings, DialogHistoryHasNowhereToGo) {
    KeepNoSettings();
    QSettings settings(QSettings::UserScope, "QtProject");
    settings.setValue("probe", 1);
    settings.sync();
    EXPECT_TRUE(settings.fileName().startsWith("/dev/null/")) << settings.fileName().toStdString();
    EXPECT_FALSE(settings.isWritable());
    EXPECT_FALSE(QFileInfo::exists(settings.fileName()));
}

INSTANTIATE_TEST_SUITE_P(Modes, FileDialogSetUpTest, testing::Values(PathMode::Open, PathMode::Save),
                         [](const auto& info) { return info.param == PathMode::Open ? "Open" : "Save"; });

}  // namespace
}  // namespace zendrix
