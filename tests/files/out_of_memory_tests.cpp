// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "files/file_commands.h"
#include "files/safe_save.h"
#include "tests/files/files_on_disk.h"

namespace zendrix {
namespace {

namespace fs = std::filesystem;

// A palette no load could give by chance.
CPalette Before() {
    CPalette palette;
    palette.m_red[7] = 70;
    palette.m_node[0] = palette.m_node[255] = 1;
    palette.SelectEntry(9);
    return palette;
}

// A stream whose every read runs out of memory, as a reader's buffer would.
class OutOfMemoryStream final : public IByteStream {
public:
    std::size_t Read(std::span<std::uint8_t>) override { throw std::bad_alloc(); }
    void Write(std::span<const std::uint8_t>) override { throw std::bad_alloc(); }
    void Rewind() override {}
    std::uint64_t Size() override { return 1048; }
};

TEST(OutOfMemory, LoadIsAReadErrorAndChangesNothing) {
    OutOfMemoryStream stream;
    CPalette palette = Before();
    const FileResult result = LoadPalette(stream, 1048, palette);
    EXPECT_EQ(result, FileStatus::ReadError);
    EXPECT_EQ(ReasonText(result), "Cannot allocate memory");
    EXPECT_EQ(palette, Before());
}

// Memory running out at any step of a save, in place or not, fails it with that reason and
// leaves the old file and nothing else.
TEST_F(FilesOnDisk, SaveRunningOutOfMemoryAtAnyStepKeepsTheOldFile) {
    using enum SaveStep;
    const Bytes old(2000, 0xAB);
    const Bytes bytes(3000, 0x5C);
    const struct {
        const char* name;
        bool linked;
        bool named;
        std::vector<SaveStep> steps;
    } cases[] = {
        {"unnamed", false, false, {Created, Written, AttributesSet, Synced, Named}},
        {"named", false, true, {Created, Written, AttributesSet, Synced}},
        {"in place", true, false, {InPlaceChosen, InPlaceOpened, InPlaceGrown, InPlaceRewritten}},
    };
    for (const auto& c : cases) {
        for (SaveStep failing : c.steps) {
            SCOPED_TRACE(testing::Message() << c.name << ", step " << static_cast<int>(failing));
            const fs::path target = m_folder / "p.pal";
            fs::remove(target);
            fs::remove(m_folder / "link.pal");
            Put(target, old);
            if (c.linked) fs::create_hard_link(target, m_folder / "link.pal");
            SaveSeam seam;
            seam.namedTemporary = c.named;
            seam.afterStep = [&](SaveStep step) -> int {
                if (step == failing) throw std::bad_alloc();
                return 0;
            };
            const FileResult result = SaveFileContents(target, bytes, seam);
            EXPECT_EQ(result, FileStatus::WriteError);
            EXPECT_EQ(ReasonText(result), "Cannot allocate memory");
            EXPECT_EQ(Contents(target), old);
            EXPECT_EQ(Listing(), (c.linked ? std::vector<std::string>{"link.pal", "p.pal"} : std::vector<std::string>{"p.pal"}));
        }
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// The address space this process uses now, from the kernel's own count.
rlim_t AddressSpaceInUse() {
    rlim_t kib = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned long value = 0;
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::sscanf(line, "VmSize: %lu kB", &value) == 1) kib = value;
        }
        std::fclose(status);
    }
    return kib * 1024;
}

// Runs `body` in a child whose address space may grow by `room` bytes at most. Memory the
// tests before this one freed stays the process's and could hold what `body` asks for without
// the address space growing: the child takes it first, whatever the build and the order of the
// tests left free, so that `room` is all there is.
int WithLittleMemory(rlim_t room, const std::function<int()>& body) {
    return RunInChild([&] {
        constexpr std::size_t kBlock = 60 * 1024;
        if (mallopt(M_MMAP_THRESHOLD, 64 * 1024) != 1 || mallopt(M_TOP_PAD, 0) != 1) return 97;
        for (std::size_t free = mallinfo2().fordblks; free >= 8192; free = mallinfo2().fordblks) {
            if (std::malloc(std::min(free - 4096, kBlock)) == nullptr) return 96;
        }
        const rlimit limit{AddressSpaceInUse() + room, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 98;
        return body();
    });
}
#endif

// The same with a real limit on memory: a text at the size limit can't be read into memory, and
// a large file written in place can't have its old bytes kept.
TEST_F(FilesOnDisk, RealMemoryLimitGivesMessagesInsteadOfAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any memory limit allows; "
                    "the build without sanitizers runs this test";
#else
    std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
    text.resize(1 << 20, ' ');
    const fs::path big = m_folder / "big.pal";
    Put(big, Bytes(text.begin(), text.end()));
    const int loaded = WithLittleMemory(256 * 1024, [&] {
        CPalette palette = Before();
        const FileResult result = LoadPaletteFile(big, palette);
        return int{result != FileStatus::ReadError} + int{result.error != ENOMEM} + int{!(palette == Before())};
    });
    EXPECT_EQ(loaded, 0);

    const Bytes old(16 << 20, 0x11);
    const fs::path target = m_folder / "p.pal";
    Put(target, old);
    fs::create_hard_link(target, m_folder / "link.pal");
    const int saved = WithLittleMemory(4 << 20, [&] {
        const FileResult result = SaveFileContents(target, Bytes(100, 0x22));
        return int{result != FileStatus::WriteError} + int{result.error != ENOMEM};
    });
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(Contents(m_folder / "link.pal"), old);
#endif
}

}  // namespace
}  // namespace zendrix
