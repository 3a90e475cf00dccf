#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "files/file_result.h"

namespace zendrix {

// The steps of a save, in the order they happen.
enum class SaveStep {
    Created,        // the new file exists: unnamed where the system offers that, else under a temporary name
    Written,        // every byte is in it
    AttributesSet,  // mode, owner and group are the replaced file's
    Synced,         // the data reached the disk
    Named,          // an unnamed file got a temporary name, to be renamed over an existing target
    Replaced,       // the new file stands under the target's name
    FolderSynced,   // the folder's new entry reached the disk
    InPlaceOpened,  // the existing file, which is written in place, is open
    InPlaceWritten, // and holds the new bytes, synced
};

// Where tests reach into a save.
struct SaveSeam {
    // Runs after each step. A non-zero result fails the save there, with that errno, as a
    // failing system call would; from Replaced on the new file is in place and the result is
    // not looked at.
    std::function<int(SaveStep)> afterStep;
    // Uses a named temporary even where the system offers unnamed files.
    bool namedTemporary = false;
};

// Replaces the file at `target` with `bytes`, all or nothing. The bytes go into a new file in
// the target's folder that no other user can open or replace while it is written; it gets the
// old file's mode, owner and group, is synced and renamed over the target, and the folder is
// synced. A final symbolic link, even a dangling one, is followed and stays. Where a rename
// would lose the old file's owner, group or other hard links, or no new file can be made in the
// folder, the existing file is written in place instead, after room for the bytes was reserved.
//
// CannotOpenForWriting: nothing was changed (empty name, missing folder, a target that is no
// regular file or that the saver may not write). WriteError: a later step failed; what the save
// made is gone and the old file is as it was, unless it was being written in place, where a
// failure after the room was reserved (a disk error, a kill) can leave it part-written. A
// temporary name left by a save that was killed is removed by a later save in the same folder
// once it is ten minutes old.
FileResult SaveFileContents(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                            const SaveSeam& seam = {});

}  // namespace zendrix
