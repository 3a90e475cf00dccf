// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include "model/palette.h"

namespace zendrix {

// Names the first entry whose colour or node flag differs, instead of dumping 256 of them.
inline ::testing::AssertionResult SameEntries(const PaletteEntries& expected, const PaletteEntries& actual) {
    for (int i = 0; i < kEntryCount; ++i) {
        if (expected.ColorOf(i) != actual.ColorOf(i) || expected.m_node[i] != actual.m_node[i]) {
            return ::testing::AssertionFailure()
                   << "entry " << i << ": expected (" << int{expected.m_red[i]} << ", "
                   << int{expected.m_green[i]} << ", " << int{expected.m_blue[i]} << ") flag "
                   << expected.m_node[i] << ", got (" << int{actual.m_red[i]} << ", "
                   << int{actual.m_green[i]} << ", " << int{actual.m_blue[i]} << ") flag "
                   << actual.m_node[i];
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zendrix
