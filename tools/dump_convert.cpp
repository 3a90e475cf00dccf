#include <optional>
#include <string>

#include "files/file_commands.h"
#include "model/palette.h"
#include "tools/pal_commands.h"

namespace zendrix::tool {

namespace {

std::optional<FileKind> KindNamed(const std::string& name) {
    if (name == "rgb24") return FileKind::Rgb24;
    if (name == "bgr15") return FileKind::Bgr15;
    if (name == "jasc") return FileKind::Jasc;
    if (name == "riff") return FileKind::Riff;
    return std::nullopt;
}

int Fail(std::ostream& err, FileStatus status) {
    err << MessageText(status) << '\n';
    return kExitFailure;
}

}  // namespace

int RunDump(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) return kExitUsage;
    CPalette palette;
    if (const FileStatus status = LoadPaletteFile(args[0], palette).status; status != FileStatus::Ok) {
        return Fail(err, status);
    }
    std::string lines;
    for (int i = 0; i < kEntryCount; ++i) {
        lines += std::to_string(i) + ' ' + std::to_string(palette.m_red[i]) + ' ' +
                 std::to_string(palette.m_green[i]) + ' ' + std::to_string(palette.m_blue[i]) + ' ' +
                 std::to_string(palette.m_node[i]) + '\n';
    }
    out << lines;
    return kExitOk;
}

int RunConvert(std::span<const std::string> args, std::ostream&, std::ostream& err) {
    if (args.size() != 3) return kExitUsage;
    const std::optional<FileKind> kind = KindNamed(args[2]);
    if (!kind) return kExitUsage;
    CPalette palette;
    if (const FileStatus status = LoadPaletteFile(args[0], palette).status; status != FileStatus::Ok) {
        return Fail(err, status);
    }
    if (const FileStatus status = SavePaletteFile(args[1], *kind, palette).status; status != FileStatus::Ok) {
        return Fail(err, status);
    }
    return kExitOk;
}

}  // namespace zendrix::tool
