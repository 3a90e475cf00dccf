// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QString>
#include <cstdint>
#include <filesystem>

#include "art/image.h"
#include "files/byte_stream.h"
#include "files/file_result.h"
#include "files/image_file.h"
#include "model/palette.h"

namespace zendrix {

// An image as the preview shows it: indices with the file's own table, the file's format by
// Qt's name ("png", "gif", "bmp", ...) and its path. A true-colour image keeps its colours in
// `colours`; its `indexed` then holds what the preview mapped them to, with no table.
struct PreviewImage {
    IndexedImage indexed;
    QByteArray format;
    QString path;
    RgbaImage colours;

    bool IsTrueColour() const { return !colours.pixels.empty(); }
};

// The image in `path` when it has a colour table: PNG, GIF and BMP by our own readers, any
// other kind by Qt's, each reading from the file as it decodes. On failure `result` says why,
// and `image.indexed` holds nothing: the file could not be opened or read, it is broken (with
// the reader's reason, or Qt's), its pixels would take more than kMaxImageBytes (the reason
// names the size), memory ran out (ENOMEM), or it has no colour table.
struct OpenedImage {
    PreviewImage image;
    FileResult result;
};
OpenedImage ReadIndexedImage(const std::filesystem::path& path);
// Any image ReadIndexedImage reads, and also true-colour and greyscale ones, with or without
// alpha, and tables of more than 256 colours: those come as `colours`, `indexed` then holding
// only their size. A GIF without any table is still refused with NoColourTable.
OpenedImage ReadPreviewImage(const std::filesystem::path& path);

// Any image from the stream's start: ours first, then Qt's readers. `format` gets the format's
// name; the result is ReadImage's, or for Qt's kinds as ReadWithQt says.
FileResult ReadAnyImage(IByteStream& stream, QByteArray& format, DecodedImage& image,
                        std::uint64_t maxBytes = kMaxImageBytes);

// Qt's decoding of `device`: images of up to 8 bits a pixel with a table as indices, the rest as
// colours. ReadError with Qt's reason when Qt cannot read it, or with the size when its pixels
// would take more than `maxBytes`; ENOMEM when memory runs out.
FileResult ReadWithQt(QIODevice& device, QByteArray& format, DecodedImage& image,
                      std::uint64_t maxBytes = kMaxImageBytes);

// An 8-bit indexed QImage as indices and table, and back.
IndexedImage FromQImage(const QImage& indexed8);
QImage ToQImage(const IndexedImage& image);
// The image's own table, each colour with its alpha.
QList<QRgb> ColourTable(const IndexedImage& image);

enum class ImageKind { Png, Bmp };

// What "Save image with palette…" writes: BMP only for an image that came from a BMP, saved
// under a name that ends in ".bmp"; PNG otherwise.
ImageKind SaveKind(const QByteArray& sourceFormat, const std::filesystem::path& target);

// The file's bytes: the image's indices unchanged with the 256 entries' colours as the colour
// table. An entry keeps the alpha the image's own table gave it (transparency stays where it
// was). Empty when the image cannot be encoded.
QByteArray EncodeWithPalette(const IndexedImage& image, const PaletteEntries& entries, ImageKind kind);

// The image's indices with the 256 entries' colours as its table, each entry with the alpha the
// image's own table gave it, as EncodeWithPalette's table; for EncodeIndexedPng, which keeps
// of it only what the pixels use.
IndexedImage WithPaletteTable(const IndexedImage& image, const PaletteEntries& entries);

}  // namespace zendrix
