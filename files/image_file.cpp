// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/image_file.h"

#include <array>
#include <cerrno>
#include <climits>
#include <memory>
#include <new>
#include <string>

#include "files/bmp_image.h"
#include "files/file_stream.h"
#include "files/gif_image.h"
#include "files/image_colour_table.h"
#include "files/png_image.h"

namespace zendrix {

namespace {

// "1.5 GiB", "1 GiB": one decimal, where there is one.
std::string Gibibytes(std::uint64_t bytes) {
    // Rounds to the nearest tenth of a GiB by adding half of 2^30 before the shift: 1,610,612,736
    // bytes gives (16,106,127,360 + 536,870,912) >> 30 = 15, so "1.5 GiB".
    const std::uint64_t tenths = (bytes * 10 + (std::uint64_t{1} << 29)) >> 30;
    const std::string whole = std::to_string(tenths / 10);
    return (tenths % 10 == 0 ? whole : whole + "." + std::to_string(tenths % 10)) + " GiB";
}

// Every table entry is opaque except the one at `gif.transparent`, which gets alpha 0; a value
// that matches no index leaves the whole table opaque.
IndexedImage FromGif(GifImage gif) {
    IndexedImage image;
    image.width = gif.width;
    image.height = gif.height;
    image.indices = std::move(gif.indices);
    for (std::size_t i = 0; i < gif.table.size(); ++i) {
        const ColorRef c = gif.table[i];
        image.table.push_back(
            {RedOf(c), GreenOf(c), BlueOf(c), static_cast<int>(i) == gif.transparent ? std::uint8_t{0} : std::uint8_t{255}});
    }
    return image;
}

}  // namespace

std::optional<ImageFormat> ImageFormatOf(std::span<const std::uint8_t> head) {
    if (HasPngSignature(head)) return ImageFormat::Png;
    if (HasGifSignature(head)) return ImageFormat::Gif;
    if (HasBmpHeaders(head)) return ImageFormat::Bmp;
    return std::nullopt;
}

void CheckImageSize(std::uint64_t width, std::uint64_t height, unsigned bytesPerPixel, std::uint64_t maxBytes) {
    // Neither side beyond what an int holds keeps the product within 64 bits.
    const bool fits = width <= INT_MAX && height <= INT_MAX && width * height * bytesPerPixel <= maxBytes;
    if (fits) return;
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // The needed size is named only when the product is known not to overflow. For example, 70000
    // × 70000 at 4 bytes gives "70000 x 70000 pixels need 18.3 GiB, more than the 1 GiB an image
    // may take".
    const std::string need = width <= INT_MAX && height <= INT_MAX
                                 ? " need " + Gibibytes(width * height * bytesPerPixel) + ","
                                 : "";
    throw FileError((size + need + " more than the " + Gibibytes(maxBytes) + " an image may take").c_str());
}

FileResult ReadImage(IByteStream& stream, ImageFile& image, std::uint64_t maxBytes) {
    try {
        std::array<std::uint8_t, kImageHeadSize> buffer{};
        // Read may return fewer bytes than the buffer holds. Only those bytes are passed on, so a
        // short file is judged by its real bytes.
        const std::optional<ImageFormat> format = ImageFormatOf(std::span(buffer).first(stream.Read(buffer)));
        if (!format) return {FileStatus::UnknownFormat};
        // Each decoder reads the file from its signature, so the sniffed bytes are read again.
        stream.Rewind();
        // The result is built in a local and moved into `image` only at the end, so every early
        // return and every error leaves the caller's image unchanged.
        ImageFile read{*format, {}};
        switch (*format) {
            case ImageFormat::Png: read.image = ReadPngImage(stream, maxBytes); break;
            case ImageFormat::Bmp: read.image = ReadBmpImage(stream, maxBytes); break;
            case ImageFormat::Gif: {
                GifImage gif;
                if (ReadGifImage(stream, maxBytes, gif) == ImageTable::Missing) return {FileStatus::NoColourTable};
                read.image = FromGif(std::move(gif));
                break;
            }
        }
        image = std::move(read);
    } catch (const FileError& failure) {
        return FromFileError(FileStatus::ReadError, failure);
    } catch (const std::bad_alloc&) {
        // Running out of memory during decoding is reported as ENOMEM rather than escaping as an
        // exception.
        return {FileStatus::ReadError, ENOMEM};
    }
    return {};
}

FileResult ReadImageFile(const std::filesystem::path& path, ImageFile& image, std::uint64_t maxBytes) {
    std::unique_ptr<FileStream> stream;
    // When the file cannot be opened, the open's own status and reason are returned unchanged, and
    // no decoding is tried.
    if (FileResult opened = FileStream::OpenForReading(path, stream); opened.status != FileStatus::Ok) {
        return opened;
    }
    return ReadImage(*stream, image, maxBytes);
}

}  // namespace zendrix
