// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/file_kinds.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "files/act_file.h"
#include "files/bgr15_file.h"
#include "files/byte_reading.h"
#include "files/gpl_file.h"
#include "files/hex_file.h"
#include "files/image_colour_table.h"
#include "files/jasc_file.h"
#include "files/memory_stream.h"
#include "files/recognise.h"
#include "files/rgb24_file.h"
#include "files/riff_file.h"

namespace zendrix {

namespace {

// The largest of these head sizes, so one read at the start serves every probe that looks at
// Head().
constexpr std::size_t kHeadSize = std::max({kJascHeadSize, kGimpHeadSize, kImageHeadSize, kRiffHeaderSize});

constexpr KindCapacity kExact = {false, 8, kEntryCount};
constexpr KindCapacity kExactWithNodes = {true, 8, kEntryCount};

// An image without a colour table is a status, not an exception: any result but Read becomes
// NoColourTable.
FileStatus FromImage(ImageTable table) {
    return table == ImageTable::Read ? FileStatus::Ok : FileStatus::NoColourTable;
}

// Captureless lambdas give every kind the same reading and writing signatures.
constexpr std::array<PaletteKindInfo, 11> kTable = {{
    {SourceKind::Rgb24, "*.pal", 6, true,
     [](Probe& p) { return p.Size() == kRgb24PlainSize || p.Size() == kRgb24Size; },
     [](IByteStream& s, std::uint64_t size, PaletteEntries& p) {
         // The number after each pattern list sets the recognition order: text signatures (JASC 1,
         // GIMP 2) and image signatures (3, 4) come first, fixed sizes (5 to 9) next, then BMP
         // headers, and last, at 11, the hex list, which reads the whole text.
         ReadRgb24(s, size, p);
         // Only the image kinds can return a status other than Ok; the others return Ok whenever
         // their reader returns.
         return FileStatus::Ok;
     },
     FileKindInfo{FileKind::Rgb24, "rgb24", "RGB 24 table (*.pal)", ".pal", kExactWithNodes,
                  [](IByteStream& s, const PaletteEntries& p, std::string_view) { WriteRgb24(s, p); }}},
    {SourceKind::Bgr15, "*.pal", 5, true, [](Probe& p) { return p.Size() == kBgr15Size; },
     [](IByteStream& s, std::uint64_t, PaletteEntries& p) {
         // The size is not passed on, because the probe accepted only exactly kBgr15Size bytes.
         ReadBgr15(s, p);
         return FileStatus::Ok;
     },
     FileKindInfo{FileKind::Bgr15, "bgr15", "BGR 15 table (*.pal)", ".pal", {true, 5, kEntryCount},
                  [](IByteStream& s, const PaletteEntries& p, std::string_view) { WriteBgr15(s, p); }}},
    {SourceKind::Jasc, "*.pal", 1, false, [](Probe& p) { return HasJascSignature(p.Head()); },
     [](IByteStream& s, std::uint64_t size, PaletteEntries& p) {
         ReadJascText(s, size, p);
         return FileStatus::Ok;
     },
     FileKindInfo{FileKind::Jasc, "jasc", "JASC-PAL text (*.pal)", ".pal", kExact,
                  [](IByteStream& s, const PaletteEntries& p, std::string_view) { WriteJasc(s, p); }}},
    {SourceKind::Riff, "*.pal", 7, true, [](Probe& p) { return p.Size() == kRiffSize; },
     [](IByteStream& s, std::uint64_t, PaletteEntries& p) {
         ReadRiff(s, p);
         return FileStatus::Ok;
     },
     FileKindInfo{FileKind::Riff, "riff", "RIFF palette (*.pal)", ".pal", kExactWithNodes,
                  [](IByteStream& s, const PaletteEntries& p, std::string_view) { WriteRiff(s, p); }}},
    {SourceKind::Gimp, "*.gpl", 2, false, [](Probe& p) { return HasGimpSignature(p.Head()); },
     [](IByteStream& s, std::uint64_t size, PaletteEntries& p) {
         ReadGpl(s, size, p);
         return FileStatus::Ok;
     },
     FileKindInfo{FileKind::Gpl, "gpl", "GIMP palette (*.gpl)", ".gpl", kExact,
                  [](IByteStream& s, const PaletteEntries& p, std::string_view name) { WriteGpl(s, p, name); }}},
    {SourceKind::Hex, "*.hex *.txt", 11, false,
     [](Probe& p) {
         // Probe::Text rereads the whole file, and this probe is tried last, after every head and
         // size check; files over kTextMaxSize give no text and are never a hex list.
         const auto text = p.Text();
         return text && IsHexList(*text);
     },
     [](IByteStream& s, std::uint64_t size, PaletteEntries& p) {
         ReadHex(s, size, p);
         return FileStatus::Ok;
     },
     FileKindInfo{FileKind::Hex, "hex", "Hex list (*.hex)", ".hex", kExact,
                  [](IByteStream& s, const PaletteEntries& p, std::string_view) { WriteHex(s, p); }}},
    {SourceKind::Act, "*.act", 9, false, [](Probe& p) { return p.Size() == kActSize; },
     [](IByteStream& s, std::uint64_t, PaletteEntries& p) {
         ReadAct(s, p);
         return FileStatus::Ok;
     },
     FileKindInfo{FileKind::Act, "act", "Photoshop colour table (*.act)", ".act", kExact,
                  [](IByteStream& s, const PaletteEntries& p, std::string_view) { WriteAct(s, p); }}},
    {SourceKind::ShortRiff, "*.pal", 8, false, [](Probe& p) { return ShortRiffCount(p.Head(), p.Size()) != 0; },
     [](IByteStream& s, std::uint64_t, PaletteEntries& p) {
         // ShortRiff, PNG, GIF and BMP have no written info, so they can be loaded but are absent
         // from kFileKinds and cannot be saved.
         ReadShortRiff(s, p);
         return FileStatus::Ok;
     },
     std::nullopt},
    {SourceKind::Png, "*.png", 3, false, [](Probe& p) { return HasPngSignature(p.Head()); },
     [](IByteStream& s, std::uint64_t size, PaletteEntries& p) { return FromImage(ReadPngColourTable(s, size, p)); },
     std::nullopt},
    {SourceKind::Gif, "*.gif", 4, false, [](Probe& p) { return HasGifSignature(p.Head()); },
     [](IByteStream& s, std::uint64_t, PaletteEntries& p) { return FromImage(ReadGifColourTable(s, p)); },
     std::nullopt},
    {SourceKind::Bmp, "*.bmp", 10, false, [](Probe& p) { return HasBmpHeaders(p.Head()); },
     [](IByteStream& s, std::uint64_t size, PaletteEntries& p) { return FromImage(ReadBmpColourTable(s, size, p)); },
     std::nullopt},
}};

// Seven entries carry written info, one for each FileKind value.
constexpr std::size_t kWrittenCount =
    static_cast<std::size_t>(std::count_if(kTable.begin(), kTable.end(), [](const PaletteKindInfo& k) {
        return k.written.has_value();
    }));

// Copies the written infos in table order, so kFileKinds runs Rgb24, Bgr15, Jasc, Riff, Gpl, Hex,
// Act, with the four ".pal" kinds adjacent as KindWordList needs.
constexpr std::array<FileKindInfo, kWrittenCount> kWritten = [] {
    std::array<FileKindInfo, kWrittenCount> written{};
    std::size_t n = 0;
    for (const PaletteKindInfo& kind : kTable) {
        if (kind.written) written[n++] = *kind.written;
    }
    return written;
}();

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

std::vector<std::string_view> SplitPatterns(std::string_view patterns) {
    std::vector<std::string_view> words;
    while (!patterns.empty()) {
        // On the last word find gives npos, which min turns into its end, and the second min stops
        // the removal there; empty words from repeated spaces are skipped, so "*.hex *.txt" gives
        // "*.hex" and "*.txt".
        const std::size_t end = std::min(patterns.find(' '), patterns.size());
        if (end > 0) words.push_back(patterns.substr(0, end));
        patterns.remove_prefix(std::min(end + 1, patterns.size()));
    }
    return words;
}

}  // namespace

const std::span<const FileKindInfo> kFileKinds = kWritten;

Probe::Probe(IByteStream& stream, std::uint64_t size) : m_stream(stream), m_size(size), m_head(kHeadSize) {
    // The head is read once from the stream's position; a shorter file leaves a shorter head, and
    // the stream is left just after it.
    m_head.resize(stream.Read(m_head));
}

std::optional<std::span<const std::uint8_t>> Probe::Text() {
    // Too long to be text: there is no text, so the hex probe is false and ReadText is never
    // reached.
    if (m_size > kTextMaxSize) return std::nullopt;
    if (!m_text) {
        // Rewinds because the head has already been consumed; the text is cached, so later calls
        // reuse it.
        m_stream.Rewind();
        m_text = ReadText(m_stream, m_size);
    }
    return std::span<const std::uint8_t>(*m_text);
}

std::span<const PaletteKindInfo> PaletteKinds() { return kTable; }

std::vector<const PaletteKindInfo*> RecognitionOrder() {
    std::vector<const PaletteKindInfo*> order;
    for (const PaletteKindInfo& kind : kTable) order.push_back(&kind);
    // The tried values are all different, so the order is fixed even though std::sort is not
    // stable.
    std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->tried < b->tried; });
    return order;
}

const PaletteKindInfo& KindReadAs(SourceKind source) {
    // The found entry is dereferenced directly, so source must be one of the table's kinds.
    return *std::find_if(kTable.begin(), kTable.end(), [&](const PaletteKindInfo& k) { return k.source == source; });
}

const FileKindInfo& InfoOf(FileKind kind) {
    // Every FileKind value has an entry in kFileKinds, so this always finds one.
    return *std::find_if(kFileKinds.begin(), kFileKinds.end(), [&](const FileKindInfo& info) { return info.kind == kind; });
}

const FileKindInfo* KindNamed(std::string_view name) {
    const auto found =
        std::find_if(kFileKinds.begin(), kFileKinds.end(), [&](const FileKindInfo& info) { return info.name == name; });
    // Names match exactly, case included; an unknown name gives nullptr.
    return found == kFileKinds.end() ? nullptr : &*found;
}

std::optional<FileKind> KindOfExtension(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    // The dot must come after the last '/', so "old.v2/ramp" has no extension; other separators
    // are not checked.
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos) return std::nullopt;
    const std::string extension = Lower(fileName.substr(dot));
    std::optional<FileKind> named;
    for (const FileKindInfo& info : kFileKinds) {
        if (info.extension != extension) continue;
        // A shared extension names no kind: ".pal" belongs to four kinds and gives nothing, while
        // ".GPL" gives Gpl.
        if (named) return std::nullopt;
        named = info.kind;
    }
    return named;
}

std::string ReadableFilter() {
    std::vector<std::string_view> patterns;
    for (const PaletteKindInfo& kind : kTable) {
        for (const std::string_view pattern : SplitPatterns(kind.patterns)) {
            // Duplicates are dropped in first-seen order, giving "Palettes and indexed images
            // (*.pal *.gpl *.hex *.txt *.act *.png *.gif *.bmp)".
            if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end()) patterns.push_back(pattern);
        }
    }
    std::string filter = "Palettes and indexed images (";
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        if (k > 0) filter += ' ';
        filter += patterns[k];
    }
    return filter + ")";
}

std::string KindWordList() {
    std::string list;
    for (std::size_t k = 0; k < kFileKinds.size(); ++k) {
        const FileKindInfo& info = kFileKinds[k];
        if (k > 0) list += ", ";
        list += info.name;
        // A word that is not its own extension says the extension after the last of its run.
        const bool named = info.extension.substr(1) == info.name;
        const bool runEnds = k + 1 == kFileKinds.size() || kFileKinds[k + 1].extension != info.extension;
        // With the table's order this gives "rgb24, bgr15, jasc, riff (written as ".pal"), gpl,
        // hex, act".
        if (!named && runEnds) list += " (written as \"" + std::string(info.extension) + "\")";
    }
    return list;
}

SaveLoss LossOfSaving(const PaletteEntries& palette, FileKind kind) {
    MemoryStream file;
    SavePalette(file, kind, palette);
    file.Rewind();
    // Starting from a copy keeps whatever the reader leaves untouched equal to the original, so
    // only real changes count.
    PaletteEntries loaded = palette;
    // The written bytes are in memory: nothing can fail, and every kind reads back as itself.
    ReadAnyKind(file, file.Size(), loaded);
    SaveLoss loss;
    for (int i = 0; i < kEntryCount; ++i) {
        // Counts over all kEntryCount entries each node that reads back as a plain entry and each
        // colour that reads back different.
        if (palette.IsNode(i) && !loaded.IsNode(i)) ++loss.nodesDropped;
        if (palette.ColorOf(i) != loaded.ColorOf(i)) ++loss.coloursChanged;
    }
    return loss;
}

}  // namespace zendrix
