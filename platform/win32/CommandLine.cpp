/*
 * Builds one command-line text from the process's arguments on first use and keeps it under a
 * mutex until SetProcessCommandLine replaces it.
 */
#include "win32/CommandLine.h"

#include "VmUtil/StringConv.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace
{

std::mutex commandLineMutex;
std::wstring commandLineText;
bool commandLineRead = false;

std::wstring Quote(const std::wstring& argument)
{
    // An empty argument is quoted too, as otherwise it would vanish between two blanks.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    for (wchar_t c : argument)
    {
        if (c == L'"')
            out += L'\\';
        out += c;
    }
    return out + L"\"";
}

std::wstring ReadProcessCommandLine()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::wstring out;
    std::size_t start = 0;
    // Arguments end in a zero byte: "app", 0, "my file", 0 becomes app "my file". An unreadable
    // file gives an empty text.
    while (start < bytes.size())
    {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        if (!out.empty())
            out += L' ';
        out += Quote(Kavro::to_wstring(std::string_view(bytes).substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

} // namespace

// The pointer refers to the shared text and is good only until SetProcessCommandLine changes it.
LPCWSTR GetCommandLineW()
{
    std::lock_guard lock(commandLineMutex);
    if (!commandLineRead)
    {
        commandLineText = ReadProcessCommandLine();
        commandLineRead = true;
    }
    return commandLineText.c_str();
}

namespace Kavro::Win32
{
void SetProcessCommandLine(std::wstring commandLine)
{
    std::lock_guard lock(commandLineMutex);
    // Must be set before the move empties the argument.
    commandLineRead = !commandLine.empty();
    commandLineText = std::move(commandLine);
}
} // namespace Kavro::Win32
