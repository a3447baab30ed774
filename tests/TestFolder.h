#pragma once

// A folder of each test's own for the files it writes, and the text of such a file.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace Kavro::Tests
{

/// The whole content of the file at `path`, byte for byte; empty when it cannot be read.
inline std::string FileText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

/// A fixture that gives each test an empty folder of its own, `folder`:
/// "pellix-<kind>-<process id>-<test name>" in the temporary folder, removed after the test.
/// A fixture that does more on setting up or tearing down calls these first.
class FolderTest : public ::testing::Test
{
protected:
    explicit FolderTest(std::string kind) : m_kind(std::move(kind)) {}

    void SetUp() override
    {
        // A parameterised test's name ends in "/<index>": one folder all the same.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        folder = std::filesystem::temp_directory_path() /
                 ("pellix-" + m_kind + "-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;

private:
    std::string m_kind;
};

} // namespace Kavro::Tests
