// Drives the real editor in a real X server: start, click, load through the file dialog with
// the keyboard, close with OK. Pixels are read back from the server, not from the program.

#include <gtest/gtest.h>

#include "files/file_commands.h"
#include "view/palette_view.h"

#include "tests/e2e/x_session.h"

namespace zendrix {
namespace {

CImage Picture(const CPalette& palette, ColorRef face) {
    CImage image;
    const CellGeometry geometry = CellGeometry::ForDpi(96);
    CreateImage(image, geometry, face);
    DrawAll(image, palette, geometry, face);
    return image;
}

TEST(EditorInXServer, StartClickLoadAndCloseWithOk) {
    const VirtualScreen screen;
    ASSERT_FALSE(screen.Name().empty()) << "Xvfb did not start";
    Display* d = XOpenDisplay(screen.Name().c_str());
    ASSERT_NE(d, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(d, &event, &error, &major, &minor));

    Editor editor(screen.Name());
    Window main = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (Window w : ViewableTopLevels(d)) {
            if (WindowTitle(d, w) == "Zendrix") main = w;
        }
        return main != 0;
    })) << "no window titled Zendrix appeared";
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

    // Entry 53: column 5, row 3.
    Click(d, origin.x + kImageOrigin + 5 * 25 + 12, origin.y + kImageOrigin + 3 * 25 + 12);
    palette.SelectEntry(53);
    ASSERT_TRUE(WaitFor([&] { return Mismatches(d, origin, Picture(palette, face)) == 0; }))
        << "selection ring did not move to entry 53";

    const auto folder = std::filesystem::temp_directory_path() / ("zendrix-e2e-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "sunset.pal";
    CPalette source;
    const std::pair<int, ColorRef> nodes[] = {{0, MakeColorRef(20, 0, 60)},
                                              {96, MakeColorRef(230, 40, 90)},
                                              {176, MakeColorRef(255, 190, 40)},
                                              {255, MakeColorRef(255, 255, 230)}};
    for (const auto& [index, color] : nodes) {
        source.SelectEntry(index);
        source.AddNode();
        source.SetSelectedColor(color);
    }
    ASSERT_EQ(SavePaletteFile(file, FileKind::Rgb24, source), FileStatus::Ok);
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
    const auto status = editor.WaitForExit(20s);
    ASSERT_TRUE(status.has_value()) << "the editor did not exit after OK";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);

    std::filesystem::remove_all(folder);
    XCloseDisplay(d);
}

}  // namespace
}  // namespace zendrix
