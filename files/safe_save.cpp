// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/safe_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <limits>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files/file_stream.h"
#include "files/quoted_name.h"
#include "files/unique_fd.h"

namespace zendrix {

namespace {

namespace fs = std::filesystem;

// Temporaries are ".zendrix-save-" and six letters or digits: short enough beside a target
// name of the system's longest, and plain about what they are.
constexpr std::string_view kTemporaryPrefix = ".zendrix-save-";
constexpr std::size_t kTemporaryLetters = 6;
// Older than any save still running could leave one.
constexpr std::time_t kStaleSeconds = 10 * 60;
constexpr int kMaxLinkHops = 40;  // as the kernel allows in a path
constexpr int kNameAttempts = 100;
// How long an in-place save waits for another writer's lock on the file: a save takes
// milliseconds, so only a program that keeps the file locked makes it wait this long.
constexpr auto kLockPoll = std::chrono::milliseconds(10);
constexpr int kLockPolls = 300;
// Beside a file written in place, its old bytes until the new ones are synced.
constexpr std::string_view kKeptSuffix = ".zendrix-old";

// Reasons the system does not give.
constexpr std::string_view kLocked = "the file is locked by another program";
constexpr std::string_view kReplacedMeanwhile = "another program replaced the file while it was being saved";
constexpr std::string_view kTemporaryTaken = "another program replaced the new file before it took the old one's place";
constexpr std::string_view kSavedOver = "another program saved over the file at the same moment";

FileResult CannotOpen(int error) { return {FileStatus::CannotOpenForWriting, error}; }
FileResult CannotOpen(std::string_view detail) { return {FileStatus::CannotOpenForWriting, 0, std::string(detail)}; }
FileResult WriteFailed(int error) { return {FileStatus::WriteError, error}; }
FileResult WriteFailed(std::string_view detail) { return {FileStatus::WriteError, 0, std::string(detail)}; }
bool Failed(const FileResult& result) { return result.status != FileStatus::Ok; }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string KeptName(const std::string& name) {
    return name.substr(0, NAME_MAX - kKeptSuffix.size()) + std::string(kKeptSuffix);
}

bool IsRegularFileAt(int folder, const std::string& name) {
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

std::string TemporaryName() {
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string name(kTemporaryPrefix);
    for (std::size_t k = 0; k < kTemporaryLetters; ++k) name += kLetters[generator() % kLetters.size()];
    return name;
}

bool IsTemporaryName(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + kTemporaryLetters || !name.starts_with(kTemporaryPrefix)) {
        return false;
    }
    for (char c : name.substr(kTemporaryPrefix.size())) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letter) return false;
    }
    return true;
}

// Read from the kernel: setting the mask to learn it would race with other threads.
mode_t CurrentUmask() {
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

UniqueFd OpenFolder(const fs::path& folder) {
    const char* path = folder.empty() ? "." : folder.c_str();
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder the saver may write but not list still takes the file; it can't be synced.
    if (fd < 0 && errno == EACCES) fd = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    return UniqueFd(fd);
}

std::optional<std::string> ReadLinkAt(int folder, const std::string& name) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t count = ::readlinkat(folder, name.c_str(), text.data(), text.size());
        if (count < 0) return std::nullopt;
        if (static_cast<std::size_t>(count) < text.size()) {
            text.resize(static_cast<std::size_t>(count));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// The target's folder, opened once: every later step works on it and the name in it.
struct Place {
    UniqueFd folder;
    std::string folderPath;  // for the one call that takes no descriptor, where /proc is missing
    fs::path parent;         // as the path gave it, for showing the kept copy's name
    std::string name;
    bool exists = false;
    struct stat old {};
};

// Follows the target's final symbolic links, a dangling one too, to the name they lead to:
// that file is replaced or created, and the links stay.
FileResult Locate(fs::path path, Place& place) {
    for (int hops = 0;; ++hops) {
        place.name = path.filename().string();
        if (place.name.empty() || place.name == "." || place.name == "..") {
            return CannotOpen(path.empty() ? ENOENT : EISDIR);
        }
        place.parent = path.parent_path();
        place.folderPath = place.parent.empty() ? "." : place.parent.string();
        place.folder = OpenFolder(path.parent_path());
        if (!place.folder) return CannotOpen(errno);
        if (::fstatat(place.folder.Get(), place.name.c_str(), &place.old, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return CannotOpen(errno);
            place.exists = false;
            return {};
        }
        if (!S_ISLNK(place.old.st_mode)) {
            place.exists = true;
            return {};
        }
        if (hops == kMaxLinkHops) return CannotOpen(ELOOP);
        const std::optional<std::string> link = ReadLinkAt(place.folder.Get(), place.name);
        if (!link) return CannotOpen(errno);
        path = path.parent_path() / *link;
    }
}

// The open file as a path, for linking it into a folder.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Runs a listxattr or getxattr call, `get(buffer, size)`, until its buffer is large enough.
template <class Get>
std::optional<std::vector<char>> Fetch(Get get) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return std::nullopt;
        std::vector<char> buffer(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : get(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return buffer;
        }
        if (errno != ERANGE) return std::nullopt;  // ERANGE: it grew in between
    }
    return std::nullopt;
}

// The names in a listxattr answer; none where the file system keeps no extended attributes.
std::optional<std::vector<std::string>> AttributeNames(const std::optional<std::vector<char>>& list) {
    if (!list) {
        if (errno == ENOTSUP) return std::vector<std::string>{};
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list->size();) {
        const std::size_t length = ::strnlen(list->data() + at, list->size() - at);
        if (length > 0) names.emplace_back(list->data() + at, length);
        at += length + 1;
    }
    return names;
}

bool WriteAllAt(int fd, std::span<const std::uint8_t> bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t count = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            if (count == 0) errno = EIO;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
        offset += count;
    }
    return true;
}

// Up to `size` bytes from the file's start.
bool ReadAllAt(int fd, std::vector<std::uint8_t>& bytes, std::size_t size) {
    bytes.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t count = ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        if (count == 0) break;
        got += static_cast<std::size_t>(count);
    }
    bytes.resize(got);
    return true;
}

// An exclusive lock on the whole file, held until the descriptor is closed, against every other
// open of it: a second saver, in this process or another, waits here. Both kinds other programs
// take: a `flock` lock and a record lock (which `fcntl` and OFD locks share), which Linux keeps
// apart. Always the `flock` one first: two savers that each held one kind would wait for each
// other. False when another kept the file locked for as long as the save waits; where the file
// system keeps no locks of a kind, the save goes on without one.
bool LockWhole(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool fileLocked = false;
    bool recordLocked = false;
    for (int poll = 0;; ++poll) {
        if (!fileLocked) fileLocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR);
        if (fileLocked && !recordLocked) {
            recordLocked = ::fcntl(fd, F_OFD_SETLK, &lock) == 0 || (errno != EAGAIN && errno != EACCES);
        }
        if (fileLocked && recordLocked) return true;
        if (poll == kLockPolls) return false;
        std::this_thread::sleep_for(kLockPoll);
    }
}

class Saving {
public:
    Saving(Place& place, std::span<const std::uint8_t> bytes, const SaveSeam& seam, FolderSync sync)
        : m_place(place), m_bytes(bytes), m_seam(seam), m_sync(sync) {}
    ~Saving() { Discard(); }
    Saving(const Saving&) = delete;
    Saving& operator=(const Saving&) = delete;

    FileResult Run();
    // The save wrote the existing file rather than making a new one.
    bool InPlace() const { return m_inPlace; }

private:
    int Folder() const { return m_place.folder.Get(); }
    int Step(SaveStep step) const { return m_seam.afterStep ? m_seam.afterStep(step) : 0; }
    bool CreateUnnamed();
    bool CreateNamed();
    bool LinkAs(const std::string& name) const;
    FileResult GiveTemporaryName();
    bool TakeOldAttributes() const;
    bool TakeOldExtendedAttributes() const;
    bool NameIsOurs(const std::string& name) const;
    template <class Reason>
    FileResult Fail(Reason reason) {
        Discard();
        return WriteFailed(reason);
    }
    void Discard();
    FileResult WriteInPlace();
    void Touch() const {
        if (m_seam.beforeWrite) m_seam.beforeWrite();
    }
    FileResult KeepOldBytes(std::span<const std::uint8_t> old);
    void RemoveKeptCopy(bool found);
    friend class PutBack;

    Place& m_place;
    std::span<const std::uint8_t> m_bytes;
    const SaveSeam& m_seam;
    FolderSync m_sync;
    UniqueFd m_file;
    struct stat m_made {};
    std::string m_temporary;  // the new file's name while it has one
    bool m_inPlace = false;
    // The copy of a save in place's old bytes: none, one an interrupted save left, or this one's.
    enum class Copy { None, Found, Made } m_copy = Copy::None;
};

bool Saving::CreateUnnamed() {
    if (m_seam.namedTemporary) return false;
    // Unnamed, so nobody else can open it; the mask applies as for any new file.
    UniqueFd file(::openat(Folder(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    // Naming it later goes through /proc; without that, take a named file from the start.
    if (!file || ::access(ProcPath(file.Get()).c_str(), F_OK) != 0) return false;
    m_file = std::move(file);
    return true;
}

bool Saving::CreateNamed() {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = TemporaryName();
        m_file.Reset(::openat(Folder(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (m_file) {
            m_temporary = std::move(name);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool Saving::LinkAs(const std::string& name) const {
    return ::linkat(AT_FDCWD, ProcPath(m_file.Get()).c_str(), Folder(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

FileResult Saving::GiveTemporaryName() {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = TemporaryName();
        if (LinkAs(name)) {
            m_temporary = std::move(name);
            return {};
        }
        if (errno != EEXIST) return Fail(errno);
    }
    return Fail(EEXIST);
}

// The old file's owner, group, mode and extended attributes on the new one. Where the system
// refuses a part, what the file got may still be right (a file system whose owners and modes
// are fixed); if not, the save must not take the file over.
bool Saving::TakeOldAttributes() const {
    const struct stat& old = m_place.old;
    // The mode after the owner, whose change clears the set-id bits: they come back only with
    // the owner kept. The extended attributes after both: an owner change drops capabilities.
    ::fchown(m_file.Get(), old.st_uid, old.st_gid);
    ::fchmod(m_file.Get(), old.st_mode & 07777);
    if (!TakeOldExtendedAttributes()) return false;
    struct stat now {};
    return ::fstat(m_file.Get(), &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
}

// Every extended attribute of the old file, its access list (system.posix_acl_access) among
// them, and none that it lacked: the folder's default access list gives a new file one of its
// own, which would open it to more users than the old file was.
bool Saving::TakeOldExtendedAttributes() const {
    // No call reads them through a folder's descriptor; /proc gives the folder's path as opened.
    const std::string via = ProcPath(Folder());
    const std::string old = (::access(via.c_str(), F_OK) == 0 ? via : m_place.folderPath) + '/' + m_place.name;
    const int made = m_file.Get();
    const auto oldNames = AttributeNames(Fetch([&](char* list, std::size_t size) {
        return ::llistxattr(old.c_str(), list, size);
    }));
    const auto madeNames = AttributeNames(Fetch([&](char* list, std::size_t size) {
        return ::flistxattr(made, list, size);
    }));
    if (!oldNames || !madeNames) return false;
    for (const std::string& name : *madeNames) {
        if (std::find(oldNames->begin(), oldNames->end(), name) == oldNames->end() &&
            ::fremovexattr(made, name.c_str()) != 0) {
            return false;
        }
    }
    for (const std::string& name : *oldNames) {
        const auto value = Fetch([&](char* buffer, std::size_t size) {
            return ::lgetxattr(old.c_str(), name.c_str(), buffer, size);
        });
        if (!value || ::fsetxattr(made, name.c_str(), value->data(), value->size(), 0) != 0) return false;
    }
    return true;
}

bool Saving::NameIsOurs(const std::string& name) const {
    struct stat now {};
    return ::fstatat(Folder(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, m_made);
}

void Saving::Discard() {
    // Another writer of the folder may have put something else under the name: leave that be.
    if (!m_temporary.empty() && NameIsOurs(m_temporary)) ::unlinkat(Folder(), m_temporary.c_str(), 0);
    m_temporary.clear();
    m_file.Reset();
}

FileResult Saving::Run() {
    // A file with other hard links keeps them: renaming would part it from them.
    if (m_place.exists && m_place.old.st_nlink > 1) return WriteInPlace();
    const bool unnamed = CreateUnnamed();
    if (!unnamed && !CreateNamed()) {
        const int error = errno;
        // The folder takes no new file, but the file itself may be written.
        if (m_place.exists) return WriteInPlace();
        return CannotOpen(error);
    }
    if (::fstat(m_file.Get(), &m_made) != 0) return Fail(errno);
    if (const int error = Step(SaveStep::Created)) return Fail(error);

    if (!WriteAll(m_file.Get(), m_bytes)) return Fail(errno);
    if (const int error = Step(SaveStep::Written)) return Fail(error);

    if (m_place.exists) {
        if (!TakeOldAttributes()) {
            Discard();
            return WriteInPlace();
        }
    } else if (!unnamed) {
        // Where modes are fixed by the file system this fails, and the file has that mode.
        ::fchmod(m_file.Get(), 0666 & ~CurrentUmask());
    }
    if (const int error = Step(SaveStep::AttributesSet)) return Fail(error);

    if (::fsync(m_file.Get()) != 0) return Fail(errno);
    if (const int error = Step(SaveStep::Synced)) return Fail(error);

    if (unnamed && !m_place.exists) {
        // A new file is linked in under its own name: there is never a temporary name to leave.
        if (!LinkAs(m_place.name)) return Fail(errno);
    } else {
        if (unnamed) {
            if (FileResult named = GiveTemporaryName(); Failed(named)) return named;
            if (const int error = Step(SaveStep::Named)) return Fail(error);
        }
        // The temporary's name is the one thing another writer of the folder can swap.
        if (!NameIsOurs(m_temporary)) return Fail(kTemporaryTaken);
        if (::renameat(Folder(), m_temporary.c_str(), Folder(), m_place.name.c_str()) != 0) return Fail(errno);
        m_temporary.clear();
    }
    Step(SaveStep::Replaced);
    const bool ours = NameIsOurs(m_place.name);
    m_file.Reset();
    if (!ours) return WriteFailed(kSavedOver);
    // The file is whole again: the old bytes an interrupted save in place kept are stale.
    if (m_place.exists) {
        const std::string kept = KeptName(m_place.name);
        if (IsRegularFileAt(Folder(), kept)) ::unlinkat(Folder(), kept.c_str(), 0);
    }

    if (m_sync == FolderSync::EachSave) {
        // Makes the new name durable; the file itself is already synced and in place, so a
        // folder that can't be synced fails nothing.
        ::fsync(Folder());
        Step(SaveStep::FolderSynced);
    }
    return {};
}

// The old bytes in a synced copy beside the file, under the copy's name only once they are all
// there and synced, so that the name never shows part of them. Nothing to do where an
// interrupted save's copy is there already; nothing possible where the folder takes no new file.
FileResult Saving::KeepOldBytes(std::span<const std::uint8_t> old) {
    const std::string kept = KeptName(m_place.name);
    if (IsRegularFileAt(Folder(), kept)) {
        m_copy = Copy::Found;
        return {};
    }
    UniqueFd copy;
    if (!m_seam.namedTemporary) {
        Touch();
        copy.Reset(::openat(Folder(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (copy && ::access(ProcPath(copy.Get()).c_str(), F_OK) != 0) copy.Reset();
    }
    std::string temporary;
    for (int attempt = 0; !copy && attempt < kNameAttempts; ++attempt) {
        temporary = TemporaryName();
        Touch();
        copy.Reset(::openat(Folder(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!copy && errno != EEXIST) break;
    }
    if (!copy) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) return {};
        return WriteFailed(errno);
    }
    struct stat made {};
    bool named = ::fstat(copy.Get(), &made) == 0;
    if (named) {
        Touch();
        named = WriteAll(copy.Get(), old);
    }
    if (named) {
        Touch();
        named = ::fsync(copy.Get()) == 0;
    }
    if (named) {
        Touch();
        // A named temporary is renamed: that works where hard links do not.
        named = (temporary.empty() ? ::linkat(AT_FDCWD, ProcPath(copy.Get()).c_str(), Folder(), kept.c_str(),
                                                      AT_SYMLINK_FOLLOW) == 0
                                           : ::renameat(Folder(), temporary.c_str(), Folder(), kept.c_str()) == 0);
        if (named) temporary.clear();
    }
    const int error = errno;
    if (!temporary.empty()) {
        struct stat now {};
        if (::fstatat(Folder(), temporary.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, made)) {
            ::unlinkat(Folder(), temporary.c_str(), 0);
        }
    }
    if (!named) return WriteFailed(error);
    m_copy = Copy::Made;
    // Its name must be on the disk before the first byte of the file changes.
    Touch();
    ::fsync(Folder());
    return {};
}

// The copy this save made, or (`found` too) the one an interrupted save left.
void Saving::RemoveKeptCopy(bool found) {
    if (m_copy == Copy::None || (m_copy == Copy::Found && !found)) return;
    Touch();
    ::unlinkat(Folder(), KeptName(m_place.name).c_str(), 0);
    Touch();
    ::fsync(Folder());
    m_copy = Copy::None;
}

// While it lives, a failure of a save in place, an exception included, puts the old bytes back
// once the file was written, and then removes the copy the save made of them; where they can't
// be put back, the copy stays.
class PutBack {
public:
    PutBack(Saving& save, int fd, const std::vector<std::uint8_t>& old, std::size_t oldSize)
        : m_save(save), m_fd(fd), m_old(old), m_oldSize(oldSize) {}
    ~PutBack() {
        if (m_fd < 0) return;
        if (m_written) {
            const bool back = WriteAllAt(m_fd, m_old, 0);
            const bool cut = ::ftruncate(m_fd, static_cast<off_t>(m_oldSize)) == 0;
            if (::fsync(m_fd) != 0 || !back || !cut) return;
        }
        m_save.RemoveKeptCopy(false);
    }
    PutBack(const PutBack&) = delete;
    PutBack& operator=(const PutBack&) = delete;
    void Writing() { m_written = true; }
    void Dismiss() { m_fd = -1; }

private:
    Saving& m_save;
    int m_fd;
    const std::vector<std::uint8_t>& m_old;
    std::size_t m_oldSize;
    bool m_written = false;
};

FileResult Saving::WriteInPlace() {
    m_inPlace = true;
    if (const int error = Step(SaveStep::InPlaceChosen)) return CannotOpen(error);
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Opened for reading too, to keep the old bytes; a file the saver may only write goes without.
    UniqueFd file(::openat(Folder(), m_place.name.c_str(), O_RDWR | kFlags));
    const bool readable = static_cast<bool>(file);
    if (!file && errno == EACCES) file.Reset(::openat(Folder(), m_place.name.c_str(), O_WRONLY | kFlags));
    if (!file) return CannotOpen(errno);
    const int fd = file.Get();
    struct stat now {};
    if (::fstat(fd, &now) != 0) return CannotOpen(errno);
    // Only the name was looked at so far: another program may have put another file under it.
    if (!S_ISREG(now.st_mode) || !SameFile(now, m_place.old)) return CannotOpen(kReplacedMeanwhile);
    if (!LockWhole(fd)) return CannotOpen(kLocked);
    // What it holds now that no other saver writes it.
    if (::fstat(fd, &now) != 0) return WriteFailed(errno);
    const auto oldSize = static_cast<std::size_t>(now.st_size);
    std::vector<std::uint8_t> old;
    if (readable && !ReadAllAt(fd, old, oldSize)) return WriteFailed(errno);
    if (readable) {
        if (FileResult kept = KeepOldBytes(old); Failed(kept)) return kept;
    }
    PutBack putBack(*this, fd, old, oldSize);
    if (const int error = Step(SaveStep::InPlaceOpened)) return WriteFailed(error);

    // Room first where the file system reserves it, so that a full disk fails before any byte
    // changes; elsewhere the bytes past the old end are written first, for the same reason.
    const std::size_t newSize = m_bytes.size();
    Touch();
    if (newSize > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(newSize)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT)) {
        return WriteFailed(errno);
    }
    putBack.Writing();
    Touch();
    if (newSize > oldSize && !WriteAllAt(fd, m_bytes.subspan(oldSize), static_cast<off_t>(oldSize))) {
        return WriteFailed(errno);
    }
    if (const int error = Step(SaveStep::InPlaceGrown)) return WriteFailed(error);
    Touch();
    if (!WriteAllAt(fd, m_bytes.first(std::min(newSize, oldSize)), 0)) return WriteFailed(errno);
    Touch();
    if (newSize < oldSize && ::ftruncate(fd, static_cast<off_t>(newSize)) != 0) return WriteFailed(errno);
    if (const int error = Step(SaveStep::InPlaceRewritten)) return WriteFailed(error);
    Touch();
    if (::fsync(fd) != 0) return WriteFailed(errno);
    putBack.Dismiss();
    RemoveKeptCopy(true);
    Step(SaveStep::InPlaceWritten);
    return {};
}

// Removes the temporaries that saves killed part-way left in the folder: only the saver's own,
// and only old ones, so that a save running beside this one keeps its file.
void RemoveStaleTemporaries(int folder) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    const std::time_t now = std::time(nullptr);
    const uid_t saver = ::geteuid();
    while (const dirent* entry = ::readdir(entries)) {
        if (!IsTemporaryName(entry->d_name)) continue;
        struct stat status {};
        if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == saver && now - status.st_mtime > kStaleSeconds) {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(entries);
}

}  // namespace

bool SaveRun::Swept(FolderId folder) {
    if (std::find(m_swept.begin(), m_swept.end(), folder) != m_swept.end()) return true;
    m_swept.push_back(folder);
    return false;
}

FileResult SaveRun::Save(const fs::path& target, std::span<const std::uint8_t> bytes, const SaveSeam& seam) {
    try {
        Place place;
        if (FileResult located = Locate(target, place); Failed(located)) return located;
        if (place.exists) {
            if (S_ISDIR(place.old.st_mode)) return CannotOpen(EISDIR);
            if (!S_ISREG(place.old.st_mode)) return CannotOpen(NotAFileReason(place.old.st_mode));
            // Asked of the system without opening the file for writing: watchers see no change.
            if (::faccessat(place.folder.Get(), place.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
                return CannotOpen(errno);
            }
        }
        Saving save(place, bytes, seam, m_sync);
        const FileResult result = save.Run();
        struct stat folder {};
        if (Failed(result) || save.InPlace() || ::fstat(place.folder.Get(), &folder) != 0) return result;
        const FolderId id{folder.st_dev, folder.st_ino};
        if (!Swept(id)) RemoveStaleTemporaries(place.folder.Get());
        if (m_sync == FolderSync::AtFinish &&
            std::none_of(m_unsynced.begin(), m_unsynced.end(), [&](const auto& entry) { return entry.first == id; })) {
            m_unsynced.emplace_back(id, std::move(place.folder));
        }
        return result;
    } catch (const std::bad_alloc&) {
        return WriteFailed(ENOMEM);
    }
}

void SaveRun::Finish() {
    for (auto& [id, folder] : m_unsynced) ::fsync(folder.Get());
    m_unsynced.clear();
}

FileResult SaveFileContents(const fs::path& target, std::span<const std::uint8_t> bytes, const SaveSeam& seam) {
    SaveRun run;
    return run.Save(target, bytes, seam);
}

std::optional<fs::path> KeptCopyPath(const fs::path& target) {
    Place place;
    if (Failed(Locate(target, place))) return std::nullopt;
    return place.parent / KeptName(place.name);
}

std::optional<fs::path> InterruptedSaveCopy(const fs::path& file) {
    Place place;
    if (Failed(Locate(file, place)) || !place.exists || !IsRegularFileAt(place.folder.Get(), KeptName(place.name))) {
        return std::nullopt;
    }
    return place.parent / KeptName(place.name);
}

std::string KeptCopyText(const fs::path& copy) {
    return "the file as it was before that save is kept in " + QuotedName(copy.native());
}

FileResult RestoreInterruptedSave(const fs::path& file) {
    const std::optional<fs::path> copy = InterruptedSaveCopy(file);
    if (!copy) return {FileStatus::CannotOpenForReading, ENOENT};
    try {
        std::vector<std::uint8_t> bytes;
        if (FileResult read = ReadFileContents(*copy, bytes, std::numeric_limits<std::uint64_t>::max()); Failed(read)) {
            return read;
        }
        return SaveFileContents(file, bytes);
    } catch (const std::bad_alloc&) {
        return WriteFailed(ENOMEM);
    }
}

}  // namespace zendrix
