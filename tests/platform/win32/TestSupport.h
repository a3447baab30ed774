#pragma once

#include "win32/Environment.h"
#include "win32/Log.h"
#include "win32/Registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace Kavro::Win32::Testing
{

/// A fresh folder removed again at the end of the test.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "px-win32-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code error;
        // Give back write access a test may have taken away, so everything can go.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_directory(error) && !it->is_symlink(error))
                ::chmod(it->path().c_str(), 0700);
        ::chmod(m_path.c_str(), 0700);
        std::filesystem::remove_all(m_path, error);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

/// Points the registry at two hives inside a temporary folder for the life of the object.
class TempHives
{
public:
    TempHives()
        : user(folder.path() / "config" / "Kavro" / "registry.json"),
          machine(folder.path() / "etc" / "kavro" / "registry.json")
    {
        SetRegistryHivePaths({user, machine});
    }
    ~TempHives() { SetRegistryHivePaths({}); }

    TempFolder folder;
    std::filesystem::path user;
    std::filesystem::path machine;
};

/// Gives the platform layer a made-up environment for the life of the object.
class FakeEnvironment
{
public:
    explicit FakeEnvironment(std::map<std::string, std::string> variables)
        : m_variables(std::move(variables))
    {
        m_previous = SetEnvironmentReader(
            [this](const std::string& name) -> std::optional<std::string>
            {
                auto it = m_variables.find(name);
                if (it == m_variables.end())
                    return std::nullopt;
                return it->second;
            });
    }
    ~FakeEnvironment() { SetEnvironmentReader(m_previous); }

private:
    std::map<std::string, std::string> m_variables;
    EnvironmentReader m_previous;
};

/// Collects what the platform layer logs for the life of the object.
class CapturedLog
{
public:
    CapturedLog()
    {
        m_previous = SetLogSink(
            [this](LogLevel, const std::string& message)
            {
                std::lock_guard lock(m_mutex);
                m_text += message;
                m_text += '\n';
            });
    }
    ~CapturedLog() { SetLogSink(m_previous); }
    std::string Text()
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    std::mutex m_mutex;
    std::string m_text;
    LogSink m_previous;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace Kavro::Win32::Testing
