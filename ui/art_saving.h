// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <filesystem>
#include <optional>

#include "files/file_result.h"
#include "ui/palette_document.h"

class QWidget;

namespace zendrix {

class IModalServices;

// "Save image with palette…": an indexed image's indices unchanged with the palette's colours as
// its table, each entry with the alpha the image's own table gave it: a PNG of the smallest bit
// depth and table that keep every pixel, or a BMP as SaveKind says. Once written, the image
// belongs to `path` and is saved.
FileResult SaveArtWithPalette(CPaletteDocument& document, ArtId id, const std::filesystem::path& path);
// "Save image as indexed PNG…": a true-colour image as mapped (to the end first), with the
// palette as its table, in the smallest indexed PNG that keeps every pixel (WithPalette).
FileResult SaveMappedArt(CPaletteDocument& document, ArtId id, const std::filesystem::path& path);

// What the save dialogs offer first: the image's name with ".png", or ".bmp" for a BMP; for a
// true-colour image, its name with "-indexed.png".
QString SuggestedArtPath(const ArtFile& file);
QString SuggestedMappedPath(const ArtFile& file);

// The file an image's Save writes back to without asking: its own, when it is a PNG, or a BMP
// named so, kinds the editor writes as they were; nothing for any other kind.
std::optional<std::filesystem::path> OwnFileToWrite(const ArtFile& file);

// The line the unsaved question gives an image whose indices changed:
// "sprite.png: its pixels were remapped and not saved".
QString UnsavedArtLine(const ArtFile& file);

// Save as the unsaved question's Save does it: back into the image's own file, or where the
// user chooses when the editor cannot write its kind. False when it was cancelled or failed,
// after the message that says why.
bool SaveArtBeforeClosing(CPaletteDocument& document, ArtId id, IModalServices& services, QWidget& owner);

}  // namespace zendrix
