// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"

namespace zendrix::testing_support {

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
