// SPDX-License-Identifier: GPL-3.0-or-later
// The real editor in a real X server whose desktop sets text to 125 % (Xft.dpi 120): 27-pixel
// cells at the window's (10, 10), clicks on them, and the file dialogs that open where the last
// one was confirmed. Pixels are read back from the server, not from the program.

#include <gtest/gtest.h>

#include "files/file_commands.h"
#include "tests/support/test_support.h"
#include "view/palette_view.h"

#include "tests/e2e/x_session.h"

namespace zendrix {
namespace {

constexpr int kCell = 27;

void FocusAndTab(Display* d, Window window, int tabs) {
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    for (int i = 0; i < tabs; ++i) Key(d, XK_Tab);
}

// Waits for a file dialog over `main` to open and take the keyboard.
bool WaitForFileDialog(Display* d, Window main) {
    const Window dialog = WaitForTopLevel(d, [&](Window w) { return w != main; });
    if (dialog == 0) return false;
    WaitFor(
        [&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(d, &focus, &revert);
            return focus == dialog;
        },
        5s);
    std::this_thread::sleep_for(300ms);
    return true;
}

TEST(EditorInXServerAt125Percent, TwentySevenPixelCellsAndFileDialogsThatRememberTheirFolder) {
    const VirtualScreen screen;
    ASSERT_FALSE(screen.Name().empty()) << "Xvfb did not start";
    Display* d = XOpenDisplay(screen.Name().c_str());
    ASSERT_NE(d, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(d, &event, &error, &major, &minor));
    SetResources(d, "Xft.dpi:\t120\n");

    Editor editor(screen.Name());
    const Window main = WaitForTopLevel(d, [&](Window w) { return WindowTitle(d, w) == "Zendrix"; });
    ASSERT_NE(main, 0u) << "no window titled Zendrix appeared";
    const Origin origin = OriginOf(d, main);
    MovePointerAway(d);

    // The button face is read off the rows between the grid's last row (432) and the strip (442).
    CPalette palette;
    ColorRef face = 0;
    ASSERT_TRUE(WaitFor([&] {
        const Shot probe(d, origin.x + kImageOrigin + 431, origin.y + kImageOrigin + 437, 1, 1);
        face = probe.At(0, 0);
        return Mismatches(d, origin, Picture(palette, face, 120)) == 0;
    })) << "the start picture with 27-pixel cells at (10, 10) differs in "
        << Mismatches(d, origin, Picture(palette, face, 120)) << " pixels";

    // Entry 53: column 5, row 3; first its cell's last pixel, then the next cell's first.
    Click(d, origin.x + kImageOrigin + 6 * kCell, origin.y + kImageOrigin + 3 * kCell + 13);
    MovePointerAway(d);
    palette.SelectEntry(54);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, Picture(palette, face, 120)) == 0; }))
        << "selection ring did not move to entry 54";
    Click(d, origin.x + kImageOrigin + 6 * kCell - 1, origin.y + kImageOrigin + 4 * kCell - 1);
    MovePointerAway(d);
    palette.SelectEntry(53);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, Picture(palette, face, 120)) == 0; }))
        << "selection ring did not move to entry 53";

    const testing_support::TempFolder folder("zendrix-e2e-125");
    const auto file = folder / "sunset.pal";
    ASSERT_EQ(SavePaletteFile(file, FileKind::Rgb24, SunsetPalette()), FileStatus::Ok);
    ASSERT_EQ(LoadPaletteFile(file, palette), FileStatus::Ok);

    // From OK, which holds the focus at start: Add, Remove, the entry field, Kill Nodes, Load.
    FocusAndTab(d, main, 5);
    Key(d, XK_Return);
    ASSERT_TRUE(WaitForFileDialog(d, main)) << "the load dialog did not open";
    Type(d, file.string());
    Key(d, XK_Return);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, Picture(palette, face, 120)) == 0; }))
        << "the loaded palette is not shown; " << Mismatches(d, origin, Picture(palette, face, 120))
        << " pixels differ";

    XWindowAttributes a;
    XGetWindowAttributes(d, main, &a);
    const Shot window(d, origin.x, origin.y, a.width, a.height);
    window.ToQImage().save(QString::fromUtf8(ZENDRIX_SCREENSHOT), "PNG");

    // From Load Palette: Save RGB 24. The save dialog opens in the folder the load came from,
    // so a bare name lands there.
    FocusAndTab(d, main, 1);
    Key(d, XK_Return);
    ASSERT_TRUE(WaitForFileDialog(d, main)) << "the save dialog did not open";
    Type(d, "copy");
    Key(d, XK_Return);
    const auto copy = folder / "copy.PAL";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(copy); })) << "nothing saved as " << copy;
    CPalette saved;
    saved.SelectEntry(53);
    EXPECT_TRUE(WaitFor([&] { return LoadPaletteFile(copy, saved) == FileStatus::Ok && saved == palette; }));

    // From Save RGB 24: Save BGR 15, Save JASC, Save RIFF, then OK.
    FocusAndTab(d, main, 4);
    Key(d, XK_Return);
    EXPECT_TRUE(editor.ExitsWithZero(20s)) << "after OK";

    XCloseDisplay(d);
}

}  // namespace
}  // namespace zendrix
