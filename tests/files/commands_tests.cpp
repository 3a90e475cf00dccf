// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/file_commands.h"
#include "files/file_stream.h"
#include "files/memory_stream.h"
#include "tests/files/files_on_disk.h"
#include "tests/files/palette_compare.h"
#include "tests/support/test_support.h"

namespace zendrix {
namespace {

namespace fs = std::filesystem;

// Ok maps to an empty text. Each failure status has a fixed English message.
TEST(MessageText, ExactTexts) {
    EXPECT_EQ(MessageText(FileStatus::Ok), "");
    EXPECT_EQ(MessageText(FileStatus::CannotOpenForReading), "Unable to open file for reading");
    EXPECT_EQ(MessageText(FileStatus::ReadError), "Error during reading");
    EXPECT_EQ(MessageText(FileStatus::CannotOpenForWriting), "Unable to open file for writing");
    EXPECT_EQ(MessageText(FileStatus::WriteError), "Error during writing");
    EXPECT_EQ(MessageText(FileStatus::UnknownFormat), "Unknown palette file format");
}

// Grey, nodes at 0 and 255, entry 100 coloured by hand and not yet recalculated, entry 42
// selected: a load that recalculates shows at entry 100, one that changes nothing doesn't.
CPalette Before() {
    CPalette p;
    // Nodes at both ends make a later recalculation ramp entries 0 to 255. That overwrites entry
    // 100's (1, 2, 3) with grey 100.
    p.m_node[0] = p.m_node[255] = 1;
    p.m_red[100] = 1;
    p.m_green[100] = 2;
    p.m_blue[100] = 3;
    // Every load case checks that the selection stays at 42.
    p.SelectEntry(42);
    return p;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Spaces pad a text to a binary file's exact size, to see which reading wins.
Bytes Padded(std::string text, std::size_t size) {
    text.resize(size, ' ');
    return Text(text);
}

// Entries (i % 32, 31, 0), with flag bytes when `withFlags`.
Bytes DarkTable(bool withFlags) {
    // Every component is 31 or less, the range the 768-byte loader scales by 8. With flags, entry
    // 3 gets flag 2, entry 4 gets flag 255 and the rest get 0, giving 1024 bytes.
    Bytes bytes;
    for (int i = 0; i < kEntryCount; ++i) {
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(i % 32), 31, 0});
        if (withFlags) bytes.push_back(i == 3 ? 2 : i == 4 ? 255 : 0);
    }
    return bytes;
}

struct Expect {
    int index;
    int red, green, blue, flag;
};

struct LoadCase {
    const char* name;
    Bytes bytes;
    FileStatus status;
    std::vector<Expect> entries;
};

// A text shorter than its count fills the highest entries. Entries 254 and 255 get the two lines,
// and entry 255 loses its node flag, so entry 100 keeps (1, 2, 3) unrecalculated. A text of
// exactly 512 or 1024 bytes is read again as binary. At 512, the bytes 'J' 'A' are 0x414A, which
// gives 10, 10 and 16 in 5-bit fields, times 8: (80, 80, 128).
std::vector<LoadCase> LoadCases() {
    const std::string header = "JASC-PAL\r\n0100\r\n256\r\n";
    Bytes bumped = DarkTable(false);
    // Entry 1's blue becomes 32, and that single component over 31 stops the ×8 scaling for the
    // whole table. Entry 100 then reads (4, 31, 0) as stored.
    bumped[5] = 32;
    Bytes withNodes(1024, 9);
    // Entries 0 and 4 become nodes, grey 0 and grey 200, with flag 1. The others keep flag 9.
    // Entries 1 to 3 ramp in steps of 50, which shows flag 9 is not taken as a node. Entry 5
    // onwards lies past the last node and keeps its 9s.
    for (int i : {0, 4}) {
        withNodes[4 * i] = withNodes[4 * i + 1] = withNodes[4 * i + 2] = static_cast<std::uint8_t>(i * 50);
        withNodes[4 * i + 3] = 1;
    }
    return {
        {"text", Text(header + "1 2 3\r\n4 5 6"), FileStatus::Ok,
         // Entry 255 is no node any more, so nothing is recalculated.
         {{254, 1, 2, 3, 0}, {255, 4, 5, 6, 0}, {253, 253, 253, 253, 0}, {100, 1, 2, 3, 0}}},
        {"signature only: recognised, recalculated", Text("JASC-PAL"), FileStatus::Ok,
         {{100, 100, 100, 100, 0}, {255, 255, 255, 255, 1}}},
        {"text of 1024 bytes ends as RGB 24", Padded(header + "1 2 3", 1024), FileStatus::Ok,
         {{0, 'J', 'A', 'S', 'C'}, {255, ' ', ' ', ' ', ' '}}},
        {"text of 512 bytes ends as BGR 15", Padded(header + "1 2 3", 512), FileStatus::Ok,
         {{0, 80, 80, 128, 0}, {255, 0, 8, 64, 0}}},
        {"BGR 15 all 0xFF", Bytes(512, 0xFF), FileStatus::Ok, {{0, 248, 248, 248, 1}, {100, 248, 248, 248, 1}}},
        {"768 dark: times 8", DarkTable(false), FileStatus::Ok, {{33, 8, 248, 0, 0}, {255, 248, 248, 0, 0}}},
        {"768 with a single 32: no scaling", bumped, FileStatus::Ok,
         {{1, 1, 31, 32, 0}, {33, 1, 31, 0, 0}, {100, 4, 31, 0, 0}}},
        {"768 zeros", Bytes(768, 0), FileStatus::Ok, {{0, 0, 0, 0, 0}, {100, 0, 0, 0, 0}}},
        {"1024 dark: times 8, flag bytes kept", DarkTable(true), FileStatus::Ok,
         {{3, 24, 248, 0, 2}, {4, 32, 248, 0, 255}, {5, 40, 248, 0, 0}}},
        {"1024 with nodes: recalculated", withNodes, FileStatus::Ok,
         {{1, 50, 50, 50, 9}, {3, 150, 150, 150, 9}, {4, 200, 200, 200, 1}, {5, 9, 9, 9, 9}}},
        {"1048 not RIFF", Bytes(1048, 5), FileStatus::Ok, {{0, 5, 5, 5, 5}, {255, 5, 5, 5, 5}}},
        {"empty", {}, FileStatus::UnknownFormat, {}},
        {"7 bytes of the signature", Text("JASC-PA"), FileStatus::UnknownFormat, {}},
        {"signature in lower case", Padded("jasc-pal", 100), FileStatus::UnknownFormat, {}},
        {"511 bytes", Bytes(511, 0), FileStatus::UnknownFormat, {}},
        {"513 bytes", Bytes(513, 0), FileStatus::UnknownFormat, {}},
        {"767 bytes", Bytes(767, 0), FileStatus::UnknownFormat, {}},
        {"1023 bytes", Bytes(1023, 0), FileStatus::UnknownFormat, {}},
        {"1025 bytes", Bytes(1025, 0), FileStatus::UnknownFormat, {}},
        {"1047 bytes", Bytes(1047, 0), FileStatus::UnknownFormat, {}},
        {"1049 bytes", Bytes(1049, 0), FileStatus::UnknownFormat, {}},
    };
}

TEST(LoadPalette, RecognitionTable) {
    for (const LoadCase& c : LoadCases()) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.bytes);
        CPalette palette = Before();
        // A failed load must leave the palette exactly as it was, not just the listed entries.
        EXPECT_EQ(LoadPalette(stream, c.bytes.size(), palette), c.status);
        EXPECT_EQ(palette.m_selected, 42);
        if (c.status != FileStatus::Ok) {
            EXPECT_EQ(palette, Before());
        }
        for (const Expect& e : c.entries) {
            EXPECT_EQ(palette.ColorOf(e.index), MakeColorRef(e.red, e.green, e.blue)) << " When i=" << e.index;
            EXPECT_EQ(palette.m_node[e.index], e.flag) << " When i=" << e.index;
        }
    }
}

// A palette with colours over the whole range and nodes, stored in every kind.
CPalette Stored() {
    // Red falls from 255 and blue wraps after entry 85. The nodes at 20 and 60 make the flag bytes
    // matter in the kinds that store them.
    CPalette p;
    for (int i = 0; i < kEntryCount; ++i) {
        p.m_red[i] = static_cast<std::uint8_t>(255 - i);
        p.m_blue[i] = static_cast<std::uint8_t>(i * 3);
    }
    p.m_node[20] = p.m_node[60] = 1;
    return p;
}

Bytes Saved(FileKind kind) {
    MemoryStream stream;
    SavePalette(stream, kind, Stored());
    return stream.Bytes();
}

// A read failing at any offset, from the first byte to the last, must give ReadError. None of what
// was decoded before it may reach the palette.
TEST(LoadPalette, FailedReadAtAnyPointChangesNothing) {
    const std::pair<const char*, Bytes> files[] = {
        {"RGB 24", Saved(FileKind::Rgb24)}, {"768", DarkTable(false)},   {"BGR 15", Saved(FileKind::Bgr15)},
        {"RIFF", Saved(FileKind::Riff)},    {"text", Saved(FileKind::Jasc)}};
    for (const auto& [name, bytes] : files) {
        for (std::uint64_t k : {std::uint64_t{0}, std::uint64_t{7}, std::uint64_t{19}, std::uint64_t{20},
                                std::uint64_t{24}, std::uint64_t{300}, std::uint64_t{bytes.size() - 1}}) {
            SCOPED_TRACE(testing::Message() << name << ", byte " << k);
            MemoryStream stream(bytes);
            stream.FailReadAt(k);
            CPalette palette = Before();
            EXPECT_EQ(LoadPalette(stream, bytes.size(), palette), FileStatus::ReadError);
            EXPECT_EQ(palette, Before());
        }
    }
}

TEST(LoadPalette, FileEndingBeforeItsSizeKeepsTheEntriesNotReached) {
    Bytes bytes = Saved(FileKind::Riff);
    // The size passed stays 1048, as if the file shrank after being measured. Entry 10 gets red
    // 245 and green 10 from its two bytes but keeps its old blue 10, not the stored 30. Entry 11
    // stays grey.
    bytes.resize(24 + 4 * 10 + 2);  // ten entries and two bytes of the eleventh
    MemoryStream stream(bytes);
    CPalette palette = Before();
    EXPECT_EQ(LoadPalette(stream, 1048, palette), FileStatus::Ok);
    EXPECT_EQ(palette.ColorOf(9), Stored().ColorOf(9));
    EXPECT_EQ(palette.ColorOf(10), MakeColorRef(245, 10, 10));
    EXPECT_EQ(palette.ColorOf(11), MakeColorRef(11, 11, 11));
}

// A file that ends before the size it had when it was opened (it shrank while being read).
// Entries the bytes reach come from the file; of the rest, RGB 24 clears the node flags and
// keeps the colours, BGR 15 and RIFF keep both, and a text fills the highest entries.
TEST(LoadPalette, FileEndingEarlyInEveryKind) {
    CPalette base;
    for (int i : {10, 11, 100, 253}) base.m_node[i] = 2;
    base.m_node[255] = 1;
    CPalette source;
    for (int i = 0; i < kEntryCount; ++i) {
        source.m_red[i] = 200;
        source.m_green[i] = static_cast<std::uint8_t>(100 + i % 100);
        source.m_blue[i] = 50;
    }
    // Each cut is compared with a full load of the same bytes, not with `source`. Any scaling or
    // recalculation the loader does then applies to both alike.
    const auto saved = [&](FileKind kind) {
        MemoryStream stream;
        SavePalette(stream, kind, source);
        return stream.Bytes();
    };
    Bytes plain;
    const Bytes table = saved(FileKind::Rgb24);
    // Every fourth byte is a flag, and dropping it turns the 1024-byte table into a 768-byte one
    // with no flags.
    for (std::size_t k = 0; k < table.size(); ++k) {
        if (k % 4 != 3) plain.push_back(table[k]);
    }
    enum class Partial { FromFile, RedAndGreen, Kept };
    const struct {
        const char* name;
        Bytes bytes;
        std::size_t cut;
        Partial partial;  // entry 10, the one the end falls in
        bool flagsCleared;
    } cases[] = {
        {"RGB 24 with flags", saved(FileKind::Rgb24), 4 * 10 + 3, Partial::FromFile, true},
        {"RGB 24 without flags", plain, 3 * 10 + 2, Partial::RedAndGreen, true},
        {"BGR 15", saved(FileKind::Bgr15), 2 * 10 + 1, Partial::Kept, false},
        {"RIFF", saved(FileKind::Riff), 24 + 4 * 10 + 3, Partial::FromFile, false},
    };
    // The cuts fall inside entry 10. Three bytes of an RGB 24 or RIFF entry give its whole colour,
    // two bytes of a flagless entry give red and green, and one byte of a BGR 15 word gives
    // nothing. In the RGB 24 cases every entry from 10 on ends with flag 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPalette full = base;
        MemoryStream whole(c.bytes);
        ASSERT_EQ(LoadPalette(whole, c.bytes.size(), full), FileStatus::Ok);
        CPalette cut = base;
        MemoryStream shrunk(Bytes(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(c.cut)));
        ASSERT_EQ(LoadPalette(shrunk, c.bytes.size(), cut), FileStatus::Ok);

        for (int i = 0; i < kEntryCount; ++i) {
            ColorRef colour = base.ColorOf(i);
            int flag = c.flagsCleared ? 0 : base.m_node[i];
            if (i < 10 || (i == 10 && c.partial == Partial::FromFile)) colour = full.ColorOf(i);
            if (i < 10) flag = full.m_node[i];
            if (i == 10 && c.partial == Partial::RedAndGreen) {
                colour = MakeColorRef(full.m_red[i], full.m_green[i], base.m_blue[i]);
            }
            EXPECT_EQ(cut.ColorOf(i), colour) << " When i=" << i;
            EXPECT_EQ(cut.m_node[i], flag) << " When i=" << i;
        }
    }

    std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
    // The header already ends in CRLF, so a blank line comes before "0 7 9". The expected values
    // show it is skipped.
    for (int line = 0; line < 256; ++line) text += "\r\n" + std::to_string(line) + " 7 9";
    text.resize(text.find("\r\n12 7 9"));  // lines 0 to 11 came
    MemoryStream shrunk(Bytes(text.begin(), text.end()));
    CPalette cut = base;
    // Twelve lines arrived, so they fill entries 256 − 12 = 244 to 255, with red 0 to 11 and no
    // node flag. Everything below keeps its colour and flag.
    ASSERT_EQ(LoadPalette(shrunk, 3000, cut), FileStatus::Ok);
    for (int i = 0; i < kEntryCount; ++i) {
        const bool filled = i >= 244;
        EXPECT_EQ(cut.ColorOf(i), filled ? MakeColorRef(static_cast<std::uint8_t>(i - 244), 7, 9) : base.ColorOf(i))
            << " When i=" << i;
        EXPECT_EQ(cut.m_node[i], filled ? 0 : base.m_node[i]) << " When i=" << i;
    }
}

// Delivers its bytes until the first rewind; then reading, or the rewind itself, fails.
class FailsAfterRewind final : public IByteStream {
public:
    FailsAfterRewind(Bytes bytes, bool rewindFails) : m_bytes(std::move(bytes)), m_rewindFails(rewindFails) {}
    std::size_t Read(std::span<std::uint8_t> buffer) override {
        // Once rewound, every read throws EIO. Before that the bytes come through unchanged.
        if (m_rewound) throw FileError("read failed", EIO);
        return m_bytes.Read(buffer);
    }
    void Write(std::span<const std::uint8_t> bytes) override { m_bytes.Write(bytes); }
    void Rewind() override {
        if (m_rewindFails) throw FileError("rewind failed", ESPIPE);
        m_rewound = true;
        m_bytes.Rewind();
    }
    std::uint64_t Size() override { return m_bytes.Size(); }

private:
    MemoryStream m_bytes;
    bool m_rewindFails;
    bool m_rewound = false;
};

// A text of a binary size is decoded, then read again as binary: when that second reading
// fails, what the text pass decoded is dropped too.
TEST(LoadPalette, FailingSecondReadingDropsTheTextPass) {
    const Bytes text = Padded("JASC-PAL\r\n0100\r\n256\r\n1 2 3\r\n4 5 6", 1024);
    for (bool rewindFails : {false, true}) {
        SCOPED_TRACE(rewindFails ? "rewind fails" : "binary read fails");
        // The 1024-byte text is decoded as JASC first, then rewound for the RGB 24 reading. Either
        // failure must discard the text result and report its own errno.
        FailsAfterRewind stream(text, rewindFails);
        CPalette palette = Before();
        const FileResult result = LoadPalette(stream, text.size(), palette);
        EXPECT_EQ(result, FileStatus::ReadError);
        EXPECT_EQ(result.error, rewindFails ? ESPIPE : EIO);
        EXPECT_EQ(palette, Before());
    }
}

TEST_F(FilesOnDisk, SaveThenLoadEveryKind) {
    for (FileKind kind : {FileKind::Rgb24, FileKind::Bgr15, FileKind::Jasc, FileKind::Riff}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const fs::path path = m_folder / "p.pal";
        // The listing holds only p.pal, so the save leaves nothing else behind. The loaded palette
        // must match a load of the same bytes from memory.
        ASSERT_EQ(SavePaletteFile(path, kind, Stored()), FileStatus::Ok);
        EXPECT_EQ(Contents(path), Saved(kind));
        EXPECT_EQ(Listing(), std::vector<std::string>{"p.pal"});

        CPalette fromFile = Before();
        CPalette fromMemory = Before();
        MemoryStream stream(Saved(kind));
        EXPECT_EQ(LoadPaletteFile(path, fromFile), FileStatus::Ok);
        EXPECT_EQ(LoadPalette(stream, stream.Size(), fromMemory), FileStatus::Ok);
        EXPECT_EQ(fromFile, fromMemory);
    }
}

TEST_F(FilesOnDisk, OverwritingKeepsThePermissions) {
    const fs::path path = m_folder / "p.pal";
    Put(path, Bytes(10, 1));
    // Mode 0640 must survive the save, so the new contents do not come with default permissions.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_EQ(SavePaletteFile(path, FileKind::Riff, Stored()), FileStatus::Ok);
    EXPECT_EQ(Contents(path), Saved(FileKind::Riff));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(FilesOnDisk, SavingThroughALinkReplacesTheFileItPointsTo) {
    const fs::path file = m_folder / "p.pal";
    const fs::path link = m_folder / "link.pal";
    Put(file, Bytes(10, 1));
    fs::create_symlink(file, link);
    // The link itself stays a link, and the file it names receives the BGR 15 bytes.
    ASSERT_EQ(SavePaletteFile(link, FileKind::Bgr15, Stored()), FileStatus::Ok);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(file), Saved(FileKind::Bgr15));
}

// Real writes fail with EFBIG past `limit` bytes while this lives.
class FileSizeLimit {
public:
    // Only the soft limit is lowered, and the hard one is kept so the destructor can restore it.
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing the test
    // process.
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{limit, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST_F(FilesOnDisk, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const fs::path path = m_folder / "p.pal";
    const Bytes old(2000, 0xAB);
    Put(path, old);
    // The RIFF file is 24 + 1024 = 1048 bytes. Limits 0, 100 and 1047 make the write fail at the
    // start, partway through, and at the last byte. The 2000-byte old file must survive each of
    // them untouched.
    for (rlim_t limit : {0, 100, 1047}) {
        SCOPED_TRACE(limit);
        FileResult status;
        {
            FileSizeLimit lowered(limit);
            status = SavePaletteFile(path, FileKind::Riff, Stored());
        }
        EXPECT_EQ(status, FileStatus::WriteError);
        EXPECT_EQ(Contents(path), old);
        EXPECT_EQ(Listing(), std::vector<std::string>{"p.pal"});
    }
    // A failed save to a name that did not exist must not leave a partial new.pal or a temporary.
    FileResult status;
    {
        FileSizeLimit lowered(100);
        status = SavePaletteFile(m_folder / "new.pal", FileKind::Jasc, Stored());
    }
    EXPECT_EQ(status, FileStatus::WriteError);
    EXPECT_EQ(Listing(), std::vector<std::string>{"p.pal"});
}

TEST_F(FilesOnDisk, LoadRefusesWhatIsNotARegularFile) {
    const fs::path fifo = m_folder / "fifo.pal";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(m_folder / "folder.pal");
    // A missing file, a folder, a FIFO and a character device are all refused at opening, before
    // any byte is read.
    for (const fs::path& path : {m_folder / "missing.pal", m_folder / "folder.pal", fifo, fs::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        CPalette palette = Before();
        EXPECT_EQ(LoadPaletteFile(path, palette), FileStatus::CannotOpenForReading);
        EXPECT_EQ(palette, Before());
    }
}

TEST_F(FilesOnDisk, LoadFailuresKeepTheSystemsReason) {
    fs::create_directory(m_folder / "folder.pal");
    fs::create_symlink("missing.pal", m_folder / "dangling.pal");
    // The device is refused with error 0 because it is not a regular file, not because the system
    // rejected it. /proc/self/mem opens as a regular file but its read fails with EIO, so it is a
    // ReadError.
    const struct {
        const char* name;
        fs::path path;
        FileStatus status;
        int error;
    } cases[] = {
        {"empty name", "", FileStatus::CannotOpenForReading, ENOENT},
        {"missing file", m_folder / "missing.pal", FileStatus::CannotOpenForReading, ENOENT},
        {"dangling link", m_folder / "dangling.pal", FileStatus::CannotOpenForReading, ENOENT},
        {"folder", m_folder / "folder.pal", FileStatus::CannotOpenForReading, EISDIR},
        {"device", "/dev/zero", FileStatus::CannotOpenForReading, 0},
        {"regular file whose reading fails", "/proc/self/mem", FileStatus::ReadError, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPalette palette = Before();
        const FileResult result = LoadPaletteFile(c.path, palette);
        EXPECT_EQ(result, c.status);
        EXPECT_EQ(result.error, c.error) << ReasonText(result);
        EXPECT_EQ(palette, Before());
    }
    // Mode bits do not stop root, so the write-only file is read through RunAsOrdinaryUser. The
    // lambda counts the two checks that went wrong, so 0 means both held.
    const int failures = RunAsOrdinaryUser(m_folder, [](const fs::path& folder) {
        Put(folder / "private.pal", Bytes(512, 0));
        fs::permissions(folder / "private.pal", fs::perms::owner_write);
        CPalette palette;
        const FileResult result = LoadPaletteFile(folder / "private.pal", palette);
        return int{result != FileStatus::CannotOpenForReading} + int{ReasonText(result) != "Permission denied"};
    });
    EXPECT_EQ(failures, 0);
}

// A pipe in the file's place, also one a writer holds open, can't stall the load.
TEST_F(FilesOnDisk, LoadOfAPipeNeverBlocks) {
    AsEachUser([&](const fs::path& folder) {
        const fs::path fifo = folder / "fifo.pal";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        fs::create_symlink("fifo.pal", folder / "link.pal");
        for (bool writer : {false, true}) {
            SCOPED_TRACE(writer ? "with a writer" : "without a writer");
            const int outcome = RunInChild([&] {
                // If a load blocks, the alarm ends the child. The check below treats -SIGALRM as
                // that case.
                alarm(10);
                // O_RDWR gives the FIFO a writer without this open waiting for a reader.
                const int held = writer ? open(fifo.c_str(), O_RDWR) : -1;
                int failed = 0;
                for (const fs::path& path : {fifo, folder / "link.pal"}) {
                    CPalette palette;
                    failed += LoadPaletteFile(path, palette) != FileStatus::CannotOpenForReading;
                    Bytes bytes;
                    // ReadFileContents must refuse the FIFO too, directly or through the link.
                    failed += ReadFileContents(path, bytes, 4096) != FileStatus::CannotOpenForReading;
                }
                if (held >= 0) close(held);
                return failed;
            });
            EXPECT_NE(outcome, -SIGALRM) << "the load blocked";
            EXPECT_EQ(outcome, 0);
        }
    });
}

TEST_F(FilesOnDisk, BareFileNameInTheCurrentFolder) {
    AsEachUser([&](const fs::path& folder) {
        // In a child, which never has to find its way back: an ordinary user may be unable to
        // enter the folder the test started in (a checkout inside a folder of mode 0700).
        const int failed = RunInChild([&] {
            fs::current_path(folder);
            // The link's target does not exist yet. Saving through link.pal must create target.pal
            // and keep the link.
            fs::create_symlink("target.pal", "link.pal");
            CPalette loaded = Before();
            // Bare names with no folder part must save, load and resolve links in the current
            // folder. The listing afterwards shows no stray file.
            const FileResult saved = SavePaletteFile("x.pal", FileKind::Riff, Stored());
            const FileResult load = LoadPaletteFile("x.pal", loaded);
            const FileResult throughLink = SavePaletteFile("link.pal", FileKind::Bgr15, Stored());

            EXPECT_EQ(saved, FileStatus::Ok);
            EXPECT_EQ(load, FileStatus::Ok);
            EXPECT_TRUE(SameEntries(Stored(), loaded));
            EXPECT_EQ(throughLink, FileStatus::Ok);
            return testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(Contents(folder / "x.pal"), Saved(FileKind::Riff));
        EXPECT_EQ(Contents(folder / "target.pal"), Saved(FileKind::Bgr15));
        EXPECT_EQ(ListingOf(folder), (std::vector<std::string>{"link.pal", "target.pal", "x.pal"}));
    });
}

TEST_F(FilesOnDisk, ReadFileContentsUpToALimit) {
    fs::create_directory(m_folder / "folder");
    const struct {
        const char* name;
        std::size_t size;
        std::uint64_t limit;
        FileStatus status;
        int error;
    } cases[] = {
        {"empty", 0, 10, FileStatus::Ok, 0},
        {"at the limit", 10, 10, FileStatus::Ok, 0},
        {"over the limit", 11, 10, FileStatus::ReadError, EFBIG},
        {"larger than a first guess", 100000, std::uint64_t{1} << 20, FileStatus::Ok, 0},
        {"no limit", 5000, ~std::uint64_t{0}, FileStatus::Ok, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes written(c.size);
        for (std::size_t k = 0; k < c.size; ++k) written[k] = static_cast<std::uint8_t>(k * 7);
        Put(m_folder / "file", written);
        // It starts non-empty, so the check shows success replaces the contents and failure leaves
        // the vector empty.
        Bytes read = {1, 2, 3};
        const FileResult result = ReadFileContents(m_folder / "file", read, c.limit);
        EXPECT_EQ(result, c.status);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(read, c.status == FileStatus::Ok ? written : Bytes{});
    }
    Bytes read;
    const FileResult folder = ReadFileContents(m_folder / "folder", read, 10);
    EXPECT_EQ(folder, FileStatus::CannotOpenForReading);
    EXPECT_EQ(folder.error, EISDIR);
}

TEST_F(FilesOnDisk, EmptyFileIsUnknown) {
    // A zero-byte file opens and reads fine, so it is UnknownFormat, not a read error.
    Put(m_folder / "empty.pal", {});
    CPalette palette = Before();
    EXPECT_EQ(LoadPaletteFile(m_folder / "empty.pal", palette), FileStatus::UnknownFormat);
    EXPECT_EQ(palette, Before());
}

TEST_F(FilesOnDisk, SaveWhereNoFileCanBeMade) {
    Put(m_folder / "plain", Bytes(3, 0));
    fs::create_directory(m_folder / "folder.pal");
    // The parent is missing, the parent is a plain file, or the name is a folder. Each is refused,
    // and afterwards the folder holds only what was there and folder.pal stays empty.
    for (const fs::path& path : {m_folder / "missing" / "p.pal", m_folder / "plain" / "p.pal", m_folder / "folder.pal"}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(SavePaletteFile(path, FileKind::Rgb24, Stored()), FileStatus::CannotOpenForWriting);
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"folder.pal", "plain"}));
    EXPECT_TRUE(fs::is_empty(m_folder / "folder.pal"));
}

TEST_F(FilesOnDisk, SaveToReadOnlyFileOrFolder) {
    const int failures = RunAsOrdinaryUser(m_folder, [](const fs::path& folder) {
        int failed = 0;
        const fs::path file = folder / "p.pal";
        const Bytes old(10, 1);
        Put(file, old);
        fs::permissions(file, fs::perms::owner_read);
        // The folder is writable, yet the read-only file must not be replaced, and its old ten
        // bytes must remain.
        failed += SavePaletteFile(file, FileKind::Riff, Stored()) != FileStatus::CannotOpenForWriting;
        failed += Contents(file) != old;

        const fs::path locked = folder / "locked";
        fs::create_directory(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        failed += SavePaletteFile(locked / "p.pal", FileKind::Riff, Stored()) != FileStatus::CannotOpenForWriting;
        // Write access comes back so that emptiness can be checked and the folder can be removed
        // later.
        fs::permissions(locked, fs::perms::owner_all);
        failed += !fs::is_empty(locked);
        return failed;
    });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"locked", "p.pal"}));
}

}  // namespace
}  // namespace zendrix
