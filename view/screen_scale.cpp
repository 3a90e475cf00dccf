// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/screen_scale.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zendrix {

namespace {

// Absorbs the rounding of products such as 10 × 1.1, so an exact edge is not pushed a pixel over.
constexpr double kSlack = 1e-6;

// Rejects NaN, infinities, zero and negative values alike.
bool Usable(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

int TextDpi(ScreenReadings screen) {
    if (!Usable(screen.logicalDpi) || !Usable(screen.devicePixelRatio)) return 0;
    // Multiplies the two readings and rounds to nearest, so 96 at ratio 1.25 gives 120, as does
    // 120 at ratio 1.
    return static_cast<int>(std::lround(screen.logicalDpi * screen.devicePixelRatio));
}

PictureZoom::PictureZoom(double devicePixelRatio)
    : m_ratio(Usable(devicePixelRatio) ? devicePixelRatio : 1.0),
      m_zoom(std::max(1, static_cast<int>(std::floor(m_ratio + kSlack)))),
      m_deviceOrigin(static_cast<int>(std::ceil(kImageOrigin * m_ratio - kSlack))) {}

int PictureZoom::PictureCoordinate(double client) const {
    const double device = client * m_ratio + kSlack;
    // Floor rather than truncation, so client points left of the origin map below kImageOrigin
    // instead of onto it.
    return kImageOrigin + static_cast<int>(std::floor((device - m_deviceOrigin) / m_zoom));
}

Box PictureZoom::ClientBox(Box picture) const {
    const auto device = [&](int v) { return m_deviceOrigin + m_zoom * (v - kImageOrigin); };
    const auto down = [&](int v) { return static_cast<int>(std::floor(device(v) / m_ratio + kSlack)); };
    const auto up = [&](int v) { return static_cast<int>(std::ceil(device(v) / m_ratio - kSlack)); };
    // Edges round outward: at ratio 1.5, device edge 16 is client 10.67, becoming 10 for left/top
    // and 11 for right/bottom.
    return {down(picture.left), down(picture.top), up(picture.right), up(picture.bottom)};
}

void ZoomImage(const CImage& source, int zoom, CImage& target) {
    zoom = std::max(zoom, 1);
    target.Create(source.Width() * zoom, source.Height() * zoom, 0);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(target.Width()));
    for (int y = 0; y < source.Height(); ++y) {
        const std::uint32_t* from = source.Bits() + static_cast<std::ptrdiff_t>(y) * source.Width();
        // Builds one widened row with each source pixel repeated zoom times, then writes it to
        // zoom consecutive target rows.
        for (int x = 0; x < source.Width(); ++x) std::fill_n(row.begin() + x * zoom, zoom, from[x]);
        for (int dy = 0; dy < zoom; ++dy) target.CopyRow(0, y * zoom + dy, row);
    }
}

}  // namespace zendrix
