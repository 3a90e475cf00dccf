// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview_image.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <variant>

#include "files/file_stream.h"

namespace zendrix {

namespace {

// A read-only device over a stream for Qt's readers, which read what they need as they decode.
// A seek back starts again from the stream's start.
class StreamDevice final : public QIODevice {
public:
    // When Size throws, the errno is kept and the size stays 0. The device is opened unbuffered,
    // so every read from Qt comes straight to readData at Qt's current pos().
    explicit StreamDevice(IByteStream& stream) : m_stream(stream) {
        try {
            m_size = static_cast<qint64>(stream.Size());
        } catch (const FileError& failure) {
            m_error = failure.Error();
        }
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // The device reports itself as random access, so Qt may seek. MoveTo serves each seek by
    // reading from the stream, since the stream itself is only rewound or read forward.
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    // errno of a read that failed, 0 when none did.
    int Error() const { return m_error; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        try {
            // Qt may have seeked since the last read, so the stream is first brought to pos().
            MoveTo(pos());
            const std::size_t got =
                m_stream.Read(std::span(reinterpret_cast<std::uint8_t*>(data), static_cast<std::size_t>(maxSize)));
            m_at += got;
            return static_cast<qint64>(got);
        } catch (const FileError& failure) {
            // A FileError without an errno is stored as EIO, so Error() still tells that a read
            // failed.
            m_error = failure.Error() != 0 ? failure.Error() : EIO;
            return -1;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Moving backward rewinds and reads forward from the start, and moving forward reads and
    // discards up to 4096 bytes at a time. From 10000 to 500, the stream is rewound and 500 bytes
    // are read. If the stream ends early, the skip stops short of the target.
    void MoveTo(qint64 position) {
        const auto target = static_cast<std::uint64_t>(position);
        if (target < m_at) {
            m_stream.Rewind();
            m_at = 0;
        }
        std::array<std::uint8_t, 4096> scratch;
        while (m_at < target) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(target - m_at, scratch.size()));
            const std::size_t got = m_stream.Read(std::span(scratch).first(piece));
            if (got == 0) return;
            m_at += got;
        }
    }

    IByteStream& m_stream;
    qint64 m_size = 0;
    std::uint64_t m_at = 0;
    int m_error = 0;
};

// Each format that ReadImage recognises gets the name Qt uses for it; any other value gives an
// empty name.
QByteArray FormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png: return QByteArrayLiteral("png");
        case ImageFormat::Gif: return QByteArrayLiteral("gif");
        case ImageFormat::Bmp: return QByteArrayLiteral("bmp");
    }
    return {};
}

bool IsIndexed(QImage::Format format) {
    return format == QImage::Format_Indexed8 || format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
}

DecodedImage FromQtImage(const QImage& image) {
    // A table is needed as well: an indexed-format image with no colours goes down the RGBA path.
    // Mono images are widened to Indexed8, so that FromQImage can copy one byte per pixel.
    if (IsIndexed(image.format()) && image.colorCount() > 0) {
        const QImage indexed = image.format() == QImage::Format_Indexed8
                                   ? image
                                   : image.convertToFormat(QImage::Format_Indexed8);
        // A failed conversion gives a null image, and it is reported as running out of memory.
        if (indexed.isNull()) throw std::bad_alloc();
        return FromQImage(indexed);
    }
    // RGBA8888 stores its bytes as red, green, blue, alpha, which is the four-byte Rgba layout the
    // static_assert checks.
    const QImage colours = image.convertToFormat(QImage::Format_RGBA8888);
    if (colours.isNull()) throw std::bad_alloc();
    RgbaImage out;
    out.width = colours.width();
    out.height = colours.height();
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    static_assert(sizeof(Rgba) == 4);
    for (int y = 0; y < out.height; ++y) {
        // The copy goes row by row because QImage pads each scan line to a multiple of 4 bytes,
        // while `pixels` has no padding.
        std::memcpy(&out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width)],
                    colours.constScanLine(y), static_cast<std::size_t>(out.width) * sizeof(Rgba));
    }
    return out;
}

}  // namespace

IndexedImage FromQImage(const QImage& indexed8) {
    IndexedImage image;
    image.width = indexed8.width();
    image.height = indexed8.height();
    const auto width = static_cast<std::size_t>(image.width);
    image.indices.resize(width * static_cast<std::size_t>(image.height));
    // As in the RGBA copy, only `width` bytes of each padded scan line are copied.
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(&image.indices[static_cast<std::size_t>(y) * width], indexed8.constScanLine(y), width);
    }
    for (const QRgb c : indexed8.colorTable()) {
        image.table.push_back({static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                               static_cast<std::uint8_t>(qBlue(c)), static_cast<std::uint8_t>(qAlpha(c))});
    }
    return image;
}

QImage ToQImage(const IndexedImage& image) {
    QImage out(image.width, image.height, QImage::Format_Indexed8);
    // A null image, when the size cannot be allocated, is returned as it is; EncodeWithPalette
    // checks for it.
    if (out.isNull()) return out;
    const auto width = static_cast<std::size_t>(image.width);
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(out.scanLine(y), &image.indices[static_cast<std::size_t>(y) * width], width);
    }
    out.setColorTable(ColourTable(image));
    return out;
}

QList<QRgb> ColourTable(const IndexedImage& image) {
    QList<QRgb> table;
    for (const Rgba& c : image.table) table.push_back(qRgba(c.red, c.green, c.blue, c.alpha));
    return table;
}

FileResult ReadWithQt(QIODevice& device, QByteArray& format, DecodedImage& image, std::uint64_t maxBytes) {
    // Qt refuses images past its own allocation limit; ours is the one that counts.
    QImageReader::setAllocationLimit(static_cast<int>(std::clamp<std::uint64_t>(maxBytes >> 20, 1, INT_MAX)));
    QImageReader reader(&device);
    // Auto-transform is off, so Qt does not rotate or flip the pixels by the file's orientation
    // and they keep the layout they are stored in.
    reader.setAutoTransform(false);
    try {
        // The header's size is checked before decoding, so an image that is too big is refused
        // before its pixels are allocated. Indexed images count 1 byte per pixel and all others 4.
        // The decoded image is checked again, in case the header gave no valid size.
        const QSize size = reader.size();
        if (size.isValid()) {
            CheckImageSize(static_cast<std::uint64_t>(size.width()), static_cast<std::uint64_t>(size.height()),
                           IsIndexed(reader.imageFormat()) ? 1 : 4, maxBytes);
        }
        QImage read;
        if (!reader.read(&read)) return {FileStatus::ReadError, 0, reader.errorString().toStdString()};
        CheckImageSize(static_cast<std::uint64_t>(read.width()), static_cast<std::uint64_t>(read.height()),
                       IsIndexed(read.format()) ? 1 : 4, maxBytes);
        DecodedImage decoded = FromQtImage(read);
        // `format` and `image` change only after every check has passed; any failure leaves them
        // as they were.
        format = reader.format();
        image = std::move(decoded);
    } catch (const FileError& failure) {
        return FromFileError(FileStatus::ReadError, failure);
    } catch (const std::bad_alloc&) {
        return {FileStatus::ReadError, ENOMEM};
    }
    return {};
}

FileResult ReadAnyImage(IByteStream& stream, QByteArray& format, DecodedImage& image, std::uint64_t maxBytes) {
    ImageFile file;
    const FileResult ours = ReadImage(stream, file, maxBytes);
    if (ours.status == FileStatus::Ok) {
        format = FormatName(file.format);
        image = std::move(file.image);
    }
    // Any result from our readers other than UnknownFormat is final, whether it succeeded or
    // failed. Only unknown kinds go on to Qt, from the rewound start.
    if (ours.status != FileStatus::UnknownFormat) return ours;
    try {
        stream.Rewind();
    } catch (const FileError& failure) {
        return FromFileError(FileStatus::ReadError, failure);
    }
    StreamDevice device(stream);
    FileResult theirs = ReadWithQt(device, format, image, maxBytes);
    // When the stream itself failed, its errno replaces Qt's reason, which could not tell a read
    // error from a broken file.
    if (theirs.status != FileStatus::Ok && device.Error() != 0) theirs = {FileStatus::ReadError, device.Error()};
    return theirs;
}

namespace {

// The image in `path` decoded as its reader gives it; `result` says whether it could be.
OpenedImage OpenDecoded(const std::filesystem::path& path, DecodedImage& decoded) {
    // The path is converted with QFile::decodeName, and `indexed` starts empty, so a failure
    // leaves no image.
    OpenedImage opened{{IndexedImage{}, QByteArray(), QFile::decodeName(path.c_str()), {}}, {}};
    std::unique_ptr<FileStream> stream;
    opened.result = FileStream::OpenForReading(path, stream);
    if (opened.result.status == FileStatus::Ok) opened.result = ReadAnyImage(*stream, opened.image.format, decoded);
    return opened;
}

// Indices with their table become the image; anything else has no colour table to show.
void TakeIndexed(DecodedImage& decoded, OpenedImage& opened) {
    auto* indexed = std::get_if<IndexedImage>(&decoded);
    // A true-colour image, or an indexed one with an empty table, is refused, and `indexed` stays
    // empty.
    if (indexed == nullptr || indexed->table.empty()) {
        opened.result = {FileStatus::NoColourTable};
        return;
    }
    opened.image.indexed = std::move(*indexed);
}

}  // namespace

OpenedImage ReadIndexedImage(const std::filesystem::path& path) {
    DecodedImage decoded;
    OpenedImage opened = OpenDecoded(path, decoded);
    if (opened.result.status == FileStatus::Ok) TakeIndexed(decoded, opened);
    return opened;
}

OpenedImage ReadPreviewImage(const std::filesystem::path& path) {
    DecodedImage decoded;
    OpenedImage opened = OpenDecoded(path, decoded);
    if (opened.result.status != FileStatus::Ok) return opened;
    // A true-colour image keeps only its width and height in `indexed`, with no indices and no
    // table; the preview mapping fills those in.
    if (auto* colours = std::get_if<RgbaImage>(&decoded)) {
        opened.image.indexed.width = colours->width;
        opened.image.indexed.height = colours->height;
        opened.image.colours = std::move(*colours);
        return opened;
    }
    TakeIndexed(decoded, opened);
    return opened;
}

ImageKind SaveKind(const QByteArray& sourceFormat, const std::filesystem::path& target) {
    const QString suffix = QFileInfo(QFile::decodeName(target.c_str())).suffix();
    // BMP needs both a BMP source and a ".bmp" suffix, in any case. "art.BMP" from a BMP source is
    // saved as BMP; the same name from a PNG source gives PNG.
    return sourceFormat == "bmp" && suffix.compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0 ? ImageKind::Bmp
                                                                                                   : ImageKind::Png;
}

QByteArray EncodeWithPalette(const IndexedImage& indices, const PaletteEntries& entries, ImageKind kind) {
    QList<QRgb> table;
    // The table always holds all 256 entries. An entry beyond the image's own table is fully
    // opaque.
    for (int i = 0; i < kEntryCount; ++i) {
        const auto e = static_cast<std::size_t>(i);
        const int alpha = e < indices.table.size() ? indices.table[e].alpha : 255;
        table.push_back(qRgba(entries.m_red[e], entries.m_green[e], entries.m_blue[e], alpha));
    }
    // Qt writes an image whose table holds only greys as a grey image, without the table.
    // An entry past the 256 it writes keeps the table.
    if (kind == ImageKind::Png) table.push_back(qRgb(255, 0, 0));
    QImage image = ToQImage(indices);
    // Both an image that could not be built and a failed write give empty bytes, which callers
    // take as failure.
    if (image.isNull()) return {};
    image.setColorTable(table);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, kind == ImageKind::Png ? QByteArrayLiteral("png") : QByteArrayLiteral("bmp"));
    if (!writer.write(image)) return {};
    return bytes;
}

IndexedImage WithPaletteTable(const IndexedImage& image, const PaletteEntries& entries) {
    IndexedImage out;
    out.width = image.width;
    out.height = image.height;
    out.indices = image.indices;
    // The table always has kEntryCount entries, whatever the length of the image's own table, and
    // the indices are copied unchanged.
    out.table.resize(kEntryCount);
    for (std::size_t e = 0; e < out.table.size(); ++e) {
        const std::uint8_t alpha = e < image.table.size() ? image.table[e].alpha : 255;
        out.table[e] = {entries.m_red[e], entries.m_green[e], entries.m_blue[e], alpha};
    }
    return out;
}

}  // namespace zendrix
