// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"

namespace zendrix::testing_support {

// zendrix-pal started with its standard input the read end of a pipe, its standard error a
// file and its standard output /dev/null; `beforeStart` runs in the child first (a limit on
// its memory, say) and a false from it ends the child with 126.
struct StartedTool {
    pid_t pid = -1;
    int input = -1;  // the pipe's write end
    std::filesystem::path err;

    StartedTool(const std::vector<std::string>& words, std::filesystem::path errFile,
                const std::function<bool()>& beforeStart = {})
        : err(std::move(errFile)) {
        int ends[2];
        if (pipe(ends) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(ends[0], STDIN_FILENO);
            close(ends[0]);
            close(ends[1]);
            const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(errFd, STDERR_FILENO);
            const int outFd = open("/dev/null", O_WRONLY);
            dup2(outFd, STDOUT_FILENO);
            if (beforeStart && !beforeStart()) _exit(126);
            std::vector<char*> argv = {const_cast<char*>(ZENDRIX_PAL_PATH)};
            for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            execv(ZENDRIX_PAL_PATH, argv.data());
            _exit(127);
        }
        close(ends[0]);
        input = ends[1];
    }

    // Closes its input if still open and waits for it to end: its exit status (minus the
    // signal that ended it) and its standard error.
    ToolRun Finish() {
        if (input >= 0) close(input);
        input = -1;
        int status = 0;
        waitpid(pid, &status, 0);
        ToolRun run;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        std::ifstream in(err, std::ios::binary);
        run.err.assign(std::istreambuf_iterator<char>(in), {});
        std::filesystem::remove(err);
        return run;
    }
};

// Runs the real zendrix-pal from a temporary folder of its own, where the test puts its files.
class ToolTest : public ::testing::Test {
protected:
    explicit ToolTest(const std::string& folderPrefix) : m_temp(folderPrefix) {}

    ToolRun Pal(const std::vector<std::string>& words) const { return RunProgram(ZENDRIX_PAL_PATH, words, m_folder); }

    // Writes `bytes` to the file `name` in the folder and gives its path.
    std::filesystem::path Put(const std::string& name, std::string_view bytes) const {
        std::ofstream(m_folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return m_folder / name;
    }
    std::filesystem::path Put(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        return Put(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    TempFolder m_temp;
    const std::filesystem::path& m_folder = m_temp.Path();
};

}  // namespace zendrix::testing_support
