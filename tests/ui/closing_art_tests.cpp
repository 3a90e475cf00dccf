// SPDX-License-Identifier: GPL-3.0-or-later
// Closing loses nothing: the question names the palette and every image whose indices were
// remapped and not saved, and Save writes them all. An indexed image given at start brings its
// own table; its transparent entries show as the checkerboard and are marked in the grid.

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "files/file_commands.h"
#include "tests/files/palette_compare.h"
#include "tests/support/gif_encoder.h"
#include "tests/support/test_support.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/image_fixtures.h"
#include "tests/ui/preview_fixture.h"
#include "ui/preview_actions.h"
#include "ui/preview_window.h"
#include "view/entry_marks.h"

namespace zendrix {
namespace {

// Entries 1 and 2 exchanged: the art's pixels follow them.
Permutation Exchange() {
    Permutation moved = IdentityPermutation();
    moved[1] = 2;
    moved[2] = 1;
    return moved;
}

// Each test starts from a dialog whose palette is the distinct-entry table, already marked saved,
// so only what the test itself changes can count as a loss when closing.
class ClosingArtTest : public DialogFixture {
public:
    void SetUp() override {
        DialogFixture::SetUp();
        previews = new CPreviewActions(*dialog, services);
        // Load, mark saved, then begin history, in that order: the start palette is neither
        // unsaved nor an undo step, so undoing a test's own change returns to a state with nothing
        // to lose.
        document->Replace(PaletteAction::Load, DistinctEntries(0));
        document->MarkSaved();
        document->BeginHistory();
    }

    // Writes the bytes into the temporary folder and returns the path. A failed open is reported
    // but the path is still returned, and the QFile closes when it leaves scope, before any caller
    // reads the file back.
    std::filesystem::path Put(const char* name, const QByteArray& bytes) {
        const std::filesystem::path path = folder / name;
        QFile file(QString::fromStdString(path.string()));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Encodes the image as PNG, then writes it the same way as raw bytes.
    std::filesystem::path Put(const char* name, const QImage& image) { return Put(name, Encoded(image, "png")); }

    // The preview opens from art.png in the temporary folder, which is where a later Save writes
    // it back; a null preview is reported but still returned.
    CPreviewWindow* OpenArt() {
        CPreviewWindow* preview = previews->OpenPreview(Put("art.png", art));
        EXPECT_NE(preview, nullptr);
        return preview;
    }

    // The art as a GIF, a kind the editor reads but does not write.
    CPreviewWindow* OpenGif() {
        // Indices are pushed row by row with x running fastest, the order the GIF encoder lays the
        // picture out.
        testing_support::GifPicture gif;
        gif.width = art.width();
        gif.height = art.height();
        for (int y = 0; y < art.height(); ++y) {
            for (int x = 0; x < art.width(); ++x) gif.indices.push_back(static_cast<std::uint8_t>(art.pixelIndex(x, y)));
        }
        // A minimum code size of 2 is the smallest a GIF allows and codes indices 0 to 3, so every
        // index of the art must be below 4 to fit the four-entry global table.
        gif.minCodeSize = 2;
        gif.globalTable = testing_support::DistinctTable(4);
        const testing_support::GifBytes bytes = testing_support::EncodeGif(gif);
        CPreviewWindow* preview = previews->OpenPreview(
            Put("hero.gif", QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))));
        EXPECT_NE(preview, nullptr);
        return preview;
    }

    // The palette is reordered and the same permutation is passed on, so open art has its pixel
    // indices moved along with the entries. A failed ASSERT here only leaves the helper; the
    // calling test goes on.
    void Arrange() {
        ASSERT_TRUE(document->Rearrange(PaletteAction::Swap, ApplyPermutation(document->Entries(), Exchange()),
                                        Exchange()));
    }

    // The image file as Qt reads it: its indices and table.
    static QImage Read(const std::filesystem::path& path) {
        // Converting to Indexed8 guarantees pixelIndex and color work whatever format Qt chose
        // when loading the file.
        return QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_Indexed8);
    }

    const QImage art = MakeIndexed(6, 4, 4);
    CPreviewActions* previews = nullptr;
    testing_support::TempFolder folder{"zendrix-closing-art"};
};

// Two previews are remapped at once: the PNG can be written back in place, while the GIF needs a
// new path because it cannot be written as GIF.
TEST_F(ClosingArtTest, TheQuestionNamesThePaletteAndEveryRemappedImageAndSaveWritesThemAll) {
    CPreviewWindow* png = OpenArt();
    CPreviewWindow* gif = OpenGif();
    Arrange();
    // The remapped indices are copied now, before closing, so they stay available to compare the
    // written files against.
    const std::vector<std::uint8_t> moved = png->Image().indexed.indices;

    // The fake services answer in the order they are asked: the close question gets Save, then the
    // palette's save target, then the path for the GIF's new image.
    services.closeAnswers.push_back(SaveAnswer::Save);
    services.exportTargets.push_back(ExportTarget{folder / "saved.pal", FileKind::Jasc});
    services.imagePaths.push_back(folder / "hero.png");
    dialog->close();

    EXPECT_FALSE(dialog->isVisible());
    ASSERT_EQ(services.losses.size(), 1u);
    // The palette comes first, then each image in the order its preview was opened.
    EXPECT_EQ(services.losses[0], (QStringList{"The palette has unsaved changes.",
                                               "art.png: its pixels were remapped and not saved",
                                               "hero.gif: its pixels were remapped and not saved"}));
    CPalette saved;
    ASSERT_EQ(LoadPaletteFile(folder / "saved.pal", saved).status, FileStatus::Ok);
    EXPECT_TRUE(SameEntries(saved.Entries(), document->Entries()));
    // The PNG written back where it came from, the GIF where the user chose.
    ASSERT_EQ(services.imagePathRequests.size(), 1u);
    EXPECT_EQ(services.imagePathRequests[0].suggested, QString::fromStdString((folder / "hero.png").string()));
    for (const std::filesystem::path& path : {folder / "art.png", folder / "hero.png"}) {
        SCOPED_TRACE(path.string());
        const QImage written = Read(path);
        ASSERT_EQ(written.size(), art.size());
        for (int y = 0; y < art.height(); ++y) {
            for (int x = 0; x < art.width(); ++x) {
                const int index = written.pixelIndex(x, y);
                EXPECT_EQ(index, moved[static_cast<std::size_t>(y * art.width() + x)]) << x << ", " << y;
                // The alpha byte is forced to full so only the RGB of each written table entry is
                // compared with the document's entry at that index.
                EXPECT_EQ(written.color(index) | 0xFF000000u, EntryColour(document->Entries(), index));
            }
        }
    }
    // After Save nothing is left to lose: no image is pending and the palette counts as saved.
    EXPECT_TRUE(document->UnsavedImages().empty());
    EXPECT_FALSE(document->HasUnsavedChanges());
    EXPECT_NE(gif, nullptr);
}

TEST_F(ClosingArtTest, CancelKeepsEverythingAndDiscardWritesNothing) {
    OpenArt();
    // The file's bytes before the remap are kept so both answers can be shown to leave the file
    // untouched.
    const std::string before = testing_support::FileContents(folder / "art.png");
    Arrange();
    // Cancel must come first: it leaves the dialog open, so the second close still asks and can be
    // answered with Discard.
    for (const SaveAnswer answer : {SaveAnswer::Cancel, SaveAnswer::Discard}) {
        services.closeAnswers.push_back(answer);
        dialog->close();
        EXPECT_EQ(dialog->isVisible(), answer == SaveAnswer::Cancel);
    }
    // Two questions, one for each close.
    EXPECT_EQ(services.closeQuestions, 2);
    EXPECT_EQ(testing_support::FileContents(folder / "art.png"), before);
    EXPECT_TRUE(services.exportTargets.empty());
}

// A merge changes no entry: the image alone is lost, and Save writes it without asking where.
TEST_F(ClosingArtTest, ImagesAloneAreNamedAndWrittenBack) {
    CPreviewWindow* preview = OpenArt();
    PixelMap merge;
    // The map starts as the identity over every entry, so only index 3 changes; its pixels become
    // index 0.
    for (std::size_t i = 0; i < kEntryCount; ++i) merge[i] = static_cast<std::uint8_t>(i);
    merge[3] = 0;
    ASSERT_TRUE(document->RemapArt(PaletteAction::MergeDuplicates, merge));
    // The colours are unchanged, so the palette itself is not unsaved; only the art is.
    EXPECT_FALSE(document->HasUnsavedChanges());
    // Only the close answer is queued, with no export target or image path, so Save has to write
    // the PNG back in place without asking for anything else.
    services.closeAnswers.push_back(SaveAnswer::Save);
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(services.losses.at(0), QStringList{"art.png: its pixels were remapped and not saved"});
    const QImage written = Read(folder / "art.png");
    ASSERT_EQ(written.size(), art.size());
    for (int y = 0; y < art.height(); ++y) {
        for (int x = 0; x < art.width(); ++x) EXPECT_EQ(written.pixelIndex(x, y), preview->Image().indexed.At(x, y));
    }
}

// Undone back to what was saved, nothing is lost.
TEST_F(ClosingArtTest, AnImageUndoneToItsSavedIndicesIsNotNamed) {
    OpenArt();
    Arrange();
    // Undoing the exchange puts back both the saved entries and the saved indices, so the close
    // does not ask anything at all.
    document->UndoStack().undo();
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(services.closeQuestions, 0);
}

TEST_F(ClosingArtTest, ClosingAPreviewWithRemappedIndicesAsksForItsImage) {
    const struct {
        const char* name;
        SaveAnswer answer;
        bool closes;
        bool written;
    } cases[] = {
        {"Cancel", SaveAnswer::Cancel, false, false},
        {"Discard", SaveAnswer::Discard, true, false},
        {"Save", SaveAnswer::Save, true, true},
    };
    // Each case gets a new dialog and new preview actions bound to it, so a preview left open by
    // Cancel does not carry over into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(96);
        previews = new CPreviewActions(*dialog, services);
        // QPointer becomes null once the window is deleted, which is how the test tells whether
        // the close went through.
        QPointer<CPreviewWindow> preview = OpenArt();
        const std::string before = testing_support::FileContents(folder / "art.png");
        Arrange();
        // The art's id is read while the preview surely exists, because it may be deleted by the
        // close.
        const ArtId id = preview->Art();
        services.closeAnswers.push_back(c.answer);
        preview->close();
        // Runs pending deleteLater calls, so a closed preview is actually destroyed before
        // QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(services.losses.back(), QStringList{"art.png: its pixels were remapped and not saved"});
        EXPECT_EQ(preview.isNull(), c.closes);
        // The document keeps the art only while its preview stays open.
        EXPECT_EQ(document->Art().Contains(id), !c.closes);
        // The file's bytes change only when the answer is Save.
        EXPECT_EQ(testing_support::FileContents(folder / "art.png") != before, c.written);
        // What is left to lose is the palette, and the image while its preview is open.
        services.closeAnswers.push_back(SaveAnswer::Cancel);
        dialog->close();
        // Cancel on the dialog reports the palette alone, plus the image while its preview is
        // still open: 1 line after Discard or Save, 2 after Cancel.
        EXPECT_EQ(services.losses.back().size(), c.closes ? 1 : 2);
        // If the preview is already gone, the QPointer yields null and deleting it does nothing.
        delete preview;
    }
}

TEST_F(ClosingArtTest, AnIndexedImageAtStartBringsItsOwnTableAsIfLoaded) {
    Open(96);
    previews = new CPreviewActions(*dialog, services);
    const std::filesystem::path path = Put("start.png", art);
    // An indexed start file is treated like a palette load: its table replaces the entries and the
    // image opens in a preview.
    previews->OpenStartFile(path);
    ASSERT_EQ(previews->Previews().size(), 1);
    // Entries past the image's table keep the default palette's values. Only RGB is taken from
    // each table colour, not alpha.
    PaletteEntries expected = CPalette().Entries();
    for (int i = 0; i < art.colorCount(); ++i) {
        const auto e = static_cast<std::size_t>(i);
        expected.m_red[e] = static_cast<std::uint8_t>(qRed(art.color(i)));
        expected.m_green[e] = static_cast<std::uint8_t>(qGreen(art.color(i)));
        expected.m_blue[e] = static_cast<std::uint8_t>(qBlue(art.color(i)));
    }
    EXPECT_TRUE(SameEntries(document->Entries(), expected));
    // The table counts as loaded, not edited: nothing is unsaved and there is no undo step.
    EXPECT_FALSE(document->HasUnsavedChanges());
    EXPECT_FALSE(document->UndoStack().canUndo());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(previews->Previews()[0]));
    ExpectPreviewShows(*previews->Previews()[0], document->Entries());

    // A true-colour image has no table to bring: the start palette stays.
    Open(96);
    previews = new CPreviewActions(*dialog, services);
    // RGB32 has no colour table, so the start palette must stay exactly as it was.
    QImage photo(5, 4, QImage::Format_RGB32);
    photo.fill(qRgb(200, 10, 30));
    previews->OpenStartFile(Put("photo.png", photo));
    ASSERT_EQ(previews->Previews().size(), 1);
    EXPECT_EQ(document->Entries(), CPalette().Entries());
}

// Entry 1 of the art's own table is fully transparent.
TEST_F(ClosingArtTest, TransparentEntriesShowTheCheckerboardAndAreMarkedInTheGridWhileOpen) {
    QImage clear = MakeIndexed(6, 4, 4);
    clear.setColor(1, qRgba(0, 0, 0, 0));
    CPreviewWindow* preview = previews->OpenPreview(Put("clear.png", clear));
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    preview->SetZoom(16);
    const QImage drawn = preview->Canvas()->grab().toImage();
    // grab returns device pixels, so one image pixel covers zoom times the device pixel ratio. For
    // example, at ratio 2 the step is 32, and drawn x 40 maps to image column 1.
    const double scale = 16 * drawn.devicePixelRatio();
    int checks = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const int index = clear.pixelIndex(static_cast<int>(x / scale), static_cast<int>(y / scale));
            // Pixels of the transparent entry must show the checkerboard colour at that drawn
            // position; every other pixel shows its entry's colour from the document.
            const QRgb want = index == 1 ? CheckColour(x, y) : EntryColour(document->Entries(), index);
            checks += index == 1;
            ASSERT_EQ(drawn.pixel(x, y), want) << x << ", " << y;
        }
    }
    // Makes sure at least one checkerboard pixel was actually compared.
    EXPECT_GT(checks, 0);

    // The expected grid is the normal drawing plus a clear mark on entry 1 alone.
    const auto marked = [&] {
        CImage expected = Drawn(State(), document->Selected());
        DrawClearMarks(expected, dialog->Geometry(), std::bitset<kEntryCount>().set(1));
        return expected;
    };
    ExpectSamePicture(Shown(), marked());
    // Once the preview is deleted the mark goes away and the grid is drawn plain again.
    delete preview;
    ExpectSamePicture(Shown(), Drawn(State(), document->Selected()));
}

}  // namespace
}  // namespace zendrix
