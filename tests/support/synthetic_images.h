// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Images made in code for the art tests and benchmarks: no files, the same pixels every run.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "art/image.h"

namespace zendrix::synthetic {

inline std::uint8_t Component(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// A smooth blend across the image: red across, green down, blue along the diagonal.
inline RgbaImage Gradient(int width, int height) {
    RgbaImage image{width, height, std::vector<Rgba>(std::size_t(width) * std::size_t(height))};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = width > 1 ? double(x) / (width - 1) : 0, v = height > 1 ? double(y) / (height - 1) : 0;
            image.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = {
                Component(255 * u), Component(255 * v), Component(255 * (1 - (u + v) / 2)), 255};
        }
    }
    return image;
}

// Every pixel an independent random colour.
inline RgbaImage Noise(int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    RgbaImage image{width, height, std::vector<Rgba>(std::size_t(width) * std::size_t(height))};
    for (Rgba& p : image.pixels) {
        const std::uint32_t v = random();
        p = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16), 255};
    }
    return image;
}

// Something like a photograph: broad soft colour fields, a few lit round shapes with shading,
// and grain.
inline RgbaImage Photo(int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    struct Wave {
        double fx, fy, phase, amplitude;
    };
    std::vector<Wave> waves[3];
    for (auto& channel : waves) {
        for (int k = 0; k < 4; ++k) {
            channel.push_back({unit(random) * 4, unit(random) * 4, unit(random) * 6.283, 20 + unit(random) * 40});
        }
    }
    const double base[3] = {60 + unit(random) * 120, 60 + unit(random) * 120, 60 + unit(random) * 120};
    struct Disc {
        double cx, cy, radius, colour[3];
    };
    std::vector<Disc> discs;
    for (int k = 0; k < 7; ++k) {
        discs.push_back({unit(random), unit(random), 0.05 + unit(random) * 0.2,
                         {unit(random) * 255, unit(random) * 255, unit(random) * 255}});
    }
    std::normal_distribution<double> grain(0, 4);
    RgbaImage image{width, height, std::vector<Rgba>(std::size_t(width) * std::size_t(height))};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            double c[3];
            for (int k = 0; k < 3; ++k) {
                c[k] = base[k];
                for (const Wave& w : waves[k]) c[k] += w.amplitude * std::sin(6.283 * (w.fx * u + w.fy * v) + w.phase);
            }
            for (const Disc& d : discs) {
                const double r = std::hypot(u - d.cx, v - d.cy) / d.radius;
                if (r >= 1) continue;
                const double light = 0.55 + 0.45 * std::sqrt(1 - r * r);
                for (int k = 0; k < 3; ++k) c[k] = d.colour[k] * light;
            }
            const double g = grain(random);
            image.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = {
                Component(c[0] + g), Component(c[1] + g), Component(c[2] + g), 255};
        }
    }
    return image;
}

// A blocky figure of a few flat colours on a plain background, as pixel art is drawn.
inline RgbaImage Sprite(int width, int height) {
    static constexpr Rgba colours[] = {{34, 32, 52, 255},  {172, 50, 50, 255},  {238, 195, 154, 255},
                                       {91, 110, 225, 255}, {55, 148, 110, 255}, {251, 242, 54, 255}};
    RgbaImage image{width, height, std::vector<Rgba>(std::size_t(width) * std::size_t(height), {95, 205, 228, 255})};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int bx = x * 8 / std::max(width, 1), by = y * 8 / std::max(height, 1);
            if (bx == 0 || bx == 7 || by == 0) continue;
            const int pick = (bx * 3 + by * 5 + (bx * by) % 4) % 6;
            image.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = colours[pick];
        }
    }
    return image;
}

// A game's screen drawn from 8 × 8 tiles: a sky fading down in bands, clouds, hills, brick
// ground, water and a few figures, each tile of a handful of flat colours. It holds more colours
// than a few sub-palettes take, so making them for it must choose.
inline RgbaImage TiledScene(int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    RgbaImage image{width, height, std::vector<Rgba>(std::size_t(width) * std::size_t(height))};
    const auto put = [&](int x, int y, Rgba c) { image.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = c; };
    const auto shade = [](Rgba c, double f) {
        return Rgba{Component(c.red * f), Component(c.green * f), Component(c.blue * f), 255};
    };
    const Rgba grass{70, 160, 60, 255}, brick{150, 80, 50, 255}, mortar{200, 190, 170, 255}, water{40, 90, 200, 255},
        cloud{245, 245, 250, 255}, skin{240, 190, 150, 255}, shirt{200, 30, 40, 255}, trousers{40, 50, 160, 255},
        outline{20, 20, 30, 255}, coin{250, 200, 40, 255};
    const int rows = (height + 7) / 8, columns = (width + 7) / 8;
    const int hillRow = rows * 5 / 10, groundRow = rows * 7 / 10, waterRow = rows * 9 / 10;
    for (int ty = 0; ty < rows; ++ty) {
        for (int tx = 0; tx < columns; ++tx) {
            const int kind = ty < hillRow ? (random() % 9 == 0 ? 1 : 0)
                             : ty < groundRow ? (random() % 7 == 0 ? 4 : 2)
                             : ty < waterRow ? (random() % 11 == 0 ? 5 : 3)
                                             : 6;
            // The sky fades down and across; grass, bricks and water take a tint of their own
            // from tile to tile.
            const Rgba sky{Component(90 + 120.0 * ty / std::max(1, hillRow) + 3.0 * (tx % 5)),
                           Component(150 + 80.0 * ty / std::max(1, hillRow)), Component(250 - 4.0 * (tx % 7)), 255};
            const double tint = 0.85 + 0.05 * ((tx * 7 + ty * 3) % 4);
            for (int y = 0; y < 8 && ty * 8 + y < height; ++y) {
                for (int x = 0; x < 8 && tx * 8 + x < width; ++x) {
                    Rgba c = sky;
                    switch (kind) {
                        case 1: c = (x - 4) * (x - 4) + (y - 4) * (y - 4) < 10 ? shade(cloud, y < 3 ? 1.0 : 0.88) : sky; break;
                        case 2: c = shade(grass, tint * (0.6 + 0.05 * ((x * 3 + y * 5 + tx) % 8))); break;
                        case 3: c = (y % 4 == 3 || (x + (y / 4) * 4) % 8 == 0) ? mortar : shade(brick, tint * (0.8 + 0.1 * ((tx + ty) % 3))); break;
                        case 4:
                            c = x > 1 && x < 6 && y > 0 ? (y < 3 ? skin : y < 5 ? shirt : trousers) : shade(grass, 0.8);
                            if ((x == 1 || x == 6) && y > 0) c = outline;
                            break;
                        case 5: c = (x - 3) * (x - 3) + (y - 3) * (y - 3) < 8 ? coin : shade(brick, 0.9); break;
                        case 6: c = shade(water, tint * (0.7 + 0.1 * ((x + y + tx) % 4))); break;
                        default: break;
                    }
                    put(tx * 8 + x, ty * 8 + y, c);
                }
            }
        }
    }
    return image;
}

}  // namespace zendrix::synthetic
