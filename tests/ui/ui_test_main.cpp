// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/palette_app.h"

// The window tests drive real widgets, so one QApplication lives for the whole run. Listing
// the tests happens outside CTest's environment, hence the fallback to the offscreen platform.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifdef ZENDRIX_TEST_SCALE_FACTOR
    setenv("QT_SCALE_FACTOR", ZENDRIX_TEST_SCALE_FACTOR, 0);
#endif
    zendrix::UseWholeDevicePixelRatios();
    QApplication app(argc, argv);
    // As the editor does: nothing of Qt's dialog history is read or kept.
    zendrix::KeepNoSettings();
    return RUN_ALL_TESTS();
}
