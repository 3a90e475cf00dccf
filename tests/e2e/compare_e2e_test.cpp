// SPDX-License-Identifier: GPL-3.0-or-later
// The real editor in a real X server with "Compare with…" chosen by keys: the comparison opens
// beside the editor with the count in its title, and a click there selects the entry in the
// editor. It leaves the screenshot of both for the README.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <utility>
#include <vector>

#include "files/file_commands.h"
#include "tests/support/test_support.h"
#include "view/palette_view.h"

#include "tests/e2e/x_session.h"

namespace zendrix {
namespace {

class CompareInXServer : public XServerTest {
protected:
    CompareInXServer() : XServerTest("1920x1080x24") {}

    Window WindowTitled(const std::string& title) const {
        return WaitForTopLevel(d, [&](Window w) { return WindowTitle(d, w) == title; });
    }
};

TEST_F(CompareInXServer, CompareWithAFileByKeysThenPickAnEntryThere) {
    const testing_support::TempFolder folder("zendrix-compare-e2e");
    const auto ours = folder / "sunset.pal";
    const auto theirs = folder / "sunset-sea.pal";
    ASSERT_EQ(SavePaletteFile(ours, FileKind::Riff, SunsetPalette()), FileStatus::Ok);
    CPalette palette;
    ASSERT_EQ(LoadPaletteFile(ours, palette), FileStatus::Ok);
    // Without nodes, so that the load keeps every colour as written, and with twelve entries
    // of the red part turned to sea blues: the four nodes and those twelve differ.
    CPalette other = palette;
    other.m_node.fill(0);
    for (int i = 0; i < 12; ++i) {
        other.m_red[120 + i] = static_cast<std::uint8_t>(20 + 6 * i);
        other.m_green[120 + i] = static_cast<std::uint8_t>(110 + 8 * i);
        other.m_blue[120 + i] = static_cast<std::uint8_t>(170 + 5 * i);
    }
    ASSERT_EQ(SavePaletteFile(theirs, FileKind::Riff, other), FileStatus::Ok);

    Editor editor(screen.Name(), {ours.string()});
    const Window main = WindowTitled("Zendrix");
    ASSERT_NE(main, 0u) << "no editor window";
    const Origin origin = OriginOf(d, main);
    MovePointerAway(d);
    ColorRef face = 0;
    ASSERT_TRUE(WaitFor([&] {
        face = Shot(d, origin.x + kImageOrigin + 399, origin.y + kImageOrigin + 405, 1, 1).At(0, 0);
        return Mismatches(d, origin, Picture(palette, face)) == 0;
    })) << "the editor does not show the file";

    // The context menu's last entry, then the import dialog's file name.
    XTestFakeMotionEvent(d, -1, origin.x + kImageOrigin + 12, origin.y + kImageOrigin + 12, CurrentTime);
    XTestFakeButtonEvent(d, 3, True, CurrentTime);
    XTestFakeButtonEvent(d, 3, False, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(500ms);
    Key(d, XK_Up);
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
    Type(d, theirs.string());
    Key(d, XK_Return);
    const Window compare = WindowTitled("sunset-sea.pal - 16 entries differ");
    ASSERT_NE(compare, 0u) << "no comparison window among " << [&] {
        std::string titles;
        for (Window w : ViewableTopLevels(d)) titles += "\"" + WindowTitle(d, w) + "\" ";
        return titles;
    }();
    const Origin there = OriginOf(d, compare);
    EXPECT_GT(there.x, origin.x) << "beside the editor";
    MovePointerAway(d);
    std::this_thread::sleep_for(500ms);

    // Editor and comparison side by side, for the README, on the editor's face colour.
    QRect area;
    std::vector<std::pair<QRect, QImage>> windows;
    for (const Window w : {main, compare}) {
        XWindowAttributes a;
        XGetWindowAttributes(d, w, &a);
        const Origin o = OriginOf(d, w);
        windows.emplace_back(QRect(o.x, o.y, a.width, a.height), Shot(d, o.x, o.y, a.width, a.height).ToQImage());
        area |= windows.back().first;
    }
    QImage both(area.size(), QImage::Format_RGB32);
    both.fill(qRgb(RedOf(face), GreenOf(face), BlueOf(face)));
    QPainter painter(&both);
    for (const auto& [rect, shot] : windows) painter.drawImage(rect.topLeft() - area.topLeft(), shot);
    painter.end();
    both.save(QString::fromUtf8(ZENDRIX_COMPARE_SCREENSHOT), "PNG");

    // Entry 125: column 13, row 7 of the comparison's picture.
    Click(d, there.x + kImageOrigin + 13 * 25 + 12, there.y + kImageOrigin + 7 * 25 + 12);
    MovePointerAway(d);
    // The editor redraws the old and the new current entry's cells, as a click there does.
    CImage selected = Picture(palette, face);
    palette.SelectEntry(125);
    const CellGeometry geometry = CellGeometry::ForDpi(96);
    DrawCell(selected, palette, geometry, 0, 0, face);
    DrawCell(selected, palette, geometry, 125 % 16, 125 / 16, face);
    EXPECT_TRUE(WaitFor([&] { return Mismatches(d, origin, selected) == 0; }))
        << "the click there did not select entry 125 in the editor";

    // Nothing unsaved: Escape closes the editor, and the comparison with it.
    XSetInputFocus(d, main, RevertToParent, CurrentTime);
    std::this_thread::sleep_for(200ms);
    Key(d, XK_Escape);
    EXPECT_TRUE(editor.ExitsWithZero(20s)) << "after Escape";
}

}  // namespace
}  // namespace zendrix
