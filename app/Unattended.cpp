/*
 * Lets the program run with nobody at the screen when an environment variable names a script of
 * file paths. The script is read and checked in full before a service is replaced, so a bad one
 * ends in an exception with the services as they were. Its paths then answer the file dialogs in
 * script order, while requests to open links or files are only logged.
 */
#include "app/Unattended.h"

#include "VmUtil/StringConv.h"
#include "win32/Log.h"
#include "win32/Services.h"

#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace Pellix
{

namespace
{

using Kavro::Win32::Log;
using Kavro::Win32::LogLevel;
using Kavro::Win32::LogSafe;

class ScriptedFileDialog final : public Kavro::Win32::IFileDialog
{
public:
    explicit ScriptedFileDialog(std::vector<std::wstring> paths)
        : m_paths(paths.begin(), paths.end())
    {
    }

    // Open and save dialogs draw from one queue, so the script must list its paths in the order
    // the dialogs appear. The request only words the log line; the path is not checked against it.
    std::optional<std::wstring> Show(const Kavro::Win32::FileDialogRequest& request) override
    {
        std::lock_guard lock(m_mutex);
        const char* kind = request.open ? "open" : "save";
        if (m_paths.empty())
        {
            Log(LogLevel::Info, std::string("unattended: the script has no path left for a ") +
                                    kind + " dialog; taken as cancelled");
            return std::nullopt;
        }
        std::wstring path = m_paths.front();
        m_paths.pop_front();
        Log(LogLevel::Info, std::string("unattended: the ") + kind + " dialog answers " +
                                LogSafe(Kavro::to_string(path), 1000));
        return path;
    }

private:
    std::mutex m_mutex;
    std::deque<std::wstring> m_paths;
};

class LoggingUrlOpener final : public Kavro::Win32::IUrlOpener
{
public:
    bool Open(const std::string& url) override
    {
        Log(LogLevel::Info, "unattended: a link would be opened: " + LogSafe(url, 1000));
        // Reports success, so the caller carries on as if the link had opened.
        return true;
    }
};

class LoggingFileOpener final : public Kavro::Win32::IFileOpener
{
public:
    bool Open(const std::filesystem::path& file) override
    {
        Log(LogLevel::Info, "unattended: a file would be opened: " + LogSafe(file.string(), 1000));
        return true;
    }
};

} // namespace

std::vector<std::wstring> ParseUnattendedScript(const std::string& text)
{
    std::vector<std::wstring> paths;
    std::istringstream lines(text);
    std::string line;
    // Skipped lines count too, so the number in an error matches the line in the script.
    for (int number = 1; std::getline(lines, line); ++number)
    {
        // The file is read in binary, so CRLF endings leave a '\r' here; kept, it would fail the
        // control character check below, even on a blank line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        const std::string where = "line " + std::to_string(number) + " of the script: ";
        // The cast keeps UTF-8 bytes from 0x80 up, which are negative where char is signed, from
        // passing as below 0x20.
        for (const char c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                throw std::invalid_argument(where + "a path holds a control character");
        if (!std::filesystem::path(line).is_absolute())
            throw std::invalid_argument(where + "\"" + LogSafe(line) + "\" is not an absolute path");
        paths.push_back(Kavro::to_wstring(line));
    }
    return paths;
}

bool StartUnattendedModeIfAsked()
{
    const char* script = std::getenv(kUnattendedScriptVariable);
    if (script == nullptr)
        return false;
    std::ifstream file(script, std::ios::binary);
    if (!file)
        throw std::runtime_error(std::string("The unattended script \"") + LogSafe(script) +
                                 "\" cannot be read.");
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<std::wstring> paths;
    try
    {
        paths = ParseUnattendedScript(text.str());
    }
    catch (const std::invalid_argument& error)
    {
        throw std::runtime_error(std::string("The unattended script is not valid: ") +
                                 error.what());
    }
    Log(LogLevel::Info, "unattended: " + std::to_string(paths.size()) +
                            " dialog answers from the script");
    // The move gives the paths away, so their count is logged before it.
    Kavro::Win32::SetService<Kavro::Win32::IFileDialog>(
        std::make_shared<ScriptedFileDialog>(std::move(paths)));
    Kavro::Win32::SetService<Kavro::Win32::IUrlOpener>(std::make_shared<LoggingUrlOpener>());
    Kavro::Win32::SetService<Kavro::Win32::IFileOpener>(std::make_shared<LoggingFileOpener>());
    // Nobody is there to press a button: the default box logs and changes nothing.
    Kavro::Win32::SetService<Kavro::Win32::IMessageBox>(nullptr);
    return true;
}

} // namespace Pellix
