// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace zendrix {

class FileError;

enum class FileStatus {
    Ok,
    CannotOpenForReading,
    ReadError,
    CannotOpenForWriting,
    WriteError,
    UnknownFormat,
    NoColourTable,
};

// What a file command reports: the failure and, where a system call failed, its reason.
struct FileResult {
    FileStatus status = FileStatus::Ok;
    int error = 0;  // errno of the system call that failed, 0 when there is none
    // What a reader found wrong with the file ("bad PLTE checksum"), empty when it found nothing.
    std::string detail{};
    bool operator==(FileStatus s) const { return status == s; }
};

// The exact text the user sees for a failure (empty for Ok); the editor shows it in a
// message box, the command-line tool prints it.
std::string_view MessageText(FileStatus status);
// Why it failed: the system's reason ("Permission denied") where a system call failed, else
// the reader's own; empty when there is neither.
std::string ReasonText(const FileResult& result);
// A file command's failure from a stream's or a reader's FileError.
FileResult FromFileError(FileStatus status, const FileError& failure);

}  // namespace zendrix
