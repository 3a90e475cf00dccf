#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "ui/modal_services.h"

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

TEST(ImageDialogSetUp, OpensAnyImageQtReadsAndSavesPngOrTheBmpItCameFrom) {
    QFileDialog open;
    ConfigureImageDialog(open, PathMode::Open, {});
    EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
    ASSERT_EQ(open.nameFilters().size(), 2);
    for (const char* pattern : {"*.png", "*.gif", "*.bmp"}) EXPECT_TRUE(open.nameFilters()[0].contains(pattern)) << pattern;
    EXPECT_EQ(open.nameFilters()[1], "All files (*)");

    QTemporaryDir folder;
    struct Case {
        QString suggested;
        QStringList filters;
        QString suffix;
    };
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
        EXPECT_EQ(QDir(folder.path()).filePath(name->text()), c.suggested);
        name->clear();
        QTest::keyClicks(name, folder.filePath("new"));
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_EQ(save.selectedFiles(), QStringList{folder.filePath("new." + c.suffix)});
    }
}

TEST(ColourChooserSetUp, CustomColoursStartWhiteOnceAndThenKeepWhatTheUserSets) {
    QtModalServices services;
    for (int i = 0; i < QColorDialog::customCount(); ++i) EXPECT_EQ(QColorDialog::customColor(i), QColor(Qt::white)) << i;
    QColorDialog::setCustomColor(3, Qt::red);
    QtModalServices again;
    EXPECT_EQ(QColorDialog::customColor(3), QColor(Qt::red));
    QColorDialog::setCustomColor(3, Qt::white);
}

TEST(DiscardQuestion, CaptionTextButtonsAndCancelAsDefaultAndEscape) {
    QWidget owner;
    owner.show();
    QtModalServices services;
    const struct {
        const char* name;
        void (*answer)(QMessageBox&);
        bool discard;
    } cases[] = {
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
        {"Discard", [](QMessageBox& box) { box.button(QMessageBox::Discard)->click(); }, true},
        {"Cancel", [](QMessageBox& box) { box.button(QMessageBox::Cancel)->click(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                ADD_FAILURE() << "no question box";
                if (QApplication::activeModalWidget() != nullptr) QApplication::activeModalWidget()->close();
                return;
            }
            seen = true;
            EXPECT_EQ(box->windowTitle(), QCoreApplication::applicationName());
            EXPECT_EQ(box->text(), "The palette has unsaved changes. Discard them?");
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            QStringList buttons;
            for (QAbstractButton* button : box->buttons()) buttons << button->text().remove('&');
            buttons.sort();
            EXPECT_EQ(buttons, (QStringList{"Cancel", "Discard"}));
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
            EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel));
            EXPECT_EQ(box->parentWidget(), &owner);
            c.answer(*box);
        });
        EXPECT_EQ(services.AskDiscardChanges(owner), c.discard);
        EXPECT_TRUE(seen);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FileDialogSetUpTest, testing::Values(PathMode::Open, PathMode::Save),
                         [](const auto& info) { return info.param == PathMode::Open ? "Open" : "Save"; });

}  // namespace
}  // namespace zendrix
