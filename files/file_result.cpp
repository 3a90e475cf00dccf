// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/file_result.h"

#include <system_error>

#include "files/byte_stream.h"

namespace zendrix {

std::string_view MessageText(FileStatus status) {
    switch (status) {
        case FileStatus::Ok: return "";
        case FileStatus::CannotOpenForReading: return "Unable to open file for reading";
        case FileStatus::ReadError: return "Error during reading";
        case FileStatus::CannotOpenForWriting: return "Unable to open file for writing";
        case FileStatus::WriteError: return "Error during writing";
        case FileStatus::UnknownFormat: return "Unknown palette file format";
        case FileStatus::NoColourTable: return "The image has no colour table";
    }
    // The switch names all seven statuses, so this return is reached only by a value cast from
    // outside them.
    return "";
}

std::string ReasonText(const FileResult& result) {
    // An errno outranks the reader's detail: a result holding both reports the system's reason,
    // and one holding neither gives an empty string.
    if (result.error == 0) return result.detail;
    return std::generic_category().message(result.error);
}

// Keeps the failure's errno and its message.
FileResult FromFileError(FileStatus status, const FileError& failure) {
    return {status, failure.Error(), failure.what()};
}

}  // namespace zendrix
