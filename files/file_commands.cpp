#include "files/file_commands.h"

#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "files/act_file.h"
#include "files/bgr15_file.h"
#include "files/file_stream.h"
#include "files/gpl_file.h"
#include "files/hex_file.h"
#include "files/jasc_file.h"
#include "files/recognise.h"
#include "files/rgb24_file.h"
#include "files/riff_file.h"

namespace zendrix {

namespace fs = std::filesystem;

std::string_view MessageText(FileStatus status) {
    switch (status) {
        case FileStatus::Ok: return "";
        case FileStatus::CannotOpenForReading: return "Unable to open file for reading";
        case FileStatus::ReadError: return "Error during reading";
        case FileStatus::CannotOpenForWriting: return "Unable to open file for writing";
        case FileStatus::WriteError: return "Error during writing";
        case FileStatus::UnknownFormat: return "Unknown palette file format";
        case FileStatus::NoColourTable: return "The image has no colour table";
    }
    return "";
}

FileStatus LoadPalette(IByteStream& stream, std::uint64_t size, CPalette& palette) {
    // Read into a copy so that a failure part-way leaves the palette as it was.
    PaletteEntries loaded = palette.Entries();
    try {
        const FileStatus status = ReadAnyKind(stream, size, loaded);
        if (status != FileStatus::Ok) return status;
    } catch (const FileError&) {
        return FileStatus::ReadError;
    }
    palette.SetEntries(loaded);
    palette.RecalcRamps();
    return FileStatus::Ok;
}

FileStatus LoadPaletteFile(const fs::path& path, CPalette& palette) {
    const auto stream = FileStream::OpenForReading(path);
    if (!stream) return FileStatus::CannotOpenForReading;
    std::uint64_t size = 0;
    try {
        size = stream->Size();
    } catch (const FileError&) {
        return FileStatus::ReadError;
    }
    return LoadPalette(*stream, size, palette);
}

void SavePalette(IByteStream& stream, FileKind kind, const PaletteEntries& palette, std::string_view name) {
    switch (kind) {
        case FileKind::Rgb24: WriteRgb24(stream, palette); return;
        case FileKind::Bgr15: WriteBgr15(stream, palette); return;
        case FileKind::Jasc: WriteJasc(stream, palette); return;
        case FileKind::Riff: WriteRiff(stream, palette); return;
        case FileKind::Gpl: WriteGpl(stream, palette, name); return;
        case FileKind::Hex: WriteHex(stream, palette); return;
        case FileKind::Act: WriteAct(stream, palette); return;
    }
}

namespace {

// A new, empty file next to `target`, with a name nobody else uses; nullptr when the folder
// does not take new files.
std::unique_ptr<FileStream> CreateTemporaryNextTo(const fs::path& target, fs::path& temporary) {
    static std::mt19937_64 generator{std::random_device{}()};
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = ".";
        name += target.filename().string();
        name += '.';
        name += std::to_string(generator() % 1000000000);
        name += ".tmp";
        temporary = folder / name;
        if (auto stream = FileStream::CreateNew(temporary)) return stream;
        std::error_code error;
        if (!fs::exists(fs::symlink_status(temporary, error))) return nullptr;
    }
    return nullptr;
}

// An existing target must be a regular file we may write; checked without changing it, so
// that a read-only file reports "cannot open" and not a failed write.
bool TargetWritable(const fs::path& target, bool& exists) {
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    exists = fs::exists(status);
    if (!exists) return true;
    if (!fs::is_regular_file(status)) return false;
    std::FILE* probe = std::fopen(target.c_str(), "r+b");
    if (probe == nullptr) return false;
    std::fclose(probe);
    return true;
}

}  // namespace

FileStatus SavePaletteFile(const fs::path& path, FileKind kind, const PaletteEntries& palette) {
    fs::path target = path;
    std::error_code linkError;
    // Saving through a symbolic link replaces the file it points to and keeps the link.
    if (fs::is_symlink(fs::symlink_status(path, linkError))) {
        target = fs::weakly_canonical(path, linkError);
        if (linkError) return FileStatus::CannotOpenForWriting;
    }

    bool exists = false;
    if (!TargetWritable(target, exists)) return FileStatus::CannotOpenForWriting;
    fs::path temporary;
    auto stream = CreateTemporaryNextTo(target, temporary);
    if (!stream) return FileStatus::CannotOpenForWriting;

    const auto discard = [&] {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return FileStatus::WriteError;
    };
    try {
        SavePalette(*stream, kind, palette, path.stem().string());
        stream->Close();
    } catch (const FileError&) {
        stream.reset();
        return discard();
    }
    std::error_code error;
    if (exists) {
        const fs::perms permissions = fs::status(target, error).permissions();
        if (!error) fs::permissions(temporary, permissions, error);
        if (error) return discard();
    }
    fs::rename(temporary, target, error);
    if (error) return discard();
    return FileStatus::Ok;
}

}  // namespace zendrix
