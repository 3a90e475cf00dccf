// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/file_commands.h"
#include "files/safe_save.h"
#include "tests/files/files_on_disk.h"

namespace zendrix {
namespace {

namespace fs = std::filesystem;

const Bytes kOld(2000, 0xAB);
const Bytes kShorter(1048, 0x5C);
const Bytes kLonger(5000, 0x33);

// How a save that another process killed at one of its writes ended.
enum class Killed { Before, Finished };

// Saves `bytes` over `target` in a child process that stops before its write number `write`
// (counted from 0), tells this process so and waits there until this process kills it.
Killed SaveKilledAtWrite(const fs::path& target, const Bytes& bytes, int write, bool named) {
    int told[2];
    EXPECT_EQ(pipe(told), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(told[0]);
        int writes = 0;
        SaveSeam seam;
        seam.namedTemporary = named;
        seam.beforeWrite = [&] {
            if (writes++ != write) return;
            const char stopped = 's';
            if (::write(told[1], &stopped, 1) != 1) _exit(98);
            for (;;) pause();
        };
        _exit(SaveFileContents(target, bytes, seam) == FileStatus::Ok ? 0 : 1);
    }
    close(told[1]);
    char stopped = 0;
    const bool stoppedThere = read(told[0], &stopped, 1) == 1;
    close(told[0]);
    if (stoppedThere) kill(child, SIGKILL);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    if (stoppedThere) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        return Killed::Before;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return Killed::Finished;
}

SaveSeam FailingAt(SaveStep failing) {
    SaveSeam seam;
    seam.afterStep = [failing](SaveStep step) { return step == failing ? EIO : 0; };
    return seam;
}

using InterruptedSave = FilesOnDisk;

// A save in place killed by another process before each of its writes, syncs, new names and
// removals in turn: the old bytes are whole in the file or in the copy beside it, and the file
// is never a mix of old and new without that copy. The copy is what a later load names; put
// back, it gives the file its old bytes again and goes.
TEST_F(InterruptedSave, KilledBeforeEachWriteTheOldBytesSurvive) {
    const fs::path target = m_folder / "linked.pal";
    const fs::path copy = m_folder / "linked.pal.zendrix-old";
    for (const bool named : {false, true}) {
        for (const Bytes* bytes : {&kShorter, &kLonger}) {
            int mixed = 0;
            int write = 0;
            for (;; ++write) {
                SCOPED_TRACE(testing::Message() << (named ? "named" : "unnamed") << " copy, " << bytes->size()
                                                << " bytes, killed before write " << write);
                LinkedFile(m_folder, kOld);
                const Killed how = SaveKilledAtWrite(target, *bytes, write, named);
                const Bytes now = Contents(target);
                EXPECT_EQ(Contents(m_folder / "second name.pal"), now);
                const bool copied = fs::exists(copy);
                if (copied) {
                    EXPECT_EQ(Contents(copy), kOld);
                    EXPECT_EQ(InterruptedSaveCopy(target), copy);
                } else {
                    EXPECT_EQ(InterruptedSaveCopy(target), std::nullopt);
                }
                if (now != kOld && now != *bytes) {
                    ++mixed;
                    EXPECT_TRUE(copied) << "neither the old bytes nor the new ones, and no copy of the old";
                }
                if (how == Killed::Finished) {
                    EXPECT_EQ(now, *bytes);
                    EXPECT_FALSE(copied);
                    break;
                }
                if (copied) {
                    EXPECT_EQ(RestoreInterruptedSave(target), FileStatus::Ok);
                    EXPECT_EQ(Contents(target), kOld);
                    EXPECT_EQ(Contents(m_folder / "second name.pal"), kOld);
                    EXPECT_FALSE(fs::exists(copy));
                }
                for (const std::string& name : Listing()) {
                    if (name.starts_with(".zendrix-save-")) fs::remove(m_folder / name);
                }
                EXPECT_EQ(Listing(), (std::vector<std::string>{"linked.pal", "second name.pal"}));
                ASSERT_LT(write, 50) << "the save never finished";
            }
            EXPECT_GE(write, 8) << "the save in place made fewer writes than expected";
            EXPECT_GT(mixed, 0) << "no kill fell between the writes of the file";
        }
    }
}

// A copy an interrupted save left holds the last whole bytes: a later save in place keeps it
// as it is, whether that save is killed or fails, and removes it once it completes; a save
// that replaces the file removes it too.
TEST_F(InterruptedSave, AnEarlierCopyStaysUntilASaveCompletes) {
    const Bytes torn(1500, 0x77);
    const fs::path target = m_folder / "linked.pal";
    const fs::path copy = m_folder / "linked.pal.zendrix-old";
    for (int write = 0;; ++write) {
        SCOPED_TRACE(testing::Message() << "killed before write " << write);
        LinkedFile(m_folder, torn);
        Put(copy, kOld);
        const Killed how = SaveKilledAtWrite(target, kLonger, write, false);
        if (how == Killed::Finished) {
            EXPECT_EQ(Contents(target), kLonger);
            EXPECT_FALSE(fs::exists(copy));
            break;
        }
        if (fs::exists(copy)) {
            EXPECT_EQ(Contents(copy), kOld);
        }
        ASSERT_LT(write, 50);
    }

    LinkedFile(m_folder, torn);
    Put(copy, kOld);
    const FileResult failed = SaveFileContents(target, kLonger, FailingAt(SaveStep::InPlaceRewritten));
    EXPECT_EQ(failed, FileStatus::WriteError);
    EXPECT_EQ(Contents(target), torn);
    EXPECT_EQ(Contents(copy), kOld);

    fs::remove(m_folder / "second name.pal");
    EXPECT_EQ(SaveFileContents(target, kShorter), FileStatus::Ok);
    EXPECT_EQ(Contents(target), kShorter);
    EXPECT_EQ(Listing(), std::vector<std::string>{"linked.pal"});
}

// A failed save in place puts the old bytes back and removes the copy it made; where the
// folder takes no new file, the save goes on without one.
TEST_F(InterruptedSave, FailedSavesAndLockedFoldersLeaveNoCopy) {
    const fs::path target = LinkedFile(m_folder, kOld);
    for (const SaveStep failing : {SaveStep::InPlaceOpened, SaveStep::InPlaceGrown, SaveStep::InPlaceRewritten}) {
        SCOPED_TRACE(static_cast<int>(failing));
        EXPECT_EQ(SaveFileContents(target, kLonger, FailingAt(failing)), FileStatus::WriteError);
        EXPECT_EQ(Contents(target), kOld);
        EXPECT_EQ(Listing(), (std::vector<std::string>{"linked.pal", "second name.pal"}));
    }

    const int failures = RunAsOrdinaryUser(m_folder, [&](const fs::path& folder) {
        LinkedFile(folder, kOld);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        const FileResult saved = SaveFileContents(folder / "linked.pal", kLonger);
        const bool whole = Contents(folder / "second name.pal") == kLonger;
        const bool noCopy = ListingOf(folder) == std::vector<std::string>{"linked.pal", "second name.pal"};
        fs::permissions(folder, fs::perms::owner_all);
        return int{saved != FileStatus::Ok} + int{!whole} + int{!noCopy};
    });
    EXPECT_EQ(failures, 0);
}

// The copy's name: beside the file that final symbolic links lead to, cut to fit the longest
// name the system takes.
TEST_F(InterruptedSave, TheCopyIsNamedAfterTheFile) {
    fs::create_directory(m_folder / "real");
    Put(m_folder / "real" / "p.pal", kOld);
    fs::create_symlink("real/p.pal", m_folder / "link.pal");
    const std::string longest(255, 'n');
    EXPECT_EQ(KeptCopyPath(m_folder / "p.pal"), m_folder / "p.pal.zendrix-old");
    EXPECT_EQ(KeptCopyPath("p.pal"), fs::path("p.pal.zendrix-old"));
    EXPECT_EQ(KeptCopyPath(m_folder / "link.pal"), m_folder / "real" / "p.pal.zendrix-old");
    EXPECT_EQ(KeptCopyPath(m_folder / longest), m_folder / (std::string(243, 'n') + ".zendrix-old"));
    EXPECT_EQ(KeptCopyPath(m_folder / "missing" / "p.pal"), std::nullopt);

    EXPECT_EQ(InterruptedSaveCopy(m_folder / "link.pal"), std::nullopt);
    Put(m_folder / "real" / "p.pal.zendrix-old", kOld);
    EXPECT_EQ(InterruptedSaveCopy(m_folder / "link.pal"), m_folder / "real" / "p.pal.zendrix-old");
    EXPECT_EQ(InterruptedSaveCopy(m_folder / "real" / "missing.pal"), std::nullopt);
    fs::create_directory(m_folder / "q.pal.zendrix-old");
    Put(m_folder / "q.pal", kOld);
    EXPECT_EQ(InterruptedSaveCopy(m_folder / "q.pal"), std::nullopt) << "a folder is no copy";
    EXPECT_EQ(KeptCopyText(m_folder / "a\nb.pal.zendrix-old"),
              "the file as it was before that save is kept in '" + m_folder.string() + "/a'$'\\n''b.pal.zendrix-old'");
}

// Another program's flock(2) lock counts as its fcntl and OFD locks do: the save waits for it,
// exclusive (a writer) or shared (a reader), and fails when it is kept.
using InPlaceLock = FilesOnDisk;

TEST_F(InPlaceLock, WaitsForAnotherProgramsFlockLock) {
    const fs::path target = LinkedFile(m_folder, kOld);
    for (const int kind : {LOCK_EX, LOCK_SH}) {
        SCOPED_TRACE(kind == LOCK_EX ? "exclusive" : "shared");
        Put(target, kOld);
        const int held = open(target.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(held, kind), 0) << std::strerror(errno);
        Bytes whileHeld;
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            whileHeld = Contents(target);
            close(held);
        });
        const FileResult result = SaveFileContents(target, kLonger);
        releaser.join();
        EXPECT_EQ(whileHeld, kOld) << "written while the lock was held";
        EXPECT_EQ(result, FileStatus::Ok);
        EXPECT_EQ(Contents(m_folder / "second name.pal"), kLonger);
    }
    const int held = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const FileResult result = SaveFileContents(target, kOld);
    close(held);
    EXPECT_EQ(result, FileStatus::CannotOpenForWriting);
    EXPECT_EQ(ReasonText(result), "the file is locked by another program");
    EXPECT_EQ(Contents(m_folder / "second name.pal"), kLonger);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"linked.pal", "second name.pal"}));
}

// A save or a load of a name that is no file says what it is instead.
TEST_F(FilesOnDisk, WhatIsNoFileSaysWhatItIs) {
    const fs::path fifo = m_folder / "fifo.pal";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketPath = m_folder / "socket.pal";
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // A socket can't even be opened to be looked at: its load gets the system's reason.
    const struct {
        fs::path path;
        const char* reason;
        const char* loadReason;
    } cases[] = {
        {fifo, "it is a pipe, not a file", "it is a pipe, not a file"},
        {"/dev/full", "it is a device, not a file", "it is a device, not a file"},
        {socketPath, "it is a socket, not a file", "No such device or address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const FileResult saved = SavePaletteFile(c.path, FileKind::Riff, CPalette().Entries());
        EXPECT_EQ(saved, FileStatus::CannotOpenForWriting);
        EXPECT_EQ(ReasonText(saved), c.reason);
        CPalette palette;
        const FileResult loaded = LoadPaletteFile(c.path, palette);
        EXPECT_EQ(loaded, FileStatus::CannotOpenForReading);
        EXPECT_EQ(ReasonText(loaded), c.loadReason);
    }
    close(listening);
}

}  // namespace
}  // namespace zendrix
