// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real editor in a real X server: start, click, load through the file dialog with
// the keyboard, close with OK. Pixels are read back from the server, not from the program.

#include <gtest/gtest.h>

#include "files/colour_text.h"
#include "files/file_commands.h"
#include "tests/support/test_support.h"
#include "view/palette_view.h"

#include "tests/e2e/x_session.h"

namespace zendrix {
namespace {

// The sizes of the images in a window's _NET_WM_ICON, in the order they come.
std::vector<int> IconSizes(Display* d, Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<int> sizes;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success || data == nullptr) {
        return sizes;
    }
    // Format 32 comes as longs: width, height, then width x height pixels, for each image.
    const auto* words = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long at = 0; at + 2 <= count;) {
        sizes.push_back(static_cast<int>(words[at]));
        at += 2 + words[at] * words[at + 1];
    }
    XFree(data);
    return sizes;
}

class EditorInXServer : public XServerTest {
protected:
    // The editor's window once it shows, or 0.
    Window WaitForMainWindow() const {
        Window main = 0;
        WaitFor([&] {
            for (Window w : ViewableTopLevels(d)) {
                if (WindowTitle(d, w) == "Zendrix") main = w;
            }
            return main != 0;
        });
        return main;
    }
};

TEST_F(EditorInXServer, StartClickLoadAndCloseWithOk) {
    const auto folder = std::filesystem::temp_directory_path() / ("zendrix-e2e-" + std::to_string(getpid()));
    const auto temporary = folder / "tmp";
    Editor editor(screen.Name(), {}, temporary);
    const Window main = WaitForMainWindow();
    ASSERT_NE(main, 0u) << "no window titled Zendrix appeared";
    const Origin origin = OriginOf(d, main);

    // 96 dpi: 25-pixel cells. The button face is whatever the style gives; read it off the
    // background between the grid's last row and the strip.
    CPalette palette;
    ColorRef face = 0;
    ASSERT_TRUE(WaitFor([&] {
        const Shot probe(d, origin.x + kImageOrigin + 399, origin.y + kImageOrigin + 405, 1, 1);
        face = probe.At(0, 0);
        return Mismatches(d, origin, Picture(palette, face)) == 0;
    })) << "start picture differs in " << Mismatches(d, origin, Picture(palette, face)) << " pixels";

    // The window system gets the icon after that first picture, every rendering of it.
    EXPECT_TRUE(WaitFor([&] { return IconSizes(d, main) == std::vector<int>{16, 32, 48, 128, 256}; }))
        << "icon sizes: " << testing::PrintToString(IconSizes(d, main));

    // Entry 53: column 5, row 3.
    Click(d, origin.x + kImageOrigin + 5 * 25 + 12, origin.y + kImageOrigin + 3 * 25 + 12);
    palette.SelectEntry(53);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, Picture(palette, face)) == 0; }))
        << "selection ring did not move to entry 53";
    MovePointerAway(d);

    const auto file = folder / "sunset.pal";
    ASSERT_EQ(SavePaletteFile(file, FileKind::Rgb24, SunsetPalette()), FileStatus::Ok);
    ASSERT_EQ(LoadPaletteFile(file, palette), FileStatus::Ok);
    ASSERT_EQ(palette.m_selected, 53);

    // From OK, which holds the focus at start: Add, Remove, the entry field, Kill Nodes, Load.
    XSetInputFocus(d, main, RevertToParent, CurrentTime);
    for (int i = 0; i < 5; ++i) Key(d, XK_Tab);
    Key(d, XK_Return);
    Window fileDialog = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (Window w : ViewableTopLevels(d)) {
            if (w != main) fileDialog = w;
        }
        return fileDialog != 0;
    })) << "the file dialog did not open";
    WaitFor([&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        return focus == fileDialog;
    }, 5s);
    std::this_thread::sleep_for(300ms);
    Type(d, file.string());
    Key(d, XK_Return);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, Picture(palette, face)) == 0; }))
        << "the loaded palette is not shown; " << Mismatches(d, origin, Picture(palette, face))
        << " pixels differ";

    XWindowAttributes a;
    XGetWindowAttributes(d, main, &a);
    const Shot window(d, origin.x, origin.y, a.width, a.height);
    window.ToQImage().save(QString::fromUtf8(ZENDRIX_SCREENSHOT), "PNG");

    // From Load Palette: the four save buttons, then OK.
    XSetInputFocus(d, main, RevertToParent, CurrentTime);
    for (int i = 0; i < 5; ++i) Key(d, XK_Tab);
    Key(d, XK_Return);
    EXPECT_TRUE(editor.ExitsWithZero(20s)) << "after OK";
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "the editor left something in its temporary folder";

    std::filesystem::remove_all(folder);
}

// Ended by SIGTERM after a file dialog was open, the editor leaves nothing in the temporary folder.
TEST_F(EditorInXServer, TerminatedLeavesNothingBehind) {
    const testing_support::TempFolder folder("zendrix-e2e");
    const auto temporary = folder / "tmp";
    Editor editor(screen.Name(), {}, temporary);
    const Window main = WaitForMainWindow();
    ASSERT_NE(main, 0u) << "no window titled Zendrix appeared";
    // From OK: Add, Remove, the entry field, Kill Nodes, Load.
    XSetInputFocus(d, main, RevertToParent, CurrentTime);
    for (int i = 0; i < 5; ++i) Key(d, XK_Tab);
    Key(d, XK_Return);
    ASSERT_TRUE(WaitFor([&] { return ViewableTopLevels(d).size() > 1; })) << "the file dialog did not open";

    editor.Terminate();
    ASSERT_TRUE(editor.WaitForExit(20s).has_value()) << "the editor did not end on SIGTERM";
    EXPECT_TRUE(std::filesystem::is_empty(temporary)) << "the editor left something in its temporary folder";
}

TEST_F(EditorInXServer, StartWithAFileMoveWithArrowsPasteAndUndo) {
    const testing_support::TempFolder folder("zendrix-e2e");
    const auto file = folder / "ramp.pal";
    CPalette source;
    for (const auto& [index, color] : {std::pair{0, MakeColorRef(0, 40, 80)}, {100, MakeColorRef(250, 200, 0)},
                                       {255, MakeColorRef(10, 10, 10)}}) {
        source.SelectEntry(static_cast<std::uint8_t>(index));
        source.AddNode();
        source.SetSelectedColor(color);
    }
    ASSERT_EQ(SavePaletteFile(file, FileKind::Rgb24, source), FileStatus::Ok);
    CPalette palette;
    ASSERT_EQ(LoadPaletteFile(file, palette), FileStatus::Ok);

    Editor editor(screen.Name(), {file.string()});
    const Window main = WaitForMainWindow();
    ASSERT_NE(main, 0u) << "no window titled Zendrix appeared";
    const Origin origin = OriginOf(d, main);
    MovePointerAway(d);
    ColorRef face = 0;
    const auto shows = [&](const CImage& expected) {
        return WaitFor([&] { return Mismatches(d, origin, expected) == 0; });
    };
    ASSERT_TRUE(WaitFor([&] {
        face = Shot(d, origin.x + kImageOrigin + 399, origin.y + kImageOrigin + 405, 1, 1).At(0, 0);
        return Mismatches(d, origin, Picture(palette, face)) == 0;
    })) << "the file given on the command line is not shown";

    // The focus is on OK, whose arrow keys would otherwise move the focus. Each move redraws
    // the old and the new cell only, as a click does.
    XSetInputFocus(d, main, RevertToParent, CurrentTime);
    CImage moved = Picture(palette, face);
    const CellGeometry geometry = CellGeometry::ForDpi(96);
    for (const auto& [key, entry] : {std::pair{XK_Right, 1}, {XK_Right, 2}, {XK_Down, 18}}) {
        Key(d, key);
        const int previous = palette.m_selected;
        palette.SelectEntry(static_cast<std::uint8_t>(entry));
        DrawCell(moved, palette, geometry, previous % 16, previous / 16, face);
        DrawCell(moved, palette, geometry, entry % 16, entry / 16, face);
    }
    ASSERT_TRUE(shows(moved)) << "the ring did not move to entry 18; " << Mismatches(d, origin, moved)
                              << " pixels differ";

    ASSERT_TRUE(SetClipboard(screen.Name(), "#ff8000\n"));
    // xclip takes the clipboard over in the background; it is there once it can be read back.
    ASSERT_TRUE(WaitFor([&] { return Clipboard(screen.Name()) == "#ff8000\n"; }, 10s));
    ControlKey(d, XK_v);
    CPalette pasted = palette;
    pasted.SetSelectedColor(MakeColorRef(0xFF, 0x80, 0x00));
    ASSERT_TRUE(shows(Picture(pasted, face))) << "the pasted colour is not shown";

    ControlKey(d, XK_z);
    ASSERT_TRUE(shows(Picture(palette, face))) << "undo did not bring the loaded colour back";
    ControlKey(d, XK_c);
    EXPECT_TRUE(WaitFor([&] { return Clipboard(screen.Name()) == FormatColourHex(palette.ColorOf(18)); }, 10s))
        << "the clipboard holds " << Clipboard(screen.Name());

    // Undone back to the loaded file: nothing unsaved, so Escape closes without a question.
    Key(d, XK_Escape);
    EXPECT_TRUE(editor.ExitsWithZero(20s)) << "after Escape";
}

}  // namespace
}  // namespace zendrix
