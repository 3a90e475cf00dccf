// SPDX-License-Identifier: GPL-3.0-or-later
#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <variant>
#include <vector>

#include "files/image_file.h"
#include "files/memory_stream.h"
#include "ui/preview_image.h"
#include "view/index_render.h"

namespace {

using namespace zendrix;

// Small enough that encoding each image stays quick.
constexpr std::uint64_t kMaxBytes = std::uint64_t{1} << 18;

// Aborting, instead of returning or throwing, makes the fuzzer record any broken property as a
// crash, and unlike assert it still runs when NDEBUG is set.
void Check(bool holds) {
    if (!holds) std::abort();
}

// Red rises with the index, green falls and blue is the index times seven wrapped to a byte, so
// entry 40 is (40, 215, 24). No two entries share a red, so any table entry that comes back wrong
// shows.
PaletteEntries Entries() {
    PaletteEntries entries{};
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        entries.m_red[i] = static_cast<std::uint8_t>(i);
        entries.m_green[i] = static_cast<std::uint8_t>(255 - i);
        entries.m_blue[i] = static_cast<std::uint8_t>(i * 7);
    }
    return entries;
}

// Every device pixel shows the entry of the image pixel under it, at each zoom level kind.
void CheckRendering(const IndexedImage& image) {
    EntryColours colours{};
    // Each entry gets an opaque colour that repeats its index in the lowest and third bytes; entry
    // 3, for example, is 0xFF030003.
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 65537);
    // Scales below, at and above one. At 0.125 one device pixel covers eight image pixels; at 3.0
    // one image pixel covers three device pixels.
    for (const double scale : {0.125, 0.5, 1.0, 3.0}) {
        // Rounding up gives a device pixel to a part-covered image pixel at the edge, so a
        // 10-pixel width at 0.125 gives ceil(1.25) = 2. The cap of 64 keeps each render small.
        const int width = std::min(64, static_cast<int>(std::ceil(image.width * scale)));
        const int height = std::min(64, static_cast<int>(std::ceil(image.height * scale)));
        std::vector<std::uint32_t> target(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        // The rectangle starts at the device origin, and the stride passed is the target's width
        // in pixels, so the rows are packed.
        RenderIndices(image, colours, scale, {0, 0, width, height}, target.data(), static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The image pixel under device x is x / scale cut down to an integer. At scale 3,
                // x = 0..2 all read column 0; at 0.125, x = 1 reads column 8. The min keeps the
                // expected column inside the image.
                const int column = std::min(static_cast<int>(x / scale), image.width - 1);
                const int row = std::min(static_cast<int>(y / scale), image.height - 1);
                Check(target[static_cast<std::size_t>(y * width + x)] == colours[image.At(column, row)]);
            }
        }
    }
}

// "Save image with palette" keeps every index, and the table is the palette's.
void CheckSaved(const IndexedImage& image, const QByteArray& format) {
    // The format the reader reported decides the kind: "bmp" saves as BMP and anything else as
    // PNG.
    const QByteArray saved = EncodeWithPalette(image, Entries(), format == "bmp" ? ImageKind::Bmp : ImageKind::Png);
    Check(!saved.isEmpty());
    // The saved bytes are read back with ReadImage, not ReadAnyImage, and must come back as an
    // IndexedImage of the same size with the same indices.
    MemoryStream stream(std::vector<std::uint8_t>(saved.begin(), saved.end()));
    ImageFile back;
    Check(ReadImage(stream, back, kMaxBytes).status == FileStatus::Ok);
    const auto* read = std::get_if<IndexedImage>(&back.image);
    Check(read != nullptr && read->width == image.width && read->height == image.height);
    Check(read->indices == image.indices);
    const PaletteEntries entries = Entries();
    // The table read back may be longer than kEntryCount; only its first kEntryCount entries are
    // compared with Entries().
    Check(read->table.size() >= kEntryCount);
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        Check(read->table[i].red == entries.m_red[i] && read->table[i].green == entries.m_green[i] &&
              read->table[i].blue == entries.m_blue[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Qt's readers explain every broken file on standard error.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

// The preview's image path on any bytes: reading (our readers, then Qt's), the image refused
// with a reading message or shown and saved from nothing but its own pixels.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zendrix;
    // The input is copied into a vector the stream owns.
    MemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    QByteArray format;
    DecodedImage decoded;
    const FileResult result = ReadAnyImage(stream, format, decoded, kMaxBytes);
    if (result.status != FileStatus::Ok) {
        // Refusing the file is fine, but only with one of these two statuses; any other failure
        // status aborts.
        Check(result.status == FileStatus::ReadError || result.status == FileStatus::NoColourTable);
        return 0;
    }
    // RGBA results are only checked for a consistent size. The rendering and saving checks below
    // run only for indexed images.
    if (const auto* colours = std::get_if<RgbaImage>(&decoded)) {
        Check(colours->width > 0 && colours->height > 0);
        Check(colours->pixels.size() ==
              static_cast<std::size_t>(colours->width) * static_cast<std::size_t>(colours->height));
        return 0;
    }
    // Any Ok result that is not an RgbaImage must hold an IndexedImage; std::get throws otherwise,
    // and the fuzzer reports that too.
    const IndexedImage& image = std::get<IndexedImage>(decoded);
    Check(image.width > 0 && image.height > 0);
    Check(image.indices.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    Check(image.table.size() <= kEntryCount);
    // Rendering is checked before saving. Both use only the decoded image, and the saved file
    // takes its colours from Entries(), not from the image's own table.
    CheckRendering(image);
    CheckSaved(image, format);
    return 0;
}
