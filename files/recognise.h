// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "files/byte_stream.h"
#include "files/file_commands.h"
#include "files/file_kinds.h"
#include "model/palette.h"

namespace zendrix {

struct Recognised {
    SourceKind kind = SourceKind::Unknown;
    // Starts with "JASC-PAL": decoded as text first, then read as `kind` when that is a binary
    // kind chosen by the size.
    bool jascText = false;
};

// Decides the kind of a file of `size` bytes from its first bytes, its size and, for the kinds
// known by their structure, its contents, trying the kinds of the table in their recognition
// order: "JASC-PAL"; the GIMP, PNG and GIF signatures; the sizes 512, 768, 1,024 and 1,048;
// a short RIFF palette, a 772-byte Photoshop table, a BMP, a hex list. Reads from the
// stream's start and leaves it anywhere. Raises FileError when a read fails.
Recognised Recognise(IByteStream& stream, std::uint64_t size);

// Recognises the file on the stream (positioned at its start) and reads it into `palette`.
// Ok, UnknownFormat or NoColourTable; a failed read or a broken file raises FileError. On
// anything but Ok, `palette` may be partly written.
FileStatus ReadAnyKind(IByteStream& stream, std::uint64_t size, PaletteEntries& palette);

enum class AcceptedKinds {
    Any,
    // "JASC-PAL" text, GIMP palettes and hex lists: what text from the clipboard may hold.
    Text,
};

// Loads bytes held in memory exactly as a file of those bytes loads; a kind that is not
// accepted gives UnknownFormat and changes nothing.
FileResult LoadPaletteBytes(std::span<const std::uint8_t> bytes, CPalette& palette,
                            AcceptedKinds accepted = AcceptedKinds::Any);

}  // namespace zendrix
