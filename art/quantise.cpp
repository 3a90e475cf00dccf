// SPDX-License-Identifier: GPL-3.0-or-later
#include "art/quantise.h"

#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "art/nearest_entry.h"
#include "model/oklab.h"

namespace zendrix {

namespace {

// The image's visible colours, each once, with how many pixels show it.
struct Histogram {
    std::vector<ColorRef> colours;
    std::vector<unsigned> counts;
    std::vector<OkLab> lab;
    double pixels = 0;
};

Histogram MakeHistogram(const RgbaImage& image) {
    std::vector<ColorRef> visible;
    visible.reserve(image.pixels.size());
    for (const Rgba& p : image.pixels) {
        if (p.alpha != 0) visible.push_back(MakeColorRef(p.red, p.green, p.blue));
    }
    std::sort(visible.begin(), visible.end());
    Histogram h;
    for (std::size_t i = 0; i < visible.size();) {
        std::size_t j = i;
        while (j < visible.size() && visible[j] == visible[i]) ++j;
        h.colours.push_back(visible[i]);
        h.counts.push_back(static_cast<unsigned>(j - i));
        h.lab.push_back(ToOkLab(visible[i]));
        i = j;
    }
    h.pixels = static_cast<double>(visible.size());
    return h;
}

struct AttrDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct ImageDeleter {
    void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct ResultDeleter {
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

void Check(liq_error error, const char* step) {
    if (error == LIQ_OUT_OF_MEMORY) throw std::bad_alloc();
    if (error != LIQ_OK) {
        throw std::runtime_error(std::string("libimagequant: ") + step + " failed (" + std::to_string(error) + ")");
    }
}

// libimagequant's colours for the visible pixels. It would give transparent pixels a colour of
// their own; here they show a visible pixel's colour and count for nothing (importance 0).
std::vector<ColorRef> LibImageQuant(const RgbaImage& image, int count) {
    const std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    if (!attr) throw std::bad_alloc();
    Check(liq_set_max_colors(attr.get(), count), "setting the number of colours");
    // Its slower settings refine the colours longer; the rounds after it do that in OKLab, and
    // measured on photographs, gradients, noise and sprites the result is as good in a fifth
    // of the time.
    Check(liq_set_speed(attr.get(), 8), "setting the speed");

    std::vector<Rgba> pixels = image.pixels;
    std::vector<unsigned char> importance;
    const auto visible = std::find_if(pixels.begin(), pixels.end(), [](const Rgba& p) { return p.alpha != 0; });
    const Rgba standIn{visible->red, visible->green, visible->blue, 255};
    for (Rgba& p : pixels) {
        if (p.alpha != 0) {
            p.alpha = 255;
        } else {
            if (importance.empty()) importance.assign(pixels.size(), 255);
            importance[static_cast<std::size_t>(&p - pixels.data())] = 0;
            p = standIn;
        }
    }
    const std::unique_ptr<liq_image, ImageDeleter> liqImage(
        liq_image_create_rgba(attr.get(), pixels.data(), image.width, image.height, 0));
    if (!liqImage) throw std::runtime_error("libimagequant: the image was refused");
    if (!importance.empty()) {
        Check(liq_image_set_importance_map(liqImage.get(), importance.data(), importance.size(), LIQ_COPY_PIXELS),
              "setting the importance of pixels");
    }
    liq_result* raw = nullptr;
    Check(liq_image_quantize(liqImage.get(), attr.get(), &raw), "quantising");
    const std::unique_ptr<liq_result, ResultDeleter> result(raw);
    const liq_palette* palette = liq_get_palette(result.get());
    std::vector<ColorRef> colours;
    for (unsigned i = 0; i < palette->count; ++i) {
        colours.push_back(MakeColorRef(palette->entries[i].r, palette->entries[i].g, palette->entries[i].b));
    }
    return colours;
}

// Each histogram colour's nearest colour of `colours`, and the mean distance to it.
double Assign(const Histogram& h, const std::vector<ColorRef>& colours, std::vector<std::uint8_t>& nearest,
              std::vector<float>& distance) {
    PaletteEntries entries;
    EntrySet among;
    for (std::size_t k = 0; k < colours.size(); ++k) {
        entries.m_red[k] = RedOf(colours[k]);
        entries.m_green[k] = GreenOf(colours[k]);
        entries.m_blue[k] = BlueOf(colours[k]);
        among.set(k);
    }
    NearestLookup lookup(entries, among);
    nearest.resize(h.colours.size());
    distance.resize(h.colours.size());
    double sum = 0;
    for (std::size_t i = 0; i < h.colours.size(); ++i) {
        nearest[i] = lookup.Nearest(h.colours[i]);
        distance[i] = std::sqrt(DistanceSquared(h.lab[i], ToOkLab(colours[nearest[i]])));
        sum += h.counts[i] * double{distance[i]};
    }
    return sum / h.pixels;
}

// One round: each colour moves to the point with the least summed distance to its pixels (a
// few Weiszfeld steps from their mean), which is what the mean error rewards; a colour no pixel
// is nearest to takes the colour of the pixels worst served.
std::vector<ColorRef> Improve(const Histogram& h, const std::vector<ColorRef>& colours,
                              const std::vector<std::uint8_t>& nearest, const std::vector<float>& distance) {
    const std::size_t n = colours.size();
    struct Sum {
        double L = 0, a = 0, b = 0, weight = 0;
    };
    std::vector<Sum> mean(n);
    for (std::size_t i = 0; i < h.colours.size(); ++i) {
        Sum& s = mean[nearest[i]];
        s.L += h.counts[i] * double{h.lab[i].L};
        s.a += h.counts[i] * double{h.lab[i].a};
        s.b += h.counts[i] * double{h.lab[i].b};
        s.weight += h.counts[i];
    }
    std::vector<OkLab> middle(n);
    for (std::size_t k = 0; k < n; ++k) {
        if (mean[k].weight > 0) {
            middle[k] = {static_cast<float>(mean[k].L / mean[k].weight), static_cast<float>(mean[k].a / mean[k].weight),
                         static_cast<float>(mean[k].b / mean[k].weight)};
        }
    }
    for (int step = 0; step < 3; ++step) {
        std::vector<Sum> next(n);
        for (std::size_t i = 0; i < h.colours.size(); ++i) {
            const std::size_t k = nearest[i];
            const double w = h.counts[i] / std::max(1e-6, std::sqrt(double{DistanceSquared(h.lab[i], middle[k])}));
            next[k].L += w * h.lab[i].L;
            next[k].a += w * h.lab[i].a;
            next[k].b += w * h.lab[i].b;
            next[k].weight += w;
        }
        for (std::size_t k = 0; k < n; ++k) {
            if (next[k].weight > 0) {
                middle[k] = {static_cast<float>(next[k].L / next[k].weight),
                             static_cast<float>(next[k].a / next[k].weight),
                             static_cast<float>(next[k].b / next[k].weight)};
            }
        }
    }
    const auto unused = static_cast<std::size_t>(
        std::count_if(mean.begin(), mean.end(), [](const Sum& s) { return s.weight == 0; }));
    std::vector<std::size_t> worst(h.colours.size());
    for (std::size_t i = 0; i < worst.size(); ++i) worst[i] = i;
    const auto worstEnd = worst.begin() + static_cast<std::ptrdiff_t>(std::min(unused, worst.size()));
    std::partial_sort(worst.begin(), worstEnd, worst.end(), [&](std::size_t p, std::size_t q) {
        return h.counts[p] * distance[p] > h.counts[q] * distance[q];
    });
    std::vector<ColorRef> moved(n);
    auto nextWorst = worst.begin();
    for (std::size_t k = 0; k < n; ++k) {
        if (mean[k].weight > 0) moved[k] = FromOkLab(middle[k]);
        else moved[k] = nextWorst != worstEnd ? h.colours[*nextWorst++] : colours[k];
    }
    return moved;
}

}  // namespace

std::vector<ColorRef> QuantiseColours(const RgbaImage& image, int count) {
    if (count < 2 || count > kEntryCount) throw std::invalid_argument("QuantiseColours: count must be 2..256");
    if (!image.PixelsFillIt()) {
        throw std::invalid_argument("QuantiseColours: the pixels do not fill width × height");
    }
    const Histogram h = MakeHistogram(image);
    if (h.colours.empty()) return {};
    if (h.colours.size() <= static_cast<std::size_t>(count)) {
        std::vector<ColorRef> colours = h.colours;
        SortDarkestFirst(colours);
        return colours;
    }

    // libimagequant weighs colours its own way (in its own colour space, and no colour worth
    // more than a tenth of the picture); measured in OKLab it can lose to a plain median cut at
    // two or four colours. The rounds after it fix that.
    std::vector<ColorRef> best = LibImageQuant(image, count);
    std::vector<std::uint8_t> nearest;
    std::vector<float> distance;
    double bestError = Assign(h, best, nearest, distance);
    std::vector<ColorRef> current = best;
    for (int round = 0; round < 8; ++round) {
        current = Improve(h, current, nearest, distance);
        const double error = Assign(h, current, nearest, distance);
        if (!(error < bestError)) break;
        const bool slowing = error > bestError * 0.999;
        bestError = error;
        best = current;
        if (slowing) break;
    }
    SortDarkestFirst(best);
    return best;
}

void SortDarkestFirst(std::vector<ColorRef>& colours) {
    std::stable_sort(colours.begin(), colours.end(), [](ColorRef a, ColorRef b) { return ToOkLab(a).L < ToOkLab(b).L; });
}

double MeanError(const RgbaImage& image, std::span<const ColorRef> colours) {
    const Histogram h = MakeHistogram(image);
    if (h.colours.empty() || colours.empty()) return 0;
    std::vector<std::uint8_t> nearest;
    std::vector<float> distance;
    const auto used = static_cast<std::ptrdiff_t>(std::min<std::size_t>(colours.size(), kEntryCount));
    return Assign(h, std::vector<ColorRef>(colours.begin(), colours.begin() + used), nearest, distance);
}

}  // namespace zendrix
