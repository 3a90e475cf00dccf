// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for the tests that work on real files and folders.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "files/file_result.h"
#include "tests/support/test_support.h"

namespace zendrix {

using Bytes = std::vector<std::uint8_t>;

inline void PrintTo(const FileResult& result, std::ostream* out) {
    *out << '"' << MessageText(result.status) << '"';
    if (result.error != 0) *out << " (" << ReasonText(result) << ')';
}

inline constexpr uid_t kNobody = 65534;

// Runs `body` in a child process; returns its exit code, or minus the signal that ended it.
inline int RunInChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        int code = 99;
        try {
            code = body();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
        std::fflush(nullptr);  // the child's GoogleTest messages
        _exit(code);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Permissions do not bind the superuser, so as root the checks run in a child process that has
// become an ordinary user (nobody, with `groups` as its only supplementary groups) and owns
// `folder`; `checks` returns the number of failed checks.
inline int RunAsOrdinaryUser(const std::filesystem::path& folder, const std::function<int(const std::filesystem::path&)>& checks,
                             const std::vector<gid_t>& groups = {}) {
    if (geteuid() != 0) return checks(folder);
    if (chown(folder.c_str(), kNobody, kNobody) != 0) return 100;
    return RunInChild([&] {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return 101;
        return checks(folder);
    });
}

// Runs `checks` in a fresh folder as the test's own user and, when that is root, once more as
// an ordinary user in a child process, whose GoogleTest failures show in the output and fail
// the test.
inline void AsEachUser(const std::function<void(const std::filesystem::path&)>& checks) {
    {
        testing_support::TempFolder folder("zendrix-files");
        checks(folder.Path());
    }
    if (geteuid() != 0 || testing::Test::HasFailure()) return;
    SCOPED_TRACE("as an ordinary user");
    testing_support::TempFolder folder("zendrix-files");
    const int failed = RunAsOrdinaryUser(folder.Path(), [&](const std::filesystem::path& path) {
        checks(path);
        return testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(failed, 0);
}

inline std::vector<std::string> ListingOf(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

inline void Put(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline Bytes Contents(const std::filesystem::path& path) {
    const std::string text = testing_support::FileContents(path);
    return Bytes(text.begin(), text.end());
}

// "linked.pal" in `folder`, holding `bytes`, with a second hard link "second name.pal": every
// save writes it in place.
inline std::filesystem::path LinkedFile(const std::filesystem::path& folder, const Bytes& bytes) {
    const std::filesystem::path target = folder / "linked.pal";
    std::filesystem::remove(target);
    std::filesystem::remove(folder / "second name.pal");
    Put(target, bytes);
    std::filesystem::create_hard_link(target, folder / "second name.pal");
    return target;
}

// A fresh temporary folder for each test.
class FilesOnDisk : public testing::Test {
protected:
    std::vector<std::string> Listing() const { return ListingOf(m_folder); }

    testing_support::TempFolder m_temp{"zendrix-files"};
    const std::filesystem::path& m_folder = m_temp.Path();
};

}  // namespace zendrix
