#include "files/safe_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "files/file_stream.h"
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

FileResult CannotOpen(int error) { return {FileStatus::CannotOpenForWriting, error}; }
FileResult WriteFailed(int error) { return {FileStatus::WriteError, error}; }
bool Failed(const FileResult& result) { return result.status != FileStatus::Ok; }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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

class Save {
public:
    Save(Place& place, std::span<const std::uint8_t> bytes, const SaveSeam& seam)
        : m_place(place), m_bytes(bytes), m_seam(seam) {}
    ~Save() { Discard(); }
    Save(const Save&) = delete;
    Save& operator=(const Save&) = delete;

    FileResult Run();

private:
    int Folder() const { return m_place.folder.Get(); }
    int Step(SaveStep step) const { return m_seam.afterStep ? m_seam.afterStep(step) : 0; }
    bool CreateUnnamed();
    bool CreateNamed();
    bool LinkAs(const std::string& name) const;
    FileResult GiveTemporaryName();
    bool TakeOldAttributes() const;
    bool NameIsOurs(const std::string& name) const;
    FileResult Fail(int error) {
        Discard();
        return WriteFailed(error);
    }
    void Discard();
    FileResult WriteInPlace();

    Place& m_place;
    std::span<const std::uint8_t> m_bytes;
    const SaveSeam& m_seam;
    UniqueFd m_file;
    struct stat m_made {};
    std::string m_temporary;  // the new file's name while it has one
};

// The open file as a path, for linking it into a folder.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool Save::CreateUnnamed() {
    if (m_seam.namedTemporary) return false;
    // Unnamed, so nobody else can open it; the mask applies as for any new file.
    UniqueFd file(::openat(Folder(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    // Naming it later goes through /proc; without that, take a named file from the start.
    if (!file || ::access(ProcPath(file.Get()).c_str(), F_OK) != 0) return false;
    m_file = std::move(file);
    return true;
}

bool Save::CreateNamed() {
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

bool Save::LinkAs(const std::string& name) const {
    return ::linkat(AT_FDCWD, ProcPath(m_file.Get()).c_str(), Folder(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

FileResult Save::GiveTemporaryName() {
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

// The old file's owner, group and mode on the new one. Where the system refuses, what the
// file got may still be right (a file system whose owners and modes are fixed); if not, the
// save must not take the file over.
bool Save::TakeOldAttributes() const {
    const struct stat& old = m_place.old;
    // The mode after the owner, whose change clears the set-id bits: they come back only with
    // the owner kept.
    if (::fchown(m_file.Get(), old.st_uid, old.st_gid) == 0 && ::fchmod(m_file.Get(), old.st_mode & 07777) == 0) {
        return true;
    }
    struct stat now {};
    return ::fstat(m_file.Get(), &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
}

bool Save::NameIsOurs(const std::string& name) const {
    struct stat now {};
    return ::fstatat(Folder(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, m_made);
}

void Save::Discard() {
    // Another writer of the folder may have put something else under the name: leave that be.
    if (!m_temporary.empty() && NameIsOurs(m_temporary)) ::unlinkat(Folder(), m_temporary.c_str(), 0);
    m_temporary.clear();
    m_file.Reset();
}

FileResult Save::Run() {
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
        if (!NameIsOurs(m_temporary)) return Fail(0);
        if (::renameat(Folder(), m_temporary.c_str(), Folder(), m_place.name.c_str()) != 0) return Fail(errno);
        m_temporary.clear();
    }
    Step(SaveStep::Replaced);
    const bool ours = NameIsOurs(m_place.name);
    m_file.Reset();
    if (!ours) return WriteFailed(0);

    // Makes the new name durable; the file itself is already synced and in place, so a folder
    // that can't be synced fails nothing.
    ::fsync(Folder());
    Step(SaveStep::FolderSynced);
    return {};
}

FileResult Save::WriteInPlace() {
    UniqueFd file(::openat(Folder(), m_place.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) return CannotOpen(errno);
    struct stat now {};
    if (::fstat(file.Get(), &now) != 0) return CannotOpen(errno);
    if (!S_ISREG(now.st_mode) || !SameFile(now, m_place.old)) return CannotOpen(0);
    if (const int error = Step(SaveStep::InPlaceOpened)) return WriteFailed(error);

    // Room first, so that a full disk fails before the old bytes are touched.
    if (!m_bytes.empty() &&
        ::fallocate(file.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(m_bytes.size())) != 0 &&
        (errno == ENOSPC || errno == EDQUOT)) {
        return WriteFailed(errno);
    }
    if (!WriteAll(file.Get(), m_bytes)) return WriteFailed(errno);
    if (::ftruncate(file.Get(), static_cast<off_t>(m_bytes.size())) != 0) return WriteFailed(errno);
    if (::fsync(file.Get()) != 0) return WriteFailed(errno);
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

FileResult SaveFileContents(const fs::path& target, std::span<const std::uint8_t> bytes, const SaveSeam& seam) {
    Place place;
    if (FileResult located = Locate(target, place); Failed(located)) return located;
    if (place.exists) {
        if (!S_ISREG(place.old.st_mode)) return CannotOpen(S_ISDIR(place.old.st_mode) ? EISDIR : 0);
        // Asked of the system without opening the file for writing: watchers see no change.
        if (::faccessat(place.folder.Get(), place.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
            return CannotOpen(errno);
        }
    }
    const FileResult result = Save(place, bytes, seam).Run();
    if (!Failed(result)) RemoveStaleTemporaries(place.folder.Get());
    return result;
}

}  // namespace zendrix
