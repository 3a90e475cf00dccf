// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "view/index_render.h"

namespace zendrix {
namespace {

// A 3 × 2 image: indices 10 11 12 / 13 14 15; entry i's colour is 0xFF000000 + i.
IndexedImage Small() {
    IndexedImage image;
    image.width = 3;
    image.height = 2;
    image.indices = {10, 11, 12, 13, 14, 15};
    // A single table entry. The expected words come from Colours(), looked up by each pixel's
    // index.
    image.table = {{1, 2, 3, 255}};
    return image;
}

EntryColours Colours() {
    EntryColours colours{};
    // Entry i's colour is 0xFF000000 + i, so each word in the output names the entry it came from.
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = 0xFF000000u + static_cast<std::uint32_t>(i);
    return colours;
}

TEST(RenderIndices, EachDevicePixelShowsTheEntryOfTheImagePixelUnderIt) {
    // A device pixel maps to image pixel (x / scale, y / scale), truncated and clamped to the last
    // column and row. At 2 × over {1, 1, 5, 3}, device columns 1..4 give image columns 0, 1, 1, 2
    // and device rows 1..2 give image rows 0, 1. That yields 10 11 11 12 / 13 14 14 15.
    const struct {
        std::string name;
        double scale;
        Box area;
        std::vector<std::uint32_t> entries;  // row by row
    } cases[] = {
        {"1 ×, all", 1, {0, 0, 3, 2}, {10, 11, 12, 13, 14, 15}},
        {"2 ×, from the middle", 2, {1, 1, 5, 3}, {10, 11, 11, 12, 13, 14, 14, 15}},
        {"3 ×, one column", 3, {7, 0, 8, 6}, {12, 12, 12, 15, 15, 15}},
        {"1/2, the first pixel of each pair", 0.5, {0, 0, 2, 1}, {10, 12}},
        {"past the image: its last row and column", 1, {2, 1, 4, 3}, {15, 15, 15, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = c.area.right - c.area.left;
        const int height = c.area.bottom - c.area.top;
        // A stride wider than the area: the words past each row are left alone.
        const std::size_t stride = static_cast<std::size_t>(width) + 2;
        // 0xDEADBEEF marks every word the renderer never wrote.
        std::vector<std::uint32_t> target(stride * static_cast<std::size_t>(height), 0xDEADBEEF);
        RenderIndices(Small(), Colours(), c.scale, c.area, target.data(), stride);
        for (int y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < stride; ++x) {
                const std::uint32_t got = target[static_cast<std::size_t>(y) * stride + x];
                // Words inside the area hold the expected entry's colour. The two spare words at
                // the end of each row must keep the filler.
                const std::uint32_t want =
                    x < static_cast<std::size_t>(width)
                        ? 0xFF000000u + c.entries[static_cast<std::size_t>(y * width) + x]
                        : 0xDEADBEEF;
                EXPECT_EQ(got, want) << x << ", " << y;
            }
        }
    }
}

// Pixel 11 and pixel 15 show nothing: by each pixel's alpha (any other alpha shows the entry),
// or by the entries an indexed image's table makes clear.
TEST(RenderIndicesOverChecks, FullyTransparentPixelsShowTheCheckerboardCountedFromTheImagesCorner) {
    // Alpha per image pixel in index order. Only pixels 1 and 5, which hold indices 11 and 15, are
    // 0. An alpha of 1 or 128 still shows the entry. The clear set names the same two entries,
    // plus 200, which the image does not use.
    const std::vector<std::uint8_t> alpha = {255, 0, 1, 128, 255, 0};
    std::bitset<kEntryCount> clear;
    clear.set(11).set(15).set(200);
    const struct {
        std::string name;
        double scale;
        Box area;
    } cases[] = {
        {"1 ×", 1, {0, 0, 3, 2}},
        {"20 ×, two squares a pixel", 20, {0, 0, 60, 40}},
        {"20 ×, from inside", 20, {13, 5, 58, 39}},
        {"1/2", 0.5, {0, 0, 2, 1}},
    };
    // Both ways of marking pixels as clear must give the very same picture, so one expectation
    // serves both.
    for (const bool byEntry : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + (byEntry ? ", by entry" : ", by pixel"));
            const int width = c.area.right - c.area.left;
            const int height = c.area.bottom - c.area.top;
            const std::size_t stride = static_cast<std::size_t>(width) + 1;
            std::vector<std::uint32_t> target(stride * static_cast<std::size_t>(height), 0xDEADBEEF);
            if (byEntry) {
                RenderIndicesOverChecks(Small(), clear, Colours(), c.scale, c.area, target.data(), stride);
            } else {
                RenderIndicesOverChecks(Small(), alpha.data(), Colours(), c.scale, c.area, target.data(), stride);
            }
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const int deviceX = c.area.left + x;
                    const int deviceY = c.area.top + y;
                    // Truncate the device position by the scale, clamp to column 2 and row 1, and
                    // index row * 3 + column. At 20 ×, device (58, 39) gives (2, 1), which is
                    // pixel 5.
                    const auto pixel = static_cast<std::size_t>(std::min(static_cast<int>(deviceY / c.scale), 1) * 3 +
                                                                std::min(static_cast<int>(deviceX / c.scale), 2));
                    // The checkerboard has 8-pixel squares counted from device (0, 0), where the
                    // image's corner lies. A square is light when its column and row numbers sum
                    // to an even number.
                    const bool light = (deviceX / 8 + deviceY / 8) % 2 == 0;
                    const std::uint32_t want =
                        alpha[pixel] == 0 ? (light ? 0xFFCCCCCCu : 0xFF999999u) : 0xFF00000Au + std::uint32_t(pixel);
                    // ASSERT stops the case at the first wrong word rather than reporting every
                    // pixel of a 60 × 40 area.
                    ASSERT_EQ(target[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)], want)
                        << x << ", " << y;
                }
                // The stride is one word wider than the area, and that last word must be left as
                // filler.
                EXPECT_EQ(target[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(width)], 0xDEADBEEF);
            }
        }
    }
}

}  // namespace
}  // namespace zendrix
