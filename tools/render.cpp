// SPDX-License-Identifier: GPL-3.0-or-later
#include <png.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/file_commands.h"
#include "files/safe_save.h"
#include "model/palette.h"
#include "tools/pal_commands.h"
#include "tools/tool_io.h"
#include "view/palette_view.h"

namespace zendrix::tool {

namespace {

// dpi is the value ParseRenderArgs picks for the cell size: 0 for "25" (also the default) and 100
// for "27". CellGeometry::ForDpi turns it into geometry.
struct RenderArgs {
    std::string input;
    std::string output;
    int dpi = 0;
};

// FILE OUT.png, with "--cell 25|27" anywhere among them, at most once.
RenderArgs ParseRenderArgs(std::span<const std::string> args) {
    RenderArgs parsed;
    std::vector<std::string> positional;
    bool cellGiven = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (args[k] != "--cell") {
            positional.push_back(args[k]);
            continue;
        }
        if (cellGiven) throw UsageError("--cell given twice");
        if (k + 1 >= args.size()) throw UsageError("missing the size after --cell");
        cellGiven = true;
        const std::string& size = args[++k];
        if (size == "25") parsed.dpi = 0;
        else if (size == "27") parsed.dpi = 100;
        else throw UsageError("--cell takes 25 or 27, not " + QuotedWord(size));
    }
    // The words are checked in this order, so the message names the first thing that is absent.
    if (positional.empty()) throw UsageError("missing FILE");
    if (positional.size() == 1) throw UsageError("missing OUT.png");
    if (positional.size() > 2) throw UsageError("too many arguments");
    parsed.input = positional[0];
    parsed.output = positional[1];
    return parsed;
}

// libpng's write callback: the io pointer is the byte vector set by png_set_write_fn, and each
// chunk is appended to its end.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// 8-bit RGB rows, encoded in memory. libpng reports errors by a long jump back here, so
// nothing in this frame needs destroying on that path beyond what is set up before it.
bool EncodePng(const CImage& image, std::vector<std::uint8_t>& out) {
    // With no error handlers given, libpng reports an error by a long jump to the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(static_cast<std::size_t>(image.Width()) * 3);
    // setjmp returns nonzero when libpng jumps back after an error. png_destroy_write_struct frees
    // the write struct and the info struct, the latter possibly null.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // No flush function is given, since the output only goes to memory.
    png_set_write_fn(png, &out, AppendToVector, nullptr);
    // Flat colour compresses well unfiltered (4.7 KB against 3.9 KB with libpng's choice), and
    // that choice, made for every row, cost more than half of the whole run.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // 8 bits per channel, RGB, no alpha, so each row is Width() × 3 bytes, the size of `row`.
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width()), static_cast<png_uint_32>(image.Height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.Height(); ++y) {
        // The multiplication is done in ptrdiff_t so that y × Width() cannot overflow int.
        const std::uint32_t* pixels = image.Bits() + static_cast<std::ptrdiff_t>(y) * image.Width();
        for (int x = 0; x < image.Width(); ++x) {
            const std::uint32_t word = pixels[x];  // 0xFFRRGGBB
            // Red, green and blue are bytes 2, 1 and 0 of the word; the top byte is dropped.
            row[3 * x] = static_cast<png_byte>(word >> 16);
            row[3 * x + 1] = static_cast<png_byte>(word >> 8);
            row[3 * x + 2] = static_cast<png_byte>(word);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

int RunRender(std::span<const std::string> args) {
    const RenderArgs parsed = ParseRenderArgs(args);

    CPalette palette;
    // The geometry is fixed before loading, from the --cell choice.
    const CellGeometry geometry = CellGeometry::ForDpi(parsed.dpi);
    SayIfSaveInterrupted(parsed.input);
    if (const FileResult loaded = LoadPaletteFile(parsed.input, palette); loaded.status != FileStatus::Ok) {
        Complain(parsed.input, loaded);
        return kExitFailure;
    }

    CImage image;
    CreateImage(image, geometry, kDefaultButtonFace);
    DrawAll(image, palette, geometry, kDefaultButtonFace);
    std::vector<std::uint8_t> png;
    const bool encoded = EncodePng(image, png);
    // The image is released whether or not encoding worked, before the save is attempted.
    ReleaseImage(image);
    // A failed encoding carries no errno, so it is reported as a plain WriteError.
    const FileResult saved = encoded ? SaveFileContents(parsed.output, png) : FileResult{FileStatus::WriteError};
    if (saved.status != FileStatus::Ok) {
        Complain(parsed.output, saved);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace zendrix::tool
