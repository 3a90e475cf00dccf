#pragma once

#include <array>
#include <string_view>

#include "files/file_commands.h"

namespace zendrix {

// What the editor's export dialog and the command-line tool say about each kind they write.
struct FileKindInfo {
    FileKind kind;
    std::string_view name;       // the command-line word
    std::string_view filter;     // the file dialog's filter
    std::string_view extension;  // usual extension, with its dot
};

inline constexpr std::array<FileKindInfo, 7> kFileKinds = {{
    {FileKind::Rgb24, "rgb24", "RGB 24 table (*.pal)", ".pal"},
    {FileKind::Bgr15, "bgr15", "BGR 15 table (*.pal)", ".pal"},
    {FileKind::Jasc, "jasc", "JASC-PAL text (*.pal)", ".pal"},
    {FileKind::Riff, "riff", "RIFF palette (*.pal)", ".pal"},
    {FileKind::Gpl, "gpl", "GIMP palette (*.gpl)", ".gpl"},
    {FileKind::Hex, "hex", "Hex list (*.hex)", ".hex"},
    {FileKind::Act, "act", "Photoshop colour table (*.act)", ".act"},
}};

const FileKindInfo& InfoOf(FileKind kind);
// nullptr for a word that names no kind.
const FileKindInfo* KindNamed(std::string_view name);

}  // namespace zendrix
