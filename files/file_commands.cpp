// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/file_commands.h"

#include <cerrno>
#include <memory>
#include <new>

#include "files/file_kinds.h"
#include "files/file_stream.h"
#include "files/memory_stream.h"
#include "files/recognise.h"
#include "files/safe_save.h"

namespace zendrix {

namespace fs = std::filesystem;

FileResult LoadPalette(IByteStream& stream, std::uint64_t size, CPalette& palette) {
    // Read into a copy so that a failure part-way leaves the palette as it was.
    PaletteEntries loaded = palette.Entries();
    try {
        // Reads into the copy only; a status other than Ok, such as an unrecognised kind, is
        // returned before the palette is touched.
        const FileStatus status = ReadAnyKind(stream, size, loaded);
        if (status != FileStatus::Ok) return {.status = status};
    } catch (const FileError& failure) {
        // A broken file or a failed read arrives as FileError and becomes a ReadError result built
        // from it.
        return FromFileError(FileStatus::ReadError, failure);
    } catch (const std::bad_alloc&) {
        return {FileStatus::ReadError, ENOMEM};
    }
    // The palette changes only here, after the whole read has succeeded; the ramps are
    // recalculated after the new entries are set.
    palette.SetEntries(loaded);
    palette.RecalcRamps();
    return {};
}

FileResult LoadPaletteFile(const fs::path& path, CPalette& palette) {
    std::unique_ptr<FileStream> stream;
    if (FileResult opened = FileStream::OpenForReading(path, stream); opened.status != FileStatus::Ok) {
        return opened;
    }
    std::uint64_t size = 0;
    try {
        // Size can throw; it is caught here because LoadPalette guards only its own reading.
        size = stream->Size();
    } catch (const FileError& failure) {
        return FromFileError(FileStatus::ReadError, failure);
    }
    return LoadPalette(*stream, size, palette);
}

void SavePalette(IByteStream& stream, FileKind kind, const PaletteEntries& palette, std::string_view name) {
    InfoOf(kind).write(stream, palette, name);
}

FileResult SavePaletteFile(const fs::path& path, FileKind kind, const PaletteEntries& palette) {
    // A fresh SaveRun serves this single save.
    SaveRun run;
    return SavePaletteFile(path, kind, palette, run);
}

FileResult SavePaletteFile(const fs::path& path, FileKind kind, const PaletteEntries& palette, SaveRun& run) {
    try {
        MemoryStream bytes;
        SavePalette(bytes, kind, palette, path.stem().string());
        // Only running out of memory is turned into a result; a FileError from writing propagates
        // to the caller.
        return run.Save(path, bytes.Bytes());
    } catch (const std::bad_alloc&) {
        return {FileStatus::WriteError, ENOMEM};
    }
}

}  // namespace zendrix
