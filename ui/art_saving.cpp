// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/art_saving.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "files/indexed_png.h"
#include "files/safe_save.h"
#include "ui/modal_services.h"
#include "ui/preview_image.h"

namespace zendrix {

// Picks the file kind from the image's recorded format and the path through SaveKind; every kind
// other than PNG is written by the BMP branch.
FileResult SaveArtWithPalette(CPaletteDocument& document, ArtId id, const std::filesystem::path& path) {
    const IndexedImage& image = document.Art().Indices(id);
    FileResult saved;
    if (SaveKind(document.FileOf(id).format, path) == ImageKind::Png) {
        saved = SaveIndexedPng(path, WithPaletteTable(image, document.Entries()));
    } else {
        const QByteArray bytes = EncodeWithPalette(image, document.Entries(), ImageKind::Bmp);
        // An empty encoding is reported as a write error, and the file on disk is left untouched.
        saved = bytes.isEmpty()
                    ? FileResult{FileStatus::WriteError}
                    : SaveFileContents(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                       static_cast<std::size_t>(bytes.size())));
    }
    // Only a successful write moves the image to `path` and clears its unsaved state, so after a
    // failure the image still counts as unsaved for the close question.
    if (saved.status == FileStatus::Ok) document.MarkImageSaved(id, QFile::decodeName(path.c_str()));
    return saved;
}

FileResult SaveMappedArt(CPaletteDocument& document, ArtId id, const std::filesystem::path& path) {
    LiveMapping* mapping = document.Mapping(id);
    // Finish runs the mapping to its end so that Result holds every pixel; the document is not
    // marked saved here.
    mapping->Finish();
    return SaveIndexedPng(path, WithPalette(mapping->Result(), document.Entries()));
}

QString SuggestedArtPath(const ArtFile& file) {
    const QFileInfo source(file.path);
    // Every format but "bmp" is offered as PNG, so a GIF or JPEG source gets a ".png" suggestion.
    const QString suffix = file.format == "bmp" ? QStringLiteral("bmp") : QStringLiteral("png");
    // completeBaseName drops only the last suffix: "/art/tiles.v2.gif" becomes "/art/tiles.v2.png"
    // in the same folder.
    return source.dir().filePath(source.completeBaseName() + '.' + suffix);
}

QString SuggestedMappedPath(const ArtFile& file) {
    const QFileInfo source(file.path);
    // For example, "/art/photo.jpg" becomes "/art/photo-indexed.png".
    return source.dir().filePath(source.completeBaseName() + QStringLiteral("-indexed.png"));
}

std::optional<std::filesystem::path> OwnFileToWrite(const ArtFile& file) {
    const std::filesystem::path path = QFile::encodeName(file.path).toStdString();
    // The recorded format and the kind SaveKind gives for the path must agree, so a PNG whose path
    // SaveKind does not take as PNG gets nothing, and its save asks for a path.
    const bool png = file.format == "png" && SaveKind(file.format, path) == ImageKind::Png;
    const bool bmp = file.format == "bmp" && SaveKind(file.format, path) == ImageKind::Bmp;
    if (!png && !bmp) return std::nullopt;
    return path;
}

QString UnsavedArtLine(const ArtFile& file) {
    return QStringLiteral("%1: its pixels were remapped and not saved").arg(QFileInfo(file.path).fileName());
}

bool SaveArtBeforeClosing(CPaletteDocument& document, ArtId id, IModalServices& services, QWidget& owner) {
    const ArtFile& file = document.FileOf(id);
    std::optional<std::filesystem::path> path = OwnFileToWrite(file);
    if (!path) path = services.AskImagePath(owner, PathMode::Save, SuggestedArtPath(file));
    // A cancelled path dialog means nothing is written and closing stops.
    if (!path) return false;
    const FileResult saved = SaveArtWithPalette(document, id, *path);
    if (saved.status != FileStatus::Ok) ShowFileMessage(services, owner, *path, saved);
    return saved.status == FileStatus::Ok;
}

}  // namespace zendrix
