#pragma once

#include <string>
#include <string_view>

namespace zendrix {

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
    bool operator==(FileStatus s) const { return status == s; }
};

// The exact text the user sees for a failure (empty for Ok); the editor shows it in a
// message box, the command-line tool prints it.
std::string_view MessageText(FileStatus status);
// The system's reason for the failure ("Permission denied"), empty when there is none.
std::string ReasonText(const FileResult& result);

}  // namespace zendrix
