// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "art/image.h"
#include "art/nearest_entry.h"
#include "model/palette.h"

namespace zendrix::test {

// The colours fill entries from 0 upward in the order given. Every entry after them takes `rest`,
// so `PaletteOf({a, b})` is a, b, then black for entries 2..255.
inline PaletteEntries PaletteOf(std::initializer_list<ColorRef> colours, ColorRef rest = 0) {
    PaletteEntries p;
    int i = 0;
    for (ColorRef c : colours) {
        p.m_red[static_cast<std::size_t>(i)] = RedOf(c);
        p.m_green[static_cast<std::size_t>(i)] = GreenOf(c);
        p.m_blue[static_cast<std::size_t>(i)] = BlueOf(c);
        ++i;
    }
    for (; i < kEntryCount; ++i) {
        p.m_red[static_cast<std::size_t>(i)] = RedOf(rest);
        p.m_green[static_cast<std::size_t>(i)] = GreenOf(rest);
        p.m_blue[static_cast<std::size_t>(i)] = BlueOf(rest);
    }
    return p;
}

// Entry i is grey i, so a grey pixel of level v has its exact match at entry v.
inline PaletteEntries GreyRamp() {
    PaletteEntries p;
    for (int i = 0; i < kEntryCount; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        p.m_red[static_cast<std::size_t>(i)] = p.m_green[static_cast<std::size_t>(i)] =
            p.m_blue[static_cast<std::size_t>(i)] = v;
    }
    return p;
}

// The same seed always gives the same palette. Each entry takes red, green, then blue from the low
// byte of successive generator outputs.
inline PaletteEntries RandomPalette(std::uint32_t seed) {
    std::mt19937 random(seed);
    PaletteEntries p;
    for (int i = 0; i < kEntryCount; ++i) {
        p.m_red[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(random());
        p.m_green[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(random());
        p.m_blue[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(random());
    }
    return p;
}

// The pixels are given row by row; their count is not checked here.
inline RgbaImage ImageOf(int width, int height, std::initializer_list<Rgba> pixels) {
    return {width, height, std::vector<Rgba>(pixels)};
}

// Fully opaque, so the mapping and the tables treat it as visible.
inline Rgba Grey(std::uint8_t v) { return {v, v, v, 255}; }

}  // namespace zendrix::test
