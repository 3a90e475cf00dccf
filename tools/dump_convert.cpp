// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/byte_reading.h"
#include "files/file_commands.h"
#include "files/file_kinds.h"
#include "files/memory_stream.h"
#include "files/quoted_name.h"
#include "files/recognise.h"
#include "files/safe_save.h"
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

bool IsImage(SourceKind kind) { return kind == SourceKind::Png || kind == SourceKind::Gif || kind == SourceKind::Bmp; }

// Standard input is read as far as the text kinds' limit, and a byte past it; only an image,
// which its first bytes show, is read on. Any other input that long loads as a file of that
// size does, without the rest being read: /dev/zero fails at once instead of filling memory.
FileResult LoadFromStandardInput(CPalette& palette) {
    try {
        std::vector<std::uint8_t> bytes;
        if (!ReadUpTo(STDIN_FILENO, bytes, kTextMaxSize)) return {FileStatus::ReadError, errno};
        if (bytes.size() > kTextMaxSize) {
            MemoryStream head(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4096));
            if (IsImage(Recognise(head, bytes.size()).kind) &&
                !ReadUpTo(STDIN_FILENO, bytes, std::numeric_limits<std::size_t>::max() - 1)) {
                return {FileStatus::ReadError, errno};
            }
        }
        MemoryStream stream(std::move(bytes));
        return LoadPalette(stream, stream.Size(), palette);
    } catch (const std::bad_alloc&) {
        return {FileStatus::ReadError, ENOMEM};
    } catch (const FileError& failure) {
        return FromFileError(FileStatus::ReadError, failure);
    }
}

FileResult LoadFrom(const std::string& input, CPalette& palette) {
    if (input != kStandardStream) return LoadPaletteFile(input, palette);
    return LoadFromStandardInput(palette);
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
    if (info == nullptr) throw UsageError("unknown kind " + QuotedWord(name));
    return info->kind;
}

bool Load(const std::string& input, CPalette& palette) {
    SayIfSaveInterrupted(input);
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

namespace {

// Which inputs batch leaves alone, said before anything is written: every output that is one of
// the inputs (the same file, whatever its name) and every output that two inputs would share,
// with one message for each such output.
std::vector<bool> RefusedInputs(std::span<const std::string> inputs, const std::vector<fs::path>& outputs) {
    std::set<FileId> inputIds;
    for (const std::string& input : inputs) {
        if (const std::optional<FileId> id = IdOf(input)) inputIds.insert(*id);
    }
    std::map<fs::path, std::vector<std::size_t>> sharing;
    for (std::size_t k = 0; k < outputs.size(); ++k) sharing[outputs[k]].push_back(k);

    std::vector<bool> refused(inputs.size(), false);
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const std::vector<std::size_t>& users = sharing[outputs[k]];
        if (users.front() != k) continue;  // said at its first input
        const std::optional<FileId> outputId = IdOf(outputs[k]);
        const bool isInput = outputId && inputIds.contains(*outputId);
        if (!isInput && users.size() == 1) continue;
        std::string why(kWillNotOverwrite);
        if (!isInput) {
            why = "will not write one output for several inputs:";
            for (std::size_t index : users) why += (index == k ? " " : ", ") + QuotedName(inputs[index]);
        }
        Complain(outputs[k].string(), why);
        for (std::size_t index : users) refused[index] = true;
    }
    return refused;
}

}  // namespace

int RunBatch(std::span<const std::string> args) {
    if (args.size() < 3) throw UsageError(args.empty() ? "missing KIND" : args.size() == 1 ? "missing OUTDIR" : "missing FILE");
    const FileKind kind = KindOf(args[0]);
    const fs::path folder = args[1];
    const std::span<const std::string> inputs = args.subspan(2);

    std::vector<fs::path> outputs;
    for (const std::string& input : inputs) {
        fs::path output = folder / fs::path(input).stem();
        output += InfoOf(kind).extension;
        outputs.push_back(std::move(output));
    }
    const std::vector<bool> refused = RefusedInputs(inputs, outputs);
    bool failed = std::find(refused.begin(), refused.end(), true) != refused.end();

    // One sync of the output folder at the end instead of one for each file: every file is
    // synced before it takes its name all the same.
    SaveRun run(FolderSync::AtFinish);
    Progress progress(inputs.size());
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        progress.Show(k);
        if (refused[k]) continue;
        const std::string& input = inputs[k];
        SayIfSaveInterrupted(input, [&] { progress.Clear(); });
        CPalette palette;
        FileResult result = LoadPaletteFile(input, palette);
        std::string about = input;
        if (result.status == FileStatus::Ok) {
            result = SavePaletteFile(outputs[k], kind, palette, run);
            about = outputs[k].string();
        }
        if (result.status != FileStatus::Ok) {
            progress.Clear();
            Complain(about, result);
            failed = true;
        }
    }
    run.Finish();
    progress.Show(inputs.size());
    return failed ? kExitFailure : kExitOk;
}

}  // namespace zendrix::tool
