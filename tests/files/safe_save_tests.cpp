// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/file_commands.h"
#include "files/memory_stream.h"
#include "files/safe_save.h"
#include "tests/files/files_on_disk.h"

namespace zendrix {
namespace {

namespace fs = std::filesystem;

// The two contents differ in both length and byte value (2000 bytes of 0xAB against 1048 of 0x5C).
// A file that matches either one is therefore that whole file, and a mix of the two matches
// neither.
const Bytes kOld(2000, 0xAB);
const Bytes kNew(1048, 0x5C);

// lstat describes a symbolic link itself, not the file it names. A failing call is recorded as a
// test failure and the zeroed struct is returned.
struct stat StatOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

// Keeps only the names that start with the prefix the tests expect on a save's temporaries. The
// tests use it to check that none are left behind.
std::vector<std::string> Temporaries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const std::string& name : ListingOf(folder)) {
        if (name.starts_with(".zendrix-save-")) names.push_back(name);
    }
    return names;
}

// Both ways of making the new file: unnamed where the system offers it, and named.
struct Way {
    const char* name;
    // True asks the save for a temporary with a name in the folder; false asks for an unnamed
    // file.
    bool named;
};
// Tests that need one way pick it by index: kWays[0] is the unnamed way and kWays[1] the named
// way.
constexpr Way kWays[] = {{"unnamed", false}, {"named", true}};

// The hook is called after each step. A nonzero return is taken as that step's error number, as
// the EIO tests show. With the default empty hook the save runs with no hook at all.
SaveSeam Seam(const Way& way, std::function<int(SaveStep)> afterStep = {}) {
    SaveSeam seam;
    seam.namedTemporary = way.named;
    seam.afterStep = std::move(afterStep);
    return seam;
}

using SafeSave = FilesOnDisk;

TEST_F(SafeSave, StepsInOrder) {
    // The body gets the folder to work in; each case empties it of p.pal first, so cases do not
    // see each other's files.
    AsEachUser([&](const fs::path& folder) {
        using enum SaveStep;
        // Only the unnamed way over an existing file reports Named: its file is given a name
        // before it replaces the old one. The other three cases go from Synced straight to
        // Replaced.
        const struct {
            const char* name;
            bool named;
            bool existing;
            std::vector<SaveStep> steps;
        } cases[] = {
            {"unnamed, new file", false, false, {Created, Written, AttributesSet, Synced, Replaced, FolderSynced}},
            {"unnamed, over a file", false, true, {Created, Written, AttributesSet, Synced, Named, Replaced, FolderSynced}},
            {"named, new file", true, false, {Created, Written, AttributesSet, Synced, Replaced, FolderSynced}},
            {"named, over a file", true, true, {Created, Written, AttributesSet, Synced, Replaced, FolderSynced}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const fs::path target = folder / "p.pal";
            fs::remove(target);
            if (c.existing) Put(target, kOld);
            std::vector<SaveStep> seen;
            const FileResult result = SaveFileContents(target, kNew, Seam({"", c.named}, [&](SaveStep step) {
                                                           seen.push_back(step);
                                                           return 0;
                                                       }));
            EXPECT_EQ(result, FileStatus::Ok);
            EXPECT_EQ(seen, c.steps);
            EXPECT_EQ(Contents(target), kNew);
            // A listing of only p.pal shows that no temporary was left after the replace.
            EXPECT_EQ(ListingOf(folder), std::vector<std::string>{"p.pal"});
        }
    });
}

// A new file gets the mode any new file gets: 0666 less the mask.
TEST_F(SafeSave, NewFileTakesTheUsualMode) {
    AsEachUser([&](const fs::path& folder) {
        // With mask 027 a new file is expected to get 0666 & ~027 = 0640. umask returns the
        // previous mask, which is put back below because the mask belongs to the whole process.
        const mode_t old = umask(027);
        for (const Way& way : kWays) {
            SCOPED_TRACE(way.name);
            const fs::path target = folder / (std::string(way.name) + ".pal");
            EXPECT_EQ(SaveFileContents(target, kNew, Seam(way)), FileStatus::Ok);
            // Masking with 07777 keeps the permission, set-id and sticky bits and drops the
            // file-type bits that st_mode also holds.
            EXPECT_EQ(StatOf(target).st_mode & 07777, 0640u);
            EXPECT_EQ(StatOf(target).st_uid, geteuid());
        }
        umask(old);
    });
}

// The same for masks that let more through: run in a child, as the mask is the process's.
TEST_F(SafeSave, NewFileModeFollowsTheMask) {
    AsEachUser([&](const fs::path& folder) {
        // Masks 0000, 0002, 0022 and 0077 should give modes 0666, 0664, 0644 and 0600.
        for (const mode_t mask : {0000, 0002, 0022, 0077}) {
            for (const Way& way : kWays) {
                SCOPED_TRACE(testing::Message() << way.name << ", mask 0" << std::oct << mask);
                const fs::path target = folder / "p.pal";
                fs::remove(target);
                // umask is called only inside the child, so this process's mask stays as it was.
                // The child's return value, 0 for a good save, comes back here as failed.
                const int failed = RunInChild([&] {
                    umask(mask);
                    return int{SaveFileContents(target, kNew, Seam(way)) != FileStatus::Ok};
                });
                EXPECT_EQ(failed, 0);
                EXPECT_EQ(StatOf(target).st_mode & 07777, 0666 & ~mask);
            }
        }
    });
}

struct OwnerCase {
    const char* name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

// As root every file is replaced and keeps its owner, group and mode, set-id bits included.
TEST_F(SafeSave, ReplacedFileKeepsModeOwnerAndGroup) {
    const uid_t me = geteuid();
    const gid_t myGroup = getegid();
    const OwnerCase cases[] = {
        {"own file", me, myGroup, 0640},
        {"own file, odd mode", me, myGroup, 0604},
        {"another user's file", kNobody, kNobody, 0640},
        {"another user's set-id program", kNobody, kNobody, 06755},
        {"another group, set-group-id", me, kNobody, 02775},
        {"sticky and read-only", kNobody, myGroup, 01444},
    };
    for (const OwnerCase& c : cases) {
        // Giving a file to another user or group needs root. Without root only the cases that keep
        // the saver's own user and group run.
        if ((c.uid != me || c.gid != myGroup) && me != 0) continue;  // needs root to set up
        for (const Way& way : kWays) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << way.name);
            const fs::path target = m_folder / "p.pal";
            fs::remove(target);
            Put(target, kOld);
            // chmod comes after chown because on Linux a change of owner clears the set-user-id
            // and set-group-id bits.
            ASSERT_EQ(chown(target.c_str(), c.uid, c.gid), 0);
            ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
            // The inode number is recorded before the save, so a changed number later shows the
            // file was replaced by a new one rather than rewritten.
            const ino_t before = StatOf(target).st_ino;

            EXPECT_EQ(SaveFileContents(target, kNew, Seam(way)), FileStatus::Ok);
            const struct stat after = StatOf(target);
            EXPECT_EQ(Contents(target), kNew);
            EXPECT_NE(after.st_ino, before) << "replaced, not written in place";
            EXPECT_EQ(after.st_uid, c.uid);
            EXPECT_EQ(after.st_gid, c.gid);
            EXPECT_EQ(after.st_mode & 07777, c.mode);
            // Listing() covers m_folder, where this test works directly. Seeing only p.pal shows
            // that no temporary remains.
            EXPECT_EQ(Listing(), std::vector<std::string>{"p.pal"});
        }
    }
}

// What an ordinary user's save does with files whose owner it can't give away.
TEST_F(SafeSave, OrdinaryUserKeepsOwnersAndLinks) {
    if (geteuid() != 0) GTEST_SKIP() << "setting up files of other users needs root";
    // A group id passed to the ordinary user as an extra group below, so that group.pal's group is
    // one the user belongs to.
    constexpr gid_t kShared = 100;
    const fs::path locked = m_folder / "locked";
    fs::create_directory(locked);
    // The folder becomes 0755 and stays with the user who made it, so the ordinary user can enter
    // it and read it but cannot create a temporary in it.
    fs::permissions(locked, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const struct Case {
        const char* name;
        fs::path path;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        // Expected to keep its inode, meaning it was written in place. These are the cases where a
        // replacement would lose the owner, could not be created in the folder, or would split a
        // hard link.
        bool inPlace;
    } cases[] = {
        {"own file", m_folder / "own.pal", kNobody, kNobody, 0604, false},
        {"own file in a shared group", m_folder / "group.pal", kNobody, kShared, 0664, false},
        {"another user's writable file", m_folder / "root.pal", 0, 0, 0666, true},
        {"writable file in a locked folder", locked / "p.pal", kNobody, kNobody, 0644, true},
        {"own file with a second hard link", m_folder / "linked.pal", kNobody, kNobody, 0644, true},
    };
    for (const Case& c : cases) {
        Put(c.path, kOld);
        ASSERT_EQ(chown(c.path.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
    }
    // linked.pal gets a second name, so a replacement made under one name would leave the other
    // name with the old bytes; this is checked below.
    fs::create_hard_link(m_folder / "linked.pal", m_folder / "other name.pal");
    std::vector<ino_t> inodes;
    // Inodes are taken before the saves, in the same order as cases, so index k matches case k.
    for (const Case& c : cases) inodes.push_back(StatOf(c.path).st_ino);

    const int failures = RunAsOrdinaryUser(
        m_folder,
        [&](const fs::path&) {
            int failed = 0;
            // Each save that is not Ok adds one, and the total comes back as failures.
            for (const Case& c : cases) failed += SaveFileContents(c.path, kNew) != FileStatus::Ok;
            return failed;
        },
        {kShared});
    EXPECT_EQ(failures, 0);

    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const struct stat after = StatOf(c.path);
        EXPECT_EQ(Contents(c.path), kNew);
        // Same inode exactly when the case expects a write in place; a changed inode when it
        // expects a replacement.
        EXPECT_EQ(after.st_ino == inodes[k], c.inPlace);
        EXPECT_EQ(after.st_uid, c.uid);
        EXPECT_EQ(after.st_gid, c.gid);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
    }
    EXPECT_EQ(Contents(m_folder / "other name.pal"), kNew);
    // Neither the replacements in m_folder nor the in-place writes may leave a temporary behind,
    // and the locked folder must hold nothing new.
    EXPECT_EQ(Temporaries(m_folder), std::vector<std::string>{});
    EXPECT_EQ(ListingOf(locked), std::vector<std::string>{"p.pal"});
}

TEST_F(SafeSave, SymbolicLinksStayAndTheFileTheyNameIsSaved) {
    AsEachUser([&](const fs::path& folder) {
        fs::create_directory(folder / "sub");
        Put(folder / "sub" / "file.pal", kOld);
        // "to link" reaches sub/file.pal through a second link. "dangling" names a file that does
        // not exist yet. "sub/to dangling" resolves relative to sub, through ../dangling.
        // "absolute" holds a full path.
        fs::create_symlink("sub/file.pal", folder / "to file");
        fs::create_symlink("to file", folder / "to link");
        fs::create_symlink("sub/new.pal", folder / "dangling");
        fs::create_symlink("../dangling", folder / "sub" / "to dangling");
        fs::create_symlink(folder / "sub" / "absolute.pal", folder / "absolute");
        const struct {
            const char* link;
            const char* file;
        } cases[] = {
            {"to file", "sub/file.pal"},
            {"to link", "sub/file.pal"},
            {"dangling", "sub/new.pal"},
            {"sub/to dangling", "sub/new.pal"},
            {"absolute", "sub/absolute.pal"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.link);
            // Removing new.pal makes both dangling links dangle again at the start of each case,
            // so each of them creates the file.
            fs::remove(folder / "sub" / "new.pal");
            const std::vector<std::string> before = ListingOf(folder);
            EXPECT_EQ(SaveFileContents(folder / c.link, kNew), FileStatus::Ok);
            EXPECT_TRUE(fs::is_symlink(folder / c.link));
            EXPECT_EQ(Contents(folder / c.file), kNew);
            // An unchanged listing shows the link was followed, not replaced by a regular file
            // under its name.
            EXPECT_EQ(ListingOf(folder), before);
            // Temporaries are looked for in sub, because that is the folder of the file actually
            // written.
            EXPECT_EQ(Temporaries(folder / "sub"), std::vector<std::string>{});
        }
    });
}

TEST_F(SafeSave, RefusedBeforeAnythingIsWritten) {
    AsEachUser([&](const fs::path& folder) {
        fs::create_directory(folder / "folder");
        Put(folder / "plain", kOld);
        ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
        fs::create_symlink("loop b", folder / "loop a");
        fs::create_symlink("loop a", folder / "loop b");
        fs::create_symlink("missing/p.pal", folder / "into nowhere");
        const struct {
            const char* name;
            fs::path target;
            // The system error the result must carry. It is 0 for the pipe and the device: those
            // are refused with no system error attached.
            int error;
        } cases[] = {
            {"empty name", "", ENOENT},
            {"a folder", folder / "folder", EISDIR},
            {"a name ending in a slash", folder / "folder" / "", EISDIR},
            {"a pipe", folder / "fifo", 0},
            {"a device", "/dev/full", 0},
            {"a missing folder", folder / "missing" / "p.pal", ENOENT},
            {"a file as folder", folder / "plain" / "p.pal", ENOTDIR},
            {"a 256-byte name", folder / std::string(256, 'n'), ENAMETOOLONG},
            {"a loop of links", folder / "loop a", ELOOP},
            {"a link into a missing folder", folder / "into nowhere", ENOENT},
        };
        const std::vector<std::string> before = ListingOf(folder);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const FileResult result = SaveFileContents(c.target, kNew);
            EXPECT_EQ(result, FileStatus::CannotOpenForWriting);
            EXPECT_EQ(result.error, c.error) << ReasonText(result);
            // The listing is checked after each case, so a refusal may neither leave a temporary
            // behind nor replace the pipe.
            EXPECT_EQ(ListingOf(folder), before);
        }
        EXPECT_EQ(Contents(folder / "plain"), kOld);
        // The folder and the plain file are also checked for no change inside them.
        EXPECT_TRUE(fs::is_empty(folder / "folder"));
    });
}

TEST_F(SafeSave, NamesUpToTheSystemsLimit) {
    AsEachUser([&](const fs::path& folder) {
        for (const Way& way : kWays) {
            SCOPED_TRACE(way.name);
            // 255 bytes is the longest name expected to work. 'n' and 'u' keep the two ways' files
            // apart.
            const std::string name(255, way.named ? 'n' : 'u');
            EXPECT_EQ(SaveFileContents(folder / name, kOld, Seam(way)), FileStatus::Ok);
            // The second save goes over the first, so the long name is tried both when the file is
            // new and when it already exists.
            EXPECT_EQ(SaveFileContents(folder / name, kNew, Seam(way)), FileStatus::Ok);
            EXPECT_EQ(Contents(folder / name), kNew);
        }
        // Exactly the two names: neither save left a temporary.
        EXPECT_EQ(ListingOf(folder), (std::vector<std::string>{std::string(255, 'n'), std::string(255, 'u')}));
    });
}

// Any failure after the new file was made removes it and leaves the old file as it was.
TEST_F(SafeSave, FailureAtEveryStepLeavesTheOldFile) {
    AsEachUser([&](const fs::path& folder) {
        using enum SaveStep;
        for (const Way& way : kWays) {
            for (bool existing : {true, false}) {
                for (SaveStep failing : {Created, Written, AttributesSet, Synced, Named}) {
                    // Only the unnamed way over an existing file has a Named step (see
                    // StepsInOrder), so the other combinations skip it.
                    if (failing == Named && (way.named || !existing)) continue;  // no such step there
                    SCOPED_TRACE(testing::Message() << way.name << (existing ? ", over a file" : ", new file")
                                                    << ", step " << static_cast<int>(failing));
                    const fs::path target = folder / "p.pal";
                    fs::remove(target);
                    if (existing) Put(target, kOld);
                    const FileResult result =
                        SaveFileContents(target, kNew, Seam(way, [&](SaveStep step) { return step == failing ? EIO : 0; }));
                    EXPECT_EQ(result, FileStatus::WriteError);
                    EXPECT_EQ(result.error, EIO);
                    // For a new file the folder must end up empty: the file that was made is
                    // removed again.
                    EXPECT_EQ(ListingOf(folder), existing ? std::vector<std::string>{"p.pal"} : std::vector<std::string>{});
                    if (existing) {
                        EXPECT_EQ(Contents(target), kOld);
                    }
                }
            }
        }
    });
}

TEST_F(SafeSave, WriteFailureFromTheSystemKeepsItsReason) {
    AsEachUser([&](const fs::path& folder) {
        const fs::path target = folder / "p.pal";
        Put(target, kOld);
        // The limits are read first so that both the soft and the hard limit can be put back.
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // The default action for SIGXFSZ ends the process. Ignoring it makes the oversized write
        // fail with EFBIG instead, whose text is "File too large".
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit drops, to 100 bytes, below kNew's 1048. The hard limit stays, so the
        // soft limit may be raised again.
        const rlimit lowered{100, saved.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
        std::vector<FileResult> results;
        for (const Way& way : kWays) results.push_back(SaveFileContents(target, kNew, Seam(way)));
        // The limit and the handler are restored before any check runs, so reading the files and
        // writing the test output are not held to 100 bytes.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);

        for (const FileResult& result : results) {
            EXPECT_EQ(result, FileStatus::WriteError);
            EXPECT_EQ(ReasonText(result), "File too large");
        }
        EXPECT_EQ(Contents(target), kOld);
        EXPECT_EQ(ListingOf(folder), std::vector<std::string>{"p.pal"});
    });
}

// A save killed between any two steps leaves the old file or the new one, whole, and at most a
// temporary that a later save removes once it is old.
TEST_F(SafeSave, KilledAtEveryStep) {
    AsEachUser([&](const fs::path& folder) {
        using enum SaveStep;
        for (const Way& way : kWays) {
            for (bool existing : {true, false}) {
                for (SaveStep killed : {Created, Written, AttributesSet, Synced, Named, Replaced, FolderSynced}) {
                    if (killed == Named && (way.named || !existing)) continue;
                    SCOPED_TRACE(testing::Message() << way.name << (existing ? ", over a file" : ", new file")
                                                    << ", step " << static_cast<int>(killed));
                    const fs::path target = folder / "p.pal";
                    fs::remove(target);
                    if (existing) Put(target, kOld);
                    // SIGKILL cannot be caught, so the save stops right after the hook's step with
                    // no cleanup at all. RunInChild gives back the negated signal number for a
                    // child killed this way.
                    const int ended = RunInChild([&] {
                        SaveFileContents(target, kNew, Seam(way, [&](SaveStep step) {
                                             if (step == killed) raise(SIGKILL);
                                             return 0;
                                         }));
                        return 0;
                    });
                    ASSERT_EQ(ended, -SIGKILL);

                    // Once Replaced is reported the new file already holds the name, so from then
                    // on the target has the new bytes.
                    const bool replaced = killed == Replaced || killed == FolderSynced;
                    if (replaced) {
                        EXPECT_EQ(Contents(target), kNew);
                    } else if (existing) {
                        EXPECT_EQ(Contents(target), kOld);
                    } else {
                        EXPECT_FALSE(fs::exists(target));
                    }
                    const std::vector<std::string> left = Temporaries(folder);
                    const bool nameGiven = way.named || killed == Named;
                    // A temporary survives the kill only if it had a name and was not yet renamed
                    // onto the target. An unnamed file has no name to leave behind. Example: the
                    // unnamed way over a file, killed at Named, leaves exactly one.
                    EXPECT_EQ(left.size(), !replaced && nameGiven ? 1u : 0u);

                    // Old enough to be nobody's save in progress: the next save removes it.
                    const timespec longAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
                    // Both the access time and the modification time go back an hour;
                    // KilledAtEveryStep expects a temporary that old to count as abandoned.
                    for (const std::string& name : left) {
                        ASSERT_EQ(utimensat(AT_FDCWD, (folder / name).c_str(), longAgo, 0), 0);
                    }
                    // This plain save must find the aged temporary and remove it, leaving only
                    // p.pal.
                    EXPECT_EQ(SaveFileContents(target, kNew), FileStatus::Ok);
                    EXPECT_EQ(ListingOf(folder), std::vector<std::string>{"p.pal"});
                }
            }
        }
    });
}

TEST_F(SafeSave, OnlyOwnOldTemporariesOfItsPatternAreRemoved) {
    AsEachUser([&](const fs::path& folder) {
        const timespec longAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
        const timespec recently[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
        const struct {
            const char* name;
            bool old;
            bool isFolder;
            bool own;
            // Which cases the save must delete: only the one whose name is the prefix plus six
            // letters or digits, that is a regular file, owned by the saver, and an hour old.
            bool removed;
        } cases[] = {
            {".zendrix-save-aB3dE9", true, false, true, true},
            {".zendrix-save-Recent", false, false, true, false},
            {".zendrix-save-abc", true, false, true, false},
            {".zendrix-save-abcdefg", true, false, true, false},
            {".zendrix-save-ab.def", true, false, true, false},
            {"x.zendrix-save-ABCDEF", true, false, true, false},
            {".zendrix-save-Folder", true, true, true, false},
            {".zendrix-save-Nobody", true, false, false, false},
        };
        std::vector<std::string> kept = {"p.pal"};
        for (const auto& c : cases) {
            // Without root there is no way to make a file owned by another user, so that case is
            // left out and not expected in the listing.
            if (!c.own && geteuid() != 0) continue;  // making another user's file needs root
            const fs::path path = folder / c.name;
            if (c.isFolder) {
                fs::create_directory(path);
            } else {
                Put(path, kOld);
            }
            // lchown with a group of -1 leaves the group as it is. For own files the owner is set
            // to the saver itself, which changes nothing.
            ASSERT_EQ(lchown(path.c_str(), c.own ? geteuid() : kNobody, static_cast<gid_t>(-1)), 0);
            // A minute is young enough to count as another save still in progress, so the "Recent"
            // entry must be kept even though its name matches.
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), c.old ? longAgo : recently, 0), 0);
            if (!c.removed) kept.push_back(c.name);
        }
        // Sorted because the expected listings throughout the tests are sorted.
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(SaveFileContents(folder / "p.pal", kNew), FileStatus::Ok);
        EXPECT_EQ(ListingOf(folder), kept);
    });
}

// Another writer of the folder puts a link to a private file of the saver's in place of the
// temporary: the private file keeps its mode and bytes and the save reports its failure.
TEST_F(SafeSave, SwappedTemporaryTouchesNothingElse) {
    // Static storage lets the lambda, which captures nothing, use it both here and when it runs as
    // the ordinary user.
    static const Bytes kSecret(7, 's');
    const auto attack = [](const fs::path& folder) {
        using enum SaveStep;
        int failed = 0;
        const fs::path secret = folder / "secret";
        const fs::path target = folder / "p.pal";
        // A named temporary can be reached at any step; an unnamed file only once it is named.
        const std::pair<Way, std::vector<SaveStep>> reachable[] = {{kWays[1], {Created, Written, AttributesSet, Synced}},
                                                                   {kWays[0], {Named}}};
        for (const auto& [way, steps] : reachable) {
            for (SaveStep swapped : steps) {
                Put(secret, kSecret);
                chmod(secret.c_str(), 0600);
                Put(target, kOld);
                chmod(target.c_str(), 0666);
                const FileResult result = SaveFileContents(target, kNew, Seam(way, [&](SaveStep step) {
                                                               if (step != swapped) return 0;
                                                               // The folder holds just one temporary at this point:
                                                               // the one this save made.
                                                               const std::string temporary = Temporaries(folder).at(0);
                                                               symlink("secret", (folder / "link").c_str());
                                                               // The link is made under another name and then
                                                               // renamed over the temporary, so the temporary's
                                                               // name turns into a link to secret in one step.
                                                               rename((folder / "link").c_str(), (folder / temporary).c_str());
                                                               return 0;
                                                           }));
                // Outcomes are counted rather than checked with EXPECT, so the same lambda can
                // report its result from a process run as another user.
                failed += result != FileStatus::WriteError;
                failed += (StatOf(secret).st_mode & 07777) != 0600;
                failed += Contents(secret) != kSecret;
                failed += Contents(target) != kOld;
                // The swapped-in link carries the temporary's prefix, so this cleanup removes it
                // before the next case.
                for (const std::string& name : Temporaries(folder)) fs::remove(folder / name);
            }
        }
        return failed;
    };
    EXPECT_EQ(attack(m_folder), 0) << "as " << geteuid();
    testing_support::TempFolder other("zendrix-files");
    // The second run uses a fresh folder of its own, so that user can create files in it.
    EXPECT_EQ(RunAsOrdinaryUser(other.Path(), attack), 0) << "as an ordinary user";
}

// The old file is never opened for writing: file watchers see no change on a refused or
// failed save, and none but its replacement on a good one.
TEST_F(SafeSave, OldFileIsNotOpened) {
    AsEachUser([&](const fs::path& folder) {
        const fs::path target = folder / "p.pal";
        Put(target, kOld);
        // IN_NONBLOCK makes the read below return -1 at once when no event is queued; the loop
        // then does not run, which counts as no event.
        const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watcher, 0);
        ASSERT_GE(inotify_add_watch(watcher, target.c_str(), IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_ACCESS), 0);

        // A hook that fails every step stops the save at its first step, so the old file is never
        // reached.
        EXPECT_EQ(SaveFileContents(target, kNew, Seam(kWays[0], [](SaveStep) { return EIO; })), FileStatus::WriteError);
        // The good save replaces the file by renaming its new file over it, which raises none of
        // the events being watched.
        EXPECT_EQ(SaveFileContents(target, kNew), FileStatus::Ok);
        alignas(inotify_event) char buffer[4096];
        const ssize_t size = read(watcher, buffer, sizeof buffer);
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            EXPECT_EQ(event->mask & (IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_ACCESS), 0u) << std::hex << event->mask;
            // Events vary in length: each one is the fixed header followed by len bytes of name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        close(watcher);
    });
}

// A disk that fills while the save writes: in a mount namespace of its own, a small tmpfs.
TEST_F(SafeSave, FullDisk) {
    AsEachUser([&](const fs::path& folder) {
        const fs::path mount = folder / "small";
        fs::create_directory(mount);
        const int outcome = RunInChild([&]() -> int {
            if (geteuid() == 0) {
                // Root needs only a mount namespace of its own to mount.
                if (unshare(CLONE_NEWNS) != 0) return 77;
            } else {
                const uid_t uid = geteuid();
                const gid_t gid = getegid();
                const auto put = [](const char* file, const std::string& text) {
                    std::ofstream out(file);
                    return static_cast<bool>(out << text << std::flush);
                };
                // A process that changed its user can't write its own maps until it says so.
                if (prctl(PR_SET_DUMPABLE, 1) != 0 || unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
                    !put("/proc/self/setgroups", "deny") ||
                    !put("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1") ||
                    !put("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1")) {
                    // Exit code 77 marks a system that cannot set this up; the parent turns it
                    // into a skip.
                    return 77;
                }
            }
            // Making every mount private first keeps the tmpfs mount from showing up outside this
            // namespace. The 64 KiB size is what lets the filler run the disk out of room.
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("zendrix-test", mount.c_str(), "tmpfs", 0, "size=64k") != 0) {
                return 77;
            }
            const fs::path target = mount / "p.pal";
            const fs::path linked = mount / "linked.pal";
            Put(target, kOld);
            Put(linked, kOld);
            fs::create_hard_link(linked, mount / "second name.pal");
            {
                std::ofstream filler(mount / "filler", std::ios::binary);
                const std::string block(4096, 'f');
                // Blocks are written until one fails, which leaves no room at all for the saves
                // that follow.
                while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
                    filler.flush();
                }
            }
            int failed = 0;
            for (const Way& way : kWays) {
                const FileResult result = SaveFileContents(target, kNew, Seam(way));
                failed += result != FileStatus::WriteError || result.error != ENOSPC;
            }
            // Written in place, the room is reserved before the old bytes are touched.
            const FileResult inPlace = SaveFileContents(linked, Bytes(3 * 4096, 1));
            failed += inPlace != FileStatus::WriteError || inPlace.error != ENOSPC;
            failed += Contents(target) != kOld;
            failed += Contents(linked) != kOld;
            // The exact listing shows no temporary remained on the full disk.
            failed += ListingOf(mount) != std::vector<std::string>{"filler", "linked.pal", "p.pal", "second name.pal"};
            return failed;
        });
        if (outcome == 77) GTEST_SKIP() << "no mount namespace for a small tmpfs here";
        EXPECT_EQ(outcome, 0);
    });
}

TEST_F(SafeSave, InPlaceStepsInOrder) {
    AsEachUser([&](const fs::path& folder) {
        using enum SaveStep;
        // As the listings below show, LinkedFile gives linked.pal a second hard link named "second
        // name.pal", which leads the save to write in place.
        const fs::path target = LinkedFile(folder, kOld);
        const ino_t before = StatOf(target).st_ino;
        std::vector<SaveStep> seen;
        EXPECT_EQ(SaveFileContents(target, kNew, Seam(kWays[0], [&](SaveStep step) {
                                       seen.push_back(step);
                                       return 0;
                                   })),
                  FileStatus::Ok);
        // No Created, Written, Synced or Replaced steps appear: a save in place never makes a new
        // file.
        EXPECT_EQ(seen, (std::vector<SaveStep>{InPlaceChosen, InPlaceOpened, InPlaceGrown, InPlaceRewritten, InPlaceWritten}));
        EXPECT_EQ(Contents(folder / "second name.pal"), kNew);
        EXPECT_EQ(StatOf(target).st_ino, before);
    });
}

// A failure at any step of a save in place puts the old bytes back, whether the new file is
// longer or shorter than the old one.
TEST_F(SafeSave, InPlaceFailureAtEveryStepLeavesTheOldBytes) {
    AsEachUser([&](const fs::path& folder) {
        using enum SaveStep;
        // kNew (1048 bytes) is shorter than kOld (2000) and this is longer (5000), so both growing
        // and shrinking are undone.
        const Bytes longer(5000, 0x33);
        for (const Bytes* bytes : {&kNew, &longer}) {
            for (SaveStep failing : {InPlaceChosen, InPlaceOpened, InPlaceGrown, InPlaceRewritten}) {
                SCOPED_TRACE(testing::Message() << bytes->size() << " bytes, step " << static_cast<int>(failing));
                const fs::path target = LinkedFile(folder, kOld);
                const FileResult result =
                    SaveFileContents(target, *bytes, Seam(kWays[0], [&](SaveStep step) { return step == failing ? EIO : 0; }));
                // Failing right at InPlaceChosen counts as not being able to open the file;
                // failing at any later step counts as a write error.
                EXPECT_EQ(result, failing == InPlaceChosen ? FileStatus::CannotOpenForWriting : FileStatus::WriteError);
                EXPECT_EQ(result.error, EIO);
                EXPECT_EQ(Contents(target), kOld);
                EXPECT_EQ(Contents(folder / "second name.pal"), kOld);
                // Only the file's two names remain, with no temporary or copy of the old bytes
                // beside them.
                EXPECT_EQ(ListingOf(folder), (std::vector<std::string>{"linked.pal", "second name.pal"}));
            }
        }
    });
}

// Between choosing to write in place and opening the file, another program puts a different
// file under the name: that file is left alone, and so is the old one.
TEST_F(SafeSave, InPlaceWritesOnlyTheFileThatWasChosen) {
    AsEachUser([&](const fs::path& folder) {
        const Bytes other(300, 'o');
        const fs::path target = LinkedFile(folder, kOld);
        const FileResult result = SaveFileContents(target, kNew, Seam(kWays[0], [&](SaveStep step) {
                                                       if (step == SaveStep::InPlaceChosen) {
                                                           Put(folder / "other", other);
                                                           // The rename swaps in another file under the name,
                                                           // after the save chose the old file and before it
                                                           // opened it.
                                                           fs::rename(folder / "other", target);
                                                       }
                                                       return 0;
                                                   }));
        EXPECT_EQ(result, FileStatus::CannotOpenForWriting);
        EXPECT_EQ(ReasonText(result), "another program replaced the file while it was being saved");
        // The file swapped in keeps its 300 bytes. The old file, now reachable only as "second
        // name.pal", keeps the old bytes.
        EXPECT_EQ(Contents(target), other);
        EXPECT_EQ(Contents(folder / "second name.pal"), kOld);
    });
}

// Holds an exclusive lock on the file through a descriptor of its own, as another saver would.
class HeldLock {
public:
    // An open-file-description lock belongs to this descriptor, not to the process, so it blocks
    // the save even though the save runs in this same process. The zeroed start and length cover
    // the whole file. F_OFD_SETLK does not wait: it fails if the file is already locked.
    explicit HeldLock(const fs::path& path) : m_fd(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        EXPECT_EQ(fcntl(m_fd, F_OFD_SETLK, &lock), 0) << std::strerror(errno);
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    // Closing the descriptor drops the lock. Setting it to -1 keeps the destructor from closing it
    // a second time.
    void Release() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

TEST_F(SafeSave, InPlaceSaveWaitsForAnotherWritersLock) {
    AsEachUser([&](const fs::path& folder) {
        const fs::path target = LinkedFile(folder, kOld);
        {
            SCOPED_TRACE("released soon");
            HeldLock lock(target);
            // The thread lets go of the lock after 200 ms, while the save is already running. The
            // save must wait at least that long to succeed.
            std::thread releaser([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                lock.Release();
            });
            const FileResult result = SaveFileContents(target, kNew);
            releaser.join();
            EXPECT_EQ(result, FileStatus::Ok);
            EXPECT_EQ(Contents(folder / "second name.pal"), kNew);
        }
        {
            SCOPED_TRACE("kept");
            HeldLock lock(target);
            // With the lock held the whole time, the save gives up without writing. The second
            // name still shows the bytes of the first save.
            const FileResult result = SaveFileContents(target, kOld);
            EXPECT_EQ(result, FileStatus::CannotOpenForWriting);
            EXPECT_EQ(ReasonText(result), "the file is locked by another program");
            EXPECT_EQ(Contents(folder / "second name.pal"), kNew);
        }
    });
}

// Two programs save one hard-linked file at once, again and again, one as RIFF and one as a
// GIMP palette: each round ends with one of the two files whole, never a mix. Each save
// dawdles between its steps, so that unlocked writes would overlap in most rounds.
TEST_F(SafeSave, ConcurrentInPlaceSavesNeverTear) {
    constexpr int kRounds = 300;
    CPalette palette;
    // The green values step by 5 and wrap around at 256 in the uint8_t, giving a palette unlike an
    // empty one.
    for (int i = 0; i < kEntryCount; ++i) palette.m_green[i] = static_cast<std::uint8_t>(i * 5);
    const fs::path target = LinkedFile(m_folder, kOld);
    const FileKind kinds[] = {FileKind::Riff, FileKind::Gpl};
    Bytes expected[2];
    for (int k = 0; k < 2; ++k) {
        MemoryStream stream;
        // Each format's bytes are made once, in memory, as what a whole save of that kind leaves
        // on disk.
        SavePalette(stream, kinds[k], palette, target.stem().string());
        expected[k] = stream.Bytes();
    }
    // Different lengths mean a file cut short or padded out to the other's length cannot pass for
    // either one.
    ASSERT_NE(expected[0].size(), expected[1].size());

    // One saver process per format. go is the write end that starts a round; done is the read end
    // its answer comes back on.
    struct Saver {
        pid_t pid;
        int go;
        int done;
    };
    std::vector<Saver> savers;
    for (FileKind kind : kinds) {
        int go[2], done[2];
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(done), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            // Each child closes the ends it does not use, so a closed go pipe reaches it as end of
            // file.
            close(go[1]);
            close(done[0]);
            const Bytes& bytes = expected[kind == FileKind::Riff ? 0 : 1];
            SaveSeam dawdling;
            // Each save sleeps 500 µs after every step, which stretches the time in which two
            // saves overlap.
            dawdling.afterStep = [](SaveStep) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                return 0;
            };
            // One byte on go starts one save, and one byte back tells whether it was Ok. A read of
            // 0, meaning the parent closed go, ends the loop.
            for (char signal; read(go[0], &signal, 1) == 1;) {
                const char ok = SaveFileContents(target, bytes, dawdling) == FileStatus::Ok ? 1 : 0;
                if (write(done[1], &ok, 1) != 1) break;
            }
            // _exit skips static destructors and exit handlers, so the child does not run the test
            // framework's shutdown.
            _exit(0);
        }
        close(go[0]);
        close(done[1]);
        savers.push_back({pid, go[1], done[0]});
    }
    int torn = 0, failed = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Both savers are started before either is waited on, so their saves run at the same time.
        for (const Saver& saver : savers) ASSERT_EQ(write(saver.go, "g", 1), 1);
        for (const Saver& saver : savers) {
            char ok = 0;
            ASSERT_EQ(read(saver.done, &ok, 1), 1);
            failed += ok == 1 ? 0 : 1;
        }
        const Bytes now = Contents(m_folder / "second name.pal");
        // Once both have answered, the shared file must equal one whole format's bytes.
        torn += now == expected[0] || now == expected[1] ? 0 : 1;
    }
    // Every end closed before any wait: each saver holds the other's ends it was born with.
    for (const Saver& saver : savers) {
        close(saver.go);
        close(saver.done);
    }
    // Waiting reaps both children, which end once they read end of file on go.
    for (const Saver& saver : savers) waitpid(saver.pid, nullptr, 0);
    EXPECT_EQ(torn, 0) << "of " << kRounds << " rounds";
    EXPECT_EQ(failed, 0);
}

// When another save renames its file over the target just after this one did, this one fails
// and says why.
TEST_F(SafeSave, ASaveThatLosesARaceSaysWhy) {
    AsEachUser([&](const fs::path& folder) {
        for (const Way& way : kWays) {
            SCOPED_TRACE(way.name);
            const fs::path target = folder / "p.pal";
            Put(target, kOld);
            const FileResult result = SaveFileContents(target, kNew, Seam(way, [&](SaveStep step) {
                                                           // Right after this save's rename, another file is
                                                           // renamed over the target, as a second saver coming
                                                           // just behind would do.
                                                           if (step == SaveStep::Replaced) {
                                                               Put(folder / "theirs", kOld);
                                                               fs::rename(folder / "theirs", target);
                                                           }
                                                           return 0;
                                                       }));
            EXPECT_EQ(result, FileStatus::WriteError);
            EXPECT_EQ(ReasonText(result), "another program saved over the file at the same moment");
            // Only p.pal remains; this save removes nothing of the other file and leaves no
            // temporary.
            EXPECT_EQ(ListingOf(folder), std::vector<std::string>{"p.pal"});
        }
    });
}

// The name is given six characters after the prefix and is aged an hour, so a save's look through
// the folder will delete it.
void MakeStaleTemporary(const fs::path& folder, const std::string& name) {
    Put(folder / name, kOld);
    const timespec longAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder / name).c_str(), longAgo, 0), 0);
}

// A run of saves looks through a folder for stale temporaries once, after its first save that
// made a new file there; a save in place makes none and looks for none.
TEST_F(SafeSave, ARunLooksForStaleTemporariesOncePerFolder) {
    AsEachUser([&](const fs::path& folder) {
        const fs::path target = LinkedFile(folder, kOld);
        MakeStaleTemporary(folder, ".zendrix-save-first1");
        // The linked target is written in place, which makes no new file and so does not look,
        // leaving first1 there.
        EXPECT_EQ(SaveFileContents(target, kNew), FileStatus::Ok);
        EXPECT_EQ(Temporaries(folder), std::vector<std::string>{".zendrix-save-first1"}) << "looked for in place";

        {
            SaveRun run(FolderSync::AtFinish);
            // The run's first save that makes a file in this folder looks, and removes first1.
            EXPECT_EQ(run.Save(folder / "a.pal", kNew), FileStatus::Ok);
            EXPECT_EQ(Temporaries(folder), std::vector<std::string>{});
            MakeStaleTemporary(folder, ".zendrix-save-later2");
            EXPECT_EQ(run.Save(folder / "b.pal", kNew), FileStatus::Ok);
            EXPECT_EQ(run.Save(folder / "a.pal", kOld), FileStatus::Ok);
            // Neither later save in this run looks through the folder again, so later2 survives
            // both.
            EXPECT_EQ(Temporaries(folder), std::vector<std::string>{".zendrix-save-later2"}) << "looked for twice";
            run.Finish();
        }
        // A save outside the run looks again and removes later2.
        EXPECT_EQ(SaveFileContents(folder / "c.pal", kNew), FileStatus::Ok);
        EXPECT_EQ(Temporaries(folder), std::vector<std::string>{});
        EXPECT_EQ(Contents(folder / "a.pal"), kOld);
        EXPECT_EQ(Contents(folder / "b.pal"), kNew);
    });
}

// A run that syncs its folders at the end leaves that step out of each save.
TEST_F(SafeSave, ARunCanSyncItsFoldersOnceAtTheEnd) {
    using enum SaveStep;
    for (const FolderSync sync : {FolderSync::EachSave, FolderSync::AtFinish}) {
        SaveRun run(sync);
        for (const std::string name : {"a.pal", "b.pal"}) {
            SCOPED_TRACE(name);
            std::vector<SaveStep> seen;
            // Prefixing the name by mode keeps both runs' files in the folder side by side.
            const fs::path target = m_folder / ((sync == FolderSync::EachSave ? "each " : "at finish ") + name);
            EXPECT_EQ(run.Save(target, kNew, Seam(kWays[0], [&](SaveStep step) {
                                   seen.push_back(step);
                                   return 0;
                               })),
                      FileStatus::Ok);
            std::vector<SaveStep> steps = {Created, Written, AttributesSet, Synced, Replaced};
            if (sync == FolderSync::EachSave) steps.push_back(FolderSynced);
            EXPECT_EQ(seen, steps);
        }
        // Finish ends each run before the next one starts; with AtFinish, the folder is synced
        // only at this point.
        run.Finish();
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"at finish a.pal", "at finish b.pal", "each a.pal", "each b.pal"}));
}

// Runs `command` in the shell; its standard output, or nothing when it failed.
std::optional<std::string> Shell(const std::string& command) {
    // Only standard output is read. pclose waits for the command and returns its status, so any
    // nonzero status gives nullopt.
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    if (pclose(pipe) != 0) return std::nullopt;
    return out;
}

// Every extended attribute of the file, its access list among them, as getfattr prints them.
std::string Attributes(const fs::path& path) {
    // getfattr -d -m - dumps every attribute name, in hex. getfacl -c -p -n leaves out the header
    // and prints numeric ids. A command that fails gives fixed text, so the comparison still runs
    // and shows what went wrong.
    const std::string quoted = testing_support::ShellQuoted(path.string());
    return Shell("getfattr --absolute-names -d -m - -e hex " + quoted).value_or("(getfattr failed)") + "\n" +
           Shell("getfacl -cpn " + quoted).value_or("(getfacl failed)");
}

// A file capability, which only the superuser may set: cap_net_raw, permitted.
const Bytes kCapability = {0x00, 0x00, 0x00, 0x02, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// The file's access list and other extended attributes stay as they were, so that a save never
// opens it to more users, nor shuts out a user it was shared with.
TEST_F(SafeSave, ExtendedAttributesAndAccessListsAreKept) {
    // The test is skipped if setfacl cannot give a list to the temporary folder.
    if (!Shell("setfacl -m u:1234:r " + testing_support::ShellQuoted(m_folder.string()))) {
        GTEST_SKIP() << "setfacl (package acl) is missing, or the temporary folder keeps no access lists";
    }
    AsEachUser([&](const fs::path& folder) {
        fs::create_directory(folder / "shared");
        // The default list gives files made in shared rwx for group and others, as far as their
        // creation mode allows. A replacement made there would be opened up unless it takes the
        // old file's list.
        ASSERT_TRUE(Shell("setfacl -d -m u:1234:rwx,g::rwx,o::rwx " + testing_support::ShellQuoted((folder / "shared").string())));
        const struct {
            const char* name;
            const char* file;
            const char* setUp;  // run on the file in the shell before the save
        } cases[] = {
            {"a named user and a closed group", "p.pal", "chmod 600 $F && setfacl -m u:1234:rw-,g::---,m::rw-,o::--- $F"},
            {"user attributes", "u.pal", "chmod 640 $F && setfattr -n user.origin -v 'game 1' $F && setfattr -n user.z -v 0x00ff $F"},
            {"both", "b.pal", "setfacl -m u:4321:r--,g::r-- $F && setfattr -n user.origin -v x $F"},
            {"no list, in a folder whose default list opens new files", "shared/plain.pal", "setfacl -b $F && chmod 600 $F"},
            {"a list of its own, in that folder", "shared/own.pal", "setfacl -b $F && setfacl -m u:99:r--,g::---,o::--- $F"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const fs::path target = folder / c.file;
            Put(target, kOld);
            // $F holds the quoted path, so each setUp command can refer to the file.
            const std::string setUp = std::string("F=") + testing_support::ShellQuoted(target.string()) + "; " + c.setUp;
            ASSERT_TRUE(Shell(setUp)) << setUp;
            const std::string before = Attributes(target);
            const struct stat old = StatOf(target);

            EXPECT_EQ(SaveFileContents(target, kNew), FileStatus::Ok);
            const struct stat now = StatOf(target);
            EXPECT_EQ(Contents(target), kNew);
            EXPECT_EQ(Attributes(target), before);
            // The whole st_mode, file type included, must match the old one.
            EXPECT_EQ(now.st_mode, old.st_mode);
            EXPECT_NE(now.st_ino, old.st_ino) << "written in place though every attribute could be copied";
        }
        EXPECT_EQ(Temporaries(folder), std::vector<std::string>{});
    });
}

// Attributes that only the superuser may set: root's save copies them onto the new file (after
// giving it its owner, which would drop a capability), an ordinary user's save writes the file
// in place instead of losing them.
TEST_F(SafeSave, AttributesTheSaverCannotSetMakeItWriteInPlace) {
    // Only root may set a capability or give the file to kNobody.
    if (geteuid() != 0) GTEST_SKIP() << "setting a file capability needs root";
    const fs::path target = m_folder / "tool";
    Put(target, kOld);
    ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(target.c_str(), 0755), 0);
    // The test is skipped on a file system that has no file capabilities.
    if (setxattr(target.c_str(), "security.capability", kCapability.data(), kCapability.size(), 0) != 0) {
        GTEST_SKIP() << "no file capabilities here: " << std::strerror(errno);
    }
    const std::string before = Attributes(target);
    const ino_t inode = StatOf(target).st_ino;
    EXPECT_EQ(SaveFileContents(target, kNew), FileStatus::Ok);
    EXPECT_EQ(Attributes(target), before);
    // Root can copy every attribute, so its save replaces the file while keeping owner, mode and
    // capability, as the checks here show.
    EXPECT_NE(StatOf(target).st_ino, inode);
    EXPECT_EQ(StatOf(target).st_uid, kNobody);
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0755u);

    ASSERT_EQ(setxattr(target.c_str(), "security.capability", kCapability.data(), kCapability.size(), 0), 0);
    // The inode is recorded before the ordinary user's save, to tell a write in place from a
    // replacement.
    const ino_t replaced = StatOf(target).st_ino;
    const int failures = RunAsOrdinaryUser(m_folder, [&](const fs::path&) {
        return int{SaveFileContents(target, kOld) != FileStatus::Ok};
    });
    EXPECT_EQ(failures, 0);
    // The ordinary user cannot set the capability on a new file, so the save keeps this inode.
    EXPECT_EQ(StatOf(target).st_ino, replaced) << "the capability can't be copied: written in place";
    EXPECT_EQ(Contents(target), kOld);
    EXPECT_EQ(Temporaries(m_folder), std::vector<std::string>{});
}

// A full disk whose file system reserves no room ahead (ext2, in a loop image of 256 KiB): a
// save in place that needs one more block fails, and the old file is as it was, byte for byte,
// under both of its names. The same for an ordinary user's own file in a folder they cannot
// write. Runs in a mount namespace of its own.
TEST_F(SafeSave, InPlaceSaveOnAFullDiskWithoutRoomReserved) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a loop image needs root";
    const fs::path image = m_folder / "disk.img";
    const fs::path disk = m_folder / "disk";
    // A 256 KiB image of zero bytes is made into an ext2 file system with 1024-byte blocks. -m 0
    // reserves no blocks for root, so the disk fills for root as well.
    Put(image, Bytes(256 * 1024, 0));
    if (!Shell("mkfs.ext2 -q -F -b 1024 -m 0 " + testing_support::ShellQuoted(image.string()) + " 2>&1")) {
        GTEST_SKIP() << "mkfs.ext2 (package e2fsprogs) is missing";
    }
    fs::create_directory(disk);
    // Only execute permission is added for others, so kNobody can pass through m_folder to the
    // disk without listing it.
    fs::permissions(m_folder, fs::perms::others_exec, fs::perm_options::add);  // for the ordinary user
    std::string old = "GIMP Palette\nName: linked\nColumns: 16\n#\n";
    // The palette text is cut to exactly 4296 bytes. It takes 5 blocks of 1024 (4096 + 200), while
    // the 6000-byte contents need 6, so the save needs exactly one more block.
    for (int i = 0; old.size() < 4296; ++i) old += "  1   2   3\tIndex " + std::to_string(i % 10) + "\n";
    old.resize(4296);
    const Bytes oldBytes(old.begin(), old.end());
    const Bytes longer(6000, 'n');

    // The loop mount lives in the child's own namespace and goes away with it. Making every mount
    // private keeps it from reaching the host.
    const int outcome = RunInChild([&]() -> int {
        if (unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !Shell("mount -o loop -t ext2 " + testing_support::ShellQuoted(image.string()) + " " +
                   testing_support::ShellQuoted(disk.string()) + " 2>&1")) {
            return 77;
        }
        const fs::path linked = disk / "linked.gpl";
        Put(linked, oldBytes);
        fs::create_hard_link(linked, disk / "second name.gpl");
        const fs::path locked = disk / "locked";
        fs::create_directory(locked);
        // The folder stays with root at 0755, so kNobody cannot create a temporary there and has
        // to write own.gpl in place.
        chmod(locked.c_str(), 0755);
        Put(locked / "own.gpl", oldBytes);
        chown((locked / "own.gpl").c_str(), kNobody, kNobody);
        {
            std::ofstream filler(disk / "filler", std::ios::binary);
            // One-block writes go on until one fails, so not even one free block is left.
            const std::string block(1024, 'f');
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
        }
        const int probe = open(linked.c_str(), O_RDWR);
        // Reserving room fails with EOPNOTSUPP only where the file system cannot reserve it. Any
        // other outcome would let the save reserve room, and then this test would not be testing a
        // disk without reserved room.
        const bool reserves = fallocate(probe, FALLOC_FL_KEEP_SIZE, 0, 8192) == 0 || errno != EOPNOTSUPP;
        close(probe);
        EXPECT_FALSE(reserves) << "this file system reserves room; the test needs one that does not";

        const FileResult result = SaveFileContents(linked, longer);
        EXPECT_EQ(result, FileStatus::WriteError);
        EXPECT_EQ(ReasonText(result), "No space left on device");
        // Both names must still read back the old 4296 bytes in full.
        EXPECT_EQ(Contents(linked), oldBytes);
        EXPECT_EQ(Contents(disk / "second name.gpl"), oldBytes);

        const int asUser = RunInChild([&] {
            // The extra groups and the group are dropped before the user, since after setuid the
            // process can no longer change them. 101 marks a failed setup, apart from the 0 to 2
            // that the checks add up to.
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return 101;
            const FileResult own = SaveFileContents(locked / "own.gpl", longer);
            return int{own != FileStatus::WriteError} + int{own.error != ENOSPC};
        });
        EXPECT_EQ(asUser, 0) << "as an ordinary user";
        EXPECT_EQ(Contents(locked / "own.gpl"), oldBytes);
        EXPECT_EQ(ListingOf(locked), std::vector<std::string>{"own.gpl"});
        // EXPECT failures inside the child are recorded only in the child's state, so HasFailure
        // turns them into the exit status the parent checks.
        return testing::Test::HasFailure() ? 1 : 0;
    });
    // Exit code 77 means the namespace or the loop mount was not allowed, so the test is skipped.
    if (outcome == 77) GTEST_SKIP() << "no loop mount allowed here";
    EXPECT_EQ(outcome, 0);
}

}  // namespace
}  // namespace zendrix
