// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/file_result.h"
#include "files/unique_fd.h"

namespace zendrix {

// The steps of a save, in the order they happen.
enum class SaveStep {
    Created,        // the new file exists: unnamed where the system offers that, else under a temporary name
    Written,        // every byte is in it
    AttributesSet,  // mode, owner, group and extended attributes (access lists included) are the replaced file's
    Synced,         // the data reached the disk
    Named,          // an unnamed file got a temporary name, to be renamed over an existing target
    Replaced,       // the new file stands under the target's name
    FolderSynced,   // the folder's new entry reached the disk
    InPlaceChosen,     // the existing file is to be written in place; it is not open yet
    InPlaceOpened,     // it is open and locked, and its old bytes are kept
    InPlaceGrown,      // the new bytes past its old end are written; no old byte changed yet
    InPlaceRewritten,  // every new byte is written and the file cut to the new size
    InPlaceWritten,    // and synced
};

// Where tests reach into a save.
struct SaveSeam {
    // Runs after each step. A non-zero result fails the save there, with that errno, as a
    // failing system call would; from Replaced and at InPlaceWritten the new bytes are in place
    // and the result is not looked at.
    std::function<int(SaveStep)> afterStep;
    // Uses a named temporary even where the system offers unnamed files.
    bool namedTemporary = false;
    // Runs before each call of a save in place that writes, syncs, names or removes something
    // on disk: a test stops the saving process there.
    std::function<void()> beforeWrite;
};

// How the folders that saves put new files in are synced.
enum class FolderSync {
    EachSave,  // each save syncs its folder before it returns
    AtFinish,  // SaveRun::Finish syncs each folder once, for a run of many saves
};

// Saves that share the work that is needed once per folder: stale temporaries are looked for
// once per folder, and only after a save made a new file there (where a save killed part-way
// could have left one); with FolderSync::AtFinish each folder's new entries are synced once,
// by Finish. Every file is synced before it takes its name either way.
class SaveRun {
public:
    explicit SaveRun(FolderSync sync = FolderSync::EachSave) : m_sync(sync) {}
    ~SaveRun() { Finish(); }
    SaveRun(const SaveRun&) = delete;
    SaveRun& operator=(const SaveRun&) = delete;

    // Replaces the file at `target` with `bytes`, all or nothing, as SaveFileContents does.
    FileResult Save(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                    const SaveSeam& seam = {});
    // Syncs the folders not synced yet. A folder that can't be synced fails nothing: the files
    // in it are synced and in place already.
    void Finish();

private:
    using FolderId = std::pair<dev_t, ino_t>;
    bool Swept(FolderId folder);

    FolderSync m_sync;
    std::vector<FolderId> m_swept;
    std::vector<std::pair<FolderId, UniqueFd>> m_unsynced;
};

// Replaces the file at `target` with `bytes`, all or nothing. The bytes go into a new file in
// the target's folder that no other user can open or replace while it is written; it gets the
// old file's mode, owner, group and extended attributes (its access list among them), is synced
// and renamed over the target, and the folder is synced. A final symbolic link, even a dangling
// one, is followed and stays. Where a rename would lose the old file's owner, group, other hard
// links or extended attributes, or no new file can be made in the folder, the existing file is
// written in place instead: under an exclusive lock (a second saver waits for it a few seconds,
// then fails; `fcntl`, OFD and `flock` locks all count), with room for the new bytes reserved or
// written past the old end first, and its old bytes kept and put back if a later write fails.
// Before the first byte of the file changes, its old bytes are kept in a synced copy beside it
// (KeptCopyPath), which goes once the new bytes are synced: a save killed at any point leaves
// the old bytes whole in the file or in the copy. Where a copy is there already, left by a save
// that was interrupted, it stays as it is while the file is written: it holds the last whole
// bytes. Where the folder takes no new file, or the saver may write the file but not read it,
// the save goes on without a copy. A save that completes removes the copy either way.
//
// CannotOpenForWriting: nothing was changed (empty name, missing folder, a target that is no
// regular file, that the saver may not write, that another program keeps locked or that was
// replaced before it could be written in place). WriteError: a later step failed; what the save
// made is gone and the old file is as it was, except where a save in place was killed part-way:
// then the copy holds its old bytes.
// A detail names a reason the system did not give: another program that saved the file at the
// same moment. A temporary name left by a save that was killed is removed by a later save that
// makes a new file in the same folder, once it is ten minutes old. Running out of memory is a
// WriteError with ENOMEM.
FileResult SaveFileContents(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                            const SaveSeam& seam = {});

// Where a save in place of `target` keeps the old bytes: "NAME.zendrix-old" beside the file that
// final symbolic links lead to (NAME shortened where the name would be too long); nothing
// where that file can't be found.
std::optional<std::filesystem::path> KeptCopyPath(const std::filesystem::path& target);
// The copy that a save of `file` killed part-way left, holding the bytes the file had before
// that save: nothing when there is none.
std::optional<std::filesystem::path> InterruptedSaveCopy(const std::filesystem::path& file);
// What a load of a file with such a copy says, the editor as its question and zendrix-pal on
// standard error: "A save of this file was interrupted" and where the old bytes are.
inline constexpr std::string_view kInterruptedSave = "A save of this file was interrupted";
std::string KeptCopyText(const std::filesystem::path& copy);
// Saves the copy's bytes as the file's, as SaveFileContents does; the copy goes once they are
// in place. CannotOpenForReading (with the copy's reason) when the copy can't be read.
FileResult RestoreInterruptedSave(const std::filesystem::path& file);

}  // namespace zendrix
