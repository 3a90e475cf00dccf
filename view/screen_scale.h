// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "view/palette_view.h"

namespace zendrix {

// What the window system reports for a screen.
struct ScreenReadings {
    double logicalDpi = 0;        // font resolution, per client unit
    double devicePixelRatio = 1;  // device pixels per client unit
};

// The resolution the desktop sets for text, in device pixels: 120 at 125 %, whether the desktop
// says so by the font resolution, by a scale factor or by both. 0 when nothing usable is known.
// The physical size of the screen plays no part: a person sets text size, not the monitor's.
int TextDpi(ScreenReadings screen);

// How the picture sits on a device with `devicePixelRatio` device pixels per client unit: each
// picture pixel a Zoom() × Zoom() block of device pixels, the largest whole zoom not above the
// ratio (at least 1), from the first device pixel at or after client (kImageOrigin, kImageOrigin).
// Both axes map alike.
class PictureZoom {
public:
    explicit PictureZoom(double devicePixelRatio);

    int Zoom() const { return m_zoom; }
    double Ratio() const { return m_ratio; }
    // Device pixel of the picture's first column (and row).
    int DeviceOrigin() const { return m_deviceOrigin; }
    // The picture pixel under a client coordinate, offset by kImageOrigin as HitTest takes it.
    int PictureCoordinate(double client) const;
    // Client box (right and bottom exclusive) covering picture pixels given offset by
    // kImageOrigin, as SelectionArea gives them.
    Box ClientBox(Box picture) const;

private:
    double m_ratio;
    int m_zoom;
    int m_deviceOrigin;
};

// `source` with each pixel a zoom × zoom block; zoom below 1 counts as 1.
void ZoomImage(const CImage& source, int zoom, CImage& target);

}  // namespace zendrix
