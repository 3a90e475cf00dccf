// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "view/screen_scale.h"

namespace zendrix {
namespace {

// What Qt 6.4 reports on xcb (Xvfb, physical 96 dpi) for each way a desktop sets its scale,
// read with the editor's whole-ratio rounding unless the case says Qt's default.
TEST(TextDpi, ComesFromFontResolutionTimesDevicePixelRatio) {
    // Each row holds the two readings Qt gives, font resolution and device pixel ratio, the dpi
    // TextDpi must derive from them, and the cell width ForDpi then picks.
    const struct {
        const char* setUp;
        ScreenReadings readings;
        int dpi;
        int cell;
    } cases[] = {
        {"no Xft.dpi", {96, 1}, 96, 25},
        {"Xft.dpi 96", {96, 1}, 96, 25},
        {"Xft.dpi 120", {120, 1}, 120, 27},
        {"Xft.dpi 120, Qt's default rounding", {96, 1.25}, 120, 27},
        {"Xft.dpi 144", {144, 1}, 144, 27},
        {"Xft.dpi 144, Qt's default rounding", {96, 1.5}, 144, 27},
        {"Xft.dpi 168", {168, 1}, 168, 27},
        {"Xft.dpi 192", {96, 2}, 192, 27},
        {"Xft.dpi 240", {120, 2}, 240, 27},
        {"Xft.dpi 240, Qt's default rounding", {96, 2.5}, 240, 27},
        {"QT_SCALE_FACTOR 1.25", {96, 1.25}, 120, 27},
        {"QT_SCALE_FACTOR 2", {96, 2}, 192, 27},
        {"QT_SCALE_FACTOR 2 with Xft.dpi 120", {120, 2}, 240, 27},
        {"QT_SCREEN_SCALE_FACTORS 1.25", {96, 1.25}, 120, 27},
        {"QT_FONT_DPI 120", {120, 1}, 120, 27},
        {"QT_FONT_DPI 96 over Xft.dpi 120", {96, 1}, 96, 25},
        {"QT_ENABLE_HIGHDPI_SCALING 0 with Xft.dpi 192", {192, 1}, 192, 27},
        {"rounds to 99", {79.2, 1.25}, 99, 25},
        {"rounds to 100", {79.6, 1.25}, 100, 27},
        {"no screen", {0, 1}, 0, 25},
        {"no ratio", {96, 0}, 0, 25},
        {"not a number", {std::numeric_limits<double>::quiet_NaN(), 1}, 0, 25},
        {"infinite", {std::numeric_limits<double>::infinity(), 1}, 0, 25},
    };
    // TextDpi rounds font dpi × ratio: 79.2 × 1.25 = 99, while 79.6 × 1.25 = 99.5 rounds to 100,
    // which is where cells grow from 25 to 27; zero, NaN or infinite readings give 0, which ForDpi
    // still maps to 25-pixel cells.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setUp);
        EXPECT_EQ(TextDpi(c.readings), c.dpi);
        EXPECT_EQ(CellGeometry::ForDpi(TextDpi(c.readings)).cellWidth, c.cell);
    }
}

// One pixel-ratio case: the whole zoom expected for it and the device pixel at which the picture
// starts.
struct ZoomCase {
    const char* name;
    double ratio;
    int zoom;
    int deviceOrigin;
};

// Zoom is the ratio rounded down but at least 1, so 0.5, 0 and NaN give 1; the device origin is
// ten times the ratio rounded half up (1.25 → 12.5 → 13, 1.75 → 18), or 10 when the ratio is 0 or
// NaN.
const ZoomCase kZooms[] = {
    {"ratio1", 1.0, 1, 10},      {"ratio1_1", 1.1, 1, 11},  {"ratio1_25", 1.25, 1, 13},
    {"ratio1_5", 1.5, 1, 15},    {"ratio1_75", 1.75, 1, 18}, {"ratio2", 2.0, 2, 20},
    {"ratio2_5", 2.5, 2, 25},    {"ratio3", 3.0, 3, 30},    {"ratio0_5", 0.5, 1, 5},
    {"ratio0", 0.0, 1, 10},      {"ratioNaN", std::numeric_limits<double>::quiet_NaN(), 1, 10},
};

class PictureZoomTest : public testing::TestWithParam<ZoomCase> {};

TEST_P(PictureZoomTest, WholeZoomNotAboveTheRatioFromTheFirstDevicePixelAtTheOrigin) {
    const PictureZoom zoom(GetParam().ratio);
    EXPECT_EQ(zoom.Zoom(), GetParam().zoom);
    EXPECT_EQ(zoom.DeviceOrigin(), GetParam().deviceOrigin);
}

// Whatever device pixel the pointer is on, the click lands on the picture pixel drawn there.
TEST_P(PictureZoomTest, EveryDevicePixelOfThePictureMapsBackToThePixelDrawnThere) {
    const PictureZoom zoom(GetParam().ratio);
    const int k = zoom.Zoom();
    const int origin = zoom.DeviceOrigin();
    int wrong = 0;
    // The scan starts three zoomed pixels before the origin, so positions left of the picture are
    // checked too, and runs 27 × 17 picture pixels past it.
    for (int device = origin - 3 * k; device < origin + 27 * 17 * k; ++device) {
        // floor rather than integer division, so device pixel origin - 1 maps to kImageOrigin - 1
        // instead of rounding toward zero onto kImageOrigin.
        const int drawn = kImageOrigin + static_cast<int>(std::floor(static_cast<double>(device - origin) / k));
        // The window system gives the pixel's corner; a test tool may give its centre.
        for (const double client : {device / zoom.Ratio(), (device + 0.5) / zoom.Ratio()}) {
            // Both the corner, device / ratio, and the centre, (device + 0.5) / ratio, of each
            // device pixel must map to the picture pixel drawn there.
            if (zoom.PictureCoordinate(client) != drawn && ++wrong <= 5) {
                ADD_FAILURE() << "device pixel " << device << " (client " << client << ") maps to "
                              << zoom.PictureCoordinate(client) << ", drawn there: " << drawn;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A repaint box covers every device pixel of its picture pixels and at most one client unit more
// on each side.
TEST_P(PictureZoomTest, ClientBoxesCoverTheirDevicePixelsTightly) {
    const PictureZoom zoom(GetParam().ratio);
    const double r = zoom.Ratio();
    for (const CellGeometry geometry : {CellGeometry::ForDpi(96), CellGeometry::ForDpi(120)}) {
        // The whole picture as a box starting at kImageOrigin, once for 25-pixel and once for
        // 27-pixel cells.
        const Box picture{kImageOrigin, kImageOrigin, kImageOrigin + ImageWidth(geometry),
                          kImageOrigin + ImageHeight(geometry)};
        // The boxes checked are the whole picture, the selection area and the single picture pixel
        // at (37, 64).
        for (const Box b : {picture, SelectionArea(geometry), Box{37, 64, 38, 65}}) {
            SCOPED_TRACE(testing::Message() << "box " << b.left << "," << b.top << "," << b.right << "," << b.bottom);
            const Box c = zoom.ClientBox(b);
            // Device position of picture coordinate v: the origin plus one zoom block per picture
            // pixel.
            const auto device = [&](int v) { return zoom.DeviceOrigin() + zoom.Zoom() * (v - kImageOrigin); };
            for (const auto& [edge, v] : {std::pair{c.left, b.left}, std::pair{c.top, b.top}}) {
                // A left or top edge must be the floor of device / r: edge × r lies at or before
                // the device pixel and edge + 1 lies past it; 1e-9 absorbs rounding in the
                // products.
                EXPECT_LE(edge * r, device(v) + 1e-9);
                EXPECT_GT((edge + 1) * r, device(v) + 1e-9);
            }
            for (const auto& [edge, v] : {std::pair{c.right, b.right}, std::pair{c.bottom, b.bottom}}) {
                // A right or bottom edge must be the ceiling of device / r, so the box reaches the
                // last device pixel without a whole extra client unit.
                EXPECT_GE(edge * r, device(v) - 1e-9);
                EXPECT_LT((edge - 1) * r, device(v) - 1e-9);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ratios, PictureZoomTest, testing::ValuesIn(kZooms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureZoomBoxes, AtWholeRatiosThePictureKeepsItsClientSize) {
    // A 432 × 462 picture placed at client 10, the size that 27-pixel cells give.
    const Box picture{10, 10, 442, 472};
    // At whole ratios the zoom equals the ratio and the origin is 10 × ratio, so every picture
    // edge lands exactly on a client unit.
    EXPECT_EQ(PictureZoom(1).ClientBox(picture), picture);
    EXPECT_EQ(PictureZoom(2).ClientBox(picture), picture);
    EXPECT_EQ(PictureZoom(3).ClientBox(picture), picture);
    // At 2.5 the zoom is 2 and the origin 25: right 25 + 864 = 889, and ceil(889 / 2.5) = 356;
    // bottom 25 + 924 = 949 gives 380.
    EXPECT_EQ(PictureZoom(2.5).ClientBox(picture), (Box{10, 10, 356, 380})) << "864 × 924 device pixels from 25";
    // At 1.25 the zoom is 1 and the origin 13: 13 + 432 = 445 and 445 / 1.25 = 356; 13 + 462 = 475
    // gives exactly 380.
    EXPECT_EQ(PictureZoom(1.25).ClientBox(picture), (Box{10, 10, 356, 380})) << "432 × 462 device pixels from 13";
}

TEST(ZoomImage, EachPixelBecomesABlock) {
    CImage source;
    source.Create(3, 2, 0);
    for (std::uint8_t y = 0; y < 2; ++y)
        for (std::uint8_t x = 0; x < 3; ++x) source.SetPixel(x, y, MakeColorRef(x, y, 7));
    // Zoom 0 must behave as 1, hence k = max(zoom, 1) below.
    for (int zoom : {0, 1, 2, 3}) {
        SCOPED_TRACE(zoom);
        CImage target;
        // The target starts at 1 × 1, so the size checks show ZoomImage resizes it rather than
        // keeping what was there.
        target.Create(1, 1, 0);
        ZoomImage(source, zoom, target);
        const int k = std::max(zoom, 1);
        ASSERT_EQ(target.Width(), 3 * k);
        ASSERT_EQ(target.Height(), 2 * k);
        for (int y = 0; y < target.Height(); ++y)
            for (int x = 0; x < target.Width(); ++x)
                EXPECT_EQ(target.Pixel(x, y), source.Pixel(x / k, y / k)) << x << "," << y;
    }
    CImage empty;
    CImage target;
    // An uncreated source must leave the target uncreated.
    ZoomImage(empty, 2, target);
    EXPECT_FALSE(target.IsCreated());
}

}  // namespace
}  // namespace zendrix
