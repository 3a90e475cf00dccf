// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/colour_list_file.h"

#include <algorithm>
#include <cassert>

#include "files/act_file.h"
#include "files/gpl_file.h"
#include "files/hex_file.h"
#include "files/jasc_file.h"
#include "files/memory_stream.h"
#include "files/safe_save.h"

namespace zendrix {

bool HoldsColourList(FileKind kind) {
    return std::find(kColourListKinds.begin(), kColourListKinds.end(), kind) != kColourListKinds.end();
}

void SaveColourList(IByteStream& stream, FileKind kind, std::span<const ColorRef> colours, std::string_view name) {
    // Checked only in debug builds: callers pass one of the four list kinds and 1 to kEntryCount
    // colours.
    assert(HoldsColourList(kind) && !colours.empty() && colours.size() <= kEntryCount);
    switch (kind) {
        case FileKind::Jasc: WriteJascColours(stream, colours); return;
        case FileKind::Gpl: WriteGplColours(stream, colours, name); return;
        case FileKind::Hex: WriteHexColours(stream, colours); return;
        case FileKind::Act: WriteActColours(stream, colours); return;
        // Unreachable while the assertion holds; otherwise nothing is written and no error is
        // raised.
        default: return;
    }
}

FileResult SaveColourListFile(const std::filesystem::path& path, FileKind kind, std::span<const ColorRef> colours) {
    MemoryStream bytes;
    // The stem names a GIMP palette, so "warm.gpl" is written with the name "warm"; the other
    // writers ignore it. Errors from writing propagate, since nothing here catches them.
    SaveColourList(bytes, kind, colours, path.stem().string());
    return SaveFileContents(path, bytes.Bytes());
}

}  // namespace zendrix
