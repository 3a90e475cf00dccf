#include <cerrno>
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

}  // namespace

int ReportFailure(std::ostream& err, const std::string& file, const FileResult& result) {
    err << "zendrix-pal: " << file << ": " << MessageText(result.status);
    if (const std::string reason = ReasonText(result); !reason.empty()) err << ": " << reason;
    err << '\n';
    return kExitFailure;
}

int RunDump(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) return kExitUsage;
    CPalette palette;
    if (const FileResult result = LoadPaletteFile(args[0], palette); result.status != FileStatus::Ok) {
        return ReportFailure(err, args[0], result);
    }
    std::string lines;
    for (int i = 0; i < kEntryCount; ++i) {
        lines += std::to_string(i) + ' ' + std::to_string(palette.m_red[i]) + ' ' +
                 std::to_string(palette.m_green[i]) + ' ' + std::to_string(palette.m_blue[i]) + ' ' +
                 std::to_string(palette.m_node[i]) + '\n';
    }
    errno = 0;
    out << lines << std::flush;
    // A full disk must not pass for a dump.
    if (!out) return ReportFailure(err, "standard output", {FileStatus::WriteError, errno});
    return kExitOk;
}

int RunConvert(std::span<const std::string> args, std::ostream&, std::ostream& err) {
    if (args.size() != 3) return kExitUsage;
    const std::optional<FileKind> kind = KindNamed(args[2]);
    if (!kind) return kExitUsage;
    CPalette palette;
    if (const FileResult result = LoadPaletteFile(args[0], palette); result.status != FileStatus::Ok) {
        return ReportFailure(err, args[0], result);
    }
    if (const FileResult result = SavePaletteFile(args[1], *kind, palette); result.status != FileStatus::Ok) {
        return ReportFailure(err, args[1], result);
    }
    return kExitOk;
}

}  // namespace zendrix::tool
