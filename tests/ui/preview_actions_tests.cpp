// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <cstring>
#include <functional>

#include "files/file_commands.h"
#include "tests/support/gif_encoder.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_support.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/preview_fixture.h"
#include "ui/editor_actions.h"
#include "ui/preview_actions.h"

namespace zendrix {
namespace {

using testing_support::TempFolder;

// Every entry once: pixel (x, y) holds entry 16 y + x, as the editor's grid does.
QImage EveryEntry() { return MakeIndexed(16, 16, 256, [](int x, int y) { return y * 16 + x; }); }

// An editor with its previews, and image files to open in them.
class PreviewActionsTest : public DialogFixture {
public:
    // The base SetUp has to run first, because CPreviewActions is built on the editor dialog and
    // the scripted services that it sets up; `previews` stays null until this line.
    void SetUp() override {
        DialogFixture::SetUp();
        previews = new CPreviewActions(*dialog, services);
    }

    // Writes or overwrites `folder / name`. A failed open is only a non-fatal expectation, so the
    // path is still returned and the test goes on to whatever open it attempts next.
    std::filesystem::path WriteFile(const std::string& name, const QByteArray& bytes) const {
        const std::filesystem::path path = folder / name;
        QFile file(QString::fromStdString(path.string()));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The preview opens active, as a new window does; the editor is made active again.
    CPreviewWindow& OpenImage(const QImage& image = EveryEntry()) {
        // Every call writes to "art.png", so a second call replaces the file that the first one
        // wrote.
        return OpenFile(WriteFile("art.png", Encoded(image, "png")));
    }
    // Waits for the preview to be exposed before re-activating the editor, so that the preview's
    // own activation cannot land after the editor's.
    CPreviewWindow& OpenFile(const std::filesystem::path& path) {
        CPreviewWindow* preview = previews->OpenPreview(path);
        EXPECT_NE(preview, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(preview));
        ActivateEditor();
        return *preview;
    }

    // qWaitForWindowActive gives up after its timeout and returns false; under EXPECT that failure
    // is reported but does not end the test.
    void ActivateEditor() {
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    // Takes an int so callers can pass Qt::Key_I and similar values, cast to Qt::Key for QTest.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Window(), static_cast<Qt::Key>(key), modifiers);
    }

    // Set in SetUp; null before it.
    CPreviewActions* previews = nullptr;
    // Every file the tests write goes here, addressed as `folder / name`.
    TempFolder folder{"zendrix-preview"};
};

TEST_F(PreviewActionsTest, TheContextMenuOffersThePreviewWithItsKeyAndOpensItBesideTheEditor) {
    const std::filesystem::path image = WriteFile("sprites.png", Encoded(EveryEntry(), "png"));
    // Scripted answers are queued ahead of time: the menu choice is taken at the right-click, then
    // the image path when the item asks for a file.
    services.menuChoices.push_back("Preview on image…");
    services.imagePaths.push_back(image);
    // A right-click on cell 20 brings up the editor's context menu, which is where the queued
    // choice is consumed.
    QTest::mouseClick(Window(), Qt::RightButton, {}, CellCentre(20));

    ASSERT_EQ(services.menus.size(), 1u);
    // `last(2)` is the separator "-" followed by the new item, which carries its shortcut in
    // brackets.
    EXPECT_EQ(services.menus[0].last(2), (QStringList{"-", "Preview on image… (Ctrl+I)"})) << "after the editor's own";
    ASSERT_EQ(services.imagePathRequests.size(), 1u);
    EXPECT_EQ(services.imagePathRequests[0].mode, PathMode::Open);
    ASSERT_EQ(previews->Previews().size(), 1);
    CPreviewWindow* preview = previews->Previews()[0];
    EXPECT_EQ(preview->windowTitle(), "sprites.png - Preview");
    EXPECT_EQ(preview->parentWidget(), dialog.get()) << "closes with the editor";
    EXPECT_TRUE(preview->isVisible());

    services.imagePaths.push_back(std::nullopt);
    ActivateEditor();
    Key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(services.imagePathRequests.size(), 2u);
    EXPECT_EQ(previews->Previews().size(), 1) << "cancelled";

    // A QPointer becomes null when its object is deleted, so this shows the preview is destroyed
    // together with its parent dialog.
    const QPointer<CPreviewWindow> watched(preview);
    dialog.reset();
    EXPECT_TRUE(watched.isNull());
}

// The offscreen screen is too narrow for the editor and a preview side by side; a small
// window stands in for the editor.
TEST_F(PreviewActionsTest, APreviewShowsBesideTheEditorWhereThereIsRoom) {
    CPreviewWindow& preview = OpenImage();
    QWidget editor;
    editor.resize(200, 100);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    const QRect room = editor.screen()->availableGeometry();
    for (const bool editorLeft : {true, false}) {
        SCOPED_TRACE(editorLeft ? "editor on the left" : "editor on the right");
        // For the right-hand case, x = room.right() + 1 - frame width puts the frame flush with
        // the right edge. For example, a room of 0..1023 and a 210-wide frame give x = 814.
        editor.move(editorLeft ? room.left() : room.right() + 1 - editor.frameGeometry().width(), room.top() + 20);
        // Hidden and resized on each round, so that ShowBeside places a freshly shown window of a
        // known size.
        preview.hide();
        preview.resize(300, 200);
        preview.ShowBeside(editor);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        if (editorLeft) {
            // QRect::right() is left + width - 1, so frames that touch without overlapping differ
            // by exactly 1.
            EXPECT_EQ(preview.frameGeometry().left(), editor.frameGeometry().right() + 1);
        } else {
            EXPECT_EQ(preview.frameGeometry().right(), editor.frameGeometry().left() - 1);
        }
        EXPECT_EQ(preview.frameGeometry().top(), editor.frameGeometry().top());
    }
}

TEST_F(PreviewActionsTest, AnImageThatCannotBeShownSaysWhyAndOpensNothing) {
    // A 3 × 3 GIF built with no colour table at all, every pixel index 0.
    testing_support::GifPicture noTable;
    noTable.width = 3;
    noTable.height = 3;
    noTable.indices.assign(9, 0);
    const testing_support::GifBytes gifBytes = testing_support::EncodeGif(noTable);
    // Taken before either open, so the ExpectUnchanged call at the end covers both failures.
    const Snapshot before = Take();
    const std::filesystem::path photo = WriteFile(
        "photo.gif", QByteArray(reinterpret_cast<const char*>(gifBytes.data()), qsizetype(gifBytes.size())));
    EXPECT_EQ(previews->OpenPreview(photo), nullptr);
    EXPECT_EQ(previews->OpenPreview(folder / "gone.png"), nullptr);
    ASSERT_EQ(services.warnings.size(), 2u);
    EXPECT_EQ(services.warnings[0].text, "The image has no colour table");
    EXPECT_EQ(services.warnings[0].caption, QCoreApplication::applicationName());
    EXPECT_EQ(services.warnings[0].detail, QString::fromStdString(photo.string()));
    EXPECT_EQ(services.warnings[1].text, "Unable to open file for reading");
    // The detail is the path, a newline, then the system's error text.
    EXPECT_EQ(services.warnings[1].detail,
              QString::fromStdString((folder / "gone.png").string()) + "\nNo such file or directory");
    EXPECT_TRUE(previews->Previews().isEmpty());
    ExpectUnchanged(before);
}

TEST_F(PreviewActionsTest, AnImageBeyondTheCeilingNamesItsSizeAndChangesNothing) {
    testing_support::PngPicture one;
    // A one-pixel image with a two-entry palette; only its declared size is changed below.
    one.palette = {{1, 2, 3}, {4, 5, 6}};
    one.samples = {1};
    const testing_support::PngBytes huge = testing_support::PngWithSize(testing_support::EncodePng(one), 40000, 40000);
    const std::filesystem::path path =
        WriteFile("huge.png", QByteArray(reinterpret_cast<const char*>(huge.data()), static_cast<qsizetype>(huge.size())));
    const Snapshot before = Take();
    EXPECT_EQ(previews->OpenPreview(path), nullptr);
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_EQ(services.warnings[0].text, "Error during reading");
    EXPECT_EQ(services.warnings[0].detail, QString::fromStdString(path.string()) +
                                               "\n40000 x 40000 pixels need 1.5 GiB, more than the 1 GiB an image may take");
    EXPECT_TRUE(previews->Previews().isEmpty());
    ExpectUnchanged(before);
}

// 8,192 and 16,384 pixels square: a quarter of the ceiling at most. The window opens at 1 ×
// within the screen's free area, its status line in sight.
TEST_F(PreviewActionsTest, LargeIndexedImagesOpenWithinTheScreen) {
    // 16384² = 268,435,456 bytes, which is 0.25 GiB at one byte per pixel.
    for (const std::uint32_t side : {8192u, 16384u}) {
        SCOPED_TRACE(side);
        testing_support::PngPicture p;
        p.width = p.height = side;
        p.palette = {{10, 0, 0}, {0, 20, 0}, {0, 0, 30}, {40, 40, 40}};
        // Compression level 1 with no row filtering keeps encoding these large images quick.
        p.compressionLevel = 1;
        p.filters = PNG_FILTER_NONE;
        const testing_support::PngBytes png =
            testing_support::EncodePngRows(p, [](std::uint32_t y, std::vector<png_byte>& row) {
                // Bands of 1,000 pixels: only the first row of each band differs from the one before.
                if (y % 1000 != 0) return;
                // The value at (x, y) is (x / 1000 + y / 1000) % 4. The last run is cut to what is
                // left of the row: at side 8192 it starts at x = 8000 and fills 192 bytes.
                for (std::size_t x = 0; x < row.size(); x += 1000) {
                    std::memset(&row[x], static_cast<int>((x / 1000 + y / 1000) % 4), std::min<std::size_t>(1000, row.size() - x));
                }
            });
        const std::filesystem::path path =
            WriteFile("large.png", QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
        CPreviewWindow& preview = OpenFile(path);
        const IndexedImage& image = preview.Image().indexed;
        ASSERT_EQ(image.width, static_cast<int>(side));
        ASSERT_EQ(image.height, static_cast<int>(side));
        EXPECT_EQ(image.At(0, 0), 0);
        // At side 8192, pixel (8191, 1000) holds (8 + 1) % 4 = 1.
        EXPECT_EQ(image.At(static_cast<int>(side) - 1, 1000), ((side - 1) / 1000 + 1) % 4);
        EXPECT_EQ(preview.UsedEntries(), 4);
        // A zoom of 1 with the frame inside the free area shows the window was not opened larger
        // than the screen.
        EXPECT_EQ(preview.Zoom(), 1);
        const QRect screen = preview.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(preview.frameGeometry())) << "frame within the screen's free area";
        const QRect status(preview.statusBar()->mapToGlobal(QPoint(0, 0)), preview.statusBar()->size());
        EXPECT_TRUE(preview.statusBar()->isVisible());
        EXPECT_TRUE(screen.contains(status)) << "status line in sight";
        // Closing and processing events before the next round keeps one large preview from staying
        // open while the next loads.
        preview.close();
        QCoreApplication::processEvents();
    }
}

// Each action through the window's own controls and keys; the preview shows the palette's
// colours before the action returns to the event loop.
TEST_F(PreviewActionsTest, ThePreviewFollowsEveryPaletteChangeInTheSameEvent) {
    CPreviewWindow& preview = OpenImage();
    CPalette saved;
    // A blue channel that falls from 255 gives a file whose load is sure to change the palette.
    for (std::size_t i = 0; i < kEntryCount; ++i) saved.m_blue[i] = static_cast<std::uint8_t>(255 - i);
    const std::filesystem::path palette = folder / "blue.pal";
    ASSERT_EQ(SavePaletteFile(palette, FileKind::Rgb24, saved), FileStatus::Ok);

    // Each entry is a name for SCOPED_TRACE and the steps that perform it. The entries run in
    // order and build on each other, so undo, undo again and redo each reverse or restore the
    // changes made before them.
    const struct {
        const char* name;
        std::function<void()> act;
    } actions[] = {
        {"colour choice",
         [&] {
             // The colour is queued for the dialog that the double-click on cell 40 asks for.
             services.colors.push_back(MakeColorRef(200, 10, 30));
             DoubleClick(CellCentre(40));
         }},
        {"Add", [&] { ClickControl(1059); }},
        {"Add at 90",
         [&] {
             Click(CellCentre(90));
             ClickControl(1059);
         }},
        {"Remove", [&] { ClickControl(1030); }},
        {"Kill Nodes",
         [&] {
             ClickControl(1059);
             ClickControl(1031);
         }},
        {"load",
         [&] {
             services.paths.push_back(palette);
             ClickControl(1064);
         }},
        {"paste",
         [&] {
             // The clipboard holds a colour written as hex text for Ctrl+V to paste.
             QGuiApplication::clipboard()->setText("#0a0b0c");
             Key(Qt::Key_V, Qt::ControlModifier);
         }},
        {"undo", [&] { Key(Qt::Key_Z, Qt::ControlModifier); }},
        {"undo again", [&] { Key(Qt::Key_Z, Qt::ControlModifier); }},
        {"redo", [&] { Key(Qt::Key_Y, Qt::ControlModifier); }},
    };
    for (const auto& action : actions) {
        SCOPED_TRACE(action.name);
        // No events are processed between the action and the checks, so the preview must already
        // show the new palette when the action returns.
        const PaletteEntries before = State().Entries();
        action.act();
        EXPECT_NE(State().Entries(), before) << "the action changed the palette";
        ExpectPreviewShows(preview, State().Entries());
    }
    // Every scripted colour and path was consumed, so each action really went through its dialog.
    EXPECT_TRUE(services.colors.empty());
    EXPECT_TRUE(services.paths.empty());
}

TEST_F(PreviewActionsTest, AClickOnAPreviewPixelSelectsItsEntryExactlyAsAClickOnItsCell) {
    CPreviewWindow& preview = OpenImage();
    // Selecting cell 3 first gives the following click a previous cell to replace.
    Click(CellCentre(3));
    const int zoom = preview.Zoom();
    // In EveryEntry, image pixel (8, 12) holds entry 12 × 16 + 8 = 200. The click lands at its
    // horizontal centre and one device pixel below its top, so at zoom 4 it is (34, 49).
    QTest::mouseClick(preview.Canvas(), Qt::LeftButton, {}, QPoint(8 * zoom + zoom / 2, 12 * zoom + 1));

    // The same steps as the editor's own click on entry 200, in a fresh editor.
    const CPalette afterPreview = State();
    const std::array<QString, 4> fields = Fields();
    const QImage picture = Shown();
    const CellPos previous = dialog->PreviousCell();
    Open(96);
    Click(CellCentre(3));
    Click(CellCentre(200));
    EXPECT_EQ(afterPreview, State());
    EXPECT_EQ(fields, Fields());
    // All four fields naming 200 confirms the preview pixel resolved to entry 200.
    EXPECT_EQ(fields, (std::array<QString, 4>{"200", "200", "200", "200"}));
    EXPECT_EQ(previous, dialog->PreviousCell());
    ExpectSamePicture(picture, Shown());
}

TEST_F(PreviewActionsTest, TakingThePaletteLoadsTheImagesTableAsALoadOfTheImageWouldInOneUndoStep) {
    QImage image = MakeIndexed(6, 5, 40);
    const std::filesystem::path file = WriteFile("tiles.png", Encoded(image, "png"));
    // Three edits are made before the preview opens. They leave entry 100 a node and entry 120
    // selected, as the checks below expect, and put three steps on the undo stack.
    ClickControl(1059);
    Click(CellCentre(100));
    ClickControl(1059);
    services.colors.push_back(MakeColorRef(9, 8, 7));
    DoubleClick(CellCentre(120));
    const PaletteEntries before = State().Entries();
    const std::array<QString, 4> fields = Fields();
    CPreviewWindow* preview = &OpenFile(file);

    // The action is found by its text among the window's children, and trigger() runs it just as
    // the menu would.
    const QList<QAction*> actions = preview->findChildren<QAction*>();
    const auto take = std::find_if(actions.begin(), actions.end(),
                                   [](const QAction* a) { return a->text() == "Take palette from image"; });
    ASSERT_NE(take, actions.end());
    (*take)->trigger();

    // The expected palette is the same file loaded as a palette onto the entries from before the
    // take.
    CPalette loaded;
    loaded.SetEntries(before);
    ASSERT_EQ(LoadPaletteFile(file, loaded), FileStatus::Ok);
    EXPECT_EQ(State().Entries(), loaded.Entries()) << "as the image loads as a palette file";
    // Entry 39 is the last of the image's 40 colours.
    EXPECT_EQ(State().ColorOf(39), ToColorRef(image.color(39)));
    EXPECT_FALSE(State().IsNode(0)) << "taken entries are no nodes";
    EXPECT_TRUE(State().IsNode(100)) << "the rest keep theirs";
    EXPECT_EQ(State().m_selected, 120);
    EXPECT_EQ(Fields(), fields) << "as after a load, the fields keep what they showed";
    ExpectPreviewShows(*preview, State().Entries());
    EXPECT_TRUE(document->HasUnsavedChanges());
    // Three earlier steps plus one for the take make four.
    EXPECT_EQ(document->UndoStack().count(), 4);

    // A single undo restores every entry, so the take was one undo step.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(State().Entries(), before);
    EXPECT_EQ(Fields(), fields);
    ExpectPreviewShows(*preview, before);
}

// Loading the GIF as a palette and taking the palette from its preview agree: both take the
// first image's own table, not the file's global one.
TEST_F(PreviewActionsTest, TakingThePaletteOfAGifTakesItsFirstImagesOwnTable) {
    testing_support::GifPicture gif;
    gif.width = 3;
    gif.height = 2;
    // Indices 0 to 3 are all used by the 3 × 2 image, so the local table's four entries all count.
    gif.indices = {0, 1, 2, 3, 2, 1};
    gif.minCodeSize = 2;
    gif.globalTable = testing_support::DistinctTable(4);
    // The local table differs from the distinct global one in every entry, so the checks reveal
    // which table was taken.
    gif.localTable = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {9, 9, 9}};
    const testing_support::GifBytes bytes = testing_support::EncodeGif(gif);
    const std::filesystem::path file =
        WriteFile("local.gif", QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    CPreviewWindow& preview = OpenFile(file);
    const QList<QAction*> actions = preview.findChildren<QAction*>();
    const auto take = std::find_if(actions.begin(), actions.end(),
                                   [](const QAction* a) { return a->text() == "Take palette from image"; });
    ASSERT_NE(take, actions.end());
    // The copy is made before the trigger, so the file load starts from the same palette as the
    // take.
    CPalette loaded = State();
    (*take)->trigger();
    ASSERT_EQ(LoadPaletteFile(file, loaded), FileStatus::Ok);
    EXPECT_EQ(State().Entries(), loaded.Entries());
    EXPECT_EQ(State().ColorOf(0), MakeColorRef(200, 0, 0));
    EXPECT_EQ(State().ColorOf(3), MakeColorRef(9, 9, 9));
}

TEST(WithImageColours, TakesTheFirst256ColoursWithFlag0AndRecalculatesTheRamps) {
    CPalette start;
    // Nodes at 2, 44, 100 and 200, with entry 150's red set between the nodes at 100 and 200 so
    // that a recalculated ramp shows.
    start.m_node[2] = 1;
    start.m_node[44] = 7;
    start.m_node[100] = 1;
    start.m_node[200] = 1;
    start.m_red[150] = 1;
    QList<QRgb> three = {qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9)};

    // The three colours fill entries 0 to 2. Entry 2 loses its node flag, entry 44 keeps its flag
    // of 7, and entry 3 keeps its colour.
    PaletteEntries taken = WithImageColours(start.Entries(), three);
    EXPECT_EQ(taken.ColorOf(2), MakeColorRef(7, 8, 9));
    EXPECT_EQ(taken.m_node[2], 0);
    EXPECT_EQ(taken.m_node[44], 7);
    EXPECT_EQ(taken.ColorOf(3), start.ColorOf(3));
    EXPECT_EQ(taken.m_red[150], 150) << "between two nodes the ramp is recalculated";

    QList<QRgb> many;
    // Of the 300 colours only the first 256 are taken, so entry i gets red i and colours 256 to
    // 299 are dropped.
    for (int i = 0; i < 300; ++i) many << qRgb(i % 256, 0, 0);
    taken = WithImageColours(start.Entries(), many);
    for (int i = 0; i < kEntryCount; ++i) EXPECT_EQ(taken.ColorOf(i), MakeColorRef(static_cast<std::uint8_t>(i), 0, 0));
}

TEST_F(PreviewActionsTest, SavingTheImageWritesTheEditorsCurrentPalette) {
    // A 9 × 7 image whose indices use 30 entries.
    CPreviewWindow& preview = OpenImage(MakeIndexed(9, 7, 30));
    // Entry 5 is changed after the preview opens, so the saved table has to come from the editor's
    // palette and not from the image's own.
    services.colors.push_back(MakeColorRef(1, 2, 250));
    DoubleClick(CellCentre(5));
    const std::filesystem::path out = folder / "out.png";
    services.imagePaths.push_back(out);
    preview.SaveImageWithPalette();
    const QImage saved(QString::fromStdString(out.string()));
    ASSERT_EQ(saved.colorCount(), 30) << "the table ends at the highest index used";
    for (int i = 0; i < 30; ++i) EXPECT_EQ(ToColorRef(saved.color(i)), State().ColorOf(i)) << i;
    // The pixel indices are written unchanged; only the table comes from the editor.
    EXPECT_EQ(saved.pixelIndex(0, 0), MakeIndexed(9, 7, 30).pixelIndex(0, 0));
}

// Files from outside: the start argument and drops.
TEST_F(PreviewActionsTest, AFileFromOutsideIsAPaletteByItsKindUnlessItIsAnImage) {
    CPalette red;
    red.m_red.fill(255);
    ASSERT_EQ(SavePaletteFile(folder / "red.pal", FileKind::Rgb24, red), FileStatus::Ok);
    ASSERT_EQ(SavePaletteFile(folder / "red.gpl", FileKind::Gpl, red), FileStatus::Ok);
    testing_support::GifPicture gif;
    gif.width = gif.height = 2;
    gif.indices = {0, 1, 1, 0};
    gif.globalTable = testing_support::DistinctTable(2);
    gif.minCodeSize = 2;
    const testing_support::GifBytes gifBytes = testing_support::EncodeGif(gif);
    // Only the file name tells the files apart for OpensAsImage, so each kind is written under its
    // usual extension.
    WriteFile("anim.gif",
              QByteArray(reinterpret_cast<const char*>(gifBytes.data()), static_cast<qsizetype>(gifBytes.size())));
    WriteFile("art.png", Encoded(EveryEntry(), "png"));
    WriteFile("art.bmp", Encoded(EveryEntry(), "bmp"));
    WriteFile("icon.xpm", Encoded(EveryEntry(), "xpm"));
    WriteFile("notes.txt", "nothing to see");

    const struct {
        const char* name;
        bool image;
    } cases[] = {
        {"red.pal", false}, {"red.gpl", false}, {"anim.gif", true},   {"art.png", true},
        {"art.bmp", true},  {"icon.xpm", true}, {"notes.txt", false}, {"missing.png", false},
    };
    // A missing .png and a text file are both judged not to be images, so the extension alone does
    // not decide.
    for (const auto& c : cases) EXPECT_EQ(OpensAsImage(folder / c.name), c.image) << c.name;

    // The .pal file goes to the palette, not to a preview.
    previews->OpenFile(folder / "red.pal");
    EXPECT_EQ(State().ColorOf(7), MakeColorRef(255, 7, 7));
    EXPECT_TRUE(previews->Previews().isEmpty());
    previews->OpenFile(folder / "icon.xpm");
    ASSERT_EQ(previews->Previews().size(), 1);
    EXPECT_EQ(QSize(previews->Previews()[0]->Image().indexed.width, previews->Previews()[0]->Image().indexed.height),
              QSize(16, 16));
    EXPECT_EQ(State().ColorOf(7), MakeColorRef(255, 7, 7)) << "an image leaves the palette alone";
    // One warning with the open-for-reading text is the only effect of the missing file.
    previews->OpenFile(folder / "missing.png");
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_EQ(services.warnings[0].text, "Unable to open file for reading");
}

TEST_F(PreviewActionsTest, DroppingAnImageOpensItsPreviewAndAPaletteStillLoads) {
    CPalette red;
    red.m_red.fill(255);
    ASSERT_EQ(SavePaletteFile(folder / "red.pal", FileKind::Rgb24, red), FileStatus::Ok);
    // PNG bytes are written under a .gif name, so the file is judged by its content.
    WriteFile("art.gif", Encoded(EveryEntry(), "png"));
    const auto drop = [&](const std::string& name) {
        QMimeData data;
        // A remote URL comes first; the drop must still find the local file after it.
        data.setUrls({QUrl("https://example.org/x.png"),
                      QUrl::fromLocalFile(QString::fromStdString((folder / name).string()))});
        // The drag-enter is sent before the drop, as a real drag would send it.
        QDragEnterEvent enter(CellCentre(5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog.get(), &enter);
        QDropEvent event(QPointF(CellCentre(5)), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dialog.get(), &event);
        // Events are processed so that queued work from the drop, such as showing the preview,
        // runs before the checks.
        QCoreApplication::processEvents();
        return event.isAccepted();
    };

    const PaletteEntries start = State().Entries();
    EXPECT_TRUE(drop("art.gif")) << "a PNG under any name";
    ASSERT_EQ(previews->Previews().size(), 1);
    // The dropped image's preview opened active, so the editor is made active again before the
    // next drop.
    ActivateEditor();
    EXPECT_EQ(State().Entries(), start);
    EXPECT_TRUE(drop("red.pal"));
    EXPECT_EQ(State().ColorOf(7), MakeColorRef(255, 7, 7));
    // Loading a palette opens no further preview, and the existing one shows the new entries.
    EXPECT_EQ(previews->Previews().size(), 1);
    ExpectPreviewShows(*previews->Previews()[0], State().Entries());
}

}  // namespace
}  // namespace zendrix
