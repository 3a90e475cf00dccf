// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/byte_stream.h"
#include "files/file_commands.h"
#include "model/palette.h"

namespace zendrix {

// How a file is read.
enum class SourceKind {
    Unknown,
    Jasc,
    Gimp,
    Png,
    Gif,
    Bgr15,
    Rgb24,  // 768 or 1,024 bytes
    Riff,   // 1,048 bytes, header untested
    ShortRiff,
    Act,
    Bmp,
    Hex,
};

// What a written kind keeps of a palette.
struct KindCapacity {
    bool nodes;         // the node flags
    int componentBits;  // of each 8-bit component: 8 keeps it exactly, BGR 15 keeps the top 5
    int entries;        // how many entries are written, from entry 0
};

// What a kind Zendrix writes offers: the command-line word, the export dialog's filter, the
// usual extension and what it keeps.
struct FileKindInfo {
    FileKind kind{};
    std::string_view name;       // the command-line word
    std::string_view filter;     // the file dialog's filter
    std::string_view extension;  // usual extension, with its dot
    KindCapacity capacity{};
    void (*write)(IByteStream& stream, const PaletteEntries& palette, std::string_view name) = nullptr;
};

// What recognition looks at: the file's first bytes, its size and, for a kind known by its
// whole text, the text itself, read once when first asked for.
class Probe {
public:
    Probe(IByteStream& stream, std::uint64_t size);

    std::span<const std::uint8_t> Head() const { return m_head; }
    std::uint64_t Size() const { return m_size; }
    // The whole file when it is no longer than kTextMaxSize; nothing for a longer one.
    std::optional<std::span<const std::uint8_t>> Text();

private:
    IByteStream& m_stream;
    std::uint64_t m_size;
    std::vector<std::uint8_t> m_head;
    std::optional<std::vector<std::uint8_t>> m_text;
};

// One kind of file Zendrix reads, and writes where `written` says so. Every list of kinds
// (recognition, the dialogs' filters, zendrix-pal's KIND words) is drawn from one table of
// these.
struct PaletteKindInfo {
    SourceKind source{};
    std::string_view patterns;  // the names the import dialog lists it under, "*.hex *.txt"
    int tried = 0;              // place in the recognition order, from 1
    // Known by a size alone: a "JASC-PAL" text of that size is decoded as text, then read
    // again as this kind, which wins.
    bool bySize = false;
    bool (*sniff)(Probe& probe) = nullptr;
    // Reads the file from its start into `palette`: Ok or NoColourTable; a broken file raises
    // FileError.
    FileStatus (*read)(IByteStream& stream, std::uint64_t size, PaletteEntries& palette) = nullptr;
    std::optional<FileKindInfo> written;
};

// Every kind, in the order the dialogs list them: the written kinds first, in the export
// dialog's order.
std::span<const PaletteKindInfo> PaletteKinds();
// The same kinds in the order recognition tries them.
std::vector<const PaletteKindInfo*> RecognitionOrder();
const PaletteKindInfo& KindReadAs(SourceKind source);

// The kinds Zendrix writes, in the table's order.
extern const std::span<const FileKindInfo> kFileKinds;
const FileKindInfo& InfoOf(FileKind kind);
// nullptr for a word that names no kind.
const FileKindInfo* KindNamed(std::string_view name);
// The kind a file name's extension names when exactly one written kind has it (".gpl",
// ".hex", ".act", in any case); nothing for ".pal", which four kinds share, or no extension.
std::optional<FileKind> KindOfExtension(std::string_view fileName);

// The import dialog's first filter: every pattern of every kind Zendrix reads, once each.
std::string ReadableFilter();
// zendrix-pal's list of KIND words, naming the extension where the word does not.
std::string KindWordList();

// What saving a palette in a kind and loading the file again would lose.
struct SaveLoss {
    int nodesDropped = 0;    // entries that are nodes now and would not be
    int coloursChanged = 0;  // entries whose colour would come back different
    bool operator==(const SaveLoss&) const = default;
};
SaveLoss LossOfSaving(const PaletteEntries& palette, FileKind kind);

}  // namespace zendrix
