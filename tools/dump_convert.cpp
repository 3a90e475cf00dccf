#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "files/file_commands.h"
#include "files/file_kinds.h"
#include "files/memory_stream.h"
#include "files/recognise.h"
#include "model/palette.h"
#include "tools/pal_commands.h"
#include "tools/tool_io.h"

namespace zendrix::tool {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStandardStream = "-";

void ExpectCount(std::span<const std::string> args, std::size_t count, std::string_view missing) {
    if (args.size() < count) throw UsageError("missing " + std::string(missing));
    if (args.size() > count) throw UsageError("too many arguments");
}

FileResult LoadFrom(const std::string& input, CPalette& palette) {
    if (input != kStandardStream) return LoadPaletteFile(input, palette);
    const auto bytes = ReadAll(STDIN_FILENO);
    if (!bytes) return {FileStatus::ReadError, errno};
    return LoadPaletteBytes(*bytes, palette);
}

bool WriteToStandardOutput(FileKind kind, const CPalette& palette, std::string_view name) {
    MemoryStream stream;
    SavePalette(stream, kind, palette, name);
    if (WriteAll(STDOUT_FILENO, stream.Bytes())) return true;
    Complain(kStandardOutput, {FileStatus::WriteError, errno});
    return false;
}

// One line kept up to date on a terminal: "\r" goes back to its start, ESC [K clears the rest.
class Progress {
public:
    explicit Progress(std::size_t total) : m_total(total), m_shown(::isatty(STDERR_FILENO) == 1) {}
    ~Progress() {
        if (m_shown) WriteAll(STDERR_FILENO, "\n");
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Clears the line, so that a message can take its place.
    void Clear() {
        if (m_shown) WriteAll(STDERR_FILENO, "\r\033[K");
    }
    void Show(std::size_t done) {
        if (!m_shown) return;
        const std::string line =
            "\r\033[Kzendrix-pal: " + std::to_string(done) + " of " + std::to_string(m_total) + " files";
        WriteAll(STDERR_FILENO, line);
    }

private:
    std::size_t m_total;
    bool m_shown;
};

}  // namespace

FileKind KindOf(const std::string& name) {
    const FileKindInfo* info = KindNamed(name);
    if (info == nullptr) throw UsageError("unknown kind \"" + name + "\"");
    return info->kind;
}

bool Load(const std::string& input, CPalette& palette) {
    const FileResult result = LoadFrom(input, palette);
    if (result.status == FileStatus::Ok) return true;
    Complain(input == kStandardStream ? kStandardInput : input, result);
    return false;
}

int Save(const std::string& input, const std::string& output, FileKind kind, const CPalette& palette) {
    if (output == kStandardStream) {
        const std::string name = input == kStandardStream ? std::string() : fs::path(input).stem().string();
        return WriteToStandardOutput(kind, palette, name) ? kExitOk : kExitFailure;
    }
    const FileResult result = SavePaletteFile(output, kind, palette);
    if (result.status == FileStatus::Ok) return kExitOk;
    Complain(output, result);
    return kExitFailure;
}

int RunDump(std::span<const std::string> args) {
    ExpectCount(args, 1, "FILE");
    CPalette palette;
    if (!Load(args[0], palette)) return kExitFailure;
    std::string lines;
    for (int i = 0; i < kEntryCount; ++i) {
        lines += std::to_string(i) + ' ' + std::to_string(palette.m_red[i]) + ' ' +
                 std::to_string(palette.m_green[i]) + ' ' + std::to_string(palette.m_blue[i]) + ' ' +
                 std::to_string(palette.m_node[i]) + '\n';
    }
    if (WriteAll(STDOUT_FILENO, lines)) return kExitOk;
    Complain(kStandardOutput, {FileStatus::WriteError, errno});
    return kExitFailure;
}

int RunConvert(std::span<const std::string> args) {
    ExpectCount(args, 3, args.size() < 2 ? (args.empty() ? "IN" : "OUT") : "KIND");
    const FileKind kind = KindOf(args[2]);
    CPalette palette;
    if (!Load(args[0], palette)) return kExitFailure;
    return Save(args[0], args[1], kind, palette);
}

int RunBatch(std::span<const std::string> args) {
    if (args.size() < 3) throw UsageError(args.empty() ? "missing KIND" : args.size() == 1 ? "missing OUTDIR" : "missing FILE");
    const FileKind kind = KindOf(args[0]);
    const fs::path folder = args[1];
    const std::span<const std::string> inputs = args.subspan(2);

    bool failed = false;
    std::set<fs::path> written;
    Progress progress(inputs.size());
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        progress.Show(k);
        const std::string& input = inputs[k];
        fs::path output = folder / fs::path(input).stem();
        output += InfoOf(kind).extension;
        // Two inputs of one name would give one output: the first one's is kept.
        if (written.contains(output)) {
            progress.Clear();
            Complain(input, "will not overwrite just-created " + output.string());
            failed = true;
            continue;
        }
        CPalette palette;
        FileResult result = LoadPaletteFile(input, palette);
        std::string about = input;
        if (result.status == FileStatus::Ok) {
            result = SavePaletteFile(output, kind, palette);
            about = output.string();
        }
        if (result.status != FileStatus::Ok) {
            progress.Clear();
            Complain(about, result);
            failed = true;
            continue;
        }
        written.insert(output);
    }
    progress.Show(inputs.size());
    return failed ? kExitFailure : kExitOk;
}

}  // namespace zendrix::tool
